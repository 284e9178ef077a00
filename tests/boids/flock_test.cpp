// The "Boids" flock on a world and a map built in code: placement and counts, the steering terms
// with reference values, the guards against infinite terms, the task split and its agreement
// with the single-threaded passes, and how boids get their models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "app/boids/vboidflock.h"
#include "engine/scene/vrefobj.h"
#include "engine_world/world_test_util.h"

namespace VModBoids {
namespace {

using namespace VGE;
using VGE::WorldTest::Utf8;

bool Near( const VVector3nrf &a, const VVector3nrf &b, float tolerance ) {
	return std::fabs( a.x - b.x ) <= tolerance && std::fabs( a.y - b.y ) <= tolerance && std::fabs( a.z - b.z ) <= tolerance;
}

std::string Text( const VVector3nrf &v ) {
	return "(" + std::to_string( v.x ) + ", " + std::to_string( v.y ) + ", " + std::to_string( v.z ) + ")";
}

class FlockTest : public WorldTest::CoreLogFixture {
protected:
	void SetUp() override {
		CoreLogFixture::SetUp();
		world.Reset( new VWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>() ) );
		map = NewMap( "/data/Maps/Flock.vmap" );
	}
	void TearDown() override {
		flock.Shutdown();
		other.Shutdown();
		map.Release();
		world->StopTaskProcessors();
		world.Release();
		CoreLogFixture::TearDown();
	}
	VStrongRef<VWorldMap> NewMap( const char *path ) {
		return VStrongRef<VWorldMap>( new VWorldMap( VWeakRef<VWorld>( world ), VString( path ) ) );
	}
	// The three butterfly paths as models of one transform child each.
	void WriteModels() {
		std::filesystem::create_directories( root.Path() / "data" / "Characters" / "butterfly" );
		for ( const char *path : VBoidFlock::kModelPaths ) {
			const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) );
			ASSERT_TRUE( model->CreateChildObj( VString( "Part" ), VTransformObj::ClassId() ).IsValid() );
			ASSERT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
		}
	}
	// The flock with count boids placed on the map (models missing); a count above the default
	// grows after Init, and every boid then stands on a grid of 25 columns.
	void Start( VBoidFlock &target, int32_t count, const VStrongRef<VWorldMap> &on ) {
		target.SetBoidCount( std::min( count, target.GetNumBoids() ) );
		target.Init( VStrongRef<VWorld>( world ), on );
		target.SetBoidCount( count );
		ASSERT_EQ( target.GetBoids().size(), size_t( count ) );
		if ( count > 100 ) {
			for ( int32_t k = 0; k < count; ++k ) {
				target.GetBoids()[k]->position = VVector3nrf( float( k % 25 ) * 200.0f, float( k / 25 ) * 200.0f, 1000.0f );
			}
		}
	}
	VBoid &At( size_t index ) { return *flock.GetBoids()[index]; }
	// the map's reference objects named as the flock names them
	size_t CountButterflies( const VStrongRef<VWorldMap> &on ) {
		size_t count = 0;
		on->ForEachDescendant( [&count]( const VStrongRef<VBasicObj> &object ) {
			count += object->GetClassId() == VRefObj::ClassId() && Utf8( object->GetName() ).rfind( "Boid", 0 ) == 0 ? 1 : 0;
		} );
		return count;
	}
	void RunWorldTasks() {
		while ( world->RunWorkerTask() ) {
		}
	}
	// one boid alone: no neighbours, the means are its own
	void Alone( const VVector3nrf &position ) {
		Start( flock, 1, map );
		At( 0 ).position = position;
	}

	// clang-format off
	WorldTest::ScratchFolder root;
	VStrongRef<VWorld>		world;
	VStrongRef<VWorldMap>	map;
	VBoidFlock				flock;
	VBoidFlock				other;
};
// clang-format on

TEST_F( FlockTest, InitFillsRowsOfFloorSqrtColumnsAtHeight1000 ) {
	Start( flock, 100, map );
	for ( size_t k = 0; k < 100; ++k ) {
		EXPECT_TRUE( Near( At( k ).position, VVector3nrf( float( k % 10 ) * 200.0f, float( k / 10 ) * 200.0f, 1000.0f ), 0.0f ) ) << k;
	}
	EXPECT_TRUE( Near( At( 99 ).position, VVector3nrf( 1800.0f, 1800.0f, 1000.0f ), 0.0f ) );
	EXPECT_EQ( CountButterflies( map ), 100u );
	// each butterfly stands at its boid, scaled by 2
	const VStrongRef<VRefObj> shown = At( 57 ).refObj.Lock();
	ASSERT_TRUE( shown.IsValid() );
	const VMatrixT4nrf matrix = shown->GetTransformMatrix();
	EXPECT_EQ( matrix[0], 2.0f );
	EXPECT_EQ( matrix[5], 2.0f );
	EXPECT_EQ( matrix[10], 2.0f );
	EXPECT_EQ( matrix[12], 1400.0f );
	EXPECT_EQ( matrix[13], 1000.0f );
	EXPECT_EQ( matrix[14], 1000.0f );

	flock.Shutdown();
	Start( flock, 5, map );
	const VVector3nrf five[] = { { 0, 0, 1000 }, { 200, 0, 1000 }, { 0, 200, 1000 }, { 200, 200, 1000 }, { 0, 400, 1000 } };
	for ( size_t k = 0; k < 5; ++k ) {
		EXPECT_TRUE( Near( At( k ).position, five[k], 0.0f ) ) << k << " at " << Text( At( k ).position );
	}
	EXPECT_EQ( CountButterflies( map ), 5u ) << "Shutdown took the first flock's butterflies away";

	flock.Shutdown();
	flock.SetBoidCount( 0 );
	flock.Init( VStrongRef<VWorld>( world ), map );
	EXPECT_TRUE( flock.GetBoids().empty() );
	flock.Init( VStrongRef<VWorld>( world ), VStrongRef<VWorldMap>() );
	EXPECT_TRUE( flock.GetBoids().empty() ) << "no map, no boids";
}

// seek at full force, then the first step moves by the velocity before it: zero
TEST_F( FlockTest, ALoneBoidSeeksTheTargetWithTheForceLimit ) {
	Alone( VVector3nrf( 0.0f, 0.0f, 0.0f ) );
	flock.Update( 0.01f );
	EXPECT_TRUE( Near( At( 0 ).position, VVector3nrf(), 0.0f ) ) << Text( At( 0 ).position );
	EXPECT_FLOAT_EQ( At( 0 ).speed, 80.0f );
	EXPECT_TRUE( Near( At( 0 ).heading, VVector3nrf( 0.0f, 0.0f, 1.0f ), 1e-6f ) ) << Text( At( 0 ).heading );
	EXPECT_TRUE( Near( At( 0 ).neighbourForce, VVector3nrf(), 0.0f ) );
	flock.Update( 0.01f );
	EXPECT_TRUE( Near( At( 0 ).position, VVector3nrf( 0.0f, 0.0f, 0.8f ), 1e-5f ) ) << Text( At( 0 ).position );
	EXPECT_FLOAT_EQ( At( 0 ).speed, 160.0f );
}

TEST_F( FlockTest, NeighbourForceIsSeparationPlusAvoidance ) {
	Start( flock, 2, map );
	At( 0 ).position = VVector3nrf( 0.0f, 0.0f, 0.0f );
	At( 1 ).position = VVector3nrf( 100.0f, 0.0f, 0.0f );
	flock.Update( 0.0f );
	// separation 8000 / 100² = 0.8, avoidance 8000 x (200 / 100)² x (200 / 100) = 64000, both away
	EXPECT_TRUE( Near( At( 0 ).neighbourForce, VVector3nrf( -64000.8f, 0.0f, 0.0f ), 0.01f ) ) << Text( At( 0 ).neighbourForce );
	EXPECT_TRUE( Near( At( 1 ).neighbourForce, VVector3nrf( 64000.8f, 0.0f, 0.0f ), 0.01f ) ) << Text( At( 1 ).neighbourForce );

	// a neighbour on the boid's heading line adds no avoidance (it would be infinite)
	At( 0 ).heading = VVector3nrf( 1.0f, 0.0f, 0.0f );
	flock.Update( 0.0f );
	EXPECT_TRUE( Near( At( 0 ).neighbourForce, VVector3nrf( -0.8f, 0.0f, 0.0f ), 1e-5f ) ) << Text( At( 0 ).neighbourForce );

	// two boids at one position exert nothing on each other, and nothing turns into NaN
	At( 1 ).position = At( 0 ).position;
	flock.Update( 0.0f );
	EXPECT_TRUE( Near( At( 0 ).neighbourForce, VVector3nrf(), 0.0f ) );
	EXPECT_TRUE( Near( At( 1 ).neighbourForce, VVector3nrf(), 0.0f ) );
	for ( int step = 0; step < 10; ++step ) {
		flock.Update( 0.02f );
	}
	for ( size_t k = 0; k < 2; ++k ) {
		EXPECT_TRUE( std::isfinite( At( k ).position.x ) && std::isfinite( At( k ).position.y ) && std::isfinite( At( k ).position.z ) )
			<< k;
	}
}

TEST_F( FlockTest, FleeIsWeightedBeforeTheLimitAndVanishesOnThePoint ) {
	Alone( VVector3nrf( 0.0f, 0.0f, 0.0f ) );
	flock.seekWeight = 0.0f;
	flock.cohesionWeight = 0.0f;
	flock.alignmentWeight = 0.0f;
	flock.maxForce = 1e9f; // no limit: the step shows the weighted flee
	flock.fleePoints = { VVector3nrf( 0.0f, 0.0f, -100.0f ) };
	flock.Update( 0.001f );
	// 900000 x (0, 0, 100) / 100 x 8000 / 100² = (0, 0, 720000); x 0.001 s
	EXPECT_NEAR( At( 0 ).speed, 720.0f, 1e-3f );
	EXPECT_TRUE( Near( At( 0 ).heading, VVector3nrf( 0.0f, 0.0f, 1.0f ), 1e-6f ) );

	// on the flee point itself: no flee term at all
	At( 0 ).position = VVector3nrf( 0.0f, 0.0f, -100.0f );
	At( 0 ).speed = 0.0f;
	flock.Update( 0.001f );
	EXPECT_EQ( At( 0 ).speed, 0.0f );
	EXPECT_TRUE( Near( At( 0 ).heading, VVector3nrf( 0.0f, 0.0f, 1.0f ), 1e-6f ) ) << "a standing boid keeps its heading";
}

TEST_F( FlockTest, SlowBoidsKeepTheirHeadingAndTheForceAndSpeedAreLimited ) {
	Alone( VVector3nrf( 0.0f, 0.0f, 3000.0f ) ); // on the target: nothing pulls it
	At( 0 ).heading = VVector3nrf( 1.0f, 0.0f, 0.0f );
	flock.Update( 0.5f );
	EXPECT_EQ( At( 0 ).speed, 0.0f );
	EXPECT_TRUE( Near( At( 0 ).heading, VVector3nrf( 1.0f, 0.0f, 0.0f ), 0.0f ) );

	flock.maxSpeed = 100.0f;
	At( 0 ).position = VVector3nrf( 0.0f, 0.0f, 0.0f );
	for ( int step = 0; step < 20; ++step ) {
		flock.Update( 0.1f );
		EXPECT_LE( At( 0 ).speed, 100.0f + 1e-3f ) << step;
	}
	EXPECT_NEAR( At( 0 ).speed, 100.0f, 1e-3f );
	// a speed of at most 0.001 leaves the heading where it was
	const VVector3nrf heading = At( 0 ).heading;
	flock.maxSpeed = 0.0005f;
	flock.Update( 0.1f );
	EXPECT_LE( At( 0 ).speed, 0.0005f );
	EXPECT_TRUE( Near( At( 0 ).heading, heading, 0.0f ) );
}

// Parameters of 1e20 or 3.4e38 (the frame refuses them; a flock's own fields take them) make
// the steering's products infinite and the flock's centre NaN: every boid's flight went NaN in a
// step, the butterflies vanished, and typing the defaults back never brought them back. A boid
// gone non-finite is placed again where the flock starts it, said once; with sane values the
// flock flies on.
TEST_F( FlockTest, ABoidGoneNonFiniteIsPlacedAgainAndSaidOnce ) {
	Start( flock, 30, map );
	const auto allFinite = [this] {
		for ( const VStrongRef<VBoid> &boid : flock.GetBoids() ) {
			const VVector3nrf p = boid->position, h = boid->heading;
			if ( !std::isfinite( p.x + p.y + p.z ) || !std::isfinite( h.x + h.y + h.z ) || !std::isfinite( boid->speed ) ) {
				return false;
			}
		}
		return true;
	};
	const VBoidFlock defaults;
	for ( float huge : { 1e20f, 3.4e38f } ) {
		for ( float VBoidFlock::*parameter : { &VBoidFlock::maxForce, &VBoidFlock::maxSpeed, &VBoidFlock::avoidScale,
				  &VBoidFlock::seekWeight, &VBoidFlock::separationWeight, &VBoidFlock::cohesionWeight, &VBoidFlock::alignmentWeight } ) {
			flock.*parameter = huge;
			for ( int step = 0; step < 10; ++step ) {
				flock.Update( 0.05f );
				ASSERT_TRUE( allFinite() ) << huge << " step " << step;
			}
			flock.*parameter = defaults.*parameter;
		}
	}
	EXPECT_EQ( log.Count( 3, "placed again" ), 1u );
	for ( int step = 0; step < 20; ++step ) {
		flock.Update( 0.05f );
	}
	ASSERT_TRUE( allFinite() );
	size_t flying = 0;
	for ( const VStrongRef<VBoid> &boid : flock.GetBoids() ) {
		flying += boid->speed > 1.0f ? 1 : 0;
	}
	EXPECT_EQ( flying, flock.GetBoids().size() ) << "the defaults bring the flock back";
}

TEST_F( FlockTest, AnInactiveFlockStaysWhereItIs ) {
	Start( flock, 10, map );
	flock.active = false;
	std::vector<VVector3nrf> before;
	for ( size_t k = 0; k < 10; ++k ) {
		before.push_back( At( k ).position );
	}
	flock.lastUpdateMs = 1234;
	flock.Update( 0.1f );
	for ( size_t k = 0; k < 10; ++k ) {
		EXPECT_TRUE( Near( At( k ).position, before[k], 0.0f ) );
	}
	EXPECT_LE( flock.lastUpdateMs, 1.0 );
}

// Each pass runs as tasks of 256 boids in list order; the second only after the first has
// finished every range.
TEST_F( FlockTest, ThreeHundredBoidsRunAsTwoTasksAPass ) {
	Start( flock, 300, map );
	ASSERT_TRUE( flock.GetTaskProcessor().IsValid() );
	std::mutex lock;
	std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> ranges;
	flock.SetRangeObserver( [&]( uint32_t pass, uint32_t first, uint32_t count ) {
		std::lock_guard<std::mutex> hold( lock );
		ranges.emplace_back( pass, first, count );
	} );
	flock.Update( 0.01f );
	EXPECT_GT( flock.lastUpdateMs, 0.0 ) << "an update shorter than a millisecond still shows its time";
	ASSERT_EQ( ranges.size(), 4u );
	EXPECT_EQ( std::get<0>( ranges[0] ), 0u );
	EXPECT_EQ( std::get<0>( ranges[1] ), 0u );
	const std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen( ranges.begin(), ranges.end() );
	EXPECT_EQ(
		seen, ( std::set<std::tuple<uint32_t, uint32_t, uint32_t>>{ { 0, 0, 256 }, { 0, 256, 44 }, { 1, 0, 256 }, { 1, 256, 44 } } ) );
}

// The sums are kept per range and added in range order, so the thread count changes nothing.
TEST_F( FlockTest, MultiThreadedAndSingleThreadedFlocksAgree ) {
	const VStrongRef<VWorldMap> otherMap = NewMap( "/data/Maps/Other.vmap" );
	Start( flock, 300, map );
	Start( other, 300, otherMap );
	other.multiThreaded = false;
	for ( VBoidFlock *each : { &flock, &other } ) {
		each->fleePoints = { VVector3nrf( 500.0f, 500.0f, 1200.0f ), VVector3nrf( 2000.0f, 100.0f, 900.0f ) };
		each->target = VVector3nrf( 1000.0f, 3000.0f, 2500.0f );
		for ( size_t k = 0; k < 300; ++k ) {
			VBoid &boid = *each->GetBoids()[k];
			boid.heading = VVector3nrf( float( k % 7 ) - 3.0f, float( k % 5 ) - 2.0f, 1.0f ).Normalized();
			boid.speed = float( k % 11 ) * 10.0f;
		}
	}
	for ( int step = 0; step < 100; ++step ) {
		flock.Update( 0.016f );
		other.Update( 0.016f );
	}
	double worst = 0.0;
	for ( size_t k = 0; k < 300; ++k ) {
		const VVector3nrf a = flock.GetBoids()[k]->position, b = other.GetBoids()[k]->position;
		for ( int axis = 0; axis < 3; ++axis ) {
			ASSERT_TRUE( std::isfinite( a[axis] ) );
			worst = std::max( worst, std::fabs( double( a[axis] ) - b[axis] ) / std::max( 1.0, std::fabs( double( b[axis] ) ) ) );
		}
	}
	EXPECT_LE( worst, 1e-4 );
}

TEST_F( FlockTest, CountsGrowOnTheGridShrinkFromTheEndAndAreCapped ) {
	// no boids held and a count of 100: shrinking removes what there is
	flock.SetBoidCount( 50 );
	EXPECT_EQ( flock.GetNumBoids(), 50 );
	EXPECT_TRUE( flock.GetBoids().empty() );
	// no map: nothing to grow into
	flock.SetBoidCount( 80 );
	EXPECT_EQ( flock.GetNumBoids(), 50 );

	flock.SetBoidCount( 10 );
	flock.Init( VStrongRef<VWorld>( world ), map );
	const VBoid *tenth = flock.GetBoids()[9].Get();
	flock.SetBoidCount( 20 );
	ASSERT_EQ( flock.GetBoids().size(), 20u );
	EXPECT_EQ( flock.GetNumBoids(), 20 );
	EXPECT_EQ( flock.GetBoids()[9].Get(), tenth ) << "the first ten stay";
	for ( size_t k = 10; k < 20; ++k ) {
		const VVector3nrf at = At( k ).position;
		EXPECT_EQ( at.z, 1000.0f );
		EXPECT_EQ( std::fmod( at.x, 200.0f ), 0.0f ) << Text( at );
		EXPECT_EQ( std::fmod( at.y, 200.0f ), 0.0f ) << Text( at );
		EXPECT_LT( at.x, 2000.0f );
		EXPECT_LT( at.y, 2000.0f );
	}
	EXPECT_EQ( CountButterflies( map ), 20u );

	flock.SetBoidCount( 15 );
	EXPECT_EQ( flock.GetBoids().size(), 15u );
	EXPECT_EQ( flock.GetBoids()[9].Get(), tenth );
	EXPECT_EQ( CountButterflies( map ), 15u );
	flock.SetBoidCount( 0 );
	EXPECT_TRUE( flock.GetBoids().empty() );
	EXPECT_EQ( CountButterflies( map ), 0u );

	flock.SetBoidCount( -3 );
	EXPECT_EQ( flock.GetNumBoids(), 0 );
	flock.SetBoidCount( 20000 );
	EXPECT_EQ( flock.GetNumBoids(), VBoidFlock::kMaxBoids );
	EXPECT_EQ( flock.GetBoids().size(), size_t( VBoidFlock::kMaxBoids ) );
	EXPECT_EQ( log.Count( 2, "20000 boids" ), 1u );
	EXPECT_EQ( log.Count( 2, "-3 boids" ), 1u );
}

// Every boid's reference object gets one of the three models from a world worker; a model
// that is missing leaves its butterflies empty, with an error line.
TEST_F( FlockTest, ButterfliesInstanceTheModelsOrNothingWhenTheyAreMissing ) {
	Start( flock, 4, map );
	EXPECT_EQ( log.Count( 3, "butterfly_a.mdl could not be loaded" ), 1u );
	EXPECT_FALSE( flock.GetModel( 0 ).IsValid() );
	RunWorldTasks();
	EXPECT_FALSE( At( 0 ).refObj.Lock()->GetComplexObj().IsValid() );
	flock.Shutdown();

	WriteModels();
	Start( flock, 30, map );
	std::set<std::string> used;
	RunWorldTasks();
	for ( size_t k = 0; k < 30; ++k ) {
		const VStrongRef<VComplexObj> model = At( k ).refObj.Lock()->GetComplexObj();
		ASSERT_TRUE( model.IsValid() ) << k;
		used.insert( Utf8( model->GetComplexPath() ) );
		EXPECT_GT( At( k ).refObj.Lock()->GetChildCount(), 0u ) << "the model's instance";
	}
	for ( const std::string &path : used ) {
		EXPECT_NE( std::find_if( std::begin( VBoidFlock::kModelPaths ), std::end( VBoidFlock::kModelPaths ),
					   [&]( const char *known ) { return path == known; } ),
			std::end( VBoidFlock::kModelPaths ) )
			<< path;
	}
	EXPECT_GE( used.size(), 2u ) << "rand() % 3 over 30 boids";

	// a boid removed before its model task ran leaves nothing behind
	flock.SetBoidCount( 31 );
	flock.SetBoidCount( 30 );
	RunWorldTasks();
	EXPECT_EQ( CountButterflies( map ), 30u );

	flock.Shutdown();
	EXPECT_EQ( CountButterflies( map ), 0u );
	EXPECT_FALSE( flock.GetTaskProcessor().IsValid() );
	EXPECT_FALSE( flock.GetMap().IsValid() );
}

} // namespace
} // namespace VModBoids
