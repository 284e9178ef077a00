// Scene stepping as the back end drives it, gravity, actor lists, release with actors inside,
// and bodies added from another thread while the scene steps.
#include "physx_test_support.h"

#include <atomic>
#include <latch>
#include <thread>

namespace physx_test {
namespace {

// clang-format off
const PxReal kStep = 1.0f / 60.0f;   // the f32 value 0.016666668
// clang-format on

// The back end's frame: full steps while more than one is left, then the remainder.
void backEndFrame( PxScene *scene, PxReal dt ) {
	// The comparison is strict, so a dt equal to kStep runs as a single remainder step, and even a
	// dt of 0 makes one simulate call.
	while ( dt > kStep ) {
		scene->simulate( kStep, nullptr, nullptr, 0, true );
		scene->fetchResults( true, nullptr );
		dt -= kStep;
	}
	// This call runs even when float subtraction leaves only a sliver, so the scene must accept
	// steps of a few nanoseconds.
	scene->simulate( dt, nullptr, nullptr, 0, true );
	scene->fetchResults( true, nullptr );
}

// One frame length and the simulate calls backEndFrame makes for it, the remainder call included.
struct FrameCase {
	PxReal dt;
	PxU32 calls;
};

class SceneFrames : public PhysxTest, public ::testing::WithParamInterface<FrameCase> {};

// The box settles first, then both counters are read as baselines, so only the frame under test is
// measured.
TEST_P( SceneFrames, EveryCallIsOneStepAndTheTimeAddsUp ) {
	PxScene *scene = sdk.makeScene();
	PxMaterial *m = sdk.material();
	sdk.ground( scene, m );
	PxRigidDynamic *body = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 0.5f, 0 ) ), PxBoxGeometry( 0.5f, 0.5f, 0.5f ), m );
	Sdk::step( scene, 60 );
	const PxU32 before = scene->getSimulateCallCount();
	const double simulated = scene->getSimulatedTime();
	backEndFrame( scene, GetParam().dt );
	EXPECT_EQ( scene->getSimulateCallCount() - before, GetParam().calls );
	EXPECT_NEAR( scene->getSimulatedTime() - simulated, GetParam().dt, 1e-6 );
	// fetchResults has already collected the step, so no result may still be pending.
	EXPECT_FALSE( scene->checkResults() );
	// Whatever the remainder, a resting box stays put.
	for ( int i = 0; i < 20; ++i )
		backEndFrame( scene, GetParam().dt );
	EXPECT_NEAR( body->getGlobalPose().p.y, 0.5f, 0.01f );
	EXPECT_LT( body->getLinearVelocity().magnitude(), 0.05f );
}

// Float rounding decides the longer cases. For 0.1, five subtractions leave about 0.01666667, a
// hair over kStep, so a sixth full step runs and the last call gets about 3.7e-9 s: 7 calls. For
// 0.05, two subtractions leave slightly less than kStep, so the remainder is the third call.
INSTANTIATE_TEST_SUITE_P( Frames, SceneFrames,
	::testing::Values(
		FrameCase{ 1.0f / 60.0f, 1 }, FrameCase{ 0.02f, 2 }, FrameCase{ 0.05f, 3 }, FrameCase{ 0.1f, 7 }, FrameCase{ 1.0f, 61 } ) );

// A step of 3.7e-9 s, the remainder a 0.1 s frame leaves, counts as a call but moves nothing. Its
// time must not be lost, so the next step has to include it.
TEST_F( PhysxTest, StepsTooShortToSimulateAreCarriedIntoTheNext ) {
	PxScene *scene = sdk.makeScene( PxVec3( 0, -10, 0 ) );
	PxMaterial *m = sdk.material();
	PxRigidDynamic *body = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 100, 0 ) ), PxSphereGeometry( 0.5f ), m );
	Sdk::step( scene, 1, 3.7e-9f );
	EXPECT_EQ( scene->getSimulateCallCount(), 1u );
	EXPECT_EQ( scene->getSteppedTime(), 0.0 );
	EXPECT_EQ( body->getGlobalPose().p.y, 100.0f );
	Sdk::step( scene, 1, kStep );
	EXPECT_EQ( scene->getSimulateCallCount(), 2u );
	// The tolerance is smaller than the carried 3.7e-9 s, so dropping that time would fail here.
	EXPECT_NEAR( scene->getSteppedTime(), double( kStep ) + 3.7e-9, 1e-9 );
	EXPECT_LT( body->getGlobalPose().p.y, 100.0f );
	// simulate(0) is a call like any other, and steps nothing.
	Sdk::step( scene, 1, 0.0f );
	EXPECT_EQ( scene->getSimulateCallCount(), 3u );
}

// The body is put to sleep under zero gravity, so the later change of gravity is the one thing
// that could disturb it.
TEST_F( PhysxTest, GravityReachesSleepingBodiesWithoutWakingThem ) {
	PxScene *scene = sdk.makeScene( PxVec3( 0, 0, 0 ) );
	PxMaterial *m = sdk.material();
	PxRigidDynamic *sleeper = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 50, 0 ) ), PxSphereGeometry( 0.5f ), m );
	sleeper->putToSleep();
	EXPECT_TRUE( sleeper->isSleeping() );
	scene->setGravity( PxVec3( 0, -4, 0 ) );
	EXPECT_EQ( scene->getGravity(), PxVec3( 0, -4, 0 ) );
	Sdk::step( scene, 30 );
	EXPECT_TRUE( sleeper->isSleeping() );
	EXPECT_EQ( sleeper->getGlobalPose().p.y, 50.0f );
	sleeper->wakeUp();
	Sdk::step( scene, 30 );
	// 30 steps are 0.5 s, and 0.5 x -4 gives -2 m/s. Had gravity built up during the 30 steps
	// asleep, it would read about -4.
	EXPECT_NEAR( sleeper->getLinearVelocity().y, -2.0f, 1e-3f );
	// A body added later falls the same way.
	PxRigidDynamic *late = sdk.dynamicBody( scene, PxTransform( PxVec3( 5, 50, 0 ) ), PxSphereGeometry( 0.5f ), m );
	Sdk::step( scene, 30 );
	EXPECT_NEAR( late->getLinearVelocity().y, -2.0f, 1e-3f );
}

TEST_F( PhysxTest, ActorListsSelectByType ) {
	PxScene *scene = sdk.makeScene();
	PxMaterial *m = sdk.material();
	PxRigidStatic *ground = sdk.ground( scene, m );
	PxRigidDynamic *a = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 1, 0 ) ), PxSphereGeometry( 0.5f ), m );
	PxRigidDynamic *b = sdk.dynamicBody( scene, PxTransform( PxVec3( 2, 1, 0 ) ), PxSphereGeometry( 0.5f ), m );
	const PxActorTypeSelectionFlags all = PxActorTypeSelectionFlags( PxActorTypeSelectionFlag::eRIGID_STATIC ) |
										  PxActorTypeSelectionFlags( PxActorTypeSelectionFlag::eRIGID_DYNAMIC );
	EXPECT_EQ( scene->getNbActors( all ), 3u );
	EXPECT_EQ( scene->getNbActors( PxActorTypeSelectionFlag::eRIGID_STATIC ), 1u );
	PxActor *buffer[4] = {};
	EXPECT_EQ( scene->getActors( PxActorTypeSelectionFlag::eRIGID_DYNAMIC, buffer, 4 ), 2u );
	// Actors come back in the order they were added, which the start index below also relies on.
	EXPECT_EQ( buffer[0], a );
	EXPECT_EQ( buffer[1], b );
	// The last argument is a start index: with ground, a and b selected, skipping two leaves b,
	// and the buffer size of 1 is enough.
	EXPECT_EQ( scene->getActors( all, buffer, 1, 2 ), 1u );
	EXPECT_EQ( buffer[0], b );
	EXPECT_EQ( scene->getActors( PxActorTypeSelectionFlag::eRIGID_STATIC, buffer, 4 ), 1u );
	EXPECT_EQ( buffer[0], ground );
	// The back end's release order: out of the scene, the actor, then its material.
	scene->removeActor( *a );
	EXPECT_EQ( a->getScene(), nullptr );
	a->release();
	EXPECT_EQ( scene->getNbActors( all ), 2u );
	// An actor still in its scene leaves it when released.
	b->release();
	EXPECT_EQ( scene->getNbActors( all ), 1u );
	// Stepping after both releases exercises the scene with the two bodies gone.
	Sdk::step( scene, 2 );
}

// The list a reader syncs from: every pose a step changes must be in it, or the reader misses
// the move for good once the body sleeps.
const PxActiveTransform *findActive( PxScene *scene, PxActor *actor ) {
	PxU32 count = 0;
	// The call writes count. With nothing listed it is 0, so the loop never touches a null list.
	// The result points into the scene's own list, so callers read it before stepping again.
	const PxActiveTransform *list = scene->getActiveTransforms( count );
	for ( PxU32 i = 0; i < count; ++i )
		if ( list[i].actor == actor )
			return &list[i];
	return nullptr;
}

TEST_F( PhysxTest, ActiveTransformsHoldEveryPoseAStepChanged ) {
	PxScene *scene = sdk.makeScene( PxVec3( 0, -9.81f, 0 ), PxSceneFlag::eENABLE_ACTIVETRANSFORMS );
	PxMaterial *m = sdk.material();
	PxRigidStatic *ground = sdk.ground( scene, m );
	PxRigidDynamic *faller = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 3, 0 ) ), PxBoxGeometry( 0.5f, 0.5f, 0.5f ), m );
	PxRigidDynamic *sleeper = sdk.dynamicBody( scene, PxTransform( PxVec3( 5, 0.5f, 0 ) ), PxBoxGeometry( 0.5f, 0.5f, 0.5f ), m );
	PxRigidDynamic *mover = sdk.dynamicBody( scene, PxTransform( PxVec3( -5, 3, 0 ) ), PxSphereGeometry( 0.5f ), m );
	// The body must be kinematic before it is given a target below.
	mover->setRigidDynamicFlag( PxRigidDynamicFlag::eKINEMATIC, true );
	int tag = 0;
	faller->userData = &tag;
	sleeper->putToSleep();
	mover->setKinematicTarget( PxTransform( PxVec3( -5, 4, 0 ) ) );
	Sdk::step( scene );
	const PxActiveTransform *fell = findActive( scene, faller );
	ASSERT_NE( fell, nullptr );
	EXPECT_EQ( fell->userData, &tag );
	EXPECT_EQ( fell->actor2World, faller->getGlobalPose() );
	const PxActiveTransform *moved = findActive( scene, mover );
	ASSERT_NE( moved, nullptr );
	EXPECT_EQ( moved->actor2World.p, PxVec3( -5, 4, 0 ) );
	// A sleeping body and a static have not moved, so neither may appear in the list.
	EXPECT_EQ( findActive( scene, sleeper ), nullptr );
	EXPECT_EQ( findActive( scene, ground ), nullptr );
	// Down to the step it falls asleep in: whenever the pose changed, the step listed it.
	PxTransform last = faller->getGlobalPose();
	int steps = 0;
	// The limit of 1200 steps, 20 s, keeps a body that never sleeps from hanging the test; the
	// assert after the loop then reports it.
	for ( ; steps < 1200 && !faller->isSleeping(); ++steps ) {
		Sdk::step( scene );
		const PxTransform now = faller->getGlobalPose();
		// The comparison is exact, so even the smallest change of pose needs an entry. The reverse
		// is not checked: an entry for an unmoved body is allowed.
		if ( !( now == last ) ) {
			const PxActiveTransform *entry = findActive( scene, faller );
			ASSERT_NE( entry, nullptr ) << "step " << steps;
			EXPECT_EQ( entry->actor2World, now );
		}
		last = now;
	}
	ASSERT_TRUE( faller->isSleeping() );
	Sdk::step( scene );
	EXPECT_EQ( findActive( scene, faller ), nullptr );
	EXPECT_EQ( faller->getGlobalPose(), last );
	// An actor that leaves the scene leaves the list at once.
	faller->wakeUp();
	// The body has to be moving and listed before it is removed, or the null check after the
	// removal would prove nothing.
	faller->setLinearVelocity( PxVec3( 0, 5, 0 ) );
	Sdk::step( scene );
	ASSERT_NE( findActive( scene, faller ), nullptr );
	scene->removeActor( *faller );
	EXPECT_EQ( findActive( scene, faller ), nullptr );
	// Without the flag nothing is listed.
	PxScene *plain = sdk.makeScene();
	sdk.dynamicBody( plain, PxTransform( PxVec3( 0, 3, 0 ) ), PxSphereGeometry( 0.5f ), m );
	Sdk::step( plain );
	// Starting from 7 shows that the call itself sets the count to zero.
	PxU32 count = 7;
	EXPECT_EQ( plain->getActiveTransforms( count ), nullptr );
	EXPECT_EQ( count, 0u );
}

TEST_F( PhysxTest, ReleasingASceneDetachesItsActors ) {
	PxScene *scene = sdk.makeScene();
	PxMaterial *m = sdk.material();
	PxRigidStatic *ground = sdk.ground( scene, m );
	PxRigidDynamic *body = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 3, 0 ) ), PxBoxGeometry( 0.5f, 0.5f, 0.5f ), m );
	Sdk::step( scene, 10 );
	scene->release();
	// The actors outlive the scene: release only clears their link to it.
	EXPECT_EQ( body->getScene(), nullptr );
	EXPECT_EQ( ground->getScene(), nullptr );
	EXPECT_EQ( sdk.physics->getNbScenes(), 0u );
	// They stay usable and can join another scene.
	const PxReal y = body->getGlobalPose().p.y;
	PxScene *next = sdk.makeScene();
	next->addActor( *ground );
	next->addActor( *body );
	Sdk::step( next, 240 );
	EXPECT_LT( body->getGlobalPose().p.y, y );
	EXPECT_NEAR( body->getGlobalPose().p.y, 0.5f, 0.01f );
}

TEST_F( PhysxTest, RemovingASupportWakesWhatRestsOnIt ) {
	PxScene *scene = sdk.makeScene();
	PxMaterial *m = sdk.material();
	sdk.ground( scene, m );
	PxRigidStatic *shelf = sdk.physics->createRigidStatic( PxTransform( PxVec3( 10, 2, 0 ) ) );
	shelf->createShape( PxBoxGeometry( 1, 0.1f, 1 ), *m );
	scene->addActor( *shelf );
	// The shelf's top is at 2 + 0.1 = 2.1, so a box of half height 0.5 starts in its resting place
	// at 2.6.
	PxRigidDynamic *box = sdk.dynamicBody( scene, PxTransform( PxVec3( 10, 2.6f, 0 ) ), PxBoxGeometry( 0.5f, 0.5f, 0.5f ), m );
	for ( int i = 0; i < 600 && !box->isSleeping(); ++i )
		Sdk::step( scene );
	// An awake box would fall anyway, so the test means something only if the box sleeps before
	// the shelf goes.
	ASSERT_TRUE( box->isSleeping() );
	scene->removeActor( *shelf );
	Sdk::step( scene, 120 );
	EXPECT_NEAR( box->getGlobalPose().p.y, 0.5f, 0.01f );
}

// A shader of the caller's own decides which pairs collide: here dynamic bodies pass through
// each other but still land on static ground.
PxFilterFlags ghostsAmongDynamics( PxFilterObjectAttributes a0, PxFilterData, PxFilterObjectAttributes a1, PxFilterData,
	PxPairFlags &pairFlags, const void *block, PxU32 blockSize ) {
	EXPECT_EQ( blockSize, 4u );
	// The count reaches the test only if the block is the caller's own memory and not a copy. It
	// is atomic so that calls from several threads still add up.
	++*const_cast<std::atomic<int> *>( static_cast<const std::atomic<int> *>( block ) );
	pairFlags = PxPairFlags( PxPairFlag::eCONTACT_DEFAULT );
	const bool bothDynamic = PxGetFilterObjectType( a0 ) == PxFilterObjectType::eRIGID_DYNAMIC &&
							 PxGetFilterObjectType( a1 ) == PxFilterObjectType::eRIGID_DYNAMIC;
	// The contact flags are set for both outcomes; the returned flag is what drops a pair of
	// dynamics.
	return bothDynamic ? PxFilterFlags( PxFilterFlag::eSUPPRESS ) : PxFilterFlags( PxFilterFlag::eDEFAULT );
}

TEST_F( PhysxTest, ACustomFilterShaderDecidesWhichPairsCollide ) {
	// Static storage keeps the address valid after the test body returns, since the scene holding
	// it is not released here.
	static std::atomic<int> asked{ 0 };
	PxSceneDesc desc( sdk.physics->getTolerancesScale() );
	desc.cpuDispatcher = sdk.dispatcher;
	desc.filterShader = ghostsAmongDynamics;
	desc.filterShaderData = &asked;
	desc.filterShaderDataSize = 4;
	PxScene *scene = sdk.physics->createScene( desc );
	ASSERT_NE( scene, nullptr );
	scene->setGravity( PxVec3( 0, -9.81f, 0 ) );
	PxMaterial *m = sdk.material();
	sdk.ground( scene, m );
	PxRigidDynamic *low = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 0.5f, 0 ) ), PxBoxGeometry( 0.5f, 0.5f, 0.5f ), m );
	// It starts right above the low box. If the two collided it would rest at about 1.5, not 0.5.
	PxRigidDynamic *high = sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 3, 0 ) ), PxBoxGeometry( 0.5f, 0.5f, 0.5f ), m );
	Sdk::step( scene, 180 );
	EXPECT_NEAR( low->getGlobalPose().p.y, 0.5f, 0.01f );
	EXPECT_NEAR( high->getGlobalPose().p.y, 0.5f, 0.01f ); // fell through the other box
	EXPECT_GT( asked.load(), 0 );
}

// Bodies made and added from a worker while the main thread steps: every call locks the scene.
TEST_F( PhysxTest, BodiesAddedFromAnotherThreadWhileTheSceneSteps ) {
	PxScene *scene = sdk.makeScene();
	PxMaterial *m = sdk.material();
	sdk.ground( scene, m );
	const int bodies = 40;
	std::vector<PxRigidDynamic *> made( bodies );
	// Both threads wait here, so adding and stepping start together.
	std::latch start( 2 );
	std::thread worker( [&] {
		start.arrive_and_wait();
		for ( int i = 0; i < bodies; ++i ) {
			// Eight columns 1.5 apart and, by integer division, five rows 1 apart: body 39 starts
			// at x = 10.5, y = 5. Boxes 0.8 wide therefore start without overlapping.
			PxRigidDynamic *body = sdk.physics->createRigidDynamic( PxTransform( PxVec3( PxReal( i % 8 ) * 1.5f, 1.0f + i / 8, 0 ) ) );
			body->setMass( 2.0f );
			body->createShape( PxBoxGeometry( 0.4f, 0.4f, 0.4f ), &m, 1, PxTransform() );
			// This needs the shape to exist already, and it replaces the mass of 2 with one
			// computed from the shape's volume at density 1.
			PxRigidBodyExt::updateMassAndInertia( *body, 1.0f );
			scene->addActor( *body );
			// The result is dropped; the call is there to read a pose while the other thread may
			// be stepping.
			body->getGlobalPose();
			made[i] = body;
		}
	} );
	start.arrive_and_wait();
	for ( int i = 0; i < 200; ++i ) {
		scene->simulate( kStep );
		scene->fetchResults( true );
		scene->setGravity( PxVec3( 0, -9.81f, 0 ) );
	}
	// The join must come before made is read, because the worker fills it without a lock.
	worker.join();
	Sdk::step( scene, 300 );
	EXPECT_EQ( scene->getNbActors( PxActorTypeSelectionFlag::eRIGID_DYNAMIC ), PxU32( bodies ) );
	for ( PxRigidDynamic *body : made ) {
		EXPECT_EQ( body->getScene(), scene );
		// A box on the ground rests at 0.4, so a height under 0.3 means it sank in or fell
		// through.
		EXPECT_GT( body->getGlobalPose().p.y, 0.3f );
	}
}

} // namespace
} // namespace physx_test
