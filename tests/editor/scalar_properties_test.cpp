// The scalar properties that report user edits to their group, and only those.
#include "property_grid_fixture.h"

namespace VGE::EditorTest {

namespace {

wxPGChoices Choices() {
	wxPGChoices choices;
	choices.Add( "None", 0 );
	choices.Add( "Static", 5 );
	choices.Add( "Dynamic", 7 );
	return choices;
}

} // namespace

class ScalarPropertiesTest : public PropertyGridTest {
protected:
	void SetUp() override {
		PropertyGridTest::SetUp();
		real = Add( new wxVFloatProperty( "Real", wxPG_LABEL, 1.0 ) );
		count = Add( new wxVUIntProperty( "Count", wxPG_LABEL, 3ul ) );
		flag = Add( new wxVBoolProperty( "Flag", wxPG_LABEL, false ) );
		wxPGChoices choices = Choices();
		kind = Add( new wxVEnumProperty( "Kind", wxPG_LABEL, choices, 5 ) );
	}

	// clang-format off
	wxPGProperty *			real = nullptr;
	wxPGProperty *			count = nullptr;
	wxPGProperty *			flag = nullptr;
	wxPGProperty *			kind = nullptr;
};
// clang-format on

// Each committed edit, typed or given to the grid as the user's, reaches the group exactly once
// with the property's index and the committed value.
TEST_F( ScalarPropertiesTest, UserEditsReachTheGroupOnce ) {
	ASSERT_TRUE( TypeInto( real, "2.5" ) );
	ASSERT_TRUE( TypeInto( count, "42" ) );
	ASSERT_TRUE( Change( flag, wxVariant( true ) ) );
	ASSERT_TRUE( Change( kind, wxVariant( 7L ) ) );
	ASSERT_TRUE( Change( real, wxVariant( 2.5 ) ) );

	ASSERT_EQ( parent->calls.size(), 5u );
	EXPECT_EQ( parent->calls[0].index, 0 );
	EXPECT_EQ( parent->calls[0].value, wxVariant( 2.5 ) );
	EXPECT_EQ( parent->calls[1].index, 1 );
	uint64_t counted = 0;
	EXPECT_TRUE( VReadVariant( parent->calls[1].value, counted ) );
	EXPECT_EQ( counted, 42u );
	EXPECT_EQ( parent->calls[2].index, 2 );
	EXPECT_EQ( parent->calls[2].value, wxVariant( true ) );
	EXPECT_EQ( parent->calls[3].index, 3 );
	EXPECT_EQ( parent->calls[3].value, wxVariant( 7L ) );
	EXPECT_EQ( kind->GetChoiceSelection(), 2 );
	// The same value again is still an edit the user made.
	EXPECT_EQ( parent->calls[4].index, 0 );
	EXPECT_EQ( parent->calls[4].value, wxVariant( 2.5 ) );
}

// Construction, a group refreshing its rows and the grid's own setters are program code: the
// group never hears of them.
TEST_F( ScalarPropertiesTest, ProgramValuesAreNotForwarded ) {
	real->SetValue( 4.0 );
	count->SetValue( wxVariant( 9L ) );
	flag->SetValue( true );
	kind->SetValue( wxVariant( 0L ) );
	grid->SetPropertyValue( real, 8.0 );
	grid->SetPropertyValue( kind, "Dynamic" );
	grid->SetPropertyValue( flag, false );

	EXPECT_TRUE( parent->calls.empty() );
	EXPECT_EQ( real->GetValue(), wxVariant( 8.0 ) );
	EXPECT_EQ( kind->GetChoiceSelection(), 2 );
}

// An edit the grid refuses (vetoed while it changes) is not reported, and leaves nothing armed
// that a later program value of the same number would send.
TEST_F( ScalarPropertiesTest, VetoedEditIsNotForwarded ) {
	grid->Bind( wxEVT_PG_CHANGING, []( wxPropertyGridEvent &event ) {
		event.SetValidationFailureBehavior( 0 );
		event.Veto();
	} );
	EXPECT_FALSE( Change( real, wxVariant( 6.0 ) ) );
	real->SetValue( 6.0 );
	EXPECT_TRUE( parent->calls.empty() );
}

// The enumeration takes a choice's value; one that no choice has keeps the selected choice and
// its value. A choice's text still selects it.
TEST_F( ScalarPropertiesTest, EnumerationKeepsItsChoiceForUnknownValues ) {
	EXPECT_EQ( kind->GetChoiceSelection(), 1 );
	kind->SetValue( wxVariant( 99L ) );
	EXPECT_EQ( kind->GetChoiceSelection(), 1 );
	EXPECT_EQ( kind->GetValue(), wxVariant( 5L ) );
	EXPECT_EQ( kind->GetValueAsString(), "Static" );
	kind->SetValue( wxVariant( 0L ) );
	EXPECT_EQ( kind->GetChoiceSelection(), 0 );
	kind->SetValue( wxVariant( wxString( "Dynamic" ) ) );
	EXPECT_EQ( kind->GetChoiceSelection(), 2 );

	// A user's choice of a value no choice has changes nothing and is not reported.
	Change( kind, wxVariant( -3L ) );
	EXPECT_EQ( kind->GetChoiceSelection(), 2 );
	EXPECT_TRUE( parent->calls.empty() );
}

// Counts beyond a long come back exactly, whichever form the toolkit stores them in.
TEST_F( ScalarPropertiesTest, LargeCountsReadBackExactly ) {
	ASSERT_TRUE( TypeInto( count, "1099511627776" ) );
	ASSERT_TRUE( TypeInto( count, "9223372036854775809" ) );

	ASSERT_EQ( parent->calls.size(), 2u );
	uint64_t value = 0;
	ASSERT_TRUE( VReadVariant( parent->calls[0].value, value ) );
	EXPECT_EQ( value, uint64_t( 1 ) << 40 );
	ASSERT_TRUE( VReadVariant( parent->calls[1].value, value ) );
	EXPECT_EQ( value, ( uint64_t( 1 ) << 63 ) + 1 );
	ASSERT_TRUE( VReadVariant( count->GetValue(), value ) );
	EXPECT_EQ( value, ( uint64_t( 1 ) << 63 ) + 1 );
	EXPECT_EQ( count->GetValueAsString(), "9223372036854775809" );

	wxPGProperty *big = Add( new wxVUIntProperty( "Big", wxPG_LABEL, wxULongLong( ( uint64_t( 1 ) << 63 ) + 1 ) ) );
	ASSERT_TRUE( VReadVariant( big->GetValue(), value ) );
	EXPECT_EQ( value, ( uint64_t( 1 ) << 63 ) + 1 );
	{
		AssertCounter asserts;
		EXPECT_FALSE( VReadVariant( wxVariant( -1L ), value ) );
		EXPECT_EQ( asserts.messages.size(), 1u );
	}
}

// The groups' readers of scalar values take the forms the toolkit stores and refuse the rest.
TEST( ScalarReadersTest, TakeTheStoredFormsAndRefuseOthers ) {
	double real = 0;
	long whole = 0;
	bool flag = false;
	EXPECT_TRUE( VReadVariant( wxVariant( 2.5 ), real ) );
	EXPECT_EQ( real, 2.5 );
	EXPECT_TRUE( VReadVariant( wxVariant( -4L ), real ) );
	EXPECT_EQ( real, -4.0 );
	EXPECT_TRUE( VReadVariant( wxVariant( 12L ), whole ) );
	EXPECT_EQ( whole, 12 );
	EXPECT_TRUE( VReadVariant( wxVariant( true ), flag ) );
	EXPECT_TRUE( flag );

	AssertCounter asserts;
	EXPECT_FALSE( VReadVariant( wxVariant( wxString( "2.5" ) ), real ) );
	EXPECT_FALSE( VReadVariant( wxVariant(), real ) );
	EXPECT_FALSE( VReadVariant( wxVariant( 2.5 ), whole ) );
	EXPECT_FALSE( VReadVariant( wxVariant( 1L ), flag ) );
	EXPECT_EQ( asserts.messages.size(), 4u );
	EXPECT_EQ( real, -4.0 );
	EXPECT_EQ( whole, 12 );
	EXPECT_TRUE( flag );
}

} // namespace VGE::EditorTest
