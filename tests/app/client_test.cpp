// The client frame and its main loop with a recording module and a recording renderer, and
// full screen through the toolkit's displays and through a fake.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/display.h>

#include "app/vclientwnd.h"
#include "app/vmodalseam.h"
#include "app/vsettingkeys.h"
#include "app/vsettings.h"
#include "app_test_rig.h"
#include "recording_renderer.h"
#include "vcore/tasks/vthread.h"

namespace VGE {
namespace {

using AppTest::RecordingContext;
using AppTest::RecordingRenderer;

std::string Utf8( const VString &text ) {
	const VSharedArray<char> utf8 = text.ToUtf8();
	return utf8.Get() != nullptr ? std::string( utf8.Get() ) : std::string();
}

// What the module saw, in order.
// clang-format off
struct Journal {
	std::vector<std::string> calls;
	VRenderingContext *	attached = nullptr;
	bool				updateAnswer = true;
	bool				readMaps = false;
	int					updates = 0;
	std::atomic<bool>	stopped{ false };
};
// clang-format on
Journal *journal = nullptr;

constexpr uint32_t kDemoLoadFlags = 0x54;

class RecordingModule : public VModInterface {
public:
	explicit RecordingModule( VWeakRef<VWorld> world ) : VModInterface( std::move( world ) ) {}
	void AttachView( VStrongRef<VRenderingContext> context ) override {
		journal->calls.push_back( "AttachView" );
		journal->attached = context.Get();
	}
	void DetachView( VWeakRef<VRenderingContext> ) override { journal->calls.push_back( "DetachView" ); }
	bool Start() override {
		journal->calls.push_back( "Start" );
		return true;
	}
	// The world reads the map from its file as the "Demo" module asks for it (announced, completed
	// on the main thread).
	void LoadMap( VString path ) override {
		journal->calls.push_back( "LoadMap " + Utf8( path ) );
		if ( journal->readMaps ) {
			if ( const VStrongRef<VWorld> world = GetWorld(); world.IsValid() ) {
				world->LoadWorldMap( path, kDemoLoadFlags, VWorld::MapCompletion() );
			}
		}
	}
	bool Update() override {
		++journal->updates;
		return journal->updateAnswer;
	}
	void Stop() override {
		journal->calls.push_back( "Stop" );
		journal->stopped = true;
	}
};

VModInterface *MakeRecorder( VWeakRef<VWorld> world ) {
	return new RecordingModule( std::move( world ) );
}
const VModuleEntry kModules[] = { { "Recorder", MakeRecorder } };

// Counts the passes of the main loop: a main task that queues itself again.
struct PassCounter {
	int passes = 0;
	void Arm( const VStrongRef<VWorld> &world ) {
		VWeakRef<VWorld> weak( world );
		world->QueueMainTask( VTask( [this, weak] {
			++passes;
			if ( const VStrongRef<VWorld> live = weak.Lock(); live.IsValid() ) {
				Arm( live );
			}
		} ) );
	}
};

// Toolkit displays that also record every mode change.
class RecordedDisplays : public VDisplays {
public:
	explicit RecordedDisplays( VDisplays &inner ) : inner( inner ) {}
	unsigned GetCount() override { return inner.GetCount(); }
	wxString GetName( unsigned index ) override { return inner.GetName( index ); }
	bool IsPrimary( unsigned index ) override { return inner.IsPrimary( index ); }
	std::vector<wxVideoMode> GetModes( unsigned index ) override { return inner.GetModes( index ); }
	bool ChangeMode( unsigned index, const wxVideoMode &mode ) override {
		changes.push_back( { index, mode } );
		return inner.ChangeMode( index, mode );
	}
	VDisplays &inner;
	std::vector<std::pair<unsigned, wxVideoMode>> changes;
};

// Displays as a test describes them.
class FakeDisplays : public VDisplays {
public:
	struct Display {
		wxString name;
		bool primary;
		std::vector<wxVideoMode> modes;
	};
	explicit FakeDisplays( std::vector<Display> displays ) : displays( std::move( displays ) ) {}
	unsigned GetCount() override { return static_cast<unsigned>( displays.size() ); }
	wxString GetName( unsigned index ) override { return displays[index].name; }
	bool IsPrimary( unsigned index ) override { return displays[index].primary; }
	std::vector<wxVideoMode> GetModes( unsigned index ) override { return displays[index].modes; }
	bool ChangeMode( unsigned index, const wxVideoMode &mode ) override {
		changes.push_back( { index, mode } );
		return false; // as GTK answers: the result must not matter
	}
	std::vector<Display> displays;
	std::vector<std::pair<unsigned, wxVideoMode>> changes;
};

class Client : public testing::Test {
protected:
	void SetUp() override {
		journal = &record;
		AppTest::FreshStore();
		VSettings::GetConfig()->SetRecordDefaults( true );
		VClientWnd::SetModuleTable( kModules );
		AppTest::ClearLog();
	}
	void TearDown() override {
		if ( VClientWnd *open = frame.get() ) {
			open->Destroy();
		}
		EXPECT_TRUE( AppTest::PumpUntil( [&] { return frame.get() == nullptr; } ) );
		VThread::SetStartFailureForced( false );
		VClientWnd::SetModuleTable( GetModuleTable() );
		VClientWnd::SetDisplays( nullptr );
		AppTest::FreshStore();
		journal = nullptr;
	}

	VClientWnd *Open( const char *module, const char *map = "", bool fullScreen = false ) {
		recorder = new RecordingRenderer();
		recorder->madeOutside = &contextsMade;
		VStrongRef<VRenderer> renderer( recorder );
		rendererWatch = VWeakRef<VRenderer>( renderer );
		VClientWnd *made =
			new VClientWnd( "Client", VString( module ), fullScreen, map, std::move( renderer ), VStrongRef<VPhysicsInterface>() );
		frame = made;
		if ( made->GetWorld().IsValid() ) {
			worldWatch = VWeakRef<VWorld>( made->GetWorld() );
			passes.Arm( made->GetWorld() );
		}
		return made;
	}
	bool PumpPasses( int count ) {
		const int target = passes.passes + count;
		return AppTest::PumpUntil( [&] { return passes.passes >= target; } );
	}
	bool PumpUntilClosed() {
		return AppTest::PumpUntil( [&] { return frame.get() == nullptr; } );
	}
	int Count( const std::string &call ) const { return static_cast<int>( std::count( record.calls.begin(), record.calls.end(), call ) ); }

	Journal record;
	wxWeakRef<VClientWnd> frame;
	RecordingRenderer *recorder = nullptr; // lives only as long as the frame's world
	int contextsMade = 0;
	VWeakRef<VRenderer> rendererWatch;
	VWeakRef<VWorld> worldWatch;
	PassCounter passes;
};

TEST_F( Client, StartsTheModuleAttachesTheViewAndLoadsTheDefaultMap ) {
	VClientWnd *client = Open( "Recorder" );
	ASSERT_TRUE( client->GetWorld().IsValid() );
	EXPECT_TRUE( client->GetWorld()->IsCreated() );
	EXPECT_EQ( client->GetWorld()->GetThreadCount(), 4 );
	EXPECT_EQ( record.calls, ( std::vector<std::string>{ "Start", "AttachView", "LoadMap /data/Maps/Default.vmap" } ) );
	ASSERT_NE( client->GetView(), nullptr );
	EXPECT_EQ( client->GetView()->GetParent(), client );
	ASSERT_NE( record.attached, nullptr );
	EXPECT_EQ( record.attached, client->GetView()->GetRenderingContext().Get() );
	EXPECT_TRUE( client->IsShown() );
	EXPECT_FALSE( client->IsFullScreen() );
	EXPECT_FALSE( client->IsDisplayHeld() );

	// The loop steps the module on every pass.
	ASSERT_TRUE( PumpPasses( 3 ) );
	EXPECT_GE( record.updates, 2 );

	// A fresh store now holds the client's six keys with their defaults.
	VSettings stored;
	EXPECT_FALSE( stored.ReadBool( VSettingKey::kFullScreen, true ) );
	EXPECT_TRUE( stored.Has( VSettingKey::kAdapterName ) );
	EXPECT_EQ( stored.ReadString( VSettingKey::kAdapterName, "x" ), "" );
	EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenWidth, 0 ), 1280 );
	EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenHeight, 0 ), 720 );
	EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenDepth, 0 ), 32 );
	EXPECT_EQ( stored.ReadLong( VSettingKey::kScreenRefresh, 0 ), 75 );
	EXPECT_FALSE( stored.Has( VSettingKey::kVerticalSync ) );
}

TEST_F( Client, AGivenMapIsLoadedInsteadOfTheDefault ) {
	Open( "Recorder", "/data/Maps/Other.vmap" );
	EXPECT_EQ( record.calls.back(), "LoadMap /data/Maps/Other.vmap" );
}

// A name the table does not hold, also one that differs only in case, is named in a box with the
// modules there are, after a level-3 line with the same text; the answer ends the client
// without a module, a view or a map load.
TEST_F( Client, AnUnknownModuleIsNamedInABoxAndTheAnswerEndsTheClient ) {
	for ( const char *name : { "Bogus", "recorder" } ) {
		SCOPED_TRACE( name );
		AppTest::TakeLog();
		AppTest::QueueMessageAnswer( wxOK );
		VClientWnd *client = Open( name );
		EXPECT_FALSE( client->GetModule().IsValid() );
		EXPECT_EQ( client->GetView(), nullptr );
		ASSERT_TRUE( PumpUntilClosed() );
		EXPECT_TRUE( worldWatch.IsExpired() );
		EXPECT_TRUE( record.calls.empty() );
		const std::string text = std::string( "There is no game module \"" ) + name + "\". The game modules are \"Recorder\".";
		EXPECT_EQ( AppTest::TakeMessagesShown(), ( std::vector<wxString>{ wxString( text ) } ) );
		const std::vector<AppTest::LogLine> log = AppTest::TakeLog();
		EXPECT_EQ( AppTest::CountLog( log, text ), 1u );
		for ( const AppTest::LogLine &line : log ) {
			if ( line.text.find( text ) != std::string::npos ) {
				EXPECT_EQ( line.level, 3 );
			}
		}
	}
}

// Alt+F4's command, the close box and a module step that answers false end the same way: one
// Stop, the view's context handed back, the workers joined, then the world's one release.
TEST_F( Client, EveryWayOfClosingStopsOnceJoinsTheWorkersAndReleasesTheWorld ) {
	enum class Way {
		ExitCommand,
		CloseEvent,
		UpdateFalse
	};
	for ( const Way way : { Way::ExitCommand, Way::CloseEvent, Way::UpdateFalse } ) {
		SCOPED_TRACE( static_cast<int>( way ) );
		record.calls.clear();
		record.stopped = false;
		record.updateAnswer = true;
		VClientWnd *client = Open( "Recorder" );
		ASSERT_TRUE( client->GetWorld().IsValid() );
		std::vector<VRenderingContext *> handedBack;
		recorder->releasedOutside = &handedBack;
		VWeakRef<VRenderingContext> context( client->GetView()->GetRenderingContext() );
		VRenderingContext *const contextObject = client->GetView()->GetRenderingContext().Get();
		// A worker task that is still running when the module stops: closing waits for it.
		std::atomic<bool> started{ false };
		std::atomic<bool> finished{ false };
		client->GetWorld()->QueueWorkerTask( VTask( [&] {
			started = true;
			while ( !record.stopped ) {
				std::this_thread::yield();
			}
			finished = true;
		} ) );
		ASSERT_TRUE( AppTest::PumpUntil( [&] { return started.load(); } ) );
		ASSERT_TRUE( PumpPasses( 2 ) );
		switch ( way ) {
		case Way::ExitCommand: {
			wxCommandEvent command( wxEVT_MENU, VClientWnd::kExitCommand );
			command.SetEventObject( client );
			client->GetEventHandler()->ProcessEvent( command );
			break;
		}
		case Way::CloseEvent:
			client->Close();
			break;
		case Way::UpdateFalse:
			record.updateAnswer = false;
			break;
		}
		ASSERT_TRUE( PumpUntilClosed() );
		EXPECT_EQ( Count( "Stop" ), 1 );
		EXPECT_TRUE( finished );
		EXPECT_TRUE( worldWatch.IsExpired() );
		EXPECT_EQ( handedBack, std::vector<VRenderingContext *>{ contextObject } );
		EXPECT_TRUE( context.IsExpired() );
		// The renderer was held only through the world: it went with it.
		EXPECT_TRUE( rendererWatch.IsExpired() );
	}
}

TEST_F( Client, WithoutWorkersEachPassRunsExactlyOneWorkerTask ) {
	VThread::SetStartFailureForced( true );
	VClientWnd *client = Open( "Recorder" );
	ASSERT_TRUE( client->GetWorld().IsValid() );
	EXPECT_FALSE( client->GetWorld()->IsCreated() );
	std::vector<int> ranAt;
	for ( int i = 0; i < 3; ++i ) {
		client->GetWorld()->QueueWorkerTask( VTask( [&] { ranAt.push_back( passes.passes ); } ) );
	}
	ASSERT_TRUE( PumpPasses( 5 ) );
	ASSERT_EQ( ranAt.size(), 3u );
	EXPECT_EQ( ranAt[1], ranAt[0] + 1 );
	EXPECT_EQ( ranAt[2], ranAt[1] + 1 );
	EXPECT_EQ( AppTest::CountLog( AppTest::TakeLog(), "Failed to create task processor" ), 4u );
}

// A map file that is missing, cut short or not a map at all: the world still announces a map
// (flagged as failed), and the client names the path in the log and a message box, then ends.
// A path that names no map below "/data/" ends the same way, and the box says how one is named.
TEST_F( Client, AFailedLoadLogsShowsThePathAndDestroysTheFrame ) {
	namespace fs = std::filesystem;
	const fs::path maps = AppTest::TempRoot() / "data" / "Maps";
	fs::create_directories( maps );
	std::string good;
	{
		std::ifstream in( fs::path( VELMOR_STAGED_DATA ) / "Maps" / "Default.vmap", std::ios::binary );
		good.assign( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
	}
	ASSERT_GT( good.size(), 64u );
	const struct {
		const char *path;
		std::string bytes; // nothing written when empty
		bool refused = false;
		const char *reason = ""; // how the text goes on after the file's place on disk
	} cases[] = {
		{ "/data/Maps/Nope.vmap", "", false, ": No such file or directory)." },
		{ "/data/Maps/Half.vmap", good.substr( 0, good.size() / 2 ), false, ": chunk size beyond the end of its data at offset " },
		{ "/data/Maps/Foreign.vmap", std::string( "\x89PNG\r\n\x1a\n" ) + std::string( 200, 'x' ), false, ": wrong signature)." },
		{ "Maps/Default.vmap", "", true },
		{ "../data/Maps/Default.vmap", "", true },
		{ "/data/Maps/../Maps/Default.vmap", "", true },
	};
	for ( const auto &bad : cases ) {
		SCOPED_TRACE( bad.path );
		if ( !bad.bytes.empty() ) {
			std::ofstream( AppTest::TempRoot() / ( bad.path + 1 ), std::ios::binary ) << bad.bytes;
		}
		record.calls.clear();
		record.readMaps = true;
		std::vector<wxString> shown;
		wxString caption;
		long style = 0;
		int passesBefore = -1;
		int passesAfter = -1;
		int updatesBefore = -1;
		int updatesAfter = -1;
		SetMessageAnswerer( [&]( const wxString &message, const wxString &boxCaption, long boxStyle ) {
			shown.push_back( message );
			caption = boxCaption;
			style = boxStyle;
			// A real box runs a nested event loop inside the world's update: its idle events must
			// neither update the world nor step the module again.
			passesBefore = passes.passes;
			updatesBefore = record.updates;
			for ( int i = 0; i < 3; ++i ) {
				wxTheApp->ProcessIdle();
			}
			passesAfter = passes.passes;
			updatesAfter = record.updates;
			return static_cast<int>( wxOK );
		} );
		Open( "Recorder", bad.path );
		const bool closed = PumpUntilClosed();
		AppTest::RestoreRig();
		ASSERT_TRUE( closed );
		EXPECT_EQ( caption, "Message" );
		EXPECT_EQ( style, kFailureBoxStyle ) << "a failure shows the error icon";
		EXPECT_GE( passesBefore, 0 );
		EXPECT_EQ( passesAfter, passesBefore );
		EXPECT_EQ( updatesAfter, updatesBefore );
		// a map's file is named with its place on disk and why it did not load
		std::string expected = std::string( "Failed to load world map " ) + bad.path;
		if ( bad.refused ) {
			expected += ".\nA map is named by its path below /data/, without \"..\": for example /data/Maps/Default.vmap.";
		} else {
			expected += " (" + ( AppTest::TempRoot() / ( bad.path + 1 ) ).string() + bad.reason;
		}
		const std::vector<AppTest::LogLine> log = AppTest::TakeLog();
		ASSERT_EQ( AppTest::CountLog( log, expected ), 1u );
		for ( const AppTest::LogLine &line : log ) {
			if ( line.text.find( "Failed to load world map" ) != std::string::npos ) {
				EXPECT_EQ( line.level, 3 );
			}
		}
		ASSERT_EQ( shown.size(), 1u );
		EXPECT_EQ( shown[0].utf8_string().rfind( expected, 0 ), 0u ) << shown[0];
		EXPECT_TRUE( shown[0].EndsWith( "." ) ) << shown[0];
		EXPECT_EQ( Count( "Stop" ), 1 );
		EXPECT_TRUE( worldWatch.IsExpired() );
	}
}

TEST_F( Client, TheViewTakesTheConfiguredSizeThenFollowsTheFrame ) {
	{
		VSettings settings;
		settings.Write( VSettingKey::kScreenWidth, 800L );
		settings.Write( VSettingKey::kScreenHeight, 600L );
	}
	VClientWnd *client = Open( "Recorder" );
	ClientViewWnd *view = client->GetView();
	ASSERT_NE( view, nullptr );
	EXPECT_EQ( view->GetSize(), wxSize( 800, 600 ) );
	RecordingContext *context = dynamic_cast<RecordingContext *>( view->GetRenderingContext().Get() );
	ASSERT_NE( context, nullptr );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return context->GetScreenWidth() == 800.0f && context->GetScreenHeight() == 600.0f; } ) );

	client->SetClientSize( 640, 400 );
	ASSERT_TRUE(
		AppTest::PumpUntil( [&] { return view->GetSize() == client->GetClientSize() && client->GetClientSize() == wxSize( 640, 400 ); } ) );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return context->GetScreenWidth() == 640.0f && context->GetScreenHeight() == 400.0f; } ) );
}

// (a) The defaults 1280x720x32 at 75 Hz are not a mode of the test's X server.
TEST_F( Client, AFullScreenModeThatIsNotListedFailsWithoutAWorld ) {
	AppTest::QueueMessageAnswer( wxOK );
	VClientWnd *client = Open( "Recorder", "", true );
	EXPECT_FALSE( client->GetWorld().IsValid() );
	EXPECT_FALSE( client->IsShown() );
	EXPECT_FALSE( client->IsDisplayHeld() );
	EXPECT_EQ( client->GetView(), nullptr );
	EXPECT_TRUE( record.calls.empty() );
	EXPECT_EQ( contextsMade, 0 );
	// Without a world nothing kept the renderer.
	EXPECT_TRUE( rendererWatch.IsExpired() );
	ASSERT_TRUE( PumpUntilClosed() );
	const std::vector<AppTest::LogLine> log = AppTest::TakeLog();
	ASSERT_EQ( AppTest::CountLog( log, "Failed to switch to full screen resolution 1280:720:32x75 on adapter ." ), 1u );
	EXPECT_EQ( log.back().level, 3 );
	EXPECT_EQ( AppTest::TakeMessagesShown(),
		( std::vector<wxString>{ "Failed to change full screen resolution.\nPlease use the configuration utility and specify a "
								 "resolution that is supported by your pc." } ) );
}

// (b) The X server's own mode, from the store's key alone: full screen over the whole display,
// the display held until the close restores it once.
TEST_F( Client, TheScreensOwnModeGoesFullScreenAndIsRestoredOnceAtClose ) {
	RecordedDisplays displays( GetToolkitDisplays() );
	VClientWnd::SetDisplays( &displays );
	const int primary = wxDisplay::GetFromPoint( wxPoint( 0, 0 ) );
	ASSERT_GE( primary, 0 );
	const std::vector<wxVideoMode> modes = displays.GetModes( static_cast<unsigned>( primary ) );
	ASSERT_FALSE( modes.empty() );
	const wxVideoMode own = modes.front();
	{
		VSettings settings;
		settings.Write( VSettingKey::kFullScreen, true );
		settings.Write( VSettingKey::kScreenWidth, static_cast<long>( own.GetWidth() ) );
		settings.Write( VSettingKey::kScreenHeight, static_cast<long>( own.GetHeight() ) );
		settings.Write( VSettingKey::kScreenDepth, static_cast<long>( own.GetDepth() ) );
		settings.Write( VSettingKey::kScreenRefresh, static_cast<long>( own.refresh ) );
	}
	VClientWnd *client = Open( "Recorder" );
	ASSERT_TRUE( client->GetWorld().IsValid() );
	EXPECT_TRUE( client->IsDisplayHeld() );
	EXPECT_TRUE( client->IsFullScreen() );
	ASSERT_EQ( displays.changes.size(), 1u );
	EXPECT_EQ( displays.changes[0].second, own );
	const wxRect screen = wxDisplay( static_cast<unsigned>( primary ) ).GetGeometry();
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return client->GetScreenRect() == screen; } ) )
		<< "frame at " << client->GetScreenRect().x << "," << client->GetScreenRect().y << " " << client->GetScreenRect().width << "x"
		<< client->GetScreenRect().height;
	EXPECT_EQ( record.calls.size(), 3u );

	client->Close();
	ASSERT_TRUE( PumpUntilClosed() );
	ASSERT_EQ( displays.changes.size(), 2u );
	EXPECT_EQ( displays.changes[1].first, static_cast<unsigned>( primary ) );
	EXPECT_EQ( displays.changes[1].second, wxDefaultVideoMode );
	EXPECT_EQ( Count( "Stop" ), 1 );
}

// (c) Matching displays and modes, where one X server cannot show the cases.
TEST( DisplayMode, MatchesTheAdapterByNameOrPrimacyAndTheModeExactly ) {
	const wxVideoMode wanted( 1280, 720, 32, 75 );
	const wxVideoMode at60( 1280, 720, 32, 60 );
	const wxVideoMode other( 1920, 1080, 32, 75 );
	struct Case {
		const char *name;
		std::vector<FakeDisplays::Display> displays;
		const char *adapter;
		int expected; // display switched, or -1
	};
	const Case cases[] = {
		{ "by name", { { "A", true, { wanted } }, { "B", false, { other, wanted } } }, "B", 1 },
		{ "unknown name", { { "A", true, { wanted } } }, "Z", -1 },
		{ "names are exact", { { "b", true, { wanted } } }, "B", -1 },
		{ "only at 60 Hz", { { "", true, { at60, other } } }, "", -1 },
		{ "primary is not display 0", { { "", false, { wanted } }, { "", true, { wanted } } }, "", 1 },
		{ "first equal mode", { { "", true, { at60, wanted, wanted } } }, "", 0 },
		{ "no displays", {}, "", -1 },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		FakeDisplays displays( c.displays );
		VDisplaySlot slot;
		const bool switched = SwitchDisplayMode( displays, slot, { c.adapter, 1280, 720, 32, 75 } );
		EXPECT_EQ( switched, c.expected >= 0 );
		EXPECT_EQ( slot.IsHeld(), switched );
		if ( c.expected < 0 ) {
			EXPECT_TRUE( displays.changes.empty() );
			continue;
		}
		ASSERT_EQ( displays.changes.size(), 1u );
		EXPECT_EQ( displays.changes[0].first, static_cast<unsigned>( c.expected ) );
		EXPECT_EQ( displays.changes[0].second, wanted );
		RestoreDisplayMode( slot );
		RestoreDisplayMode( slot );
		ASSERT_EQ( displays.changes.size(), 2u );
		EXPECT_EQ( displays.changes[1].second, wxDefaultVideoMode );
		EXPECT_FALSE( slot.IsHeld() );
	}
}

TEST_F( Client, TheSwitchForcesFullScreenAndAnUnknownAdapterIsNamedInTheFailure ) {
	FakeDisplays displays( { { "Left", true, { wxVideoMode( 1280, 720, 32, 75 ) } } } );
	VClientWnd::SetDisplays( &displays );
	{
		VSettings settings;
		settings.Write( VSettingKey::kAdapterName, "Right" );
	}
	AppTest::QueueMessageAnswer( wxOK );
	VClientWnd *client = Open( "Recorder", "", true );
	EXPECT_FALSE( client->GetWorld().IsValid() );
	ASSERT_TRUE( PumpUntilClosed() );
	EXPECT_EQ( AppTest::CountLog( AppTest::TakeLog(), "Failed to switch to full screen resolution 1280:720:32x75 on adapter Right." ), 1u );
	EXPECT_EQ( AppTest::TakeMessagesShown().size(), 1u );
	EXPECT_TRUE( displays.changes.empty() );
}

} // namespace
} // namespace VGE
