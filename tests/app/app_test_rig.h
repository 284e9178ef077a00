#pragma once
// The rig of the application tests: one process per case starts the engine core and the GUI
// toolkit (on the X server of the test command) with a VelmorCoreApp as the application
// object. HOME and XDG_CONFIG_HOME point into a temporary folder, LC_ALL is C. Toolkit asserts,
// errors and warnings fail the running test; modal dialogs and message boxes take their
// answers from queues the test fills.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/string.h>

#include "common/inorder.h"

namespace VGE::AppTest {

using Test::InOrder;

// The main thread's log records (level and text) since the last ClearLog.
// clang-format off
struct LogLine {
	int						level;
	std::string				text;
};
std::vector<LogLine>		TakeLog();
void						ClearLog();
size_t						CountLog( const std::vector<LogLine> &lines, const std::string &fragment );
std::vector<std::string>	Texts( const std::vector<LogLine> &lines );

// The next modal dialog gets this answer (it may change the dialog first); a dialog with no
// answer queued fails the test and is cancelled.
void						QueueModalAnswer( std::function<int( wxDialog & )> answer );
void						QueueMessageAnswer( int answer );
// The boxes shown since the last take, with the icon each showed (the style's icon bits).
struct ShownBox {
	wxString				message;
	long					icon;
};
std::vector<ShownBox>		TakeBoxesShown();
std::vector<wxString>		TakeMessagesShown();              // their texts

std::filesystem::path		TempRoot();                      // this process's temporary folder
std::filesystem::path		ConfigFile();                    // where the settings store lives
void						FreshStore();                    // no configuration object, no file

// Puts back the failing log target, the assert handler and the main thread's log after code
// that replaced them (the application's start-up and exit).
void						RestoreRig();

// The X server's picture of the screen, as a user sees it, captured once into the file (PNG);
// an empty image when none could be taken.
wxImage						Screen( const std::filesystem::path &file );

// The X server's picture of the screen, as a user sees it, captured into the file with the
// toolkit running in between until it shows what the test expects; the last capture (empty
// when none could be taken). Drawing reaches the screen when it will; no fixed wait fits.
wxImage						ScreenUntil( const std::filesystem::path &file, const std::function<bool( const wxImage & )> &shows,
										 std::chrono::milliseconds limit = std::chrono::seconds( 30 ) );

// Runs the toolkit's pending events until the condition holds; false at the limit.
bool						PumpUntil( const std::function<bool()> &condition,
									   std::chrono::milliseconds limit = std::chrono::seconds( 20 ) );
// Runs the toolkit until nothing is pending, the X server's answers to what was asked so far
// included; false when it is still busy after the limit.
bool						PumpUntilQuiet( std::chrono::milliseconds limit = std::chrono::seconds( 5 ) );
// clang-format on

} // namespace VGE::AppTest
