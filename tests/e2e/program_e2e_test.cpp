// The program as a process in each of its modes: started from a root of its own on an X server
// of its own (program_harness.h), driven through XTest and judged by its exit, its main thread's
// log, its settings file and the X server's pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <wx/fileconf.h>
#include <wx/init.h>

#include "app/vprogramnames.h"
#include "app/vsettings.h"
#include "common/childprocess.h"
#include "common/inorder.h"
#include "common/runcommand.h"
#include "common/strictskip.h"
#include "common/tempfolder.h"
#include "common/waituntil.h"
#include "e2e/program_harness.h"

namespace VGE::E2E {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using Test::InOrder;

// The main thread's log records of the runs below the root, oldest first (log files are complete
// once the program has ended).
std::vector<std::string> MainLog( const ProgramHarness &program ) {
	std::vector<std::string> lines;
	for ( const LogRecord &record : program.Log() ) {
		if ( record.file.rfind( "Main Thread", 0 ) == 0 ) {
			lines.push_back( record.text );
		}
	}
	return lines;
}

size_t Count( const std::vector<std::string> &lines, const std::string &fragment ) {
	size_t count = 0;
	for ( const std::string &line : lines ) {
		count += line.find( fragment ) != std::string::npos;
	}
	return count;
}

std::string ReadFile( const fs::path &file ) {
	std::ifstream in( file, std::ios::binary );
	return std::string( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
}

class Program : public testing::Test {
protected:
	// An X server of the case's own (with openbox when the case needs a window manager).
	void Open( bool windowManager = false ) {
		harness = std::make_unique<ProgramHarness>( windowManager );
		ASSERT_TRUE( harness->IsReady() ) << "no X server or window manager";
	}

	void Launch( const std::vector<std::string> &arguments ) {
		if ( harness == nullptr ) {
			ASSERT_NO_FATAL_FAILURE( Open() );
		}
		ASSERT_TRUE( harness->Start( arguments ) );
	}

	// Ended by itself with exit code 0 within the limit.
	void ExpectCleanExit( seconds limit = seconds( 60 ) ) {
		Ending ending;
		ASSERT_TRUE( harness->WaitForEnd( limit, ending ) ) << "the program did not end";
		ASSERT_EQ( ending.signal, 0 ) << "ended by signal " << ending.signal;
		EXPECT_EQ( ending.exit, 0 );
	}

	fs::path Root() const { return harness->Root(); }

	std::unique_ptr<ProgramHarness> harness;
};

// A developer's desktop around the test program, as a session leaves it in the environment:
// folders of the user's own, a session bus, GTK's settings in dconf, and an openbox
// configuration of seven desktops. Restored when it goes.
class DevelopersDesktop {
public:
	DevelopersDesktop() {
		const fs::path &user = folder.Path();
		fs::create_directories( user / ".config" / "openbox" );
		std::ofstream( user / ".config" / "openbox" / "rc.xml" )
			<< "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
			   "<desktops><number>7</number></desktops>\n</openbox_config>\n";
		Set( "HOME", user );
		Set( "XDG_CONFIG_HOME", user / ".config" );
		Set( "XDG_DATA_HOME", user / ".local" / "share" );
		Set( "XDG_CACHE_HOME", user / ".cache" );
		Set( "XDG_STATE_HOME", user / ".local" / "state" );
		Set( "XDG_RUNTIME_DIR", user / "run" );
		Set( "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + ( user / "run" / "bus" ).string() );
		Set( "GSETTINGS_BACKEND", "dconf" );
	}
	~DevelopersDesktop() {
		for ( const auto &[name, value] : before ) {
			if ( value.has_value() ) {
				setenv( name.c_str(), value->c_str(), 1 );
			} else {
				unsetenv( name.c_str() );
			}
		}
	}
	DevelopersDesktop( const DevelopersDesktop & ) = delete;
	DevelopersDesktop &operator=( const DevelopersDesktop & ) = delete;

	const fs::path &User() const { return folder.Path(); }

private:
	void Set( const std::string &name, const fs::path &value ) {
		const char *was = std::getenv( name.c_str() );
		before.emplace_back( name, was != nullptr ? std::optional<std::string>( was ) : std::nullopt );
		setenv( name.c_str(), value.c_str(), 1 );
	}

	Test::TempFolder folder{ "velmor-user" };
	std::vector<std::pair<std::string, std::optional<std::string>>> before;
};

// The variables a running process was started with.
std::map<std::string, std::string> EnvironmentOf( pid_t process ) {
	std::map<std::string, std::string> variables;
	std::istringstream words( ReadFile( "/proc/" + std::to_string( process ) + "/environ" ) );
	for ( std::string word; std::getline( words, word, '\0' ); ) {
		const size_t equals = word.find( '=' );
		if ( equals != std::string::npos ) {
			variables[word.substr( 0, equals )] = word.substr( equals + 1 );
		}
	}
	return variables;
}

// Around the test, a developer's desktop: the case's window manager does not read the user's
// configuration (it keeps the system's count of desktops), and the program starts with HOME
// and every XDG folder below the case's own folder, no bus that leads to the user's and GTK's
// settings in memory, out of the user's store.
TEST_F( Program, TheDevelopersDesktopReachesNeitherTheWindowManagerNorTheProgram ) {
	const DevelopersDesktop desktop;
	ASSERT_NO_FATAL_FAILURE( Open( true ) );
	std::string desktops;
	ASSERT_TRUE( harness->WaitFor(
		[&] {
		return VGE::Test::RunCommand( "DISPLAY=" + harness->DisplayName() + " xdotool get_num_desktops 2>/dev/null", desktops ) == 0 &&
			   std::atoi( desktops.c_str() ) > 0;
		},
		seconds( 30 ) ) )
		<< "openbox set no count of desktops";
	EXPECT_NE( std::atoi( desktops.c_str() ), 7 ) << "openbox read the user's configuration";

	ASSERT_NO_FATAL_FAILURE( Launch( { "-configure" } ) );
	ASSERT_NE( harness->WaitForWindow( "Configurations", seconds( 30 ) ), 0ul ) << "the dialog never showed";
	const std::map<std::string, std::string> seen = EnvironmentOf( harness->Process() );
	const std::string own = Root().parent_path().string() + "/";
	for ( const char *name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR" } ) {
		const auto found = seen.find( name );
		ASSERT_NE( found, seen.end() ) << name << " is not set";
		EXPECT_EQ( found->second.rfind( own, 0 ), 0u ) << name << "=" << found->second << " lies outside the case's folder " << own;
	}
	const auto bus = seen.find( "DBUS_SESSION_BUS_ADDRESS" );
	if ( bus != seen.end() ) {
		EXPECT_EQ( bus->second.find( desktop.User().string() ), std::string::npos ) << "the program was given the user's bus";
	}
	const auto settings = seen.find( "GSETTINGS_BACKEND" );
	EXPECT_TRUE( settings != seen.end() && settings->second == "memory" ) << "GTK's settings may go to the user's store";
}

TEST_F( Program, ConfigureSurvivesCtrlCAndEscapeCancelsIt ) {
	ASSERT_NO_FATAL_FAILURE( Launch( { "-configure" } ) );
	const unsigned long window = harness->WaitForWindow( "Configurations", seconds( 30 ) );
	ASSERT_NE( window, 0ul ) << "the dialog never showed";

	// Ctrl+C is reported as handled: the dialog stays.
	ASSERT_TRUE( harness->Signal( SIGINT ) );
	EXPECT_EQ( harness->WaitForWindow( "Configurations", seconds( 30 ) ), window );

	// A key press through XTest, as a user's.
	harness->Activate( window );
	ASSERT_TRUE( harness->WaitFor( [&] { return harness->HasFocus( window ); }, seconds( 30 ) ) );
	harness->Key( "Escape" );
	ASSERT_NO_FATAL_FAILURE( ExpectCleanExit() );

	const std::vector<std::string> log = MainLog( *harness );
	EXPECT_TRUE( InOrder( log, { "App directory is " + Root().string() + ".", "Root directory is " + Root().string() + ".",
								   "Initializing VelmorCoreApp.", "Starting configuration dialog.", "Finishing configuration dialog.",
								   "Exiting VelmorCoreApp.", "Finished main unloading procedures." } ) )
		<< testing::PrintToString( log );

	// Cancelled: the store holds the defaults that loading recorded, read as the program reads it.
	wxInitializer toolkit;
	ASSERT_TRUE( toolkit.IsOk() );
	wxFileConfig file( wxEmptyString, wxEmptyString, ( Root() / "config" / ( std::string( kProgramAppName ) + ".conf" ) ).string(),
		wxEmptyString, wxCONFIG_USE_LOCAL_FILE );
	VSettings stored( &file );
	EXPECT_EQ( stored.ReadString( "VelmorCoreApp/Physics/", "" ), "PhysX" );
	EXPECT_EQ( stored.ReadString( "VelmorCoreApp/Renderer/", "" ), "DirectX 11" );
	EXPECT_EQ( stored.ReadLong( "VClientWnd/ScreenWidth", 0 ), 1280 );
	EXPECT_EQ( stored.ReadLong( "VClientWnd/ScreenHeight", 0 ), 720 );
	EXPECT_EQ( stored.ReadLong( "VClientWnd/ScreenDepth", 0 ), 32 );
	EXPECT_EQ( stored.ReadLong( "VClientWnd/ScreenRefresh", 0 ), 75 );
	EXPECT_TRUE( stored.Has( "VClientWnd/AdapterName" ) );
	EXPECT_FALSE( stored.ReadBool( "VClientWnd/IsFullScreen", true ) );
	EXPECT_FALSE( stored.ReadBool( "VClientWnd/IsVerticalSync", true ) );
}

// The configuration dialog holds nothing the user was not asked about: the terminal closing
// ends it at once, as it always did (the editor asks first, editor_saves_e2e_test.cpp).
TEST_F( Program, HangupEndsTheConfigureDialogAtOnce ) {
	ASSERT_NO_FATAL_FAILURE( Launch( { "-configure" } ) );
	ASSERT_NE( harness->WaitForWindow( "Configurations", seconds( 30 ) ), 0ul ) << "the dialog never showed";
	ASSERT_TRUE( harness->Signal( SIGHUP ) );
	Ending ending;
	ASSERT_TRUE( harness->WaitForEnd( seconds( 30 ), ending ) ) << "the dialog stayed";
	EXPECT_EQ( ending.signal, SIGHUP );
}

// The client with its real back ends: the loop runs until Alt+F4 reaches the frame's
// accelerator (no window manager runs on the case's server). As a user would, the case clicks
// the view first: that gives it the keyboard focus.
TEST_F( Program, ClientRunsUntilAltF4 ) {
	ASSERT_NO_FATAL_FAILURE( Launch( { "-mod", "Demo" } ) );
	const unsigned long window = harness->WaitForWindow( "Client", seconds( 30 ) );
	ASSERT_NE( window, 0ul ) << "the client never showed";
	harness->Activate( window );
	ASSERT_TRUE( harness->WaitFor( [&] { return harness->HasFocus( window ); }, seconds( 30 ) ) );
	const Area client = harness->Geometry( window );
	harness->Click( client.x + 200, client.y + 200 );
	harness->Key( "alt+F4" );
	ASSERT_NO_FATAL_FAILURE( ExpectCleanExit() );
	const std::vector<std::string> log = MainLog( *harness );
	EXPECT_TRUE( InOrder( log, { "Initializing VelmorCoreApp.", "Client window created and set as top window.", "Exiting VelmorCoreApp.",
								   "Finished main unloading procedures." } ) )
		<< testing::PrintToString( log );
	EXPECT_EQ( Count( log, "Task processor 3 created" ), 1u );
}

TEST_F( Program, ServerStartsAndEnds ) {
	ASSERT_NO_FATAL_FAILURE( Launch( { "-server" } ) );
	ASSERT_NO_FATAL_FAILURE( ExpectCleanExit() );
	EXPECT_TRUE( InOrder( MainLog( *harness ), { "Initializing VelmorCoreApp.", "Server created successfully.", "Exiting VelmorCoreApp.",
												   "Finished main unloading procedures." } ) );
}

// What the program wrote to each of its streams, and its end.
struct Streams {
	std::string out;
	std::string errors;
	Ending ending;
	bool ended = false;
};

// The program run as a terminal runs it, in the case's root with the display given (empty: none),
// its two streams kept apart; killed if it has not ended within a minute.
Streams RunApart( const ProgramHarness &harness, const std::vector<std::string> &arguments, const std::string &display ) {
	std::vector<std::string> words = { "env" };
	for ( const auto &[name, value] : harness.ProgramEnvironment() ) {
		words.push_back( name + "=" + ( name == "DISPLAY" ? display : value ) );
	}
	words.push_back( ( harness.Root() / "bin64" / "Velmorx64m" ).string() );
	words.insert( words.end(), arguments.begin(), arguments.end() );
	std::vector<std::string> environment;
	for ( char **entry = environ; *entry != nullptr; ++entry ) {
		environment.emplace_back( *entry );
	}
	const fs::path out = harness.Root() / "stdout.txt";
	const fs::path errors = harness.Root() / "stderr.txt";
	pid_t pid = Test::StartChild( words, environment, { out.string(), ( harness.Root() / "bin64" ).string(), -1, errors.string() } );
	Test::ChildGuard guard( pid );
	Streams streams;
	int status = 0;
	streams.ended = pid > 0 && Test::WaitUntil( [&] { return waitpid( pid, &status, WNOHANG ) == pid; }, seconds( 60 ) );
	if ( streams.ended ) {
		pid = -1;
		streams.ending = Ending{ WIFEXITED( status ) ? WEXITSTATUS( status ) : -1, WIFSIGNALED( status ) ? WTERMSIG( status ) : 0 };
	}
	streams.out = ReadFile( out );
	streams.errors = ReadFile( errors );
	return streams;
}

// The switches asked for: listed on standard output alone, each with a line that says what it
// does and in the form the usage line gives it, whether there is a display or not; the program
// starts nothing else, so it neither reports a missing display nor makes a log folder.
TEST_F( Program, HelpListsEverySwitchWithItsUseOnStandardOutputAlone ) {
	ASSERT_NO_FATAL_FAILURE( Open() );
	for ( const bool display : { false, true } ) {
		SCOPED_TRACE( display ? "with a display" : "without a display" );
		const Streams run = RunApart( *harness, { "-h" }, display ? harness->DisplayName() : "" );
		ASSERT_TRUE( run.ended ) << "the program did not end";
		EXPECT_EQ( run.ending.signal, 0 );
		EXPECT_EQ( run.ending.exit, 0 );
		EXPECT_EQ( run.errors, "" );
		EXPECT_FALSE( fs::exists( Root() / "bin64" / "Logs" ) ) << "a log folder was made";
		EXPECT_EQ( run.out.rfind( "Usage: Velmorx64m ", 0 ), 0u ) << run.out;
		const std::string usage = run.out.substr( 0, run.out.find( '\n' ) );
		for ( const char *entry :
			{ "-h", "--verbose", "-client", "-editor", "-server", "-configure", "-fullscreen", "-map <str>", "-mod <str>" } ) {
			EXPECT_NE( usage.find( std::string( "[" ) + entry + "]" ), std::string::npos ) << entry << " is not in: " << usage;
			const size_t line = run.out.find( std::string( "\n  " ) + entry );
			ASSERT_NE( line, std::string::npos ) << entry << " is not listed in: " << run.out;
			const size_t end = run.out.find( '\n', line + 1 );
			std::string rest = run.out.substr( line + 3 + strlen( entry ), end - line - 3 - strlen( entry ) );
			// "-h, --help" names the same switch twice
			if ( rest.rfind( ", --help", 0 ) == 0 ) {
				rest.erase( 0, 8 );
			}
			ASSERT_TRUE( !rest.empty() && std::isspace( static_cast<unsigned char>( rest[0] ) ) ) << entry << " is listed as: " << rest;
			EXPECT_NE( rest.find_first_not_of( " \t" ), std::string::npos ) << entry << " has no description";
		}
	}
}

// A command line the parser refuses is answered as -h is, before anything starts: its reason
// and then the very list -h prints, on the error stream alone, whether there is a display or not;
// no toolkit error, no log folder, and the program ends with exit code 0.
TEST_F( Program, ARefusedCommandLineIsNamedWithTheSwitchesOnTheErrorStreamAlone ) {
	ASSERT_NO_FATAL_FAILURE( Open() );
	const Streams help = RunApart( *harness, { "-h" }, "" );
	ASSERT_EQ( help.out.rfind( "Usage: Velmorx64m ", 0 ), 0u ) << help.out;
	struct Case {
		std::vector<std::string> arguments;
		std::string reason;
	};
	const Case cases[] = {
		{ { "-frobnicate" }, "Unknown option 'frobnicate'" },
		{ { "-editor", "-map" }, "Option 'map' requires a value." },
		{ { "-server", "/data/Maps/Default.vmap" }, "Unexpected parameter '/data/Maps/Default.vmap'" },
		{ { "--client" }, "Unknown long option 'client'" },
	};
	for ( const Case &c : cases ) {
		for ( const bool display : { false, true } ) {
			SCOPED_TRACE( testing::PrintToString( c.arguments ) + ( display ? " with a display" : " without a display" ) );
			const Streams run = RunApart( *harness, c.arguments, display ? harness->DisplayName() : "" );
			ASSERT_TRUE( run.ended ) << "the program did not end";
			EXPECT_EQ( run.ending.signal, 0 );
			EXPECT_EQ( run.ending.exit, 0 );
			EXPECT_EQ( run.out, "" );
			EXPECT_EQ( run.errors, c.reason + "\n" + help.out );
			EXPECT_FALSE( fs::exists( Root() / "bin64" / "Logs" ) ) << "a log folder was made";
			fs::remove_all( Root() / "bin64" / "Logs" ); // each run judged alone
		}
	}
}

// The editor mode under a window manager, from start to Alt+F4.
TEST_F( Program, EditorModeStartsAndAltF4EndsIt ) {
	ASSERT_NO_FATAL_FAILURE( Open( true ) );
	ASSERT_NO_FATAL_FAILURE( Launch( { "-editor" } ) );
	const unsigned long window = harness->WaitForWindow( "Editor", seconds( 60 ) );
	ASSERT_NE( window, 0ul ) << "the editor never showed";

	// Alt+F4 through XTest, once the frame is the active window: the window manager asks it to
	// close. A press before that would reach whatever had the focus.
	ASSERT_TRUE( harness->WaitFor(
		[&] {
		harness->Activate( window );
		return harness->ActiveWindow() == window;
		},
		seconds( 30 ) ) )
		<< "the editor's frame never became the active window";
	harness->Key( "alt+F4" );
	ASSERT_NO_FATAL_FAILURE( ExpectCleanExit() );
	const std::vector<std::string> log = MainLog( *harness );
	EXPECT_TRUE( InOrder(
		log, { "Editor window created and set as top window.", "Exiting VelmorCoreApp.", "Finished main unloading procedures." } ) )
		<< testing::PrintToString( log );
	// The frame stored its placement on the way out.
	EXPECT_NE( ReadFile( Root() / "config" / ( std::string( kProgramAppName ) + ".conf" ) ).find( "[VEditorWnd]" ), std::string::npos );
}

// Colours of the pixels in a square around a point: a drawn scene has many, an empty window few.
size_t Colours( const Picture &picture, int centreX, int centreY, int half ) {
	std::set<uint32_t> seen;
	for ( int y = std::max( 0, centreY - half ); y < std::min( picture.height, centreY + half ); ++y ) {
		for ( int x = std::max( 0, centreX - half ); x < std::min( picture.width, centreX + half ); ++x ) {
			const uint8_t *p = picture.At( x, y );
			seen.insert( uint32_t( p[0] ) << 16 | uint32_t( p[1] ) << 8 | p[2] );
		}
	}
	return seen.size();
}

// The editor on the default map; no window manager runs, so Alt+F4 reaches the page's
// accelerator.
TEST( MapEditorEndToEnd, ProgramOpensTheMapDrawsAndEndsOnAltF4 ) {
	ProgramHarness harness;
	ASSERT_TRUE( harness.IsReady() ) << "no X server";
	// A small frame keeps the software renderer's frames short.
	fs::create_directories( harness.Root() / "config" );
	std::ofstream( harness.Root() / "config" / ( std::string( kProgramAppName ) + ".conf" ) )
		<< "[VEditorWnd]\nx=0\ny=0\nwidth=1000\nheight=700\nmaximize=0\n";
	ASSERT_TRUE( harness.Start( { "-editor", "-map", "/data/Maps/Default.vmap" } ) );
	const unsigned long window = harness.WaitForWindow( "Editor", seconds( 60 ) );
	ASSERT_NE( window, 0ul ) << "the editor never showed";

	// The first frame: the middle of the map explorer (the window's centre) shows a scene. The
	// start compiles the helpers' shaders in software: on a loaded machine it takes a while.
	bool noRenderer = false;
	const bool drawn = harness.WaitFor(
		[&] {
		noRenderer = harness.WaitForLog( "No renderer could be started", Milliseconds( 0 ), 3 );
		const Picture view = harness.Grab( window );
		return noRenderer || ( !view.IsEmpty() && Colours( view, view.width / 2, view.height / 2, 40 ) > 20 );
		},
		seconds( 120 ) );
	if ( noRenderer ) {
		VELMOR_SKIP_UNLESS_STRICT() << "the renderer cannot start here";
	}
	EXPECT_TRUE( drawn ) << "no scene in the editor's view";

	// Alt+F4 through XTest, once the frame has the keyboard focus; a click into the view gives
	// the view the focus, as a user's would.
	const Area client = WaitForSteadyGeometry( harness, window, seconds( 1 ), seconds( 120 ) );
	ASSERT_GT( client.width, 0 ) << "the frame was never placed";
	harness.Click( client.x + client.width / 2, client.y + client.height / 2 );
	ASSERT_TRUE( harness.WaitFor(
		[&] {
		harness.Activate( window );
		return harness.HasFocus( window );
		},
		seconds( 30 ) ) )
		<< "the editor's frame never had the focus";
	harness.Key( "alt+F4" );
	Ending ending;
	ASSERT_TRUE( harness.WaitForEnd( seconds( 60 ), ending ) ) << "the editor did not end on Alt+F4";
	ASSERT_EQ( ending.signal, 0 ) << "ended by signal " << ending.signal;
	EXPECT_EQ( ending.exit, 0 );
	const std::vector<std::string> log = MainLog( harness );
	EXPECT_TRUE( InOrder( log, { "Editor window created and set as top window.", "World map loaded.", "Exiting VelmorCoreApp.",
								   "Finished main unloading procedures." } ) )
		<< testing::PrintToString( log );
}

// A map named at the start that cannot be opened: the editor's load-failure box names it,
// answering it leaves the editor with no page of the map (so no Save can write an empty scene over
// it), and the file is left as it was. A path that names no map below "/data/" gets the same box,
// which also says how a map is named.
// clang-format off
struct EditorBadMap {
	const char *name;
	const char *path;                         // on the command line
	const char *file;                         // below the root: the file that must stay as it was
	bool damaged;                             // the file is written damaged first
	const char *namedAs;                      // how the box's text goes on after the path; null: nothing more
};
// clang-format on

class MapEditorBadMap : public testing::TestWithParam<EditorBadMap> {};

TEST_P( MapEditorBadMap, AMapThatCannotOpenIsNamedInABoxAndNothingOfItOpens ) {
	const EditorBadMap &bad = GetParam();
	ProgramHarness harness( true );
	ASSERT_TRUE( harness.IsReady() ) << "no X server";
	fs::create_directories( harness.Root() / "config" );
	std::ofstream( harness.Root() / "config" / ( std::string( kProgramAppName ) + ".conf" ) )
		<< "[VEditorWnd]\nx=0\ny=0\nwidth=1000\nheight=700\nmaximize=0\n";
	const fs::path file = harness.Root() / bad.file;
	if ( bad.damaged ) {
		std::ofstream( file, std::ios::binary ) << DamagedDefaultMap();
	}
	const std::string before = ReadFile( file );
	ASSERT_FALSE( before.empty() );
	ASSERT_TRUE( harness.Start( { "-editor", "-map", bad.path } ) );

	const unsigned long box = harness.WaitForWindow( "Velmor Game Engine", seconds( 120 ) );
	ASSERT_NE( box, 0ul ) << "no box: " << testing::PrintToString( ErrorTexts( harness ) );
	EXPECT_TRUE( harness.WaitForPicture(
		box, []( const Picture &picture ) { return picture.Spread() > 8.0; }, seconds( 30 ) ) )
		<< "the box shows nothing";
	// a file that did not read is named with its place on disk and why
	const std::string text = std::string( "Failed to load world map " ) + bad.path +
							 ( bad.namedAs != nullptr ? std::string( "." ) + bad.namedAs : " (" + file.string() + ": " );
	EXPECT_TRUE( harness.WaitForLog( text, seconds( 10 ), 3 ) ) << testing::PrintToString( ErrorTexts( harness ) );
	if ( bad.damaged ) {
		EXPECT_TRUE( harness.WaitForLog( "Damaged.vmap at offset ", seconds( 10 ), 3 ) ) << testing::PrintToString( ErrorTexts( harness ) );
	}
	ASSERT_TRUE( harness.Activate( box ) ) << "the box never had the keyboard";
	harness.Key( "Return" );
	EXPECT_TRUE( harness.WaitFor( [&] { return !harness.HasWindow( "Velmor Game Engine" ); }, seconds( 10 ) ) ) << "the box stayed";

	// openbox acts on Alt+F4 for its active window, which it sets once it has dealt with the box
	// that went: on a busy machine that is after the box is off the screen
	const unsigned long window = harness.WaitForWindow( "Editor", seconds( 30 ) );
	ASSERT_NE( window, 0ul ) << "no editor frame after the box";
	ASSERT_TRUE( harness.Activate( window ) ) << "the editor's frame never had the keyboard";
	harness.Key( "ctrl+s" );
	harness.Key( "alt+F4" );
	Ending ending;
	ASSERT_TRUE( harness.WaitForEnd( seconds( 60 ), ending ) ) << "the editor did not end on Alt+F4";
	EXPECT_EQ( ending.signal, 0 );
	EXPECT_EQ( ending.exit, 0 );
	const std::vector<std::string> log = MainLog( harness );
	EXPECT_EQ( std::count( log.begin(), log.end(), std::string( "World map loaded." ) ), 0 ) << testing::PrintToString( log );
	EXPECT_EQ( ReadFile( file ), before ) << "the map's file was written over";
}

INSTANTIATE_TEST_SUITE_P( Maps, MapEditorBadMap,
	testing::Values( EditorBadMap{ "Damaged", "/data/Maps/Damaged.vmap", "data/Maps/Damaged.vmap", true, nullptr },
		EditorBadMap{ "Refused", "Maps/Default.vmap", "data/Maps/Default.vmap", false,
			"\nA map is named by its path below /data/, without \"..\": for example /data/Maps/Default.vmap." } ),
	[]( const testing::TestParamInfo<EditorBadMap> &info ) { return std::string( info.param.name ); } );

// Started where the root holds no data folder, the editor has nothing to open: a box names the
// folder on disk and the system's reason, and the editor stays until it is closed.
TEST( MapEditorWithoutData, ABoxNamesTheDataFolderOnDiskAndWhy ) {
	ProgramHarness harness( true );
	ASSERT_TRUE( harness.IsReady() ) << "no X server";
	fs::remove_all( harness.Root() / "data" );
	ASSERT_TRUE( harness.Start( { "-editor" } ) );

	const unsigned long box = harness.WaitForWindow( "Velmor Game Engine", seconds( 120 ) );
	ASSERT_NE( box, 0ul ) << "no box: " << testing::PrintToString( ErrorTexts( harness ) );
	EXPECT_TRUE( harness.WaitForPicture(
		box, []( const Picture &picture ) { return picture.Spread() > 8.0; }, seconds( 30 ) ) )
		<< "the box shows nothing";
	EXPECT_TRUE( harness.WaitForLog(
		"Failed to open the data folder /data/ (" + ( harness.Root() / "data" ).string() + ": No such file or directory).", seconds( 10 ),
		3 ) )
		<< testing::PrintToString( ErrorTexts( harness ) );
	harness.SaveScreen( ProgramHarness::ShotFile( ".box.png" ) );
	ASSERT_TRUE( harness.Activate( box ) ) << "the box never had the keyboard";
	harness.Key( "Return" );
	EXPECT_TRUE( harness.WaitFor( [&] { return !harness.HasWindow( "Velmor Game Engine" ); }, seconds( 10 ) ) ) << "the box stayed";
	const unsigned long window = harness.WaitForWindow( "Editor", seconds( 30 ) );
	ASSERT_NE( window, 0ul ) << "no editor frame after the box";
	ASSERT_TRUE( harness.Activate( window ) );
	harness.Key( "alt+F4" );
	Ending ending;
	ASSERT_TRUE( harness.WaitForEnd( seconds( 60 ), ending ) ) << "the editor did not end on Alt+F4";
	EXPECT_EQ( ending.signal, 0 );
}

} // namespace
} // namespace VGE::E2E
