// The editor under a window manager (openbox on an X server of its own, see tests/with_display.sh --wm):
// a maximised frame's placement, and the program's editor mode from start to Alt+F4.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/app_test_rig.h"
#include "app/vsettings.h"
#include "common/childprocess.h"
#include "common/tempfolder.h"
#include "editor/shell/veditorwnd.h"

namespace VGE {
namespace {

namespace fs = std::filesystem;

// The window manager may keep a mapped frame where it placed it rather than where the frame
// asked to go (50, 60), and the toolkit learns the final position only later: the stored
// position is the one asked for or the one the toolkit reported before the frame was maximised.
bool StoredAt( const VSettings &settings, const wxPoint &reported ) {
	const wxPoint stored( settings.ReadLong( "VEditorWnd/x", -1 ), settings.ReadLong( "VEditorWnd/y", -1 ) );
	if ( stored == reported || stored == wxPoint( 50, 60 ) ) {
		return true;
	}
	ADD_FAILURE() << "stored at " << stored.x << "," << stored.y << ", reported " << reported.x << "," << reported.y;
	return false;
}

class Managed : public testing::Test {
protected:
	void SetUp() override { AppTest::FreshStore(); }
	void TearDown() override {
		if ( frame.get() != nullptr ) {
			frame->Destroy();
		}
		EXPECT_TRUE( AppTest::PumpUntil( [] { return wxTopLevelWindows.IsEmpty(); } ) );
		AppTest::FreshStore();
	}
	void Close() {
		frame->Close();
		ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame.get() == nullptr; } ) );
	}
	wxWeakRef<VEditorWnd>	frame;
};

TEST_F( Managed, MaximisedFrameStoresMaximiseAndItsRestoredPlacement ) {
	{
		VSettings settings;
		settings.Write( "VEditorWnd/x", 50 );
		settings.Write( "VEditorWnd/y", 60 );
		settings.Write( "VEditorWnd/width", 800 );
		settings.Write( "VEditorWnd/height", 600 );
		settings.Write( "VEditorWnd/maximize", false );
	}
	frame = new VEditorWnd( "Editor", {}, {} );
	ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame->GetSize() == wxSize( 800, 600 ); }, std::chrono::seconds( 5 ) ) );
	ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame->IsShownOnScreen(); }, std::chrono::seconds( 5 ) ) );
	AppTest::PumpUntilQuiet();
	// where the window manager put the frame (it may keep it clear of its own panels)
	const wxPoint placed = frame->GetPosition();
	frame->Maximize( true );
	ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame->IsMaximized() && frame->GetSize().GetWidth() > 1000; }, std::chrono::seconds( 5 ) ) );
	AppTest::PumpUntilQuiet();
	Close();
	{
		VSettings settings;
		EXPECT_TRUE( settings.ReadBool( "VEditorWnd/maximize", false ) );
		EXPECT_TRUE( StoredAt( settings, placed ) );
		EXPECT_EQ( settings.ReadLong( "VEditorWnd/width", -1 ), 800 );
		EXPECT_EQ( settings.ReadLong( "VEditorWnd/height", -1 ), 600 );
	}
	// The next frame opens maximised and keeps the restored placement for the run after it.
	frame = new VEditorWnd( "Editor", {}, {} );
	EXPECT_TRUE( AppTest::PumpUntil( [this] { return frame->IsMaximized(); }, std::chrono::seconds( 5 ) ) );
	AppTest::PumpUntilQuiet();
	Close();
	VSettings settings;
	EXPECT_TRUE( settings.ReadBool( "VEditorWnd/maximize", false ) );
	EXPECT_TRUE( StoredAt( settings, placed ) );
	EXPECT_EQ( settings.ReadLong( "VEditorWnd/width", -1 ), 800 );
	EXPECT_EQ( settings.ReadLong( "VEditorWnd/height", -1 ), 600 );
}

std::string Shell( const std::string &command ) { return VGE::AppTest::RunCommand( command ); }

// The staged installation (program, icon and editor bitmaps) copied to a root of its own.
TEST( Program, EditorModeStartsAndAltF4EndsIt ) {
	VGE::Test::TempFolder root( "velmor-editor" );
	const fs::path staged( VELMOR_ROOT_DIR );
	fs::create_directories( root.Path() / "bin64" );
	fs::create_directories( root.Path() / "config" );
	fs::copy( staged / "bin", root.Path() / "bin", fs::copy_options::recursive );
	fs::copy_file( staged / "bin64" / "Velmorx64m", root.Path() / "bin64" / "Velmorx64m" );

	const std::string config = ( root.Path() / "config" ).string();
	const std::string out = ( root.Path() / "output.txt" ).string();
	pid_t pid = VGE::AppTest::StartProgram( root.Path(), { "-editor" } );
	ASSERT_GE( pid, 0 );
	const VGE::Test::ChildGuard ending( pid );
	const auto running = [&] { return waitpid( pid, nullptr, WNOHANG ) == 0; };
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 60 );
	std::string window;
	// The log is read once the program has ended (its files are written as it closes them).
	while ( window.empty() && running() && std::chrono::steady_clock::now() < deadline ) {
		window = Shell( "xdotool search --onlyvisible --pid " + std::to_string( pid ) + " --name '^Editor$' 2>/dev/null | head -n1" );
		std::this_thread::sleep_for( std::chrono::milliseconds( 50 ) );
	}
	ASSERT_FALSE( window.empty() ) << "the editor never showed";
	window.erase( window.find_last_not_of( "\n" ) + 1 );

	// Alt+F4 through XTest, once the frame is the active window: the window manager asks it to
	// close. A press before that would reach whatever had the focus.
	const auto activating = std::chrono::steady_clock::now() + std::chrono::seconds( 30 );
	std::string active;
	while ( active != window && running() && std::chrono::steady_clock::now() < activating ) {
		Shell( "xdotool windowactivate " + window + " 2>/dev/null" );
		std::this_thread::sleep_for( std::chrono::milliseconds( 50 ) );
		active = Shell( "xdotool getactivewindow 2>/dev/null" );
		active.erase( active.find_last_not_of( "\n" ) + 1 );
	}
	ASSERT_EQ( active, window ) << "the editor's frame never became the active window";
	Shell( "xdotool key alt+F4 2>/dev/null" );
	const auto closing = std::chrono::steady_clock::now() + std::chrono::seconds( 60 );
	int status = 0;
	while ( waitpid( pid, &status, WNOHANG ) == 0 ) {
		if ( std::chrono::steady_clock::now() >= closing ) {
			FAIL() << "the editor did not end on Alt+F4: " << Shell( "tail -n 20 '" + out + "'" );
		}
		std::this_thread::sleep_for( std::chrono::milliseconds( 20 ) );
	}
	VGE::Test::EndChildGroup( pid );
	pid = -1;
	ASSERT_TRUE( WIFEXITED( status ) ) << "ended by signal " << ( WIFSIGNALED( status ) ? WTERMSIG( status ) : 0 );
	EXPECT_EQ( WEXITSTATUS( status ), 0 );
	const std::vector<std::string> log = VGE::AppTest::ProgramMainLog( root.Path() );
	EXPECT_TRUE( AppTest::InOrder( log, { "Editor window created and set as top window.", "Exiting VelmorCoreApp.",
										  "Finished main unloading procedures." } ) )
		<< testing::PrintToString( log );
	// The frame stored its placement on the way out.
	EXPECT_NE( Shell( "cat '" + config + "'/*.conf" ).find( "[VEditorWnd]" ), std::string::npos );
}

} // namespace
} // namespace VGE
