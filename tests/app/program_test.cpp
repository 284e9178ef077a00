// The program as a process, started from a temporary root's bin64 on the test's X server.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/fileconf.h>

#include "app/app_test_rig.h"
#include "app/vprogramnames.h"
#include "app/vsettings.h"
#include "common/childprocess.h"
#include "common/tempfolder.h"

namespace VGE {
namespace {

namespace fs = std::filesystem;

class Program : public testing::Test {
protected:
	void SetUp() override {
		ASSERT_FALSE( root.Path().empty() );
		fs::create_directories( root.Path() / "bin64" );
		fs::create_directories( root.Path() / "config" );
		fs::copy_file( VELMOR_PROGRAM_PATH, root.Path() / "bin64" / "Velmorx64m" );
	}
	void TearDown() override { VGE::Test::EndChild( pid ); }

	void Launch( const std::vector<std::string> &arguments ) {
		pid = AppTest::StartProgram( root.Path(), arguments );
		ASSERT_GE( pid, 0 );
	}

	// The exit status once the program ended; fails the test when it does not end in time.
	int WaitForExit( std::chrono::seconds limit = std::chrono::seconds( 60 ) ) {
		const auto deadline = std::chrono::steady_clock::now() + limit;
		int status = 0;
		while ( waitpid( pid, &status, WNOHANG ) == 0 ) {
			if ( std::chrono::steady_clock::now() >= deadline ) {
				ADD_FAILURE() << "the program did not end";
				return -1;
			}
			std::this_thread::sleep_for( std::chrono::milliseconds( 20 ) );
		}
		VGE::Test::EndChildGroup( pid );
		pid = -1;
		return status;
	}

	bool Running() { return pid > 0 && waitpid( pid, nullptr, WNOHANG ) == 0; }

	// The main thread's log records of the one run below the root.
	std::vector<std::string> MainLog() { return AppTest::ProgramMainLog( root.Path() ); }

	static size_t Count( const std::vector<std::string> &lines, const std::string &fragment ) {
		size_t count = 0;
		for ( const std::string &line : lines ) {
			count += line.find( fragment ) != std::string::npos;
		}
		return count;
	}

	static std::string Run( const std::string &command ) { return AppTest::RunCommand( command ); }

	// The X window of the program's visible top-level window with that title.
	std::string FindWindow( const std::string &title ) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 30 );
		while ( std::chrono::steady_clock::now() < deadline && Running() ) {
			std::istringstream ids( Run( "xdotool search --onlyvisible --pid " + std::to_string( pid ) + " --name '^" + title + "$' 2>/dev/null" ) );
			std::string id;
			if ( ids >> id ) {
				return id;
			}
			std::this_thread::sleep_for( std::chrono::milliseconds( 50 ) );
		}
		return std::string();
	}

	VGE::Test::TempFolder root{ "velmor-program" };
	pid_t pid = -1;
};

TEST_F( Program, ConfigureSurvivesCtrlCAndEscapeCancelsIt ) {
	Launch( { "-configure" } );
	const std::string window = FindWindow( "Configurations" );
	ASSERT_FALSE( window.empty() ) << "the dialog never showed";

	// Ctrl+C is reported as handled: the dialog stays.
	ASSERT_EQ( kill( pid, SIGINT ), 0 );
	EXPECT_EQ( FindWindow( "Configurations" ), window );

	// A key press through XTest, as a user's.
	Run( "xdotool windowfocus " + window + " key Escape" );
	const int status = WaitForExit();
	ASSERT_TRUE( WIFEXITED( status ) ) << "ended by signal " << ( WIFSIGNALED( status ) ? WTERMSIG( status ) : 0 );
	EXPECT_EQ( WEXITSTATUS( status ), 0 );

	const std::vector<std::string> log = MainLog();
	EXPECT_TRUE( AppTest::InOrder( log, { "App directory is " + root.Path().string() + ".", "Root directory is " + root.Path().string() + ".",
								 "Initializing VelmorCoreApp.", "Starting configuration dialog.", "Finishing configuration dialog.",
								 "Exiting VelmorCoreApp.", "Finished main unloading procedures." } ) )
		<< testing::PrintToString( log );

	// Cancelled: the store holds the defaults that loading recorded.
	wxFileConfig file( wxEmptyString, wxEmptyString, ( root.Path() / "config" / ( std::string( kProgramAppName ) + ".conf" ) ).string(),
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

// The client with its real back ends and no module: the loop runs until Alt+F4 reaches the
// frame's accelerator (no window manager runs on the test's server). As a user would, the
// test clicks the view first: that gives it the keyboard focus.
TEST_F( Program, ClientRunsUntilAltF4 ) {
	Launch( { "-mod", "Bogus" } );
	const std::string window = FindWindow( "Client" );
	ASSERT_FALSE( window.empty() ) << "the client never showed";
	Run( "xdotool windowfocus --sync " + window + " mousemove --window " + window + " 200 200 click 1 key alt+F4" );
	const int status = WaitForExit();
	ASSERT_TRUE( WIFEXITED( status ) ) << "ended by signal " << ( WIFSIGNALED( status ) ? WTERMSIG( status ) : 0 );
	EXPECT_EQ( WEXITSTATUS( status ), 0 );
	const std::vector<std::string> log = MainLog();
	EXPECT_TRUE( AppTest::InOrder( log, { "Initializing VelmorCoreApp.", "Client window created and set as top window.", "Exiting VelmorCoreApp.",
								 "Finished main unloading procedures." } ) )
		<< testing::PrintToString( log );
	EXPECT_EQ( Count( log, "Task processor 3 created" ), 1u );
}

TEST_F( Program, ServerStartsAndEnds ) {
	Launch( { "-server" } );
	const int status = WaitForExit();
	ASSERT_TRUE( WIFEXITED( status ) );
	EXPECT_EQ( WEXITSTATUS( status ), 0 );
	EXPECT_TRUE( AppTest::InOrder( MainLog(), { "Initializing VelmorCoreApp.", "Server created successfully.", "Exiting VelmorCoreApp.",
									   "Finished main unloading procedures." } ) );
}

TEST_F( Program, HelpAndUnknownSwitchesExitCleanly ) {
	for ( const char *argument : { "-h", "-nosuchswitch" } ) {
		SCOPED_TRACE( argument );
		fs::remove_all( root.Path() / "bin64" / "Logs" );
		Launch( { argument } );
		const int status = WaitForExit();
		ASSERT_TRUE( WIFEXITED( status ) );
		EXPECT_EQ( WEXITSTATUS( status ), 0 );
		const std::vector<std::string> log = MainLog();
		EXPECT_EQ( Count( log, "Initializing VelmorCoreApp." ), 0u );
		EXPECT_EQ( Count( log, "Exiting VelmorCoreApp." ), 1u );
		EXPECT_EQ( Count( log, "Finished main unloading procedures." ), 1u );
		std::ifstream output( root.Path() / "output.txt" );
		std::stringstream text;
		text << output.rdbuf();
		EXPECT_NE( text.str().find( "Usage" ), std::string::npos ) << text.str();
	}
}

} // namespace
} // namespace VGE
