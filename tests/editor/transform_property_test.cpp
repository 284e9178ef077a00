#include "property_grid_fixture.h"

#include <wx/propgrid/propgrid.h>

namespace VGE::EditorTest {

namespace {

// The transform property with its calls written into a trace.
class TracedTransform : public wxVTransformMatrixT4Property {
public:
	TracedTransform( std::vector<std::string> &trace, const VMatrixT4nrf &value )
		: wxVTransformMatrixT4Property( "Transform", wxPG_LABEL, value ), trace( trace ) {}
	wxVariant ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const override {
		trace.push_back( "matrix.ChildChanged" );
		return wxVTransformMatrixT4Property::ChildChanged( thisValue, childIndex, childValue );
	}
	void OnSetValue() override {
		trace.push_back( "matrix.OnSetValue" );
		wxVTransformMatrixT4Property::OnSetValue();
	}
	std::vector<std::string> &trace;
};

class TracedVector : public wxVector3nrfProperty {
public:
	TracedVector( std::vector<std::string> &trace, const wxString &label, const VVector3nrf &value )
		: wxVector3nrfProperty( label, wxPG_LABEL, value ), trace( trace ) {}
	wxVariant ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const override {
		trace.push_back( "vector.ChildChanged" );
		return wxVector3nrfProperty::ChildChanged( thisValue, childIndex, childValue );
	}
	void OnSetValue() override {
		trace.push_back( "vector.OnSetValue" );
		wxVector3nrfProperty::OnSetValue();
	}
	std::vector<std::string> &trace;
};

std::string Joined( const std::vector<std::string> &lines ) {
	std::string text;
	for ( const std::string &line : lines ) {
		text += line + "\n";
	}
	return text;
}

} // namespace

using TransformPropertyTest = PropertyGridTest;

// How the toolkit runs a typed edit of a component (X) under a vector (Position) under the
// transform under a group: the vector's ChildChanged runs while the grid validates the edit,
// before wxEVT_PG_CHANGING, and the forward to the group happens there, once; the commit that
// follows sets the vector's value without another ChildChanged anywhere.
TEST_F( TransformPropertyTest, TypedComponentReachesTheGroupOnceWhileTheGridValidates ) {
	std::vector<std::string> trace;
	TracedTransform *transform = new TracedTransform( trace, VMatrixT4nrf() );
	Add( transform );
	grid->ReplaceProperty( transform->Item( 0 ), new TracedVector( trace, "Position", VVector3nrf() ) );
	grid->ExpandAll();
	parent->trace = &trace;
	grid->Bind( wxEVT_PG_CHANGING, [&]( wxPropertyGridEvent &event ) {
		trace.push_back( "changing " + event.GetProperty()->GetName().utf8_string() );
	} );
	grid->Bind( wxEVT_PG_CHANGED, [&]( wxPropertyGridEvent &event ) {
		trace.push_back( "changed " + event.GetProperty()->GetName().utf8_string() );
	} );
	trace.clear();

	ASSERT_TRUE( TypeInto( transform->GetPropertyByName( "Position" )->GetPropertyByName( "X" ), "5" ) );

	EXPECT_EQ( Joined( trace ), Joined( { "vector.ChildChanged", "matrix.ChildChanged", "matrix.OnSetValue", "vector.OnSetValue",
										  "parent.ChildChanged", "changing Group.Transform.Position", "vector.OnSetValue",
										  "changed Group.Transform.Position" } ) );
	ASSERT_EQ( parent->calls.size(), 1u );
	EXPECT_EQ( parent->calls[0].index, 0 );
	EXPECT_EQ( ValueOf<VMatrixT4nrf>( parent->calls[0].value )[12], 5.0f );
	EXPECT_EQ( ValueOf<VMatrixT4nrf>( transform->GetValue() )[12], 5.0f );
}

} // namespace VGE::EditorTest
