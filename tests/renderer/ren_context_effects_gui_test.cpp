// The post-effect chain of a rendering context: which target the scene is drawn into and which
// targets each enabled effect reads and writes (through recording effects on the context's
// device), the names materials reach the chain's images by, the camera's switches with the
// one-frame screenshot request, an effect whose target could not be allocated, the
// depth-of-field target's levels, the screenshot file, and the pictures the depth of field and
// the screenshot make with the build's helper materials (the debug view's are in
// ren_context_debug_view_gui_test.cpp).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/filesizelimit.h"
#include "engine/base/renderersharednames.h"
#include "engine/image/vimage.h"
#include "engine/image/vitga.h"
#include "ren_effect_debug.h"
#include "ren_frame_test_util.h"
#include "vcore/files/vffile.h"

namespace VGE::RenderContextTest {
namespace {

using ColourRef = DX11_RenderingContext::ColorTargetRef;
using DepthRef = DX11_RenderingContext::DepthTargetRef;
using FullRef = DX11_RenderingContext::FullTargetRef;
using EffectRef = VStrongRef<DX11_Effect>;
using ContextRef = VStrongRef<DX11_RenderingContext>;

constexpr uint32_t kScreenshot = DX11_EffectChain::kScreenshotFlag;
constexpr uint32_t kDebug = DX11_EffectChain::kDebugFlag;
const DX11_EffectChain::ClearColour kClear = { 0.4f, 0.4f, 0.8f, 0.5f };

// What one Apply saw: the targets it was given and the chain's images at that moment.
// clang-format off
struct Applied {
	uint32_t				type = 0;
	VRefCountBlock *		colour = nullptr;
	VRefCountBlock *		depth = nullptr;
	ID3D11ShaderResourceView *lastColour = nullptr;
	ID3D11ShaderResourceView *lastDepth = nullptr;
	ID3D11ShaderResourceView *sceneColour = nullptr;
	ID3D11ShaderResourceView *sceneDepth = nullptr;
};
// clang-format on

// An effect with one screen-sized input target that records its Apply calls.
class RecordingEffect : public DX11_Effect {
public:
	RecordingEffect( uint32_t effectType, DX11_EffectChain &owner, std::vector<Applied> &record )
		: DX11_Effect( false ), type( effectType ), chain( owner ), applied( record ) {
		SetInputTarget( AddTarget( { Sizing::Screen, 0, 1, 1, true, nullptr } ) );
	}
	uint32_t GetType() const override { return type; }
	void BuildRenderTargets() override { AllocateTarget( 0 ); }
	void Apply( ContextRef, ColourRef colour, DepthRef depth, ClearColour ) override {
		const auto view = [this]( const VString &name ) {
			bool found = false;
			ID3D11ShaderResourceView *result = chain.FindEffectTarget( 0, name, &found );
			EXPECT_TRUE( found );
			return result;
		};
		applied.push_back( { type, colour.GetCounts(), depth.GetCounts(), view( RendererSharedNames::lastColorRenderTexture ),
			view( RendererSharedNames::lastDepthRenderTexture ), view( RendererSharedNames::colorRenderTexture ),
			view( RendererSharedNames::depthRenderTexture ) } );
	}

	// clang-format off
private:
	uint32_t				type;
	DX11_EffectChain &		chain;
	std::vector<Applied> &	applied;
};
// clang-format on

class EffectsTest : public FrameFixture {
protected:
	void SetUp() override {
		FrameFixture::SetUp();
		self = ContextRef( context );
		main = dx->GetMainTarget();
	}
	void TearDown() override {
		chain.Release();
		main.Release();
		self.Release();
		FrameFixture::TearDown();
	}

	// A chain of recording effects of the five types in table order, with targets at the screen size.
	void MakeRecordingChain() {
		chain.Reset( new DX11_EffectChain() );
		for ( uint32_t type = 1; type <= 5; ++type ) {
			chain->AddEffect( EffectRef( new RecordingEffect( type, *chain, applied ) ) );
		}
		chain->BuildRenderTargets();
		chain->ResizeRenderTargets( self, kWidth, kHeight );
	}
	FullRef InputOf( uint32_t type ) {
		const EffectRef effect = chain->FindEffect( type );
		return effect.IsValid() ? effect->GetInputTarget() : FullRef();
	}
	ID3D11ShaderResourceView *Find( const VString &name, bool expectFound = true ) {
		bool found = !expectFound;
		ID3D11ShaderResourceView *view = chain->FindEffectTarget( 0, name, &found );
		EXPECT_EQ( found, expectFound );
		return view;
	}

	// One frame of the real chain; the frame's objects drawn.
	uint64_t Frame() {
		map->UpdateWorldMatrices();
		dx->RenderFrame( map, camera );
		return dx->GetObjectsDrawn();
	}
	// A box filling the view whose material writes `colour` (HLSL, may read position).
	void Backdrop( const std::string &colour ) {
		Box( VVector3nrf( 0.0f, 0.0f, 0.0f ), VVector3nrf( 50.0f, 0.1f, 50.0f ), OwnMaterial( ColourFragmentShader( colour ) ) );
		ASSERT_TRUE( FramesUntil( [this]() { return dx->GetObjectsDrawn() == 1; } ) );
	}
	std::vector<std::filesystem::path> Screenshots( const std::filesystem::path &folder ) {
		std::vector<std::filesystem::path> found;
		std::error_code error;
		for ( const auto &entry : std::filesystem::directory_iterator( folder, error ) ) {
			const std::string name = entry.path().filename().string();
			if ( name.rfind( "scrrenshot_", 0 ) == 0 ) {
				found.push_back( entry.path() );
			}
		}
		return found;
	}
	std::vector<uint8_t> ReadFile( const std::filesystem::path &path ) {
		std::ifstream in( path, std::ios::binary );
		return std::vector<uint8_t>( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
	}
	// One frame with a screenshot request; the files in the root's data folder afterwards.
	std::vector<std::filesystem::path> ScreenshotFrame() {
		camera->SetCameraFlags( kScreenshot );
		Frame();
		return Screenshots( root.Path() / "data" );
	}

	// clang-format off
	ContextRef				self;
	FullRef					main;
	VStrongRef<DX11_EffectChain> chain;
	std::vector<Applied>	applied;
};
// clang-format on

// ---------------------------------------------------------------------------------------------
// routing

// For each set of enabled effects: the scene goes into the first one's input (the main target
// without one), each effect writes into the next one's input and the last into the main target;
// while an effect runs, the last-colour image is its own input and the scene image the first
// one's. After the chain the last images are gone again.
TEST_F( EffectsTest, RoutesTheSceneThroughTheEnabledEffectsInOrder ) {
	MakeRecordingChain();
	struct Case {
		const char *name;
		uint32_t flags;
		std::vector<uint32_t> order;
	};
	const Case cases[] = {
		{ "none", 0, {} },
		{ "ssao alone", VCameraObj::SSAO, { 1 } },
		{ "ssao and hdr", VCameraObj::SSAO | VCameraObj::HDR, { 1, 3 } },
		{ "dof and debug", VCameraObj::DOF | kDebug, { 2, 5 } },
		{ "all five", VCameraObj::SSAO | VCameraObj::DOF | VCameraObj::HDR | kScreenshot | kDebug, { 1, 2, 3, 4, 5 } },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		applied.clear();
		AimCamera( VVector3nrf( 0.0f, -6.0f, 0.0f ), VVector3nrf( 0.0f, 0.0f, 0.0f ), VCameraObj::ViewMesh | c.flags );
		chain->UpdateFromCamera( camera );
		for ( uint32_t type = 1; type <= 5; ++type ) {
			const bool on = std::find( c.order.begin(), c.order.end(), type ) != c.order.end();
			EXPECT_EQ( chain->FindEffect( type )->IsEnabled(), on ) << "type " << type;
		}
		EXPECT_EQ( camera->GetCameraFlags() & kScreenshot, 0u );

		chain->PrepareEffects( self, ColourRef( main ), DepthRef( main ), kClear );
		const FullRef scene = c.order.empty() ? main : InputOf( c.order.front() );
		EXPECT_TRUE( dx->GetBoundColorTarget() == scene );
		EXPECT_TRUE( dx->GetBoundDepthTarget() == scene );
		ID3D11ShaderResourceView *sceneView = c.order.empty() ? nullptr : scene->GetColorView();
		ID3D11ShaderResourceView *sceneDepthView = c.order.empty() ? nullptr : scene->GetDepthView();
		EXPECT_EQ( Find( RendererSharedNames::colorRenderTexture ), sceneView );
		EXPECT_EQ( Find( RendererSharedNames::depthRenderTexture ), sceneDepthView );
		EXPECT_EQ( Find( RendererSharedNames::lastColorRenderTexture ), sceneView );

		chain->ApplyEffects( self, ColourRef( main ), DepthRef( main ), kClear );
		ASSERT_EQ( applied.size(), c.order.size() );
		for ( size_t index = 0; index < applied.size(); ++index ) {
			SCOPED_TRACE( "effect " + std::to_string( c.order[index] ) );
			const Applied &a = applied[index];
			EXPECT_EQ( a.type, c.order[index] );
			const FullRef own = InputOf( a.type );
			const FullRef into = index + 1 < c.order.size() ? InputOf( c.order[index + 1] ) : main;
			EXPECT_EQ( a.colour, into.GetCounts() );
			EXPECT_EQ( a.depth, into.GetCounts() );
			EXPECT_EQ( a.lastColour, own->GetColorView() );
			EXPECT_EQ( a.lastDepth, own->GetDepthView() );
			EXPECT_EQ( a.sceneColour, sceneView );
			EXPECT_EQ( a.sceneDepth, sceneDepthView );
		}
		EXPECT_EQ( Find( RendererSharedNames::lastColorRenderTexture ), nullptr );
		EXPECT_EQ( Find( RendererSharedNames::lastDepthRenderTexture ), nullptr );
		if ( c.order.empty() ) {
			EXPECT_TRUE( dx->GetBoundColorTarget() == main );
		}
	}
}

TEST_F( EffectsTest, ANameNoEffectOwnsIsNotFound ) {
	MakeRecordingChain();
	EXPECT_EQ( Find( VString( "/data/Helpers/st/noSuchRenderTexture.t##" ), false ), nullptr );
	// the context's own lookup hands names it does not own to the chain
	bool helper = false;
	EXPECT_EQ( dx->FindHelperTarget( 0, RendererSharedNames::colorRenderTexture, &helper ), nullptr );
	EXPECT_TRUE( helper );
	EXPECT_EQ( dx->FindHelperTarget( 0, VString( "/data/textures/wall.dds" ), &helper ), nullptr );
	EXPECT_FALSE( helper );
}

// The target object of an enabled effect could not be made: that effect sits the frame out, the
// scene goes to the next one, and the following frame makes the object again (without textures
// until the next resize, and the scene still goes there).
TEST_F( EffectsTest, AnEffectWithoutATargetObjectSitsTheFrameOut ) {
	chain.Reset( new DX11_EffectChain() );
	chain->AddEffect( EffectRef( new DX11_Effect_Debug() ) );
	chain->AddEffect( EffectRef( new RecordingEffect( 2, *chain, applied ) ) );
	DX11_Effect::FailNextAllocationsForTest( 1 );
	chain->BuildRenderTargets();
	chain->ResizeRenderTargets( self, kWidth, kHeight );
	const std::vector<std::string> errors = Lines( 3 );
	ASSERT_EQ( errors.size(), 1u );
	EXPECT_NE( errors[0].find( "DX11_Effect_Debug::BuildRenderTargets Failed to allocate debug render target." ), std::string::npos )
		<< errors[0];
	const EffectRef debug = chain->FindEffect( 5 );
	EXPECT_FALSE( debug->GetInputTarget().IsValid() );

	AimCamera( VVector3nrf( 0.0f, -6.0f, 0.0f ), VVector3nrf( 0.0f, 0.0f, 0.0f ), VCameraObj::ViewMesh | VCameraObj::DOF | kDebug );
	chain->UpdateFromCamera( camera );
	EXPECT_TRUE( debug->IsEnabled() );
	chain->PrepareEffects( self, ColourRef( main ), DepthRef( main ), kClear );
	EXPECT_TRUE( dx->GetBoundColorTarget() == InputOf( 2 ) );
	chain->ApplyEffects( self, ColourRef( main ), DepthRef( main ), kClear );
	ASSERT_EQ( applied.size(), 1u );
	EXPECT_EQ( applied[0].colour, main.GetCounts() );

	chain->BuildRenderTargets();
	EXPECT_TRUE( Lines( 3 ).empty() );
	const FullRef remade = debug->GetInputTarget();
	ASSERT_TRUE( remade.IsValid() );
	EXPECT_EQ( remade->GetColorTexture(), nullptr );
	chain->PrepareEffects( self, ColourRef( main ), DepthRef( main ), kClear );
	EXPECT_TRUE( dx->GetBoundColorTarget() == remade );
}

// ---------------------------------------------------------------------------------------------
// the context's chain

TEST_F( EffectsTest, TheContextMakesTheFiveEffectsInTableOrder ) {
	// a context before its first frame
	main.Release();
	self.Release();
	ReleaseContext();
	ASSERT_NE( MakeContext(), nullptr );
	const VStrongRef<DX11_EffectChain> own = dx->GetEffectChain();
	ASSERT_TRUE( own.IsValid() );
	std::vector<std::pair<uint32_t, bool>> effects;
	for ( auto *node = own->GetEffects().GetFirst(); node != nullptr; node = node->next ) {
		effects.emplace_back( node->value->GetType(), node->value->IsEnabled() );
	}
	const std::vector<std::pair<uint32_t, bool>> expected = { { 1, true }, { 2, true }, { 3, true }, { 4, false }, { 5, false } };
	EXPECT_EQ( effects, expected );
}

// The frame draws the scene into the depth-of-field input and the debug effect's final pass
// writes the main target; before the helper model has come, the passes draw no quad but still
// clear what they write.
TEST_F( EffectsTest, TheFrameDrawsTheSceneIntoTheFirstEffectAndKeepsThePictureWithoutQuads ) {
	Box( VVector3nrf( 0.0f, 0.0f, 0.0f ), VVector3nrf( 1.0f, 1.0f, 1.0f ), OwnMaterial( ColourFragmentShader( "float4( 1, 0, 0, 1 )" ) ) );
	AimCamera( VVector3nrf( 0.0f, -6.0f, 0.0f ), VVector3nrf( 0.0f, 0.0f, 0.0f ), VCameraObj::ViewMesh | VCameraObj::DOF | kDebug );
	ASSERT_TRUE( FramesUntil( [this]() { return dx->GetObjectsDrawn() == 1; } ) );
	const VStrongRef<DX11_EffectChain> own = dx->GetEffectChain();
	const FullRef dof = own->FindEffect( 2 )->GetInputTarget();
	const FullRef debug = own->FindEffect( 5 )->GetInputTarget();
	ASSERT_TRUE( dof.IsValid() && debug.IsValid() );

	// the last effect's pass writes the main target only through its quad
	const float black[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
	BindAndClearMain( black );
	d3dgl::SetDrawProbeForTest( true );
	Frame();
	const std::vector<d3dgl::DrawProbe> draws = d3dgl::DrawProbesForTest();
	d3dgl::SetDrawProbeForTest( false );
	ASSERT_EQ( draws.size(), 1u ); // the box; no quad without the helper model
	EXPECT_EQ( draws[0].renderTargets[0], dof->GetRenderTargetView() );
	EXPECT_EQ( draws[0].depthTarget, dof->GetDepthStencilView() );

	// the debug pass had nothing to draw: the main target keeps its picture rather than going
	// blank (an effect whose quad still compiles would flash the clear colour)
	const std::vector<Rgba> pixels = ReadBackBuffer();
	ASSERT_FALSE( pixels.empty() );
	const Rgba kept = { 0, 0, 0, 255 };
	EXPECT_EQ( At( pixels, kWidth / 2, kHeight / 2 ), kept );
	ExpectNoErrors();
}

// A request made while the camera shows normals waits; the first frame through the chain takes
// exactly one screenshot and clears it.
TEST_F( EffectsTest, AScreenshotRequestServesOneFrameAndWaitsThroughNormalViews ) {
	std::filesystem::create_directories( root.Path() / "data" );
	Backdrop( "float4( 0.25, 0.5, 0.75, 1 )" );
	AimCamera(
		VVector3nrf( 0.0f, -6.0f, 0.0f ), VVector3nrf( 0.0f, 0.0f, 0.0f ), VCameraObj::ViewMesh | VCameraObj::ViewNormal | kScreenshot );
	Frame();
	EXPECT_NE( camera->GetCameraFlags() & kScreenshot, 0u );
	EXPECT_TRUE( Screenshots( root.Path() / "data" ).empty() );

	camera->ClearCameraFlags( VCameraObj::ViewNormal );
	Frame();
	EXPECT_EQ( camera->GetCameraFlags() & kScreenshot, 0u );
	EXPECT_EQ( Screenshots( root.Path() / "data" ).size(), 1u );
	Frame();
	Frame();
	EXPECT_EQ( Screenshots( root.Path() / "data" ).size(), 1u );
	EXPECT_FALSE( dx->GetEffectChain()->FindEffect( 4 )->IsEnabled() );
	ExpectNoErrors();
}

// ---------------------------------------------------------------------------------------------
// sizes

// Three levels at every size, odd sides included (a window manager leaves the client's view
// 1278 x 699): with one level the blur would have nothing to read. Each size is a resize.
TEST_F( EffectsTest, TheDepthOfFieldTargetHasThreeLevelsAtEverySize ) {
	struct Case {
		uint32_t width, height, levels;
	};
	for ( const Case &c : { Case{ 1280, 720, 3 }, Case{ 1279, 719, 3 }, Case{ 1278, 699, 3 }, Case{ 3, 1, 2 }, Case{ 96, 64, 3 } } ) {
		SCOPED_TRACE( std::to_string( c.width ) + " x " + std::to_string( c.height ) );
		dx->SetScreenSize( float( c.width ), float( c.height ) );
		Frame();
		const FullRef input = dx->GetEffectChain()->FindEffect( 2 )->GetInputTarget();
		ASSERT_TRUE( input.IsValid() && input->GetColorTexture() != nullptr );
		D3D11_TEXTURE2D_DESC desc = {};
		input->GetColorTexture()->GetDesc( &desc );
		EXPECT_EQ( desc.Width, c.width );
		EXPECT_EQ( desc.Height, c.height );
		EXPECT_EQ( desc.MipLevels, c.levels );
		EXPECT_EQ( desc.Format, DXGI_FORMAT_R16G16B16A16_FLOAT );
		D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
		input->GetColorView()->GetDesc( &view );
		EXPECT_EQ( view.Texture2D.MipLevels, c.levels );
		// the screenshot's input: one level of four floats
		const FullRef print = dx->GetEffectChain()->FindEffect( 4 )->GetInputTarget();
		ASSERT_TRUE( print.IsValid() && print->GetColorTexture() != nullptr );
		print->GetColorTexture()->GetDesc( &desc );
		EXPECT_EQ( desc.Format, DXGI_FORMAT_R32G32B32A32_FLOAT );
		EXPECT_EQ( desc.MipLevels, 1u );
	}
	ExpectNoErrors();
}

// ---------------------------------------------------------------------------------------------
// screenshots

TEST_F( EffectsTest, AScreenshotOf1280x720IsA24BitTgaWithTheTopRowFirst ) {
	std::filesystem::create_directories( root.Path() / "data" );
	dx->SetScreenSize( 1280.0f, 720.0f );
	// red in the top-left pixel only
	Backdrop( "position.x < 1.0 && position.y < 1.0 ? float4( 1, 0, 0, 1 ) : float4( 0, 0, 0, 1 )" );
	const std::vector<std::filesystem::path> files = ScreenshotFrame();
	ASSERT_EQ( files.size(), 1u );
	const std::vector<uint8_t> bytes = ReadFile( files[0] );
	ASSERT_EQ( bytes.size(), 2764818u );
	const std::vector<uint8_t> header( bytes.begin(), bytes.begin() + 18 );
	// the header says the top row comes first, and it does
	const std::vector<uint8_t> expected = { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x05, 0xD0, 0x02, 0x18, 0x28 };
	EXPECT_EQ( header, expected );
	const size_t topLeft = 18;
	EXPECT_EQ(
		std::vector<uint8_t>( bytes.begin() + topLeft, bytes.begin() + topLeft + 6 ), std::vector<uint8_t>( { 0, 0, 255, 0, 0, 0 } ) );
	const size_t bottomLeft = 18 + size_t( 719 ) * 3840;
	EXPECT_EQ( std::vector<uint8_t>( bytes.begin() + bottomLeft, bytes.begin() + bottomLeft + 3 ), std::vector<uint8_t>( { 0, 0, 0 } ) );
	// named by the local time
	const std::string name = files[0].filename().string();
	EXPECT_EQ( name.substr( name.size() - 4 ), ".tga" );
	EXPECT_GT( std::stoull( name.substr( 11, name.size() - 15 ) ), 1600000000000ull );
	ExpectNoErrors();
}

TEST_F( EffectsTest, AScreenshotClampsColoursOutsideZeroToOne ) {
	std::filesystem::create_directories( root.Path() / "data" );
	Backdrop( "float4( 2, -1, 0.5, 1 )" );
	const std::vector<std::filesystem::path> files = ScreenshotFrame();
	ASSERT_EQ( files.size(), 1u );
	const std::vector<uint8_t> bytes = ReadFile( files[0] );
	ASSERT_EQ( bytes.size(), 18u + kWidth * kHeight * 3 );
	for ( size_t pixel : { size_t( 0 ), size_t( kWidth * kHeight / 2 + 7 ), size_t( kWidth * kHeight - 1 ) } ) {
		EXPECT_EQ( std::vector<uint8_t>( bytes.begin() + 18 + pixel * 3, bytes.begin() + 21 + pixel * 3 ),
			std::vector<uint8_t>( { 0x7F, 0x00, 0xFF } ) )
			<< "pixel " << pixel;
	}
}

// An odd width pads the mapped rows: the file, read back by the engine, still holds the frame
// the screen shows without the request, the right way up.
TEST_F( EffectsTest, AScreenshotOfAnOddSizeEqualsTheFrameWithoutIt ) {
	std::filesystem::create_directories( root.Path() / "data" );
	constexpr uint32_t width = 97, height = 61;
	dx->SetScreenSize( float( width ), float( height ) );
	Backdrop( "float4( position.x / 97.0, position.y / 61.0, frac( ( position.x + position.y ) / 7.0 ), 1 )" );
	Frame();
	const std::vector<Rgba> screen = ReadPixels( dx->GetMainTarget()->GetColorTexture(), width, height );
	const std::vector<std::filesystem::path> files = ScreenshotFrame();
	ASSERT_EQ( files.size(), 1u );

	const VStrongRef<VFFile> file( new VFFile() );
	ASSERT_TRUE( file->Open( VString( files[0].string().c_str() ), VFileFlag::Read ) );
	VImage image;
	ASSERT_TRUE( VI_LoadTGA( VStrongRef<VFile>( file ), &image ) );
	ASSERT_EQ( image.GetWidth(), width );
	ASSERT_EQ( image.GetHeight(), height );
	ASSERT_EQ( image.GetChannels(), 3u );
	const uint8_t *pixels = image.GetPixels().Get();
	int worst = 0;
	for ( uint32_t y = 0; y < height; ++y ) {
		for ( uint32_t x = 0; x < width; ++x ) {
			const Rgba shown = At( screen, x, y, width );
			// the engine's images hold the bottom row first, whatever order the file's header states
			const uint8_t *saved = pixels + ( size_t( height - 1 - y ) * width + x ) * 3;
			worst = std::max( { worst, std::abs( int( saved[0] ) - shown.r ), std::abs( int( saved[1] ) - shown.g ),
				std::abs( int( saved[2] ) - shown.b ) } );
		}
	}
	EXPECT_LE( worst, 1 );
}

// With the world gone the root is the working directory.
TEST_F( EffectsTest, AScreenshotWithoutAWorldLandsInTheWorkingDirectory ) {
	Backdrop( "float4( 0, 1, 0, 1 )" );
	VGE::Test::TempFolder here( "velmor-screenshot-cwd" );
	std::filesystem::create_directories( here.Path() / "data" );
	const std::filesystem::path previous = std::filesystem::current_path();
	std::filesystem::current_path( here.Path() );
	world.Release();
	EXPECT_FALSE( dx->GetWorld().IsValid() );
	camera->SetCameraFlags( kScreenshot );
	dx->RenderFrame( map, camera );
	std::filesystem::current_path( previous );
	const std::vector<std::filesystem::path> files = Screenshots( here.Path() / "data" );
	ASSERT_EQ( files.size(), 1u );
	EXPECT_EQ( ReadFile( files[0] ).size(), 18u + kWidth * kHeight * 3 );
}

// A read-back or a file that fails leaves no file behind and says why once, a file the system
// refuses with the system's reason; the request is used up.
TEST_F( EffectsTest, AFailedScreenshotWritesNoFileAndOneErrorLine ) {
	Backdrop( "float4( 0, 0, 1, 1 )" );
	struct Case {
		const char *name;
		std::function<void()> inject;
		bool dataFolder;
		const char *says;
	};
	std::optional<VGE::Test::FileSizeLimit> full;
	const Case cases[] = {
		{ "no staging texture", []() { d3dgl::FailNextCreateForTest( d3dgl::CreateKind::StagingTexture2D ); }, true, "staging texture" },
		{ "no mapping", []() { d3dgl::FailNextMapForTest( D3D11_MAP_READ ); }, true, "map" },
		{ "no data folder", []() {}, false, ".tga: No such file or directory!" },
		{ "a full disk", [&]() { full.emplace( 1000 ); }, true, ".tga: File too large!" },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		std::filesystem::remove_all( root.Path() / "data" );
		if ( c.dataFolder ) {
			std::filesystem::create_directories( root.Path() / "data" );
		}
		Lines( 3 );
		c.inject();
		const bool none = ScreenshotFrame().empty();
		full.reset();
		EXPECT_TRUE( none );
		EXPECT_EQ( camera->GetCameraFlags() & kScreenshot, 0u );
		const std::vector<std::string> errors = Lines( 3 );
		ASSERT_EQ( errors.size(), 1u );
		EXPECT_NE( errors[0].find( c.says ), std::string::npos ) << errors[0];
		EXPECT_NE( errors[0].find( "ren_effect_print_screen" ), std::string::npos ) << errors[0];
		if ( c.dataFolder ) {
			EXPECT_TRUE( std::filesystem::is_empty( root.Path() / "data" ) );
		}
		d3dgl::ClearCreateFailuresForTest();
	}
}

// ---------------------------------------------------------------------------------------------
// pictures, with the effects' materials of the build's helper data

class EffectImageTest : public EffectsTest {
protected:
	void SetUp() override {
		EffectsTest::SetUp();
		main.Release();
		self.Release();
		ASSERT_TRUE( InstallBuildHelperData() ) << "the build writes the helper data";
		self = ContextRef( context );
		main = dx->GetMainTarget();
	}
	// Frames with the camera's flags until the main passes draw `objects` (the scene's and the
	// effects' quads), then one more; the back buffer.
	std::vector<Rgba> Settled( uint32_t flags, uint64_t objects ) {
		camera->ClearCameraFlags( 0xFFFFFFFFu );
		camera->SetCameraFlags( flags );
		EXPECT_TRUE( FramesUntil( [this, objects]() { return dx->GetObjectsDrawn() == objects; } ) ) << "drew " << dx->GetObjectsDrawn();
		Drain();
		Frame();
		return ReadBackBuffer();
	}
	static int WorstDifference( const std::vector<Rgba> &a, const std::vector<Rgba> &b ) {
		EXPECT_EQ( a.size(), b.size() );
		int worst = 0;
		for ( size_t index = 0; index < std::min( a.size(), b.size() ); ++index ) {
			worst = std::max(
				{ worst, std::abs( a[index].r - b[index].r ), std::abs( a[index].g - b[index].g ), std::abs( a[index].b - b[index].b ) } );
		}
		return worst;
	}
};

// The screenshot passes the image on as it stands.
TEST_F( EffectImageTest, AScreenshotFrameEqualsTheFrameWithoutEffects ) {
	std::filesystem::create_directories( root.Path() / "data" );
	Backdrop( "float4( position.x / 96.0, position.y / 64.0, frac( ( position.x + 2.0 * position.y ) / 9.0 ), 1 )" );
	Box( VVector3nrf( 0.5f, -2.0f, 0.3f ), VVector3nrf( 0.6f, 0.6f, 0.6f ),
		OwnMaterial( ColourFragmentShader( "float4( 0.9, 0.2, 0.1, 1 )" ) ) );
	const std::vector<Rgba> plain = Settled( VCameraObj::ViewMesh, 2 );
	// a request for every frame until one draws the screenshot's quad, whose shaders are built
	// on a worker meanwhile; the back buffer then holds what that frame showed
	EXPECT_TRUE( FramesUntil( [this]() {
		const bool taken = dx->GetObjectsDrawn() == 3;
		if ( !taken ) {
			camera->SetCameraFlags( kScreenshot );
		}
		return taken;
	} ) );
	const std::vector<Rgba> screenshot = ReadBackBuffer();
	EXPECT_EQ( camera->GetCameraFlags() & kScreenshot, 0u );
	EXPECT_LE( WorstDifference( plain, screenshot ), 1 );
	EXPECT_FALSE( Screenshots( root.Path() / "data" ).empty() );
	ExpectNoErrors();
}

// Two boards of one-pixel checks facing the camera, a near one on the left and a far one on the
// right: the board in focus keeps its contrast, the other loses much of it. The same at a screen
// with odd sides after a resize, where the effect's levels no longer halve exactly.
TEST_F( EffectImageTest, DepthOfFieldBlursWhatIsOutOfFocus ) {
	const std::string checks = "( ( uint( position.x ) + uint( position.y ) ) % 2u ) == 0u ? float4( 1, 1, 1, 1 ) : float4( 0, 0, 0, 1 )";
	const VStrongRef<VMaterialObj> board = OwnMaterial( ColourFragmentShader( checks ) );
	Box( VVector3nrf( -0.95f, -3.0f, 0.0f ), VVector3nrf( 0.85f, 0.01f, 1.0f ), board ); // front face 2.99 from the eye
	Box( VVector3nrf( 9.0f, 24.0f, 0.0f ), VVector3nrf( 8.0f, 0.01f, 8.0f ), board );	 // 29.99
	// meanTolerance: the levels of an odd side are rounded down, so mip generation resamples them
	// by a little over two and aliases one-pixel checks (up to a fifth of their range here);
	// exact halvings average each 2 x 2 block to the checks' grey
	struct Screen {
		uint32_t width, height;
		double meanTolerance;
	};
	for ( const Screen screen : { Screen{ kWidth, kHeight, 20.0 }, Screen{ kWidth - 1, kHeight - 1, 64.0 } } ) {
		SCOPED_TRACE( testing::Message() << screen.width << " x " << screen.height );
		dx->SetScreenSize( float( screen.width ), float( screen.height ) );
		// mean difference of horizontal neighbours inside each board, and the mean itself
		const auto measure = [&]( const std::vector<Rgba> &pixels, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, bool mean ) {
			double sum = 0.0;
			uint32_t count = 0;
			for ( uint32_t y = y0; y < y1; ++y ) {
				for ( uint32_t x = x0; x < x1; ++x ) {
					sum += mean ? double( At( pixels, x, y, screen.width ).r )
								: std::abs( int( At( pixels, x + 1, y, screen.width ).r ) - int( At( pixels, x, y, screen.width ).r ) );
					++count;
				}
			}
			return sum / double( count );
		};
		const auto nearContrast = [&]( const std::vector<Rgba> &pixels ) { return measure( pixels, 10, 37, 14, 50, false ); };
		const auto farContrast = [&]( const std::vector<Rgba> &pixels ) { return measure( pixels, 59, 83, 20, 44, false ); };
		const auto nearMean = [&]( const std::vector<Rgba> &pixels ) { return measure( pixels, 10, 37, 14, 50, true ); };
		const auto farMean = [&]( const std::vector<Rgba> &pixels ) { return measure( pixels, 59, 83, 20, 44, true ); };
		const std::vector<Rgba> sharp = Settled( VCameraObj::ViewMesh, 2 );
		ASSERT_EQ( sharp.size(), size_t( screen.width ) * screen.height );
		ASSERT_GT( nearContrast( sharp ), 200.0 );
		ASSERT_GT( farContrast( sharp ), 200.0 );

		camera->SetDOFFalloff( 10.0f );
		struct Case {
			const char *name;
			float distance;
			bool nearInFocus;
		};
		for ( const Case &c : { Case{ "focused near", 2.99f, true }, Case{ "focused far", 29.99f, false } } ) {
			SCOPED_TRACE( c.name );
			camera->SetDOFDistance( c.distance );
			const std::vector<Rgba> blurred = Settled( VCameraObj::ViewMesh | VCameraObj::DOF, 3 );
			const double inFocus =
				c.nearInFocus ? nearContrast( blurred ) / nearContrast( sharp ) : farContrast( blurred ) / farContrast( sharp );
			const double outOfFocus =
				c.nearInFocus ? farContrast( blurred ) / farContrast( sharp ) : nearContrast( blurred ) / nearContrast( sharp );
			EXPECT_GE( inFocus, 0.95 );
			EXPECT_LE( outOfFocus, 0.7 );
			// blurred, not lost: the checks average to their grey
			const double blurredMean = c.nearInFocus ? farMean( blurred ) : nearMean( blurred );
			EXPECT_NEAR( blurredMean, c.nearInFocus ? farMean( sharp ) : nearMean( sharp ), screen.meanTolerance );
		}
	}
	ExpectNoErrors();
}

} // namespace
} // namespace VGE::RenderContextTest
