// GetRenderingObjFor for 10,000 resources whose GPU objects are registered and ready, as a frame
// asks for them, in a main context (the record's main slot) and in another context (the
// record's per-context map), against a std::unordered_map lookup of the same keys that also
// hands out a counted reference (goal: ratio 3 or less). Figures are ns per object; the ratios
// are printed at the end.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/ratio_reporter.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/render/vrenderinginterface.h"
#include "engine/world/vworld.h"
#include "vcore/logs/vcore.h"

using namespace VGE;

namespace {

// Times fetching the GPU object of each resource in a main and in a second context, beside a
// hash-map lookup that also copies a counted reference. TheFrame builds the shared state on first
// use: it requests every object, runs the world's queued tasks, checks that all are ready and
// fills the baseline map. The benchmarks then walk the same vector in the same order, so the
// lookup is what differs. main empties that state by hand before it returns.
constexpr int kObjects = 10000;
const std::string kRoot = ( std::filesystem::temp_directory_path() / "velmor-bench-acquisition" ).string();

class Resource : public VRenderingInterface<Resource> {
public:
	// VWorld_Keeper is a virtual base, so this most derived class has to construct it itself.
	explicit Resource( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VRenderingInterface<Resource>( world, RenderingKind_Texture ) {}
};

// A GPU object whose steps succeed at once.
class ReadyObj : public VRenderingObj {
public:
	int OnPreRegister( ContextRef, VGeneralObj * ) override { return StepDone; }
	int OnRegister( ContextRef, VGeneralObj * ) override { return StepRegistered; }
	void OnUpdate( ContextRef, VGeneralObj * ) override {}
	void OnUnregister( ContextRef ) override {}
};

// Null devices are enough here because ReadyObj's steps ignore the context they are given.
class ReadyContext : public VRenderingContext {
public:
	ReadyContext( bool mainContext, VWeakRef<VWorld> world ) : VRenderingContext( mainContext, std::move( world ) ) {}
	uint64_t GetFeatureValue() override { return 0; }
	ID3D11Device *GetDevice() override { return nullptr; }
	ID3D11DeviceContext *GetDeviceContext() override { return nullptr; }
	VStrongRef<VRenderingObj> CreateRenderingObj( uint32_t, VGeneralObj * ) override { return VStrongRef<VRenderingObj>( new ReadyObj() ); }
};

struct Frame {
	VStrongRef<VWorld> world;
	VStrongRef<ReadyContext> main, other;
	std::vector<VStrongRef<Resource>> resources;
	// The keys are raw addresses, valid only while the resources vector holds its references. The
	// values share the other context's objects.
	std::unordered_map<const Resource *, VStrongRef<VRenderingObj>> baseline;
};

Frame &TheFrame() {
	// The static is initialised once, by whichever caller comes first, and the later calls return
	// the same frame.
	static Frame frame = [] {
		StartCore();
		Frame f;
		f.world.Reset( new VWorld( VString( kRoot.c_str() ), {}, {} ) );
		f.main.Reset( new ReadyContext( true, VWeakRef<VWorld>( f.world ) ) );
		f.other.Reset( new ReadyContext( false, VWeakRef<VWorld>( f.world ) ) );
		for ( int i = 0; i < kObjects; ++i ) {
			f.resources.emplace_back( new Resource( VWeakRef<VWorld>( f.world ) ) );
			// These first requests come before any task has run, so their results are ignored.
			// Readiness is checked after the queues are drained.
			f.main->GetRenderingObjFor( f.resources.back() );
			f.other->GetRenderingObjFor( f.resources.back() );
		}
		// This code starts no task processors, so the calling thread runs the worker tasks itself
		// until none is left, and only then the main tasks.
		while ( f.world->RunWorkerTask() ) {
		}
		f.world->RunMainTasks();
		for ( const auto &resource : f.resources ) {
			const VStrongRef<VRenderingObj> object = f.other->GetRenderingObjFor( resource );
			// An object that is not ready would make the benchmarks time something other than a
			// plain lookup, so set-up stops the program instead.
			if ( !object.IsValid() || !f.main->GetRenderingObjFor( resource ).IsValid() ) {
				std::fprintf( stderr, "an object is not ready\n" );
				std::exit( 1 );
			}
			f.baseline.emplace( resource.Get(), object );
		}
		return f;
	}();
	return frame;
}

void Acquire( benchmark::State &state, ReadyContext &context ) {
	Frame &frame = TheFrame();
	for ( auto _ : state ) {
		for ( const VStrongRef<Resource> &resource : frame.resources ) {
			benchmark::DoNotOptimize( context.GetRenderingObjFor( resource ) );
		}
	}
	// The library multiplies the value by the iterations, divides by the time and inverts. With
	// 10,000 objects the value is 1e-5, so an iteration of 200 microseconds gives 0.05, inverted
	// to 20 ns per object.
	state.counters["ns_per_object"] =
		benchmark::Counter( kObjects * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert );
}

void BM_GetRenderingObjFor_MainContext( benchmark::State &state ) {
	// The frame is fetched before the timed loop starts, so building it is never part of the
	// figure.
	Acquire( state, *TheFrame().main );
}

void BM_GetRenderingObjFor_OtherContext( benchmark::State &state ) {
	Acquire( state, *TheFrame().other );
}

void BM_UnorderedMapBaseline_SameKeys( benchmark::State &state ) {
	Frame &frame = TheFrame();
	for ( auto _ : state ) {
		for ( const VStrongRef<Resource> &resource : frame.resources ) {
			const auto found = frame.baseline.find( resource.Get() );
			// The conditional yields a new strong reference, not an alias of the map's own, so the
			// cost of counting up and down is included.
			benchmark::DoNotOptimize( found != frame.baseline.end() ? found->second : VStrongRef<VRenderingObj>() );
		}
	}
	state.counters["ns_per_object"] =
		benchmark::Counter( kObjects * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert );
}

} // namespace

// UseRealTime appends "/real_time" to the reported name, which is why main looks the results up
// with that suffix.
BENCHMARK( BM_GetRenderingObjFor_MainContext )->Unit( benchmark::kMicrosecond )->UseRealTime();
BENCHMARK( BM_GetRenderingObjFor_OtherContext )->Unit( benchmark::kMicrosecond )->UseRealTime();
BENCHMARK( BM_UnorderedMapBaseline_SameKeys )->Unit( benchmark::kMicrosecond )->UseRealTime();

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	Bench::RatioReporter reporter( Bench::RunFigure::RealTime, true );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	reporter.PrintRatio( 84, "GetRenderingObjFor, main context / unordered_map (goal <= 3)", "BM_GetRenderingObjFor_MainContext/real_time",
		"BM_UnorderedMapBaseline_SameKeys/real_time" );
	reporter.PrintRatio( 84, "GetRenderingObjFor, other context / unordered_map (goal <= 3)",
		"BM_GetRenderingObjFor_OtherContext/real_time", "BM_UnorderedMapBaseline_SameKeys/real_time" );
	// The frame is static and would otherwise outlive main. The map goes before the resources
	// whose addresses it uses, and the world goes last. If a filter left out every benchmark, this
	// call builds the frame first.
	Frame &frame = TheFrame();
	frame.baseline.clear();
	frame.resources.clear();
	frame.main.Release();
	frame.other.Release();
	frame.world.Release();
	benchmark::Shutdown();
	return 0;
}
