// The scene of a world map: fixed steps of 1/60 s, the bound on a frame, gravity, and what a
// failed or released scene does.
#include <cmath>
#include <limits>

#include "physics/physics_test_util.h"

namespace VPhysX::Test {
namespace {

// Drives the scene behind a world map both through the map and directly, then reads the SDK
// scene's own counters and gravity to see what arrived. The fixture supplies a live map and an
// empty log, so a complaint from the SDK found at the end of a test came from that test's calls.
class Scene : public WorldFixture {};

TEST_F( Scene, AFrameIsSteppedInWholeStepsAndOneRemainder ) {
	const float step = 1.0f / 60.0f;
	const struct {
		float seconds;
		uint32_t calls;
		double last; // length of the last step; 0: not checked
	} cases[] = {
		{ 0.0f, 0, 0 },
		{ -1.0f, 0, 0 },
		{ std::numeric_limits<float>::quiet_NaN(), 0, 0 },
		{ step, 1, step },
		{ 0.02f, 2, 0.02f - step },
		{ 0.05f, 3, 0.0166666638 },
		{ 1.0f, 61, 0 },
		{ 2.0f, 121, 0 },
		{ 10.0f, 121, 0 }, // a stall is simulated as 2 s
		{ std::numeric_limits<float>::infinity(), 121, 0 },
	};
	physx::PxScene *sdkScene = SceneOf( map );
	ASSERT_NE( sdkScene, nullptr );
	for ( const auto &c : cases ) {
		SCOPED_TRACE( c.seconds );
		// Both counters run on for the life of the scene, which the cases share, so each case
		// measures differences.
		const uint32_t before = sdkScene->getSimulateCallCount();
		const double timeBefore = sdkScene->getSimulatedTime();
		// Zero, negative and NaN times still return true: having nothing to step is no failure.
		EXPECT_TRUE( map->Simulate( c.seconds ) );
		const uint32_t calls = sdkScene->getSimulateCallCount() - before;
		EXPECT_EQ( calls, c.calls );
		const double simulated = sdkScene->getSimulatedTime() - timeBefore;
		// Without a call, the unsigned calls - 1 below would wrap.
		if ( c.calls > 0 ) {
			// Takes every step but the last as full: 0.02 s in 2 calls leaves 0.02 - 0.016667 =
			// 0.003333 s.
			const double last = simulated - ( calls - 1 ) * static_cast<double>( step );
			EXPECT_GT( last, 0.0 );
			EXPECT_LE( last, static_cast<double>( step ) );
			if ( c.last != 0 ) {
				EXPECT_NEAR( last, c.last, 1e-7 );
			}
			EXPECT_NEAR( simulated, std::fmin( std::isinf( c.seconds ) ? 2.0 : c.seconds, 2.0 ), 1e-4 );
		}
	}
	EXPECT_TRUE( lines.Complaints() == 0 ) << "the layer had nothing to complain about";
}

TEST_F( Scene, GravityReachesTheSdkSceneWhenMadeAndWhenSet ) {
	map->SetPhysicsGravity( VVector3nrf( 0, 0, -9.81f ) );
	ASSERT_NE( SceneOf( map ), nullptr );
	EXPECT_EQ( SceneOf( map )->getGravity(), physx::PxVec3( 0, 0, -9.81f ) );

	// a scene made for data that already has a gravity starts with it
	VStrongRef<VIPhysicsScene> made;
	backEnd->CreateScene( made, map.Get() );
	const VStrongRef<VPhysXScene> scene( made );
	ASSERT_TRUE( scene.IsValid() );
	ASSERT_NE( scene->GetScene(), nullptr );
	EXPECT_EQ( scene->GetScene()->getGravity(), physx::PxVec3( 0, 0, -9.81f ) );
	EXPECT_EQ( backEnd->GetSceneCount(), 1u ) << "made directly, not registered";

	scene->SetGravity( VVector3nrf( 1, 2, 3 ) );
	EXPECT_EQ( scene->GetScene()->getGravity(), physx::PxVec3( 1, 2, 3 ) );
	// The direct set left the map's gravity alone, so reading it again brings back -9.81.
	scene->UpdateGravity( map.Get() );
	EXPECT_EQ( scene->GetScene()->getGravity(), physx::PxVec3( 0, 0, -9.81f ) );
}

TEST_F( Scene, AReleasedSceneDoesNothing ) {
	const VStrongRef<VPhysXScene> scene( map->GetSceneImpl() );
	ASSERT_TRUE( scene.IsValid() );
	ASSERT_EQ( backEnd->GetPhysics()->getNbScenes(), 1u );
	scene->Release();
	EXPECT_EQ( backEnd->GetPhysics()->getNbScenes(), 0u );
	EXPECT_EQ( scene->GetScene(), nullptr );
	// Even 0 and -1, which succeed on a live scene, must now fail.
	for ( float seconds : { 0.0f, -1.0f, 1.0f / 60.0f, 1.0f } ) {
		EXPECT_FALSE( map->Simulate( seconds ) ) << seconds;
	}
	// Gravity changes and a second release must also pass quietly once the SDK scene is gone.
	map->SetPhysicsGravity( VVector3nrf( 0, 0, -1 ) );
	scene->UpdateGravity( map.Get() );
	scene->Release();
	EXPECT_TRUE( lines.Complaints() == 0 );
}

} // namespace
} // namespace VPhysX::Test
