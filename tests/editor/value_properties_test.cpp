// Vector, rotation and colour value properties in a grid under a recording group.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include <wx/image.h>

#include "property_grid_fixture.h"

namespace VGE::EditorTest {

namespace {

std::vector<double> ChildFloats( const wxPGProperty *property ) {
	std::vector<double> values;
	for ( unsigned i = 0; i < property->GetChildCount(); ++i ) {
		values.push_back( FloatOf( property->Item( i ) ) );
	}
	return values;
}

std::vector<std::string> ChildLabels( const wxPGProperty *property ) {
	std::vector<std::string> labels;
	for ( unsigned i = 0; i < property->GetChildCount(); ++i ) {
		labels.push_back( property->Item( i )->GetLabel().utf8_string() );
	}
	return labels;
}

// The two classes made from a value alone have neither label nor name; a grid needs a name.
template <class P>
P *Named( P *property, const wxString &name ) {
	property->SetLabel( name );
	property->SetName( name );
	return property;
}

} // namespace

using ValuePropertiesTest = PropertyGridTest;

// Every class the toolkit can make by name comes with its default value and its rows.
TEST_F( ValuePropertiesTest, ClassInformationMakesDefaultInstances ) {
	struct Case {
		const char *name;
		const char *valueType;
		std::vector<std::string> labels;
	};
	const Case cases[] = {
		{ "wxVector2nrfProperty", "VVector2nrf", { "X", "Y" } },
		{ "wxVector3nrfProperty", "VVector3nrf", { "X", "Y", "Z" } },
		{ "wxVector4nrfProperty", "VVector4nrf", { "X", "Y", "Z", "W" } },
		{ "wxQuaternionnrfProperty", "VQuaternionnrf", { "X", "Y", "Z" } },
		{ "wxRotationEAAProperty", "VVector4nrf", { "X", "Y", "Z" } },
		{ "wxColorVector3nrfProperty", "VVector3nrf", { "Red", "Green", "Blue" } },
		{ "wxColorVector4nrfProperty", "VVector4nrf", { "Red", "Green", "Blue", "Alpha" } },
		{ "wxVTransformMatrixT4Property", "VMatrixT4nrf", { "Position", "Rotation", "Stretch" } },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		std::unique_ptr<wxObject> made( wxCreateDynamicObject( c.name ) );
		wxPGProperty *property = wxDynamicCast( made.get(), wxPGProperty );
		ASSERT_NE( property, nullptr );
		EXPECT_EQ( property->GetClassInfo()->GetBaseClassName1(), wxString( "wxPGProperty" ) );
		EXPECT_EQ( property->GetValue().GetType(), c.valueType );
		EXPECT_EQ( ChildLabels( property ), c.labels );
		EXPECT_EQ( property->GetEditorClass(), wxPGEditor_TextCtrl );
	}
	std::unique_ptr<wxObject> quaternion( wxCreateDynamicObject( "wxQuaternionnrfProperty" ) );
	EXPECT_TRUE( ValueOf<VQuaternionnrf>( static_cast<wxPGProperty *>( quaternion.get() )->GetValue() ) == VQuaternionnrf( 0, 0, 0, 1 ) );
	std::unique_ptr<wxObject> matrix( wxCreateDynamicObject( "wxVTransformMatrixT4Property" ) );
	EXPECT_TRUE( ValueOf<VMatrixT4nrf>( static_cast<wxPGProperty *>( matrix.get() )->GetValue() ) == VMatrixT4nrf() );
}

// One table over the component properties: a typed component reaches the group once, with the
// property's index and the whole new value, and the rows show it after the commit.
TEST_F( ValuePropertiesTest, TypedComponentReachesTheGroupOnceWithTheWholeValue ) {
	Add( new wxVector3nrfProperty( "First", wxPG_LABEL, VVector3nrf( 9, 9, 9 ) ) );
	wxPGProperty *v2 = Add( new wxVector2nrfProperty( "V2", wxPG_LABEL, VVector2nrf( 1, 2 ) ) );
	wxPGProperty *v3 = Add( new wxVector3nrfProperty( "V3", wxPG_LABEL, VVector3nrf( 1, 2, 3 ) ) );
	wxPGProperty *v4 = Add( new wxVector4nrfProperty( "V4", wxPG_LABEL, VVector4nrf( 1, 2, 3, 4 ) ) );
	wxPGProperty *c3 = Add( Named( new wxColorVector3nrfProperty( VVector3nrf( 0.25f, 0.5f, 0.75f ) ), "C3" ) );
	wxPGProperty *c4 = Add( new wxColorVector4nrfProperty( "C4", wxPG_LABEL, VVector4nrf( 0.25f, 0.5f, 0.75f, 1 ) ) );

	ASSERT_TRUE( TypeInto( v2->Item( 1 ), "-7.5" ) );
	ASSERT_TRUE( TypeInto( v3->Item( 2 ), "0.125" ) );
	ASSERT_TRUE( TypeInto( v4->Item( 3 ), "1e3" ) );
	ASSERT_TRUE( TypeInto( c3->Item( 0 ), "1.2" ) );
	ASSERT_TRUE( TypeInto( c4->Item( 3 ), "0.5" ) );

	ASSERT_EQ( parent->calls.size(), 5u );
	EXPECT_EQ( parent->calls[0].index, 1 );
	EXPECT_TRUE( ValueOf<VVector2nrf>( parent->calls[0].value ) == VVector2nrf( 1, -7.5f ) );
	EXPECT_EQ( parent->calls[1].index, 2 );
	EXPECT_TRUE( ValueOf<VVector3nrf>( parent->calls[1].value ) == VVector3nrf( 1, 2, 0.125f ) );
	EXPECT_EQ( parent->calls[2].index, 3 );
	EXPECT_TRUE( ValueOf<VVector4nrf>( parent->calls[2].value ) == VVector4nrf( 1, 2, 3, 1000 ) );
	EXPECT_EQ( parent->calls[3].index, 4 );
	EXPECT_TRUE( ValueOf<VVector3nrf>( parent->calls[3].value ) == VVector3nrf( 1.2f, 0.5f, 0.75f ) );
	EXPECT_EQ( parent->calls[4].index, 5 );
	EXPECT_TRUE( ValueOf<VVector4nrf>( parent->calls[4].value ) == VVector4nrf( 0.25f, 0.5f, 0.75f, 0.5f ) );

	EXPECT_TRUE( ValueOf<VVector4nrf>( v4->GetValue() ) == VVector4nrf( 1, 2, 3, 1000 ) );
	EXPECT_EQ( ChildFloats( v4 ), ( std::vector<double>{ 1, 2, 3, 1000 } ) );
	EXPECT_EQ( ChildFloats( c3 ), ( std::vector<double>{ double( 1.2f ), 0.5, 0.75 } ) );
}

// Re-entering a component's value changes no bit of it, yet the group still hears of the edit.
// (Typing the text a row already shows is no edit for the toolkit: nothing is validated.)
TEST_F( ValuePropertiesTest, UnchangedComponentIsStillForwarded ) {
	const VVector3nrf value( 0.1f, -2.5f, 3 );
	wxPGProperty *vector = Add( new wxVector3nrfProperty( "V", wxPG_LABEL, value ) );
	ASSERT_TRUE( Change( vector->Item( 0 ), wxVariant( double( 0.1f ) ) ) );
	ASSERT_TRUE( Change( vector->Item( 1 ), wxVariant( -2.5 ) ) );

	ASSERT_EQ( parent->calls.size(), 2u );
	for ( const RecordingParent::Call &call : parent->calls ) {
		EXPECT_EQ( call.index, 0 );
		const VVector3nrf forwarded = ValueOf<VVector3nrf>( call.value );
		EXPECT_EQ( std::memcmp( &forwarded, &value, sizeof( value ) ), 0 );
	}
	EXPECT_TRUE( ValueOf<VVector3nrf>( vector->GetValue() ) == value );
}

// Values that program code sets (a group refreshing its rows) never reach the group.
TEST_F( ValuePropertiesTest, ProgramSetValuesAreNotForwarded ) {
	wxPGProperty *vector = Add( new wxVector3nrfProperty( "V", wxPG_LABEL, VVector3nrf() ) );
	wxPGProperty *rotation = Add( new wxQuaternionnrfProperty( "R" ) );
	wxPGProperty *colour = Add( new wxColorVector4nrfProperty( "C", wxPG_LABEL, VVector4nrf() ) );
	vector->SetValue( WXVARIANT( VVector3nrf( 1, 2, 3 ) ) );
	grid->SetPropertyValue( rotation, WXVARIANT( EulerDegrees( 10, 20, 30 ) ) );
	colour->SetValue( WXVARIANT( VVector4nrf( 1, 0, 0, 1 ) ) );
	vector->RefreshChildren();
	rotation->RefreshChildren();
	vector->Item( 1 )->SetValue( 5.0 );

	EXPECT_TRUE( parent->calls.empty() );
	EXPECT_EQ( ChildFloats( vector ), ( std::vector<double>{ 1, 5, 3 } ) );
	EXPECT_NEAR( FloatOf( rotation->Item( 0 ) ), 10, 1e-3 );
	EXPECT_NEAR( FloatOf( rotation->Item( 1 ) ), 20, 1e-3 );
	EXPECT_NEAR( FloatOf( rotation->Item( 2 ) ), 30, 1e-3 );
	EXPECT_EQ( ChildFloats( colour ), ( std::vector<double>{ 1, 0, 0, 1 } ) );
}

// A typed angle is reduced by 360 keeping its sign, and lowered by 360 from 180 on; the row
// then shows the angle of the stored rotation.
TEST_F( ValuePropertiesTest, TypedAnglesAreReducedToOneTurn ) {
	struct Case {
		const char *typed;
		float stored; // degrees about x of the stored quaternion
		float shown;
	};
	const Case cases[] = {
		{ "190", -170.0f, -170.0f },
		{ "540", -180.0f, 180.0f },
		{ "-190", -190.0f, 170.0f },
		{ "360", 0.0f, 0.0f },
		{ "45", 45.0f, 45.0f },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.typed );
		parent->calls.clear();
		wxPGProperty *rotation = Add( new wxQuaternionnrfProperty( wxString( "R" ) + c.typed ) );
		ASSERT_TRUE( TypeInto( rotation->Item( 0 ), c.typed ) );

		const VQuaternionnrf expected = EulerDegrees( c.stored, 0, 0 );
		EXPECT_TRUE( ValueOf<VQuaternionnrf>( rotation->GetValue() ) == expected );
		ASSERT_EQ( parent->calls.size(), 1u );
		EXPECT_TRUE( ValueOf<VQuaternionnrf>( parent->calls[0].value ) == expected );
		EXPECT_NEAR( std::fabs( FloatOf( rotation->Item( 0 ) ) ), std::fabs( c.shown ), 1e-3 );
		if ( std::fabs( c.shown ) < 179.0f ) {
			EXPECT_NEAR( FloatOf( rotation->Item( 0 ) ), c.shown, 1e-3 );
		}
		EXPECT_NEAR( FloatOf( rotation->Item( 1 ) ), 0, 1e-3 );
		EXPECT_NEAR( FloatOf( rotation->Item( 2 ) ), 0, 1e-3 );
	}
}

// A stored quaternion that its angles do not reproduce (here the negated form of a rotation)
// is replaced by the normalised quaternion of the three angles shown, the untouched ones too.
TEST_F( ValuePropertiesTest, OneAngleEditStoresTheQuaternionOfTheShownAngles ) {
	const VQuaternionnrf canonical = EulerDegrees( 10, 20, 30 );
	const VQuaternionnrf stored( -canonical.x, -canonical.y, -canonical.z, -canonical.w );
	wxPGProperty *rotation = Add( new wxQuaternionnrfProperty( "R", stored ) );
	const float shownX = float( FloatOf( rotation->Item( 0 ) ) );
	EXPECT_NEAR( shownX, 10, 1e-3 );
	const float shownZ = float( FloatOf( rotation->Item( 2 ) ) );

	ASSERT_TRUE( Change( rotation->Item( 1 ), wxVariant( 45.0 ) ) );

	const VQuaternionnrf expected = EulerDegrees( shownX, 45, shownZ );
	const VQuaternionnrf result = ValueOf<VQuaternionnrf>( rotation->GetValue() );
	EXPECT_TRUE( result == expected );
	EXPECT_NEAR( result.Dot( result ), 1.0f, 1e-6f );
	EXPECT_GT( result.w, 0.0f );
	ASSERT_EQ( parent->calls.size(), 1u );
	EXPECT_TRUE( ValueOf<VQuaternionnrf>( parent->calls[0].value ) == expected );
}

// The axis-angle rotation shows the zero 4-vector as no rotation, and stores a rotation by
// nothing with the axis (1, 0, 0).
TEST_F( ValuePropertiesTest, AxisAngleRotationOfNothing ) {
	wxPGProperty *rotation = Add( Named( new wxRotationEAAProperty( VVector4nrf( 0, 0, 0, 0 ) ), "EAA" ) );
	EXPECT_EQ( ChildFloats( rotation ), ( std::vector<double>{ 0, 0, 0 } ) );
	ASSERT_TRUE( TypeInto( rotation->Item( 2 ), "360" ) );
	EXPECT_TRUE( ValueOf<VVector4nrf>( rotation->GetValue() ) == VVector4nrf( 1, 0, 0, 0 ) );
	ASSERT_EQ( parent->calls.size(), 1u );
	EXPECT_TRUE( ValueOf<VVector4nrf>( parent->calls[0].value ) == VVector4nrf( 1, 0, 0, 0 ) );

	ASSERT_TRUE( TypeInto( rotation->Item( 1 ), "90" ) );
	const VVector4nrf turned = ValueOf<VVector4nrf>( rotation->GetValue() );
	EXPECT_NEAR( turned.y, 1.0f, 1e-5f );
	EXPECT_NEAR( turned.w, VRadians( 90 ), 1e-5f );
	EXPECT_NEAR( FloatOf( rotation->Item( 1 ) ), 90, 1e-3 );
}

// The swatch in the value cell: each channel is the component times 255, truncated and kept to
// its low 8 bits; alpha never shows.
TEST_F( ValuePropertiesTest, ColourSwatchPaintsTheColour ) {
	struct Case {
		VVector4nrf colour;
		unsigned char red, green, blue;
	};
	const Case cases[] = {
		{ VVector4nrf( 1.0f, 0.5f, 0.0f, 1.0f ), 255, 127, 0 },
		{ VVector4nrf( 1.2f, 0.0f, 1.0f, 0.0f ), 50, 0, 255 },
		{ VVector4nrf( 0.2f, 0.4f, 0.6f, 0.5f ), 51, 102, 153 },
	};
	for ( const Case &c : cases ) {
		wxPGProperty *three = Add( Named( new wxColorVector3nrfProperty( VVector3nrf( c.colour.x, c.colour.y, c.colour.z ) ), "C3" ) );
		wxPGProperty *four = Add( new wxColorVector4nrfProperty( "C4", wxPG_LABEL, c.colour ) );
		three->SetValue( three->GetValue() );
		four->SetValue( four->GetValue() );
		for ( wxPGProperty *property : { three, four } ) {
			ASSERT_NE( property->GetValueImage(), nullptr );
			const wxImage image = property->GetValueImage()->ConvertToImage();
			const wxSize expectedSize = grid->GetImageSize( nullptr, -1 );
			EXPECT_EQ( image.GetSize(), expectedSize );
			const int x = image.GetWidth() / 2, y = image.GetHeight() / 2;
			EXPECT_EQ( image.GetRed( x, y ), c.red );
			EXPECT_EQ( image.GetGreen( x, y ), c.green );
			EXPECT_EQ( image.GetBlue( x, y ), c.blue );
			if ( image.HasAlpha() ) {
				EXPECT_EQ( image.GetAlpha( x, y ), 255 );
			}
		}
		grid->DeleteProperty( three );
		grid->DeleteProperty( four );
	}
}

// A typed colour component repaints the swatch when the grid commits it.
TEST_F( ValuePropertiesTest, TypedColourComponentRepaintsTheSwatch ) {
	wxPGProperty *colour = Add( Named( new wxColorVector3nrfProperty( VVector3nrf( 0, 0, 0 ) ), "C3" ) );
	ASSERT_TRUE( TypeInto( colour->Item( 1 ), "1" ) );
	ASSERT_NE( colour->GetValueImage(), nullptr );
	const wxImage image = colour->GetValueImage()->ConvertToImage();
	const int x = image.GetWidth() / 2, y = image.GetHeight() / 2;
	EXPECT_EQ( image.GetRed( x, y ), 0 );
	EXPECT_EQ( image.GetGreen( x, y ), 255 );
	EXPECT_EQ( image.GetBlue( x, y ), 0 );
}

// Variants of the wrong type (null after a failed text edit, "long", "list", another payload)
// are refused with the toolkit's assertion and change nothing; nothing is forwarded.
TEST_F( ValuePropertiesTest, WrongTypeVariantsAreIgnored ) {
	wxPGProperty *vector = Add( new wxVector3nrfProperty( "V", wxPG_LABEL, VVector3nrf( 1, 2, 3 ) ) );
	wxPGProperty *rotation = Add( new wxQuaternionnrfProperty( "R", EulerDegrees( 0, 30, 0 ) ) );
	wxPGProperty *axisAngle = Add( Named( new wxRotationEAAProperty( VVector4nrf( 0, 1, 0, 1 ) ), "EAA" ) );
	wxPGProperty *colour = Add( new wxColorVector4nrfProperty( "C", wxPG_LABEL, VVector4nrf( 1, 0, 0, 1 ) ) );
	wxVariantList noChildren;
	const wxVariant wrong[] = { wxVariant(), wxVariant( 3L ), wxVariant( noChildren ), WXVARIANT( VVector2nrf( 1, 1 ) ),
		wxVariant( wxString( "12" ) ) };
	for ( wxPGProperty *property : { vector, rotation, axisAngle, colour } ) {
		for ( const wxVariant &bad : wrong ) {
			SCOPED_TRACE(
				property->GetName().utf8_string() + " " + ( bad.IsNull() ? std::string( "null" ) : bad.GetType().utf8_string() ) );
			const wxVariant before = property->GetValue();
			AssertCounter asserts;
			// The property's own value of the wrong type.
			wxVariant value = bad;
			wxVariant number( 5.0 );
			property->ChildChanged( value, 0, number );
			// A component's value that is no number (a whole number is one).
			if ( !bad.IsType( "long" ) ) {
				wxVariant current = property->GetValue();
				wxVariant child = bad;
				EXPECT_TRUE( property->ChildChanged( current, 0, child ) == before );
			}
			EXPECT_EQ( asserts.messages.size(), bad.IsType( "long" ) ? 1u : 2u );
			EXPECT_TRUE( property->GetValue() == before );
		}
	}
	EXPECT_TRUE( parent->calls.empty() );
}

// Text typed into the vector's own row sets the components one by one, each reported as the
// whole value so far; a text with a part that is no number is refused whole.
TEST_F( ValuePropertiesTest, TypedRowTextSetsTheComponents ) {
	wxPGProperty *vector = Add( new wxVector3nrfProperty( "V", wxPG_LABEL, VVector3nrf( 1, 2, 3 ) ) );
	EXPECT_EQ( vector->GetValueAsString(), "1; 2; 3" );
	ASSERT_TRUE( TypeInto( vector, "4; 5; 6" ) );
	EXPECT_TRUE( ValueOf<VVector3nrf>( vector->GetValue() ) == VVector3nrf( 4, 5, 6 ) );
	ASSERT_EQ( parent->calls.size(), 3u );
	EXPECT_TRUE( ValueOf<VVector3nrf>( parent->calls[0].value ) == VVector3nrf( 4, 2, 3 ) );
	EXPECT_TRUE( ValueOf<VVector3nrf>( parent->calls[2].value ) == VVector3nrf( 4, 5, 6 ) );

	// A text with a part that is no number is refused whole: no component takes the others.
	parent->calls.clear();
	grid->SetValidationFailureBehavior( wxPG_VFB_STAY_IN_PROPERTY );
	for ( const char *typed : { "abc; 7; 8", "0,5; 7; 8", "1; 2; 3; 4" } ) {
		wxVariant pending = vector->GetValue();
		ASSERT_TRUE( vector->StringToValue( pending, typed ) ) << typed;
		EXPECT_FALSE( grid->ChangePropertyValue( vector, pending ) ) << typed;
	}
	EXPECT_TRUE( ValueOf<VVector3nrf>( vector->GetValue() ) == VVector3nrf( 4, 5, 6 ) );
	EXPECT_TRUE( parent->calls.empty() );
}

} // namespace VGE::EditorTest
