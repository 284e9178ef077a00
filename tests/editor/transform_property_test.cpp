#include "property_grid_fixture.h"

#include <cmath>
#include <cstring>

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

// Rows scaled by the stretch, rotated, then the translation in elements 12-14.
VMatrixT4nrf Transform( const VVector3nrf &position, const VQuaternionnrf &rotation, const VVector3nrf &stretch ) {
	VMatrixT4nrf matrix = rotation.ToMatrix();
	matrix.Scale( stretch );
	matrix[12] = position.x;
	matrix[13] = position.y;
	matrix[14] = position.z;
	return matrix;
}

VVector3nrf Row( const VMatrixT4nrf &matrix, int row ) {
	return VVector3nrf( matrix[4 * row], matrix[4 * row + 1], matrix[4 * row + 2] );
}

VVector3nrf ShownVector( const wxPGProperty *vector ) {
	return VVector3nrf(
		float( FloatOf( vector->Item( 0 ) ) ), float( FloatOf( vector->Item( 1 ) ) ), float( FloatOf( vector->Item( 2 ) ) ) );
}

void ExpectNear( const VVector3nrf &actual, const VVector3nrf &expected, float tolerance ) {
	EXPECT_NEAR( actual.x, expected.x, tolerance );
	EXPECT_NEAR( actual.y, expected.y, tolerance );
	EXPECT_NEAR( actual.z, expected.z, tolerance );
}

// The same rotation whichever sign its quaternion has.
void ExpectSameRotation( const VQuaternionnrf &actual, const VQuaternionnrf &expected ) {
	EXPECT_NEAR( std::fabs( actual.Dot( expected ) ), 1.0f, 1e-5f );
}

bool SameBits( const VMatrixT4nrf &a, const VMatrixT4nrf &b ) {
	return std::memcmp( &a, &b, sizeof( a ) ) == 0;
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
	grid->Bind( wxEVT_PG_CHANGING,
		[&]( wxPropertyGridEvent &event ) { trace.push_back( "changing " + event.GetProperty()->GetName().utf8_string() ); } );
	grid->Bind( wxEVT_PG_CHANGED,
		[&]( wxPropertyGridEvent &event ) { trace.push_back( "changed " + event.GetProperty()->GetName().utf8_string() ); } );
	trace.clear();

	ASSERT_TRUE( TypeInto( transform->GetPropertyByName( "Position" )->GetPropertyByName( "X" ), "5" ) );

	EXPECT_EQ( Joined( trace ),
		Joined( { "vector.ChildChanged", "matrix.ChildChanged", "matrix.OnSetValue", "vector.OnSetValue", "parent.ChildChanged",
			"changing Group.Transform.Position", "vector.OnSetValue", "changed Group.Transform.Position" } ) );
	ASSERT_EQ( parent->calls.size(), 1u );
	EXPECT_EQ( parent->calls[0].index, 0 );
	EXPECT_EQ( ValueOf<VMatrixT4nrf>( parent->calls[0].value )[12], 5.0f );
	EXPECT_EQ( ValueOf<VMatrixT4nrf>( transform->GetValue() )[12], 5.0f );
}

// The three parts of a transform as the rows show them.
TEST_F( TransformPropertyTest, ShowsPositionRotationAndStretch ) {
	struct Case {
		const char *name;
		VQuaternionnrf rotation;
		VVector3nrf stretch;
		VVector3nrf shownStretch;
		VQuaternionnrf shownRotation;
	};
	const Case cases[] = {
		{ "plain", VQuaternionnrf(), VVector3nrf( 1, 1, 1 ), VVector3nrf( 1, 1, 1 ), VQuaternionnrf() },
		{ "turned and stretched", EulerDegrees( 30, 45, 60 ), VVector3nrf( 2, 3, 4 ), VVector3nrf( 2, 3, 4 ), EulerDegrees( 30, 45, 60 ) },
		{ "stretched only", VQuaternionnrf(), VVector3nrf( 0.5f, 7, 0.25f ), VVector3nrf( 0.5f, 7, 0.25f ), VQuaternionnrf() },
		// A mirror: every stretch negated, the rows with them (a half turn about x).
		{ "mirrored", VQuaternionnrf(), VVector3nrf( -2, 3, 4 ), VVector3nrf( -2, -3, -4 ), EulerDegrees( 180, 0, 0 ) },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		wxPGProperty *transform =
			Add( new wxVTransformMatrixT4Property( c.name, wxPG_LABEL, Transform( VVector3nrf( 1, 2, 3 ), c.rotation, c.stretch ) ) );
		EXPECT_TRUE( ShownVector( transform->Item( 0 ) ) == VVector3nrf( 1, 2, 3 ) );
		ExpectSameRotation( ValueOf<VQuaternionnrf>( transform->Item( 1 )->GetValue() ), c.shownRotation );
		ExpectNear( ShownVector( transform->Item( 2 ) ), c.shownStretch, 1e-5f );
	}
	// The angles of the turned transform, in degrees.
	wxPGProperty *turned = grid->GetPropertyByName( "Group.turned and stretched.Rotation" );
	ASSERT_NE( turned, nullptr );
	ExpectNear( ShownVector( turned ), VVector3nrf( 30, 45, 60 ), 1e-3f );
	EXPECT_TRUE( parent->calls.empty() );
}

// An edit of any part rebuilds the matrix from the three parts: the mirror comes back, shear
// is lost, and the other parts stay as they were.
TEST_F( TransformPropertyTest, PartEditsRebuildTheMatrix ) {
	VMatrixT4nrf sheared = Transform( VVector3nrf( 1, 2, 3 ), EulerDegrees( 0, 0, 30 ), VVector3nrf( 2, 2, 2 ) );
	sheared[4] += 0.5f;
	const VMatrixT4nrf mirrored = Transform( VVector3nrf( 1, 2, 3 ), EulerDegrees( 20, 0, 0 ), VVector3nrf( 1, -2, 1 ) );
	struct Case {
		const char *name;
		VMatrixT4nrf matrix;
		int part;
		double typed; // into the part's first row
	};
	const Case cases[] = {
		{ "sheared, position", sheared, 0, 5 },
		{ "sheared, rotation", sheared, 1, 10 },
		{ "sheared, stretch", sheared, 2, 3 },
		{ "mirrored, position", mirrored, 0, -4 },
		{ "mirrored, stretch", mirrored, 2, -1 },
	};
	int index = 0;
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		parent->calls.clear();
		wxPGProperty *transform = Add( new wxVTransformMatrixT4Property( c.name, wxPG_LABEL, c.matrix ) );
		const VVector3nrf position = ShownVector( transform->Item( 0 ) );
		const VVector3nrf stretch = ShownVector( transform->Item( 2 ) );
		ASSERT_TRUE( Change( transform->Item( c.part )->Item( 0 ), wxVariant( c.typed ) ) );

		ASSERT_EQ( parent->calls.size(), 1u );
		EXPECT_EQ( parent->calls[0].index, index++ );
		const VMatrixT4nrf result = ValueOf<VMatrixT4nrf>( parent->calls[0].value );
		EXPECT_TRUE( SameBits( ValueOf<VMatrixT4nrf>( transform->GetValue() ), result ) );
		const VVector3nrf rows[3] = { Row( result, 0 ), Row( result, 1 ), Row( result, 2 ) };
		EXPECT_NEAR( rows[0].Dot( rows[1] ), 0.0f, 1e-5f );
		EXPECT_NEAR( rows[0].Dot( rows[2] ), 0.0f, 1e-5f );
		EXPECT_NEAR( rows[1].Dot( rows[2] ), 0.0f, 1e-5f );
		const bool mirror = rows[0].Dot( rows[1].Cross( rows[2] ) ) < 0;
		EXPECT_EQ( mirror, c.matrix[0] * ( c.matrix[5] * c.matrix[10] - c.matrix[6] * c.matrix[9] ) -
								   c.matrix[1] * ( c.matrix[4] * c.matrix[10] - c.matrix[6] * c.matrix[8] ) +
								   c.matrix[2] * ( c.matrix[4] * c.matrix[9] - c.matrix[5] * c.matrix[8] ) <
							   0 );
		if ( c.part != 0 ) {
			EXPECT_TRUE( VVector3nrf( result[12], result[13], result[14] ) == position );
		} else {
			EXPECT_EQ( result[12], float( c.typed ) );
		}
		if ( c.part == 2 ) {
			ExpectNear( ShownVector( transform->Item( 2 ) ), VVector3nrf( float( c.typed ), stretch.y, stretch.z ), 1e-5f );
		} else {
			ExpectNear( ShownVector( transform->Item( 2 ) ), stretch, 1e-5f );
		}
	}
	// The mirror rebuilt from its shown parts is the mirror it was.
	wxPGProperty *mirror = grid->GetPropertyByName( "Group.mirrored, position" );
	const VMatrixT4nrf rebuilt = ValueOf<VMatrixT4nrf>( mirror->GetValue() );
	for ( int i = 0; i < 11; ++i ) {
		EXPECT_NEAR( rebuilt[i], mirrored[i], 1e-5f ) << i;
	}
}

// A part given its exact current value leaves every bit of the matrix (shear included) as it
// was, and the group still hears of the edit.
TEST_F( TransformPropertyTest, ExactPartValueLeavesTheMatrixUnchanged ) {
	VMatrixT4nrf sheared = Transform( VVector3nrf( 1, 2, 3 ), EulerDegrees( 10, 20, 30 ), VVector3nrf( 1, 2, 3 ) );
	sheared[1] += 0.25f;
	wxPGProperty *transform = Add( new wxVTransformMatrixT4Property( "T", wxPG_LABEL, sheared ) );
	ASSERT_TRUE( Change( transform->Item( 0 )->Item( 1 ), wxVariant( 2.0 ) ) );
	ASSERT_TRUE( Change( transform->Item( 2 )->Item( 0 ), transform->Item( 2 )->Item( 0 )->GetValue() ) );

	ASSERT_EQ( parent->calls.size(), 2u );
	for ( const RecordingParent::Call &call : parent->calls ) {
		EXPECT_TRUE( SameBits( ValueOf<VMatrixT4nrf>( call.value ), sheared ) );
	}
	EXPECT_TRUE( SameBits( ValueOf<VMatrixT4nrf>( transform->GetValue() ), sheared ) );
}

// Edits of two parts in turn: the second starts from the matrix the first made, so the group
// gets both.
TEST_F( TransformPropertyTest, SecondPartEditKeepsTheFirst ) {
	wxPGProperty *transform = Add( new wxVTransformMatrixT4Property( "T", wxPG_LABEL, VMatrixT4nrf() ) );
	ASSERT_TRUE( TypeInto( transform->Item( 0 )->Item( 0 ), "4" ) );
	ASSERT_TRUE( TypeInto( transform->Item( 0 )->Item( 2 ), "-1.5" ) );
	ASSERT_TRUE( TypeInto( transform->Item( 1 )->Item( 1 ), "90" ) );
	ASSERT_TRUE( TypeInto( transform->Item( 2 )->Item( 1 ), "2" ) );

	ASSERT_EQ( parent->calls.size(), 4u );
	const VMatrixT4nrf last = ValueOf<VMatrixT4nrf>( parent->calls.back().value );
	EXPECT_TRUE( SameBits( last, ValueOf<VMatrixT4nrf>( transform->GetValue() ) ) );
	EXPECT_EQ( last[12], 4.0f );
	EXPECT_EQ( last[13], 0.0f );
	EXPECT_EQ( last[14], -1.5f );
	VQuaternionnrf rotation;
	VVector3nrf stretch, shear;
	last.Decompose( rotation, stretch, shear );
	ExpectSameRotation( rotation, EulerDegrees( 0, 90, 0 ) );
	ExpectNear( stretch, VVector3nrf( 1, 2, 1 ), 1e-5f );
	ExpectNear( ShownVector( transform->Item( 1 ) ), VVector3nrf( 0, 90, 0 ), 1e-3f );
}

// A part's value of the wrong type, or a transform value of the wrong type, changes nothing.
TEST_F( TransformPropertyTest, WrongTypeVariantsAreIgnored ) {
	const VMatrixT4nrf matrix = Transform( VVector3nrf( 1, 2, 3 ), EulerDegrees( 10, 20, 30 ), VVector3nrf( 1, 2, 3 ) );
	wxPGProperty *transform = Add( new wxVTransformMatrixT4Property( "T", wxPG_LABEL, matrix ) );
	wxVariantList noChildren;
	const std::pair<int, wxVariant> wrongParts[] = {
		{ 0, wxVariant() },
		{ 0, wxVariant( 3L ) },
		{ 1, WXVARIANT( VVector3nrf() ) },
		{ 2, wxVariant( noChildren ) },
		{ 1, wxVariant( 1.0 ) },
	};
	for ( const auto &[part, bad] : wrongParts ) {
		AssertCounter asserts;
		wxVariant value = transform->GetValue();
		wxVariant child = bad;
		EXPECT_TRUE( SameBits( ValueOf<VMatrixT4nrf>( transform->ChildChanged( value, part, child ) ), matrix ) );
		EXPECT_EQ( asserts.messages.size(), 1u );
	}
	{
		AssertCounter asserts;
		wxVariant value( 5L );
		wxVariant child = WXVARIANT( VVector3nrf() );
		transform->ChildChanged( value, 0, child );
		EXPECT_EQ( asserts.messages.size(), 1u );
	}
	EXPECT_TRUE( SameBits( ValueOf<VMatrixT4nrf>( transform->GetValue() ), matrix ) );
	EXPECT_TRUE( parent->calls.empty() );
}

} // namespace VGE::EditorTest
