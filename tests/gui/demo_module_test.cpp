// The "Demo" module: its input filter, mouse look and flying, the function keys, reloading,
// screenshots and quitting, the GUI it builds in its view (root window, overlay with the
// statistics line) and how it rebuilds it for a new view.
#include <CEGUI/CEGUI.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <wx/event.h>

#include "app/demo/vdemomodinterface.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vworldmap.h"
#include "gui_test_util.h"

namespace VGE::GuiTest {
namespace {

using VModDemo::VDemoModInterface;

// Records what the module forwards; its frame update answers `answer`.
class Forwarded : public VMsgHandler {
public:
	void OnFocus( Source ) override { lines.push_back( "focus" ); }
	void OnKillFocus( Source ) override { lines.push_back( "killfocus" ); }
	void OnMouseDown( Source, int32_t, VMsgPoint, VMsgPoint, VMsgPoint ) override { lines.push_back( "down" ); }
	void OnMouseMove( Source, VMsgPoint, VMsgPoint, VMsgPoint ) override { lines.push_back( "move" ); }
	void OnMouseWheel( Source, int32_t, int32_t ) override { lines.push_back( "wheel" ); }
	void OnKeyDown( Source, uint16_t ) override { lines.push_back( "keydown" ); }
	void OnKeyUp( Source, uint16_t ) override { lines.push_back( "keyup" ); }
	bool OnUpdate( UpdateSource, float ) override { return answer; }
	std::vector<std::string> lines;
	bool answer = false;
};

bool Near( const VVector3nrf &a, const VVector3nrf &b ) {
	return std::fabs( a.x - b.x ) < 1e-3f && std::fabs( a.y - b.y ) < 1e-3f && std::fabs( a.z - b.z ) < 1e-3f;
}

class DemoTest : public GuiFixture {
protected:
	void SetUp() override {
		GuiFixture::SetUp();
		if ( HasFatalFailure() ) {
			return;
		}
		module.Reset( new VDemoModInterface( VWeakRef<VWorld>( world ) ) );
		module->SetClock( ModControls::VFlightKeys::Clock( [this]() { return now; } ) );
		forwarded.Reset( new Forwarded() );
	}
	void TearDown() override {
		if ( module.IsValid() ) {
			module->Stop();
			module.Release();
		}
		map.Release();
		GuiFixture::TearDown();
	}
	// The module on a recording view; its own handler list gets the recorder after the GUI layer.
	void StartOnRecordingView() {
		view.Reset( new RecordingContext( VWeakRef<VWorld>( world ) ) );
		module->AttachView( VStrongRef<VRenderingContext>( view ) );
		ASSERT_TRUE( module->Start() );
		module->AddMsgHandler( VWeakRef<VMsgHandler>( forwarded ) );
	}
	void GiveMap() {
		map.Reset( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Demo.vmap" ) ) );
		map->CreateDefaultCamera();
		ASSERT_TRUE( map->GetActiveCamera().IsValid() );
		module->OnWorldMapLoaded( map );
	}
	VMsgHandler::Source Own() { return SourceOf( view.Get() ); }
	VStrongRef<VCameraObj> Camera() { return map->GetActiveCamera(); }
	// a camera standing where the map's does
	VStrongRef<VCameraObj> Twin() { return VGE::Test::CameraTwin( world, Camera() ); }
	// an update `seconds` after the last: the keys count the time they were held
	bool Update( float seconds ) {
		now += uint64_t( seconds * 1000.0f + 0.5f );
		return module->OnUpdate( VStrongRef<VInputObj>( world ), seconds );
	}

	// clang-format off
	uint64_t now = 100000; // the keys' milliseconds, stepped by hand
	VStrongRef<VDemoModInterface> module;
	VStrongRef<RecordingContext> view;
	VStrongRef<Forwarded>	forwarded;
	VStrongRef<VWorldMap>	map;
	static constexpr VMsgPoint kNone{ 0, 0 };
};
// clang-format on

TEST_F( DemoTest, OnlyTheOwnViewsInputIsForwardedButFocusLossAlwaysIs ) {
	StartOnRecordingView();
	GiveMap();
	VStrongRef<RecordingContext> other( new RecordingContext( VWeakRef<VWorld>( world ) ) );
	const VMsgHandler::Source foreign = SourceOf( other.Get() );
	module->OnFocus( foreign );
	module->OnMouseDown( foreign, 0, { 1, 1 }, kNone, kNone );
	module->OnMouseWheel( foreign, 120, 120 );
	module->OnKeyDown( foreign, 65 );
	module->OnKeyUp( foreign, 32 );
	module->OnMouseMove( foreign, { 50, 50 }, kNone, kNone );
	module->OnKillFocus( foreign );
	EXPECT_EQ( forwarded->lines, ( std::vector<std::string>{ "killfocus" } ) );
	EXPECT_TRUE( other->calls.empty() );
	EXPECT_FALSE( module->IsMouseLook() ); // the foreign Space did nothing

	forwarded->lines.clear();
	module->OnFocus( Own() );
	module->OnMouseDown( Own(), 0, { 1, 1 }, kNone, kNone );
	module->OnMouseWheel( Own(), 120, 120 );
	module->OnKeyDown( Own(), 65 );
	module->OnKeyUp( Own(), 65 );
	module->OnMouseMove( Own(), { 5, 5 }, kNone, kNone );
	EXPECT_EQ( forwarded->lines, ( std::vector<std::string>{ "focus", "down", "wheel", "keydown", "keyup", "move" } ) );
	EXPECT_EQ( view->calls, std::vector<std::string>( 6, "focus" ) ); // accepted input takes the focus
}

// A module without a view has no sender of its own: a message without one is not its input
// either (a Space from nowhere starts no mouse look, Escape asks for nothing).
TEST_F( DemoTest, WithoutAViewAMessageWithoutSenderIsRefused ) {
	ASSERT_TRUE( module->Start() );
	module->AddMsgHandler( VWeakRef<VMsgHandler>( forwarded ) );
	GiveMap();
	const VMsgHandler::Source nobody;
	module->OnFocus( nobody );
	module->OnMouseDown( nobody, 0, { 1, 1 }, kNone, kNone );
	module->OnMouseWheel( nobody, 120, 120 );
	module->OnKeyDown( nobody, 65 );
	module->OnMouseMove( nobody, { 50, 50 }, kNone, kNone );
	module->OnKeyUp( nobody, 32 );
	module->OnKeyUp( nobody, 27 );
	EXPECT_EQ( forwarded->lines, std::vector<std::string>{} );
	EXPECT_FALSE( module->IsMouseLook() );
	EXPECT_FALSE( module->IsQuitRequested() );
}

TEST_F( DemoTest, MouseLookTurnsByThePointersOffsetAndWarpsBack ) {
	StartOnRecordingView();
	GiveMap();
	module->OnKeyUp( Own(), 32 );
	ASSERT_TRUE( module->IsMouseLook() );
	EXPECT_EQ( view->calls, ( std::vector<std::string>{ "focus", "capture hidden", "warp 10,10", "focus" } ) );
	EXPECT_EQ( module->GetLookCentre().x, 10 );
	EXPECT_EQ( module->GetLookCentre().y, 10 );

	const VStrongRef<VCameraObj> twin = Twin();
	twin->RotateYaw( 0.006f );
	twin->RotatePitch( -0.008f );
	view->calls.clear();
	module->OnMouseMove( Own(), { 13, 6 }, kNone, kNone );
	EXPECT_TRUE( Near( Camera()->GetDirection(), twin->GetDirection() ) );
	ASSERT_FALSE( view->calls.empty() );
	EXPECT_EQ( view->calls.back(), "warp 10,10" );

	// a move from another view turns nothing
	VStrongRef<RecordingContext> other( new RecordingContext( VWeakRef<VWorld>( world ) ) );
	const VVector3nrf before = Camera()->GetDirection();
	module->OnMouseMove( SourceOf( other.Get() ), { 13, 6 }, kNone, kNone );
	EXPECT_TRUE( Near( Camera()->GetDirection(), before ) );

	// Space again lets the pointer go
	view->calls.clear();
	module->OnKeyUp( Own(), 32 );
	EXPECT_FALSE( module->IsMouseLook() );
	EXPECT_EQ( view->calls, ( std::vector<std::string>{ "capture hidden", "warp 10,10", "focus", "release", "focus" } ) );
}

TEST_F( DemoTest, HeldKeysFlyTheCameraOnlyInMouseLook ) {
	StartOnRecordingView();
	GiveMap();
	world->OnKeyDown( Own(), 87 ); // W held
	const VVector3nrf start = Camera()->GetEyePosition();
	forwarded->answer = false;
	EXPECT_FALSE( Update( 0.02f ) ); // mouse look off: the forwarded answer, nothing moves
	forwarded->answer = true;
	EXPECT_TRUE( Update( 0.02f ) );
	EXPECT_TRUE( Near( Camera()->GetEyePosition(), start ) );

	module->OnKeyUp( Own(), 32 );
	ASSERT_TRUE( module->IsMouseLook() );
	forwarded->answer = false;
	VStrongRef<VCameraObj> twin = Twin();
	twin->MoveForward( 10.0f );
	EXPECT_TRUE( Update( 0.02f ) );
	EXPECT_TRUE( Near( Camera()->GetEyePosition(), twin->GetEyePosition() ) );

	world->OnKeyDown( Own(), 306 ); // Shift too
	twin = Twin();
	twin->MoveForward( 40.0f );
	EXPECT_TRUE( Update( 0.02f ) );
	EXPECT_TRUE( Near( Camera()->GetEyePosition(), twin->GetEyePosition() ) );

	// D and Left: 0.2 s moves 100 units sideways and turns a fifth of a quarter turn, not 100
	// radians; Right as long turns the view back
	world->OnKeyUp( Own(), 87 );
	world->OnKeyUp( Own(), 306 );
	world->OnKeyDown( Own(), 68 );
	world->OnKeyDown( Own(), 314 );
	twin = Twin();
	twin->RotateYaw( -0.2f * 1.5707964f );
	twin->MoveSideways( 100.0f );
	const VVector3nrf ahead = Camera()->GetDirection();
	EXPECT_TRUE( Update( 0.2f ) );
	EXPECT_TRUE( Near( Camera()->GetEyePosition(), twin->GetEyePosition() ) );
	EXPECT_TRUE( Near( Camera()->GetDirection(), twin->GetDirection() ) );
	world->OnKeyUp( Own(), 68 );
	world->OnKeyUp( Own(), 314 );
	world->OnKeyDown( Own(), 316 );
	EXPECT_TRUE( Update( 0.05f ) );
	EXPECT_TRUE( Update( 0.15f ) );
	EXPECT_TRUE( Near( Camera()->GetDirection(), ahead ) );
}

// A loaded machine handles keys only between frames that take a good part of a second: the
// keys fly by the time their events say they were held, not by which are down at an update. A
// release handled a frame late takes back what that update counted past it, and a press and
// release both handled between two updates still count.
TEST_F( DemoTest, KeysFlyByTheTimeTheirEventsSayTheyWereHeld ) {
	StartOnRecordingView();
	GiveMap();
	module->OnKeyUp( Own(), 32 );
	ASSERT_TRUE( module->IsMouseLook() );
	const auto key = [&]( uint16_t code, bool down, uint64_t stamp ) {
		view->SetKeyEventTime( stamp ); // the window system's clock: its own, not the updates'
		if ( down ) {
			world->OnKeyDown( Own(), code );
		} else {
			world->OnKeyUp( Own(), code );
		}
		view->SetKeyEventTime( 0 );
	};
	const VVector3nrf ahead = Camera()->GetDirection();
	const VStrongRef<VCameraObj> twin = Twin();
	twin->RotateYaw( -0.15f * 1.5707964f );

	// Left held 0.15 s; its release is handled only after the second update, 0.05 s late
	key( 314, true, 5000 );
	EXPECT_TRUE( Update( 0.1f ) );
	EXPECT_TRUE( Update( 0.1f ) );
	key( 314, false, 5150 );
	now += 100;
	EXPECT_TRUE( Update( 0.0f ) );
	EXPECT_TRUE( Near( Camera()->GetDirection(), twin->GetDirection() ) );

	// Right pressed and let go 0.15 s later, both handled after the frame they fell in: the view
	// turns back as far
	now += 300;
	key( 316, true, 5450 );
	key( 316, false, 5600 );
	EXPECT_TRUE( Update( 0.0f ) );
	EXPECT_TRUE( Near( Camera()->GetDirection(), ahead ) );
	EXPECT_FALSE( Update( 0.1f ) ) << "nothing is held any more";
	EXPECT_TRUE( Near( Camera()->GetDirection(), ahead ) );
}

TEST_F( DemoTest, FunctionKeysToggleTheCameraFlagsAndEscapeAsksToQuit ) {
	StartOnRecordingView();
	GiveMap();
	const struct {
		uint16_t key;
		uint32_t bits;
	} keys[] = { { 340, 0x400 }, { 341, 0x200 }, { 342, 0x800 }, { 343, 0x1 | 0x2 }, { 344, 0x10 }, { 345, 0x100 } };
	for ( const auto &key : keys ) {
		const uint32_t before = Camera()->GetCameraFlags();
		module->OnKeyUp( Own(), key.key );
		EXPECT_EQ( Camera()->GetCameraFlags(), before ^ key.bits ) << "key " << key.key;
		module->OnKeyUp( Own(), key.key );
		EXPECT_EQ( Camera()->GetCameraFlags(), before ) << "key " << key.key;
	}
	module->OnKeyUp( Own(), 321 );
	EXPECT_NE( Camera()->GetCameraFlags() & 0x10000000u, 0u );

	EXPECT_TRUE( module->Update() );
	EXPECT_EQ( view->frames, 1 );
	EXPECT_EQ( view->lastMap.Get(), map.Get() );
	EXPECT_EQ( view->lastCamera.Get(), Camera().Get() );
	module->OnKeyUp( Own(), 27 );
	EXPECT_TRUE( module->IsQuitRequested() );
	EXPECT_FALSE( module->Update() );
	EXPECT_EQ( view->frames, 2 );
}

TEST_F( DemoTest, WithoutMapSpaceDoesNothingAndEscapeQuitsInEveryState ) {
	StartOnRecordingView();
	module->OnKeyUp( Own(), 32 );
	EXPECT_FALSE( module->IsMouseLook() );
	EXPECT_EQ( view->calls, ( std::vector<std::string>{ "focus" } ) );
	EXPECT_TRUE( module->Update() );

	// a map without an active camera: Space still toggles mouse look, and Escape ends the client
	// as it does in every state
	map.Reset( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Empty.vmap" ) ) );
	module->OnWorldMapLoaded( map );
	ASSERT_FALSE( map->GetActiveCamera().IsValid() );
	module->OnKeyUp( Own(), 32 );
	EXPECT_TRUE( module->IsMouseLook() );
	EXPECT_TRUE( module->Update() );
	module->OnKeyUp( Own(), 27 );
	EXPECT_TRUE( module->IsQuitRequested() );
	EXPECT_FALSE( module->Update() );
}

// LoadMap reuses a loaded map; F9 reads the map's own file again.
TEST_F( DemoTest, F9ReloadsTheMapsOwnPath ) {
	StartOnRecordingView();
	std::filesystem::create_directories( root.Path() / "data" / "Maps" );
	{
		VStrongRef<VWorldMap> saved( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Start.vmap" ) ) );
		saved->CreateDefaultCamera();
		ASSERT_TRUE( saved->SaveAs( VString( "/data/Maps/Reload.vmap" ) ) );
	}
	module->LoadMap( VString( "/data/Maps/Reload.vmap" ) );
	Drain();
	const VStrongRef<VWorldMap> first = module->GetWorldMap();
	ASSERT_TRUE( first.IsValid() );
	EXPECT_EQ( first->GetMapPath(), VString( "/data/Maps/Reload.vmap" ) );
	ASSERT_TRUE( first->GetActiveCamera().IsValid() );
	// a change the file does not hold survives LoadMap and goes with F9's fresh read
	first->GetActiveCamera()->SetCameraFlags( 0x4000 );
	module->LoadMap( VString( "/data/Maps/Reload.vmap" ) );
	Drain();
	EXPECT_EQ( module->GetWorldMap().Get(), first.Get() );
	EXPECT_NE( module->GetWorldMap()->GetActiveCamera()->GetCameraFlags() & 0x4000u, 0u );
	module->OnKeyUp( Own(), 348 );
	Drain();
	ASSERT_TRUE( module->GetWorldMap().IsValid() );
	EXPECT_EQ( module->GetWorldMap()->GetMapPath(), VString( "/data/Maps/Reload.vmap" ) );
	ASSERT_TRUE( module->GetWorldMap()->GetActiveCamera().IsValid() );
	EXPECT_EQ( module->GetWorldMap()->GetActiveCamera()->GetCameraFlags() & 0x4000u, 0u );
}

// A completion that arrives after the module is gone does nothing.
TEST_F( DemoTest, ALoadCompletionAfterTheModuleIsGoneIsDropped ) {
	StartOnRecordingView();
	module->LoadMap( VString( "/data/Maps/Missing.vmap" ) );
	const VWeakRef<VDemoModInterface> gone( module );
	module->Stop();
	module.Release();
	// the pending load holds the module weakly: it is gone before its completion runs
	ASSERT_GT( world->GetMainTaskCount() + world->GetWorkerTaskCount(), 0u );
	EXPECT_FALSE( gone.Lock().IsValid() );
	Drain();
	EXPECT_EQ( world->GetMainTaskCount() + world->GetWorkerTaskCount(), 0u );
}

// ---------------------------------------------------------------------------------------------
// the GUI in a real view

class DemoGuiTest : public DemoTest {
protected:
	uint64_t clockMs = 0; // milliseconds of the context's clock, where a test sets it
	void StartOnRealView() {
		module->AttachView( VStrongRef<VRenderingContext>( context ) );
		ASSERT_TRUE( module->Start() );
		ASSERT_TRUE( module->GetGuiContext().IsValid() );
	}
};

TEST_F( DemoGuiTest, StartBuildsTheRootWindowAndTheOverlayAndASecondViewGetsFreshOnes ) {
	StartOnRealView();
	ASSERT_NE( module->GetRootWindow(), nullptr );
	ASSERT_NE( module->GetOverlayBuffer(), nullptr );
	EXPECT_EQ( Lines( 3 ), std::vector<std::string>{} );
	const VRendererGui::StateRef firstContext = module->GetGuiContext();
	EXPECT_EQ( module->GetGui()->FindContext( VWeakRef<VRenderingContext>( context ) ).Get(), firstContext.Get() );

	DX11_RenderingContext *other = MakeSecondContext();
	ASSERT_NE( other, nullptr );
	module->AttachView( VStrongRef<VRenderingContext>( secondContext ) );
	EXPECT_FALSE( module->GetGui()->FindContext( VWeakRef<VRenderingContext>( context ) ).IsValid() );
	EXPECT_FALSE( Cegui( firstContext )->HasSystem() );
	ASSERT_TRUE( module->GetGuiContext().IsValid() );
	EXPECT_NE( module->GetGuiContext().Get(), firstContext.Get() );
	EXPECT_TRUE( Cegui( module->GetGuiContext() )->HasSystem() );
	EXPECT_NE( module->GetRootWindow(), nullptr );
	EXPECT_NE( module->GetOverlayBuffer(), nullptr );
	EXPECT_EQ( Lines( 3 ), std::vector<std::string>{} );
}

// The statistics line is drawn in white into the top-left corner; an empty one leaves the
// overlay empty. Everything else of the picture stays as it was.
TEST_F( DemoGuiTest, TheOverlayWritesTheStatisticsLineInTheTopLeftCorner ) {
	StartOnRealView();
	module->OnMouseMove( SourceOf( dx ), { 500, 300 }, kNone, kNone ); // the cursor out of the way
	const Rgba background{ 20, 40, 60, 255 };
	auto away = [&]( const Picture &picture ) {
		return picture.CountOther( background, 0, 0, picture.width, picture.height ) - picture.CountOther( background, 0, 0, 256, 30 ) -
			   picture.CountOther( background, 500, 300, 540, 340 );
	};
	auto frame = [&]( const char *stats ) {
		ClearBackBuffer( dx, background );
		module->OnRender( SourceOf( dx ), VString( stats ), 0.016f );
	};
	frame( "Fps 60 - 0.0166 NrO 12 NrV 3456\n" ); // the overlay shows the previous frame's line
	frame( "Fps 60 - 0.0166 NrO 12 NrV 3456\n" );
	Picture picture = ReadBackBuffer( dx );
	ASSERT_GT( picture.width, 300u );
	const std::vector<uint32_t> rows = picture.WhiteRows();
	ASSERT_FALSE( rows.empty() );
	EXPECT_LT( rows.back(), 30u );
	EXPECT_EQ( away( picture ), 0u );
	EXPECT_GT( picture.CountOther( background, 500, 300, 540, 340 ), 20u ) << "no cursor";
	const uint64_t textPixels = picture.CountOther( background, 0, 0, 256, 30 );
	EXPECT_GT( textPixels, 50u );

	frame( "" );
	frame( "" );
	picture = ReadBackBuffer( dx );
	EXPECT_EQ( picture.CountOther( background, 0, 0, 256, 30 ), 0u );
	EXPECT_EQ( away( picture ), 0u );

	// a render message of another view draws nothing here
	ClearBackBuffer( dx, background );
	VStrongRef<RecordingContext> otherView( new RecordingContext( VWeakRef<VWorld>( world ) ) );
	module->OnRender( SourceOf( otherView.Get() ), VString( "Fps 1" ), 0.016f );
	EXPECT_EQ( ReadBackBuffer( dx ).CountOther( background, 0, 0, 4096, 4096 ), 0u );
}

// The GUI follows the back buffer's size: the glyphs keep their height in pixels after the view's
// swap chain shrinks to 640 x 360, instead of being squeezed with the picture.
TEST_F( DemoGuiTest, AfterAResizeTheOverlayGlyphsKeepTheirHeight ) {
	StartOnRealView();
	const Rgba background{ 0, 0, 0, 255 };
	auto glyphRows = [&]() {
		for ( int i = 0; i < 2; ++i ) {
			ClearBackBuffer( dx, background );
			module->OnRender( SourceOf( dx ), VString( "Fps 60 - 0.0166 NrO 12 NrV 3456" ), 0.016f );
		}
		const std::vector<uint32_t> rows = ReadBackBuffer( dx ).WhiteRows();
		return rows.empty() ? 0u : rows.back() - rows.front() + 1;
	};
	const uint32_t before = glyphRows();
	ASSERT_GT( before, 5u );
	ASSERT_EQ( dx->GetSwapChain()->ResizeBuffers( 0, 640, 360, DXGI_FORMAT_UNKNOWN, 0 ), S_OK );
	const Picture resized = ReadBackBuffer( dx );
	ASSERT_EQ( resized.width, 640u );
	ASSERT_EQ( resized.height, 360u );
	EXPECT_EQ( glyphRows(), before );
}

// On the default map through its own camera, the GUI adds the statistics line in white inside
// the overlay's corner and the cursor at the pointer, and nothing else: away from them the frame
// equals the one drawn before the module was registered, and once the module's handler is gone
// the next frame is that frame again (the GUI left no GL state behind for the 3D passes). The
// context's clock is the test's: the statistics line appears only once more than a second of
// frames has gone by, which the frames here take or not as the machine is fast or slow.
TEST_F( DemoGuiTest, OnTheDefaultMapTheGuiChangesOnlyTheOverlayAndTheCursor ) {
	dx->SetClock( DX11_RenderingContext::Clock( [this]() { return clockMs; } ) );
	for ( const char *folder : { "Helpers", "Maps" } ) {
		std::filesystem::create_directory_symlink(
			std::filesystem::path( VELMOR_TEST_STAGED_DATA ) / folder, root.Path() / "data" / folder );
	}
	map = world->GetRegistry<VWorldMap>().Load( VString( "/data/Maps/Default.vmap" ), LoadFlag_KeepPresent, VWorld::MapCompletion() );
	ASSERT_TRUE( map.IsValid() );
	Drain();
	const VStrongRef<VCameraObj> camera = map->GetActiveCamera();
	ASSERT_TRUE( camera.IsValid() );
	// the materials' shaders are made on the world's queues: frames until the map's five objects show
	bool drawn = false;
	for ( int i = 0; i < 300 && !drawn; ++i ) {
		map->UpdateWorldMatrices();
		dx->RenderFrame( map, camera );
		Drain();
		drawn = dx->GetObjectsDrawn() >= 5;
	}
	ASSERT_TRUE( drawn ) << dx->GetObjectsDrawn() << " objects drawn";
	dx->RenderFrame( map, camera );
	const Picture plain = ReadBackBuffer( dx );
	ASSERT_GT( plain.width, 540u );
	ASSERT_GT( plain.height, 340u );

	ASSERT_EQ( WorldTest::Utf8( dx->GetStatistics() ), "" ) << "no time has passed";

	StartOnRealView();
	module->OnWorldMapLoaded( map );
	module->OnMouseMove( SourceOf( dx ), { 500, 300 }, kNone, kNone );
	clockMs += 1001;
	EXPECT_TRUE( module->Update() ); // the overlay shows the previous frame's statistics line
	EXPECT_TRUE( module->Update() );
	ASSERT_EQ( WorldTest::Utf8( dx->GetStatistics() ).rfind( "Fps ", 0 ), 0u )
		<< "a second went by: " << WorldTest::Utf8( dx->GetStatistics() );
	const Picture withGui = ReadBackBuffer( dx );
	ASSERT_EQ( withGui.width, plain.width );
	ASSERT_EQ( withGui.height, plain.height );
	const auto inside = []( uint32_t x, uint32_t y, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1 ) {
		return x >= x0 && x < x1 && y >= y0 && y < y1;
	};
	uint64_t textPixels = 0;
	uint64_t cursorPixels = 0;
	uint64_t elsewhere = 0;
	for ( uint32_t y = 0; y < plain.height; ++y ) {
		for ( uint32_t x = 0; x < plain.width; ++x ) {
			const Rgba was = plain.At( x, y );
			const Rgba now = withGui.At( x, y );
			if ( inside( x, y, 0, 0, 256, 30 ) ) {
				textPixels += now.r > 200 && now.g > 200 && now.b > 200 && !( was == now ) ? 1 : 0;
			} else if ( inside( x, y, 500, 300, 540, 340 ) ) {
				cursorPixels += was == now ? 0 : 1;
			} else {
				elsewhere +=
					std::abs( int( was.r ) - now.r ) > 2 || std::abs( int( was.g ) - now.g ) > 2 || std::abs( int( was.b ) - now.b ) > 2;
			}
		}
	}
	EXPECT_GT( textPixels, 30u ) << "no white statistics text in the corner";
	EXPECT_GT( cursorPixels, 20u ) << "no cursor at the pointer";
	EXPECT_EQ( elsewhere, 0u ) << "the GUI changed the 3D picture";

	world->RemoveMsgHandler( VWeakRef<VMsgHandler>( module ) );
	EXPECT_TRUE( module->Update() );
	const Picture after = ReadBackBuffer( dx );
	ASSERT_EQ( after.rgba.size(), plain.rgba.size() );
	size_t changed = 0;
	for ( size_t i = 0; i < plain.rgba.size(); ++i ) {
		changed += plain.rgba[i] != after.rgba[i] ? 1 : 0;
	}
	EXPECT_EQ( changed, 0u ) << "the frame after the GUI differs from the frame before it";
}

TEST_F( DemoGuiTest, AMissingSchemeIsLoggedOnceAndTheModuleGoesOnWithoutIt ) {
	std::filesystem::remove( root.Path() / "data" / "CEGUI" );
	std::filesystem::create_directories( root.Path() / "data" / "CEGUI" / "schemes" );
	log.Take();
	StartOnRealView();
	const std::vector<std::string> errors = Lines( 3 );
	ASSERT_EQ( errors.size(), 1u );
	EXPECT_NE( errors[0].find( "VModDemo::VDemoModInterface::DoCreateGUI" ), std::string::npos ) << errors[0];
	EXPECT_NE( errors[0].find( "TaharezLook.scheme" ), std::string::npos ) << errors[0];
	EXPECT_NE( module->GetRootWindow(), nullptr ); // the root window follows all the same
	module->OnRender( SourceOf( dx ), VString( "Fps 1" ), 0.016f );
	EXPECT_TRUE( module->Update() );
}

// GTK reports Print Screen as 319; the render window hands it on as 321.
TEST_F( DemoGuiTest, PrintScreenFromTheRenderWindowAsksForAScreenshot ) {
	StartOnRealView();
	GiveMap();
	wxKeyEvent up( wxEVT_KEY_UP );
	up.m_keyCode = WXK_PRINT;
	up.SetEventObject( dx );
	dx->GetEventHandler()->ProcessEvent( up );
	EXPECT_NE( Camera()->GetCameraFlags() & 0x10000000u, 0u );
}

} // namespace
} // namespace VGE::GuiTest
