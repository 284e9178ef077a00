// The program's boxes as a user meets them: the real box on the X server, answered by a key
// pressed through the server's test extension or by the box's close button. Each kind of box
// shows the buttons its style asks for; Escape and the close button give the answer that writes
// and deletes nothing; Return gives the one the box marks.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <wx/button.h>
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
	long					style;                     // as the program's questions and notices ask
	std::set<int>			buttons;                   // the buttons the box shows for it
	int						marked;                    // what Return gives
	int						nothingDone;               // what Escape and the close button give: nothing written or deleted
};
// clang-format on

// Each kind of box the program shows, told by its buttons: what a box asks is the caller's text;
// what the seam owes it is the right buttons and the answer that changes nothing.
const Question kQuestions[] = {
	{ "YesNo", wxYES_NO | wxICON_QUESTION, { wxID_YES, wxID_NO }, wxYES, wxNO },
	{ "YesNoWithoutIcon", wxYES_NO, { wxID_YES, wxID_NO }, wxYES, wxNO },
	{ "YesNoCancel", wxYES_NO | wxCANCEL | wxICON_QUESTION, { wxID_YES, wxID_NO, wxID_CANCEL }, wxYES, wxCANCEL },
	{ "YesNoCancelWithoutIcon", wxYES_NO | wxCANCEL, { wxID_YES, wxID_NO, wxID_CANCEL }, wxYES, wxCANCEL },
	{ "Failure", kFailureBoxStyle, { wxID_OK }, wxOK, wxOK },
	{ "Notice", wxOK | wxCENTRE, { wxID_OK }, wxOK, wxOK },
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
				for ( const wxWindow *child : FindButtons( *box ) ) {
					buttons.insert( child->GetId() );
				}
				acted = true;
				box->Close();
			}
			return;
		}
		if ( acted && now - pressed < 2s ) {
			return; // the key is on its way
		}
		if ( buttons.empty() ) {
			for ( const wxWindow *child : FindButtons( *box ) ) {
				buttons.insert( child->GetId() );
			}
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
	const std::set<int> &Buttons() const { return buttons; } // those of the box, once it showed

private:
	static std::vector<const wxWindow *> FindButtons( const wxWindow &window ) {
		std::vector<const wxWindow *> found;
		for ( const wxWindow *child : window.GetChildren() ) {
			if ( dynamic_cast<const wxButton *>( child ) != nullptr && child->IsShown() ) {
				found.push_back( child );
			}
			const std::vector<const wxWindow *> below = FindButtons( *child );
			found.insert( found.end(), below.begin(), below.end() );
		}
		return found;
	}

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
	std::set<int>			buttons;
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
	const int answer = VMessageBox( "Go on?", "Question!", question.style, frame );
	EXPECT_TRUE( user.Acted() ) << "the box never showed with the keyboard in it";
	EXPECT_EQ( user.Buttons(), question.buttons );
	EXPECT_EQ( answer, way == Answer::Return ? question.marked : question.nothingDone )
		<< "wxYES " << wxYES << ", wxNO " << wxNO << ", wxCANCEL " << wxCANCEL << ", wxOK " << wxOK;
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
