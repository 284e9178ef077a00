// Scene-tree costs, each measured against a baseline in the same run:
//  - UpdateWorldMatrices of 100,000 transform objects (branching 3, depth 10) after the root
//    moved, per object, against a plain loop of as many 4x4 multiplies;
//  - creating and destroying 100,000 child objects, per object;
//  - posting an object event and delivering it at the next update, per event.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/base/veventids.h"
#include "engine/scene/vtransformobj.h"
#include "engine/world/vworld.h"

using namespace VGE;

namespace {

constexpr int kObjects = 100000;

VStrongRef<VWorld> MakeWorld() {
	return VStrongRef<VWorld>( new VWorld( VString( "/tmp/velmor-bench-root" ), {}, {} ) );
}

// Breadth first, three children per object, until the tree holds kObjects (depth 10).
VStrongRef<VBasicObj> BuildTree( const VStrongRef<VWorld> &world ) {
	VStrongRef<VBasicObj> root( world->GetFactory<VBasicObj>().Create( VTransformObj::ClassId() ) );
	std::vector<VStrongRef<VBasicObj>> level{ root };
	int count = 1;
	VMatrixT4nrf step;
	step.Translate( VVector3nrf( 0.5f, 0.25f, 0.125f ) );
	while ( count < kObjects ) {
		std::vector<VStrongRef<VBasicObj>> next;
		for ( const auto &parent : level ) {
			for ( int i = 0; i < 3 && count < kObjects; ++i, ++count ) {
				const VStrongRef<VBasicObj> child = parent->CreateChildObjByClass( VTransformObj::ClassId() );
				VStrongRef<VTransformObj>( child )->SetTransformMatrix( step );
				next.push_back( child );
			}
		}
		level.swap( next );
	}
	world->Update(); // the creation events
	root->UpdateWorldMatrices();
	return root;
}

void BM_UpdateWorldMatricesAfterRootMove( benchmark::State &state ) {
	const VStrongRef<VWorld> world = MakeWorld();
	const VStrongRef<VBasicObj> root = BuildTree( world );
	const VStrongRef<VTransformObj> mover( root );
	VMatrixT4nrf moved;
	float x = 0.0f;
	for ( auto _ : state ) {
		moved.m[12] = ( x += 1.0f );
		mover->SetTransformMatrix( moved );
		root->UpdateWorldMatrices();
	}
	state.counters["seconds_per_object"] =
		benchmark::Counter( kObjects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert );
	world->Update();
}

// The same number of world-matrix products, one after another into a flat array.
void BM_PlainMatrixMultiplies( benchmark::State &state ) {
	std::vector<VMatrixT4nrf> locals( kObjects ), worlds( kObjects );
	VMatrixT4nrf parent;
	parent.Translate( VVector3nrf( 1, 2, 3 ) );
	for ( auto &m : locals ) {
		m.Translate( VVector3nrf( 0.5f, 0.25f, 0.125f ) );
	}
	for ( auto _ : state ) {
		parent.m[12] += 1.0f;
		for ( int i = 0; i < kObjects; ++i ) {
			parent.Multiply( worlds[i], locals[i] );
		}
		benchmark::DoNotOptimize( worlds.data() );
		benchmark::ClobberMemory();
	}
	state.counters["seconds_per_object"] =
		benchmark::Counter( kObjects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert );
}

void BM_CreateAndDestroyChildren( benchmark::State &state ) {
	const VStrongRef<VWorld> world = MakeWorld();
	const VStrongRef<VBasicObj> root( world->GetFactory<VBasicObj>().Create( VTransformObj::ClassId() ) );
	for ( auto _ : state ) {
		for ( int i = 0; i < kObjects; ++i ) {
			root->CreateChildObjByClass( VTransformObj::ClassId() );
		}
		root->RemoveAllChildren();
		state.PauseTiming();
		world->Update(); // drops the queued events, and with them the last traces of the children
		state.ResumeTiming();
	}
	state.counters["seconds_per_object"] =
		benchmark::Counter( kObjects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert );
}

void BM_PostAndDeliverObjectEvent( benchmark::State &state ) {
	const VStrongRef<VWorld> world = MakeWorld();
	const VStrongRef<VBasicObj> root( world->GetFactory<VBasicObj>().Create( VTransformObj::ClassId() ) );
	const VStrongRef<VBasicObj> child = root->CreateChildObjByClass( VTransformObj::ClassId() );
	uint64_t delivered = 0;
	root->VEventHandler::Connect( EventId_ObjChanged, VEventCallback( [&delivered]( VStrongRef<VEventData> ) { ++delivered; } ) );
	world->Update();
	for ( auto _ : state ) {
		for ( int i = 0; i < 1000; ++i ) {
			child->NotifyChanged();
		}
		while ( world->GetQueuedEventCount() != 0 ) {
			world->Update();
		}
	}
	benchmark::DoNotOptimize( delivered );
	state.SetItemsProcessed( state.iterations() * 1000 );
}

} // namespace

BENCHMARK( BM_PlainMatrixMultiplies )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_UpdateWorldMatricesAfterRootMove )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_CreateAndDestroyChildren )->Unit( benchmark::kMillisecond )->Iterations( 5 );
BENCHMARK( BM_PostAndDeliverObjectEvent )->Unit( benchmark::kMicrosecond );

BENCHMARK_MAIN();
