// The program's questions as a user meets them: the real box on the X server, answered by a key
// pressed through the server's test extension or by the box's close button. Escape and the close
// button give the answer that writes and deletes nothing; Return gives the one the box marks.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <tuple>

#include <wx/frame.h>
#include <wx/msgdlg.h> // and the generic box
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "app/vmodalseam.h"
#include "app_test_rig.h"

// Last: Xlib's macros (None, True, Status...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace VGE {
namespace {

using namespace std::chrono_literals;

// clang-format off
struct Question {
	const char *			name;
	const char *			message;
	long					style;
	int						nothingDone;               // the answer that writes and deletes nothing
};
// clang-format on

// Every question the program asks, with the words and buttons it asks it with.
const Question kQuestions[] = {
	{ "DeleteScript", "Are you sure you want to delete the selected script?", wxYES_NO | wxICON_QUESTION, wxNO },
	{ "DeleteShaders", "Are you sure you want to delete the selected shaders?", wxYES_NO | wxICON_QUESTION, wxNO },
	{ "DeleteMaterials", "Are you sure you want to delete the selected materials?", wxYES_NO | wxICON_QUESTION, wxNO },
	{ "DeleteBasicObjects", "Are you sure you want to delete the selected basic objects?", wxYES_NO | wxICON_QUESTION, wxNO },
	{ "ResetMap", "Reset discards the unsaved changes to /data/Maps/Default.vmap. Reset?", wxYES_NO | wxICON_QUESTION, wxNO },
	{ "SaveOverUnreadParts", "/data/Maps/Newer.vmap holds parts this editor cannot read; saving over it drops them. Save over it?",
		wxYES_NO | wxICON_QUESTION, wxNO },
	{ "SaveOverAnotherProgramsFile", "/data/Main.scr was changed by another program since it was opened. Save over it?",
		wxYES_NO | wxICON_QUESTION, wxNO },
	{ "CancelTheWork", "Do you really want to cancel?", wxYES_NO | wxICON_QUESTION, wxNO },
	{ "SaveAndExit", "You have unsaved changes. Do you want to save and exit?", wxYES_NO | wxCANCEL, wxCANCEL },
	{ "SaveTheTab", "Save changes to Main.scr?", wxYES_NO | wxCANCEL | wxICON_QUESTION, wxCANCEL },
	{ "SaveTheMapBeforeClosing", "The map has unsaved changes. Do you want to save it before closing?",
		wxYES_NO | wxCANCEL | wxICON_QUESTION, wxCANCEL },
};

void PrintTo( const Question &question, std::ostream *out ) {
	*out << question.name;
}

enum class Answer {
	Escape,
	CloseButton,
	Return
};

// The user at the box: once it shows with the keyboard in it, the pointer goes over it (with no
// window manager the keys go to the window under the pointer) and the key is pressed, or its
// close button clicked (the window manager's close request, which reaches the box as a close).
// A key that went unheard is pressed again; a box still open at the limit is ended with
// wxID_ABORT, which no answer maps to, so the case fails instead of hanging.
class UserAtTheBox : public wxTimer {
public:
	explicit UserAtTheBox( Answer answer ) : answer( answer ), display( XOpenDisplay( nullptr ) ) { Start( 20 ); }
	~UserAtTheBox() override {
		Stop();
		if ( display != nullptr ) {
			XCloseDisplay( display );
		}
	}

	void Notify() override {
		wxGenericMessageDialog *box = ShownBox();
		if ( box == nullptr || display == nullptr ) {
			return;
		}
		const auto now = std::chrono::steady_clock::now();
		if ( sawBox == std::chrono::steady_clock::time_point() ) {
			sawBox = now;
		}
		if ( now - sawBox > 30s ) {
			box->EndModal( wxID_ABORT );
			return;
		}
		if ( answer == Answer::CloseButton ) {
			if ( !acted ) {
				acted = true;
				box->Close();
			}
			return;
		}
		if ( acted && now - pressed < 2s ) {
			return; // the key is on its way
		}
		const wxRect place = box->GetScreenRect();
		XTestFakeMotionEvent( display, -1, place.x + place.width / 2, place.y + 8, CurrentTime );
		const KeyCode code = XKeysymToKeycode( display, answer == Answer::Escape ? XK_Escape : XK_Return );
		XTestFakeKeyEvent( display, code, True, CurrentTime );
		XTestFakeKeyEvent( display, code, False, CurrentTime );
		XFlush( display );
		acted = true;
		pressed = now;
	}

	bool Acted() const { return acted; }

private:
	// The box on the screen with the keyboard focus inside it.
	static wxGenericMessageDialog *ShownBox() {
		for ( wxWindow *window : wxTopLevelWindows ) {
			wxGenericMessageDialog *box = dynamic_cast<wxGenericMessageDialog *>( window );
			if ( box == nullptr || !box->IsShownOnScreen() ) {
				continue;
			}
			const wxWindow *focus = wxWindow::FindFocus();
			if ( focus != nullptr && wxGetTopLevelParent( const_cast<wxWindow *>( focus ) ) == box ) {
				return box;
			}
		}
		return nullptr;
	}

	// clang-format off
	const Answer			answer;
	Display *const			display;
	bool					acted = false;
	std::chrono::steady_clock::time_point sawBox;
	std::chrono::steady_clock::time_point pressed;
	// clang-format on
};

class QuestionAnswered : public testing::TestWithParam<std::tuple<Question, Answer>> {};

TEST_P( QuestionAnswered, EscapeAndTheCloseButtonDoNothingAndReturnTakesTheMarkedAnswer ) {
	const auto &[question, way] = GetParam();
	SetMessageAnswerer( VMessageAnswerer() ); // the real box
	wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "Editor", wxPoint( 0, 0 ), wxSize( 800, 600 ) );
	frame->Show();
	ASSERT_TRUE( AppTest::PumpUntil( [frame] { return frame->IsShownOnScreen(); } ) );

	UserAtTheBox user( way );
	const int answer = VMessageBox( question.message, "Question!", question.style, frame );
	EXPECT_TRUE( user.Acted() ) << "the box never showed with the keyboard in it";
	EXPECT_EQ( answer, way == Answer::Return ? wxYES : question.nothingDone )
		<< "wxYES " << wxYES << ", wxNO " << wxNO << ", wxCANCEL " << wxCANCEL;
	frame->Destroy();
	AppTest::PumpUntilQuiet();
}

std::string QuestionName( const testing::TestParamInfo<std::tuple<Question, Answer>> &info ) {
	static const char *const ways[] = { "Escape", "CloseButton", "Return" };
	return std::string( std::get<0>( info.param ).name ) + ways[int( std::get<1>( info.param ) )];
}

INSTANTIATE_TEST_SUITE_P( EveryQuestion, QuestionAnswered,
	testing::Combine( testing::ValuesIn( kQuestions ), testing::Values( Answer::Escape, Answer::CloseButton, Answer::Return ) ),
	QuestionName );

} // namespace
} // namespace VGE
