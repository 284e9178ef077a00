// "Boids Config": its rows and initial texts, applying every field on a check-box click or a
// field's enter event or loss of focus, the conversions of the field texts, the update-time timer, and closing.
#include <initializer_list>
#include <string>
#include <vector>

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "app/boids/vboidsframe.h"
#include "app/vmodalseam.h"
#include "boids_test_util.h"
#include "common/wxpump.h"

// Last: Xlib's macros (None, True, Status...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace VModBoids::Test {
namespace {

class FrameTest : public BoidsFixture {
protected:
	void SetUp() override {
		BoidsFixture::SetUp();
		map.Reset( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Frame.vmap" ) ) );
		SetMessageAnswerer( [this]( const wxString &message, const wxString &, long ) {
			boxes.push_back( message );
			return int( wxOK );
		} );
	}
	void TearDown() override {
		SetMessageAnswerer( VMessageAnswerer() );
		if ( VBoidsFrame *open = frame.get() ) {
			delete open;
		}
		flock.Shutdown();
		map.Release();
		BoidsFixture::TearDown();
	}
	VBoidsFrame *Open() {
		frame = new VBoidsFrame( &flock );
		frame->Show( true );
		return frame.get();
	}
	static void Click( wxCheckBox *box ) {
		wxCommandEvent click( wxEVT_CHECKBOX, box->GetId() );
		click.SetEventObject( box );
		click.SetInt( box->GetValue() ? 1 : 0 );
		box->GetEventHandler()->ProcessEvent( click );
	}
	wxString Text( VBoidsFrame::Field field ) { return frame->GetField( field )->GetValue(); }
	void Type( VBoidsFrame::Field field, const char *text ) { frame->GetField( field )->ChangeValue( text ); }

	// Keys pressed on the keyboard through the X server's test extension, the pointer over the
	// window (with no window manager the keys go to the window under it). False when a key's
	// release never reached the window.
	static bool TypeKeys( wxWindow &window, std::initializer_list<KeySym> keys ) {
		Display *display = XOpenDisplay( nullptr );
		if ( display == nullptr ) {
			ADD_FAILURE() << "no connection to the X server";
			return false;
		}
		const wxRect place = window.GetScreenRect();
		XTestFakeMotionEvent( display, -1, place.x + 4, place.y + place.height / 2, CurrentTime );
		bool reached = true;
		for ( const KeySym key : keys ) {
			int released = 0;
			const auto count = [&released]( wxKeyEvent &event ) {
				++released;
				event.Skip();
			};
			window.Bind( wxEVT_KEY_UP, count );
			const KeyCode code = XKeysymToKeycode( display, key );
			XTestFakeKeyEvent( display, code, True, CurrentTime );
			XTestFakeKeyEvent( display, code, False, CurrentTime );
			XSync( display, False );
			reached = PumpUntil( [&released] { return released > 0; } );
			window.Unbind( wxEVT_KEY_UP, count );
			if ( !reached ) {
				ADD_FAILURE() << "the key " << XKeysymToString( key ) << " reached no window";
				break;
			}
		}
		XCloseDisplay( display );
		return reached;
	}

	// clang-format off
	VStrongRef<VWorldMap>	map;
	VBoidFlock				flock;
	wxWeakRef<VBoidsFrame>	frame;
	std::vector<wxString>	boxes;                // the messages the frame showed
};
// clang-format on

TEST_F( FrameTest, TwelveRowsShowTheFlocksSwitchesAndParameters ) {
	Open();
	EXPECT_EQ( frame->GetTitle(), "Boids Config" );
	EXPECT_EQ( frame->GetName(), "frame" );
	EXPECT_EQ( frame->GetWindowStyleFlag() & ( wxCLOSE_BOX | wxMINIMIZE_BOX | wxMAXIMIZE_BOX ), 0 ) << "no close, minimise or maximise box";
	wxGridSizer *grid = dynamic_cast<wxGridSizer *>( frame->GetSizer() );
	ASSERT_NE( grid, nullptr );
	EXPECT_EQ( grid->GetRows(), 12 );
	EXPECT_EQ( grid->GetCols(), 2 );
	ASSERT_EQ( grid->GetItemCount(), 24u );
	EXPECT_TRUE( grid->GetItem( size_t( 0 ) )->IsSpacer() );
	EXPECT_EQ( grid->GetItem( size_t( 1 ) )->GetWindow(), frame->GetActiveBox() );
	EXPECT_EQ( grid->GetItem( size_t( 3 ) )->GetWindow(), frame->GetMultiThreadedBox() );
	EXPECT_EQ( frame->GetActiveBox()->GetLabel(), "Active" );
	EXPECT_EQ( frame->GetMultiThreadedBox()->GetLabel(), "Multi Threaded" );
	EXPECT_TRUE( frame->GetActiveBox()->GetValue() );
	EXPECT_TRUE( frame->GetMultiThreadedBox()->GetValue() );

	const char *labels[] = { "Update Time:", "Num Boids", "Max Force", "Max Speed", "Avoid Strength", "Seek Strength",
		"Separation Strength", "Cohesion Strength", "Alignment Strength", "Flee Strength" };
	for ( size_t row = 2; row < 12; ++row ) {
		const wxStaticText *label = dynamic_cast<wxStaticText *>( grid->GetItem( row * 2 )->GetWindow() );
		ASSERT_NE( label, nullptr ) << row;
		EXPECT_EQ( label->GetLabel(), labels[row - 2] );
		EXPECT_EQ( label->GetName(), "staticText" );
		EXPECT_EQ( grid->GetItem( row * 2 + 1 )->GetWindow()->GetName(), "text" );
	}
	EXPECT_EQ( grid->GetItem( size_t( 5 ) )->GetWindow(), frame->GetUpdateTimeField() );
	EXPECT_FALSE( frame->GetUpdateTimeField()->IsEditable() );
	EXPECT_EQ( frame->GetUpdateTimeField()->GetValue(), "" );

	const char *texts[] = { "100", "8000.000", "8000.000", "200.000", "240.000", "200.000", "20.000", "20.000", "900000.000" };
	for ( int field = 0; field < VBoidsFrame::Field_Count; ++field ) {
		EXPECT_EQ( Text( VBoidsFrame::Field( field ) ), texts[field] ) << field;
		EXPECT_EQ( grid->GetItem( size_t( 7 + field * 2 ) )->GetWindow(), frame->GetField( VBoidsFrame::Field( field ) ) );
	}
}

TEST_F( FrameTest, ACheckBoxClickAppliesEveryFieldAndTypingAloneDoesNot ) {
	flock.SetBoidCount( 20 );
	flock.Init( VStrongRef<VWorld>( world ), map );
	ASSERT_EQ( CountButterflies( map ), 20u );
	Open();

	Type( VBoidsFrame::Field_NumBoids, "12" );
	Type( VBoidsFrame::Field_MaxForce, "1,5" );
	Type( VBoidsFrame::Field_MaxSpeed, "0" );
	Type( VBoidsFrame::Field_AvoidStrength, "-7.25" );
	Type( VBoidsFrame::Field_SeekStrength, " 3" );
	Type( VBoidsFrame::Field_SeparationStrength, "2.5e1" );
	Type( VBoidsFrame::Field_CohesionStrength, "+4" );
	Type( VBoidsFrame::Field_AlignmentStrength, "0.125" );
	Type( VBoidsFrame::Field_FleeStrength, "9e3" );
	frame->GetActiveBox()->SetValue( false );
	EXPECT_EQ( flock.GetNumBoids(), 20 );
	EXPECT_EQ( flock.maxForce, 8000.0f ) << "typing changes nothing by itself";

	Click( frame->GetMultiThreadedBox() );
	EXPECT_FALSE( flock.active ) << "the other box is read too";
	EXPECT_TRUE( flock.multiThreaded );
	EXPECT_EQ( flock.GetNumBoids(), 12 );
	EXPECT_EQ( CountButterflies( map ), 12u );
	EXPECT_EQ( flock.maxForce, 1.5f );
	EXPECT_EQ( flock.maxSpeed, 0.0f );
	EXPECT_EQ( flock.avoidScale, -7.25f );
	EXPECT_EQ( flock.seekWeight, 3.0f );
	EXPECT_EQ( flock.separationWeight, 25.0f );
	EXPECT_EQ( flock.cohesionWeight, 4.0f );
	EXPECT_EQ( flock.alignmentWeight, 0.125f );
	EXPECT_EQ( flock.fleeWeight, 9000.0f );
	VGE::Test::PumpToolkitUntilQuiet();
	EXPECT_TRUE( boxes.empty() ) << boxes.front().utf8_string();

	// a count of 0 removes every butterfly; the field's enter event applies as a click does
	Type( VBoidsFrame::Field_NumBoids, "0" );
	wxCommandEvent enter( wxEVT_TEXT_ENTER, frame->GetField( VBoidsFrame::Field_NumBoids )->GetId() );
	enter.SetEventObject( frame->GetField( VBoidsFrame::Field_NumBoids ) );
	frame->GetField( VBoidsFrame::Field_NumBoids )->GetEventHandler()->ProcessEvent( enter );
	EXPECT_EQ( flock.GetNumBoids(), 0 );
	EXPECT_EQ( CountButterflies( map ), 0u );
	EXPECT_TRUE( flock.GetBoids().empty() );

	// leaving a field applies it too
	Type( VBoidsFrame::Field_MaxForce, "64" );
	wxFocusEvent left( wxEVT_KILL_FOCUS, frame->GetField( VBoidsFrame::Field_MaxForce )->GetId() );
	left.SetEventObject( frame->GetField( VBoidsFrame::Field_MaxForce ) );
	frame->GetField( VBoidsFrame::Field_MaxForce )->GetEventHandler()->ProcessEvent( left );
	EXPECT_EQ( flock.maxForce, 64.0f );

	// a larger count adds butterflies on the grid at height 1000
	Type( VBoidsFrame::Field_NumBoids, "7" );
	Click( frame->GetActiveBox() );
	EXPECT_EQ( CountButterflies( map ), 7u );
	for ( const VStrongRef<VBoid> &boid : flock.GetBoids() ) {
		EXPECT_EQ( boid->position.z, 1000.0f );
	}
}

// A field takes the number typed, read as the editor's grids read it (a single comma is the
// decimal point), or refuses the text: one box names the field and the text, the flock keeps its
// value and the field its text for mending. Nothing that is not a number becomes 0 or another
// number: not an empty field, not a trailing letter, not "1,000" (a thousands separator to many).
TEST_F( FrameTest, AFieldTakesTheNumberTypedOrNamesItInABox ) {
	struct Case {
		VBoidsFrame::Field field;
		const char *typed;
		bool taken;
		float value; // the flock's, as the field gives it
	};
	const Case cases[] = {
		{ VBoidsFrame::Field_AvoidStrength, "12,75", true, 12.75f },
		{ VBoidsFrame::Field_AvoidStrength, "-0,5", true, -0.5f },
		{ VBoidsFrame::Field_AvoidStrength, "0,125", true, 0.125f },
		{ VBoidsFrame::Field_AvoidStrength, "1234,5", true, 1234.5f },
		{ VBoidsFrame::Field_AvoidStrength, "1,000", false, 0.0f },
		{ VBoidsFrame::Field_AvoidStrength, "-12,500", false, 0.0f },
		{ VBoidsFrame::Field_MaxSpeed, "22,5x", false, 0.0f },
		{ VBoidsFrame::Field_MaxSpeed, "1.5x", false, 0.0f },
		{ VBoidsFrame::Field_MaxSpeed, "", false, 0.0f },
		{ VBoidsFrame::Field_MaxSpeed, "abc", false, 0.0f },
		{ VBoidsFrame::Field_MaxSpeed, "0,5,1", false, 0.0f },
		{ VBoidsFrame::Field_FleeStrength, "nan", false, 0.0f },
		{ VBoidsFrame::Field_FleeStrength, "1e39", false, 0.0f },
		{ VBoidsFrame::Field_FleeStrength, "+-1", false, 0.0f },
		// past the range the steering keeps finite
		{ VBoidsFrame::Field_FleeStrength, "1e20", false, 0.0f },
		{ VBoidsFrame::Field_MaxSpeed, "3.4e38", false, 0.0f },
		{ VBoidsFrame::Field_AvoidStrength, "-10000001", false, 0.0f },
		{ VBoidsFrame::Field_AvoidStrength, "10000000", true, 1e7f },
		{ VBoidsFrame::Field_NumBoids, "12abc", false, 0.0f },
		{ VBoidsFrame::Field_NumBoids, "", false, 0.0f },
		{ VBoidsFrame::Field_NumBoids, "-3", false, 0.0f },
		{ VBoidsFrame::Field_NumBoids, "2,5", false, 0.0f },
		{ VBoidsFrame::Field_NumBoids, "1,000", false, 0.0f },
		{ VBoidsFrame::Field_NumBoids, "10001", false, 0.0f },
		{ VBoidsFrame::Field_NumBoids, " 9 ", true, 9.0f },
	};
	const char *labels[] = { "Num Boids", "Max Force", "Max Speed", "Avoid Strength", "Seek Strength", "Separation Strength",
		"Cohesion Strength", "Alignment Strength", "Flee Strength" };
	flock.SetBoidCount( 20 );
	flock.Init( VStrongRef<VWorld>( world ), map );
	Open();
	const auto value = [this]( VBoidsFrame::Field field ) {
		switch ( field ) {
		case VBoidsFrame::Field_NumBoids:
			return float( flock.GetNumBoids() );
		case VBoidsFrame::Field_MaxSpeed:
			return flock.maxSpeed;
		case VBoidsFrame::Field_AvoidStrength:
			return flock.avoidScale;
		default:
			return flock.fleeWeight;
		}
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( std::string( labels[c.field] ) + ": \"" + c.typed + "\"" );
		frame->TransferToControls();
		const float before = value( c.field );
		Type( c.field, c.typed );
		Click( frame->GetActiveBox() );
		VGE::Test::PumpToolkitUntilQuiet();
		if ( c.taken ) {
			EXPECT_EQ( value( c.field ), c.value );
			EXPECT_TRUE( boxes.empty() ) << boxes.front().utf8_string();
		} else {
			EXPECT_EQ( value( c.field ), before ) << "a refused text changed the flock";
			ASSERT_EQ( boxes.size(), 1u ) << "no box, or one per field";
			EXPECT_TRUE( boxes[0].Contains( labels[c.field] ) && boxes[0].Contains( wxString( "\"" ) + c.typed + "\"" ) )
				<< boxes[0].utf8_string();
			EXPECT_EQ( Text( c.field ), c.typed ) << "the refused text stays for mending";
		}
		boxes.clear();
	}
}

// A comma typed on the keyboard stays in the field: a filter that dropped it as it was typed made
// "12,75" the number 1275.
TEST_F( FrameTest, ACommaTypedOnTheKeyboardIsTheDecimalPoint ) {
	Open();
	wxTextCtrl *field = frame->GetField( VBoidsFrame::Field_AvoidStrength );
	ASSERT_TRUE( PumpUntil( [this] { return frame->IsShownOnScreen(); } ) );
	field->ChangeValue( "" );
	field->SetFocus();
	ASSERT_TRUE( PumpUntil( [field] { return wxWindow::FindFocus() == field; } ) );
	const float before = flock.avoidScale;
	ASSERT_TRUE( TypeKeys( *field, { XK_1, XK_2, XK_comma, XK_7, XK_5, XK_Return } ) );
	EXPECT_TRUE( PumpUntil( [&] { return flock.avoidScale != before; } ) ) << "Return applied nothing";
	EXPECT_EQ( flock.avoidScale, 12.75f ) << "the field shows " << field->GetValue().utf8_string();
}

// Destroyed with the focus in a field (the program's end), the field's loss of the focus reaches
// no frame that is no longer whole: what was typed and never applied stays unapplied.
TEST_F( FrameTest, DestroyedWithTheFocusInAFieldItAppliesNothing ) {
	Open();
	wxTextCtrl *field = frame->GetField( VBoidsFrame::Field_AvoidStrength );
	ASSERT_TRUE( PumpUntil( [this] { return frame->IsShownOnScreen(); } ) );
	field->SetFocus();
	ASSERT_TRUE( PumpUntil( [field] { return wxWindow::FindFocus() == field; } ) );
	field->ChangeValue( "" );
	const float before = flock.avoidScale;
	ASSERT_TRUE( TypeKeys( *field, { XK_9 } ) );
	ASSERT_TRUE( PumpUntil( [field] { return field->GetValue() == "9"; } ) );
	delete frame.get();
	VGE::Test::PumpToolkitUntilQuiet();
	EXPECT_EQ( flock.avoidScale, before );
	EXPECT_TRUE( boxes.empty() );
}

TEST_F( FrameTest, TheTimerShowsTheLastUpdateTimeToTheMicrosecond ) {
	Open();
	EXPECT_EQ( frame->GetTimer()->GetInterval(), 500 );
	EXPECT_TRUE( frame->GetTimer()->IsRunning() );
	flock.lastUpdateMs = 0.4375;
	EXPECT_TRUE(
		PumpUntil( [this]() { return frame->GetUpdateTimeField()->GetValue() == "0.438 ms"; }, std::chrono::milliseconds( 1500 ) ) )
		<< frame->GetUpdateTimeField()->GetValue().utf8_str().data();
}

TEST_F( FrameTest, ClosingHidesTheFrame ) {
	Open();
	ASSERT_TRUE( frame->IsShown() );
	EXPECT_FALSE( frame->Close() ) << "the close is vetoed";
	EXPECT_FALSE( frame->IsShown() );
	// a frame that closed would go with the toolkit's pending deletions
	VGE::Test::PumpToolkitUntilQuiet();
	EXPECT_TRUE( frame.get() ) << "still there for the module";
}

} // namespace
} // namespace VModBoids::Test
