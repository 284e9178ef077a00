// The particle emitter with a fixed random sequence: emission, ageing and rebirth, the
// settings' restart, bounds, the settings block through save, load and copy, a mesh emptied
// behind the emitter's back, and the refresh of the GPU copies that exist.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <latch>

#include "engine/geometry/vparticlegeometryobj.h"
#include "engine_geometry/geometry_test_util.h"

namespace VGE::GeometryTest {
namespace {

using Particle = VParticleGeometryObj::Particle;
constexpr float kParked = VParticleGeometryObj::kParkedCoordinate;

// Draws the given values in turn, over and over.
VParticleGeometryObj::RandomSource Cycle( std::vector<int32_t> values ) {
	auto next = std::make_shared<size_t>( 0 );
	return VParticleGeometryObj::RandomSource( [values, next]() { return values[( *next )++ % values.size()]; } );
}

class ParticleObj : public RenderFixture {
protected:
	VStrongRef<VParticleGeometryObj> NewEmitter( uint64_t count, uint64_t active, float minLife = 1, float maxLife = 5,
		std::vector<int32_t> draws = { 123, 456, 789, 42, 999, 0, 500 } ) {
		const VStrongRef<VParticleGeometryObj> emitter(
			VStrongRef<VBasicObj>( world->GetFactory<VBasicObj>().Create( VParticleGeometryObj::ClassId() ) ) );
		EXPECT_TRUE( emitter.IsValid() );
		emitter->SetRandomSource( Cycle( std::move( draws ) ) );
		emitter->SetMinLife( minLife );
		emitter->SetMaxLife( maxLife );
		emitter->SetActiveParticleCount( active );
		emitter->SetParticleCount( count );
		return emitter;
	}
	static std::vector<float> Lives( VParticleGeometryObj &emitter ) {
		std::vector<float> out;
		const VStrongRef<Particle[]> pool = emitter.GetParticles();
		for ( uint64_t i = 0; pool.IsValid() && i < emitter.GetParticleCount(); ++i ) {
			out.push_back( pool.Get()[i].life );
		}
		return out;
	}
	static size_t Alive( VParticleGeometryObj &emitter ) {
		size_t n = 0;
		for ( float life : Lives( emitter ) ) {
			n += life > 0;
		}
		return n;
	}
	static VVector3nrf Position( VParticleGeometryObj &emitter, uint64_t i ) {
		VMutexLock hold( emitter.GetMeshLock() );
		const float *p = emitter.GetPositions().Get() + i * 3;
		return VVector3nrf( p[0], p[1], p[2] );
	}
	static void ExpectNear( const VVector3nrf &actual, const VVector3nrf &expected ) {
		EXPECT_NEAR( actual.x, expected.x, 1e-6f );
		EXPECT_NEAR( actual.y, expected.y, 1e-6f );
		EXPECT_NEAR( actual.z, expected.z, 1e-6f );
	}
	static bool IsParked( VParticleGeometryObj &emitter, uint64_t i ) {
		return Position( emitter, i ) == VVector3nrf( kParked, kParked, kParked );
	}
	static bool AllParkedAndWaiting( VParticleGeometryObj &emitter ) {
		const std::vector<float> lives = Lives( emitter );
		for ( uint64_t i = 0; i < lives.size(); ++i ) {
			if ( lives[i] != 0 || !IsParked( emitter, i ) ) {
				return false;
			}
		}
		return lives.size() == emitter.GetParticleCount() && emitter.GetVertexCount() == lives.size();
	}
};

TEST_F( ParticleObj, ANewEmitterHasTheDefaultsAndNoParticles ) {
	const VStrongRef<VParticleGeometryObj> emitter(
		VStrongRef<VBasicObj>( world->GetFactory<VBasicObj>().Create( VParticleGeometryObj::ClassId() ) ) );
	ASSERT_TRUE( emitter.IsValid() );
	EXPECT_EQ( emitter->GetClassId(), MakeClassId( "VParticleGeometryObj" ) );
	EXPECT_EQ( emitter->GetParticleCount(), 0u );
	EXPECT_EQ( emitter->GetActiveParticleCount(), 10u );
	EXPECT_EQ( emitter->GetEmitterSize(), VVector2nrf( 0, 0 ) );
	EXPECT_EQ( emitter->GetMinLife(), 1.0f );
	EXPECT_EQ( emitter->GetMaxLife(), 5.0f );
	EXPECT_EQ( emitter->GetMinSpeed(), 0.1f );
	EXPECT_EQ( emitter->GetMaxSpeed(), 1.0f );
	EXPECT_FALSE( emitter->GetParticles().IsValid() );
	EXPECT_EQ( emitter->GetVertexCount(), 0u );
	emitter->UpdateParticles( 0.5f ); // nothing to do
	EXPECT_EQ( emitter->GetVertexCount(), 0u );
}

// Emission over several steps: how many are alive at most, which records the first step bears.
TEST_F( ParticleObj, EmissionKeepsToTheActiveCount ) {
	struct Case {
		const char *name;
		uint64_t count, active;
		float minLife, maxLife;
		size_t firstStepAlive; // alive after the first step: records 0 .. n-1
		size_t mostAlive;	   // never more over the steps
	} cases[] = {
		{ "pool smaller than the active count", 5, 10, 1, 5, 5, 5 },
		{ "active count smaller than the pool", 100, 10, 1, 5, 10, 10 },
		{ "lives 0 and 0", 20, 10, 0, 0, 0, 0 },
		{ "lives -1 to 0", 20, 10, -1, 0, 0, 0 },
		{ "no active particles", 20, 0, 1, 5, 0, 0 },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const VStrongRef<VParticleGeometryObj> emitter = NewEmitter( c.count, c.active, c.minLife, c.maxLife );
		ASSERT_TRUE( AllParkedAndWaiting( *emitter ) );
		emitter->UpdateParticles( 0.1f );
		const std::vector<float> lives = Lives( *emitter );
		ASSERT_EQ( lives.size(), c.count );
		for ( uint64_t i = 0; i < c.count; ++i ) {
			const bool born = i < c.firstStepAlive;
			EXPECT_EQ( lives[i] > 0, born ) << i;
			EXPECT_EQ( IsParked( *emitter, i ), !born ) << i;
		}
		size_t most = 0;
		for ( int step = 0; step < 200; ++step ) {
			emitter->UpdateParticles( step % 2 ? 0.05f : 0.3f );
			most = std::max( most, Alive( *emitter ) );
			for ( uint64_t i = 0; i < c.count; ++i ) {
				if ( Lives( *emitter )[i] < 0 ) {
					EXPECT_TRUE( IsParked( *emitter, i ) );
				}
			}
		}
		EXPECT_LE( most, c.mostAlive );
		if ( c.mostAlive > 0 ) {
			EXPECT_EQ( most, c.mostAlive );
		}
	}
}

// Each draw is (value % 1000) / 1000 of its range. Draws 0, 750, 250, 0 give a life of min
// life, the direction (-0.5, 0.5, -1) normalised and the min speed; with emitter size (0, 0) the
// particle starts at the origin and flies for the part of the step after its birth.
TEST_F( ParticleObj, ADyingParticleIsRebornWithTheRestOfTheStep ) {
	const VStrongRef<VParticleGeometryObj> emitter = NewEmitter( 1, 1, 1, 1, { 0, 750, 250, 0 } );
	emitter->SetMinSpeed( 2 );
	emitter->SetMaxSpeed( 3 );
	const VVector3nrf velocity = VVector3nrf( -0.5f, 0.5f, -1 ).Normalized() * 2.0f;
	emitter->UpdateParticles( 0.25f );
	EXPECT_FLOAT_EQ( Lives( *emitter )[0], 0.75f );
	ExpectNear( Position( *emitter, 0 ), velocity * 0.25f );
	ExpectNear( emitter->GetParticles().Get()[0].velocity, velocity );

	emitter->UpdateParticles( 0.5f ); // ages and flies on
	EXPECT_FLOAT_EQ( Lives( *emitter )[0], 0.25f );
	ExpectNear( Position( *emitter, 0 ), velocity * 0.75f );

	emitter->UpdateParticles( 1.0f ); // dies 0.75 s into the step, reborn at once
	EXPECT_FLOAT_EQ( Lives( *emitter )[0], 0.25f );
	ExpectNear( Position( *emitter, 0 ), velocity * 0.75f );

	// a life that ends exactly with the step waits, and the same step's emission bears it again
	emitter->UpdateParticles( 0.25f );
	EXPECT_EQ( Lives( *emitter )[0], 0.75f );
}

// A rebirth that does not outlive its first flight leaves the particle parked for the step.
TEST_F( ParticleObj, ARebirthThatDiesAtOnceWaitsForTheNextStep ) {
	const VStrongRef<VParticleGeometryObj> emitter = NewEmitter( 3, 3, 0.5f, 0.5f );
	emitter->UpdateParticles( 0.1f );
	EXPECT_EQ( Alive( *emitter ), 3u );
	emitter->UpdateParticles( 2.0f ); // every particle dies 0.4 s into the step; its rebirth lives 0.5 s < 1.6 s
	for ( uint64_t i = 0; i < 3; ++i ) {
		EXPECT_LT( Lives( *emitter )[i], 0.0f );
		EXPECT_TRUE( IsParked( *emitter, i ) );
	}
	emitter->UpdateParticles( 0.1f ); // the next step bears them again
	EXPECT_EQ( Alive( *emitter ), 3u );
}

TEST_F( ParticleObj, TheEmitterRectangle ) {
	struct Case {
		VVector2nrf size;
	} cases[] = { { { 0, 0 } }, { { 4, 0 } }, { { 0, 2 } }, { { 6, 3 } } };
	for ( const Case &c : cases ) {
		SCOPED_TRACE( testing::Message() << c.size.x << " x " << c.size.y );
		const VStrongRef<VParticleGeometryObj> emitter = NewEmitter( 50, 50 );
		emitter->SetEmitterSize( c.size );
		emitter->UpdateParticles( 0.001f );
		bool spreadX = false, spreadY = false;
		for ( uint64_t i = 0; i < 50; ++i ) {
			const VVector3nrf at = Position( *emitter, i );
			const VVector3nrf flight = emitter->GetParticles().Get()[i].velocity * 0.001f;
			EXPECT_LE( std::fabs( at.x - flight.x ), c.size.x / 2 + 1e-5f ) << i;
			EXPECT_LE( std::fabs( at.y - flight.y ), c.size.y / 2 + 1e-5f ) << i;
			EXPECT_NEAR( at.z, flight.z, 1e-6f );
			spreadX |= std::fabs( at.x - flight.x ) > 0.1f;
			spreadY |= std::fabs( at.y - flight.y ) > 0.1f;
		}
		EXPECT_EQ( spreadX, c.size.x != 0 );
		EXPECT_EQ( spreadY, c.size.y != 0 );
	}
}

// Every setter restarts the emitter: all particles parked with life 0.
TEST_F( ParticleObj, EverySetterParksAllParticles ) {
	const std::vector<std::pair<const char *, std::function<void( VParticleGeometryObj & )>>> setters = {
		{ "count", []( VParticleGeometryObj &e ) { e.SetParticleCount( 12 ); } },
		{ "active", []( VParticleGeometryObj &e ) { e.SetActiveParticleCount( 4 ); } },
		{ "size", []( VParticleGeometryObj &e ) { e.SetEmitterSize( VVector2nrf( 2, 2 ) ); } },
		{ "min life", []( VParticleGeometryObj &e ) { e.SetMinLife( 2 ); } },
		{ "max life", []( VParticleGeometryObj &e ) { e.SetMaxLife( 3 ); } },
		{ "min speed", []( VParticleGeometryObj &e ) { e.SetMinSpeed( 0.5f ); } },
		{ "max speed", []( VParticleGeometryObj &e ) { e.SetMaxSpeed( 0.5f ); } },
		{ "the same max speed", []( VParticleGeometryObj &e ) { e.SetMaxSpeed( e.GetMaxSpeed() ); } },
	};
	for ( const auto &[name, set] : setters ) {
		SCOPED_TRACE( name );
		const VStrongRef<VParticleGeometryObj> emitter = NewEmitter( 10, 8 );
		emitter->UpdateParticles( 0.2f );
		emitter->UpdateParticles( 0.2f );
		ASSERT_EQ( Alive( *emitter ), 8u );
		set( *emitter );
		EXPECT_TRUE( AllParkedAndWaiting( *emitter ) );
	}
	// an absurd count leaves no particles, logged; steps then do nothing
	const VStrongRef<VParticleGeometryObj> emitter = NewEmitter( 10, 8 );
	emitter->SetParticleCount( 1ull << 40 );
	EXPECT_FALSE( emitter->GetParticles().IsValid() );
	EXPECT_EQ( log.Count( 3, "particles are more than it can hold" ), 1u );
	emitter->UpdateParticles( 0.5f );
	EXPECT_FALSE( emitter->GetParticles().IsValid() );
}

// The box holds every flight: half extents s + width + 1, s + depth + 1, s + 1 around the
// origin, s = max speed x max life.
TEST_F( ParticleObj, Bounds ) {
	struct Case {
		VVector2nrf size;
		float maxSpeed, maxLife;
		VVector3nrf half;
	} cases[] = {
		{ { 0, 0 }, 1, 5, { 6, 6, 6 } },
		{ { 4, 2 }, 2, 3, { 11, 9, 7 } },
		{ { 1, 8 }, 0, 0, { 2, 9, 1 } },
	};
	for ( const Case &c : cases ) {
		const VStrongRef<VParticleGeometryObj> emitter = NewEmitter( 4, 4 );
		emitter->SetEmitterSize( c.size );
		emitter->SetMaxSpeed( c.maxSpeed );
		emitter->SetMaxLife( c.maxLife );
		emitter->RecomputeLocalBounds();
		EXPECT_EQ( emitter->GetLocalBounds().centre, VVector3nrf( 0, 0, 0 ) );
		EXPECT_EQ( emitter->GetLocalBounds().half, c.half );
	}
}

// The settings block comes after the material block, 40 bytes; the mesh block is never written,
// a stored one is skipped without a word, and a file without settings loads the defaults.
TEST_F( ParticleObj, SettingsSurviveSaveLoadAndCopy ) {
	const VStrongRef<VParticleGeometryObj> emitter = NewEmitter( 7, 3, 0.5f, 2.5f );
	emitter->SetEmitterSize( VVector2nrf( 3, 4 ) );
	emitter->SetMinSpeed( 0.25f );
	emitter->SetMaxSpeed( 1.5f );
	emitter->UpdateParticles( 0.1f );
	const std::vector<uint8_t> image = SaveObject( *emitter );
	std::vector<uint64_t> ids;
	for ( const auto &[id, size] : Chunks( image ) ) {
		ids.push_back( id );
		if ( id == 110 ) {
			EXPECT_EQ( size, 40u );
		}
	}
	ASSERT_GE( ids.size(), 4u );
	EXPECT_EQ( std::vector<uint64_t>( ids.end() - 4, ids.end() ), ( std::vector<uint64_t>{ 52, 60, 110, 0 } ) );
	EXPECT_EQ( std::count( ids.begin(), ids.end(), 51u ), 0 );

	const auto expectSettings = [&]( VParticleGeometryObj &e ) {
		EXPECT_EQ( e.GetParticleCount(), 7u );
		EXPECT_EQ( e.GetActiveParticleCount(), 3u );
		EXPECT_EQ( e.GetEmitterSize(), VVector2nrf( 3, 4 ) );
		EXPECT_EQ( e.GetMinLife(), 0.5f );
		EXPECT_EQ( e.GetMaxLife(), 2.5f );
		EXPECT_EQ( e.GetMinSpeed(), 0.25f );
		EXPECT_EQ( e.GetMaxSpeed(), 1.5f );
		EXPECT_TRUE( AllParkedAndWaiting( e ) );
	};
	const VStrongRef<VParticleGeometryObj> loaded = NewEmitter( 2, 2 );
	{
		FilesTest::MemFile *mem = nullptr;
		ASSERT_TRUE( loaded->VDataBlock_Obj<VBasicObj>::Load( FilesTest::Mem( mem, image ), true ) );
		SCOPED_TRACE( "loaded" );
		expectSettings( *loaded );
	}
	const VStrongRef<VParticleGeometryObj> copy = NewEmitter( 2, 2 );
	{
		ASSERT_TRUE( copy->VDataBlock_Obj<VBasicObj>::CopyData( nullptr, VStrongRef<VBasicObj>( emitter ) ) );
		SCOPED_TRACE( "copied" );
		expectSettings( *copy );
		EXPECT_NE( copy->GetPositions().Get(), emitter->GetPositions().Get() );
	}
	// a material geometry source copies the geometry, then answers false
	const VStrongRef<VMGeometryObj> plain( VStrongRef<VBasicObj>( world->GetFactory<VBasicObj>().Create( VMGeometryObj::ClassId() ) ) );
	BuildQuad( *plain );
	EXPECT_FALSE( copy->VDataBlock_Obj<VBasicObj>::CopyData( nullptr, VStrongRef<VBasicObj>( plain ) ) );

	// the image of a material geometry object: a stored mesh block and no settings
	const std::vector<uint8_t> withMesh = SaveObject( *plain );
	const size_t logged = log.Count( 3, "" );
	const VStrongRef<VParticleGeometryObj> other = NewEmitter( 9, 9 );
	FilesTest::MemFile *mem = nullptr;
	ASSERT_TRUE( other->VDataBlock_Obj<VBasicObj>::Load( FilesTest::Mem( mem, withMesh ), true ) );
	EXPECT_EQ( log.Count( 3, "" ), logged );
	EXPECT_EQ( other->GetParticleCount(), 0u );
	EXPECT_EQ( other->GetActiveParticleCount(), 10u );
	EXPECT_EQ( other->GetMinLife(), 1.0f );
	EXPECT_EQ( other->GetMaxSpeed(), 1.0f );
	EXPECT_EQ( other->GetTriangleCount(), 0u );
	EXPECT_FALSE( other->GetParticles().IsValid() );
}

// The emitters of one world share its particles, checked before a pool is made: one that would
// pass the budget gets no pool, with one level-3 line naming it, and the others keep theirs.
// What an emitter gives back (a smaller count, the emitter gone) a later setting may take. A map
// of 64 emitters at the largest pool each asked for 1.2 GB apiece.
TEST_F( ParticleObj, EmittersShareTheWorldsParticles ) {
	world->SetParticleLimit( 100 );
	const VStrongRef<VParticleGeometryObj> first = NewEmitter( 40, 10 );
	VStrongRef<VParticleGeometryObj> second = NewEmitter( 40, 10 );
	const VStrongRef<VParticleGeometryObj> third = NewEmitter( 0, 10 );
	third->SetName( VString( "Sparks" ) );
	const size_t logged = log.Count( 3, "" );
	third->SetParticleCount( 40 );
	EXPECT_FALSE( third->GetParticles().IsValid() );
	EXPECT_EQ( log.Count( 3, "" ), logged + 1 );
	EXPECT_EQ( log.Count( 3, "Particle system Sparks: 40 particles are more than the world's particles left allow" ), 1u );
	EXPECT_TRUE( AllParkedAndWaiting( *first ) );
	EXPECT_TRUE( AllParkedAndWaiting( *second ) );
	third->UpdateParticles( 0.1f ); // nothing to step, nothing said again
	EXPECT_EQ( log.Count( 3, "" ), logged + 1 );

	first->SetParticleCount( 20 );
	third->SetParticleCount( 40 );
	EXPECT_TRUE( AllParkedAndWaiting( *third ) );
	second.Release();
	third->SetParticleCount( 80 );
	EXPECT_TRUE( AllParkedAndWaiting( *third ) );
	EXPECT_EQ( log.Count( 3, "" ), logged + 1 );
}

// A mesh emptied or shrunk behind the emitter's back (a reset, a mesh command) is rebuilt by
// the next step, never written past.
TEST_F( ParticleObj, AnEmptiedMeshIsRebuilt ) {
	const std::vector<std::pair<const char *, std::function<void( VParticleGeometryObj & )>>> commands = {
		{ "mesh reset", []( VParticleGeometryObj &e ) { e.GetMeshBlocks().ResetData(); } },
		{ "fewer vertices", []( VParticleGeometryObj &e ) { e.SetVertices( 3, MakeArray<float>( std::vector<float>( 9, 1.0f ) ) ); } },
		{ "fewer dynamic vertices", []( VParticleGeometryObj &e ) { e.SetVertexCount( 1 ); } },
	};
	for ( const auto &[name, command] : commands ) {
		SCOPED_TRACE( name );
		const VStrongRef<VParticleGeometryObj> emitter = NewEmitter( 40, 40 );
		emitter->UpdateParticles( 0.1f );
		command( *emitter );
		emitter->UpdateParticles( 0.1f );
		EXPECT_TRUE( AllParkedAndWaiting( *emitter ) );
		emitter->UpdateParticles( 0.1f );
		EXPECT_EQ( Alive( *emitter ), 40u );
	}
}

// After a step only the contexts that hold a GPU copy of the mesh are asked to update it; a
// context made later gets no object from the step.
TEST_F( ParticleObj, TheRefreshReachesOnlyContextsWithAGpuObject ) {
	const VStrongRef<RecordingContext> early = MakeContext( false );
	const VStrongRef<VParticleGeometryObj> emitter = NewEmitter( 6, 6 );
	const VStrongRef<VRenderingObj> object = emitter->FindRenderingObj( early.Get() );
	ASSERT_TRUE( object.IsValid() );
	ASSERT_TRUE( Settle( { object.Get() } ) );
	const VStrongRef<RecordingContext> late = MakeContext( false );
	steps.Take();
	emitter->UpdateParticles( 0.1f );
	ASSERT_TRUE( Settle( { object.Get() } ) );
	const std::vector<std::string> seen = steps.Take();
	EXPECT_EQ( std::count( seen.begin(), seen.end(), "Update ctx1#" + std::to_string( early->made.load() ) ), 1 );
	for ( const std::string &step : seen ) {
		EXPECT_EQ( step.find( "ctx2" ), std::string::npos ) << step;
	}
	EXPECT_FALSE( emitter->FindRenderingObj( late.Get() ).IsValid() );
	renderer->ReleaseRenderingContext( late );
	renderer->ReleaseRenderingContext( early );
}

// Steps on a worker while this thread reads the positions as a renderer does, under the
// object's lock and the mesh's: every read sees whole steps (run it under the thread sanitizer).
TEST_F( ParticleObj, StepsAndRendererReadsDoNotRace ) {
	const VStrongRef<VParticleGeometryObj> emitter = NewEmitter( 200, 150 );
	std::atomic<bool> stop{ false };
	std::latch started( 1 );
	std::latch finished( 1 );
	world->QueueWorkerTask( VTask( [&] {
		started.count_down();
		for ( int step = 0; step < 300 && !stop; ++step ) {
			emitter->UpdateParticles( 0.05f );
		}
		finished.count_down();
	} ) );
	started.wait();
	double sum = 0;
	while ( !finished.try_wait() ) {
		VMutexLock hold( emitter->GetLock() );
		VMutexLock holdMesh( emitter->GetMeshLock() );
		const float *positions = emitter->GetPositions().Get();
		for ( uint64_t i = 0; i < emitter->GetVertexCount() * 3; ++i ) {
			sum += positions[i];
		}
	}
	EXPECT_TRUE( std::isfinite( sum ) );
	EXPECT_EQ( Alive( *emitter ), 150u );
}

} // namespace
} // namespace VGE::GeometryTest
