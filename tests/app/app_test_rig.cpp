/*
 * Runs the application tests against a real toolkit and log manager, with a temporary folder as
 * home and configuration. main prepares the environment, starts the core and then the toolkit,
 * runs the tests and takes it all down in reverse. Log lines pass through a redirect into a locked
 * list that tests take and empty. Dialogs and message boxes are answered from two queues, so a box
 * that no test expected fails the test instead of waiting for a user. A start-up of the
 * application replaces the toolkit's handlers, so RestoreRig has to run again after it.
 */
#include "app_test_rig.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <deque>
#include <mutex>

#include <unistd.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/msgout.h>

#include "app/velmorcoreapp.h"
#include "app/vmodalseam.h"
#include "app/vprogramnames.h"
#include "app/vsettings.h"
#include "common/failureshot.h"
#include "common/runcommand.h"
#include "common/tempfolder.h"
#include "common/wxpump.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"
#include "vcore/logs/vlogredirect.h"

namespace VGE::AppTest {

namespace {

// Points at a local of main, set before the first test runs; TempRoot and ConfigFile dereference
// it unchecked.
Test::TempFolder *tempRoot = nullptr;

class Capture : public VLogRedirect {
public:
	void OnLog( uint8_t level, const VString &text ) override {
		std::lock_guard<std::mutex> hold( mutex );
		VSharedArray<char> utf8 = text.ToUtf8();
		// Text without a UTF-8 form is kept as an empty string, so the line still counts and keeps
		// its level.
		lines.push_back( { level, utf8.Get() != nullptr ? std::string( utf8.Get() ) : std::string() } );
	}
	// clang-format off
	std::mutex				mutex;
	std::vector<LogLine>	lines;
};
Capture						capture;
// clang-format on

std::deque<std::function<int( wxDialog & )>> modalAnswers;
// clang-format off
std::deque<int>				messageAnswers;
std::vector<ShownBox>		boxesShown;
// clang-format on

class FailingLog : public wxLog {
protected:
	// Lower wxLog levels are more severe: warnings, errors and fatal errors fail the running test,
	// while plain messages and debug lines are dropped.
	void DoLogTextAtLevel( wxLogLevel level, const wxString &message ) override {
		if ( level <= wxLOG_Warning ) {
			ADD_FAILURE() << "toolkit log: " << message.utf8_string();
		}
	}
};

void FailOnAssert( const wxString &file, int line, const wxString &function, const wxString &condition, const wxString &message ) {
	ADD_FAILURE() << "toolkit assert " << condition.utf8_string() << " in " << function.utf8_string() << " (" << file.utf8_string() << ":"
				  << line << "): " << message.utf8_string();
}

} // namespace

std::vector<LogLine> TakeLog() {
	std::lock_guard<std::mutex> hold( capture.mutex );
	std::vector<LogLine> out = std::move( capture.lines );
	// A moved-from vector has no guaranteed content; clearing it makes the next take start from
	// nothing.
	capture.lines.clear();
	return out;
}

void ClearLog() {
	TakeLog();
}

size_t CountLog( const std::vector<LogLine> &lines, const std::string &fragment ) {
	size_t count = 0;
	for ( const LogLine &line : lines ) {
		// Adds 0 or 1 per line, so a line holding the fragment twice counts once.
		count += line.text.find( fragment ) != std::string::npos;
	}
	return count;
}

std::vector<std::string> Texts( const std::vector<LogLine> &lines ) {
	std::vector<std::string> texts;
	for ( const LogLine &line : lines ) {
		texts.push_back( line.text );
	}
	return texts;
}

void QueueModalAnswer( std::function<int( wxDialog & )> answer ) {
	modalAnswers.push_back( std::move( answer ) );
}

void QueueMessageAnswer( int answer ) {
	messageAnswers.push_back( answer );
}

std::vector<ShownBox> TakeBoxesShown() {
	std::vector<ShownBox> taken = std::move( boxesShown );
	boxesShown.clear();
	return taken;
}

std::vector<wxString> TakeMessagesShown() {
	std::vector<wxString> texts;
	for ( ShownBox &box : TakeBoxesShown() ) {
		texts.push_back( std::move( box.message ) );
	}
	return texts;
}

std::filesystem::path TempRoot() {
	return tempRoot->Path();
}

std::filesystem::path ConfigFile() {
	return TempRoot() / "config" / ( std::string( kProgramAppName ) + ".conf" );
}

void FreshStore() {
	VSettings::DeleteConfig();
	std::error_code ignored;
	std::filesystem::remove( ConfigFile(), ignored );
}

// Queued answers and recorded boxes survive this call, so a test can restore the handlers first
// and read the boxes afterwards.
void RestoreRig() {
	// The toolkit hands back the previous target and gives up ownership of it, hence the delete;
	// the message output below works the same way.
	delete wxLog::SetActiveTarget( new FailingLog() );
	wxSetAssertHandler( FailOnAssert );
	delete wxMessageOutput::Set( new wxMessageOutputStderr() );
	GetLogManager()->OpenThreadLog( "Main Thread" );
	SetModalAnswerer( []( wxDialog &dialog ) {
		if ( modalAnswers.empty() ) {
			ADD_FAILURE() << "a modal dialog opened with no answer queued: " << dialog.GetTitle().utf8_string();
			return static_cast<int>( wxID_CANCEL );
		}
		std::function<int( wxDialog & )> answer = std::move( modalAnswers.front() );
		// Removed before it runs, so an answer that opens a second dialog gets the next entry and
		// not itself.
		modalAnswers.pop_front();
		return answer( dialog );
	} );
	SetMessageAnswerer( []( const wxString &message, const wxString &, long style ) {
		// Recorded before the queue is checked, so an unexpected box can still be read; of the
		// style only the icon bits are kept.
		boxesShown.push_back( { message, style & wxICON_MASK } );
		if ( messageAnswers.empty() ) {
			ADD_FAILURE() << "a message box opened with no answer queued: " << message.utf8_string();
			// Message boxes answer with style flags such as wxOK, dialogs with window ids such as
			// wxID_CANCEL.
			return static_cast<int>( wxCANCEL );
		}
		const int answer = messageAnswers.front();
		messageAnswers.pop_front();
		return answer;
	} );
}

wxImage Screen( const std::filesystem::path &file ) {
	if ( wxImage::FindHandler( wxBITMAP_TYPE_PNG ) == nullptr ) {
		wxImage::AddHandler( new wxPNGHandler() );
	}
	std::string output;
	if ( Test::RunCommand( "import -silent -window root 'png:" + file.string() + "' 2>&1", output ) != 0 ) {
		// An invalid image stands for a failed capture; ScreenUntil sees it through IsOk and tries
		// again.
		return wxImage();
	}
	return wxImage( file.string(), wxBITMAP_TYPE_PNG );
}

wxImage ScreenUntil(
	const std::filesystem::path &file, const std::function<bool( const wxImage & )> &shows, std::chrono::milliseconds limit ) {
	wxImage screen;
	PumpUntil(
		[&] {
		screen = Screen( file );
		return screen.IsOk() && shows( screen );
		},
		limit );
	// The last capture is returned even when the limit passed, so the caller has to check its
	// content.
	return screen;
}

bool PumpUntil( const std::function<bool()> &condition, std::chrono::milliseconds limit ) {
	return Test::PumpToolkitUntil( condition, limit );
}

bool PumpUntilQuiet( std::chrono::milliseconds limit ) {
	return Test::PumpToolkitUntilQuiet( limit );
}

} // namespace VGE::AppTest

int main( int argc, char **argv ) {
	testing::InitGoogleTest( &argc, argv );
	// Listing the cases (CTest's discovery) needs no X server.
	if ( testing::GTEST_FLAG( list_tests ) ) {
		return RUN_ALL_TESTS();
	}
	VGE::Test::TakeScreenshotsOnFailure( argv[0] );
	VGE::Test::TempFolder root( "velmor-app" );
	VGE::AppTest::tempRoot = &root;
	std::filesystem::create_directories( root.Path() / "config" );
	std::filesystem::create_directories( root.Path() / "bin64" );
	// An editor without a data folder says so in a box of its own.
	std::filesystem::create_directories( root.Path() / "data" );
	setenv( "HOME", root.Path().c_str(), 1 );
	setenv( "XDG_CONFIG_HOME", ( root.Path() / "config" ).c_str(), 1 );
	setenv( "LC_ALL", "C", 1 );
	// The final 0 keeps a backend already set by the caller, while the variables above are
	// overwritten. All are set before the toolkit starts, because it reads them then.
	setenv( "GDK_BACKEND", "x11", 0 );
	setlocale( LC_ALL, "C" );
	if ( getenv( "DISPLAY" ) == nullptr ) {
		fprintf( stderr, "app_tests open real windows: run them under xvfb-run (DISPLAY is not set)\n" );
		return 1;
	}

	// The working folder is <root>/bin64, as for the program: the root is the temporary folder.
	if ( chdir( ( root.Path() / "bin64" ).c_str() ) != 0 ) {
		return 1;
	}
	VGE::StartCore();
	VGE::GetLogManager()->SetFolder( VGE::VString( ( root.Path().string() + "/bin64/Logs/" ).c_str() ) );
	VGE::GetLogManager()->SetConsoleEcho( false );
	VGE::GetLogManager()->AddRedirect( &VGE::AppTest::capture );
	// Has to precede wxEntryStart, which would otherwise look for an application factory. Starting
	// the toolkit this way does not call OnInit, so each test can do that with its own arguments.
	wxApp::SetInstance( new VGE::VelmorCoreApp() );
	int toolkitArgc = 1;
	char *toolkitArgv[] = { argv[0], nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		fprintf( stderr, "the GUI toolkit did not start\n" );
		return 1;
	}
	wxTheApp->SetVendorName( VGE::kProgramVendor );
	wxTheApp->SetAppName( VGE::kProgramAppName );
	setlocale( LC_NUMERIC, "C" );
	VGE::AppTest::RestoreRig();

	const int result = RUN_ALL_TESTS();

	VGE::AppTest::FreshStore();
	VGE::GetLogManager()->RemoveRedirect( &VGE::AppTest::capture );
	// Deletes the application object, so the store is reset before it and the core, which was
	// started first, stops after it.
	wxEntryCleanup();
	VGE::StopCore();
	return result;
}
