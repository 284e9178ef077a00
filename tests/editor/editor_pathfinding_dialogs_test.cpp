// The pathfinding test tool's "Pathfinding Configuration" and the map pane's "Mesh
// Simplification" dialogs, shown modally for real and driven from inside their modal loops with
// the events a user's clicks and typing send.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/app_test_rig.h"
#include "editor/map/vmeshsimplificationdialog.h"
#include "editor/shell/veditorids.h"
#include "editor/views/vpathfindingconfigure.h"
#include "grid_user.h"
#include "toolkit_criticals.h"

namespace VGE {
namespace {

// The dialog's children of one kind, in creation order.
template <typename T>
std::vector<T *> Controls( wxWindow &dialog ) {
	std::vector<T *> found;
	for ( wxWindow *child : dialog.GetChildren() ) {
		if ( T *control = dynamic_cast<T *>( child ) ) {
			found.push_back( control );
		}
	}
	return found;
}

void Click( wxCheckBox &box ) {
	box.SetValue( !box.GetValue() );
	wxCommandEvent event( wxEVT_CHECKBOX, box.GetId() );
	event.SetEventObject( &box );
	event.SetInt( box.GetValue() ? 1 : 0 );
	box.GetEventHandler()->ProcessEvent( event );
}

void Press( wxDialog &dialog, int id ) {
	wxWindow *button = dialog.FindWindow( id );
	ASSERT_NE( button, nullptr ) << id;
	wxCommandEvent event( wxEVT_BUTTON, id );
	event.SetEventObject( button );
	button->GetEventHandler()->ProcessEvent( event );
}

// Shows the dialog modally; the steps run inside its modal loop and end by pressing a button.
// A step that fails leaves the dialog open: it is then ended with wxID_ABORT.
int ShowAndDrive( wxDialog &dialog, std::function<void()> steps ) {
	dialog.CallAfter( [&dialog, steps] {
		steps();
		if ( dialog.IsModal() && ::testing::Test::HasFatalFailure() ) {
			dialog.EndModal( wxID_ABORT );
		}
	} );
	return dialog.ShowModal();
}

// clang-format off
struct Placed {
	wxPoint					position;
	wxSize					size;
};
// clang-format on

// A control is as wide as placed; a check box, or as its label asks where that is wider, so that
// the label reads whole.
void ExpectPlaced( wxWindow *window, const Placed &expected, const char *what ) {
	ASSERT_NE( window, nullptr ) << what;
	EXPECT_EQ( window->GetPosition(), expected.position ) << what;
	const bool labelled = dynamic_cast<wxCheckBox *>( window ) != nullptr;
	const int width = labelled ? std::max( expected.size.x, window->GetBestSize().x ) : expected.size.x;
	EXPECT_EQ( window->GetSize(), wxSize( width, expected.size.y ) ) << what;
}

// A step count is what the number truncates to; a negative number, NaN or a number of 2^64 or
// more is none (no wrap or clamp to a huge count, which would lift the limit unseen).
TEST( PathfindingConfigure, StepCountsFromFieldNumbers ) {
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const struct {
		double value;
		bool counts;
		uint64_t steps;
	} cases[] = {
		{ 10.0, true, 10 },
		{ 12.7, true, 12 },
		{ 0.0, true, 0 },
		{ -0.0, true, 0 },
		{ 0.9, true, 0 },
		{ -0.5, false, 0 },
		{ -1.0, false, 0 },
		{ -5.0, false, 0 },
		{ -1e300, false, 0 },
		{ nan, false, 0 },
		{ 18446744073709551616.0, false, 0 },
		{ 1e20, false, 0 },
		{ 1e300, false, 0 },
		{ std::numeric_limits<double>::infinity(), false, 0 },
		{ 18446744073709549568.0, true, 18446744073709549568ull },
		{ 9007199254740993.0, true, 9007199254740992ull },
	};
	for ( const auto &c : cases ) {
		uint64_t steps = 77;
		EXPECT_EQ( VPathfindingConfigure::ToStepCount( c.value, steps ), c.counts ) << c.value;
		EXPECT_EQ( steps, c.counts ? c.steps : 77u ) << c.value;
	}
}

TEST( PathfindingConfigure, FirstShowingAndTheLimitFollowingTheBox ) {
	VPathfindingConfigure dialog;
	EXPECT_EQ( dialog.GetParent(), nullptr );
	EXPECT_EQ( dialog.GetTitle(), "Pathfinding Configuration" );
	EXPECT_EQ( dialog.GetWindowStyleFlag() & 0x20001800, 0x20001800 );
	EXPECT_EQ( dialog.flags, 0u );
	EXPECT_EQ( dialog.maxSteps, 10u );
	auto boxes = Controls<wxCheckBox>( dialog );
	auto fields = Controls<wxTextCtrl>( dialog );
	ASSERT_EQ( boxes.size(), 1u );
	ASSERT_EQ( fields.size(), 1u );
	ExpectPlaced( boxes[0], { { 10, 10 }, { 200, 20 } }, "Limited Search" );
	ExpectPlaced( fields[0], { { 190, 35 }, { 70, 20 } }, "Max Steps field" );
	ExpectPlaced( dialog.FindWindow( wxID_OK ), { { 320, 5 }, { 100, 20 } }, "Ok" );
	ExpectPlaced( dialog.FindWindow( wxID_CANCEL ), { { 320, 35 }, { 100, 20 } }, "Cancel" );
	EXPECT_EQ( boxes[0]->GetLabel(), "Limited Search" );
	EXPECT_EQ( Controls<wxStaticText>( dialog ).at( 0 )->GetLabel(), "Max Steps:" );

	const int code = ShowAndDrive( dialog, [&] {
		EXPECT_FALSE( boxes[0]->GetValue() );
		EXPECT_FALSE( fields[0]->IsEnabled() );
		EXPECT_EQ( fields[0]->GetValue(), "10" );
		fields[0]->ChangeValue( "25" );
		Click( *boxes[0] ); // applies at once
		EXPECT_TRUE( fields[0]->IsEnabled() );
		EXPECT_EQ( dialog.flags, 1u );
		EXPECT_EQ( dialog.maxSteps, 25u );
		Press( dialog, wxID_CANCEL );
	} );
	EXPECT_EQ( code, wxID_CANCEL );
	EXPECT_EQ( dialog.flags, 1u ); // "Cancel" keeps what the click applied
	EXPECT_EQ( dialog.maxSteps, 25u );

	// The controls keep their contents for the next showing; clearing the box lifts the limit.
	const int again = ShowAndDrive( dialog, [&] {
		EXPECT_TRUE( boxes[0]->GetValue() );
		EXPECT_EQ( fields[0]->GetValue(), "25" );
		Click( *boxes[0] );
		EXPECT_FALSE( fields[0]->IsEnabled() );
		EXPECT_EQ( dialog.flags, 0u );
		Press( dialog, wxID_OK );
	} );
	EXPECT_EQ( again, wxID_OK );
	EXPECT_EQ( dialog.flags, 0u );
}

// Ok reads the field as the grids read a number, a fraction truncated, and digits alone exactly;
// a text that is not a number from 0 to the largest count is named in a box, the dialog stays
// open and the count stays as it was.
TEST( PathfindingConfigure, OkReadsTheFieldAsAStepCountOrNamesIt ) {
	const struct {
		const char *text;
		bool taken;
		uint64_t steps;
	} cases[] = { { "12.7", true, 12 }, { "-5", false, 0 }, { "-1", false, 0 }, { "-0.5", false, 0 }, { "", false, 0 },
		{ "5100", true, 5100 }, { "1e3", true, 1000 }, { "12,7", true, 12 }, { "1,000", false, 0 }, { "20x", false, 0 },
		{ "99999999999999999999", false, 0 }, { "18446744073709551616", false, 0 }, { "1e20", false, 0 },
		{ "18446744073709551615", true, UINT64_MAX }, { "18446744073709551614", true, UINT64_MAX - 1 } };
	VPathfindingConfigure dialog;
	for ( const auto &c : cases ) {
		const uint64_t before = dialog.maxSteps;
		AppTest::TakeMessagesShown();
		if ( !c.taken ) {
			AppTest::QueueMessageAnswer( wxOK );
		}
		const int code = ShowAndDrive( dialog, [&] {
			Controls<wxTextCtrl>( dialog ).at( 0 )->ChangeValue( c.text );
			Press( dialog, wxID_OK );
			if ( dialog.IsModal() ) {
				Press( dialog, wxID_CANCEL );
			}
		} );
		const std::vector<wxString> boxes = AppTest::TakeMessagesShown();
		if ( c.taken ) {
			EXPECT_EQ( code, 5100 ) << c.text;
			EXPECT_EQ( dialog.maxSteps, c.steps ) << c.text;
			EXPECT_TRUE( boxes.empty() ) << c.text;
		} else {
			EXPECT_EQ( code, wxID_CANCEL ) << c.text << ": Ok closed the dialog";
			EXPECT_EQ( dialog.maxSteps, before ) << c.text;
			ASSERT_EQ( boxes.size(), 1u ) << c.text;
			EXPECT_EQ(
				boxes[0], wxString::Format(
							  "\"%s\" is not a value of Max Steps, which takes a whole number from 0 to 18446744073709551615.", c.text ) );
		}
	}
}

// At every showing the keyboard starts where the user types: the step count with its text
// selected whole, or the check box while the count is off (the field is disabled then). After a
// count refused from Ok, it is back in the field with the refused text selected, whatever the
// box took it from.
TEST( PathfindingConfigure, TheKeyboardStartsInTheFirstFieldAndComesBackToARefusedOne ) {
	VPathfindingConfigure dialog;
	wxCheckBox *box = Controls<wxCheckBox>( dialog ).at( 0 );
	wxTextCtrl *field = Controls<wxTextCtrl>( dialog ).at( 0 );
	const auto fieldSelected = [field] {
		long from = 0;
		long to = 0;
		field->GetSelection( &from, &to );
		return wxWindow::FindFocus() == field && from == 0 && to == field->GetLastPosition() && to > 0;
	};
	// With no window manager the keyboard goes to the window under the pointer.
	EXPECT_EQ( ShowAndDrive(
				   dialog,
				   [&] {
		EditorTest::PointInto( *field );
		EXPECT_TRUE( AppTest::PumpUntil( [box] { return wxWindow::FindFocus() == box; }, std::chrono::seconds( 5 ) ) )
			<< "the keyboard is not on the check box";
		Click( *box );
		Press( dialog, wxID_OK );
				   } ),
		wxID_OK );
	ASSERT_EQ( dialog.flags, 1u );
	AppTest::TakeMessagesShown();
	AppTest::QueueMessageAnswer( wxOK );
	EXPECT_EQ( ShowAndDrive(
				   dialog,
				   [&] {
		EditorTest::PointInto( *field );
		EXPECT_TRUE( AppTest::PumpUntil( fieldSelected, std::chrono::seconds( 5 ) ) )
			<< "the keyboard is not in the field, its text selected";
		field->ChangeValue( "99999999999999999999" );
		wxWindow *ok = dialog.FindWindow( wxID_OK );
		ok->SetFocus(); // a click on Ok
		ASSERT_TRUE( AppTest::PumpUntil( [ok] { return wxWindow::FindFocus() == ok; } ) );
		Press( dialog, wxID_OK );
		EXPECT_TRUE( dialog.IsModal() ) << "Ok took the refused count";
		EXPECT_TRUE( AppTest::PumpUntil( fieldSelected, std::chrono::seconds( 5 ) ) )
			<< "after the refusal the keyboard is not in the field with the refused text selected";
		Press( dialog, wxID_CANCEL );
				   } ),
		wxID_CANCEL );
	EXPECT_EQ( AppTest::TakeMessagesShown().size(), 1u );
	EXPECT_EQ( dialog.maxSteps, 10u );
}

// Every label of both dialogs reads whole on the screen: each check box and text is at least as
// wide as its label asks, and showing the dialogs draws no complaint from the toolkit (a check
// box narrower than its label had it report a negative size).
TEST( SettingsDialogs, EveryLabelReadsWholeAndTheToolkitComplainsOfNothing ) {
	const EditorTest::ToolkitCriticals complaints;
	VPathfindingConfigure configure;
	VMeshSimplificationDialog simplification( nullptr );
	for ( wxDialog *dialog : { static_cast<wxDialog *>( &configure ), static_cast<wxDialog *>( &simplification ) } ) {
		const int code = ShowAndDrive( *dialog, [dialog] {
			for ( wxWindow *child : dialog->GetChildren() ) {
				if ( dynamic_cast<wxCheckBox *>( child ) != nullptr || dynamic_cast<wxStaticText *>( child ) != nullptr ) {
					EXPECT_GE( child->GetSize().x, child->GetBestSize().x )
						<< dialog->GetTitle() << ": \"" << child->GetLabel() << "\" is cut";
				}
			}
			Press( *dialog, wxID_CANCEL );
		} );
		EXPECT_EQ( code, wxID_CANCEL );
	}
	EXPECT_TRUE( complaints.messages.empty() ) << testing::PrintToString( complaints.messages );
}

// The mesh simplification dialog's controls, by role.
struct SimplificationControls {
	wxCheckBox *remove, *collapse, *margins, *topology;
	wxTextCtrl *maxAngle, *weldFrom, *weldStep, *weldTo, *errorAngle;

	explicit SimplificationControls( wxDialog &dialog ) {
		auto boxes = Controls<wxCheckBox>( dialog );
		auto fields = Controls<wxTextCtrl>( dialog );
		EXPECT_EQ( boxes.size(), 4u );
		EXPECT_EQ( fields.size(), 5u );
		boxes.resize( 4 );
		fields.resize( 5 );
		remove = boxes[0];
		collapse = boxes[1];
		margins = boxes[2];
		topology = boxes[3];
		maxAngle = fields[0];
		weldFrom = fields[1];
		weldStep = fields[2];
		weldTo = fields[3];
		errorAngle = fields[4];
	}
	std::vector<wxString> Texts() const {
		return { maxAngle->GetValue(), weldFrom->GetValue(), weldStep->GetValue(), weldTo->GetValue(), errorAngle->GetValue() };
	}
	std::vector<bool> Ticked() const { return { remove->GetValue(), collapse->GetValue(), margins->GetValue(), topology->GetValue() }; }
	std::vector<bool> Enabled() const {
		return { maxAngle->IsEnabled(), weldFrom->IsEnabled(), weldStep->IsEnabled(), weldTo->IsEnabled(), errorAngle->IsEnabled() };
	}
};

const std::vector<wxString> kDefaultTexts = { "45", "10", "10", "50", "10" };

TEST( MeshSimplificationDialog, FirstShowingLayoutAndDefaults ) {
	wxFrame parent( nullptr, wxID_ANY, "pane" );
	VMeshSimplificationDialog dialog( &parent );
	EXPECT_EQ( dialog.GetParent(), &parent );
	EXPECT_EQ( dialog.GetTitle(), "Mesh Simplification" );
	EXPECT_EQ( dialog.flags, 15u );
	EXPECT_EQ( std::bit_cast<uint32_t>( dialog.maxAngle ), 0x3F490FDBu );
	EXPECT_EQ( std::bit_cast<uint32_t>( dialog.errorAngle ), 0x3E32B8C2u );
	EXPECT_EQ( dialog.weldFrom, 10.0f );
	EXPECT_EQ( dialog.weldStep, 10.0f );
	EXPECT_EQ( dialog.weldTo, 50.0f );
	SimplificationControls c( dialog );
	const std::pair<wxWindow *, Placed> layout[] = {
		{ c.remove, { { 10, 10 }, { 200, 20 } } },
		{ c.maxAngle, { { 190, 35 }, { 70, 20 } } },
		{ c.collapse, { { 10, 60 }, { 200, 20 } } },
		{ c.weldFrom, { { 190, 85 }, { 70, 20 } } },
		{ c.weldStep, { { 270, 85 }, { 70, 20 } } },
		{ c.weldTo, { { 350, 85 }, { 70, 20 } } },
		{ c.margins, { { 40, 110 }, { 200, 20 } } },
		{ c.topology, { { 40, 135 }, { 200, 20 } } },
		{ c.errorAngle, { { 190, 160 }, { 70, 20 } } },
		{ dialog.FindWindow( wxID_OK ), { { 520, 5 }, { 100, 20 } } },
		{ dialog.FindWindow( wxID_CANCEL ), { { 520, 35 }, { 100, 20 } } },
		{ dialog.FindWindow( VEditorId::kMeshSimplificationReset ), { { 520, 65 }, { 100, 20 } } },
	};
	for ( const auto &[window, placed] : layout ) {
		ExpectPlaced( window, placed, window ? window->GetLabel().utf8_string().c_str() : "missing" );
	}
	EXPECT_EQ( c.remove->GetLabel(), "Remove non-walkable Vertices" );
	EXPECT_EQ( c.collapse->GetLabel(), "Edge Collapse" );
	EXPECT_EQ( c.margins->GetLabel(), "Weld Preserve margins" );
	EXPECT_EQ( c.topology->GetLabel(), "Weld Preserve topology" );
	EXPECT_EQ( dialog.FindWindow( VEditorId::kMeshSimplificationReset )->GetLabel(), "Reset" );

	const int code = ShowAndDrive( dialog, [&] {
		EXPECT_EQ( c.Ticked(), std::vector<bool>( 4, true ) );
		EXPECT_EQ( c.Texts(), kDefaultTexts );
		EXPECT_EQ( c.Enabled(), std::vector<bool>( 5, true ) );
		Press( dialog, wxID_CANCEL );
	} );
	EXPECT_EQ( code, 5101 );
}

// Given no place, the dialog opened at the screen's top-left corner, over the editor's page tabs:
// it stands over the middle of the frame its pane is in.
TEST( MeshSimplificationDialog, OpensOverTheMiddleOfItsPanesFrame ) {
	wxFrame frame( nullptr, wxID_ANY, "frame", wxPoint( 300, 200 ), wxSize( 900, 700 ) );
	wxWindow pane( &frame, wxID_ANY, wxPoint( 0, 0 ), wxSize( 200, 150 ) );
	frame.Show();
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return frame.IsShownOnScreen(); } ) );
	AppTest::PumpUntilQuiet();
	VMeshSimplificationDialog dialog( &pane );
	const wxRect over = frame.GetScreenRect();
	const wxRect placed = dialog.GetScreenRect();
	EXPECT_LE( std::abs( ( placed.x + placed.width / 2 ) - ( over.x + over.width / 2 ) ), 2 ) << placed.x << " in " << over.x;
	EXPECT_LE( std::abs( ( placed.y + placed.height / 2 ) - ( over.y + over.height / 2 ) ), 2 ) << placed.y << " in " << over.y;
}

TEST( MeshSimplificationDialog, BoxesEnableTheirFieldsAndTopologyKeepsMargins ) {
	VMeshSimplificationDialog dialog( nullptr );
	SimplificationControls c( dialog );
	const int code = ShowAndDrive( dialog, [&] {
		Click( *c.collapse );
		EXPECT_EQ( c.Enabled(), ( std::vector<bool>{ true, false, false, false, true } ) );
		EXPECT_EQ( dialog.flags, 14u );
		Click( *c.collapse );
		EXPECT_EQ( c.Enabled(), std::vector<bool>( 5, true ) );
		Click( *c.remove );
		EXPECT_FALSE( c.maxAngle->IsEnabled() );
		EXPECT_EQ( dialog.flags, 7u );

		// clearing margins while topology stays ticked ticks margins again on the same click
		Click( *c.margins );
		EXPECT_TRUE( c.margins->GetValue() );
		EXPECT_EQ( dialog.flags, 7u );
		// with both clear, ticking topology ticks margins too
		Click( *c.topology );
		EXPECT_FALSE( c.errorAngle->IsEnabled() );
		Click( *c.margins );
		EXPECT_EQ( dialog.flags, 1u );
		Click( *c.topology );
		EXPECT_TRUE( c.margins->GetValue() );
		EXPECT_TRUE( c.errorAngle->IsEnabled() );
		EXPECT_EQ( dialog.flags, 7u );
		Press( dialog, wxID_OK );
	} );
	EXPECT_EQ( code, wxID_OK );
	EXPECT_EQ( dialog.flags, 7u );
}

TEST( MeshSimplificationDialog, ResetRestoresTheDefaultsAndOkHandsOnRadians ) {
	VMeshSimplificationDialog dialog( nullptr );
	SimplificationControls c( dialog );
	const int code = ShowAndDrive( dialog, [&] {
		c.maxAngle->ChangeValue( "30" );
		c.weldFrom->ChangeValue( "2.5" );
		c.errorAngle->ChangeValue( "1" );
		Click( *c.remove );
		Click( *c.topology );
		Click( *c.margins );
		EXPECT_EQ( dialog.flags, 1u );
		EXPECT_EQ( dialog.weldFrom, 2.5f );
		Press( dialog, VEditorId::kMeshSimplificationReset );
		EXPECT_TRUE( dialog.IsModal() ); // Reset does not close
		EXPECT_EQ( dialog.flags, 15u );
		EXPECT_EQ( std::bit_cast<uint32_t>( dialog.maxAngle ), 0x3F490FDBu );
		EXPECT_EQ( std::bit_cast<uint32_t>( dialog.errorAngle ), 0x3E32B8C2u );
		EXPECT_EQ( dialog.weldFrom, 10.0f );
		EXPECT_EQ( dialog.weldStep, 10.0f );
		EXPECT_EQ( dialog.weldTo, 50.0f );
		EXPECT_EQ( c.Ticked(), std::vector<bool>( 4, true ) );
		EXPECT_EQ( c.Texts(), kDefaultTexts );
		EXPECT_EQ( c.Enabled(), std::vector<bool>( 5, true ) );
		// "90" degrees in the float pi / 2; a disabled field still hands its value on
		c.maxAngle->ChangeValue( "90" );
		c.weldTo->ChangeValue( "35.5" );
		Click( *c.collapse );
		Press( dialog, wxID_OK );
	} );
	EXPECT_EQ( code, 5100 );
	EXPECT_EQ( std::bit_cast<uint32_t>( dialog.maxAngle ), std::bit_cast<uint32_t>( float( 3.14159265358979323846 / 2 ) ) );
	EXPECT_EQ( dialog.weldTo, 35.5f );
	EXPECT_EQ( dialog.flags, 14u );
}

// Return typed in a field, as a user ends a value, takes the dialog's default button, Ok: the
// value is read and the dialog closes, as a click on Ok does.
TEST( DialogsReturn, ReturnInAFieldTakesOk ) {
	VMeshSimplificationDialog simplification( nullptr );
	VPathfindingConfigure pathfinding;
	const std::pair<wxDialog *, wxTextCtrl *> fields[] = {
		{ &simplification, SimplificationControls( simplification ).weldStep },
		{ &pathfinding, Controls<wxTextCtrl>( pathfinding ).at( 0 ) },
	};
	for ( const auto &[dialog, field] : fields ) {
		SCOPED_TRACE( dialog->GetTitle().utf8_string() );
		field->Enable();
		const int code = ShowAndDrive( *dialog, [dialog, field] {
			field->SetFocus();
			EditorTest::PointInto( *field );
			ASSERT_TRUE( AppTest::PumpUntil( [field] { return wxWindow::FindFocus() == field; } ) ) << "the field has no keyboard";
			field->SelectAll();
			ASSERT_TRUE( EditorTest::TypeKeys( "7" ) );
			ASSERT_TRUE( EditorTest::TypeChordsAhead( { "Return" } ) );
			if ( !AppTest::PumpUntil( [dialog] { return !dialog->IsModal(); }, std::chrono::seconds( 5 ) ) ) {
				ADD_FAILURE() << "Return left the dialog open";
				dialog->EndModal( wxID_ABORT );
			}
		} );
		EXPECT_EQ( code, wxID_OK );
	}
	EXPECT_EQ( simplification.weldStep, 7.0f );
}

TEST( MeshSimplificationDialog, AWeldStepThatNeverEndsIsRefused ) {
	VMeshSimplificationDialog dialog( nullptr );
	SimplificationControls c( dialog );
	AppTest::TakeMessagesShown();
	AppTest::QueueMessageAnswer( wxOK );
	AppTest::QueueMessageAnswer( wxOK );
	const int code = ShowAndDrive( dialog, [&] {
		c.weldStep->ChangeValue( "0" );
		Press( dialog, wxID_OK );
		EXPECT_TRUE( dialog.IsModal() );
		c.weldStep->ChangeValue( "-5" );
		Press( dialog, wxID_OK );
		EXPECT_TRUE( dialog.IsModal() );
		// with "weld to" not above "weld from" the passes end at once: no step needed
		c.weldTo->ChangeValue( "10" );
		Press( dialog, wxID_OK );
	} );
	EXPECT_EQ( code, wxID_OK );
	EXPECT_EQ( AppTest::TakeMessagesShown(), std::vector<wxString>( 2, "The weld step must be greater than 0." ) );
	EXPECT_EQ( dialog.weldStep, -5.0f );
}

// Ok reads every field as the grids read a number: a single comma is the decimal point. A text
// that is not a number (a letter, "1,000", nothing) is named in one box with its field, the
// dialog stays open and the setting keeps its value; once mended, Ok closes.
TEST( MeshSimplificationDialog, OkReadsADecimalCommaAndNamesAFieldThatHoldsNoNumber ) {
	VMeshSimplificationDialog dialog( nullptr );
	SimplificationControls c( dialog );
	AppTest::TakeMessagesShown();
	AppTest::QueueMessageAnswer( wxOK );
	const int code = ShowAndDrive( dialog, [&] {
		c.maxAngle->ChangeValue( "22,5" );
		c.weldStep->ChangeValue( "2,5x" );
		c.weldTo->ChangeValue( "1,000" );
		c.errorAngle->ChangeValue( "" );
		Press( dialog, wxID_OK );
		EXPECT_TRUE( dialog.IsModal() ) << "Ok closed with fields that hold no number";
		EXPECT_EQ( dialog.weldStep, 10.0f );
		EXPECT_EQ( dialog.weldTo, 50.0f );
		EXPECT_EQ( std::bit_cast<uint32_t>( dialog.errorAngle ), 0x3E32B8C2u );
		EXPECT_EQ( c.weldStep->GetValue(), "2,5x" ) << "the text stays for mending";
		c.weldStep->ChangeValue( "2,5" );
		c.weldTo->ChangeValue( "1000" );
		c.errorAngle->ChangeValue( "5" );
		Press( dialog, wxID_OK );
	} );
	EXPECT_EQ( code, wxID_OK );
	EXPECT_EQ( dialog.maxAngle, float( 22.5f * 3.14159265358979323846 / 180.0 ) );
	EXPECT_EQ( dialog.weldStep, 2.5f );
	EXPECT_EQ( dialog.weldTo, 1000.0f );
	const std::vector<wxString> boxes = AppTest::TakeMessagesShown();
	ASSERT_EQ( boxes.size(), 1u );
	EXPECT_EQ( boxes[0], "\"2,5x\" is not a value of Vertex Weld Distance (step), which takes one number, such as 0.5, -0,25 or 1e3.\n"
						 "\"1,000\" is not a value of Vertex Weld Distance (to), which takes one number, such as 0.5, -0,25 or 1e3.\n"
						 "\"\" is not a value of Error Angle, which takes one number, such as 0.5, -0,25 or 1e3." );
}

} // namespace
} // namespace VGE
