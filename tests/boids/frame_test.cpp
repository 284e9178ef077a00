// "Boids Config": its rows and initial texts, applying every field on a check-box click or a
// field's enter event or loss of focus, the conversions of the field texts, the update-time timer, and closing.
#include <cfloat>
#include <climits>

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "app/boids/vboidsframe.h"
#include "boids_test_util.h"
#include "common/wxpump.h"

namespace VModBoids::Test {
namespace {

class FrameTest : public BoidsFixture {
protected:
	void SetUp() override {
		BoidsFixture::SetUp();
		map.Reset( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Frame.vmap" ) ) );
	}
	void TearDown() override {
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

	// clang-format off
	VStrongRef<VWorldMap>	map;
	VBoidFlock				flock;
	wxWeakRef<VBoidsFrame>	frame;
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

	Type( VBoidsFrame::Field_NumBoids, "12abc" );
	Type( VBoidsFrame::Field_MaxForce, "1.5x" );
	Type( VBoidsFrame::Field_MaxSpeed, "" );
	Type( VBoidsFrame::Field_AvoidStrength, "-7.25" );
	Type( VBoidsFrame::Field_SeekStrength, " 3" );
	Type( VBoidsFrame::Field_SeparationStrength, "abc" );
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
	EXPECT_EQ( flock.separationWeight, 0.0f );
	EXPECT_EQ( flock.cohesionWeight, 4.0f );
	EXPECT_EQ( flock.alignmentWeight, 0.125f );
	EXPECT_EQ( flock.fleeWeight, 9000.0f );

	// an empty count removes every butterfly; the field's enter event applies as a click does
	Type( VBoidsFrame::Field_NumBoids, "" );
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

TEST_F( FrameTest, FieldTextsGiveTheirLeadingNumberOrZero ) {
	const std::pair<const char *, int32_t> integers[] = { { "12abc", 12 }, { "", 0 }, { "abc", 0 }, { "  42", 42 }, { "+5", 5 },
		{ "-3", -3 }, { "99999999999", INT_MAX }, { "-99999999999", INT_MIN } };
	for ( const auto &[text, value] : integers ) {
		EXPECT_EQ( LeadingInteger( text ), value ) << '"' << text << '"';
	}
	const std::pair<const char *, float> decimals[] = { { "1.5x", 1.5f }, { "", 0.0f }, { "nan", 0.0f }, { "inf", 0.0f },
		{ "2.5e3", 2500.0f }, { "1e39", FLT_MAX }, { "-1e39", -FLT_MAX }, { "1e999", FLT_MAX }, { "1e-999", 0.0f }, { "-.5", -0.5f },
		{ "+-1", 0.0f } };
	for ( const auto &[text, value] : decimals ) {
		EXPECT_EQ( LeadingFloat( text ), value ) << '"' << text << '"';
	}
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
