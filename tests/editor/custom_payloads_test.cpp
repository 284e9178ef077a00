// The math payloads inside the toolkit's variants, one table over the five types.
#include <cmath>
#include <limits>
#include <type_traits>

#include <wx/any.h>

#include "property_grid_fixture.h"

namespace VGE::EditorTest {

namespace {

// The primary template is only declared, so a type listed in PayloadTypes without a specialization
// here fails to compile. First and Last return references into the object passed in, which lets a
// test overwrite one component in place but requires a named, non-const value.
template <class T>
struct Payload;

template <>
struct Payload<VVector2nrf> {
	static constexpr const char *kName = "VVector2nrf";
	static VVector2nrf &Ref( wxVariant &v ) { return VVector2nrfRefFromVariant( v ); }
	static VVector2nrf Default() { return VVector2nrf( 0, 0 ); }
	static VVector2nrf Sample() { return VVector2nrf( 1.5f, -2.25f ); }
	static float &First( VVector2nrf &v ) { return v.x; }
	static float &Last( VVector2nrf &v ) { return v.y; }
};

template <>
struct Payload<VVector3nrf> {
	static constexpr const char *kName = "VVector3nrf";
	static VVector3nrf &Ref( wxVariant &v ) { return VVector3nrfRefFromVariant( v ); }
	static VVector3nrf Default() { return VVector3nrf( 0, 0, 0 ); }
	// The last component is tiny on purpose of the equality test: one float step away from 1e-7 is
	// a difference that a comparison with an ordinary absolute tolerance would miss.
	static VVector3nrf Sample() { return VVector3nrf( 1.5f, -2.25f, 1e-7f ); }
	static float &First( VVector3nrf &v ) { return v.x; }
	static float &Last( VVector3nrf &v ) { return v.z; }
};

template <>
struct Payload<VVector4nrf> {
	static constexpr const char *kName = "VVector4nrf";
	static VVector4nrf &Ref( wxVariant &v ) { return VVector4nrfRefFromVariant( v ); }
	static VVector4nrf Default() { return VVector4nrf( 0, 0, 0, 0 ); }
	// At 3e8 neighbouring floats lie 32 apart, so the smallest upward change of w gives 300000032.
	static VVector4nrf Sample() { return VVector4nrf( 1.5f, -2.25f, 1e-7f, 3e8f ); }
	static float &First( VVector4nrf &v ) { return v.x; }
	static float &Last( VVector4nrf &v ) { return v.w; }
};

template <>
struct Payload<VQuaternionnrf> {
	static constexpr const char *kName = "VQuaternionnrf";
	static VQuaternionnrf &Ref( wxVariant &v ) { return VQuaternionnrfRefFromVariant( v ); }
	// Unlike the four-component vector, the default here is the identity rotation with w = 1, not
	// all zeros.
	static VQuaternionnrf Default() { return VQuaternionnrf( 0, 0, 0, 1 ); }
	static VQuaternionnrf Sample() { return VQuaternionnrf( 0.5f, -0.5f, 0.5f, -0.5f ); }
	static float &First( VQuaternionnrf &v ) { return v.x; }
	static float &Last( VQuaternionnrf &v ) { return v.w; }
};

template <>
struct Payload<VMatrixT4nrf> {
	static constexpr const char *kName = "VMatrixT4nrf";
	static VMatrixT4nrf &Ref( wxVariant &v ) { return VMatrixT4nrfRefFromVariant( v ); }
	static VMatrixT4nrf Default() {
		// All 16 elements are overwritten below, so the expected value does not depend on the
		// default constructor it is compared with.
		VMatrixT4nrf identity;
		for ( int i = 0; i < 16; ++i ) {
			// Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, whether it is stored by
			// rows or by columns.
			identity[i] = i % 5 == 0 ? 1.0f : 0.0f;
		}
		return identity;
	}
	static VMatrixT4nrf Sample() {
		VMatrixT4nrf m;
		for ( int i = 0; i < 16; ++i ) {
			// Runs from -4.0 at index 0 to 7.25 at index 15 in steps of 0.75. All values are exact
			// in float and distinct, so a swapped or dropped element shows up in a comparison.
			m[i] = float( i ) * 0.75f - 4.0f;
		}
		return m;
	}
	static float &First( VMatrixT4nrf &v ) { return v[0]; }
	static float &Last( VMatrixT4nrf &v ) { return v[15]; }
};

} // namespace

template <class T>
class PayloadTest : public testing::Test {};

using PayloadTypes = testing::Types<VVector2nrf, VVector3nrf, VVector4nrf, VQuaternionnrf, VMatrixT4nrf>;
TYPED_TEST_SUITE( PayloadTest, PayloadTypes );

TYPED_TEST( PayloadTest, DefaultValueTypeNameAndNoTextForm ) {
	using P = Payload<TypeParam>;
	const wxVariant made = WXVARIANT( TypeParam() );
	EXPECT_EQ( made.GetType(), P::kName );
	EXPECT_TRUE( ValueOf<TypeParam>( made ) == P::Default() );
	EXPECT_EQ( made.MakeString(), wxString() );

	wxVariant variant;
	variant << P::Sample();
	EXPECT_EQ( variant.GetType(), P::kName );
	EXPECT_TRUE( ValueOf<TypeParam>( variant ) == P::Sample() );
	EXPECT_EQ( variant.MakeString(), wxString() );
	TypeParam back;
	// The same operator with its operands reversed reads the payload out of the variant.
	back << variant;
	EXPECT_TRUE( back == P::Sample() );
}

// Exact float comparison: the last component alone tells two values apart, and NaN is never
// equal, not even to itself.
TYPED_TEST( PayloadTest, EqualityComparesEveryComponentExactly ) {
	using P = Payload<TypeParam>;
	TypeParam a = P::Sample(), b = P::Sample();
	EXPECT_TRUE( WXVARIANT( a ) == WXVARIANT( b ) );
	// 1e30 lies above the last component of every sample, so this moves it up by exactly one
	// representable float, the smallest difference that equality has to notice.
	P::Last( b ) = std::nextafter( P::Last( b ), 1e30f );
	EXPECT_FALSE( WXVARIANT( a ) == WXVARIANT( b ) );

	TypeParam nanA = P::Sample(), nanB = P::Sample();
	P::First( nanA ) = std::numeric_limits<float>::quiet_NaN();
	P::First( nanB ) = std::numeric_limits<float>::quiet_NaN();
	const wxVariant nan = WXVARIANT( nanA );
	EXPECT_FALSE( nan == WXVARIANT( nanB ) );
	// Both operands are the same variant with the same data, so a shortcut that treats identical
	// payload pointers as equal would fail here.
	EXPECT_FALSE( nan == nan );
}

// wxAny holds the math value itself; a variant made from that wxAny goes through the registered
// conversion and carries the payload again.
TYPED_TEST( PayloadTest, SurvivesTheTripThroughWxAny ) {
	using P = Payload<TypeParam>;
	const wxVariant variant = WXVARIANT( P::Sample() );
	const wxAny any = variant;
	// Fatal on failure, so As is not called on a wxAny that holds some other type.
	ASSERT_TRUE( any.CheckType<TypeParam>() );
	EXPECT_TRUE( any.As<TypeParam>() == P::Sample() );

	const wxAny copy = any;
	const wxVariant back( copy );
	EXPECT_EQ( back.GetType(), P::kName );
	EXPECT_TRUE( ValueOf<TypeParam>( back ) == P::Sample() );
	EXPECT_TRUE( back == variant );
}

// The modifiable reference writes into the payload, which every copy of the variant shares.
TYPED_TEST( PayloadTest, ReferenceWritesIntoTheSharedPayload ) {
	using P = Payload<TypeParam>;
	wxVariant variant = WXVARIANT( P::Sample() );
	// The copy has to be taken before the write; a later copy would show 42 even if payloads were
	// not shared.
	const wxVariant sharing = variant;
	P::Last( P::Ref( variant ) ) = 42.0f;
	EXPECT_EQ( P::Last( P::Ref( variant ) ), 42.0f );
	// Last needs a modifiable reference, so the value is first copied into a local.
	TypeParam shared = ValueOf<TypeParam>( sharing );
	EXPECT_EQ( P::Last( shared ), 42.0f );
}

// The checked readers refuse a variant of another type with the toolkit's assertion, naming
// both types, and leave the output as it was.
TYPED_TEST( PayloadTest, ReadersRefuseOtherTypes ) {
	using P = Payload<TypeParam>;
	wxVariantList noChildren;
	// Covers a null variant, a long, a list, a double and another math payload. The last one is
	// VVector3nrf, except when that is the type under test; then VVector4nrf takes its place, so
	// no entry ever matches TypeParam.
	const wxVariant others[] = { wxVariant(), wxVariant( 7L ), wxVariant( noChildren ), wxVariant( 1.5 ),
		std::is_same_v<TypeParam, VVector3nrf> ? WXVARIANT( VVector4nrf() ) : WXVARIANT( VVector3nrf() ) };
	for ( const wxVariant &other : others ) {
		// Created anew for each variant, so the one expected message belongs to this read alone.
		AssertCounter asserts;
		// Starts from the sample instead of a default value, so a reader that resets its output on
		// failure is caught.
		TypeParam out = P::Sample();
		EXPECT_FALSE( VReadVariant( other, out ) );
		EXPECT_TRUE( out == P::Sample() );
		// Fatal on failure because messages[0] is read next.
		ASSERT_EQ( asserts.messages.size(), 1u );
		EXPECT_NE(
			asserts.messages[0].find( std::string( "Variant type should have been '" ) + P::kName + "'instead of '" ), std::string::npos )
			<< asserts.messages[0];
	}
}

} // namespace VGE::EditorTest
