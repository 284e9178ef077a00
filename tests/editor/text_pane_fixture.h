#pragma once
// The rig of the text editor, tab and pane tests: the trees' world and frame with a notebook
// filling the frame, message boxes answered from a queue with their texts, captions and styles
// recorded, and helpers to type into a control through the toolkit's input simulator.
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/clipbrd.h>
#include <wx/stc/stc.h>

#include "app/vmodalseam.h"
#include "common/filesizelimit.h"
#include "tree_fixture.h"

namespace VGE::TextTest {

// clang-format off
struct Box {
	std::string				message;
	std::string				caption;
	long					style;
};
// clang-format on

class TextFixture : public TreeTest::TreeFixture {
protected:
	void SetUp() override {
		TreeFixture::SetUp();
		notebook = new wxAuiNotebook( frame, wxID_ANY );
		frame->SetSize( 900, 700 );
		SetMessageAnswerer( [this]( const wxString &message, const wxString &caption, long style ) {
			boxes.push_back( { message.utf8_string(), caption.utf8_string(), style } );
			if ( answers.empty() ) {
				ADD_FAILURE() << "a message box opened with no answer queued: " << message.utf8_string();
				return static_cast<int>( wxCANCEL );
			}
			const int answer = answers.front();
			answers.pop_front();
			return answer;
		} );
		AppTest::ClearLog();
	}
	void TearDown() override {
		EXPECT_TRUE( answers.empty() ) << "answers left unused";
		SetFileAnswerer( {} );
		SetPopupAnswerer( {} );
		TreeFixture::TearDown();
		// A selection made in a text control was offered as the X primary selection: the
		// toolkit's clipboard holds a copy until it is cleared.
		wxTheClipboard->UsePrimarySelection( true );
		wxTheClipboard->Clear();
		wxTheClipboard->UsePrimarySelection( false );
		AppTest::RestoreRig();
	}

	// Shows the frame and gives the control the keyboard focus.
	void Focus( wxWindow *control ) {
		frame->Show();
		frame->Raise();
		AppTest::PumpUntil( [&] { return control->IsShownOnScreen(); }, std::chrono::seconds( 5 ) );
		control->SetFocus();
		AppTest::PumpUntil( [&] { return wxWindow::FindFocus() == control; }, std::chrono::seconds( 5 ) );
		Pump();
	}
	// Every window's idle handler, once.
	static void Idle() { wxTheApp->ProcessIdle(); }
	static std::string PageText( wxAuiNotebook &book, wxWindow *page ) {
		const int index = book.GetPageIndex( page );
		return index == wxNOT_FOUND ? std::string( "<no page>" ) : book.GetPageText( static_cast<size_t>( index ) ).utf8_string();
	}
	// The records of the given level or above since the last look.
	static std::vector<AppTest::LogLine> Records( int level ) {
		std::vector<AppTest::LogLine> out;
		for ( const AppTest::LogLine &line : AppTest::TakeLog() ) {
			if ( line.level >= level ) {
				out.push_back( line );
			}
		}
		return out;
	}
	// The boxes shown since the last look are the expected ones, in order, and every one but the
	// question left its level-3 record (the box's text with "." for its closing "!").
	void ExpectRefusalsShownAndRecorded( const std::vector<std::string> &expected, const std::string &question ) {
		std::vector<std::string> shown;
		for ( const Box &box : boxes ) {
			shown.push_back( box.message );
		}
		EXPECT_EQ( shown, expected );
		// a refusal looks like one: the error icon, the question its own
		for ( const Box &box : boxes ) {
			EXPECT_EQ( box.style & wxICON_MASK, box.message == question ? wxICON_QUESTION : wxICON_ERROR ) << box.message;
		}
		const std::vector<AppTest::LogLine> lines = Records( 3 );
		for ( const std::string &box : expected ) {
			if ( box == question ) {
				continue;
			}
			const std::string record = box.substr( 0, box.size() - 1 ) + ".";
			EXPECT_TRUE( std::any_of( lines.begin(), lines.end(),
				[&]( const AppTest::LogLine &line ) { return line.text.find( record ) != std::string::npos; } ) )
				<< record;
		}
	}
	// A "New ... Package" onto a file the system refuses (a full disk, a folder that is not there)
	// makes no file, and its box and its handler's record give the system's reason. newPack
	// answers the picker with the file (below the root's "data/<folder>") and runs the command.
	void ExpectNewPacksRefusedWithTheReason( const std::string &kind, const std::string &handler, const std::string &folder,
		const std::string &extension, const std::function<void( const std::filesystem::path & )> &newPack ) {
		struct Refused {
			const char *name;
			uint64_t limit; // a full disk's file-size limit; 0: none
			const char *why;
		};
		const Refused cases[] = { { "Full.", 4, ": File too large" }, { "Gone/New.", 0, ": No such file or directory" } };
		for ( const Refused &r : cases ) {
			const std::filesystem::path file = root / "data" / folder / ( r.name + extension );
			SCOPED_TRACE( file.string() );
			boxes.clear();
			AppTest::TakeLog();
			answers.push_back( wxOK );
			{
				std::optional<VGE::Test::FileSizeLimit> full;
				if ( r.limit != 0 )
					ASSERT_TRUE( full.emplace( r.limit ).IsSet() );
				newPack( file );
			}
			const std::string failure = "Failed to create a new " + kind + " pack" + r.why + ".";
			ASSERT_EQ( boxes.size(), 1u );
			EXPECT_EQ( boxes[0].message, failure );
			EXPECT_EQ( AppTest::CountLog( Records( 3 ), handler + " " + failure ), 1u );
			EXPECT_FALSE( std::filesystem::exists( file ) );
		}
	}
	static std::string Text( const VString &text ) { return ToWxString( text ).utf8_string(); }
	static std::string FileBytes( const std::filesystem::path &path ) {
		std::ifstream in( path, std::ios::binary );
		return std::string( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
	}
	static std::string Utf16Le( const std::string &ascii ) {
		std::string out;
		for ( const char c : ascii ) {
			out += c;
			out += '\0';
		}
		return out;
	}

	// clang-format off
	wxAuiNotebook *			notebook = nullptr;
	std::vector<Box>		boxes;
	std::deque<int>			answers;
};
// clang-format on

} // namespace VGE::TextTest
