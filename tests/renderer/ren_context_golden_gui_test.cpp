// Frames compared with reference pictures (96 x 64): a lit cube, forward and deferred alike; a
// slanted shadow-casting directional light darkening the plane under a cube; an omni light of
// range 10 reaching a plane point 7.5 away, with the camera inside and outside its volume; a
// spot light's cone edge; an orthographic overlay object at its pixel coordinates. The scenes
// use generated-shader materials composed from the helper data the build writes.
#include <algorithm>
#include <cmath>

#include "engine/base/renderersharednames.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vspotlightobj.h"
#include "engine_geometry/geometry_test_util.h"
#include "ren_golden.h"
#include "ren_scene_test_util.h"

namespace VGE::RenderContextTest {
namespace {

using GeometryTest::MakeArray;

// A deferred frame against the forward picture of the same scene: the G-buffer keeps positions
// and normals at half precision, so shades may differ a little more.
constexpr int kDeferredTolerance = 8;
constexpr size_t kDeferredBudget = 40;

class GoldenTest : public SceneFixture {
protected:
	// Pixels whose red, green and blue sum is lower in `a` than in `b` by more than `by`.
	static size_t Darker( const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int by ) {
		size_t count = 0;
		for ( size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4 ) {
			count += int( b[i] ) + b[i + 1] + b[i + 2] - int( a[i] ) - a[i + 1] - a[i + 2] > by ? 1 : 0;
		}
		return count;
	}
};

// A cube lit by a slanted directional light shows three faces in three shades; drawn deferred it
// looks the same.
TEST_F( GoldenTest, LitCubeForwardAndDeferred ) {
	Cube( { 0.0f, 0.0f, 0.0f }, 1.5f, Generated( 0.9f, 0.6f, 0.3f ) );
	Light<VDirectionalLightObj>( { 0.0f, 0.0f, 5.0f }, { -0.4f, 0.7f, -0.6f }, false );
	AimCamera( { 2.5f, -4.0f, 3.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh );
	const std::vector<uint8_t> forward = Render( 1 );
	EXPECT_TRUE( MatchesGolden( "lit_cube", forward, kWidth, kHeight ) );
	if ( hasHelperData ) {
		AimCamera( { 2.5f, -4.0f, 3.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::Deferred );
		EXPECT_TRUE( MatchesGolden( "lit_cube", Render( 3 ), kWidth, kHeight, kDeferredTolerance, kDeferredBudget, true ) ) << "deferred";
	}
	ExpectNoErrors();
}

// The shadow of a cube under a slanted shadow-casting light darkens part of the plane, forward
// and deferred alike. (The shadow map looks from the light's position along its direction.)
TEST_F( GoldenTest, DirectionalShadowDarkensThePlane ) {
	Plane( { 0.0f, 0.0f, 0.0f }, 12.0f, Generated( 0.8f, 0.8f, 0.8f, true ) );
	Cube( { 0.0f, 0.0f, 0.75f }, 1.5f, Generated( 0.3f, 0.5f, 0.9f, true ) );
	const VStrongRef<VDirectionalLightObj> sun = Light<VDirectionalLightObj>( { -4.0f, -3.5f, 5.75f }, { 4.0f, 3.5f, -5.0f }, false );
	AimCamera( { 0.0f, -7.0f, 5.0f }, { 0.5f, 0.5f, 0.0f }, VCameraObj::ViewMesh );
	const std::vector<uint8_t> unshadowed = Render( 2 );
	sun->SetLightFlags( VLightObj::CastsShadows );
	const std::vector<uint8_t> shadowed = Render( 2 );
	EXPECT_GT( Darker( shadowed, unshadowed, 60 ), 100u ) << "the shadow covers part of the plane";
	EXPECT_EQ( Darker( unshadowed, shadowed, 12 ), 0u ) << "nothing is lighter";
	EXPECT_TRUE( MatchesGolden( "directional_shadow", shadowed, kWidth, kHeight ) );
	if ( hasHelperData ) {
		AimCamera( { 0.0f, -7.0f, 5.0f }, { 0.5f, 0.5f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::Deferred );
		EXPECT_TRUE( MatchesGolden( "directional_shadow", Render( 4 ), kWidth, kHeight, kDeferredTolerance, kDeferredBudget, true ) )
			<< "deferred";
	}
}

// A sun that looks down steeply from 25 units away (the default map's direction, tilted 35
// degrees) shadows the ground behind a pillar of four cubes, forward and deferred; so does the
// same scene 200 times larger (the "Boids" map's scale), whose depths all lie near the far end
// of the light's depth range, where a fixed depth bias would swallow every shadow.
class HighSun : public GoldenTest, public testing::WithParamInterface<float> {};

TEST_P( HighSun, ShadowsTheGroundBehindAPillar ) {
	const float k = GetParam();
	Plane( { 0.0f, 0.0f, 0.0f }, 40.0f * k, Generated( 0.8f, 0.8f, 0.8f, true ) );
	for ( int level = 0; level < 4; ++level ) {
		Cube( { 4.0f * k, 3.0f * k, ( 0.5f + float( level ) ) * k }, k, Generated( 0.2f, 0.3f, 0.9f, true ) );
	}
	const float tilt = 0.6108652f, turn = 0.5235988f;
	const VVector3nrf d( -std::sin( turn ) * std::sin( tilt ), std::cos( turn ) * std::sin( tilt ), -std::cos( tilt ) );
	const VStrongRef<VDirectionalLightObj> sun =
		Light<VDirectionalLightObj>( { ( 4.0f - 25.0f * d.x ) * k, ( 3.0f - 25.0f * d.y ) * k, -25.0f * d.z * k }, d, false );
	camera->SetNearDistance( 0.1f * k );
	camera->SetFarDistance( 100.0f * k );
	for ( const uint32_t deferred : { 0u, uint32_t( VCameraObj::Deferred ) } ) {
		if ( deferred != 0 && !hasHelperData ) {
			continue;
		}
		SCOPED_TRACE( deferred != 0 ? "deferred" : "forward" );
		sun->ClearLightFlags( VLightObj::CastsShadows );
		AimCamera( { 0.0f, -2.0f * k, 9.0f * k }, { 3.0f * k, 5.0f * k, 0.0f }, VCameraObj::ViewMesh | deferred );
		const std::vector<uint8_t> unshadowed = Render( 5 );
		sun->SetLightFlags( VLightObj::CastsShadows );
		const std::vector<uint8_t> shadowed = Render( 5 );
		EXPECT_GT( Darker( shadowed, unshadowed, 60 ), 40u ) << "the pillar's shadow lies on the ground";
		EXPECT_EQ( Darker( unshadowed, shadowed, 12 ), 0u ) << "nothing is lighter";
	}
}

INSTANTIATE_TEST_SUITE_P( Scales, HighSun, testing::Values( 1.0f, 200.0f ) );

// The shadow map knows nothing of ground beside the light's cone or past its far plane (10000):
// such ground is lit. A sun 8000 units from a ground twice as wide (the "Boids" map) leaves the
// far ground as it is without shadows.
TEST_F( GoldenTest, GroundBeyondTheShadowLightsFrustumIsLit ) {
	Plane( { 0.0f, 0.0f, 0.0f }, 40000.0f, Generated( 0.8f, 0.8f, 0.8f, true ) );
	Cube( { 0.0f, 0.0f, 300.0f }, 600.0f, Generated( 0.9f, 0.8f, 0.2f, true ) );
	const float tilt = 0.7853982f;
	const VVector3nrf d( std::sin( tilt ), 0.0f, -std::cos( tilt ) );
	const VStrongRef<VDirectionalLightObj> sun = Light<VDirectionalLightObj>( { -8000.0f * d.x, 0.0f, -8000.0f * d.z }, d, false );
	camera->SetNearDistance( 1.0f );
	camera->SetFarDistance( 60000.0f );
	for ( const uint32_t deferred : { 0u, uint32_t( VCameraObj::Deferred ) } ) {
		if ( deferred != 0 && !hasHelperData ) {
			continue;
		}
		SCOPED_TRACE( deferred != 0 ? "deferred" : "forward" );
		sun->ClearLightFlags( VLightObj::CastsShadows );
		AimCamera( { 0.0f, -3000.0f, 1500.0f }, { 0.0f, 3000.0f, 0.0f }, VCameraObj::ViewMesh | deferred );
		const std::vector<uint8_t> unshadowed = Render( 2 );
		sun->SetLightFlags( VLightObj::CastsShadows );
		const std::vector<uint8_t> shadowed = Render( 2 );
		EXPECT_GT( Darker( shadowed, unshadowed, 60 ), 20u ) << "the cube's shadow lies on the near ground";
		// the far half of the view: ground more than 10000 from the sun, and beside its cone
		const size_t half = size_t( kWidth ) * 4 * ( kHeight / 2 );
		const std::vector<uint8_t> farShadowed( shadowed.begin(), shadowed.begin() + half );
		const std::vector<uint8_t> farUnshadowed( unshadowed.begin(), unshadowed.begin() + half );
		EXPECT_EQ( Darker( farShadowed, farUnshadowed, 12 ), 0u ) << "the far ground is lit";
	}
}

// An omni light of range 10 lights the plane 7.5 away from it, fading to nothing at the range;
// deferred, its volume gives the same picture with the camera inside and outside the volume.
TEST_F( GoldenTest, OmniLightReachesItsRange ) {
	Plane( { 0.0f, 0.0f, 0.0f }, 14.0f, Generated( 1.0f, 1.0f, 1.0f ) );
	const VStrongRef<VOmniLightObj> omni = Light<VOmniLightObj>( { 0.0f, 0.0f, 7.5f }, { 0.0f, 0.0f, -1.0f }, false );
	omni->SetRange( 10.0f );
	omni->SetAttenuation( VVector3nrf( 1.0f, 0.0f, 0.0f ) );
	struct View {
		const char *name;
		VVector3nrf eye;
	};
	for ( const View view : { View{ "inside", { 0.0f, -4.0f, 3.0f } }, View{ "outside", { 0.0f, -14.0f, 9.0f } } } ) {
		SCOPED_TRACE( view.name );
		AimCamera( view.eye, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh );
		const std::vector<uint8_t> forward = Render( 1 );
		// the plane point under the light, at the screen's centre, is lit above the ambient 0.1
		const size_t centre = ( size_t( kHeight / 2 ) * kWidth + kWidth / 2 ) * 4;
		EXPECT_GT( forward[centre], 60 );
		EXPECT_TRUE( MatchesGolden( std::string( "omni_range_" ) + view.name, forward, kWidth, kHeight ) );
		if ( hasHelperData ) {
			AimCamera( view.eye, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::Deferred );
			EXPECT_TRUE( MatchesGolden(
				std::string( "omni_range_" ) + view.name, Render( 3 ), kWidth, kHeight, kDeferredTolerance, kDeferredBudget, true ) )
				<< "deferred";
		}
	}
}

// An omni light with a new light's values (attenuation 0.00001, 0, 0: a hundred thousand times
// its colour) is never brighter than its colour; one of range 3 leaves the ground beyond its
// range and the sky as they were. Forward and deferred alike.
TEST_F( GoldenTest, AnOmniLightLightsOnlyWithinItsRangeAndNeverOutshinesItsColour ) {
	Plane( { 0.0f, 0.0f, 0.0f }, 30.0f, Generated( 0.5f, 0.5f, 0.5f ) );
	const size_t centre = ( size_t( kHeight / 2 ) * kWidth + kWidth / 2 ) * 4;
	const auto same = []( const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, size_t pixel ) {
		return std::equal( a.begin() + pixel * 4, a.begin() + pixel * 4 + 3, b.begin() + pixel * 4 );
	};
	for ( const uint32_t deferred : { 0u, uint32_t( VCameraObj::Deferred ) } ) {
		if ( deferred != 0 && !hasHelperData ) {
			continue;
		}
		SCOPED_TRACE( deferred != 0 ? "deferred" : "forward" );
		AimCamera( { 0.0f, -10.0f, 8.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh | deferred );
		const std::vector<uint8_t> dark = Render( 1 );
		const VStrongRef<VOmniLightObj> omni = Light<VOmniLightObj>( { 0.0f, 0.0f, 1.0f }, { 0.0f, 0.0f, -1.0f }, false );
		const std::vector<uint8_t> lit = Render( 1 );
		EXPECT_GT( lit[centre], dark[centre] + 40 ) << "the ground under the light is lit";
		size_t white = 0;
		for ( size_t i = 0; i < lit.size(); i += 4 ) {
			white += lit[i] > 200 ? 1 : 0;
		}
		EXPECT_EQ( white, 0u ) << "grey ground at most as bright as its colour under a white light";
		for ( const size_t pixel : { size_t( 0 ), size_t( kWidth - 1 ), size_t( kWidth / 2 ) } ) {
			EXPECT_TRUE( same( lit, dark, pixel ) ) << "the sky at " << pixel;
		}

		omni->SetRange( 3.0f );
		const std::vector<uint8_t> near = Render( 1 );
		EXPECT_GT( near[centre], dark[centre] + 20 ) << "within the range";
		for ( const size_t pixel : { size_t( 0 ), size_t( kWidth - 1 ), size_t( kWidth / 2 ) } ) {
			EXPECT_TRUE( same( near, dark, pixel ) ) << "the sky at " << pixel;
		}
		for ( const size_t pixel : { size_t( kHeight - 1 ) * kWidth, size_t( kHeight ) * kWidth - 1 } ) {
			EXPECT_TRUE( same( near, dark, pixel ) ) << "the ground more than 3 from the light at " << pixel;
		}
		map->RemoveChildObj( VStrongRef<VBasicObj>( omni ) );
	}
}

// A spot light pointing down draws a lit disc with an edge on the plane.
TEST_F( GoldenTest, SpotLightCone ) {
	Plane( { 0.0f, 0.0f, 0.0f }, 14.0f, Generated( 1.0f, 1.0f, 1.0f ) );
	const VStrongRef<VSpotLightObj> spot = Light<VSpotLightObj>( { 0.0f, 0.0f, 4.0f }, { 0.0f, 0.0f, -1.0f }, false );
	spot->SetRange( 10.0f );
	spot->SetSpotPower( 8.0f );
	spot->SetAttenuation( VVector3nrf( 1.0f, 0.0f, 0.0f ) );
	AimCamera( { 0.0f, -6.0f, 6.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh );
	const std::vector<uint8_t> forward = Render( 1 );
	EXPECT_TRUE( MatchesGolden( "spot_cone", forward, kWidth, kHeight ) );
	if ( hasHelperData ) {
		AimCamera( { 0.0f, -6.0f, 6.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::Deferred );
		EXPECT_TRUE( MatchesGolden( "spot_cone", Render( 3 ), kWidth, kHeight, kDeferredTolerance, kDeferredBudget, true ) ) << "deferred";
	}
}

// The view-shadow camera shows the shadow map over the scene, as grey.
TEST_F( GoldenTest, ViewShadowShowsTheShadowMap ) {
	ASSERT_TRUE( hasHelperData ) << "the build writes the helper models and materials";
	Plane( { 0.0f, 0.0f, 0.0f }, 12.0f, Generated( 0.8f, 0.8f, 0.8f, true ) );
	Cube( { 0.0f, 0.0f, 0.75f }, 1.5f, Generated( 0.3f, 0.5f, 0.9f, true ) );
	Light<VDirectionalLightObj>( { -4.0f, -3.5f, 5.75f }, { 4.0f, 3.5f, -5.0f }, true );
	AimCamera( { 0.0f, -7.0f, 5.0f }, { 0.5f, 0.5f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::ViewShadow );
	const std::vector<uint8_t> picture = Render( 2 );
	// grey: red, green and blue alike everywhere
	for ( size_t i = 0; i < picture.size(); i += 4 ) {
		ASSERT_EQ( picture[i], picture[i + 1] ) << "pixel " << i / 4;
		ASSERT_EQ( picture[i], picture[i + 2] ) << "pixel " << i / 4;
	}
	EXPECT_TRUE( MatchesGolden( "view_shadow", picture, kWidth, kHeight ) );
	ExpectNoErrors();
}

// The pathfinding view draws the navigation mesh with its helper material over the scene;
// without the flag it is not drawn.
TEST_F( GoldenTest, PathfindingView ) {
	ASSERT_TRUE( hasHelperData ) << "the build writes the helper models and materials";
	Plane( { 0.0f, 0.0f, 0.0f }, 12.0f, Generated( 0.8f, 0.8f, 0.8f ) );
	Light<VDirectionalLightObj>( { 0.0f, 0.0f, 5.0f }, { 0.2f, 0.3f, -1.0f }, false );
	const VStrongRef<VPathfindingGeometryObj> nav( new VPathfindingGeometryObj( VWeakRef<VWorld>( world ) ) );
	nav->SetVertices( 5, MakeArray<float>( { -3, -3, 0.05f, 3, -3, 0.05f, -3, 3, 0.05f, 3, 3, 0.05f, 0, 4.5f, 0.05f } ) );
	ASSERT_TRUE( nav->SetTriangles( 3, MakeArray<uint32_t>( { 0, 1, 2, 2, 1, 3, 2, 3, 4 } ) ) );
	nav->UpdateBounds();
	ASSERT_TRUE( nav->GetMaterial().IsValid() );
	ASSERT_TRUE( map->AddChildObj( VStrongRef<VBasicObj>( nav ) ) );
	AimCamera( { 0.0f, -8.0f, 6.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh );
	const std::vector<uint8_t> without = Render( 1 );
	AimCamera( { 0.0f, -8.0f, 6.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::ViewPathfinding );
	const std::vector<uint8_t> with = Render( 1 );
	EXPECT_GT( Darker( with, without, 30 ) + Darker( without, with, 30 ), 200u ) << "the navigation mesh tints the plane";
	EXPECT_TRUE( MatchesGolden( "pathfinding_view", with, kWidth, kHeight ) );
	ExpectNoErrors();
}

// An object flagged "Orthographic" is drawn over the scene through the orthographic camera,
// its world units being pixels from the top left corner.
TEST_F( GoldenTest, OrthographicOverlayAtPixelCoordinates ) {
	const VStrongRef<VMaterialObj> red = Generated( 1.0f, 0.0f, 0.0f, false, VMaterialObj::Flag_IgnoreLights );
	const VStrongRef<VMGeometryObj> overlay = Quad( red );
	VMatrixT4nrf place;
	place.Scale( VVector3nrf( 20.0f, 10.0f, 1.0f ) );
	VMatrixT4nrf move;
	move.Translate( VVector3nrf( 30.0f, 20.0f, 0.0f ) );
	VMatrixT4nrf matrix;
	move.Multiply( matrix, place ); // scale, then move: pixels 20..40 by 15..25
	overlay->SetTransformMatrix( matrix );
	overlay->SetFlags( VBasicObj::Orthographic );
	ASSERT_TRUE( map->AddChildObj( VStrongRef<VBasicObj>( overlay ) ) );
	AimCamera( { 0.0f, -6.0f, 0.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh );
	// drawn once registered: wait for the red
	ASSERT_TRUE( FramesUntil( [&]() { return At( ReadBackBuffer(), 30, 20 ).r == 255; } ) );
	const std::vector<Rgba> done = ReadBackBuffer();
	EXPECT_EQ( At( done, 20, 15 ).r, 255 );
	EXPECT_EQ( At( done, 39, 24 ).r, 255 );
	EXPECT_EQ( At( done, 19, 20 ), ( Rgba{ 102, 102, 204, 128 } ) );
	EXPECT_EQ( At( done, 30, 25 ), ( Rgba{ 102, 102, 204, 128 } ) );
	std::vector<uint8_t> bytes;
	for ( const Rgba &pixel : done ) {
		bytes.insert( bytes.end(), { pixel.r, pixel.g, pixel.b, pixel.a } );
	}
	EXPECT_TRUE( MatchesGolden( "orthographic_overlay", bytes, kWidth, kHeight ) );
}

} // namespace
} // namespace VGE::RenderContextTest
