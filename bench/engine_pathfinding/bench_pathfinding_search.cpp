// The pathfinding test tool's search: one A* query corner to corner over a 20,000-node map (a
// 100 x 100 grid of unit quads, two triangles each, 10% of the cells cut out), against
//   BM_GridAStar        a plain 8-neighbour A* with std::priority_queue over the same 100 x 100
//                       cells (the same cells cut out), Manhattan estimate      goal: ratio <= 4
//   BM_SearchLists      the same search with plain open and closed lists scanned linearly
//                       (reported beside it; it grows with the square of the nodes reached)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <queue>
#include <random>
#include <vector>

#include "common/ratio_reporter.h"
#include "engine/geometry/vpathfindingsearch.h"
#include "engine_pathfinding/pathfinding_list_search.h"
#include "vcore/logs/vcore.h"

using namespace VGE;

namespace {

// Builds one random map, then times the same corner-to-corner query through the engine's node
// search, a list-based search and a plain grid A*, and prints two time ratios. main allocates and
// fills the map before any benchmark runs, because all three reach it through theMap without
// checking the pointer. The grid version reads only the open flags, while the two others search
// the nodes built from those same cells, so the cut-outs agree.
constexpr int kCells = 100;

// clang-format off
struct Map {
	std::vector<bool>		open;          // by cell, row after row
	VPathfindingNodeMap		nodes;
	const VPathfindingNode *start = nullptr;
	const VPathfindingNode *goal = nullptr;
	// clang-format on

	// Cells cut out at random, never the two corners; the first seed that leaves the corners
	// connected is taken.
	void Make() {
		// Seeds count up from 1 and mt19937 gives a fixed sequence for each, so every run settles
		// on the same map. Nothing bounds the loop: it ends only when the probe search finds a
		// path.
		for ( uint32_t seed = 1;; ++seed ) {
			std::mt19937 rng( seed );
			open.assign( kCells * kCells, true );
			// The count advances only when a cell is really cut, so repeated draws and the corners
			// are drawn again and exactly 1,000 distinct cells go.
			for ( int i = 0; i < kCells * kCells / 10; ) {
				const int cell = int( rng() % ( kCells * kCells ) );
				if ( open[cell] && cell != 0 && cell != kCells * kCells - 1 ) {
					open[cell] = false;
					++i;
				}
			}
			std::vector<float> p;
			auto add = [&p]( float x, float y ) { p.insert( p.end(), { x, y, 0.0f } ); };
			for ( int y = 0; y < kCells; ++y ) {
				for ( int x = 0; x < kCells; ++x ) {
					if ( !open[y * kCells + x] ) {
						continue;
					}
					// Both triangles share the diagonal from (x, y) to (x + 1, y + 1) and wind the
					// same way. The 9,000 open cells give 18,000 triangles, or 54,000 points.
					add( float( x ), float( y ) ), add( float( x + 1 ), float( y ) ), add( float( x + 1 ), float( y + 1 ) );
					add( float( x ), float( y ) ), add( float( x + 1 ), float( y + 1 ) ), add( float( x ), float( y + 1 ) );
				}
			}
			nodes.Build( nullptr, 0, p.size() / 3, p.data(), 0.00001f, 0.7853982f );
			VPathfindingNodeMap::Reader reader( nodes );
			start = goal = nullptr;
			for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next ) {
				const VVector3nrf &c = n->value->GetCentroid();
				// Both triangles of a corner cell pass these tests: in cell 0 the centroids are
				// (2/3, 1/3) and (1/3, 2/3). The start keeps the first node listed, the goal the
				// last.
				if ( c.x < 1.0f && c.y < 1.0f && start == nullptr ) {
					start = n->value;
				}
				if ( c.x > kCells - 1 && c.y > kCells - 1 ) {
					goal = n->value;
				}
			}
			VPathfindingSearch probe;
			probe.Begin( start, goal );
			if ( probe.RunToEnd() ) {
				return;
			}
		}
	}
};

// Allocated after StartCore and deleted before StopCore, so the map's engine objects live only
// while the core runs.
Map *theMap = nullptr;

void BM_SearchHeap( benchmark::State &state ) {
	VPathfindingNodeMap::Reader reader( theMap->nodes );
	VPathfindingSearch search;
	for ( auto _ : state ) {
		search.Begin( theMap->start, theMap->goal );
		search.RunToEnd();
		search.ExtractPath();
		benchmark::DoNotOptimize( search.GetPath().data() );
	}
	state.counters["expanded"] = double( search.GetExpansions() );
	state.counters["path"] = double( search.GetPath().size() );
}
BENCHMARK( BM_SearchHeap )->Unit( benchmark::kMicrosecond );

void BM_SearchLists( benchmark::State &state ) {
	VPathfindingNodeMap::Reader reader( theMap->nodes );
	NavTest::ListSearch search;
	for ( auto _ : state ) {
		search.Begin( theMap->start, theMap->goal );
		// The list search is driven in batches until it raises Finished. Success is not tested,
		// since Make kept only a map on which a path was found.
		while ( !( search.flags & VPathfindingSearch::Finished ) ) {
			search.Run( VPathfindingSearch::kBatchSteps );
		}
		search.ExtractPath();
		benchmark::DoNotOptimize( search.path.size() );
	}
	state.counters["expanded"] = double( search.expansions );
}
// Pins the count at three instead of letting the library choose one from the measured time.
BENCHMARK( BM_SearchLists )->Iterations( 3 )->Unit( benchmark::kMicrosecond );

// clang-format off
struct OpenCell {
	// The priority queue pops its greatest element, so the operator below compares in reverse: an
	// entry with f 5 ranks above one with f 7 and comes out first.
	float					f;
	uint32_t				cell;
	// clang-format on
	bool operator<( const OpenCell &o ) const { return f > o.f; }
};

void BM_GridAStar( benchmark::State &state ) {
	const std::vector<bool> &open = theMap->open;
	// g and parent are not cleared between iterations. Their values count only where seen was set
	// in the current round.
	std::vector<float> g( open.size() );
	std::vector<uint32_t> parent( open.size() );
	std::vector<uint8_t> seen( open.size() ), closed( open.size() );
	const uint32_t start = 0, goal = kCells * kCells - 1;
	// Column distance plus row distance. Cell 205 is column 5, row 2, so its estimate to cell 9999
	// is 94 + 97 = 191.
	auto estimate = []( uint32_t a, uint32_t b ) {
		return float( std::abs( int( a % kCells ) - int( b % kCells ) ) + std::abs( int( a / kCells ) - int( b / kCells ) ) );
	};
	uint64_t steps = 0;
	for ( auto _ : state ) {
		std::fill( seen.begin(), seen.end(), 0 );
		std::fill( closed.begin(), closed.end(), 0 );
		std::priority_queue<OpenCell> queue;
		g[start] = 0.0f;
		seen[start] = 1;
		queue.push( { estimate( start, goal ), start } );
		steps = 0;
		while ( !queue.empty() ) {
			const uint32_t x = queue.top().cell;
			queue.pop();
			// An improved cell is pushed again without removing its older entry. The cheapest copy
			// pops first and closes the cell, and the later ones are dropped here.
			if ( closed[x] ) {
				continue;
			}
			closed[x] = 1;
			if ( x == goal ) {
				break;
			}
			++steps;
			const int cx = int( x % kCells ), cy = int( x / kCells );
			for ( int dy = -1; dy <= 1; ++dy ) {
				for ( int dx = -1; dx <= 1; ++dx ) {
					const int nx = cx + dx, ny = cy + dy;
					// The bounds must be tested before the index is formed: column -1 would
					// otherwise land on the last cell of the row above.
					if ( ( dx == 0 && dy == 0 ) || nx < 0 || ny < 0 || nx >= kCells || ny >= kCells ) {
						continue;
					}
					const uint32_t y = uint32_t( ny * kCells + nx );
					if ( !open[y] || closed[y] ) {
						continue;
					}
					const float cost = g[x] + ( dx != 0 && dy != 0 ? 1.41421356f : 1.0f );
					// seen is tested first because g may still hold a cost from an earlier
					// iteration.
					if ( !seen[y] || cost < g[y] ) {
						seen[y] = 1;
						g[y] = cost;
						parent[y] = x;
						queue.push( { cost + estimate( y, goal ), y } );
					}
				}
			}
		}
		std::vector<uint32_t> path;
		// Follows the parents back from the goal and leaves the start out. It ends only if the
		// goal was reached in this round.
		for ( uint32_t at = goal; at != start; at = parent[at] ) {
			path.push_back( at );
		}
		benchmark::DoNotOptimize( path.data() );
	}
	state.counters["expanded"] = double( steps );
}
BENCHMARK( BM_GridAStar )->Unit( benchmark::kMicrosecond );

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	StartCore();
	theMap = new Map;
	theMap->Make();
	printf( "map: %llu nodes\n", static_cast<unsigned long long>( theMap->nodes.GetNodeCount() ) );
	Bench::RatioReporter reporter( Bench::RunFigure::RealTime, true );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	reporter.PrintRatio( 40, "search (heap) / 8-neighbour grid A*:", "BM_SearchHeap", "BM_GridAStar" );
	reporter.PrintRatio( 40, "search (lists) / 8-neighbour grid A*:", "BM_SearchLists", "BM_GridAStar", 0 );
	delete theMap;
	StopCore();
	return 0;
}
