// The process entry's control handler and the application object: directories, modes and
// their frame hooks, the command line, wheel routing and exceptions in the event loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "app/vcloserequests.h"
#include "app/velmorcoreapp.h"
#include "app/velmormain.h"
#include "app/vsettings.h"
#include "app_test_rig.h"
#include "common/waituntil.h"
#include "engine/physics/vphysicsinterface.h"
#include "engine/render/vrenderer.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"
#include "vcore/logs/vlogredirect.h"

namespace VGE {
namespace {

// Close, log-off and shut-down are handled only while a receiver of close requests is open
// (the editor's); without one they are left to the signal's own action, which ends the program.
TEST( ConsoleHandler, ReportsCtrlCAndBreakAsHandledAndCloseOnlyWithAReceiver ) {
	struct Case {
		uint32_t type;
		BOOL withoutReceiver;
		BOOL withReceiver;
	};
	const Case cases[] = {
		{ 0, 1, 1 },
		{ 1, 1, 1 },
		{ 2, 0, 1 },
		{ 3, 0, 0 },
		{ 4, 0, 0 },
		{ 5, 0, 1 },
		{ 6, 0, 1 },
		{ 7, 0, 0 },
		{ 0xFFFFFFFFu, 0, 0 },
	};
	ASSERT_FALSE( VCloseRequests::IsOpen() );
	for ( const Case &c : cases ) {
		EXPECT_EQ( VelmorConsoleCtrlHandler( c.type ), c.withoutReceiver ) << c.type;
	}
	ASSERT_TRUE( VCloseRequests::Open() );
	for ( const Case &c : cases ) {
		EXPECT_EQ( VelmorConsoleCtrlHandler( c.type ), c.withReceiver ) << c.type;
	}
	VCloseRequests::Close();
	EXPECT_EQ( VelmorConsoleCtrlHandler( CTRL_CLOSE_EVENT ), 0 );
}

// A receiver that cannot open says why itself: errno, left over from whatever failed last, is
// not its reason.
TEST( ConsoleHandler, AReceiverThatCannotOpenSaysWhy ) {
	wxAppConsole *const app = wxAppConsole::GetInstance();
	wxAppConsole::SetInstance( nullptr );
	errno = ENOSPC;
	const char *why = nullptr;
	const bool opened = VCloseRequests::Open( &why );
	wxAppConsole::SetInstance( app );
	EXPECT_FALSE( opened );
	EXPECT_FALSE( VCloseRequests::IsOpen() );
	ASSERT_NE( why, nullptr );
	EXPECT_STREQ( why, "the program has no application object yet" );
}

TEST( Directories, RootIsAboveTheWorkingFolderAppAboveTheProgramsFolder ) {
	EXPECT_EQ( VelmorCoreApp::ComputeRootDirectory( VString( "/opt/g/bin64" ) ), VString( "/opt/g" ) );
	EXPECT_EQ( VelmorCoreApp::ComputeRootDirectory( VString( "/opt/g/bin64/" ) ), VString( "/opt/g" ) );
	EXPECT_EQ( VelmorCoreApp::ComputeRootDirectory( VString( "C:\\Game\\bin64" ) ), VString( "C:/Game" ) );
	EXPECT_EQ( VelmorCoreApp::ComputeRootDirectory( VString( "/bin64" ) ), VString( "/" ) );
	const VString root( "/opt/g" );
	EXPECT_EQ( VelmorCoreApp::ComputeAppDirectory( VString( "/opt/g/bin64/Velmorx64m" ), VString( "Velmorx64m" ), root ), root );
	EXPECT_EQ( VelmorCoreApp::ComputeAppDirectory( VString( "/usr/games/velmor/bin64/Velmorx64m" ), VString( "x" ), root ),
		VString( "/usr/games/velmor" ) );
	// Without the program's own path: argument 0 when it holds a folder, else the root.
	EXPECT_EQ( VelmorCoreApp::ComputeAppDirectory( VString(), VString( "/srv/v/bin64/Velmorx64m" ), root ), VString( "/srv/v" ) );
	EXPECT_EQ( VelmorCoreApp::ComputeAppDirectory( VString(), VString( "Velmorx64m" ), root ), root );
	EXPECT_EQ( VelmorCoreApp::ComputeAppDirectory( VString(), VString( "bin64/Velmorx64m" ), root ), root );
}

// Hooks that record what the application hands its frames.
int clientFrames = 0;
int editorFrames = 0;
wxString lastTitle;
VString lastModule;
bool lastFullScreen = false;
wxString lastMap;
bool lastRendererFlag = false;
wxFrame *lastFrame = nullptr;

wxFrame *MakeClient( const wxString &title, const VString &module, bool fullScreen, const wxString &map, VStrongRef<VRenderer>,
	VStrongRef<VPhysicsInterface> ) {
	++clientFrames;
	lastTitle = title;
	lastModule = module;
	lastFullScreen = fullScreen;
	lastMap = map;
	lastFrame = new wxFrame( nullptr, wxID_ANY, title );
	return lastFrame;
}

wxFrame *MakeEditor( const wxString &title, VStrongRef<VRenderer> renderer, VStrongRef<VPhysicsInterface> ) {
	++editorFrames;
	lastTitle = title;
	lastRendererFlag = renderer && renderer->IsMainContextRenderer();
	lastFrame = new wxFrame( nullptr, wxID_ANY, title );
	return lastFrame;
}

class FlagRenderer : public VRenderer {
public:
	explicit FlagRenderer( bool flag ) : VRenderer( flag ) {}
	ContextRef NewRenderingContext( void *, VWeakRef<VWorld> ) override { return ContextRef(); }
	void ReleaseObject( ContextRef ) override {}
};
bool Passes() {
	return true;
}
VRenderer *MakeRenderer( bool flag ) {
	return new FlagRenderer( flag );
}
const VRendererEntry kRenderers[] = { { "DirectX 11 FS 11", Passes, MakeRenderer } };
bool Fails() {
	return false;
}
const VRendererEntry kUnusableRenderers[] = { { "DirectX 11 FS 11", Fails, MakeRenderer } };

// Start-up and exit of the application object in this process, with a command line.
class Startup : public testing::Test {
protected:
	void SetUp() override {
		clientFrames = editorFrames = 0;
		lastFrame = nullptr;
		AppTest::FreshStore();
		wxGetApp().SetBackEndTables( kRenderers, {} );
	}
	void TearDown() override {
		VelmorCoreApp::SetClientFrameHook( nullptr );
		VelmorCoreApp::SetEditorFrameHook( nullptr );
		wxGetApp().SetBackEndTables( GetRendererTable(), GetPhysicsTable() );
		AppTest::RestoreRig();
		AppTest::FreshStore();
	}
	// OnInit with these arguments; a start-up that succeeded is ended as the toolkit would.
	// `untilAnswered`: the calls the start left to the event loop (a box waits for its frame's
	// showing) run before the frame goes.
	bool Start( std::vector<const char *> arguments, bool untilAnswered = false ) {
		const bool started = Begin( std::move( arguments ) );
		if ( started && untilAnswered ) {
			wxGetApp().ProcessPendingEvents();
		}
		if ( started ) {
			End();
		}
		log = AppTest::TakeLog();
		AppTest::RestoreRig();
		return started;
	}
	// OnInit alone: the frame of a start-up that succeeded stays until End.
	bool Begin( std::vector<const char *> arguments ) {
		arguments.insert( arguments.begin(), "Velmorx64m" );
		wxGetApp().argc = static_cast<int>( arguments.size() );
		wxGetApp().argv.Init( static_cast<int>( arguments.size() ), const_cast<char **>( arguments.data() ) );
		AppTest::ClearLog();
		return wxGetApp().OnInit();
	}
	void End() {
		if ( lastFrame != nullptr ) {
			lastFrame->Destroy();
		}
		wxGetApp().OnExit();
	}
	std::vector<AppTest::LogLine> log;
};

TEST_F( Startup, NoSwitchAndClientBeforeEditorStartTheClient ) {
	VelmorCoreApp::SetClientFrameHook( MakeClient );
	VelmorCoreApp::SetEditorFrameHook( MakeEditor );
	EXPECT_TRUE( Start( {} ) );
	EXPECT_EQ( clientFrames, 1 );
	EXPECT_EQ( lastTitle, "Client" );
	EXPECT_EQ( lastModule, VString( "Demo" ) );
	EXPECT_FALSE( lastFullScreen );
	EXPECT_EQ( lastMap, "" );
	EXPECT_TRUE( AppTest::InOrder( AppTest::Texts( log ),
		{ "App directory is", "Root directory is", "Initializing VelmorCoreApp.", "Client window created and set as top window.",
			"Exiting VelmorCoreApp.", "Finished main unloading procedures." } ) );

	EXPECT_TRUE( Start( { "-editor", "-client", "-fullscreen", "-map", "/data/Maps/X.vmap", "-mod", "Boids" } ) );
	EXPECT_EQ( clientFrames, 2 );
	EXPECT_EQ( editorFrames, 0 );
	EXPECT_EQ( lastModule, VString( "Boids" ) );
	EXPECT_TRUE( lastFullScreen );
	EXPECT_EQ( lastMap, "/data/Maps/X.vmap" );
}

TEST_F( Startup, EditorGetsARendererWithoutTheMainContextFlag ) {
	VelmorCoreApp::SetEditorFrameHook( MakeEditor );
	EXPECT_TRUE( Start( { "-editor" } ) );
	EXPECT_EQ( editorFrames, 1 );
	EXPECT_EQ( lastTitle, "Editor" );
	EXPECT_EQ( AppTest::CountLog( log, "Editor window created and set as top window." ), 1u );
	EXPECT_FALSE( lastRendererFlag );
	EXPECT_FALSE( wxGetApp().GetRenderer() ); // released by the exit
}

TEST_F( Startup, AFrameThatCannotBeMadeEndsTheRunThroughOnExitOnce ) {
	struct Case {
		const char *mode;
		const char *message;
	};
	const Case cases[] = {
		{ "-editor", "Failed to create editor window." },
		{ "-client", "Failed to create client window." },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.mode );
		EXPECT_FALSE( Start( { c.mode } ) );
		EXPECT_EQ( AppTest::CountLog( log, c.message ), 1u );
		EXPECT_EQ( AppTest::CountLog( log, "Exiting VelmorCoreApp." ), 1u );
		EXPECT_TRUE(
			AppTest::InOrder( AppTest::Texts( log ), { c.message, "Exiting VelmorCoreApp.", "Finished main unloading procedures." } ) );
	}
}

// The frame still opens (its views stay blank), but the user learns why from a box that names
// what is missing, and answering it ends the run.
TEST_F( Startup, WithoutAUsableRendererABoxSaysWhyAndTheFrameGoes ) {
	VelmorCoreApp::SetClientFrameHook( MakeClient );
	VelmorCoreApp::SetEditorFrameHook( MakeEditor );
	for ( const char *mode : { "-client", "-editor" } ) {
		SCOPED_TRACE( mode );
		wxGetApp().SetBackEndTables( kUnusableRenderers, {} );
		AppTest::QueueMessageAnswer( wxOK );
		EXPECT_TRUE( Start( { mode }, true ) );
		const std::vector<wxString> shown = AppTest::TakeMessagesShown();
		ASSERT_EQ( shown.size(), 1u );
		const std::string text = shown[0].utf8_string();
		EXPECT_NE( text.find( "No renderer could be started" ), std::string::npos ) << text;
		EXPECT_NE( text.find( "OpenGL 4.5" ), std::string::npos ) << text;
		// the box follows a level-3 line with its text, after the frame was made
		const auto line = std::find_if( log.begin(), log.end(),
			[&]( const AppTest::LogLine &entry ) { return entry.level == 3 && entry.text.find( text ) != std::string::npos; } );
		ASSERT_NE( line, log.end() ) << testing::PrintToString( AppTest::Texts( log ) );
		EXPECT_TRUE(
			AppTest::InOrder( AppTest::Texts( log ), { "window created and set as top window.", text, "Exiting VelmorCoreApp." } ) );
	}
}

// The terminal closing (SIGHUP) and a request to end (SIGTERM) reach the editor's frame as its
// close box does, a close it may refuse, and leave the program running; while a dialog holds the
// frame the request waits for the dialog's end. The client keeps no receiver: the signal ends it.
TEST_F( Startup, HangupAndTerminateCloseTheEditorAsItsCloseBoxDoes ) {
	VelmorCoreApp::SetClientFrameHook( MakeClient );
	VelmorCoreApp::SetEditorFrameHook( MakeEditor );
	ASSERT_TRUE( Begin( { "-client" } ) );
	EXPECT_FALSE( VCloseRequests::IsOpen() );
	End();

	ASSERT_TRUE( Begin( { "-editor" } ) );
	ASSERT_NE( lastFrame, nullptr );
	EXPECT_TRUE( VCloseRequests::IsOpen() );
	std::vector<bool> closes; // whether each close could be refused
	lastFrame->Bind( wxEVT_CLOSE_WINDOW, [&]( wxCloseEvent &event ) {
		closes.push_back( event.CanVeto() );
		event.Veto();
	} );
	lastFrame->Show();
	ASSERT_TRUE( SetConsoleCtrlHandler( VelmorConsoleCtrlHandler, 1 ) );
	raise( SIGHUP );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return closes.size() == 1; } ) ) << "the hang-up closed nothing";
	EXPECT_EQ( closes, std::vector<bool>{ true } );

	// A request while a modal dialog is open: the pipe is read before the toolkit's idle time, so
	// by the second idle event after the signal the request has been seen, and held back.
	size_t closesWhileModal = 0;
	{
		wxDialog dialog( nullptr, wxID_ANY, "Busy" );
		int idleSinceSignal = -1;
		dialog.Bind( wxEVT_IDLE, [&]( wxIdleEvent &event ) {
			event.RequestMore();
			if ( idleSinceSignal < 0 ) {
				idleSinceSignal = 0;
				raise( SIGTERM );
			} else if ( ++idleSinceSignal == 2 ) {
				closesWhileModal = closes.size();
				dialog.EndModal( wxID_OK );
			}
		} );
		EXPECT_EQ( dialog.ShowModal(), wxID_OK );
	}
	EXPECT_EQ( closesWhileModal, 1u ) << "a close while a modal dialog was open";
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return closes.size() == 2; } ) ) << "the request was dropped, not kept";
	EXPECT_EQ( closes, ( std::vector<bool>{ true, true } ) );

	EXPECT_TRUE( SetConsoleCtrlHandler( VelmorConsoleCtrlHandler, 0 ) );
	End();
	EXPECT_FALSE( VCloseRequests::IsOpen() );
	AppTest::RestoreRig();
}

TEST_F( Startup, HelpAndUnknownSwitchesEndBeforeInitializing ) {
	for ( const char *argument : { "-h", "-bogus" } ) {
		SCOPED_TRACE( argument );
		EXPECT_FALSE( Start( { argument } ) );
		EXPECT_EQ( AppTest::CountLog( log, "Initializing VelmorCoreApp." ), 0u );
		EXPECT_EQ( AppTest::CountLog( log, "Exiting VelmorCoreApp." ), 1u );
		EXPECT_EQ( AppTest::CountLog( log, "Finished main unloading procedures." ), 1u );
	}
}

TEST_F( Startup, ServerLogsAndEnds ) {
	EXPECT_FALSE( Start( { "-server", "-configure" } ) );
	EXPECT_TRUE( AppTest::InOrder( AppTest::Texts( log ), { "Initializing VelmorCoreApp.", "Server created successfully.",
															  "Exiting VelmorCoreApp.", "Finished main unloading procedures." } ) );
	EXPECT_EQ( AppTest::CountLog( log, "configuration dialog" ), 0u );
}

TEST_F( Startup, ConfigureRunsTheDialogAndWritesTheStoreBeforeItsLastLine ) {
	bool storedBeforeFinishing = false;
	AppTest::QueueModalAnswer( [&]( wxDialog &dialog ) {
		dialog.Show();
		// Only the loading so far: the defaults it recorded are not on disk yet.
		EXPECT_FALSE( std::filesystem::exists( AppTest::ConfigFile() ) );
		return static_cast<int>( wxID_CANCEL );
	} );
	// The log line after the dialog comes once the store is on disk.
	struct Watch : VLogRedirect {
		bool *seen;
		void OnLog( uint8_t, const VString &text ) override {
			VSharedArray<char> utf8 = text.ToUtf8();
			if ( utf8.Get() != nullptr && strstr( utf8.Get(), "Finishing configuration dialog." ) != nullptr ) {
				*seen = std::filesystem::exists( AppTest::ConfigFile() );
			}
		}
	} watch;
	watch.seen = &storedBeforeFinishing;
	GetLogManager()->AddRedirect( &watch );
	EXPECT_FALSE( Start( { "-configure" } ) );
	GetLogManager()->RemoveRedirect( &watch );
	EXPECT_TRUE( storedBeforeFinishing );
	EXPECT_TRUE( AppTest::InOrder( AppTest::Texts( log ), { "Starting configuration dialog.", "Finishing configuration dialog.",
															  "Exiting VelmorCoreApp.", "Finished main unloading procedures." } ) );
	VSettings stored;
	EXPECT_EQ( stored.ReadString( "VelmorCoreApp/Physics/", "" ), "PhysX" );
	EXPECT_EQ( stored.ReadLong( "VClientWnd/ScreenWidth", 0 ), 1280 );
}

TEST_F( Startup, ToolkitErrorsWarningsAndAssertsGoToTheEngineLog ) {
	// A start-up installs the routing; the rig's own handlers come back in TearDown.
	wxGetApp().argc = 2;
	const char *arguments[] = { "Velmorx64m", "-server" };
	wxGetApp().argv.Init( 2, const_cast<char **>( arguments ) );
	setlocale( LC_NUMERIC, "C.UTF-8" );
	EXPECT_FALSE( wxGetApp().OnInit() );
	EXPECT_STREQ( setlocale( LC_NUMERIC, nullptr ), "C" );
	GetLogManager()->OpenThreadLog( "Main Thread" );
	AppTest::ClearLog();
	wxLogError( "disk on fire" );
	wxLogWarning( "disk warm" );
	wxLogDebug( "not kept" );
	wxFAIL_MSG( "impossible state" );
	const std::vector<AppTest::LogLine> lines = AppTest::TakeLog();
	ASSERT_EQ( lines.size(), 3u ) << testing::PrintToString( AppTest::Texts( lines ) );
	EXPECT_NE( lines[0].text.find( "disk on fire" ), std::string::npos );
	EXPECT_EQ( lines[0].level, 3 );
	EXPECT_NE( lines[1].text.find( "disk warm" ), std::string::npos );
	EXPECT_EQ( lines[1].level, 2 );
	EXPECT_NE( lines[2].text.find( "impossible state" ), std::string::npos );
	EXPECT_EQ( lines[2].level, 3 );
}

TEST( EventRouting, AWheelTurnReachesTheWindowUnderThePointer ) {
	wxFrame *first = new wxFrame( nullptr, wxID_ANY, "First", wxPoint( 0, 0 ), wxSize( 300, 200 ) );
	wxFrame *second = new wxFrame( nullptr, wxID_ANY, "Second", wxPoint( 500, 0 ), wxSize( 300, 200 ) );
	wxPanel *focused = new wxPanel( first, 7101 );
	wxPanel *under = new wxPanel( second, 7102 );
	first->Show();
	second->Show();
	under->WarpPointer( 40, 40 );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return wxFindWindowAtPoint( wxGetMousePosition() ) == under; } ) )
		<< "the pointer never got over the second window";

	int firstCount = 0;
	int secondId = -1;
	wxObject *secondObject = nullptr;
	focused->Bind( wxEVT_MOUSEWHEEL, [&]( wxMouseEvent & ) { ++firstCount; } );
	under->Bind( wxEVT_MOUSEWHEEL, [&]( wxMouseEvent &event ) {
		secondId = event.GetId();
		secondObject = event.GetEventObject();
	} );
	wxMouseEvent wheel( wxEVT_MOUSEWHEEL );
	wheel.SetEventObject( focused );
	wheel.SetId( focused->GetId() );
	wheel.m_wheelRotation = 120;
	wheel.m_wheelDelta = 120;
	focused->GetEventHandler()->ProcessEvent( wheel );
	EXPECT_EQ( firstCount, 0 );
	EXPECT_EQ( secondId, 7102 );
	EXPECT_EQ( secondObject, under );

	// Over its own window the event takes its ordinary way.
	wxMouseEvent own( wxEVT_MOUSEWHEEL );
	own.SetEventObject( under );
	own.SetId( under->GetId() );
	secondId = -1;
	under->GetEventHandler()->ProcessEvent( own );
	EXPECT_EQ( secondId, 7102 );
	EXPECT_EQ( firstCount, 0 );
	first->Destroy();
	second->Destroy();
}

TEST( EventLoop, AnExceptionFromAnIdleHandlerIsLoggedAndTheLoopGoesOn ) {
	wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "Idle" );
	frame->Show();
	int idles = 0;
	wxGUIEventLoop loop;
	frame->Bind( wxEVT_IDLE, [&]( wxIdleEvent &event ) {
		if ( ++idles == 1 ) {
			wxWakeUpIdle(); // a second idle round, whatever else the display sends meanwhile
			throw std::runtime_error( "idle" );
		}
		event.RequestMore( false );
		loop.Exit( 0 );
	} );
	wxTimer guard;
	bool timedOut = false;
	guard.Bind( wxEVT_TIMER, [&]( wxTimerEvent & ) {
		timedOut = true;
		loop.Exit( 1 );
	} );
	guard.StartOnce( 20000 );
	AppTest::ClearLog();
	loop.Run();
	guard.Stop();
	EXPECT_FALSE( timedOut );
	EXPECT_GE( idles, 2 );
	std::vector<AppTest::LogLine> log = AppTest::TakeLog();
	ASSERT_EQ( AppTest::CountLog( log, "Exception in main loop!" ), 1u );
	EXPECT_EQ( log.front().level, 3 );
	frame->Destroy();

	wxGetApp().OnUnhandledException();
	log = AppTest::TakeLog();
	ASSERT_EQ( AppTest::CountLog( log, "Unhandled exception!" ), 1u );
	EXPECT_EQ( log.back().level, 3 );
}

// After the program's own shutdown the process ends with its code and its buffered output, however
// long a library's exit handler would wait (the GL driver's joins a thread of the lowest priority,
// which a machine with every core busy does not run).
TEST( ProcessEnd, ComesWithTheCodeAndTheOutputWhateverAnExitHandlerWaitsFor ) {
#if defined( __SANITIZE_ADDRESS__ ) || defined( __SANITIZE_THREAD__ )
	GTEST_SKIP() << "a sanitizer build ends through the exit handlers, where its reports are made";
#endif
	int out[2] = { -1, -1 };
	ASSERT_EQ( pipe( out ), 0 );
	const pid_t child = fork();
	ASSERT_GE( child, 0 );
	if ( child == 0 ) {
		dup2( out[1], STDOUT_FILENO );
		std::atexit( [] {
			for ( ;; ) {
				pause();
			}
		} );
		std::fputs( "the last line", stdout ); // held in the buffer until a flush
		VEndProcess( 3 );
	}
	close( out[1] );
	int status = 0;
	const bool ended = VGE::Test::WaitUntil( [&] { return waitpid( child, &status, WNOHANG ) == child; }, std::chrono::seconds( 30 ) );
	if ( !ended ) {
		kill( child, SIGKILL );
		waitpid( child, &status, 0 );
	}
	std::string text;
	char buffer[64];
	for ( ssize_t got = 0; ( got = read( out[0], buffer, sizeof( buffer ) ) ) > 0; ) {
		text.append( buffer, size_t( got ) );
	}
	close( out[0] );
	ASSERT_TRUE( ended ) << "the exit handler held the process";
	ASSERT_TRUE( WIFEXITED( status ) );
	EXPECT_EQ( WEXITSTATUS( status ), 3 );
	EXPECT_EQ( text, "the last line" );
}

} // namespace
} // namespace VGE
