/*
 * Checks what keyframe controllers return from Evaluate at chosen times and what CopyFrom takes
 * over. Two templates put scalar and vector families through the same three states, no key, one
 * key and two keys, while a caller's lambda builds the key each family stores. The Bezier and
 * rotation tests use keys whose curves can be worked out by hand. Evaluate takes key units
 * directly and looks keys up by a floored 32-bit time, so the small negative times used here land
 * above the stored keys.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "anim_test_util.h"
#include "engine/anim/vcontrollernrfbezier.h"
#include "engine/anim/vcontrollernrflinear.h"
#include "engine/anim/vcontrollernrftcb.h"
#include "engine/anim/vcontrollerrotationbezier.h"
#include "engine/anim/vcontrollerrotationlinear.h"
#include "engine/anim/vcontrollerrotationtcb.h"
#include "engine/anim/vcontrollerstatictransform.h"
#include "engine/anim/vcontrollervector3nrfbezier.h"
#include "engine/anim/vcontrollervector3nrflinear.h"
#include "engine/anim/vcontrollervector3nrftcb.h"

using namespace VGE;
using namespace VGE::AnimTest;

namespace {

// clang-format off
struct TimeCase {
	float time;
	float expected;     // for keys (0: 0) and (10: 10)
};

// Before the first key the first key holds, after the last the last; -0.5 looks up key
// 4294967295, whose nearest key below is the last one.
const std::vector<TimeCase> kTwoKeyTable = {
	{ -0.5f, 10.0f }, { 0.0f, 0.0f }, { 0.25f, 0.25f }, { 2.5f, 2.5f }, { 7.0f, 7.0f }, { 9.99f, 9.99f },
	{ 10.0f, 10.0f }, { 10.5f, 10.0f }, { 12.0f, 10.0f }, { 1e9f, 10.0f },
};
// clang-format on

template <typename C, typename Fill>
void CheckScalarFamily( Fill fill ) {
	SCOPED_TRACE( testing::internal::GetTypeName<C>() );
	const VStrongRef<C> none = Make<C>();
	EXPECT_EQ( none->Evaluate( 3.0f ), 0.0f ) << "no keys: zero";

	const VStrongRef<C> one = Make<C>();
	fill( *one, 4u, 1.0f );
	// Key 4 is met from both sides: for 0 it is the next key, for 4 and 4.5 the key found at the
	// floored time, for 100 and for the wrapped -0.5 the previous one.
	for ( float t : { -0.5f, 0.0f, 4.0f, 4.5f, 100.0f } ) {
		EXPECT_EQ( one->Evaluate( t ), 1.0f ) << "one key holds at every time, t=" << t;
	}

	const VStrongRef<C> two = Make<C>();
	// The later key goes in first, so a right answer needs the container's ordering and not the
	// order of insertion.
	fill( *two, 10u, 10.0f );
	fill( *two, 0u, 0.0f );
	for ( const TimeCase &c : kTwoKeyTable ) {
		EXPECT_NEAR( two->Evaluate( c.time ), c.expected, 1e-5f ) << "t=" << c.time;
	}
}

// The vector counterpart of CheckScalarFamily. Its second key differs per component, so a swapped
// component would show: a quarter of the way, ( 4, 8, -4 ) gives ( 1, 2, -1 ).
template <typename C, typename Fill>
void CheckVectorFamily( Fill fill ) {
	SCOPED_TRACE( testing::internal::GetTypeName<C>() );
	const VStrongRef<C> none = Make<C>();
	EXPECT_TRUE( Near3( none->Evaluate( 2.0f ), VVector3nrf() ) );

	const VStrongRef<C> one = Make<C>();
	fill( *one, 2u, VVector3nrf( 1, 2, 3 ) );
	EXPECT_TRUE( Near3( one->Evaluate( -7.0f ), VVector3nrf( 1, 2, 3 ) ) );
	EXPECT_TRUE( Near3( one->Evaluate( 9.0f ), VVector3nrf( 1, 2, 3 ) ) );

	const VStrongRef<C> two = Make<C>();
	fill( *two, 0u, VVector3nrf( 0, 0, 0 ) );
	fill( *two, 4u, VVector3nrf( 4, 8, -4 ) );
	EXPECT_TRUE( Near3( two->Evaluate( 1.0f ), VVector3nrf( 1, 2, -1 ) ) );
	EXPECT_TRUE( Near3( two->Evaluate( 4.0f ), VVector3nrf( 4, 8, -4 ) ) );
	EXPECT_TRUE( Near3( two->Evaluate( 9.0f ), VVector3nrf( 4, 8, -4 ) ) );
	EXPECT_TRUE( Near3( two->Evaluate( -0.5f ), VVector3nrf( 4, 8, -4 ) ) );
	EXPECT_TRUE( Near3( two->Evaluate( 0.0f ), VVector3nrf( 0, 0, 0 ) ) );
}

} // namespace

// The straight-line families agree with each other: the TCB parameters are carried, not used.
TEST( ControllerEvaluation, LinearAndTcbFamiliesFollowTheKeyTable ) {
	CheckScalarFamily<VControllernrfLinear>( []( VControllernrfLinear &c, uint32_t t, float v ) { c.Insert( t, v ); } );
	CheckScalarFamily<VControllernrfTCB_RotY>( []( VControllernrfTCB &c, uint32_t t, float v ) {
		VValuenrfTCB key;
		// Each key gets other parameters: -3 at key 0, about -0.2 at key 4 and 4 at key 10. If
		// they shaped the curve, the points between the keys would leave the straight line.
		for ( float &p : key.TcbParams )
			p = 0.7f * static_cast<float>( t ) - 3.0f;
		key.Value = v;
		c.Insert( t, key );
	} );
	CheckVectorFamily<VControllerVector3nrfLinear>( []( VControllerVector3nrfLinear &c, uint32_t t, VVector3nrf v ) { c.Insert( t, v ); } );
	CheckVectorFamily<VControllerVector3nrfTCB_Scale>( []( VControllerVector3nrfTCB &c, uint32_t t, VVector3nrf v ) {
		VValueVector3nrfTCB key;
		key.TcbParams[2] = 5.0f;
		key.Value = v;
		c.Insert( t, key );
	} );
}

// The time is floored first and then cut to its low 32 bits, so -0.5 and -1 both become -1 and
// read as 4294967295. A plain cast to uint32_t is undefined in C++ for -1, NaN and too large
// values, so these cases need a result of their own.
TEST( ControllerEvaluation, KeyTimesFollowTheLowBitsOfTheFlooredTime ) {
	EXPECT_EQ( KeyTimeOf( 0.0f ), 0u );
	EXPECT_EQ( KeyTimeOf( 2.99f ), 2u );
	EXPECT_EQ( KeyTimeOf( -0.5f ), 4294967295u );
	EXPECT_EQ( KeyTimeOf( -1.0f ), 4294967295u );
	EXPECT_EQ( KeyTimeOf( 4294967296.0f ), 0u ) << "2^32 wraps to key 0";
	EXPECT_EQ( KeyTimeOf( std::numeric_limits<float>::quiet_NaN() ), 0u );
	EXPECT_EQ( KeyTimeOf( 1e30f ), 0u ) << "beyond the 64-bit range";
	EXPECT_EQ( KeyTimeOf( -1e30f ), 0u );
}

namespace {

// Lengths are fractions of the span to the neighbouring key. A handle lies length * span away from
// its key, and its value is the key's value plus slope times that distance. An incoming slope is
// therefore measured backwards: -1 rises towards the key.
VValuenrfBezier BezierKey( float value, float inSlope, float inLength, float outSlope, float outLength ) {
	VValuenrfBezier key;
	key.Value = value;
	key.InSlope = inSlope;
	key.InLength = inLength;
	key.OutSlope = outSlope;
	key.OutLength = outLength;
	return key;
}

} // namespace

// Handles at (1, 1) and (2, 2) make the straight line v = t.
TEST( ControllerEvaluation, BezierSegmentsFollowTheirHandles ) {
	const VStrongRef<VControllernrfBezier> line = Make<VControllernrfBezier>();
	// The span is 3, so this key's outgoing handle lies 1/3 * 3 = 1 after it at value 0 + 1 * 1 =
	// 1. The next key's incoming handle lies at time 3 - 1 = 2 and value 3 - 1 = 2.
	line->Insert( 0, BezierKey( 0, 0, 0, 1, 1.0f / 3 ) );
	line->Insert( 3, BezierKey( 3, -1, 1.0f / 3, 0, 0 ) );
	EXPECT_EQ( line->Evaluate( 0.0f ), 0.0f );
	// Inside a segment the curve parameter s has to be found from the time before the value is
	// read, hence the tolerance. At the keys the stored value comes back exactly.
	EXPECT_NEAR( line->Evaluate( 1.5f ), 1.5f, 1e-4f );
	EXPECT_NEAR( line->Evaluate( 0.75f ), 0.75f, 1e-4f );
	EXPECT_EQ( line->Evaluate( 3.0f ), 3.0f );
	EXPECT_EQ( line->Evaluate( 5.0f ), 3.0f );
	EXPECT_EQ( line->Evaluate( -0.5f ), 3.0f );

	// A first key without an outgoing handle has a flat time curve at s = 0: s never moves.
	const VStrongRef<VControllernrfBezier> flat = Make<VControllernrfBezier>();
	// The time curve's derivative at s = 0 is 3 * length * span = 0, so the search for s stays at
	// its start and the value stays 2. The slope of 1 has no effect without a length.
	flat->Insert( 0, BezierKey( 2, 0, 0, 1, 0 ) );
	flat->Insert( 3, BezierKey( 3, -1, 1.0f / 3, 0, 0 ) );
	for ( float t : { 0.5f, 1.5f, 2.9f } ) {
		EXPECT_EQ( flat->Evaluate( t ), 2.0f ) << "t=" << t;
	}

	// An eased curve: slopes 0 at both keys make an S between the values.
	const VStrongRef<VControllernrfBezier> ease = Make<VControllernrfBezier>();
	// With both lengths 1/3 the time runs evenly, t = 10 s, and the value is 10 * ( 3 s^2 - 2 s^3
	// ): about 1.04 at t = 2 and 8.96 at t = 8.
	ease->Insert( 0, BezierKey( 0, 0, 0, 0, 1.0f / 3 ) );
	ease->Insert( 10, BezierKey( 10, 0, 1.0f / 3, 0, 0 ) );
	EXPECT_NEAR( ease->Evaluate( 5.0f ), 5.0f, 1e-3f );
	EXPECT_LT( ease->Evaluate( 2.0f ), 2.0f );
	EXPECT_GT( ease->Evaluate( 8.0f ), 8.0f );
}

// Each component has its own handles and so its own time curve to solve. One s shared by x, y and
// z would fail once y loses its outgoing handle below.
TEST( ControllerEvaluation, VectorBezierComponentsInvertTheirOwnCurves ) {
	VValueVector3nrfBezier a;
	a.OutSlope = VVector3nrf( 1, 1, 1 );
	a.OutLength = VVector3nrf( 1.0f / 3, 1.0f / 3, 1.0f / 3 );
	VValueVector3nrfBezier b;
	b.Value = VVector3nrf( 3, 3, 3 );
	b.InSlope = VVector3nrf( -1, -1, -1 );
	b.InLength = VVector3nrf( 1.0f / 3, 1.0f / 3, 1.0f / 3 );

	const VStrongRef<VControllerVector3nrfBezier> c = Make<VControllerVector3nrfBezier>();
	c->Insert( 0, a );
	c->Insert( 3, b );
	EXPECT_TRUE( Near3( c->Evaluate( 1.5f ), VVector3nrf( 1.5f, 1.5f, 1.5f ), 1e-4f ) );

	a.OutLength.y = 0.0f;
	// A key at a time that is already present is replaced, so there are still two keys.
	c->Insert( 0, a );
	for ( float t : { 0.5f, 1.5f, 2.5f } ) {
		const VVector3nrf v = c->Evaluate( t );
		EXPECT_EQ( v.y, 0.0f ) << "y's slope is 0 at s = 0, t=" << t;
		EXPECT_NEAR( v.x, t, 1e-4f );
		EXPECT_NEAR( v.z, t, 1e-4f );
	}
	EXPECT_TRUE( Near3( Make<VControllerVector3nrfBezier_Translate>()->Evaluate( 1.0f ), VVector3nrf() ) );
}

TEST( ControllerEvaluation, RotationFamiliesBlendKeyQuaternions ) {
	const VQuaternionnrf turn = AboutAxis( 0, 0, 1, 1.0f );
	const VStrongRef<VControllerRotationLinear> linear = Make<VControllerRotationLinear>();
	const VStrongRef<VControllerRotationBezier> bezier = Make<VControllerRotationBezier>();
	for ( auto *keys : { static_cast<VKeyContainer_BTree<VQuaternionnrf> *>( linear.Get() ),
			  static_cast<VKeyContainer_BTree<VQuaternionnrf> *>( bezier.Get() ) } ) {
		keys->Insert( 0, VQuaternionnrf() );
		keys->Insert( 10, turn );
	}
	EXPECT_TRUE( NearQ( linear->Evaluate( 5.0f ), AboutAxis( 0, 0, 1, 0.5f ) ) );
	EXPECT_TRUE( NearQ( bezier->Evaluate( 5.0f ), AboutAxis( 0, 0, 1, 0.5f ) ) ) << "u = 0.5 gives u' = 0.5";
	// The weights 0.75 and 0.25 give w = 0.9694 and z = 0.1199, an angle of 2 * atan( 0.1199 /
	// 0.9694 ) = 0.2460. A straight blend of quaternions lags behind the even 0.25.
	EXPECT_NEAR( AngleOf( linear->Evaluate( 2.5f ) ), 0.2460f, 2e-4f );
	// The Bezier family bends u into u' before blending, which brings the quarter point closer to
	// 0.25.
	EXPECT_NEAR( AngleOf( bezier->Evaluate( 2.5f ) ), 0.2503f, 2e-4f );
	EXPECT_TRUE( NearQ( linear->Evaluate( 10.0f ), turn ) );
	EXPECT_TRUE( NearQ( bezier->Evaluate( -0.5f ), turn ) );
	EXPECT_TRUE( NearQ( linear->Evaluate( 0.0f ), VQuaternionnrf() ) );

	// The same rotation with opposite signs: no shorter-arc flip, the half-way blend is zero.
	const VStrongRef<VControllerRotationLinear> opposite = Make<VControllerRotationLinear>();
	opposite->Insert( 0, VQuaternionnrf( 0, 0, 0, 1 ) );
	opposite->Insert( 10, VQuaternionnrf( 0, 0, 0, -1 ) );
	const VQuaternionnrf zero = opposite->Evaluate( 5.0f );
	// w is 0.5 * 1 + 0.5 * -1 = 0, and the zero quaternion comes back as it is, not as NaN. It is
	// no rotation, so the signs of neighbouring keys matter.
	EXPECT_EQ( zero, VQuaternionnrf( 0, 0, 0, 0 ) );

	for ( float t : { -3.0f, 0.0f, 8.0f } ) {
		EXPECT_EQ( Make<VControllerRotationLinear>()->Evaluate( t ), VQuaternionnrf() );
		EXPECT_EQ( Make<VControllerRotationBezier>()->Evaluate( t ), VQuaternionnrf() );
		EXPECT_EQ( Make<VControllerRotationTCB>()->Evaluate( t ), VQuaternionnrf() );
	}
}

TEST( ControllerEvaluation, RotationTcbKeysAreAxisAngles ) {
	const float pi = 3.14159265f;
	VValueRotationTCB key;
	// Axis in x, y, z and angle in w. The axis has length 2, yet the result is ( 0, 0, sin( pi / 2
	// ), cos( pi / 2 ) ) = ( 0, 0, 1, 0 ), so its length does not count.
	key.Value = VVector4nrf( 0, 0, 2, pi );
	key.TcbParams[0] = 9.0f;
	const VStrongRef<VControllerRotationTCB> one = Make<VControllerRotationTCB>();
	one->Insert( 3, key );
	EXPECT_TRUE( NearQ( one->Evaluate( 3.5f ), VQuaternionnrf( 0, 0, 1, 0 ), 1e-6f ) ) << "a half turn about z";
	EXPECT_TRUE( NearQ( one->Evaluate( 7.0f ), VQuaternionnrf( 0, 0, 1, 0 ), 1e-6f ) );
	EXPECT_TRUE( NearQ( one->Evaluate( 1.0f ), VQuaternionnrf( 0, 0, 1, 0 ), 1e-6f ) );

	struct AxisCase {
		float angle;
		VQuaternionnrf expected;
	};
	// Without an axis only w = cos( angle / 2 ) is left, and it is brought to length one with its
	// sign kept: cos( 0.5 ) = 0.88 gives 1, cos( 2 ) = -0.42 gives -1.
	for ( const AxisCase &c : { AxisCase{ 1.0f, VQuaternionnrf( 0, 0, 0, 1 ) }, AxisCase{ 4.0f, VQuaternionnrf( 0, 0, 0, -1 ) } } ) {
		const VStrongRef<VControllerRotationTCB> noAxis = Make<VControllerRotationTCB>();
		key.Value = VVector4nrf( 0, 0, 0, c.angle );
		noAxis->Insert( 0, key );
		EXPECT_TRUE( NearQ( noAxis->Evaluate( 0.0f ), c.expected ) ) << "angle " << c.angle;
	}

	// Between two keys both are turned into quaternions and blended linearly.
	const VStrongRef<VControllerRotationTCB> two = Make<VControllerRotationTCB>();
	// Angle 0 about z is the identity, so these are the same two rotations as in the linear test
	// and must reach the same 0.2460 at a quarter.
	key.Value = VVector4nrf( 0, 0, 1, 0 );
	two->Insert( 0, key );
	key.Value = VVector4nrf( 0, 0, 1, 1 );
	two->Insert( 10, key );
	EXPECT_TRUE( NearQ( two->Evaluate( 5.0f ), AboutAxis( 0, 0, 1, 0.5f ) ) );
	EXPECT_NEAR( AngleOf( two->Evaluate( 2.5f ) ), 0.2460f, 2e-4f );
	EXPECT_TRUE( NearQ( two->Evaluate( 10.0f ), AboutAxis( 0, 0, 1, 1.0f ) ) );
}

// Copying takes the base values and the keys from a controller of the same family only; a
// refused copy changes nothing.
TEST( ControllerCopy, OnlyTheSameFamilyCopies ) {
	const VStrongRef<VControllernrfLinear_PosY> dest = Make<VControllernrfLinear_PosY>();
	dest->Insert( 1, 7.0f );
	dest->SetTimes( 1, 1, 0 );

	const VStrongRef<VControllernrfBezier_PosX> other = Make<VControllernrfBezier_PosX>();
	other->Insert( 5, VValuenrfBezier() );
	other->SetTimeScale( 30.0f );
	EXPECT_FALSE( dest->CopyFrom( VStrongRef<VController>( other ) ) );
	EXPECT_FALSE( dest->CopyFrom( VStrongRef<VController>() ) );
	EXPECT_EQ( dest->Evaluate( 3.0f ), 7.0f );
	EXPECT_EQ( dest->GetTimeScale(), 1.0f );
	EXPECT_EQ( dest->GetStartTime(), 1u );

	const VStrongRef<VControllernrfLinear_PosX> source = Make<VControllernrfLinear_PosX>();
	source->Insert( 0, 0.0f );
	source->Insert( 10, 20.0f );
	source->SetTimes( 0, 10, 4 );
	source->SetTimeScale( 30.0f );
	ASSERT_TRUE( dest->CopyFrom( VStrongRef<VController>( source ) ) );
	// Halfway between 0 and 20. Had the old key 1 with its 7 survived, the segment would start
	// there and give about 12.8. The copied scale of 30 does not change the time Evaluate takes.
	EXPECT_EQ( dest->Evaluate( 5.0f ), 10.0f );
	EXPECT_EQ( dest->CountEntries(), 2u ) << "the own keys are replaced";
	EXPECT_EQ( dest->GetEndTime(), 10u );
	EXPECT_EQ( dest->GetThirdTime(), 4u );
	EXPECT_EQ( dest->GetTimeScale(), 30.0f );
	EXPECT_EQ( dest->GetInvTimeScale(), 1.0f / 30.0f );
	EXPECT_EQ( source->CountEntries(), 2u );
	// Clearing the destination before reading the source would lose the keys here, since both are
	// one object.
	EXPECT_TRUE( dest->CopyFrom( VStrongRef<VController>( dest ) ) ) << "a copy from itself keeps its keys";
	EXPECT_EQ( dest->CountEntries(), 2u );

	struct Case {
		VStrongRef<VController> into;
		VStrongRef<VController> from;
		bool copies;
	};
	// Value kind and curve kind make a family; suffixes such as _Translate and _Scale do not
	// divide it. In the last row a plain VController takes from a linear controller, which is a
	// VController too.
	const Case cases[] = {
		{ VStrongRef<VController>( Make<VControllerVector3nrfBezier_Translate>() ),
			VStrongRef<VController>( Make<VControllerVector3nrfBezier_Scale>() ), true },
		{ VStrongRef<VController>( Make<VControllerVector3nrfBezier_Translate>() ),
			VStrongRef<VController>( Make<VControllerVector3nrfTCB>() ), false },
		{ VStrongRef<VController>( Make<VControllerVector3nrfBezier>() ), VStrongRef<VController>( Make<VControllernrfLinear>() ), false },
		{ VStrongRef<VController>( Make<VControllerVector3nrfLinear_Translate>() ),
			VStrongRef<VController>( Make<VControllerVector3nrfLinear_Scale>() ), true },
		{ VStrongRef<VController>( Make<VControllerVector3nrfLinear>() ), VStrongRef<VController>( Make<VControllernrfLinear>() ), false },
		{ VStrongRef<VController>( Make<VControllerRotationLinear>() ), VStrongRef<VController>( Make<VControllerRotationBezier>() ),
			false },
		{ VStrongRef<VController>( Make<VControllerRotationBezier>() ), VStrongRef<VController>( Make<VControllerRotationBezier>() ),
			true },
		{ VStrongRef<VController>( Make<VControllerRotationTCB>() ), VStrongRef<VController>( Make<VControllerRotationLinear>() ), false },
		{ VStrongRef<VController>( Make<VControllernrfTCB_ScaleZ>() ), VStrongRef<VController>( Make<VControllernrfTCB>() ), true },
		{ VStrongRef<VController>( Make<VControllerPosStaticTransform>() ),
			VStrongRef<VController>( Make<VControllerScaleStaticTransform>() ), true },
		{ VStrongRef<VController>( Make<VControllerStaticTransform>() ), VStrongRef<VController>( Make<VControllernrfLinear>() ), false },
		{ VStrongRef<VController>( Make<VController>() ), VStrongRef<VController>( Make<VControllernrfLinear>() ), true },
	};
	for ( const Case &c : cases ) {
		EXPECT_EQ( c.into->CopyFrom( c.from ), c.copies ) << "into " << c.into->GetClassId() << " from " << c.from->GetClassId();
	}

	const VStrongRef<VControllerScaleStaticTransform> scale = Make<VControllerScaleStaticTransform>();
	scale->SetVector( VVector3nrf( 2, 3, 4 ) );
	const VStrongRef<VControllerPosStaticTransform> pos = Make<VControllerPosStaticTransform>();
	ASSERT_TRUE( pos->CopyFrom( VStrongRef<VController>( scale ) ) );
	EXPECT_EQ( pos->GetVector(), VVector3nrf( 2, 3, 4 ) );
}
