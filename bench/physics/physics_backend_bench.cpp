// The physics back end against the PhysX layer it runs on, in the same run and on the same SDK:
// - 1,000 and 10,000 dynamic boxes falling onto a static ground in a world map, 600 world
//   updates of one step each, against the same boxes stepped 600 times on the layer (ms per
//   frame, the ratio, and the engine's own cost per body and frame). Each round makes both
//   scenes and runs them in turns of 100 frames, engine and layer alternately, so that the
//   machine's other load falls on both alike; the figures are those of the best of five
//   rounds, and the medians of both ratios over the rounds are reported beside them;
// - a subtree of 1,000 dynamic box objects added to a live map, against making the same actors
//   with their shapes and adding them on the layer (us per body, the ratio): the engine's time
//   runs from the bodies' making (the physics data's change notice) until every body is in the
//   scene; with_objects adds the making of the scene objects themselves.
// The world's clock advances 16 ms a frame (the world measures whole milliseconds), so every
// frame is one step, as on the layer. The layer steps on the calling thread, so the falling
// boxes are also timed by that thread's processor time (cpu_ratio): on a shared machine it
// leaves out the time the thread waited for a core, which the wall-clock ratio does not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/median.h"
#include "engine/physics/vphysicsmodel.h"
#include "engine/scene/vtransformobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "physics/vphysxinterface.h"
#include "physics/vphysxscene.h"
#include "vcore/logs/vcore.h"

using namespace VGE;
using namespace physx;
using namespace VPhysX;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBodies = 1000;
constexpr int kFrames = 600;
constexpr int kRounds = 5;
// clang-format off
constexpr int kTurnFrames = 100;    // frames of one side's turn within a round
// clang-format on
constexpr float kStep = 0.016f;

const std::string kRoot = ( std::filesystem::temp_directory_path() / "velmor-bench-physics" ).string();

double Seconds( Clock::time_point from ) {
	return std::chrono::duration<double>( Clock::now() - from ).count();
}

double ThreadSeconds() {
	timespec now{};
	clock_gettime( CLOCK_THREAD_CPUTIME_ID, &now );
	return static_cast<double>( now.tv_sec ) + static_cast<double>( now.tv_nsec ) * 1e-9;
}

// clang-format off
struct Timed {
	double				seconds = 0;
	double				threadSeconds = 0;
};
// clang-format on

// Runs work, timed by the clock and by the thread's processor time.
template <typename F>
Timed Time( F work ) {
	const Clock::time_point start = Clock::now();
	const double threadStart = ThreadSeconds();
	work();
	return { Seconds( start ), ThreadSeconds() - threadStart };
}

// Where box i of count starts: columns of about ten on a square grid 2 m apart (10 x 10 for
// 1,000 boxes), the first layer at 1 m and each next one 1.5 m higher.
PxVec3 BoxStart( int i, int count = kBodies ) {
	int side = 1;
	while ( side * side * 10 < count ) {
		++side;
	}
	const int column = i % ( side * side );
	return PxVec3( ( column % side ) * 2.0f - side, ( column / side ) * 2.0f - side, 1.0f + ( i / ( side * side ) ) * 1.5f );
}

class Bench {
public:
	Bench() {
		std::filesystem::create_directories( kRoot + "/data/Maps" );
		backEnd.Reset( new VPhysXInterface() );
		world.Reset( new VWorld( VString( kRoot.c_str() ), {}, VStrongRef<VPhysicsInterface>( backEnd ) ) );
		world->SetClock( VWorld::Clock( [this] { return clockMs; } ) );
	}
	~Bench() {
		world.Release();
		backEnd.Release();
	}
	VStrongRef<VWorldMap> NewMap( const char *path ) {
		VStrongRef<VWorldMap> map;
		world->LoadWorldMap( map, VString( path ), 0, VWorld::MapCompletion() );
		map->SetPhysicsGravity( VVector3nrf( 0, 0, -9.81f ) );
		return map;
	}
	void Deliver() {
		for ( int i = 0; i < 256 && world->GetQueuedEventCount() != 0; ++i ) {
			world->Update();
		}
	}
	// A box object with its physics data; its body is made by OnPhysicsChanged.
	static VStrongRef<VTransformObj> Object( const VStrongRef<VBasicObj> &parent, int index, uint32_t type, VVector3nrf size, PxVec3 at ) {
		const VStrongRef<VTransformObj> object(
			parent->CreateChildObj( VString( ( "Box" + std::to_string( index ) ).c_str() ), VTransformObj::ClassId() ) );
		VMatrixT4nrf placed;
		placed.Translate( VVector3nrf( at.x, at.y, at.z ) );
		object->SetTransformMatrix( placed );
		object->SetPhysicsType( type );
		object->SetPhysicsVolume( 1.0f );
		object->SetPhysicsMass( 1.0f );
		object->SetPhysicsStaticFriction( 0.5f );
		object->SetPhysicsDynamicFriction( 0.5f );
		VPhysicsModel model;
		model.type = PHYM_BOX;
		model.size = size;
		object->AddPhysicsModel( model );
		return object;
	}
	static VStrongRef<VTransformObj> Body( const VStrongRef<VBasicObj> &parent, int index, uint32_t type, VVector3nrf size, PxVec3 at ) {
		const VStrongRef<VTransformObj> object = Object( parent, index, type, size, at );
		object->OnPhysicsChanged( true );
		return object;
	}
	// The layer's scene as the back end describes it.
	PxScene *LayerScene() {
		PxPhysics &physics = *backEnd->GetPhysics();
		PxSceneDesc desc( physics.getTolerancesScale() );
		desc.cpuDispatcher = backEnd->GetCpuDispatcher();
		desc.filterShader = &PxDefaultSimulationFilterShader;
		PxScene *scene = physics.createScene( desc );
		scene->setGravity( PxVec3( 0, 0, -9.81f ) );
		return scene;
	}
	PxRigidActor *LayerBox( PxScene *scene, PxMaterial *material, bool dynamic, PxVec3 half, PxVec3 at ) {
		PxPhysics &physics = *backEnd->GetPhysics();
		PxRigidActor *actor = nullptr;
		if ( dynamic ) {
			PxRigidDynamic *body = physics.createRigidDynamic( PxTransform( at ) );
			body->setRigidDynamicFlag( PxRigidDynamicFlag::eKINEMATIC, false );
			body->setMass( 1.0f );
			actor = body;
		} else {
			actor = physics.createRigidStatic( PxTransform( at ) );
		}
		actor->createShape( PxBoxGeometry( half ), *material );
		if ( dynamic ) {
			PxRigidBodyExt::updateMassAndInertia( *actor->isRigidBody(), 1.0f );
		}
		scene->addActor( *actor );
		return actor;
	}

	VStrongRef<VPhysXInterface> backEnd;
	VStrongRef<VWorld> world;
	uint64_t clockMs = 0;
};

// The same boxes in a world map and on the layer, both alive for a round.
class FallingScenes {
public:
	FallingScenes( Bench &bench, int bodies ) : bench( bench ) {
		map = bench.NewMap( "/data/Maps/Boxes.vmap" );
		const VStrongRef<VBasicObj> root( map );
		Bench::Body( root, -1, PhysicsType_Static, VVector3nrf( 100, 100, 1 ), PxVec3( 0, 0, -0.5f ) );
		for ( int i = 0; i < bodies; ++i ) {
			Bench::Body( root, i, PhysicsType_Dynamic, VVector3nrf( 1, 1, 1 ), BoxStart( i, bodies ) );
		}
		bench.Deliver();
		scene = bench.LayerScene();
		material = bench.backEnd->GetPhysics()->createMaterial( 0.5f, 0.5f, 0.0f );
		actors.push_back( bench.LayerBox( scene, material, false, PxVec3( 50, 50, 0.5f ), PxVec3( 0, 0, -0.5f ) ) );
		for ( int i = 0; i < bodies; ++i ) {
			actors.push_back( bench.LayerBox( scene, material, true, PxVec3( 0.5f ), BoxStart( i, bodies ) ) );
		}
	}
	~FallingScenes() {
		for ( PxRigidActor *actor : actors ) {
			actor->release();
		}
		material->release();
		scene->release();
		VStrongRef<VBasicObj>( map )->RemoveAllChildren();
		bench.Deliver();
	}
	void EngineFrames( int count ) {
		for ( int frame = 0; frame < count; ++frame ) {
			bench.clockMs += 16;
			bench.world->Update();
		}
	}
	void LayerFrames( int count ) {
		for ( int frame = 0; frame < count; ++frame ) {
			scene->simulate( kStep );
			scene->fetchResults( true );
		}
	}

private:
	Bench &bench;
	VStrongRef<VWorldMap> map;
	PxScene *scene = nullptr;
	PxMaterial *material = nullptr;
	std::vector<PxRigidActor *> actors;
};

// One round: the engine's frames and the layer's in turns of kTurnFrames, the same stretch of
// the fall on each side in each pair of turns, the side that goes first alternating, so that
// a spell of the machine's other load falls on both sides alike.
std::pair<Timed, Timed> FallingRound( Bench &bench, int bodies ) {
	Timed engineTime, layerTime;
	FallingScenes scenes( bench, bodies );
	const auto add = []( Timed &total, const Timed &turn ) {
		total.seconds += turn.seconds;
		total.threadSeconds += turn.threadSeconds;
	};
	for ( int turn = 0; turn * kTurnFrames < kFrames; ++turn ) {
		const auto engine = [&] { add( engineTime, Time( [&] { scenes.EngineFrames( kTurnFrames ); } ) ); };
		const auto layer = [&] { add( layerTime, Time( [&] { scenes.LayerFrames( kTurnFrames ); } ) ); };
		if ( turn % 2 == 0 ) {
			engine();
			layer();
		} else {
			layer();
			engine();
		}
	}
	return { engineTime, layerTime };
}

// The figures of the round with the best ratio: the machine's other load only slows a round
// down. The processor-time ratio is the best of its own; the medians of both ratios over the
// rounds go beside them.
void BM_FallingBoxes( benchmark::State &state ) {
	const int bodies = static_cast<int>( state.range( 0 ) );
	Bench bench;
	double engineSeconds = 0, layerSeconds = 0;
	std::vector<double> ratios, cpuRatios;
	for ( auto _ : state ) {
		for ( int round = 0; round < kRounds; ++round ) {
			const auto [engine, layer] = FallingRound( bench, bodies );
			if ( round == 0 || engine.seconds / layer.seconds < engineSeconds / layerSeconds ) {
				engineSeconds = engine.seconds;
				layerSeconds = layer.seconds;
			}
			ratios.push_back( engine.seconds / layer.seconds );
			cpuRatios.push_back( engine.threadSeconds / layer.threadSeconds );
		}
	}
	state.counters["cpu_ratio"] = *std::min_element( cpuRatios.begin(), cpuRatios.end() );
	state.counters["engine_ms_per_frame"] = engineSeconds * 1e3 / kFrames;
	state.counters["layer_ms_per_frame"] = layerSeconds * 1e3 / kFrames;
	state.counters["ratio"] = engineSeconds / layerSeconds;
	state.counters["engine_us_per_body_frame"] = ( engineSeconds - layerSeconds ) * 1e6 / ( static_cast<double>( kFrames ) * bodies );
	state.counters["ratio_median"] = VGE::Bench::Median( ratios );
	state.counters["cpu_ratio_median"] = VGE::Bench::Median( cpuRatios );
}

void BM_AddSubtree_1000( benchmark::State &state ) {
	Bench bench;
	const VStrongRef<VWorldMap> map = bench.NewMap( "/data/Maps/Live.vmap" );
	const VStrongRef<VBasicObj> root( map );
	Bench::Body( root, -1, PhysicsType_Static, VVector3nrf( 100, 100, 1 ), PxVec3( 0, 0, -0.5f ) );
	bench.Deliver();
	PxScene *sdkScene = VStrongRef<VPhysXScene>( map->GetSceneImpl() )->GetScene();
	PxScene *layerScene = bench.LayerScene();
	double engineSeconds = 0, bodySeconds = 0, layerSeconds = 0;
	for ( auto _ : state ) {
		{
			const Clock::time_point start = Clock::now();
			const VStrongRef<VBasicObj> group( bench.world->GetFactory<VBasicObj>().Create( VTransformObj::ClassId() ) );
			std::vector<VStrongRef<VTransformObj>> objects;
			objects.reserve( kBodies );
			for ( int i = 0; i < kBodies; ++i ) {
				objects.push_back( Bench::Object( group, i, PhysicsType_Dynamic, VVector3nrf( 1, 1, 1 ), BoxStart( i ) ) );
			}
			bench.Deliver(); // the objects' own events, which have nothing to do with their bodies
			const Clock::time_point bodiesStart = Clock::now();
			for ( const VStrongRef<VTransformObj> &object : objects ) {
				object->OnPhysicsChanged( true );
			}
			root->AddChildObj( group );
			for ( int i = 0; i < 16 && sdkScene->getNbActors( PxActorTypeSelectionFlag::eRIGID_DYNAMIC ) != kBodies; ++i ) {
				bench.world->Update();
			}
			const Clock::time_point end = Clock::now();
			engineSeconds += std::chrono::duration<double>( end - start ).count();
			bodySeconds += std::chrono::duration<double>( end - bodiesStart ).count();
			if ( sdkScene->getNbActors( PxActorTypeSelectionFlag::eRIGID_DYNAMIC ) != kBodies ) {
				state.SkipWithError( "the bodies did not join the scene" );
				break;
			}
			bench.Deliver();
			root->RemoveChildObj( group );
			bench.Deliver();
		}
		{
			const Clock::time_point start = Clock::now();
			std::vector<std::pair<PxRigidActor *, PxMaterial *>> made;
			made.reserve( kBodies );
			for ( int i = 0; i < kBodies; ++i ) {
				PxMaterial *material = bench.backEnd->GetPhysics()->createMaterial( 0.5f, 0.5f, 0.0f );
				made.push_back( { bench.LayerBox( layerScene, material, true, PxVec3( 0.5f ), BoxStart( i ) ), material } );
			}
			layerSeconds += Seconds( start );
			for ( auto &[actor, material] : made ) {
				actor->release();
				material->release();
			}
		}
	}
	layerScene->release();
	const double bodies = static_cast<double>( state.iterations() ) * kBodies;
	state.counters["engine_us_per_body"] = bodySeconds * 1e6 / bodies;
	state.counters["layer_us_per_body"] = layerSeconds * 1e6 / bodies;
	state.counters["ratio"] = bodySeconds / layerSeconds;
	state.counters["with_objects_us_per_body"] = engineSeconds * 1e6 / bodies;
}

} // namespace

BENCHMARK( BM_FallingBoxes )->Unit( benchmark::kSecond )->Iterations( 1 )->Arg( 1000 )->Arg( 10000 );
BENCHMARK( BM_AddSubtree_1000 )->Unit( benchmark::kMillisecond )->Iterations( 20 );

int main( int argc, char **argv ) {
	StartCore();
	benchmark::Initialize( &argc, argv );
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	StopCore();
	return 0;
}
