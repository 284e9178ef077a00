// Mass and inertia, shapes and their getters, poses, and the complaints of actors and scenes
// that must change nothing else.
#include "physx_test_support.h"

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace physx_test {
namespace {

// Checks how rigid bodies derive mass, inertia and centre of mass from their shapes, and how
// actors, shapes and scenes answer valid and invalid calls. Tests build bodies through the
// fixture's sdk, mostly attach shapes, then compare getters with closed-form values or with poses
// after stepping a scene. Reported errors gather in sdk.errors, and a test has to take the ones it
// provokes before it can demand an empty list. One test also swaps Bullet's process-wide allocator
// for a while to count allocations, and has to put it back.
TEST_F( PhysxTest, MassComesFromDensityTimesVolumeAfterSetMass ) {
	// The back end's example: mass 5 at creation, density 2, one 1 x 1 x 1 box.
	PxMaterial *m = sdk.material();
	PxRigidDynamic *body = sdk.physics->createRigidDynamic( PxTransform( PxVec3( 1, 2, 3 ) ) );
	body->setRigidDynamicFlag( PxRigidDynamicFlag::eKINEMATIC, false );
	body->setMass( 5.0f );
	EXPECT_EQ( body->getMass(), 5.0f );
	body->createShape( PxBoxGeometry( 0.5f, 0.5f, 0.5f ), &m, 1, PxTransform() );
	EXPECT_TRUE( PxRigidBodyExt::updateMassAndInertia( *body, 2.0f, nullptr ) );
	// Density times volume, 2 x 1, replaces the 5 set by hand.
	EXPECT_FLOAT_EQ( body->getMass(), 2.0f );
	// A box has inertia m(a^2 + b^2)/12 about an axis; with m = 2 and unit edges that is 2 x 2/12
	// = 2/6 on all three axes.
	expectNear( body->getMassSpaceInertiaTensor(), PxVec3( 2.0f / 6.0f ), 1e-5f );
	EXPECT_EQ( body->getCMassLocalPose(), PxTransform() );
	EXPECT_EQ( body->getGlobalPose().p, PxVec3( 1, 2, 3 ) );
}

TEST_F( PhysxTest, DensityNotAboveZeroGivesUnitMassAndAReport ) {
	PxMaterial *m = sdk.material();
	PxRigidDynamic *body = sdk.physics->createRigidDynamic( PxTransform() );
	body->createShape( PxSphereGeometry( 1.0f ), &m, 1, PxTransform( PxVec3( 0, 1, 0 ) ) );
	// NaN is in the list because it compares false with everything: a guard written as density <=
	// 0 would let it through.
	for ( PxReal density : { 0.0f, -2.0f, NAN } ) {
		// Mass and inertia are reset on every pass to values other than 1, so the ones read below
		// must have been written by this call and not left by the pass before.
		body->setMass( 7.0f );
		body->setMassSpaceInertiaTensor( PxVec3( 3.0f ) );
		EXPECT_FALSE( PxRigidBodyExt::updateMassAndInertia( *body, density ) );
		EXPECT_EQ( sdk.errors.take( PxErrorCode::eINVALID_PARAMETER ), 1 ) << density;
		EXPECT_EQ( body->getMass(), 1.0f );
		EXPECT_EQ( body->getMassSpaceInertiaTensor(), PxVec3( 1.0f ) );
	}
	// No shape with a volume: the same result, without a report.
	PxRigidDynamic *empty = sdk.physics->createRigidDynamic( PxTransform() );
	// Again a value other than 1, so the fallback to unit mass shows as a change.
	empty->setMass( 7.0f );
	EXPECT_FALSE( PxRigidBodyExt::updateMassAndInertia( *empty, 2.0f ) );
	EXPECT_EQ( empty->getMass(), 1.0f );
	EXPECT_EQ( empty->getMassSpaceInertiaTensor(), PxVec3( 1.0f ) );
}

// clang-format off
struct MassCase {
	// Picks the branch in the test and also becomes the test's name suffix, so it must be unique
	// and made of letters and digits. A name without a branch leaves the body without shapes, and
	// the ASSERT_TRUE on the mass update fails.
	const char* name;
	PxReal      mass;      // density 2
	PxVec3      inertia;
};
// clang-format on

class ShapeMass : public PhysxTest, public ::testing::WithParamInterface<MassCase> {};

TEST_P( ShapeMass, MatchesTheClosedForms ) {
	PxMaterial *m = sdk.material();
	PxRigidDynamic *body = sdk.physics->createRigidDynamic( PxTransform() );
	const std::string name = GetParam().name;
	std::vector<PxVec3> points;
	std::vector<PxU32> triangles;
	// The argument is half the edge: the cube spans 2 units, so its volume is 8 and its mass at
	// density 2 is 16. It is built for every case but used just by the two convex ones.
	boxMesh( 1.0f, points, triangles );
	if ( name == "Sphere" ) {
		body->createShape( PxSphereGeometry( 0.5f ), &m, 1, PxTransform() );
	} else if ( name == "Capsule" ) {
		body->createShape( PxCapsuleGeometry( 0.5f, 1.0f ), &m, 1, PxTransform() );
	} else if ( name == "ConvexCube" ) {
		body->createShape( PxConvexMeshGeometry( sdk.convexMesh( points, triangles ) ), &m, 1, PxTransform() );
	} else if ( name == "ScaledConvex" ) {
		// The scale stretches the 2-unit cube to 4 x 2 x 2: volume 16, mass 32. Inertia about x
		// stays at 32(4 + 4)/12, while y and z get 32(16 + 4)/12, so a scale applied to the volume
		// alone would fail.
		body->createShape(
			PxConvexMeshGeometry( sdk.convexMesh( points, triangles ), PxMeshScale( PxVec3( 2, 1, 1 ), PxQuat() ) ), &m, 1, PxTransform() );
	} else if ( name == "TwoBoxes" ) {
		// Unit cubes at x = -1 and x = +1: centre at 0, inertia by parallel axes.
		body->createShape( PxBoxGeometry( 0.5f, 0.5f, 0.5f ), &m, 1, PxTransform( PxVec3( -1, 0, 0 ) ) );
		// Each box weighs 2 and sits 1 from the centre, which adds 2 x 2 x 1^2 = 4 to the inertia
		// about y and z and nothing about x.
		body->createShape( PxBoxGeometry( 0.5f, 0.5f, 0.5f ), &m, 1, PxTransform( PxVec3( 1, 0, 0 ) ) );
	}
	ASSERT_TRUE( PxRigidBodyExt::updateMassAndInertia( *body, 2.0f ) );
	EXPECT_NEAR( body->getMass(), GetParam().mass, 1e-4f * GetParam().mass );
	// Principal axes may come in any order.
	PxVec3 got = body->getMassSpaceInertiaTensor(), want = GetParam().inertia;
	// Sorting treats x, y and z as three adjacent floats. Both sides are sorted, so the comparison
	// covers the three values but not which axis carries which.
	std::sort( &got.x, &got.x + 3 );
	std::sort( &want.x, &want.x + 3 );
	expectNear( got, want, 1e-3f * want.magnitude() );
	// All the cases are symmetric about the body's origin, so the centre of mass has to stay
	// there.
	expectNear( body->getCMassLocalPose().p, PxVec3( 0 ), 1e-5f );
}

const PxReal kPi = 3.14159265f;
// Capsule r 0.5, half height 1: cylinder pi r^2 2h, hemispheres 4/3 pi r^3.
const PxReal kCyl = 2.0f * kPi * 0.25f * 2.0f, kCaps = 2.0f * 4.0f / 3.0f * kPi * 0.125f;

// The masses already include density 2: kCyl is about 3.1416 and kCaps about 1.0472, so the
// capsule weighs about 4.1888. Its axis is x, hence the smaller first inertia, r^2/2 for the
// cylinder and 2r^2/5 for the caps. Across the axis the cylinder has r^2/4 + (2h)^2/12 = 0.0625 +
// 1/3, and the caps 2r^2/5 + h^2 + 3hr/4 = 0.1 + 1 + 0.375.
INSTANTIATE_TEST_SUITE_P( Shapes, ShapeMass,
	::testing::Values( MassCase{ "Sphere", 2.0f * 4.0f / 3.0f * kPi * 0.125f, PxVec3( 0.4f * 2.0f * 4.0f / 3.0f * kPi * 0.125f * 0.25f ) },
		MassCase{ "Capsule", kCyl + kCaps,
			PxVec3( kCyl * 0.125f + kCaps * 0.1f, kCyl *( 0.0625f + 1.0f / 3.0f ) + kCaps * ( 0.1f + 1.0f + 0.375f ),
				kCyl *( 0.0625f + 1.0f / 3.0f ) + kCaps * ( 0.1f + 1.0f + 0.375f ) ) },
		MassCase{ "ConvexCube", 16.0f, PxVec3( 16.0f * 8.0f / 12.0f ) },
		MassCase{ "ScaledConvex", 32.0f, PxVec3( 32.0f * 8.0f / 12.0f, 32.0f * 20.0f / 12.0f, 32.0f * 20.0f / 12.0f ) },
		MassCase{ "TwoBoxes", 4.0f, PxVec3( 4.0f / 6.0f, 4.0f / 6.0f + 4.0f, 4.0f / 6.0f + 4.0f ) } ),
	[]( const auto &info ) { return std::string( info.param.name ); } );

TEST_F( PhysxTest, OffsetShapeMovesTheCentreOfMassNotThePose ) {
	// No gravity, so the spin given below is the only cause of movement.
	PxScene *scene = sdk.makeScene( PxVec3( 0, 0, 0 ) );
	PxMaterial *m = sdk.material();
	const PxTransform pose( PxVec3( 1, 5, 0 ), PxQuat( 0.5f, PxVec3( 0, 0, 1 ) ) );
	PxRigidDynamic *body = sdk.physics->createRigidDynamic( pose );
	body->createShape( PxSphereGeometry( 0.5f ), &m, 1, PxTransform( PxVec3( 0, 2, 0 ) ) );
	body->createShape( PxBoxGeometry( 0.1f, 0.1f, 0.1f ), &m, 1, PxTransform( PxVec3( 0, -2, 0 ) ) );
	ASSERT_TRUE( PxRigidBodyExt::updateMassAndInertia( *body, 1.0f ) );
	// The sphere's volume is about 0.5236 at y = 2 and the box's 0.008 at y = -2, which puts the
	// centre near (1.0472 - 0.016)/0.5316 = 1.94.
	EXPECT_GT( body->getCMassLocalPose().p.y, 1.5f );
	scene->addActor( *body );
	// The actor's pose is that of its own frame, not of the centre of mass; entering the scene
	// must not shift it by the 1.94 offset.
	expectNear( body->getGlobalPose().p, pose.p, 1e-5f );
	// Spinning about the centre of mass keeps that point fixed in the world.
	const PxVec3 centre = pose.transform( body->getCMassLocalPose().p );
	body->setAngularVelocity( PxVec3( 0, 0, 1 ) );
	Sdk::step( scene, 30 );
	const PxTransform now = body->getGlobalPose();
	expectNear( now.transform( body->getCMassLocalPose().p ), centre, 1e-3f );
	// Thirty steps of 1/60 s at 1 rad/s turn the body by about 0.5 rad, and the origin, 1.94 from
	// the centre, moves roughly 0.96. Without this check a body that never turned would pass the
	// one above.
	EXPECT_GT( ( now.p - pose.p ).magnitude(), 0.1f );
}

TEST_F( PhysxTest, ShapesReportTheirGeometryAndPose ) {
	PxMaterial *m = sdk.material();
	PxRigidDynamic *body = sdk.physics->createRigidDynamic( PxTransform() );
	// The back end lays a capsule of size (0.5, -, 2) along the model's Z: radius 0.5, half height 1.
	const PxReal s = std::sin( 0.7853982f ), c = std::cos( 0.7853982f );
	// A capsule's axis is its local x. The right-hand factor acts first: it slides the capsule by
	// its half height so that one core end is at the origin, then the quarter turn about y lays it
	// along z. Normalising removes the rounding error of s and c.
	const PxTransform capsulePose = PxTransform( PxQuat( 0, s, 0, c ).getNormalized() ) * PxTransform( PxVec3( 1, 0, 0 ) );
	PxShape *capsule = body->createShape( PxCapsuleGeometry( 0.5f, 1.0f ), &m, 1, capsulePose );
	PxShape *box = body->createShape( PxBoxGeometry( 1, 2, 3 ), *m );
	PxShape *sphere = body->createShape( PxSphereGeometry( 0.25f ), &m, 1, PxTransform( PxVec3( 0, 1, 0 ) ) );
	ASSERT_EQ( body->getNbShapes(), 3u );
	PxShape *shapes[4] = {};
	EXPECT_EQ( body->getShapes( shapes, 4 ), 3u );
	EXPECT_EQ( shapes[0], capsule );
	// The third argument is the index to start from: of three shapes, starting at 2 leaves one,
	// and it is written to the front of the array.
	EXPECT_EQ( body->getShapes( shapes, 4, 2 ), 1u );
	EXPECT_EQ( shapes[0], sphere );

	PxCapsuleGeometry cg;
	ASSERT_TRUE( capsule->getCapsuleGeometry( cg ) );
	EXPECT_EQ( capsule->getGeometryType(), PxGeometryType::eCAPSULE );
	EXPECT_EQ( cg.radius, 0.5f );
	EXPECT_EQ( cg.halfHeight, 1.0f );
	// Exact equality: the getter must hand back the pose as given, without rounding from a
	// conversion.
	EXPECT_EQ( capsule->getLocalPose(), capsulePose );
	// The core's ends: the model's origin and 2 units along one horizontal axis.
	expectNear( capsulePose.transform( PxVec3( -1, 0, 0 ) ), PxVec3( 0, 0, 0 ), 1e-6f );
	// The absolute value leaves the sign of z open, as it depends on the direction of the turn;
	// here the end lies at z = -2.
	EXPECT_NEAR( std::fabs( capsulePose.transform( PxVec3( 1, 0, 0 ) ).z ), 2.0f, 1e-6f );
	PxBoxGeometry bg;
	// A getter for another geometry type answers false instead of converting.
	EXPECT_FALSE( capsule->getBoxGeometry( bg ) );
	ASSERT_TRUE( box->getBoxGeometry( bg ) );
	EXPECT_EQ( bg.halfExtents, PxVec3( 1, 2, 3 ) );
	PxSphereGeometry sg;
	ASSERT_TRUE( sphere->getSphereGeometry( sg ) );
	EXPECT_EQ( sg.radius, 0.25f );
	EXPECT_EQ( &sphere->getActor(), body );
	PxMaterial *used = nullptr;
	EXPECT_EQ( sphere->getMaterials( &used, 1 ), 1u );
	EXPECT_EQ( used, m );

	// Releasing a shape detaches it from its actor, so the count falls from 3 to 2.
	box->release();
	EXPECT_EQ( body->getNbShapes(), 2u );
}

// Bullet's own allocations, counted while a test holds the counter: the cost of building a body
// shows in them whatever the machine's speed.
std::atomic<long> gBulletAllocations{ 0 };
// Relaxed order is enough because the counter is only a total and guards no other data.
void *countedBulletAlloc( size_t size ) {
	gBulletAllocations.fetch_add( 1, std::memory_order_relaxed );
	return std::malloc( size );
}
// Has to pair with malloc. Blocks can outlive the counting period and be freed by Bullet's default
// function, or the other way round, so both pairs must use the same heap.
void countedBulletFree( void *p ) {
	std::free( p );
}

// A body of many shapes costs Bullet a few allocations per shape: rebuilding the compound for
// each new shape cost N^2/2 insertions (20 s for 2,000 shapes). The shapes still all collide:
// the body, with a shape added while it is in the scene, rests on that lowest one.
TEST_F( PhysxTest, ManyShapesOnOneBodyBuildInLinearTime ) {
	const int kShapes = 600;
	PxMaterial *m = sdk.material();
	PxScene *scene = sdk.makeScene();
	sdk.ground( scene, m );
	PxRigidDynamic *body = sdk.physics->createRigidDynamic( PxTransform( PxVec3( 0, 5, 0 ) ) );
	// Zeroed before the hook goes in, so that the ground and the empty body, built earlier, are
	// not counted.
	gBulletAllocations = 0;
	btAlignedAllocSetCustom( countedBulletAlloc, countedBulletFree );
	for ( int i = 0; i < kShapes; ++i )
		body->createShape( PxSphereGeometry( 0.25f ), &m, 1, PxTransform( PxVec3( float( i % 20 ) * 0.1f, 0, float( i / 20 ) * 0.1f ) ) );
	// Null puts Bullet's default functions back. It comes before the checks and the stepping, so
	// the count covers shape creation alone.
	btAlignedAllocSetCustom( nullptr, nullptr );
	EXPECT_EQ( body->getNbShapes(), PxU32( kShapes ) );
	// The limit is 20 x 600 = 12,000 allocations, while rebuilding for each shape would take about
	// 600^2/2 = 180,000 insertions. The gap leaves room for Bullet's own growth of arrays and
	// trees.
	EXPECT_LT( gBulletAllocations.load(), 20L * kShapes );
	PxRigidBodyExt::updateMassAndInertia( *body, 1.0f );
	scene->addActor( *body );
	// The box's underside is at -4.75 - 0.25 = -5 in the body's frame, level with the ground while
	// the body is at y = 5. Were this late shape missing from the collision shape, the body would
	// drop until the spheres touched, near y = 0.25.
	body->createShape( PxBoxGeometry( 2.0f, 0.25f, 2.0f ), &m, 1, PxTransform( PxVec3( 1.0f, -4.75f, 1.5f ) ) );
	Sdk::step( scene, 120 );
	EXPECT_NEAR( body->getGlobalPose().p.y, 5.0f, 0.1f );
	EXPECT_TRUE( sdk.errors.entries().empty() ) << sdk.errors.describe();
}

TEST_F( PhysxTest, StaticPoseIsExactlyTheOneGiven ) {
	PxMaterial *m = sdk.material();
	const PxTransform pose( PxVec3( 0.1f, 0.2f, 0.3f ), PxQuat( 0.3f, PxVec3( 0, 0.6f, 0.8f ) ) );
	PxRigidStatic *s = sdk.physics->createRigidStatic( pose );
	s->createShape( PxBoxGeometry( 1, 1, 1 ), *m );
	PxScene *scene = sdk.makeScene();
	scene->addActor( *s );
	Sdk::step( scene, 3 );
	// Compared exactly, after steps: the pose must be kept as given, since a round trip through a
	// rotation matrix could change the last bits.
	EXPECT_EQ( s->getGlobalPose(), pose );
	EXPECT_EQ( s->getType(), PxActorType::eRIGID_STATIC );
	EXPECT_EQ( s->isRigidDynamic(), nullptr );
	EXPECT_EQ( s->getScene(), scene );
}

// Every complaint of the table: reported once with its code, and nothing else changes.
TEST_F( PhysxTest, ComplaintsAreReportedAndChangeNothing ) {
	// Without gravity an untouched body stays exactly where it is, so poses can be compared with
	// equality after a step.
	PxScene *scene = sdk.makeScene( PxVec3( 0, 0, 0 ) );
	PxScene *other = sdk.makeScene( PxVec3( 0, 0, 0 ) );
	PxMaterial *m = sdk.material();
	PxRigidDynamic *body = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 1, 0 ) ), PxBoxGeometry( 0.5f, 0.5f, 0.5f ), m );
	// Takes the expected code, which must occur once, and then demands an empty list, so an extra
	// report of another code fails too. It has to run after each complaint, or the next check
	// would find the earlier report.
	const auto expectOne = [&]( PxErrorCode::Enum code, const char *what ) {
		EXPECT_EQ( sdk.errors.take( code ), 1 ) << what;
		EXPECT_TRUE( sdk.errors.entries().empty() ) << what << ": " << sdk.errors.describe();
	};

	scene->addActor( *body );
	expectOne( PxErrorCode::eINVALID_OPERATION, "addActor twice" );
	other->addActor( *body );
	expectOne( PxErrorCode::eINVALID_OPERATION, "addActor into a second scene" );
	EXPECT_EQ( scene->getNbActors( PxActorTypeSelectionFlag::eRIGID_DYNAMIC ), 1u );
	EXPECT_EQ( other->getNbActors( PxActorTypeSelectionFlag::eRIGID_DYNAMIC ), 0u );
	EXPECT_EQ( body->getScene(), scene );

	other->removeActor( *body );
	expectOne( PxErrorCode::eINVALID_OPERATION, "removeActor from a scene it is not in" );
	EXPECT_EQ( body->getScene(), scene );

	std::vector<PxVec3> points;
	std::vector<PxU32> triangles;
	boxMesh( 1.0f, points, triangles );
	PxTriangleMesh *mesh = sdk.triangleMesh( points, triangles );
	// The mesh is refused because this body is not kinematic; the kinematic test further down
	// attaches the same kind of mesh.
	EXPECT_EQ( body->createShape( PxTriangleMeshGeometry( mesh ), &m, 1, PxTransform() ), nullptr );
	expectOne( PxErrorCode::eINVALID_PARAMETER, "triangle mesh on a dynamic body" );
	EXPECT_EQ( body->getNbShapes(), 1u );

	const PxTransform pose = body->getGlobalPose();
	body->setKinematicTarget( PxTransform( PxVec3( 5, 5, 5 ) ) );
	expectOne( PxErrorCode::eINVALID_OPERATION, "kinematic target on a dynamic body" );
	// The step would carry the body towards (5, 5, 5) if the refused target had been stored.
	Sdk::step( scene );
	EXPECT_EQ( body->getGlobalPose().p, pose.p );

	scene->simulate( 1.0f / 60.0f );
	scene->simulate( 1.0f / 60.0f );
	expectOne( PxErrorCode::eINVALID_OPERATION, "simulate while a step is pending" );
	// The refused second simulate must leave the first step pending, so one fetch succeeds and the
	// next has nothing to collect.
	EXPECT_TRUE( scene->fetchResults( true ) );
	EXPECT_FALSE( scene->fetchResults( true ) );
	expectOne( PxErrorCode::eINVALID_OPERATION, "fetchResults without simulate" );
	// Two accepted calls: one inside Sdk::step above and the first of the pair here. The refused
	// one is not counted.
	EXPECT_EQ( scene->getSimulateCallCount(), 2u );

	PxSceneDesc desc( sdk.physics->getTolerancesScale() );
	// The descriptor lacks one required field at a time, first the dispatcher and then the shader,
	// so each report has a single cause.
	desc.filterShader = PxDefaultSimulationFilterShader;
	EXPECT_EQ( sdk.physics->createScene( desc ), nullptr );
	expectOne( PxErrorCode::eINVALID_PARAMETER, "scene without a CPU dispatcher" );
	desc.cpuDispatcher = sdk.dispatcher;
	desc.filterShader = nullptr;
	EXPECT_EQ( sdk.physics->createScene( desc ), nullptr );
	expectOne( PxErrorCode::eINVALID_PARAMETER, "scene without a filter shader" );
	EXPECT_EQ( sdk.physics->getNbScenes(), 2u );

	const PxReal nan = NAN, inf = INFINITY;
	EXPECT_EQ( sdk.physics->createRigidDynamic( PxTransform( PxVec3( nan, 0, 0 ) ) ), nullptr );
	expectOne( PxErrorCode::eINVALID_PARAMETER, "NaN pose at creation" );
	// A quaternion of length zero is no rotation and cannot be normalised into one.
	EXPECT_EQ( sdk.physics->createRigidStatic( PxTransform( PxVec3( 0 ), PxQuat( 0, 0, 0, 0 ) ) ), nullptr );
	expectOne( PxErrorCode::eINVALID_PARAMETER, "zero rotation at creation" );
	body->setGlobalPose( PxTransform( PxVec3( 0, inf, 0 ) ) );
	expectOne( PxErrorCode::eINVALID_PARAMETER, "infinite pose" );
	// A valid velocity goes in first, so that a refused call that cleared or overwrote it would
	// show. It also drives the final check of this test.
	body->setLinearVelocity( PxVec3( 1, 2, 3 ) );
	body->setLinearVelocity( PxVec3( nan, 0, 0 ) );
	expectOne( PxErrorCode::eINVALID_PARAMETER, "NaN linear velocity" );
	body->setAngularVelocity( PxVec3( 0, inf, 0 ) );
	expectOne( PxErrorCode::eINVALID_PARAMETER, "infinite angular velocity" );
	EXPECT_EQ( body->getLinearVelocity(), PxVec3( 1, 2, 3 ) );
	EXPECT_EQ( body->getAngularVelocity(), PxVec3( 0, 0, 0 ) );
	EXPECT_EQ( body->getGlobalPose().p, pose.p );
	body->setMass( nan );
	expectOne( PxErrorCode::eINVALID_PARAMETER, "NaN mass" );
	EXPECT_EQ( body->getMass(), 1.0f );
	scene->simulate( nan );
	expectOne( PxErrorCode::eINVALID_PARAMETER, "NaN step" );
	// A refused step must not count as pending, or the steps at the end would be rejected.
	EXPECT_FALSE( scene->checkResults() );
	EXPECT_EQ( body->createShape( PxSphereGeometry( -1.0f ), &m, 1, PxTransform() ), nullptr );
	expectOne( PxErrorCode::eINVALID_PARAMETER, "negative radius" );
	EXPECT_EQ( body->createShape( PxSphereGeometry( 1.0f ), nullptr, 0, PxTransform() ), nullptr );
	expectOne( PxErrorCode::eINVALID_PARAMETER, "no material" );
	EXPECT_EQ( body->getNbShapes(), 1u );
	EXPECT_EQ( sdk.physics->createMaterial( 0.5f, nan, 0 ), nullptr );
	expectOne( PxErrorCode::eINVALID_PARAMETER, "NaN friction" );

	// The scene still steps normally after all of it.
	Sdk::step( scene, 10 );
	// The x velocity of 1 set earlier, over 10 steps of 1/60 s, gives about 0.1667. This shows
	// both that the scene runs and that the velocity survived the refused calls.
	EXPECT_NEAR( body->getGlobalPose().p.x, pose.p.x + 10.0f / 60.0f, 1e-4f );
}

TEST_F( PhysxTest, KinematicWithTriangleMeshMustStayKinematic ) {
	std::vector<PxVec3> points;
	std::vector<PxU32> triangles;
	boxMesh( 1.0f, points, triangles );
	PxTriangleMesh *mesh = sdk.triangleMesh( points, triangles );
	PxMaterial *m = sdk.material();
	PxRigidDynamic *k = sdk.physics->createRigidDynamic( PxTransform() );
	// The flag has to be set before the mesh is attached, since a body that is not kinematic
	// refuses triangle meshes.
	k->setRigidDynamicFlag( PxRigidDynamicFlag::eKINEMATIC, true );
	ASSERT_NE( k->createShape( PxTriangleMeshGeometry( mesh ), &m, 1, PxTransform() ), nullptr );
	// No volume: updateMassAndInertia leaves it out, and says so by its result.
	EXPECT_FALSE( PxRigidBodyExt::updateMassAndInertia( *k, 2.0f ) );
	EXPECT_EQ( k->getMass(), 1.0f );
	// Clearing the flag would leave a triangle mesh on a dynamic body, the state createShape
	// refuses, so the call is reported and the flag stays set.
	k->setRigidDynamicFlag( PxRigidDynamicFlag::eKINEMATIC, false );
	EXPECT_EQ( sdk.errors.take( PxErrorCode::eINVALID_OPERATION ), 1 );
	EXPECT_TRUE( k->getRigidDynamicFlags().isSet( PxRigidDynamicFlag::eKINEMATIC ) );
}

TEST_F( PhysxTest, SwitchingKinematicInASceneKeepsThePose ) {
	PxScene *scene = sdk.makeScene( PxVec3( 0, -9.81f, 0 ) );
	PxMaterial *m = sdk.material();
	PxRigidDynamic *body = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 10, 0 ) ), PxSphereGeometry( 0.5f ), m );
	Sdk::step( scene, 30 );
	const PxVec3 falling = body->getGlobalPose().p;
	// Half a second of free fall covers about 9.81 x 0.25/2 = 1.23, so the body is below 9 and
	// still has speed when it is switched.
	EXPECT_LT( falling.y, 9.0f );
	body->setRigidDynamicFlag( PxRigidDynamicFlag::eKINEMATIC, true );
	Sdk::step( scene, 30 );
	// The speed gained in the fall must not carry the kinematic body on, nor may gravity act on
	// it.
	expectNear( body->getGlobalPose().p, falling, 1e-5f );
	body->setRigidDynamicFlag( PxRigidDynamicFlag::eKINEMATIC, false );
	Sdk::step( scene, 30 );
	// Even from rest, another half second of falling covers more than 1 unit, so this proves that
	// gravity acts again.
	EXPECT_LT( body->getGlobalPose().p.y, falling.y - 1.0f );
	// Switching back and forth must leave the actor in the scene once, neither dropped nor listed
	// twice.
	EXPECT_EQ( scene->getNbActors( PxActorTypeSelectionFlag::eRIGID_DYNAMIC ), 1u );
}

} // namespace
} // namespace physx_test
