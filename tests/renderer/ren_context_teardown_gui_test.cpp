// Tearing down after frames that used the helper models, the light volumes, the shadow map,
// picking and every post effect: the world, its map, the rendering context and the renderer let go in every
// order, and none of them touches another after that one went (the sanitizer builds see it).
#include <algorithm>
#include <string>
#include <vector>

#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vomnilightobj.h"
#include "ren_scene_test_util.h"

namespace VGE::RenderContextTest {
namespace {

// W world, M map (and its camera), C context, R renderer: the order they are dropped in.
class TeardownOrder : public SceneFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P( TeardownOrder, NothingIsTouchedAfterItWent ) {
	ASSERT_TRUE( hasHelperData ) << "the build writes the helper models and materials";
	Plane( { 0.0f, 0.0f, 0.0f }, 12.0f, Generated( 0.8f, 0.8f, 0.8f, true ) );
	Cube( { 0.0f, 0.0f, 0.75f }, 1.5f, Generated( 0.3f, 0.5f, 0.9f, true ) );
	Light<VDirectionalLightObj>( { -4.0f, -3.5f, 5.75f }, { 4.0f, 3.5f, -5.0f }, true );
	Light<VOmniLightObj>( { 0.0f, 0.0f, 4.0f }, { 0.0f, 0.0f, -1.0f }, false );
	AimCamera( { 0.0f, -7.0f, 5.0f }, { 0.5f, 0.5f, 0.0f },
		VCameraObj::ViewMesh | VCameraObj::Deferred | VCameraObj::SSAO | VCameraObj::DOF | VCameraObj::HDR );
	Render( 2 );
	ASSERT_GE( dx->GetObjectsDrawn(), 2u );
	// the picking pass has its own target and helper draws
	const int32_t width = static_cast<int32_t>( dx->GetScreenWidth() ), height = static_cast<int32_t>( dx->GetScreenHeight() );
	const VWeakRef<VBasicObj> picked =
		dx->PickObject( VStrongRef<VBasicObj>( map ), camera, VMsgPoint{ width / 2, height / 2 }, VRenderingContext::SceneFilter() );
	EXPECT_TRUE( picked.Lock().IsValid() ) << "the middle of the view shows the plane or the cube";
	VRenderingContext::PickResult inRect;
	dx->PickObjectsInRect( VStrongRef<VBasicObj>( map ), camera, inRect, { 0, 0, width, height }, VRenderingContext::SceneFilter() );
	EXPECT_GE( inRect.GetCount(), 2u );
	// work still queued when the drops begin: the next frame's registrations and variant tasks
	AimCamera( { 0.0f, -7.0f, 5.0f }, { 0.5f, 0.5f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::ViewShadow );
	Cube( { 2.0f, 0.0f, 0.75f }, 1.0f, Generated( 0.9f, 0.2f, 0.2f ) );
	map->UpdateWorldMatrices();
	dx->RenderFrame( map, camera );

	const VWeakRef<VWorld> worldGone( world );
	const VWeakRef<VRenderer> rendererGone( renderer );
	for ( const char step : GetParam() ) {
		switch ( step ) {
		case 'W':
			recorder.Release();
			world.Release();
			break;
		case 'M':
			camera.Release();
			map.Release();
			break;
		case 'C':
			if ( renderer.IsValid() ) {
				renderer->ReleaseRenderingContext( context );
			}
			context.Release();
			dx = nullptr;
			break;
		case 'R':
			renderer.Release();
			break;
		}
	}
	EXPECT_TRUE( worldGone.IsExpired() );
	EXPECT_TRUE( rendererGone.IsExpired() );
}

std::vector<std::string> EveryOrder() {
	std::string order = "CMRW";
	std::vector<std::string> orders;
	do {
		orders.push_back( order );
	} while ( std::next_permutation( order.begin(), order.end() ) );
	return orders;
}

INSTANTIATE_TEST_SUITE_P( Drops, TeardownOrder, ::testing::ValuesIn( EveryOrder() ),
	[]( const ::testing::TestParamInfo<std::string> &info ) { return info.param; } );

} // namespace
} // namespace VGE::RenderContextTest
