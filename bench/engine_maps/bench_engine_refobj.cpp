// Reference objects: 100 of them instancing one complex object of 1,000 objects (ms to build
// every instance), against 100 CloneTree calls on the same model (the baseline: what a rebuild
// adds to the clone is the difference), and heap bytes per instanced object.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <vector>

#include "engine/scene/vlayerobj.h"
#include "engine/scene/vrefobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"

using namespace VGE;

namespace {

constexpr int kReferences = 100;
// clang-format off
constexpr int64_t kInstancedObjects = 1001;   // the model's copy and its 1,000 objects
// clang-format on

struct Fixture {
	VStrongRef<VWorld> world;
	VStrongRef<VComplexObj> model;
	VStrongRef<VWorldMap> map;
	std::vector<VStrongRef<VRefObj>> references;
};

void Drain( VWorld &world ) {
	for ( int i = 0; i < 64 && world.GetQueuedEventCount() != 0; ++i ) {
		world.Update();
	}
}

// 10 layers of 99 transform objects each: 1,000 objects below the model.
Fixture &Shared() {
	static Fixture fixture = [] {
		Fixture f;
		f.world.Reset( new VWorld( VString( "/tmp/velmor-bench-refobj" ), {}, {} ) );
		f.model.Reset( new VComplexObj( VWeakRef<VWorld>( f.world ), VString( "/data/Helpers/Big.mdl" ) ) );
		for ( int g = 0; g < 10; ++g ) {
			const VStrongRef<VBasicObj> layer = f.model->CreateChildObjByClass( VLayerObj::ClassId() );
			for ( int i = 0; i < 99; ++i ) {
				layer->CreateChildObjByClass( VTransformObj::ClassId() );
			}
		}
		f.map.Reset( new VWorldMap( VWeakRef<VWorld>( f.world ), VString( "/data/Maps/Refs.vmap" ) ) );
		for ( int i = 0; i < kReferences; ++i ) {
			f.references.emplace_back( f.map->CreateChildObjByClass( VRefObj::ClassId() ) );
		}
		Drain( *f.world );
		return f;
	}();
	return fixture;
}

void BM_RefObjBuild_100x1000( benchmark::State &state ) {
	Fixture &f = Shared();
	double bytesPerObject = 0.0;
	for ( auto _ : state ) {
		state.PauseTiming();
		for ( const VStrongRef<VRefObj> &reference : f.references ) {
			reference->SetComplexObj( VStrongRef<VComplexObj>() ).Release();
		}
		Drain( *f.world );
		const size_t before = mallinfo2().uordblks;
		state.ResumeTiming();
		for ( const VStrongRef<VRefObj> &reference : f.references ) {
			reference->SetComplexObj( f.model ).Release();
		}
		state.PauseTiming();
		bytesPerObject = static_cast<double>( mallinfo2().uordblks - before ) / ( kReferences * kInstancedObjects );
		if ( f.references.back()->GetChildCount() != 1 ) {
			state.SkipWithError( "no instance" );
		}
		Drain( *f.world );
		state.ResumeTiming();
	}
	state.SetItemsProcessed( state.iterations() * kReferences * kInstancedObjects );
	state.counters["heap_bytes_per_object"] = bytesPerObject;
}

void BM_CloneTree_100x1000( benchmark::State &state ) {
	Fixture &f = Shared();
	std::vector<VStrongRef<VBasicObj>> clones( kReferences );
	for ( auto _ : state ) {
		for ( VStrongRef<VBasicObj> &clone : clones ) {
			clone = f.model->CloneTree( 0 );
		}
		state.PauseTiming();
		for ( VStrongRef<VBasicObj> &clone : clones ) {
			clone.Release();
		}
		Drain( *f.world );
		state.ResumeTiming();
	}
	state.SetItemsProcessed( state.iterations() * kReferences * kInstancedObjects );
}

} // namespace

BENCHMARK( BM_CloneTree_100x1000 )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_RefObjBuild_100x1000 )->Unit( benchmark::kMillisecond );

BENCHMARK_MAIN();
