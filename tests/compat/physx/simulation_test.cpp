// Real simulation results: falling, resting heights of every shape kind, bounce, friction,
// kinematic bodies and statics.
#include "physx_test_support.h"

#include <cmath>
#include <string>
#include <vector>

namespace physx_test {
namespace {

const PxReal kDt = 1.0f / 60.0f;
const PxReal kG = 9.81f;

// Steps until the body has been still for 20 steps (or the budget runs out); returns the steps
// taken. Bullet pushes a body out of the ground with no velocity of its own, so one still step
// says nothing.
int settle( PxScene *scene, PxRigidDynamic *body, int maxSteps = 600 ) {
	int still = 0;
	PxVec3 last = body->getGlobalPose().p;
	for ( int i = 0; i < maxSteps; ++i ) {
		Sdk::step( scene );
		const PxVec3 p = body->getGlobalPose().p;
		const bool quiet = ( p - last ).magnitude() < 1e-4f && body->getLinearVelocity().magnitude() < 1e-3f &&
						   body->getAngularVelocity().magnitude() < 1e-3f;
		still = quiet ? still + 1 : 0;
		last = p;
		if ( still == 20 )
			return i;
	}
	return maxSteps;
}

TEST_F( PhysxTest, SphereFallsFreelyThenRestsOnAStaticBox ) {
	PxScene *scene = sdk.makeScene( PxVec3( 0, -kG, 0 ) );
	PxMaterial *m = sdk.material();
	sdk.ground( scene, m );
	const PxReal radius = 0.5f, drop = 10.0f;
	PxRigidDynamic *ball = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, drop, 0 ) ), PxSphereGeometry( radius ), m );
	int contactStep = -1;
	for ( int i = 1; i <= 200 && contactStep < 0; ++i ) {
		Sdk::step( scene );
		const PxReal y = ball->getGlobalPose().p.y;
		const PxReal t = i * kDt;
		if ( y - radius > 0.02f ) {
			// Before contact: free fall.
			const PxReal fallen = drop - y, expected = 0.5f * kG * t * t;
			ASSERT_NEAR( fallen, expected, 0.02f * expected + 0.02f ) << "step " << i;
		} else {
			contactStep = i;
		}
	}
	const PxReal freeFallTime = std::sqrt( 2.0f * ( drop - radius ) / kG );
	ASSERT_GT( contactStep, 0 );
	EXPECT_NEAR( contactStep * kDt, freeFallTime, 0.02f * freeFallTime );
	EXPECT_LT( settle( scene, ball ), 600 );
	EXPECT_NEAR( ball->getGlobalPose().p.y, radius, 0.01f );
	EXPECT_NEAR( ball->getGlobalPose().p.x, 0.0f, 1e-3f );
}

// Frames measured in whole milliseconds step 1/60 s and then a remainder of a third of a
// millisecond: a body that lands and rests through such short steps must not be launched.
TEST_F( PhysxTest, ShortRemainderStepsLeaveALandedBodyAtRest ) {
	PxScene *scene = sdk.makeScene( PxVec3( 0, -kG, 0 ) );
	PxMaterial *m = sdk.material();
	sdk.ground( scene, m );
	PxRigidDynamic *box = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 2, 0 ) ), PxBoxGeometry( 0.5f, 0.5f, 0.5f ), m );
	PxReal highest = 0;
	for ( int frame = 0; frame < 180; ++frame ) {
		Sdk::step( scene );
		if ( frame % 3 != 0 ) {
			Sdk::step( scene, 1, 0.017f - kDt );
		}
		if ( frame > 60 )
			highest = std::fmax( highest, box->getGlobalPose().p.y );
	}
	EXPECT_LT( highest, 0.52f );
	EXPECT_NEAR( box->getGlobalPose().p.y, 0.5f, 0.01f );
	EXPECT_LT( box->getLinearVelocity().magnitude(), 0.05f );
}

struct RestCase {
	const char *name;
	PxGeometryType::Enum type;
	PxReal expectedHeight;
};

class RestingShapes : public PhysxTest, public ::testing::WithParamInterface<RestCase> {};

// Each kind of shape, dropped from 3 m, settles with its lowest point on the ground.
TEST_P( RestingShapes, SettleAtTheirGeometrysHeight ) {
	PxScene *scene = sdk.makeScene( PxVec3( 0, -kG, 0 ) );
	PxMaterial *m = sdk.material( 0.6f );
	sdk.ground( scene, m );
	std::vector<PxVec3> points;
	std::vector<PxU32> triangles;
	boxMesh( 0.5f, points, triangles );
	PxRigidDynamic *body = nullptr;
	const PxTransform start( PxVec3( 0, 3, 0 ) );
	switch ( GetParam().type ) {
	case PxGeometryType::eSPHERE:
		body = sdk.dynamicBody( scene, start, PxSphereGeometry( 0.4f ), m );
		break;
	case PxGeometryType::eBOX:
		body = sdk.dynamicBody( scene, start, PxBoxGeometry( 0.5f, 0.25f, 0.75f ), m );
		break;
	case PxGeometryType::eCAPSULE:
		body = sdk.dynamicBody( scene, start, PxCapsuleGeometry( 0.3f, 1.0f ), m );
		break;
	case PxGeometryType::eCONVEXMESH: {
		PxConvexMesh *mesh = sdk.convexMesh( points, triangles, 0.025f );
		ASSERT_NE( mesh, nullptr );
		body = sdk.dynamicBody( scene, start, PxConvexMeshGeometry( mesh ), m );
		break;
	}
	default:
		FAIL();
	}
	EXPECT_LT( settle( scene, body ), 600 );
	const PxTransform pose = body->getGlobalPose();
	EXPECT_NEAR( pose.p.y, GetParam().expectedHeight, 0.01f );
	EXPECT_TRUE( pose.q.isUnit() );
	if ( GetParam().type == PxGeometryType::eCAPSULE ) {
		// It lies along X: the shape's axis stays horizontal.
		EXPECT_NEAR( pose.q.rotate( PxVec3( 1, 0, 0 ) ).y, 0.0f, 1e-3f );
	}
}

INSTANTIATE_TEST_SUITE_P( Shapes, RestingShapes,
	::testing::Values( RestCase{ "Sphere", PxGeometryType::eSPHERE, 0.4f }, RestCase{ "Box", PxGeometryType::eBOX, 0.25f },
		RestCase{ "Capsule", PxGeometryType::eCAPSULE, 0.3f }, RestCase{ "Convex", PxGeometryType::eCONVEXMESH, 0.5f } ),
	[]( const auto &info ) { return std::string( info.param.name ); } );

// clang-format off
struct LandingCase {
	const char* name;
	PxVec3      half;         // of the box, and of the hull of its corners
	bool        meshGround;   // a triangle-mesh ground instead of a box
};
// clang-format on

// The most a hull's landing was apart from the box's: height, sideways drift, turn in degrees.
struct LandingError {
	PxReal height = 0, drift = 0, turn = 0;
	int step = -1;
};

class FlatLandings : public PhysxTest, public ::testing::WithParamInterface<LandingCase> {
protected:
	static constexpr int kSteps = 150;

	// Drops a body flat, its underside 1 m above the ground, and records its pose after each step.
	std::vector<PxTransform> drop( const PxGeometry &geometry ) {
		PxScene *scene = sdk.makeScene( PxVec3( 0, -kG, 0 ) );
		PxMaterial *m = sdk.material();
		if ( GetParam().meshGround )
			EXPECT_NE( sdk.meshGround( scene, m ), nullptr );
		else
			sdk.ground( scene, m );
		PxRigidDynamic *body = sdk.dynamicBody( scene, PxTransform( dropPoint() ), geometry, m );
		std::vector<PxTransform> poses;
		for ( int i = 0; i < kSteps; ++i ) {
			Sdk::step( scene );
			poses.push_back( body->getGlobalPose() );
		}
		scene->release();
		return poses;
	}
	// Off the mesh ground's grid lines, so no vertex or edge of it lies under the body's centre.
	PxVec3 dropPoint() const { return PxVec3( 0.3f, 1.0f + GetParam().half.y, 0.2f ); }
	PxReal drift( const PxTransform &pose ) const {
		const PxVec3 d = pose.p - dropPoint();
		return std::sqrt( d.x * d.x + d.z * d.z );
	}
	static PxReal turnDegrees( const PxTransform &pose ) {
		return 2.0f * std::acos( std::fmin( 1.0f, std::fabs( pose.q.w ) ) ) * 57.29578f;
	}
};

// The hull of a box's eight corners lands as the box primitive of the same shape does, step by
// step: no deeper into the ground, without sliding sideways, tilting or turning, and it comes to
// rest at its half height. The box primitive is held to the same standard on its own.
TEST_P( FlatLandings, AConvexBoxLandsAsTheBoxPrimitiveDoes ) {
	const LandingCase &c = GetParam();
	const std::vector<PxTransform> box = drop( PxBoxGeometry( c.half ) );
	std::vector<PxVec3> points;
	std::vector<PxU32> triangles;
	boxMesh( c.half, points, triangles );
	PxConvexMesh *mesh = sdk.convexMesh( points, triangles );
	ASSERT_NE( mesh, nullptr );
	const std::vector<PxTransform> hull = drop( PxConvexMeshGeometry( mesh ) );
	mesh->release();

	LandingError worst, boxAlone;
	for ( int i = 0; i < kSteps; ++i ) {
		const PxReal height = std::fabs( hull[i].p.y - box[i].p.y );
		const PxReal drift = this->drift( hull[i] ) - this->drift( box[i] );
		const PxReal turn = turnDegrees( hull[i] ) - turnDegrees( box[i] );
		if ( height > worst.height || drift > worst.drift || turn > worst.turn )
			worst.step = i;
		worst.height = std::fmax( worst.height, height );
		worst.drift = std::fmax( worst.drift, drift );
		worst.turn = std::fmax( worst.turn, turn );
		boxAlone.drift = std::fmax( boxAlone.drift, this->drift( box[i] ) );
		boxAlone.turn = std::fmax( boxAlone.turn, turnDegrees( box[i] ) );
	}
	EXPECT_LT( worst.height, 0.002f ) << "height apart from the box's, worst near step " << worst.step;
	EXPECT_LT( worst.drift, 0.0005f ) << "slid further than the box, worst near step " << worst.step;
	EXPECT_LT( worst.turn, 0.05f ) << "turned further than the box (degrees), worst near step " << worst.step;
	EXPECT_LT( boxAlone.drift, 0.002f );
	EXPECT_LT( boxAlone.turn, 0.2f );
	EXPECT_NEAR( hull.back().p.y, c.half.y, 0.002f );
	EXPECT_NEAR( box.back().p.y, c.half.y, 0.002f );
}

INSTANTIATE_TEST_SUITE_P( Shapes, FlatLandings,
	::testing::Values( LandingCase{ "CubeOnABox", PxVec3( 0.5f ), false }, LandingCase{ "SlabOnABox", PxVec3( 1.0f, 0.3f, 1.0f ), false },
		LandingCase{ "CubeOnAMesh", PxVec3( 0.5f ), true }, LandingCase{ "SlabOnAMesh", PxVec3( 1.0f, 0.3f, 1.0f ), true } ),
	[]( const auto &info ) { return std::string( info.param.name ); } );

TEST_F( PhysxTest, CapsuleCoreRunsAlongX ) {
	// A static capsule along X catches spheres dropped over its core and misses ones off to the
	// side in Z.
	PxScene *scene = sdk.makeScene( PxVec3( 0, -kG, 0 ) );
	PxMaterial *m = sdk.material();
	PxRigidStatic *bar = sdk.physics->createRigidStatic( PxTransform( PxVec3( 0, 1, 0 ) ) );
	bar->createShape( PxCapsuleGeometry( 0.25f, 2.0f ), &m, 1, PxTransform() );
	scene->addActor( *bar );
	PxRigidDynamic *onLeft = sdk.dynamicBody( scene, PxTransform( PxVec3( -1.8f, 2, 0 ) ), PxSphereGeometry( 0.1f ), m );
	PxRigidDynamic *onRight = sdk.dynamicBody( scene, PxTransform( PxVec3( 1.8f, 2, 0 ) ), PxSphereGeometry( 0.1f ), m );
	PxRigidDynamic *aside = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 2, 1.0f ) ), PxSphereGeometry( 0.1f ), m );
	Sdk::step( scene, 40 );
	EXPECT_NEAR( onLeft->getGlobalPose().p.y, 1.35f, 0.02f );
	EXPECT_NEAR( onRight->getGlobalPose().p.y, 1.35f, 0.02f );
	EXPECT_LT( aside->getGlobalPose().p.y, 0.5f );
}

TEST_F( PhysxTest, BoxRestsOnAStaticTriangleMeshGround ) {
	PxScene *scene = sdk.makeScene( PxVec3( 0, -kG, 0 ) );
	PxMaterial *m = sdk.material( 0.6f );
	PxRigidStatic *ground = sdk.meshGround( scene, m );
	ASSERT_NE( ground, nullptr );
	PxRigidDynamic *box = sdk.dynamicBody( scene, PxTransform( PxVec3( 0.3f, 2, 0.2f ) ), PxBoxGeometry( 0.5f, 0.5f, 0.5f ), m );
	EXPECT_LT( settle( scene, box ), 600 );
	EXPECT_NEAR( box->getGlobalPose().p.y, 0.5f, 0.02f );
	EXPECT_EQ( ground->getGlobalPose(), PxTransform() );
}

TEST_F( PhysxTest, RestitutionCombinesByAverageAndSlowImpactsDoNotBounce ) {
	PxScene *scene = sdk.makeScene( PxVec3( 0, -kG, 0 ) );
	PxMaterial *dead = sdk.material( 0.5f, 0.0f );
	PxMaterial *lively = sdk.material( 0.5f, 1.0f );
	sdk.ground( scene, dead );
	// Restitution 1 on 0 averages to 0.5 (a product would give no bounce at all).
	PxRigidDynamic *fast = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 5, 0 ) ), PxSphereGeometry( 0.5f ), lively );
	// Dropped from 10 cm it hits at 1.4 m/s, under the bounce threshold of 0.2 x speed.
	PxRigidDynamic *slow = sdk.dynamicBody( scene, PxTransform( PxVec3( 5, 0.6f, 0 ) ), PxSphereGeometry( 0.5f ), lively );
	PxReal impact = 0, rebound = 0, slowHighest = 0;
	bool slowLanded = false;
	for ( int i = 0; i < 150; ++i ) {
		const PxReal before = fast->getLinearVelocity().y;
		Sdk::step( scene );
		const PxReal after = fast->getLinearVelocity().y;
		if ( before < 0 && after > 0 && impact == 0 ) {
			impact = -before;
			rebound = after;
		}
		const PxReal y = slow->getGlobalPose().p.y;
		if ( y < 0.51f )
			slowLanded = true;
		if ( slowLanded )
			slowHighest = std::max( slowHighest, y );
	}
	ASSERT_GT( impact, 8.0f );
	EXPECT_NEAR( rebound / impact, 0.5f, 0.06f );
	EXPECT_TRUE( slowLanded );
	EXPECT_LT( slowHighest, 0.52f );
}

TEST_F( PhysxTest, FrictionAveragesAndUsesTheDynamicValue ) {
	PxScene *scene = sdk.makeScene( PxVec3( 0, -kG, 0 ) );
	// Static friction 2 would hold a sliding box at once; only the dynamic values count.
	PxMaterial *ground = sdk.physics->createMaterial( 2.0f, 0.8f, 0.0f );
	PxMaterial *box = sdk.physics->createMaterial( 2.0f, 0.2f, 0.0f );
	sdk.ground( scene, ground );
	PxRigidDynamic *body = sdk.dynamicBody( scene, PxTransform( PxVec3( -10, 0.5f, 0 ) ), PxBoxGeometry( 0.5f, 0.5f, 0.5f ), box );
	Sdk::step( scene, 5 );
	const PxReal v0 = 5.0f, start = body->getGlobalPose().p.x;
	body->setLinearVelocity( PxVec3( v0, 0, 0 ) );
	settle( scene, body, 300 );
	// (0.8 + 0.2) / 2 = 0.5: the box stops after v^2 / (2 mu g).
	const PxReal expected = v0 * v0 / ( 2.0f * 0.5f * kG );
	EXPECT_NEAR( body->getGlobalPose().p.x - start, expected, 0.1f * expected );
	EXPECT_NEAR( body->getGlobalPose().p.y, 0.5f, 0.01f );
}

TEST_F( PhysxTest, KinematicBodyFollowsItsTargetsExactly ) {
	PxScene *scene = sdk.makeScene( PxVec3( 0, -kG, 0 ) );
	PxMaterial *m = sdk.material();
	PxRigidDynamic *k = sdk.physics->createRigidDynamic( PxTransform( PxVec3( 0, 1, 0 ) ) );
	k->setRigidDynamicFlag( PxRigidDynamicFlag::eKINEMATIC, true );
	k->setMass( 3.0f );
	k->createShape( PxBoxGeometry( 0.5f, 0.5f, 0.5f ), &m, 1, PxTransform() );
	PxRigidBodyExt::updateMassAndInertia( *k, 1.0f );
	scene->addActor( *k );
	EXPECT_TRUE( k->getRigidDynamicFlags().isSet( PxRigidDynamicFlag::eKINEMATIC ) );
	for ( int i = 1; i <= 30; ++i ) {
		const PxTransform target( PxVec3( 0.1f * i, 1.0f + 0.05f * i, -0.02f * i ), PxQuat( 0.05f * i, PxVec3( 0, 1, 0 ) ) );
		k->setKinematicTarget( target );
		PxTransform pending;
		ASSERT_TRUE( k->getKinematicTarget( pending ) );
		Sdk::step( scene );
		ASSERT_EQ( k->getGlobalPose(), target ) << "step " << i;
		EXPECT_FALSE( k->getKinematicTarget( pending ) );
	}
	// Without a new target it stays, whatever gravity says.
	const PxTransform last = k->getGlobalPose();
	Sdk::step( scene, 10 );
	EXPECT_EQ( k->getGlobalPose(), last );
	// A remainder step far too short to simulate still ends at the target.
	const PxTransform target( PxVec3( 2, 2, 2 ) );
	k->setKinematicTarget( target );
	Sdk::step( scene, 1, 3.7e-9f );
	EXPECT_EQ( k->getGlobalPose(), target );
	EXPECT_EQ( k->getMass(), 1.0f ); // its mass is kept even though Bullet moves it without one
}

TEST_F( PhysxTest, KinematicBodyPushesDynamicOnesAndStaticsNeverMove ) {
	PxScene *scene = sdk.makeScene( PxVec3( 0, -kG, 0 ) );
	PxMaterial *m = sdk.material( 0.3f );
	PxRigidStatic *ground = sdk.ground( scene, m );
	const PxTransform groundPose = ground->getGlobalPose();
	PxRigidDynamic *pushed = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 0.5f, 0 ) ), PxBoxGeometry( 0.5f, 0.5f, 0.5f ), m );
	PxRigidDynamic *pusher = sdk.physics->createRigidDynamic( PxTransform( PxVec3( -2, 0.5f, 0 ) ) );
	pusher->setRigidDynamicFlag( PxRigidDynamicFlag::eKINEMATIC, true );
	pusher->createShape( PxBoxGeometry( 0.5f, 0.5f, 0.5f ), &m, 1, PxTransform() );
	scene->addActor( *pusher );
	Sdk::step( scene, 10 );
	// The pusher also sweeps through the ground: kinematic-static pairs never collide.
	for ( int i = 1; i <= 90; ++i ) {
		pusher->setKinematicTarget( PxTransform( PxVec3( -2 + 2.0f * i * kDt, 0.45f, 0 ) ) );
		Sdk::step( scene );
	}
	const PxReal pusherX = pusher->getGlobalPose().p.x;
	EXPECT_NEAR( pusherX, 1.0f, 1e-4f );
	EXPECT_GT( pushed->getGlobalPose().p.x, pusherX + 0.95f );
	EXPECT_EQ( ground->getGlobalPose(), groundPose );
}

TEST_F( PhysxTest, KinematicTriangleMeshLiftsWhatRestsOnIt ) {
	PxScene *scene = sdk.makeScene( PxVec3( 0, -kG, 0 ) );
	PxMaterial *m = sdk.material( 0.8f );
	std::vector<PxVec3> points;
	std::vector<PxU32> triangles;
	boxMesh( 0.5f, points, triangles );
	PxTriangleMesh *mesh = sdk.triangleMesh( points, triangles );
	// A 6 x 0.2 x 6 platform whose top is at y = 0.1.
	PxRigidDynamic *lift = sdk.physics->createRigidDynamic( PxTransform() );
	lift->setRigidDynamicFlag( PxRigidDynamicFlag::eKINEMATIC, true );
	ASSERT_NE( lift->createShape( PxTriangleMeshGeometry( mesh, PxMeshScale( PxVec3( 6, 0.2f, 6 ), PxQuat() ) ), *m ), nullptr );
	scene->addActor( *lift );
	PxRigidDynamic *box = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 0.7f, 0 ) ), PxBoxGeometry( 0.5f, 0.5f, 0.5f ), m );
	EXPECT_LT( settle( scene, box ), 600 );
	EXPECT_NEAR( box->getGlobalPose().p.y, 0.6f, 0.02f );
	for ( int i = 1; i <= 60; ++i ) {
		lift->setKinematicTarget( PxTransform( PxVec3( 0, i / 60.0f, 0 ) ) );
		Sdk::step( scene );
	}
	Sdk::step( scene, 30 );
	EXPECT_NEAR( box->getGlobalPose().p.y, 1.6f, 0.03f );
}

TEST_F( PhysxTest, BodyOfSeveralShapesRestsOnAllOfThem ) {
	// A dumbbell: two balls joined by a thin bar, dropped tilted, settles on both balls.
	PxScene *scene = sdk.makeScene( PxVec3( 0, -kG, 0 ) );
	PxMaterial *m = sdk.material( 0.8f );
	sdk.ground( scene, m );
	PxRigidDynamic *body = sdk.physics->createRigidDynamic( PxTransform( PxVec3( 0, 2, 0 ), PxQuat( 0.3f, PxVec3( 0, 0, 1 ) ) ) );
	body->createShape( PxSphereGeometry( 0.3f ), &m, 1, PxTransform( PxVec3( -1, 0, 0 ) ) );
	body->createShape( PxSphereGeometry( 0.3f ), &m, 1, PxTransform( PxVec3( 1, 0, 0 ) ) );
	body->createShape( PxCapsuleGeometry( 0.05f, 1.0f ), &m, 1, PxTransform() );
	ASSERT_TRUE( PxRigidBodyExt::updateMassAndInertia( *body, 1.0f ) );
	scene->addActor( *body );
	EXPECT_LT( settle( scene, body ), 600 );
	const PxTransform pose = body->getGlobalPose();
	EXPECT_NEAR( pose.transform( PxVec3( -1, 0, 0 ) ).y, 0.3f, 0.01f );
	EXPECT_NEAR( pose.transform( PxVec3( 1, 0, 0 ) ).y, 0.3f, 0.01f );
}

TEST_F( PhysxTest, StackOfBoxesSettles ) {
	PxScene *scene = sdk.makeScene( PxVec3( 0, -kG, 0 ) );
	PxMaterial *m = sdk.material( 0.7f );
	sdk.ground( scene, m );
	std::vector<PxRigidDynamic *> boxes;
	for ( int i = 0; i < 5; ++i )
		boxes.push_back( sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 0.5f + 1.01f * i, 0 ) ), PxBoxGeometry( 0.5f, 0.5f, 0.5f ), m ) );
	Sdk::step( scene, 240 );
	for ( int i = 0; i < 5; ++i ) {
		const PxVec3 p = boxes[i]->getGlobalPose().p;
		EXPECT_NEAR( p.y, 0.5f + i, 0.05f ) << "box " << i;
		EXPECT_NEAR( p.x, 0.0f, 0.05f );
	}
}

// A body the solver blows up (a sphere of radius 1e30 sunk into a crate, so its contact pushes
// with a force no float holds) goes non-finite within a few steps: it is frozen where it last
// stood finite, said once, and every pose a reader gets stays finite. It used to turn the crate
// and then everything it touched to NaN, for good.
TEST_F( PhysxTest, ABodyGoneNonFiniteIsFrozenAndSaidOnce ) {
	PxScene *scene = sdk.makeScene( PxVec3( 0, -kG, 0 ), PxSceneFlag::eENABLE_ACTIVETRANSFORMS );
	PxMaterial *m = sdk.material();
	sdk.ground( scene, m );
	PxRigidDynamic *crate = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 0.5f, 0 ) ), PxBoxGeometry( 0.5f, 0.5f, 0.5f ), m );
	PxRigidDynamic *giant = sdk.physics->createRigidDynamic( PxTransform( PxVec3( 3, 0.5f, 0 ) ) );
	giant->createShape( PxSphereGeometry( 1e30f ), &m, 1, PxTransform() );
	giant->setLinearVelocity( PxVec3( -1e30f, 0, 0 ) );
	scene->addActor( *giant );
	const auto finite = []( PxRigidActor *a ) {
		const PxTransform t = a->getGlobalPose();
		return t.p.isFinite() && t.q.isFinite();
	};
	int reports = 0;
	for ( int i = 0; i < 120; ++i ) {
		Sdk::step( scene );
		ASSERT_TRUE( finite( crate ) && finite( giant ) ) << "step " << i;
		PxU32 moved = 0;
		const PxActiveTransform *active = scene->getActiveTransforms( moved );
		for ( PxU32 k = 0; k < moved; ++k )
			ASSERT_TRUE( active[k].actor2World.p.isFinite() && active[k].actor2World.q.isFinite() ) << "step " << i;
		reports += sdk.errors.take( PxErrorCode::eINVALID_OPERATION );
		ASSERT_TRUE( sdk.errors.entries().empty() ) << sdk.errors.describe();
	}
	EXPECT_GE( reports, 1 );
	EXPECT_LE( reports, 2 ) << "one line for each body frozen, not one a step";
}

// Bodies heaped in one place: every two of them overlap, and each pair costs a contact manifold
// and the solver's work, so 2,000 took over 4 GB. Past the scene's bound no new pair is taken,
// said once, and the bodies still step.
TEST_F( PhysxTest, OverlappingPairsStopAtTheScenesBound ) {
	const int kBodies = 400; // 79,800 pairs
	PxScene *scene = sdk.makeScene( PxVec3( 0, -kG, 0 ) );
	PxMaterial *m = sdk.material();
	sdk.ground( scene, m );
	std::vector<PxRigidDynamic *> heap;
	for ( int i = 0; i < kBodies; ++i )
		heap.push_back(
			sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 1.0f + 0.001f * float( i ), 0 ) ), PxBoxGeometry( 0.5f, 0.5f, 0.5f ), m ) );
	Sdk::step( scene, 5 );
	const std::vector<RecordingErrors::Entry> said = sdk.errors.entries();
	ASSERT_EQ( said.size(), 1u ) << sdk.errors.describe();
	EXPECT_EQ( said[0].code, PxErrorCode::eINVALID_OPERATION );
	EXPECT_NE( said[0].message.find( "16384 pairs" ), std::string::npos ) << said[0].message;
	sdk.errors.take( PxErrorCode::eINVALID_OPERATION );
	for ( PxRigidDynamic *body : heap )
		ASSERT_TRUE( body->getGlobalPose().p.isFinite() );
}

} // namespace
} // namespace physx_test
