// The ambient-occlusion and HDR post effects on a real context: the sizes of their targets for a
// screen, the names materials reach them by, and what their passes make of frames drawn on
// llvmpipe with the helper data the build writes (materials, shaders and the screen quad).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/renderersharednames.h"
#include "ren_effect_hdr.h"
#include "ren_effect_ssao.h"
#include "ren_effectchain.h"
#include "ren_gpu_test_util.h"
#include "ren_scene_test_util.h"

namespace VGE::RenderContextTest {
namespace {

namespace Names = RendererSharedNames;

constexpr uint32_t kSsao = 1, kHdr = 3;

struct Size {
	uint32_t width = 0, height = 0;
	bool operator==( const Size & ) const = default;
};
std::ostream &operator<<( std::ostream &out, const Size &size ) {
	return out << size.width << " x " << size.height;
}

// The size of a texture behind a shader view, (0, 0) without one.
Size ViewSize( ID3D11ShaderResourceView *view ) {
	if ( view == nullptr ) {
		return {};
	}
	ID3D11Resource *resource = nullptr;
	view->GetResource( &resource );
	ID3D11Texture2D *texture = nullptr;
	if ( resource != nullptr ) {
		resource->QueryInterface( __uuidof( ID3D11Texture2D ), reinterpret_cast<void **>( &texture ) );
		resource->Release();
	}
	if ( texture == nullptr ) {
		return {};
	}
	D3D11_TEXTURE2D_DESC desc = {};
	texture->GetDesc( &desc );
	texture->Release();
	return { desc.Width, desc.Height };
}

// Targets and names need no helper data: the effects make their targets whether or not their
// quads have arrived.
class EffectTargets : public FrameFixture {
protected:
	DX11_EffectChain::EffectRef Effect( uint32_t type ) {
		const VStrongRef<DX11_EffectChain> chain = dx->GetEffectChain();
		return chain.IsValid() ? chain->FindEffect( type ) : DX11_EffectChain::EffectRef();
	}
	Size TargetSize( const DX11_EffectChain::EffectRef &effect, uint32_t index ) {
		const DX11_Effect::FullTargetRef target = effect->GetTarget( index );
		if ( !target.IsValid() ) {
			return {};
		}
		const D3D11_VIEWPORT &viewport = target->DX11_ColorTarget::GetViewport();
		return { uint32_t( viewport.Width ), uint32_t( viewport.Height ) };
	}
	ID3D11ShaderResourceView *Find( const VString &name, bool &found ) {
		found = false;
		return dx->GetEffectChain()->FindEffectTarget( 0, name, &found );
	}
};

// Each effect's targets in the order it lists them, for a screen: the occlusion and its x blur at
// half the screen (sides halved, the remainder dropped, at least 1) and the scene image at full
// size; HDR's seven luminance levels at fixed sizes, then the bright pass and the scene at full
// size and the bloom blurs at half.
TEST_F( EffectTargets, SizesFollowTheScreen ) {
	struct Case {
		uint32_t type;
		Size screen;
		std::vector<Size> targets;
	};
	const std::vector<Size> luminance = { { 512, 512 }, { 64, 64 }, { 16, 16 }, { 1, 1 }, { 1, 1 }, { 1, 1 }, { 1, 1 } };
	const auto hdr = [&]( Size full, Size half ) {
		std::vector<Size> targets = luminance;
		targets.insert( targets.end(), { full, half, half, full } );
		return targets;
	};
	const Case cases[] = {
		{ kSsao, { 1281, 721 }, { { 640, 360 }, { 640, 360 }, { 1281, 721 } } },
		{ kSsao, { 1280, 720 }, { { 640, 360 }, { 640, 360 }, { 1280, 720 } } },
		{ kSsao, { 1, 1 }, { { 1, 1 }, { 1, 1 }, { 1, 1 } } },
		{ kHdr, { 1920, 1080 }, hdr( { 1920, 1080 }, { 960, 540 } ) },
		{ kHdr, { 3, 5 }, hdr( { 3, 5 }, { 1, 2 } ) },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( testing::Message() << "effect " << c.type << " at " << c.screen );
		AimCamera( { 0.0f, -6.0f, 0.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::SSAO | VCameraObj::HDR );
		dx->SetScreenSize( float( c.screen.width ), float( c.screen.height ) );
		dx->RenderFrame( map, camera );
		const DX11_EffectChain::EffectRef effect = Effect( c.type );
		ASSERT_TRUE( effect.IsValid() );
		ASSERT_EQ( effect->GetTargetCount(), c.targets.size() );
		for ( uint32_t index = 0; index < c.targets.size(); ++index ) {
			EXPECT_EQ( TargetSize( effect, index ), c.targets[index] ) << "target " << index;
		}
		// the scene is drawn into the last target, the effect's input
		const DX11_Effect::FullTargetRef input = effect->GetInputTarget();
		ASSERT_TRUE( input.IsValid() );
		EXPECT_EQ( input.Get(), effect->GetTarget( uint32_t( c.targets.size() - 1 ) ).Get() );
		EXPECT_EQ( effect->GetInputDepth().Get(), static_cast<DX11_DepthTarget *>( input.Get() ) );
	}
	ExpectNoErrors();
}

// Materials reach the targets by their names: SSAO's three (the blur Y name is the scene image),
// HDR's four and the seven luminance levels by index; a name of the same folder that is no
// target (level 7, or a letter's case changed) is found by nobody.
TEST_F( EffectTargets, NamesReachTheirTargets ) {
	AimCamera( { 0.0f, -6.0f, 0.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::SSAO | VCameraObj::HDR );
	dx->SetScreenSize( 40.0f, 30.0f );
	dx->RenderFrame( map, camera );
	const DX11_EffectChain::EffectRef ssao = Effect( kSsao ), hdr = Effect( kHdr );
	ASSERT_TRUE( ssao.IsValid() && hdr.IsValid() );
	struct Case {
		const VString *name;
		DX11_Effect::FullTargetRef target;
		Size size;
	};
	std::vector<Case> cases = {
		{ &Names::ssaoRenderTexture, ssao->GetTarget( 0 ), { 20, 15 } },
		{ &Names::ssaoBlurXRenderTexture, ssao->GetTarget( 1 ), { 20, 15 } },
		{ &Names::ssaoBlurYRenderTexture, ssao->GetInputTarget(), { 40, 30 } },
		{ &Names::hdrRenderTexture, hdr->GetInputTarget(), { 40, 30 } },
		{ &Names::supressLDRRenderTexture, hdr->GetTarget( 7 ), { 40, 30 } },
		{ &Names::blurXRenderTexture, hdr->GetTarget( 8 ), { 20, 15 } },
		{ &Names::blurYRenderTexture, hdr->GetTarget( 9 ), { 20, 15 } },
	};
	const uint32_t levelSides[] = { 512, 64, 16, 1, 1, 1, 1 };
	for ( uint32_t level = 0; level < 7; ++level ) {
		cases.push_back( { &Names::computeLuminanceTexture[level], hdr->GetTarget( level ), { levelSides[level], levelSides[level] } } );
	}
	for ( const Case &c : cases ) {
		SCOPED_TRACE( WorldTest::Utf8( *c.name ) );
		ASSERT_TRUE( c.target.IsValid() );
		bool found = false;
		ID3D11ShaderResourceView *view = Find( *c.name, found );
		EXPECT_TRUE( found );
		EXPECT_NE( view, nullptr );
		EXPECT_EQ( view, c.target->GetColorView() );
		EXPECT_EQ( ViewSize( view ), c.size );
	}
	for ( const char *stranger : { "/data/Helpers/st/computeLuminanceTexture7.t##", "/data/helpers/st/hdrRenderTexture.t##",
			  "/data/Helpers/st/ssaoBlurZRenderTexture.t##" } ) {
		bool found = true;
		EXPECT_EQ( Find( VString( stranger ), found ), nullptr ) << stranger;
		EXPECT_FALSE( found ) << stranger;
	}
}

// Before the screen quad has arrived every step still binds and clears its target: after an HDR
// frame each luminance level holds the clear colour (0.4, 0.4, 0.8, 0.5) in every texel.
TEST_F( EffectTargets, EveryLuminanceLevelIsClearedBeforeItIsDrawn ) {
	AimCamera( { 0.0f, -6.0f, 0.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::HDR );
	dx->RenderFrame( map, camera );
	dx->RenderFrame( map, camera );
	const DX11_EffectChain::EffectRef hdr = Effect( kHdr );
	ASSERT_TRUE( hdr.IsValid() );
	const uint32_t sides[] = { 512, 64, 16, 1, 1, 1, 1 };
	for ( uint32_t level = 0; level < 7; ++level ) {
		const DX11_Effect::FullTargetRef target = hdr->GetTarget( level );
		ASSERT_TRUE( target.IsValid() && target->GetColorTexture() != nullptr ) << level;
		const std::vector<uint8_t> bytes = RenderGpuTest::ReadTextureLevel(
			dx->GetDevice(), dx->GetDeviceContext(), target->GetColorTexture(), 0, sides[level] * 16, sides[level] );
		ASSERT_EQ( bytes.size(), size_t( sides[level] ) * sides[level] * 16 ) << level;
		size_t wrong = 0;
		for ( size_t offset = 0; offset < bytes.size(); offset += 16 ) {
			float texel[4];
			std::memcpy( texel, &bytes[offset], 16 );
			wrong += ( texel[0] == 0.4f && texel[1] == 0.4f && texel[2] == 0.8f && texel[3] == 0.5f ) ? 0 : 1;
		}
		EXPECT_EQ( wrong, 0u ) << "level " << level;
	}
}

// A target object that cannot be allocated is reported once per target, by the effect's own
// function, and allocated again by the next BuildRenderTargets without a report.
TEST_F( EffectTargets, EachFailedAllocationIsReportedAndRetried ) {
	const std::string luminance = "DX11_Effect_Hdr::BuildRenderTargets Failed to allocate luminance Compute render target.";
	struct Case {
		VStrongRef<DX11_Effect> effect;
		std::vector<std::string> messages;
	};
	const Case cases[] = {
		{ VStrongRef<DX11_Effect>( new DX11_Effect_SSAO() ),
			{ "DX11_Effect_SSAO::BuildRenderTargets Failed to allocate ssao render target.",
				"DX11_Effect_SSAO::BuildRenderTargets Failed to allocate blur X render target.",
				"DX11_Effect_SSAO::BuildRenderTargets Failed to allocate blur Y render target." } },
		{ VStrongRef<DX11_Effect>( new DX11_Effect_Hdr() ),
			{ luminance, luminance, luminance, luminance, luminance, luminance, luminance,
				"DX11_Effect_Hdr::BuildRenderTargets Failed to allocate supress LDR render target.",
				"DX11_Effect_Hdr::BuildRenderTargets Failed to allocate blur X render target.",
				"DX11_Effect_Hdr::BuildRenderTargets Failed to allocate blur Y render target.",
				"DX11_Effect_Hdr::BuildRenderTargets Failed to allocate hdr render target." } },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.effect->GetType() );
		Lines( 3 );
		DX11_Effect::FailNextAllocationsForTest( uint32_t( c.messages.size() ) );
		c.effect->BuildRenderTargets();
		const std::vector<std::string> errors = Lines( 3 );
		ASSERT_EQ( errors.size(), c.messages.size() );
		for ( size_t index = 0; index < errors.size(); ++index ) {
			EXPECT_NE( errors[index].find( c.messages[index] ), std::string::npos ) << errors[index];
			EXPECT_NE( errors[index].find( c.effect->GetType() == kSsao ? "ren_effect_ssao" : "ren_effect_hdr" ), std::string::npos )
				<< errors[index];
			EXPECT_FALSE( c.effect->GetTarget( uint32_t( index ) ).IsValid() );
		}
		EXPECT_FALSE( c.effect->GetInputTarget().IsValid() );
		c.effect->BuildRenderTargets();
		EXPECT_TRUE( Lines( 3 ).empty() );
		for ( uint32_t index = 0; index < c.effect->GetTargetCount(); ++index ) {
			EXPECT_TRUE( c.effect->GetTarget( index ).IsValid() ) << index;
		}
	}
}

// Frames of whole scenes through the effects, with the helper data of the build and a clock the
// test steps.
class EffectImages : public SceneFixture {
protected:
	void SetUp() override {
		SceneFixture::SetUp();
		ASSERT_TRUE( hasHelperData ) << "the build writes the helper models and materials";
		dx->SetClock( DX11_RenderingContext::Clock( [this]() { return now; } ) );
	}
	// One frame `stepMs` after the last; the back buffer's red channel, row by row.
	std::vector<int> Frame( uint64_t stepMs ) {
		now += stepMs;
		Drain();
		map->UpdateWorldMatrices();
		dx->RenderFrame( map, camera );
		std::vector<int> red;
		for ( const Rgba &pixel : ReadBackBuffer() ) {
			red.push_back( pixel.r );
		}
		return red;
	}
	// Frames until every object is drawn, then a few more ten seconds apart, so that the eye has
	// adapted to the scene.
	std::vector<int> Settled( uint64_t objects ) {
		EXPECT_TRUE( FramesUntil( [&]() { return dx->GetObjectsDrawn() >= objects; } ) ) << dx->GetObjectsDrawn() << " of " << objects;
		std::vector<int> red;
		for ( int frame = 0; frame < 3; ++frame ) {
			red = Frame( 10000 );
		}
		return red;
	}
	// An unlit plane of one colour (the generated shaders show an unlit material's colour as it is).
	VStrongRef<VMaterialObj> Unlit( float value ) { return Generated( value, value, value, false, VMaterialObj::Flag_IgnoreLights ); }
	static int Red( const std::vector<int> &red, uint32_t x, uint32_t y ) { return red.at( size_t( y ) * kWidth + x ); }
	// What the tone map makes of an unlit colour c under the adapted luminance a, in bytes.
	double ToneMapped( double c, double a ) const {
		const double s = c * camera->GetHDRMiddleGray() / a;
		const double white = camera->GetHDRLumWhite();
		return 255.0 * s * ( 1.0 + s / ( white * white ) ) / ( 1.0 + s );
	}

	uint64_t now = 1000000;
};

// A uniform unlit grey scene settles on the tone map of its own luminance: s = grey x Middle Gray
// / grey, and every pixel shows s (1 + s / Lum White²) / (1 + s) (no bloom below the threshold).
TEST_F( EffectImages, HdrOfAUniformGreySettlesOnTheToneMap ) {
	const VStrongRef<VMaterialObj> grey = Unlit( 0.25f );
	Plane( { 0.0f, 0.0f, 0.0f }, 200.0f, grey );
	AimCamera( { 0.0f, -1.0f, 6.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::HDR );
	struct Case {
		float middleGray, lumWhite, grey;
	};
	for ( const Case c : { Case{ 0.5f, 1.5f, 0.25f }, Case{ 0.18f, 0.6f, 0.25f }, Case{ 0.3f, 0.8f, 0.6f } } ) {
		SCOPED_TRACE( testing::Message() << "middle gray " << c.middleGray << ", lum white " << c.lumWhite << ", grey " << c.grey );
		camera->SetHDRMiddleGray( c.middleGray );
		camera->SetHDRLumWhite( c.lumWhite );
		grey->SetDiffuseColor( c.grey, c.grey, c.grey, 1.0f );
		const std::vector<int> red = Settled( 1 );
		const double expected = ToneMapped( c.grey, c.grey );
		int worst = 0;
		for ( const int value : red ) {
			worst = std::max( worst, int( std::lround( std::fabs( value - expected ) * 100 ) ) );
		}
		EXPECT_LE( worst, 200 ) << "expected " << expected << ", first pixel " << red.at( 0 ) << " (hundredths of a step off at worst)";
	}
	ExpectNoErrors();
}

// After a step from a dark scene to a bright one the eye adapts at the rate 3 of b5: frame k
// after the step shows the bright colour tone-mapped for A = L + (L0 - L) exp(-3 k dt), so the
// picture darkens along 1 - exp(-3t) towards the bright scene's settled value.
TEST_F( EffectImages, HdrAdaptsFromDarkToBrightAlongTheExponential ) {
	const float dark = 0.05f, bright = 0.5f;
	const VStrongRef<VMaterialObj> plane = Unlit( dark );
	Plane( { 0.0f, 0.0f, 0.0f }, 200.0f, plane );
	AimCamera( { 0.0f, -1.0f, 6.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::HDR );
	camera->SetHDRMiddleGray( 0.2f );
	camera->SetHDRLumWhite( 10.0f );
	camera->SetHDRBloomScale( 0.0f );
	const std::vector<int> settled = Settled( 1 );
	EXPECT_NEAR( Red( settled, kWidth / 2, kHeight / 2 ), ToneMapped( dark, dark ), 2.0 );

	plane->SetDiffuseColor( bright, bright, bright, 1.0f );
	const double dt = 0.1;
	int previous = 256;
	for ( int k = 1; k <= 8; ++k ) {
		const std::vector<int> red = Frame( 100 );
		const double adapted = bright + ( dark - bright ) * std::exp( -3.0 * k * dt );
		const int value = Red( red, kWidth / 2, kHeight / 2 );
		EXPECT_NEAR( value, ToneMapped( bright, adapted ), 2.0 ) << "frame " << k << " after the step";
		EXPECT_LT( value, previous ) << "frame " << k << " darker than the one before";
		previous = value;
	}
	// a frame at the same time (dt 0) keeps the adapted value
	const int again = Red( Frame( 0 ), kWidth / 2, kHeight / 2 );
	EXPECT_NEAR( again, previous, 1 );
}

// A small bright square on a dark floor: with Bloom Scale 4 its glow lights the floor 4 pixels
// beyond each edge; with Bloom Scale 0 those pixels show the floor as it is elsewhere.
TEST_F( EffectImages, BloomReachesBeyondABrightSquareOnlyWithItsScale ) {
	Plane( { 0.0f, 0.0f, 0.0f }, 200.0f, Unlit( 0.05f ) );
	const VStrongRef<VMaterialObj> glowing = Generated( 4.0f, 4.0f, 4.0f, false, VMaterialObj::Flag_IgnoreLights );
	Plane( { 0.0f, 0.0f, 0.01f }, 0.5f, glowing );
	AimCamera( { 0.0f, -0.01f, 6.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::HDR );
	camera->SetHDRLumWhite( 10.0f );
	camera->SetHDRBloomScale( 0.0f );
	const std::vector<int> plain = Settled( 2 );
	// the square: the pixels the tone map saturates
	uint32_t left = kWidth, right = 0, top = kHeight, bottom = 0;
	for ( uint32_t y = 0; y < kHeight; ++y ) {
		for ( uint32_t x = 0; x < kWidth; ++x ) {
			if ( Red( plain, x, y ) > 250 ) {
				left = std::min( left, x );
				right = std::max( right, x );
				top = std::min( top, y );
				bottom = std::max( bottom, y );
			}
		}
	}
	ASSERT_LT( left, right );
	ASSERT_LT( top, bottom );
	ASSERT_GE( left, 12u );
	ASSERT_LT( right + 12, kWidth );
	ASSERT_GE( top, 12u );
	ASSERT_LT( bottom + 12, kHeight );
	const uint32_t midX = ( left + right ) / 2, midY = ( top + bottom ) / 2;
	struct Beyond {
		uint32_t x, y;
	};
	const Beyond beyond[] = { { left - 4, midY }, { right + 4, midY }, { midX, top - 4 }, { midX, bottom + 4 } };
	const int floor = Red( plain, 2, 2 );
	EXPECT_LT( floor, 128 ) << "a dark floor";
	for ( const Beyond &at : beyond ) {
		EXPECT_NEAR( Red( plain, at.x, at.y ), floor, 2 ) << at.x << "," << at.y << " without bloom";
	}

	camera->SetHDRBloomScale( 4.0f );
	const std::vector<int> glow = Frame( 100 );
	for ( const Beyond &at : beyond ) {
		EXPECT_GE( Red( glow, at.x, at.y ), floor + 16 ) << at.x << "," << at.y << " with bloom";
	}
	EXPECT_NEAR( Red( glow, 2, 2 ), floor, 2 ) << "the far floor stays dark";
	ExpectNoErrors();
}

// SSAO on a floor meeting a wall, both unlit grey: the inside corner (at the screen's centre)
// darkens by at least 10%, the open floor near the camera changes by under 2%. The same scene
// at the scale of a map whose unit is a metre and of one whose unit is a centimetre (the demo
// maps'), the camera's near distance scaled with it: the effect reads the same at both.
TEST_F( EffectImages, SsaoDarkensTheInsideCornerOnly ) {
	const VStrongRef<VMaterialObj> grey = Unlit( 0.6f );
	for ( const float scale : { 1.0f, 100.0f } ) {
		SCOPED_TRACE( testing::Message() << "scale " << scale );
		const VStrongRef<VMGeometryObj> floor = Plane( { 0.0f, 0.0f, 0.0f }, 40.0f * scale, grey );
		// its +x face is a wall at x = 0 rising 2 above the floor
		const VStrongRef<VMGeometryObj> wall = Cube( VVector3nrf( -2.0f, 0.0f, 0.0f ) * scale, 4.0f * scale, grey );
		const VVector3nrf eye = VVector3nrf( 3.0f, -1.0f, 1.8f ) * scale, corner( 0.0f, 0.0f, 0.0f );
		camera->SetNearDistance( 0.1f * scale );
		AimCamera( eye, corner, VCameraObj::ViewMesh );
		const std::vector<int> plain = Settled( 2 );
		AimCamera( eye, corner, VCameraObj::ViewMesh | VCameraObj::SSAO );
		const std::vector<int> occluded = Settled( 2 );

		double cornerPlain = 0, cornerOccluded = 0;
		for ( uint32_t y = kHeight / 2 - 1; y <= kHeight / 2 + 1; ++y ) {
			for ( uint32_t x = kWidth / 2 - 1; x <= kWidth / 2 + 1; ++x ) {
				cornerPlain += Red( plain, x, y );
				cornerOccluded += Red( occluded, x, y );
			}
		}
		EXPECT_NEAR( cornerPlain / 9, 0.6 * 255, 1.5 ) << "the unlit grey without the effect";
		EXPECT_LE( cornerOccluded, 0.9 * cornerPlain ) << "the corner darkens by at least 10%";
		// the floor in the bottom rows lies 1.5 and more from the wall
		int worst = 0;
		for ( uint32_t y = kHeight - 6; y < kHeight; ++y ) {
			for ( uint32_t x = 0; x < kWidth; ++x ) {
				worst = std::max( worst, std::abs( Red( occluded, x, y ) - Red( plain, x, y ) ) );
			}
		}
		EXPECT_LT( worst, 0.02 * 0.6 * 255 ) << "the open floor stays as it is";
		map->RemoveChildObj( VStrongRef<VBasicObj>( floor ) );
		map->RemoveChildObj( VStrongRef<VBasicObj>( wall ) );
	}
	ExpectNoErrors();
}

} // namespace
} // namespace VGE::RenderContextTest
