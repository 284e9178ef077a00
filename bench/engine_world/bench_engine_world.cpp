// VWorld::Update delivering 1,000 queued world events, and 10,000 registry lookups by path
// against std::unordered_map lookups of the same strings; the ratio is printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/ratio_reporter.h"
#include "engine/world/vworld.h"
#include "engine/world/vworld_keeper.h"
#include "engine/world/vworld_object.h"

using namespace VGE;

namespace {

// The event case posts through a keeper and times only the world's update. The two lookup cases
// fill their tables before timing starts and then walk the same generated paths in the same order,
// so their figures can be compared. Results reach the summary by benchmark name, so renaming a
// benchmark function means changing the matching string in PrintSummary too.
constexpr uint64_t kBenchEvent = 0xBE7C0001;
constexpr int kQueuedEvents = 1000;
constexpr int kResources = 10000;

// Loading does nothing here, so filling the registry reads no texture data.
class BenchRes : public VGeneralObj, public VWorld_Keeper {
public:
	BenchRes( VWeakRef<VWorld> world, VString key ) : VWorld_Keeper( std::move( world ) ), key( std::move( key ) ) {}
	void LoadFromFile() {}
	VString key;
};

// World and registry are one object; Res() picks out the registry base for Load and Find.
class BenchWorld : public VWorld, public VWorld_Object<BenchRes> {
public:
	BenchWorld() : VWorld( VString( "/tmp/velmor-bench-root" ), {}, {} ) {}
	VWorld_Object<BenchRes> &Res() { return *this; }
};

void BM_WorldUpdate_1000QueuedEvents( benchmark::State &state ) {
	const VStrongRef<VWorld> world( new VWorld( VString( "/tmp/velmor-bench-root" ), {}, {} ) );
	int delivered = 0;
	world->Connect( kBenchEvent, VEventCallback( [&delivered]( VStrongRef<VEventData> ) { ++delivered; } ) );
	const VWorld_Keeper keeper{ VWeakRef<VWorld>( world ) };
	for ( auto _ : state ) {
		// Posting 1,000 events, with an allocation for each, stays outside the measured time.
		state.PauseTiming();
		for ( int i = 0; i < kQueuedEvents; ++i ) {
			keeper.PostWorldEvent( kBenchEvent, VStrongRef<VEventData>( new VEventData() ) );
		}
		state.ResumeTiming();
		world->Update();
	}
	// Only the total is checked, after the loop: 3 iterations must have delivered 3,000 events.
	if ( delivered != kQueuedEvents * static_cast<int>( state.iterations() ) ) {
		state.SkipWithError( "events were lost" );
	}
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() ) * kQueuedEvents );
}
BENCHMARK( BM_WorldUpdate_1000QueuedEvents )->Unit( benchmark::kMicrosecond );

std::vector<std::string> PathsUtf8() {
	std::vector<std::string> paths;
	char path[96];
	for ( int i = 0; i < kResources; ++i ) {
		// The index keeps every path unique while the folders repeat after 37: i = 40 gives
		// /data/Textures/set03/texture_00040.dds.
		snprintf( path, sizeof( path ), "/data/Textures/set%02d/texture_%05d.dds", i % 37, i );
		paths.push_back( path );
	}
	return paths;
}

void BM_RegistryFind_10000( benchmark::State &state ) {
	const VStrongRef<BenchWorld> world( new BenchWorld() );
	std::vector<VString> keys;
	// These strong references keep every loaded resource alive through the timed lookups.
	std::vector<VStrongRef<BenchRes>> held;
	for ( const std::string &path : PathsUtf8() ) {
		keys.push_back( VString( path.c_str() ) );
		held.push_back( world->Res().Load( keys.back(), LoadFlag_KeepPresent, VWorld_Object<BenchRes>::Completion() ) );
	}
	for ( auto _ : state ) {
		for ( const VString &key : keys ) {
			benchmark::DoNotOptimize( world->Res().Find( key, 0, VWorld_Object<BenchRes>::Completion() ) );
		}
	}
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() ) * kResources );
}
BENCHMARK( BM_RegistryFind_10000 )->Unit( benchmark::kMicrosecond );

void BM_UnorderedMapFind_10000( benchmark::State &state ) {
	std::unordered_map<std::u16string, std::shared_ptr<int>> map;
	std::vector<std::u16string> keys;
	for ( const std::string &path : PathsUtf8() ) {
		// Each char is widened to one 16-bit unit, which is correct only because the paths are
		// plain ASCII.
		keys.emplace_back( path.begin(), path.end() );
		map.emplace( keys.back(), std::make_shared<int>( 0 ) );
	}
	for ( auto _ : state ) {
		for ( const std::u16string &key : keys ) {
			auto found = map.find( key );
			// Yields a shared_ptr copy rather than a bare iterator, so a hit also pays for
			// reference counting.
			benchmark::DoNotOptimize( found != map.end() ? found->second : std::shared_ptr<int>() );
		}
	}
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() ) * kResources );
}
BENCHMARK( BM_UnorderedMapFind_10000 )->Unit( benchmark::kMicrosecond );

// The ratio (of CPU times), printed from the same run's figures.
class RatioReporter : public Bench::RatioReporter {
public:
	RatioReporter() : Bench::RatioReporter( Bench::RunFigure::CpuTime ) {}
	void PrintSummary() const {
		const double update = Get( "BM_WorldUpdate_1000QueuedEvents" );
		if ( update > 0 ) {
			// The figure covers one whole update, not one event; seconds become microseconds, so
			// 0.00025 prints as 250.0 us.
			printf( "%-62s %.1f us\n", "VWorld::Update with 1,000 queued events", update * 1e6 );
		}
		PrintRatio( 62, "registry Find / std::unordered_map find (10,000 paths)", "BM_RegistryFind_10000", "BM_UnorderedMapFind_10000" );
	}
};

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks( &reporter );
	// Must follow the run, since it reads the figures the reporter gathered during it.
	reporter.PrintSummary();
	benchmark::Shutdown();
	return 0;
}
