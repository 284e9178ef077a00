// Core string hashing, B-tree lookups and string copies, each against a baseline measured in
// the same run; the ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "alloc_hooks.h"
#include "common/ratio_reporter.h"
#include "vcore/containers/vobjbtree.h"
#include "vcore/strings/vstring.h"

using namespace VGE;

namespace {

// Size in bytes, not in text units: Text() holds half as many 2-byte char16_t, 524,288 of them, so
// that the memcpy of kTextBytes ends exactly at the end of both buffers.
constexpr size_t kTextBytes = 1 << 20;
constexpr int kKeyCount = 100000;

// Built on the first call and kept for the whole run. Callers fetch it before their timing loop,
// so the building is not timed, and the fixed seed gives the hash and the memcpy the same letters
// in every run.
const std::vector<char16_t> &Text() {
	static const std::vector<char16_t> text = [] {
		std::vector<char16_t> t( kTextBytes / 2 );
		std::mt19937 random( 1 );
		for ( char16_t &u : t ) {
			u = static_cast<char16_t>( u'a' + random() % 26 );
		}
		return t;
	}();
	return text;
}

void BM_CalcHash64_1MiB( benchmark::State &state ) {
	const std::vector<char16_t> &text = Text();
	for ( auto _ : state ) {
		// The length is passed in char16_t units, while the byte rate below counts two bytes for
		// each.
		benchmark::DoNotOptimize( VString::CalcHash64( static_cast<uint32_t>( text.size() ), text.data() ) );
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() ) * kTextBytes );
}
BENCHMARK( BM_CalcHash64_1MiB );

void BM_Memcpy_1MiB( benchmark::State &state ) {
	const std::vector<char16_t> &text = Text();
	std::vector<char16_t> copy( text.size() );
	for ( auto _ : state ) {
		memcpy( copy.data(), text.data(), kTextBytes );
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() ) * kTextBytes );
}
BENCHMARK( BM_Memcpy_1MiB );

// The index is part of each path, so no two keys are equal and both containers end up with
// kKeyCount entries. For i = 100 the set is 100 % 97 = 3 and the key is
// /data/Textures/set003/tex_000100.png. All keys share their first 18 characters, so a comparison
// from the front has to get past those before it can decide.
const std::vector<VString> &Keys() {
	static const std::vector<VString> keys = [] {
		std::vector<VString> k;
		k.reserve( kKeyCount );
		char path[64];
		for ( int i = 0; i < kKeyCount; ++i ) {
			snprintf( path, sizeof( path ), "/data/Textures/set%03d/tex_%06d.png", i % 97, i );
			k.emplace_back( path );
		}
		// Without the shuffle the keys would go in by ascending index; the fixed seed keeps the
		// order the same from run to run.
		std::shuffle( k.begin(), k.end(), std::mt19937( 2 ) );
		return k;
	}();
	return keys;
}

// Gives std::map the key order of VBTreeKeyOrder, so the baseline does not depend on another
// comparison of VString.
struct KeyLess {
	bool operator()( const VString &a, const VString &b ) const { return VBTreeKeyOrder<VString>::Less( a, b ); }
};

void BM_BTree8_Insert100k( benchmark::State &state ) {
	const std::vector<VString> &keys = Keys();
	for ( auto _ : state ) {
		// Made and destroyed inside the loop, so the time covers freeing the tree as well as
		// filling it; the std::map baseline does the same.
		VObjBTree<VString, int, 8> tree;
		for ( int i = 0; i < kKeyCount; ++i ) {
			tree.Insert( keys[i], i );
		}
		benchmark::DoNotOptimize( tree.GetRoot() );
	}
}
BENCHMARK( BM_BTree8_Insert100k )->Unit( benchmark::kMillisecond );

void BM_StdMap_Insert100k( benchmark::State &state ) {
	const std::vector<VString> &keys = Keys();
	for ( auto _ : state ) {
		std::map<VString, int, KeyLess> map;
		for ( int i = 0; i < kKeyCount; ++i ) {
			map[keys[i]] = i;
		}
		benchmark::DoNotOptimize( map.size() );
	}
}
BENCHMARK( BM_StdMap_Insert100k )->Unit( benchmark::kMillisecond );

void BM_BTree8_Find100k( benchmark::State &state ) {
	const std::vector<VString> &keys = Keys();
	VObjBTree<VString, int, 8> tree;
	for ( int i = 0; i < kKeyCount; ++i ) {
		tree.Insert( keys[i], i );
	}
	// Looks the keys up in the reverse of their insertion order, from a separate vector filled
	// before timing starts.
	std::vector<VString> probes( keys.rbegin(), keys.rend() );
	for ( auto _ : state ) {
		// The values 0 to 99,999 add up to 4,999,950,000, which does not fit in 32 bits.
		int64_t sum = 0;
		for ( const VString &k : probes ) {
			sum += tree.Find( k );
		}
		benchmark::DoNotOptimize( sum );
	}
}
BENCHMARK( BM_BTree8_Find100k )->Unit( benchmark::kMillisecond );

void BM_StdMap_Find100k( benchmark::State &state ) {
	const std::vector<VString> &keys = Keys();
	std::map<VString, int, KeyLess> map;
	for ( int i = 0; i < kKeyCount; ++i ) {
		map[keys[i]] = i;
	}
	std::vector<VString> probes( keys.rbegin(), keys.rend() );
	for ( auto _ : state ) {
		int64_t sum = 0;
		for ( const VString &k : probes ) {
			// Dereferenced without a check against end(), which holds only because every probe was
			// inserted above.
			sum += map.find( k )->second;
		}
		benchmark::DoNotOptimize( sum );
	}
}
BENCHMARK( BM_StdMap_Find100k )->Unit( benchmark::kMillisecond );

void BM_VString_Copy( benchmark::State &state ) {
	const VString source( "/data/Maps/Default.vmap with a name long enough for any small-string buffer" );
	// Read after the source string is built, so its own allocations stay out of the figure; 1,000
	// more allocations over 1,000 iterations would give 1 per copy.
	const int64_t before = alloc_hooks::AllocationCount();
	for ( auto _ : state ) {
		VString copy( source );
		benchmark::DoNotOptimize( copy.GetData() );
	}
	state.counters["allocs_per_copy"] =
		static_cast<double>( alloc_hooks::AllocationCount() - before ) / static_cast<double>( state.iterations() );
}
BENCHMARK( BM_VString_Copy );

// A std::u16string owns its characters, so copying one too long for the internal buffer has to
// allocate.
void BM_U16String_Copy( benchmark::State &state ) {
	const std::u16string source( u"/data/Maps/Default.vmap with a name long enough for any small-string buffer" );
	const int64_t before = alloc_hooks::AllocationCount();
	for ( auto _ : state ) {
		std::u16string copy( source );
		benchmark::DoNotOptimize( copy.data() );
	}
	state.counters["allocs_per_copy"] =
		static_cast<double>( alloc_hooks::AllocationCount() - before ) / static_cast<double>( state.iterations() );
}
BENCHMARK( BM_U16String_Copy );

// The ratios (of CPU times), printed from the same run's figures. CPU time: wall time on a
// shared build machine mostly measures the other jobs.
class RatioReporter : public Bench::RatioReporter {
public:
	RatioReporter() : Bench::RatioReporter( Bench::RunFigure::CpuTime ) {}

	// Call this after the benchmarks have run. Figures are looked up by registered name, so
	// renaming a benchmark function means changing its string here too.
	void PrintRatios() const {
		Ratio( "CalcHash64 time / memcpy time (1 MiB)", "BM_CalcHash64_1MiB", "BM_Memcpy_1MiB" );
		Throughput( "CalcHash64 throughput", "BM_CalcHash64_1MiB" );
		Throughput( "memcpy throughput", "BM_Memcpy_1MiB" );
		Ratio( "VObjBTree<VString,int,8> / std::map insert of 100,000 keys", "BM_BTree8_Insert100k", "BM_StdMap_Insert100k" );
		Ratio( "VObjBTree<VString,int,8> / std::map find of 100,000 keys", "BM_BTree8_Find100k", "BM_StdMap_Find100k" );
	}

private:
	void Ratio( const char *label, const std::string &a, const std::string &b ) const { PrintRatio( 62, label, a, b, 3 ); }
	void Throughput( const char *label, const std::string &name ) const {
		const double seconds = Get( name );
		// Skips the line rather than divide by zero when there is no positive time. The unit is
		// 1e9 bytes: 0.1 ms for the 1,048,576 bytes prints 10.49 GB/s.
		if ( seconds > 0 ) {
			printf( "%-62s %.2f GB/s\n", label, static_cast<double>( kTextBytes ) / seconds / 1e9 );
		}
	}
};

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks( &reporter );
	reporter.PrintRatios();
	benchmark::Shutdown();
	return 0;
}
