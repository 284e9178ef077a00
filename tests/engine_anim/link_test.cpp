/*
 * Checks how links turn controller values into a transform and how a clock and an animation hand
 * them their time. Small builders wrap one value in a controller, MakeLink puts a link around it,
 * and Accumulators collects what the link adds, as the transform link does for its children before
 * it composes a matrix. The clock is tested alone from a table, then through VAnimation with a
 * link that records its updates. Parents hold their children weakly, so each test keeps its child
 * links in named references.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim_test_util.h"
#include "engine/anim/vanimation.h"
#include "engine/anim/vcontrollerlink_channels.h"
#include "engine/anim/vcontrollerlink_eulerrotation.h"
#include "engine/anim/vcontrollerlink_static.h"
#include "engine/anim/vcontrollernrflinear.h"
#include "engine/anim/vcontrollerrotationlinear.h"
#include "engine/anim/vcontrollerstatictransform.h"
#include "engine/anim/vcontrollervector3nrflinear.h"
#include "engine/scene/vcontrollerlink_transform.h"
#include "engine/scene/vtransformobj.h"

using namespace VGE;
using namespace VGE::AnimTest;

namespace {

// The world reference is left empty, as these links work without one. The default argument makes a
// link without a controller.
template <typename L>
VStrongRef<L> MakeLink( VStrongRef<VController> controller = VStrongRef<VController>() ) {
	return VStrongRef<L>( new L( VWeakRef<VWorld>(), std::move( controller ) ) );
}

VStrongRef<VController> Static( const VVector3nrf &v ) {
	const VStrongRef<VControllerStaticTransform> c = Make<VControllerStaticTransform>();
	c->SetVector( v );
	return VStrongRef<VController>( c );
}

// One key holds at every time, so the time passed to a link does not matter for controllers built
// this way. Rotation and Vector rely on the same rule.
VStrongRef<VController> Scalar( float value ) {
	const VStrongRef<VControllernrfLinear> c = Make<VControllernrfLinear>();
	c->Insert( 0, value );
	return VStrongRef<VController>( c );
}

VStrongRef<VController> Rotation( const VQuaternionnrf &q ) {
	const VStrongRef<VControllerRotationLinear> c = Make<VControllerRotationLinear>();
	c->Insert( 0, q );
	return VStrongRef<VController>( c );
}

VStrongRef<VController> Vector( const VVector3nrf &v ) {
	const VStrongRef<VControllerVector3nrfLinear> c = Make<VControllerVector3nrfLinear>();
	c->Insert( 0, v );
	return VStrongRef<VController>( c );
}

// Runs one transform-child link on fresh accumulators.
struct Accumulators {
	// Each start value is neutral for its channel: 0 where links add, 1 where they multiply, the
	// identity for rotations. A link that contributes nothing therefore leaves them exactly as
	// they are.
	VVector3nrf position{ 0, 0, 0 };
	VVector3nrf mirror{ 1, 1, 1 };
	VQuaternionnrf rotation;
	VQuaternionnrf axes;
	VVector3nrf scale{ 1, 1, 1 };

	void Apply( VControllerLink_TransformChild &link, float time = 0.0f ) {
		link.ApplyChannel( time, position, mirror, rotation, axes, scale );
	}
};

// Multiply is called on the right factor with the left one as its argument. Wrapping that lets the
// expected chains below be written in the order of their formulas, such as D R T.
VMatrixT4nrf Product( const VMatrixT4nrf &a, const VMatrixT4nrf &b ) {
	VMatrixT4nrf out;
	b.Multiply( out, a );
	return out;
}

VMatrixT4nrf Diagonal( float x, float y, float z ) {
	VMatrixT4nrf d;
	d.m[0] = x;
	d.m[5] = y;
	d.m[10] = z;
	return d;
}

VMatrixT4nrf Translation( float x, float y, float z ) {
	VMatrixT4nrf t;
	t.m[12] = x;
	t.m[13] = y;
	t.m[14] = z;
	return t;
}

::testing::AssertionResult NearM( const VMatrixT4nrf &got, const VMatrixT4nrf &want ) {
	for ( int i = 0; i < 16; ++i ) {
		// The negated comparison also catches NaN: every comparison with NaN is false, so a plain
		// test for > 1e-5 would let it through.
		if ( !( std::fabs( got.m[i] - want.m[i] ) <= 1e-5f ) ) {
			return ::testing::AssertionFailure() << "element " << i << ": " << got.m[i] << " != " << want.m[i];
		}
	}
	return ::testing::AssertionSuccess();
}

} // namespace

TEST( ControllerLinks, ChannelsAddAndMultiplyTheirValues ) {
	Accumulators acc;
	acc.Apply( *MakeLink<VControllerLink_StaticPosTranform>( Static( VVector3nrf( 1, 2, 3 ) ) ) );
	acc.Apply( *MakeLink<VControllerLink_Pos>( Vector( VVector3nrf( 10, 20, 30 ) ) ) );
	acc.Apply( *MakeLink<VControllerLink_PosX>( Scalar( 100 ) ) );
	acc.Apply( *MakeLink<VControllerLink_PosY>( Scalar( 200 ) ) );
	acc.Apply( *MakeLink<VControllerLink_PosZ>( Scalar( 300 ) ) );
	// Each source fills its own decimal digit, 1 + 10 + 100 for x, so a missing or doubled link
	// can be read off the result.
	EXPECT_EQ( acc.position, VVector3nrf( 111, 222, 333 ) );

	acc.Apply( *MakeLink<VControllerLink_StaticScaleTranform>( Static( VVector3nrf( 2, 3, 4 ) ) ) );
	acc.Apply( *MakeLink<VControllerLink_Scale>( Vector( VVector3nrf( 0.5f, 2, 1 ) ) ) );
	acc.Apply( *MakeLink<VControllerLink_ScaleX>( Scalar( 3 ) ) );
	acc.Apply( *MakeLink<VControllerLink_ScaleY>( Scalar( 5 ) ) );
	acc.Apply( *MakeLink<VControllerLink_ScaleZ>( Scalar( -1 ) ) );
	// x is 2 * 0.5 * 3 = 3, y is 3 * 2 * 5 = 30 and z is 4 * 1 * -1 = -4.
	EXPECT_EQ( acc.scale, VVector3nrf( 3, 30, -4 ) );

	acc.Apply( *MakeLink<VControllerLink_StaticDetSignTranform>( Static( VVector3nrf( -1, 1, 1 ) ) ) );
	EXPECT_EQ( acc.mirror, VVector3nrf( -1, 1, 1 ) );

	acc.Apply( *MakeLink<VControllerLink_StaticScaleRotTranform>( Static( VVector3nrf( 0, 0, 0.5f ) ) ) );
	acc.Apply( *MakeLink<VControllerLink_StaticScaleRotTranform>( Static( VVector3nrf( 0.25f, 0, 0 ) ) ) );
	// The two turns are about different axes, because turns about one axis commute and would not
	// show the order.
	VQuaternionnrf first, second;
	first.FromEuler( VVector3nrf( 0, 0, 0.5f ) );
	second.FromEuler( VVector3nrf( 0.25f, 0, 0 ) );
	VQuaternionnrf expected = first;
	expected.MultiplyInPlace( second ); // second (x) first: each new part on the left
	EXPECT_TRUE( NearQ( acc.axes, expected ) );

	// Wrong or missing controllers contribute nothing.
	Accumulators untouched;
	untouched.Apply( *MakeLink<VControllerLink_Pos>( Scalar( 5 ) ) );
	untouched.Apply( *MakeLink<VControllerLink_PosX>( Vector( VVector3nrf( 1, 1, 1 ) ) ) );
	untouched.Apply( *MakeLink<VControllerLink_StaticPosTranform>( Scalar( 1 ) ) );
	untouched.Apply( *MakeLink<VControllerLink_Scale>() );
	untouched.Apply( *MakeLink<VControllerLink_Rotation>( Scalar( 1 ) ) );
	EXPECT_EQ( untouched.position, VVector3nrf( 0, 0, 0 ) );
	EXPECT_EQ( untouched.scale, VVector3nrf( 1, 1, 1 ) );
	EXPECT_EQ( untouched.rotation, VQuaternionnrf() );
}

// Controllers are evaluated at TimeScale times the link's seconds.
TEST( ControllerLinks, ControllersRunInTheirOwnKeyUnits ) {
	const VStrongRef<VControllernrfLinear> c = Make<VControllernrfLinear>();
	c->Insert( 0, 0.0f );
	c->Insert( 48, 48.0f );
	c->SetTimeScale( 24.0f );
	Accumulators acc;
	// 0.5 seconds * 24 = key time 12, where the line from (0, 0) to (48, 48) has the value 12.
	// Without the scale the result would be 0.5.
	acc.Apply( *MakeLink<VControllerLink_PosX>( VStrongRef<VController>( c ) ), 0.5f );
	EXPECT_EQ( acc.position.x, 12.0f );
}

// The rotation link adds its angles; the Euler rotation link takes its children's away.
TEST( ControllerLinks, EulerSignsOfTheRotationLinks ) {
	Accumulators plus;
	plus.Apply( *MakeLink<VControllerLink_Rotation>( Rotation( AboutAxis( 1, 0, 0, 0.5f ) ) ) );
	EXPECT_TRUE( SameRotation( plus.rotation, AboutAxis( 1, 0, 0, 0.5f ) ) );

	const VStrongRef<VControllerLink_EulerRotation> euler = MakeLink<VControllerLink_EulerRotation>();
	const VStrongRef<VControllerLink_EulerRotationX> x = MakeLink<VControllerLink_EulerRotationX>( Scalar( 0.5f ) );
	Accumulators minus;
	minus.Apply( *euler );
	EXPECT_EQ( minus.rotation, VQuaternionnrf() ) << "no children: nothing";
	// The Euler link has no controller of its own here; its angles come from its children, so the
	// child's 0.5 arrives as -0.5.
	euler->AddChildLink( VWeakRef<VControllerLink>( x ) );
	minus.Apply( *euler );
	EXPECT_TRUE( SameRotation( minus.rotation, AboutAxis( 1, 0, 0, -0.5f ) ) );

	struct Case {
		int axis;
		float angle;
	};
	for ( const Case &c : { Case{ 1, 0.3f }, Case{ 2, -0.7f } } ) {
		const VStrongRef<VControllerLink_EulerRotation> parent = MakeLink<VControllerLink_EulerRotation>();
		const VStrongRef<VControllerLink> child =
			c.axis == 1 ? VStrongRef<VControllerLink>( MakeLink<VControllerLink_EulerRotationY>( Scalar( c.angle ) ) )
						: VStrongRef<VControllerLink>( MakeLink<VControllerLink_EulerRotationZ>( Scalar( c.angle ) ) );
		const VStrongRef<VControllerLink> staticRot = VStrongRef<VControllerLink>(
			MakeLink<VControllerLink_StaticRotTranform>( Static( VVector3nrf( c.axis == 1 ? 0 : 0.1f, 0, 0 ) ) ) );
		parent->AddChildLink( VWeakRef<VControllerLink>( child ) );
		parent->AddChildLink( VWeakRef<VControllerLink>( staticRot ) );
		Accumulators acc;
		acc.Apply( *parent );
		VQuaternionnrf want;
		// The angles of all children are summed per axis and then negated. For axis 2 that is 0.1
		// about x and -0.7 about z, giving ( -0.1, 0, 0.7 ); for axis 1 the static child adds
		// nothing.
		want.FromEuler( VVector3nrf( c.axis == 1 ? 0 : -0.1f, c.axis == 1 ? -c.angle : 0, c.axis == 2 ? -c.angle : 0 ) );
		EXPECT_TRUE( SameRotation( acc.rotation, want ) ) << "axis " << c.axis;
	}
}

TEST( ControllerLinks, ASecondChildOfOneTypeTakesTheFirstOnesPlace ) {
	const VStrongRef<VControllerLink_Transform> root = MakeLink<VControllerLink_Transform>();
	const VStrongRef<VControllerLink> a( MakeLink<VControllerLink_PosX>( Scalar( 1 ) ) );
	const VStrongRef<VControllerLink> b( MakeLink<VControllerLink_PosY>( Scalar( 2 ) ) );
	const VStrongRef<VControllerLink> a2( MakeLink<VControllerLink_PosX>( Scalar( 3 ) ) );
	root->AddChildLink( VWeakRef<VControllerLink>( a ) );
	root->AddChildLink( VWeakRef<VControllerLink>( b ) );
	root->AddChildLink( VWeakRef<VControllerLink>( a2 ) );
	root->AddChildLink( VWeakRef<VControllerLink>() );
	ASSERT_EQ( root->GetCount(), 2u );
	// The new PosX link sits where the old one was and is not appended, so the order of evaluation
	// stays PosX, PosY. The empty reference was not added.
	EXPECT_TRUE( root->GetFirst()->value == a2 );
	EXPECT_TRUE( root->GetLast()->value == b );

	EXPECT_EQ( a->GetTypeId(), 8u );
	EXPECT_EQ( a->GetParentTypeId(), 1u );
	EXPECT_EQ( root->GetParentTypeId(), VControllerLink::ClassId() );
	EXPECT_EQ( MakeLink<VControllerLink_EulerRotationX>()->GetParentTypeId(), 12u );
	EXPECT_EQ( MakeLink<VControllerLink_StaticRotTranform>()->GetParentTypeId(), 12u );
	EXPECT_EQ( MakeLink<VControllerLink_EulerRotation>()->GetParentTypeId(), 1u );
	// The plain link names its own id as its parent, so a walk up the parents has to stop when the
	// id repeats.
	EXPECT_EQ( MakeLink<VControllerLink>()->GetParentTypeId(), VControllerLink::ClassId() );
}

// The transform link replaces the target's whole local matrix with the composition of its
// children's accumulators.
TEST( ControllerLinks, TheTransformLinkComposesTheLocalMatrix ) {
	const VStrongRef<VTransformObj> target( new VTransformObj( VWeakRef<VWorld>() ) );
	const VStrongRef<VControllerLink_Transform> root = MakeLink<VControllerLink_Transform>();
	const VStrongRef<VControllerLink> pos( MakeLink<VControllerLink_Pos>( Vector( VVector3nrf( 1, 2, 3 ) ) ) );
	root->Update( VStrongRef<VGeneralObj>( target ), 0.0f );
	EXPECT_EQ( target->GetTransformMatrix(), VMatrixT4nrf() ) << "no children: nothing";

	root->AddChildLink( VWeakRef<VControllerLink>( pos ) );
	root->Update( VStrongRef<VGeneralObj>( target ), 0.0f );
	EXPECT_EQ( target->GetTransformMatrix(), Translation( 1, 2, 3 ) );

	// Neither call has a transform object to write to. Both have to return without touching
	// anything, and the same root goes on being used below.
	root->Update( VStrongRef<VGeneralObj>(), 0.0f );
	root->Update( VStrongRef<VGeneralObj>( Make<VControllernrfLinear>() ), 0.0f ); // not a transform object

	// Mirror (-1, 1, 1), a quarter turn about z, scale (2, 3, 4): D(m x s) R T with identity axes.
	const VQuaternionnrf quarter = AboutAxis( 0, 0, 1, 1.5707964f );
	const VStrongRef<VControllerLink> mirror( MakeLink<VControllerLink_StaticDetSignTranform>( Static( VVector3nrf( -1, 1, 1 ) ) ) );
	const VStrongRef<VControllerLink> turn( MakeLink<VControllerLink_Rotation>( Rotation( quarter ) ) );
	const VStrongRef<VControllerLink> scale( MakeLink<VControllerLink_StaticScaleTranform>( Static( VVector3nrf( 2, 3, 4 ) ) ) );
	for ( const VStrongRef<VControllerLink> &child : { mirror, turn, scale } ) {
		root->AddChildLink( VWeakRef<VControllerLink>( child ) );
	}
	Accumulators acc;
	// Runs the root's own children once more on fresh accumulators, so the expected matrix uses
	// the rotation the links really produce and the comparison is left to test the composition.
	// Lock's temporary reference keeps the child alive until Apply returns.
	for ( VControllerLink::Node *node = root->GetFirst(); node != nullptr; node = node->next ) {
		acc.Apply( *dynamic_cast<VControllerLink_TransformChild *>( node->value.Lock().Get() ) );
	}
	const VMatrixT4nrf r = acc.rotation.ToMatrix();
	EXPECT_TRUE( SameRotation( acc.rotation, quarter ) );
	root->Update( VStrongRef<VGeneralObj>( target ), 0.0f );
	// Mirror and scale merge into one diagonal: ( -1 * 2, 1 * 3, 1 * 4 ).
	EXPECT_TRUE( NearM( target->GetTransformMatrix(), Product( Product( Diagonal( -2, 3, 4 ), r ), Translation( 1, 2, 3 ) ) ) );

	// Any other scale-axis rotation q takes the long form R(q^-1) D(s) R(q) R D(m) T.
	const VStrongRef<VControllerLink> axes( MakeLink<VControllerLink_StaticScaleRotTranform>( Static( VVector3nrf( 0.3f, 0, 0 ) ) ) );
	root->AddChildLink( VWeakRef<VControllerLink>( axes ) );
	VQuaternionnrf q;
	q.FromEuler( VVector3nrf( 0.3f, 0, 0 ) );
	// Negating w instead of x, y and z gives the inverse with the opposite sign, and q and -q are
	// the same rotation, so ToMatrix yields the inverse matrix.
	const VQuaternionnrf inverse( q.x, q.y, q.z, -q.w );
	VMatrixT4nrf want = Product( inverse.ToMatrix(), Diagonal( 2, 3, 4 ) );
	want = Product( want, q.ToMatrix() );
	want = Product( want, r );
	// Here the mirror comes after the rotation, while the short form merges it with the scale
	// before the rotation.
	want = Product( want, Diagonal( -1, 1, 1 ) );
	want = Product( want, Translation( 1, 2, 3 ) );
	root->Update( VStrongRef<VGeneralObj>( target ), 0.0f );
	EXPECT_TRUE( NearM( target->GetTransformMatrix(), want ) );

	// The two forms differ for a non-uniform mirror: each case keeps its own.
	const VMatrixT4nrf shortForm =
		VControllerLink_Transform::Compose( VVector3nrf(), VVector3nrf( -1, 1, 1 ), quarter, VQuaternionnrf(), VVector3nrf( 1, 1, 1 ) );
	EXPECT_TRUE( NearM( shortForm, Product( Diagonal( -1, 1, 1 ), quarter.ToMatrix() ) ) );
	// A quarter turn about z swaps x and y, so mirroring x before the turn is not the same as
	// mirroring x after it.
	EXPECT_FALSE( NearM( shortForm, Product( quarter.ToMatrix(), Diagonal( -1, 1, 1 ) ) ) );
}

struct ClockCase {
	const char *name;
	// Written as { loops, start, end, time }. A loops value of -1 runs endlessly, 0 is finished,
	// and a positive value is the number of passes left.
	VAnimationClock clock;
	float seconds;
	float speed;
	// What Advance returns. A clock that starts with 0 loops gives false; speed 0 still gives
	// true, although the time stays the same.
	bool moved;
	int32_t loops;
	float time;
};

TEST( AnimationClock, AdvanceWrapsCountsAndStops ) {
	// Past the end, the remainder of time / ( end - start ) is added to start: 19 + 1.5 = 20.5
	// over a span of 15 leaves 5.5, so the time is 10.5. Each whole span uses one pass: 1 + 4.5 =
	// 5.5 over 2 is two passes, so 3 become 1 and the time is 1.5. When the passes run out, loops
	// is 0 and the time stays at the end. An empty or reversed span goes to start. Running
	// backwards does not wrap: 1.2 - 1 = 0.2 stays below the start of 1.
	const ClockCase cases[] = {
		{ "endless wrap", { -1, 0, 2, 1.8f }, 0.5f, 1, true, -1, 0.3f },
		{ "last pass", { 1, 0, 2, 1.8f }, 0.5f, 1, true, 0, 2.0f },
		{ "finished", { 0, 0, 2, 2.0f }, 0.5f, 1, false, 0, 2.0f },
		{ "two passes used", { 3, 0, 2, 1.0f }, 4.5f, 1, true, 1, 1.5f },
		{ "wrap from time / d", { -1, 5, 20, 19.0f }, 1.5f, 1, true, -1, 10.5f },
		{ "empty span", { -1, 3, 3, 2.0f }, 1.5f, 1, true, -1, 3.0f },
		{ "reversed span", { -1, 4, 3, 2.0f }, 1.5f, 1, true, -1, 4.0f },
		{ "before end", { -1, 0, 2, 0.5f }, 0.5f, 1, true, -1, 1.0f },
		{ "speed 0", { -1, 0, 2, 1.0f }, 5.0f, 0, true, -1, 1.0f },
		{ "backwards", { -1, 1, 2, 1.2f }, 1.0f, -1, true, -1, 0.2f },
		{ "half speed", { -1, 0, 2, 1.0f }, 1.0f, 0.5f, true, -1, 1.5f },
		// a long stall: far more passes than the clock has, and more than an int holds
		{ "stall", { 5, 0, 2, 0.0f }, 3e12f, 1, true, 0, 2.0f },
		{ "stall beyond int", { 2147483647, 0, 1, 0.0f }, 1e30f, 1, true, 0, 1.0f },
		{ "many passes left", { 2147483647, 0, 2, 1.0f }, 2.0f, 1, true, 2147483646, 1.0f },
	};
	for ( const ClockCase &c : cases ) {
		// Advance changes the clock, so each case works on a copy of its table row.
		VAnimationClock clock = c.clock;
		EXPECT_EQ( clock.Advance( c.seconds, c.speed ), c.moved ) << c.name;
		EXPECT_EQ( clock.loops, c.loops ) << c.name;
		EXPECT_NEAR( clock.time, c.time, 1e-5f ) << c.name;
	}

	VAnimationClock done{ 1, 0, 2, 1.8f };
	done.Advance( 0.5f, 1 );
	EXPECT_FALSE( done.Advance( 0.5f, 1 ) );
	EXPECT_EQ( done.time, 2.0f );
}

namespace {

// A link that records the times it is updated with.
class RecordingLink : public VControllerLink {
public:
	using VControllerLink::VControllerLink;
	// Takes the place of the normal update and does not pass it on, so a child of this link adds
	// to the animation's length but is never updated.
	void Update( VStrongRef<VGeneralObj> target, float time ) override {
		times.push_back( time );
		targets.push_back( target.IsValid() );
	}
	std::vector<float> times;
	std::vector<bool> targets;
};

// A controller without keys that only has a length: end / scale seconds, so 96 at scale 48 lasts
// 2.
VStrongRef<VController> Ending( uint32_t end, float scale ) {
	const VStrongRef<VControllernrfLinear> c = Make<VControllernrfLinear>();
	c->SetTimes( 0, end, 0 );
	c->SetTimeScale( scale );
	return VStrongRef<VController>( c );
}

} // namespace

TEST( Animation, LinksWidenTheClockAndPlaybackDrivesThem ) {
	VAnimation animation;
	const VStrongRef<RecordingLink> first( new RecordingLink( VWeakRef<VWorld>(), Ending( 48, 48 ) ) );
	const VStrongRef<VControllerLink> child( MakeLink<VControllerLink_PosX>( Ending( 96, 48 ) ) );
	first->AddChildLink( VWeakRef<VControllerLink>( child ) );
	const VStrongRef<VTransformObj> target( new VTransformObj( VWeakRef<VWorld>() ) );
	animation.AddLink( VWeakRef<VGeneralObj>( VStrongRef<VGeneralObj>( target ) ), VStrongRef<VControllerLink>( first ) );
	EXPECT_EQ( animation.GetClock().start, 0.0f );
	// The added link's own controller ends at 48 / 48 = 1 second and its child's at 2, so the
	// clock has to look at child links as well.
	EXPECT_EQ( animation.GetClock().end, 2.0f );
	animation.AddLink( VWeakRef<VGeneralObj>(), VStrongRef<VControllerLink>() );
	EXPECT_EQ( animation.GetEntries().GetCount(), 1u );

	animation.Advance( 0.5f );
	EXPECT_TRUE( first->times.empty() ) << "a stopped animation is not advanced";
	EXPECT_EQ( animation.GetClock().time, 0.0f );

	animation.Play( 2.0f );
	EXPECT_EQ( animation.GetState(), VAnimation::Playing );
	EXPECT_EQ( animation.GetClock().loops, -1 );
	animation.Advance( 0.25f );
	// The first step reached 0.25 * 2 = 0.5; this one adds 1.5 and lands exactly on the end of 2.
	// Reaching the end already wraps, so the link sees 0 and not 2.
	animation.Advance( 0.75f );
	EXPECT_EQ( first->times, ( std::vector<float>{ 0.5f, 0.0f } ) ) << "speed 2, wrapped at end 2";

	animation.GetClock().loops = 1;
	// The animation is still playing, so the single pass set above must survive this call; a fresh
	// start would make it endless again.
	animation.Play( 1.0f );
	EXPECT_EQ( animation.GetClock().loops, 1 ) << "playing again only changes the speed";
	EXPECT_EQ( animation.GetSpeed(), 1.0f );
	animation.Advance( 3.0f );
	animation.Advance( 1.0f );
	// The first of the two steps uses the last pass and stops at 2. In the second the clock no
	// longer moves, yet the link is still updated, so its target keeps the final pose.
	EXPECT_EQ( first->times.back(), 2.0f ) << "a finished clock keeps handing out its end";
	EXPECT_EQ( first->times[first->times.size() - 2], 2.0f );

	animation.Stop();
	animation.Advance( 1.0f );
	EXPECT_EQ( first->times.size(), 4u );
	EXPECT_EQ( first->targets, ( std::vector<bool>{ true, true, true, true } ) );
}

// A link saves as its type number and the end chunk; loading it back drops its controller.
TEST( ControllerLinks, ALinkSavesAsItsTypeNumber ) {
	const VStrongRef<VControllerLink_ScaleY> link = MakeLink<VControllerLink_ScaleY>( Scalar( 2 ) );
	std::vector<uint8_t> golden = FilesTest::Head( 0, 0 );
	// The type number comes first, as eight bytes with the lowest first: 18 is the ScaleY link.
	// Nothing in these bytes refers to the controller, so a loaded link has none until one is set
	// again.
	golden.insert( golden.begin(), { 18, 0, 0, 0, 0, 0, 0, 0 } );
	EXPECT_EQ( Saved( *link ), golden );
	EXPECT_TRUE( LoadInto( *link, golden ) );
	EXPECT_FALSE( link->GetController().IsValid() );
}
