/*
 * Supplies the fixture and the program entry for the Boids module tests. The fixture opens a world
 * on a scratch folder, without renderer or physics, and runs its queued tasks on the calling
 * thread when a test asks. The entry starts the GUI toolkit once around all tests and turns its
 * warnings and failed asserts into test failures.
 */
#include "boids_test_util.h"

#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/log.h>

#include "common/failureshot.h"
#include "common/wxpump.h"
#include "engine/scene/vrefobj.h"

namespace VModBoids::Test {

void BoidsFixture::SetUp() {
	CoreLogFixture::SetUp();
	world.Reset( new VWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>() ) );
	// The lambda reads the fixture's clock member at each call, so a test moves the world's time
	// by changing that member.
	world->SetClock( VWorld::Clock( [this]() { return clock; } ) );
}

void BoidsFixture::TearDown() {
	world->StopTaskProcessors();
	world.Release();
	CoreLogFixture::TearDown();
}

void BoidsFixture::WriteAssets() {
	const std::string command = std::string( VBOIDSASSETS ) + " '" + root.Path().string() + "'";
	ASSERT_EQ( std::system( command.c_str() ), 0 ) << command;
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// limit of zero. The world is updated only in passes that find no worker task to run.
bool BoidsFixture::RunWorldUntil( const std::function<bool()> &condition, std::chrono::milliseconds limit ) {
	const auto deadline = std::chrono::steady_clock::now() + limit;
	while ( !condition() ) {
		if ( std::chrono::steady_clock::now() >= deadline ) {
			return false;
		}
		world->RunMainTasks();
		if ( !world->RunWorkerTask() ) {
			world->Update();
		}
	}
	return true;
}

void BoidsFixture::RunWorldTasks() {
	while ( world->RunWorkerTask() ) {
	}
}

bool BoidsFixture::PumpUntil( const std::function<bool()> &condition, std::chrono::milliseconds limit ) {
	return VGE::Test::PumpToolkitUntil( condition, limit );
}

size_t BoidsFixture::CountButterflies( const VStrongRef<VWorldMap> &map ) {
	size_t count = 0;
	map->ForEachDescendant( [&count]( const VStrongRef<VBasicObj> &object ) {
		// The class must match exactly, and rfind from position 0 accepts only names that begin
		// with the prefix.
		count += object->GetClassId() == VRefObj::ClassId() && WorldTest::Utf8( object->GetName() ).rfind( "Boid", 0 ) == 0 ? 1 : 0;
	} );
	return count;
}

VMsgHandler::Source BoidsFixture::SourceOf( VRenderingContext *context ) {
	return VMsgHandler::Source( GetSelfRef<VGeneralObj>( context ) );
}

} // namespace VModBoids::Test

// Toolkit warnings and errors fail the running test.
namespace {
class FailingLog : public wxLog {
protected:
	void DoLogTextAtLevel( wxLogLevel level, const wxString &message ) override {
		// Smaller levels are more severe: errors (1) and warnings (2) fail the test, plain
		// messages (3) do not.
		if ( level <= wxLOG_Warning ) {
			ADD_FAILURE() << "toolkit log: " << message.utf8_str().data();
		}
	}
};
} // namespace

// The toolkit runs on the X server of the test command with GDK's X11 back end; listing the
// cases (CTest's discovery) needs no X server.
int main( int argc, char **argv ) {
	testing::InitGoogleTest( &argc, argv );
	if ( testing::GTEST_FLAG( list_tests ) ) {
		return RUN_ALL_TESTS();
	}
	VGE::Test::TakeScreenshotsOnFailure( argv[0] );
	// Set before the toolkit starts, since GDK picks its back end while it initialises.
	setenv( "GDK_BACKEND", "x11", 1 );
	setenv( "LC_ALL", "C", 1 );
	setlocale( LC_ALL, "C" );
	if ( getenv( "DISPLAY" ) == nullptr ) {
		fprintf( stderr, "the Boids module tests open real windows: run them under xvfb-run (DISPLAY is not set)\n" );
		return 1;
	}
	wxApp::SetInstance( new wxApp() );
	int toolkitArgc = 1;
	char *toolkitArgv[] = { argv[0], nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		fprintf( stderr, "the GUI toolkit did not start\n" );
		return 1;
	}
	// Starting the toolkit can change the locale, so the decimal point is fixed again for number
	// parsing and printing.
	setlocale( LC_NUMERIC, "C" );
	// SetActiveTarget hands back the previous target, which the caller then owns and must delete.
	delete wxLog::SetActiveTarget( new FailingLog() );
	wxSetAssertHandler( []( const wxString &file, int line, const wxString &, const wxString &condition, const wxString &message ) {
		ADD_FAILURE() << "toolkit assert at " << file.utf8_str().data() << ":" << line << ": " << condition.utf8_str().data() << " "
					  << message.utf8_str().data();
	} );
	const int result = RUN_ALL_TESTS();
	wxEntryCleanup();
	return result;
}
