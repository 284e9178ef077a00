// Whole frames of a rendering context: what a camera's view flags draw, the fallback to forward
// drawing without a G-buffer, the deferred light loop (one draw per light of its exact kind, the
// shadow light's index, no ambient quad without ambient light), the statistics line under a
// stepped clock, and the render message.
#include <array>
#include <cmath>
#include <cstring>

#include "common/strictskip.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vspotlightobj.h"
#include "ren_frame_test_util.h"
#include "ren_gpu_test_util.h"

namespace VGE::RenderContextTest {
namespace {

// clang-format off
const Rgba kClearColour = { 102, 102, 204, 128 };   // (0.4, 0.4, 0.8, 0.5)
// clang-format on
const Rgba kRed = { 255, 0, 0, 255 };
const Rgba kGreen = { 0, 255, 0, 255 };
const Rgba kBlack = { 0, 0, 0, 255 };

float HalfToFloat( uint16_t half ) {
	const int exponent = ( half >> 10 ) & 0x1F;
	const int mantissa = half & 0x3FF;
	const float sign = ( half & 0x8000 ) != 0 ? -1.0f : 1.0f;
	if ( exponent == 0 ) {
		return sign * std::ldexp( float( mantissa ), -24 );
	}
	if ( exponent == 31 ) {
		return sign * INFINITY;
	}
	return sign * std::ldexp( float( mantissa | 0x400 ), exponent - 25 );
}

class FrameTest : public FrameFixture {
protected:
	Rgba Centre() {
		const std::vector<Rgba> pixels = ReadBackBuffer();
		return pixels.empty() ? Rgba{} : At( pixels, kWidth / 2, kHeight / 2 );
	}
	// One frame; the objects its main passes drew.
	uint64_t Frame() {
		map->UpdateWorldMatrices();
		dx->RenderFrame( map, camera );
		return dx->GetObjectsDrawn();
	}
	// A light of class L at position, shining along direction, added to the map.
	template <typename L>
	VStrongRef<L> Light( const VVector3nrf &position, const VVector3nrf &direction, bool castsShadows ) {
		VStrongRef<L> light( new L( VWeakRef<VWorld>( world ) ) );
		// the light shines along its local -z: a look-at frame with z against the direction
		VVector3nrf z( -direction.x, -direction.y, -direction.z );
		const float length = std::sqrt( z.x * z.x + z.y * z.y + z.z * z.z );
		z = VVector3nrf( z.x / length, z.y / length, z.z / length );
		VVector3nrf up = std::fabs( z.z ) > 0.9f ? VVector3nrf( 0, 1, 0 ) : VVector3nrf( 0, 0, 1 );
		VVector3nrf x( up.y * z.z - up.z * z.y, up.z * z.x - up.x * z.z, up.x * z.y - up.y * z.x );
		const float xl = std::sqrt( x.x * x.x + x.y * x.y + x.z * x.z );
		x = VVector3nrf( x.x / xl, x.y / xl, x.z / xl );
		const VVector3nrf y( z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x );
		VMatrixT4nrf matrix;
		const float rows[16] = { x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, position.x, position.y, position.z, 1 };
		std::memcpy( matrix.m, rows, sizeof( rows ) );
		light->SetTransformMatrix( matrix );
		if ( castsShadows ) {
			light->SetLightFlags( VLightObj::CastsShadows );
		}
		EXPECT_TRUE( map->AddChildObj( VStrongRef<VBasicObj>( light ) ) );
		map->UpdateWorldMatrices();
		return light;
	}
};

// Without a view flag nothing of the scene is drawn, but the target is cleared, the render
// message goes out with the main target bound, and the frame is presented. Without a map the
// target is cleared and presented without the message.
TEST_F( FrameTest, NoViewFlagClearsAndSendsTheRenderMessage ) {
	Box( { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, OwnMaterial( ColourFragmentShader( "float4( 1, 0, 0, 1 )" ) ) );
	AimCamera( VVector3nrf( 0.0f, -6.0f, 0.0f ), VVector3nrf( 0.0f, 0.0f, 0.0f ), 0 );
	for ( int frame = 0; frame < 3; ++frame ) {
		EXPECT_EQ( Frame(), 0u );
		Drain();
	}
	EXPECT_EQ( recorder->renders, 3 );
	EXPECT_TRUE( recorder->lastHadTarget );
	const std::vector<Rgba> pixels = ReadBackBuffer();
	ASSERT_EQ( pixels.size(), size_t( kWidth ) * kHeight );
	for ( const Rgba &pixel : pixels ) {
		ASSERT_EQ( pixel, kClearColour );
	}
	dx->RenderFrame( VStrongRef<VWorldMap>(), camera );
	dx->RenderFrame( map, VStrongRef<VCameraObj>() );
	EXPECT_EQ( recorder->renders, 3 );
	EXPECT_EQ( Centre(), kClearColour );
	EXPECT_FALSE( dx->IsLost() );
	ExpectNoErrors();
}

// View normal draws pass 6 alone, whatever other stages the camera asks for.
TEST_F( FrameTest, ViewNormalDrawsOnlyTheNormalsPass ) {
	const VStrongRef<VMaterialObj> material =
		OwnMaterial( ColourFragmentShader( "float4( 1, 0, 0, 1 )" ), 0, { { 6, ColourFragmentShader( "float4( 0, 1, 0, 1 )" ) } } );
	Box( { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, material );
	AimCamera( VVector3nrf( 0.0f, -6.0f, 0.0f ), VVector3nrf( 0.0f, 0.0f, 0.0f ),
		VCameraObj::ViewMesh | VCameraObj::ViewMeshWireframe | VCameraObj::ViewNormal | VCameraObj::Deferred | VCameraObj::SSAO );
	ASSERT_TRUE( FramesUntil( [this]() { return dx->GetObjectsDrawn() == 1; } ) );
	EXPECT_EQ( Centre(), kGreen );
	// without it the same camera draws the solid and wireframe passes of its other stages
	AimCamera( VVector3nrf( 0.0f, -6.0f, 0.0f ), VVector3nrf( 0.0f, 0.0f, 0.0f ), VCameraObj::ViewMesh );
	ASSERT_TRUE( FramesUntil( [this]() { return dx->GetObjectsDrawn() == 1; } ) );
	EXPECT_EQ( Centre(), kRed );
}

// A deferred frame draws the G-buffer pass; when G-buffer 0 is missing (its target failed to
// create) that frame draws forward, and the next frame makes the target again and is deferred.
TEST_F( FrameTest, DeferredWithoutGBufferDrawsForward ) {
	const VStrongRef<VMaterialObj> material =
		OwnMaterial( ColourFragmentShader( "float4( 1, 0, 0, 1 )" ), 0, { { 2, ColourFragmentShader( "float4( 0, 0, 1, 1 )" ) } } );
	Box( { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, material );
	AimCamera( VVector3nrf( 0.0f, -6.0f, 0.0f ), VVector3nrf( 0.0f, 0.0f, 0.0f ), VCameraObj::ViewMesh | VCameraObj::Deferred );
	ASSERT_TRUE( FramesUntil( [this]() { return dx->GetObjectsDrawn() == 1; } ) );
	// the G-buffer took the box; without light helpers the lit image is the accumulation's black
	EXPECT_EQ( Centre(), kBlack );

	dx->SetScreenTarget( DX11_RenderingContext::Target_GBuffer0, DX11_RenderingContext::ColorTargetRef() );
	d3dgl::FailNextCreateForTest( d3dgl::CreateKind::Texture2D );
	EXPECT_EQ( Frame(), 1u );
	EXPECT_FALSE( dx->GetScreenTarget( DX11_RenderingContext::Target_GBuffer0 ).IsValid() );
	EXPECT_EQ( Centre(), kRed );
	Lines( 3 );

	EXPECT_EQ( Frame(), 1u );
	ASSERT_TRUE( dx->GetScreenTarget( DX11_RenderingContext::Target_GBuffer0 ).IsValid() );
	EXPECT_NE( dx->GetScreenTarget( DX11_RenderingContext::Target_GBuffer0 )->GetColorView(), nullptr );
	EXPECT_EQ( Centre(), kBlack );
	ExpectNoErrors();
}

// Light helpers of the test's own: each volume or quad adds its kind's channel into the diffuse
// accumulation target (red directional, green omni, blue spot) and, in alpha, 1, 2 or 4 when
// the shadow index says the shadow map is its own. Each light draws once, as its exact kind;
// the ambient quad only when the ambient colours sum to something.
class LightLoopTest : public FrameTest {
protected:
	void SetUp() override {
		FrameTest::SetUp();
		pack = HelperPack();
		ASSERT_TRUE( pack.IsValid() );
		// the volumes: a cube of the camera's inside; the quads: the unit quad
		const VStrongRef<VComplexObj> cube( new VComplexObj( VWeakRef<VWorld>( world ) ) );
		Box( { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.5f }, VStrongRef<VMaterialObj>(), VStrongRef<VBasicObj>( cube ) );
		dx->OnBoundingBoxLoaded( cube );
		dx->OnScreenQuadLoaded( HelperModel( Quad( VStrongRef<VMaterialObj>() ) ) );
		// the helper materials the clones took from the pack
		const auto fill = [this]( const DX11_RenderingContext::TransformRef &clone, const std::string &colour ) {
			ASSERT_TRUE( clone.IsValid() );
			VStrongRef<VMaterialObj> material;
			clone->ForEachInTree( [&material]( const VStrongRef<VBasicObj> &node ) {
				if ( VMGeometryObj *geometry = dynamic_cast<VMGeometryObj *>( node.Get() ); geometry != nullptr ) {
					material = geometry->GetMaterial();
				}
			} );
			ASSERT_TRUE( material.IsValid() );
			FillGroup( *material, ColourFragmentShader( colour ), {}, kPositionVertexShader );
		};
		using RC = DX11_RenderingContext;
		fill( dx->GetHelper( RC::Helper_DirectionalLight ), "float4( 1, 0, 0, shadowIndex == 0 ? 1.0 : 0.0 )" );
		fill( dx->GetHelper( RC::Helper_OmniLight ), "float4( 0, 1, 0, shadowIndex == 0 ? 2.0 : 0.0 )" );
		fill( dx->GetHelper( RC::Helper_SpotLight ), "float4( 0, 0, 1, shadowIndex == 0 ? 4.0 : 0.0 )" );
		fill( dx->GetHelper( RC::Helper_AmbientLight ), "float4( ambient.rgb, 1 )" );
		fill( dx->GetHelper( RC::Helper_LightProcess ), "float4( 0, 0, 0, 0 )" );
		fill( dx->GetShadowHelper(), "float4( 1, 1, 1, 1 )" );
		ASSERT_TRUE( dx->GetHelper( DX11_RenderingContext::Helper_SpotLight ).IsValid() );
		ASSERT_TRUE( dx->GetHelper( DX11_RenderingContext::Helper_LightProcess ).IsValid() );
		Box( { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, OwnMaterial( ColourFragmentShader( "float4( 1, 1, 1, 1 )" ) ) );
		AimCamera( VVector3nrf( 0.0f, -6.0f, 0.0f ), VVector3nrf( 0.0f, 0.0f, 0.0f ), VCameraObj::ViewMesh | VCameraObj::Deferred );
	}
	void TearDown() override {
		pack.Release();
		FrameTest::TearDown();
	}
	// The diffuse accumulation at the centre of the screen.
	std::array<float, 4> Accumulated() {
		const DX11_RenderingContext::ColorTargetRef target = dx->GetScreenTarget( DX11_RenderingContext::Target_LightDiffuse );
		std::array<float, 4> value = {};
		if ( !target.IsValid() || target->GetColorTexture() == nullptr ) {
			ADD_FAILURE() << "no diffuse accumulation target";
			return value;
		}
		const std::vector<uint8_t> bytes =
			RenderGpuTest::ReadTextureLevel( dx->GetDevice(), dx->GetDeviceContext(), target->GetColorTexture(), 0, kWidth * 8, kHeight );
		const size_t offset = ( size_t( kHeight / 2 ) * kWidth + kWidth / 2 ) * 8;
		for ( int channel = 0; channel < 4 && offset + 8 <= bytes.size(); ++channel ) {
			uint16_t half = 0;
			std::memcpy( &half, &bytes[offset + channel * 2], 2 );
			value[channel] = HalfToFloat( half );
		}
		return value;
	}

	VStrongRef<VMaterialObjPack> pack;
};

TEST_F( LightLoopTest, EachLightDrawsOnceAsItsExactKind ) {
	Light<VDirectionalLightObj>( { 0.0f, 0.0f, 5.0f }, { 0.3f, 0.2f, -1.0f }, true );
	const VStrongRef<VOmniLightObj> omni = Light<VOmniLightObj>( { 0.0f, -2.0f, 0.0f }, { 0.0f, 1.0f, 0.0f }, false );
	omni->SetRange( 10.0f );
	const VStrongRef<VSpotLightObj> spot = Light<VSpotLightObj>( { 0.0f, -3.0f, 0.0f }, { 0.0f, 1.0f, 0.0f }, true );
	spot->SetRange( 10.0f );
	const VStrongRef<VAmbientLightObj> ambient = Light<VAmbientLightObj>( { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, -1.0f }, false );
	ambient->SetAmbientColor( VVector4nrf( 0.25f, 0.5f, 0.0f, 1.0f ) );

	// the box in the G-buffer, three lights, the ambient quad, the composition
	ASSERT_TRUE( FramesUntil( [this]() { return dx->GetObjectsDrawn() == 6; } ) ) << dx->GetObjectsDrawn();
	std::array<float, 4> sum = Accumulated();
	EXPECT_EQ( sum[0], 1.0f ) << "directional";
	EXPECT_EQ( sum[1], 1.0f ) << "omni";
	EXPECT_EQ( sum[2], 1.0f ) << "spot";
	EXPECT_EQ( sum[3], 1.0f ) << "the directional light has the shadow map";
	EXPECT_EQ( Centre(), ( Rgba{ 64, 128, 0, 255 } ) ) << "the ambient quad over the cleared target";

	// without a shadow-casting directional light the spot light has it; no ambient, no quad
	const VStrongRef<VDirectionalLightObj> sun( map->FindFirstObjOfClass( VDirectionalLightObj::ClassId() ) );
	sun->ClearLightFlags( VLightObj::CastsShadows );
	ambient->SetAmbientColor( VVector4nrf( 0.0f, 0.0f, 0.0f, 1.0f ) );
	EXPECT_EQ( Frame(), 5u );
	sum = Accumulated();
	EXPECT_EQ( sum[0], 1.0f );
	EXPECT_EQ( sum[1], 1.0f );
	EXPECT_EQ( sum[2], 1.0f );
	EXPECT_EQ( sum[3], 4.0f ) << "the spot light has the shadow map";
	EXPECT_EQ( Centre(), kBlack );
	ExpectNoErrors();
}

// A presentation that fails (the window surface is gone) marks the context lost; later frames
// draw, send and present nothing.
TEST_F( FrameTest, AFailedPresentLosesTheContext ) {
	Box( { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, OwnMaterial( ColourFragmentShader( "float4( 1, 0, 0, 1 )" ) ) );
	ASSERT_TRUE( FramesUntil( [this]() { return dx->GetObjectsDrawn() == 1; } ) );
	const int renders = recorder->renders;
	d3dgl::FailNextPresentForTest( DXGI_ERROR_DEVICE_REMOVED );
	EXPECT_EQ( Frame(), 1u );
	EXPECT_TRUE( dx->IsLost() );
	EXPECT_EQ( recorder->renders, renders + 1 ) << "the frame itself ran to its end";
	d3dgl::SetCallLogForTest( true );
	d3dgl::SetDrawProbeForTest( true );
	Frame();
	EXPECT_TRUE( d3dgl::CallLogForTest().empty() );
	EXPECT_TRUE( d3dgl::DrawProbesForTest().empty() );
	EXPECT_EQ( recorder->renders, renders + 1 );
	EXPECT_TRUE( dx->IsLost() );
	d3dgl::SetDrawProbeForTest( false );
	Lines( 3 );
}

// The statistics line counts the frames and the seconds since the last line once more than a
// second has gone by, with the previous frame's drawn objects and vertices (the shadow pass not
// counted); a clock stepping back adds nothing to the time and still gives a positive delta.
TEST_F( FrameTest, StatisticsFollowTheSteppedClock ) {
	const VStrongRef<VMGeometryObj> box =
		Box( { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, OwnMaterial( ColourFragmentShader( "float4( 1, 0, 0, 1 )" ) ) );
	Light<VDirectionalLightObj>( { 0.0f, 0.0f, 5.0f }, { 0.0f, 0.0f, -1.0f }, true );
	uint64_t now = 5000;
	dx->SetClock( DX11_RenderingContext::Clock( [&now]() { return now; } ) );
	// a loaded machine can take more than a second over the fixture's first frames, which then
	// left a line by the real clock
	const std::string before = WorldTest::Utf8( dx->GetStatistics() );
	ASSERT_TRUE( FramesUntil( [this]() { return dx->GetObjectsDrawn() == 1; } ) );
	EXPECT_EQ( WorldTest::Utf8( dx->GetStatistics() ), before ) << "no time has passed";
	dx->SetClock( DX11_RenderingContext::Clock( [&now]() { return now; } ) ); // the count starts again

	now += 1500;
	Frame();
	EXPECT_EQ( WorldTest::Utf8( dx->GetStatistics() ), "Fps 1 - 1.5000 NrO 1 NrV 8\n" ) << "one frame: the seconds undivided";
	EXPECT_EQ( recorder->lastStats, "Fps 1 - 1.5000 NrO 1 NrV 8\n" );
	EXPECT_FLOAT_EQ( recorder->lastSeconds, 1.5f );
	EXPECT_EQ( dx->GetFrameDelta(), 1500u );

	now += 400;
	Frame();
	now += 400;
	Frame();
	EXPECT_EQ( WorldTest::Utf8( dx->GetStatistics() ), "Fps 1 - 1.5000 NrO 1 NrV 8\n" ) << "kept until a second has gone by";
	now -= 300; // the clock steps back
	Frame();
	EXPECT_EQ( dx->GetFrameDelta(), 300u );
	now += 500;
	Frame();
	EXPECT_EQ( WorldTest::Utf8( dx->GetStatistics() ), "Fps 4 - 0.3250 NrO 1 NrV 8\n" ) << "1.3 s over four frames";
	dx->SetClock( DX11_RenderingContext::Clock() );
}

// A view whose world went first drops its context without the renderer (the context window
// does so): the context, its GPU objects and the map then go without touching the world.
TEST_F( FrameTest, AContextDroppedAfterItsWorldTakesItsObjectsDown ) {
	if ( !InstallBuildHelperData() ) {
		VELMOR_SKIP_UNLESS_STRICT() << "the build wrote no helper data";
	}
	Box( { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, OwnMaterial( ColourFragmentShader( "float4( 1, 0, 0, 1 )" ) ) );
	AimCamera( VVector3nrf( 0.0f, -6.0f, 0.0f ), VVector3nrf( 0.0f, 0.0f, 0.0f ), VCameraObj::ViewMesh );
	ASSERT_TRUE( FramesUntil( [this] { return dx->GetObjectsDrawn() == 1; } ) );
	// the helpers' quads and the effects' targets are in use too
	camera->SetCameraFlags( VCameraObj::ViewMesh | VCameraObj::SSAO | VCameraObj::HDR | VCameraObj::DOF );
	for ( int frame = 0; frame < 5; ++frame ) {
		Frame();
		Drain();
	}
	world.Release();
	context.Release();
	dx = nullptr;
	map.Release();
	camera.Release();
	renderer.Release();
}

} // namespace
} // namespace VGE::RenderContextTest
