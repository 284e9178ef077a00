// Navigation node maps on a 200 x 200 m terrain made from a 100 x 100 height grid (19,602
// triangles):
//   BM_BuildNodeMap           Build with the engine's tolerance of 0.00001
//   BM_LinkExactCorners       baseline: the same triangles linked through a std::unordered_map of
//                             exact corner positions (the same links and kinds, no tiles)
//   BM_SimplifyPass/w         one pass with flags 0x1 | 0x2 at weld distance w on a fresh copy
//   BM_PathSearchNodeMap      A* across edge links with GetLinkPointDistance steps and the
//                             Manhattan estimate, on the map after the pass at w = 10
//   BM_PathSearchGrid         baseline: 8-neighbour A* on the height grid, the same estimate
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/geometry/vpathfindingnodemap.h"

using namespace VGE;

namespace {

constexpr int kGrid = 100;
// The grid has 99 steps a side, so neighbouring points lie 200 / 99, about 2.02 m, apart.
constexpr float kSize = 200.0f;
constexpr float kTolerance = 0.00001f;
constexpr float kSlope = 0.7853982f;
constexpr int kSearches = 10000;

// clang-format off
struct Terrain {
	std::vector<VVector3nrf> grid;       // kGrid x kGrid heights as positions
	std::vector<float> soup;             // three positions a triangle
	// Counts triangle corners, not distinct positions: 19,602 triangles give 58,806, while the
	// grid has only 10,000 points.
	uint64_t vertices = 0;
};
// clang-format on

const Terrain &TheTerrain() {
	static const Terrain terrain = [] {
		Terrain t;
		// The fixed seed repeats the same terrain on every run with the same standard library,
		// which keeps node and link counters comparable between runs.
		std::mt19937 rng( 42 );
		std::uniform_real_distribution<float> noise( -0.3f, 0.3f );
		const float step = kSize / float( kGrid - 1 );
		t.grid.resize( kGrid * kGrid );
		for ( int y = 0; y < kGrid; ++y ) {
			for ( int x = 0; x < kGrid; ++x ) {
				const float px = x * step, py = y * step;
				t.grid[y * kGrid + x] = VVector3nrf( px, py, 8.0f * std::sin( px / 23.0f ) * std::cos( py / 31.0f ) + noise( rng ) );
			}
		}
		// Copies the grid position unchanged, so corners that meet have identical bits.
		// BM_LinkExactCorners depends on this, since it has no tolerance.
		auto add = [&]( const VVector3nrf &v ) { t.soup.insert( t.soup.end(), { v.x, v.y, v.z } ); };
		for ( int y = 0; y + 1 < kGrid; ++y ) {
			for ( int x = 0; x + 1 < kGrid; ++x ) {
				const VVector3nrf &a = t.grid[y * kGrid + x], &b = t.grid[y * kGrid + x + 1];
				const VVector3nrf &c = t.grid[( y + 1 ) * kGrid + x + 1], &d = t.grid[( y + 1 ) * kGrid + x];
				// Both triangles keep the diagonal a-c and the same winding, counter-clockwise in
				// x and y. An interior grid point is therefore a corner of six triangles.
				add( a ), add( b ), add( c );
				add( a ), add( c ), add( d );
			}
		}
		t.vertices = t.soup.size() / 3;
		return t;
	}();
	return terrain;
}

// Built on first use and kept until the process ends. The map is shared by several benchmarks, so
// a caller that wants to change it must work on a Clone, as SimplifiedMap and BM_SimplifyPass do.
VPathfindingNodeMap &BuiltMap() {
	static VPathfindingNodeMap *map = [] {
		VPathfindingNodeMap *m = new VPathfindingNodeMap;
		m->Build( nullptr, 0, TheTerrain().vertices, TheTerrain().soup.data(), kTolerance, kSlope );
		return m;
	}();
	return *map;
}

VStrongRef<VPathfindingNodeMap> &SimplifiedMap() {
	static VStrongRef<VPathfindingNodeMap> map = [] {
		VStrongRef<VPathfindingNodeMap> m = BuiltMap().Clone();
		m->SimplifyPass( VPathfindingNodeMap::SimplifyEdgeCollapse | VPathfindingNodeMap::SimplifyPreserveMargins, 10.0f, 0.0f, kSlope );
		return m;
	}();
	return map;
}

void BM_BuildNodeMap( benchmark::State &state ) {
	const Terrain &t = TheTerrain();
	VPathfindingNodeMap map;
	VProgressInterface progress;
	for ( auto _ : state ) {
		// Argument 0 passes no progress object and argument 1 passes one, so the two results show
		// what progress reporting costs. The map is reused, so from the second iteration on Build
		// starts from a map that already holds nodes.
		map.Build( state.range( 0 ) ? &progress : nullptr, 0, t.vertices, t.soup.data(), kTolerance, kSlope );
	}
	state.counters["nodes"] = double( map.GetNodeCount() );
}
BENCHMARK( BM_BuildNodeMap )->ArgName( "progress" )->Arg( 0 )->Arg( 1 )->Unit( benchmark::kMillisecond );

// Baseline: corners keyed by their exact bits; every pair of triangles with a common corner
// gets the kinds of its exact corner matches, in per-node vectors.
struct ExactKey {
	uint32_t bits[3];
	// Compares bits, not float values: 0.0 and -0.0 would be different keys. Corners copied from
	// one grid point always match.
	bool operator==( const ExactKey &o ) const { return std::memcmp( bits, o.bits, sizeof( bits ) ) == 0; }
};
struct ExactKeyHash {
	size_t operator()( const ExactKey &k ) const {
		return size_t( k.bits[0] ) * 73856093u ^ size_t( k.bits[1] ) * 19349663u ^ size_t( k.bits[2] ) * 83492791u;
	}
};
struct PlainLink {
	uint32_t target;
	uint32_t kind;
};

void BM_LinkExactCorners( benchmark::State &state ) {
	const Terrain &t = TheTerrain();
	const uint32_t triangles = uint32_t( t.vertices / 3 );
	auto corner = [&]( uint32_t tri, int c ) {
		return VVector3nrf( t.soup[9 * tri + 3 * c], t.soup[9 * tri + 3 * c + 1], t.soup[9 * tri + 3 * c + 2] );
	};
	uint64_t linkCount = 0;
	for ( auto _ : state ) {
		std::unordered_map<ExactKey, std::vector<uint32_t>, ExactKeyHash> corners;
		// One bucket per triangle corner is an upper bound on the distinct keys, so the table
		// never rehashes while it is filled.
		corners.reserve( triangles * 3 );
		for ( uint32_t i = 0; i < triangles; ++i ) {
			for ( int c = 0; c < 3; ++c ) {
				ExactKey key;
				std::memcpy( key.bits, &t.soup[9 * i + 3 * c], 12 );
				corners[key].push_back( i );
			}
		}
		std::vector<std::vector<PlainLink>> links( triangles );
		std::vector<uint32_t> candidates;
		linkCount = 0;
		for ( uint32_t i = 0; i < triangles; ++i ) {
			candidates.clear();
			for ( int c = 0; c < 3; ++c ) {
				ExactKey key;
				std::memcpy( key.bits, &t.soup[9 * i + 3 * c], 12 );
				for ( uint32_t j : corners[key] ) {
					// Taking only later triangles leaves out the triangle itself and visits each
					// pair once; both directions are linked below.
					if ( j > i ) {
						candidates.push_back( j );
					}
				}
			}
			// Triangles with a common edge are found once at each of its two corners. Without
			// removing the duplicates such a pair would be linked twice.
			std::sort( candidates.begin(), candidates.end() );
			candidates.erase( std::unique( candidates.begin(), candidates.end() ), candidates.end() );
			for ( uint32_t j : candidates ) {
				// Marks which corners of each triangle are shared. Triangles 0 (a, b, c) and 1 (a,
				// c, d) share a and c, so mi becomes 1, 0, 1 and mj becomes 1, 1, 0: the same edge
				// has a different kind on each side.
				bool mi[3] = {}, mj[3] = {};
				for ( int a = 0; a < 3; ++a ) {
					for ( int b = 0; b < 3; ++b ) {
						if ( corner( i, a ) == corner( j, b ) ) {
							mi[a] = mj[b] = true;
						}
					}
				}
				links[i].push_back( { j, VPathfindingLink::MakeKind( mi[0], mi[1], mi[2] ) } );
				links[j].push_back( { i, VPathfindingLink::MakeKind( mj[0], mj[1], mj[2] ) } );
				// Counts directed links, two per pair. The count is reset in each iteration, so
				// the counter reports one run and not the sum.
				linkCount += 2;
			}
		}
		benchmark::DoNotOptimize( links.data() );
	}
	state.counters["links"] = double( linkCount );
}
BENCHMARK( BM_LinkExactCorners )->Unit( benchmark::kMillisecond );

void BM_SimplifyPass( benchmark::State &state ) {
	const float weld = float( state.range( 0 ) );
	const uint64_t before = BuiltMap().GetNodeCount();
	uint64_t after = 0;
	for ( auto _ : state ) {
		// The pass changes its map, so each iteration needs a fresh clone. Cloning, counting and
		// releasing happen while the timer is paused, which leaves only SimplifyPass in the
		// result.
		state.PauseTiming();
		VStrongRef<VPathfindingNodeMap> map = BuiltMap().Clone();
		state.ResumeTiming();
		map->SimplifyPass( VPathfindingNodeMap::SimplifyEdgeCollapse | VPathfindingNodeMap::SimplifyPreserveMargins, weld, 0.0f, kSlope );
		state.PauseTiming();
		after = map->GetNodeCount();
		map.Release();
		state.ResumeTiming();
	}
	state.counters["nodes_before"] = double( before );
	state.counters["nodes_after"] = double( after );
}
BENCHMARK( BM_SimplifyPass )->ArgName( "weld" )->Arg( 10 )->Arg( 20 )->Arg( 30 )->Arg( 40 )->Unit( benchmark::kMillisecond );

// ---- path searches ----------------------------------------------------------------------------

float Manhattan( const VVector3nrf &a, const VVector3nrf &b ) {
	return std::fabs( a.x - b.x ) + std::fabs( a.y - b.y ) + std::fabs( a.z - b.z );
}

struct OpenEntry {
	float f;
	uint32_t index;
	// Reversed on purpose: std::priority_queue puts the largest entry on top, and this order makes
	// that the one with the smallest f.
	bool operator<( const OpenEntry &o ) const { return f > o.f; }
};

// The search the editor's test tool runs: node to node across edge links, each step costed
// from the point where the path entered a node to the point where it leaves it, the rest
// estimated from the crossing point to the goal's centroid.
class NodeMapSearch {
public:
	// Numbers the nodes in list order so that the search state can live in flat arrays. The search
	// keeps raw node pointers, so the map must stay alive and unchanged as long as the search is
	// used.
	explicit NodeMapSearch( const VPathfindingNodeMap::Reader &reader ) {
		for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next ) {
			index[n->value] = uint32_t( nodes.size() );
			nodes.push_back( n->value );
		}
		g.resize( nodes.size() );
		entry.resize( nodes.size() );
		stamp.resize( nodes.size(), 0 );
		closed.resize( nodes.size(), 0 );
	}

	// Path length from start's centroid to goal's centroid, or -1 when the goal cannot be reached.
	float Run( uint32_t start, uint32_t goal ) {
		// Starting a new generation invalidates the state of all earlier searches without clearing
		// the arrays. The first search runs as 1, so the initial zeros mean untouched and not
		// closed.
		++generation;
		std::priority_queue<OpenEntry> open;
		const VVector3nrf target = nodes[goal]->GetCentroid();
		Touch( start );
		g[start] = 0.0f;
		open.push( { Manhattan( nodes[start]->GetCentroid(), target ), start } );
		while ( !open.empty() ) {
			const uint32_t x = open.top().index;
			open.pop();
			// A node is pushed again whenever a cheaper way to it is found, and the older entries
			// stay in the queue. The first one popped closes the node; the rest are dropped here.
			if ( closed[x] == generation ) {
				continue;
			}
			closed[x] = generation;
			const VPathfindingNode *node = nodes[x];
			if ( x == goal ) {
				// g[x] reaches only to the point where the path entered the goal, so the last leg
				// to the centroid is added here. The goal is tested when popped, not when pushed,
				// so a cheaper entry can still replace an earlier one.
				return g[x] + VPathfindingNodeMap::GetLinkPointDistance( entry[x], node, nullptr, node );
			}
			for ( const VPathfindingLink &l : node->GetLinks() ) {
				if ( !VPathfindingLink::IsEdge( l.kind ) ) {
					continue;
				}
				// The result of find is used unchecked: every link target must be in the node list
				// that the constructor read.
				const uint32_t y = index.find( l.target )->second;
				if ( closed[y] == generation ) {
					continue;
				}
				const float cost = g[x] + VPathfindingNodeMap::GetLinkPointDistance( entry[x], node, &l, l.target );
				// Must come before the comparison, or g[y] could still hold a cost from an earlier
				// search and reject this path.
				Touch( y );
				if ( cost < g[y] ) {
					g[y] = cost;
					// Stores the neighbour's own link back to this node, because the next step is
					// measured inside the neighbour, from the side where the path came in. A null
					// entry marks the start node, whose path begins at the centroid.
					entry[y] = l.target->FindLinkTo( node );
					open.push( { cost + Manhattan( node->GetPoint( l.kind ), target ), y } );
				}
			}
		}
		return -1.0f;
	}

	uint32_t Size() const { return uint32_t( nodes.size() ); }

private:
	// Resets a node the first time the current search reaches it and leaves it alone afterwards,
	// so a search pays only for the nodes it meets.
	void Touch( uint32_t i ) {
		if ( stamp[i] != generation ) {
			stamp[i] = generation;
			g[i] = INFINITY;
			entry[i] = nullptr;
		}
	}

	std::unordered_map<const VPathfindingNode *, uint32_t> index;
	std::vector<const VPathfindingNode *> nodes;
	std::vector<float> g;
	std::vector<const VPathfindingLink *> entry;
	std::vector<uint32_t> stamp, closed;
	uint32_t generation = 0;
};

void BM_PathSearchNodeMap( benchmark::State &state ) {
	// The declaration order matters: locals are destroyed in reverse, so the search and the reader
	// go before this reference to the map.
	VStrongRef<VPathfindingNodeMap> map = SimplifiedMap();
	VPathfindingNodeMap::Reader reader( *map );
	NodeMapSearch search( reader );
	std::mt19937 rng( 7 );
	std::uniform_int_distribution<uint32_t> pick( 0, search.Size() - 1 );
	// The pairs are drawn before timing starts. With kSearches iterations each pair is searched
	// once, and the reported time is per search.
	std::vector<std::pair<uint32_t, uint32_t>> pairs( kSearches );
	for ( auto &p : pairs ) {
		p = { pick( rng ), pick( rng ) };
	}
	size_t i = 0, found = 0;
	for ( auto _ : state ) {
		const auto &p = pairs[i++ % pairs.size()];
		const float length = search.Run( p.first, p.second );
		found += length >= 0.0f;
		benchmark::DoNotOptimize( length );
	}
	state.counters["nodes"] = double( search.Size() );
	// The share of searches that reached their goal; the maximum avoids a division by zero when no
	// iteration ran.
	state.counters["found"] = double( found ) / double( std::max<size_t>( i, 1 ) );
}
BENCHMARK( BM_PathSearchNodeMap )->Iterations( kSearches )->Unit( benchmark::kMicrosecond );

void BM_PathSearchGrid( benchmark::State &state ) {
	const std::vector<VVector3nrf> &grid = TheTerrain().grid;
	const uint32_t cells = uint32_t( grid.size() );
	std::vector<float> g( cells );
	std::vector<uint32_t> stamp( cells, 0 ), closed( cells, 0 );
	uint32_t generation = 0;
	// Same seed as the node map search but a different index range, so the two benchmarks do not
	// connect the same places. Only their average times compare.
	std::mt19937 rng( 7 );
	std::uniform_int_distribution<uint32_t> pick( 0, cells - 1 );
	std::vector<std::pair<uint32_t, uint32_t>> pairs( kSearches );
	for ( auto &p : pairs ) {
		p = { pick( rng ), pick( rng ) };
	}
	size_t i = 0;
	for ( auto _ : state ) {
		const auto &p = pairs[i++ % pairs.size()];
		++generation;
		std::priority_queue<OpenEntry> open;
		const VVector3nrf target = grid[p.second];
		stamp[p.first] = generation;
		g[p.first] = 0.0f;
		open.push( { Manhattan( grid[p.first], target ), p.first } );
		float length = -1.0f;
		while ( !open.empty() ) {
			const uint32_t x = open.top().index;
			open.pop();
			if ( closed[x] == generation ) {
				continue;
			}
			closed[x] = generation;
			if ( x == p.second ) {
				length = g[x];
				break;
			}
			// Undoes the row-major index: 4217 is column 17, row 42. The signed type lets the test
			// below see -1 at the border.
			const int cx = int( x % kGrid ), cy = int( x / kGrid );
			for ( int dy = -1; dy <= 1; ++dy ) {
				for ( int dx = -1; dx <= 1; ++dx ) {
					const int nx = cx + dx, ny = cy + dy;
					// The column test is needed even where the index would stay inside the array:
					// stepping right from column 99 would land on column 0 of the next row.
					if ( ( dx == 0 && dy == 0 ) || nx < 0 || ny < 0 || nx >= kGrid || ny >= kGrid ) {
						continue;
					}
					const uint32_t y = uint32_t( ny * kGrid + nx );
					if ( closed[y] == generation ) {
						continue;
					}
					const float cost = g[x] + ( grid[y] - grid[x] ).Length();
					// An old stamp means g[y] belongs to an earlier search, so it is overwritten
					// whatever its value. This does the work of Touch in NodeMapSearch.
					if ( stamp[y] != generation || cost < g[y] ) {
						stamp[y] = generation;
						g[y] = cost;
						open.push( { cost + Manhattan( grid[y], target ), y } );
					}
				}
			}
		}
		benchmark::DoNotOptimize( length );
	}
	state.counters["cells"] = double( cells );
}
BENCHMARK( BM_PathSearchGrid )->Iterations( kSearches )->Unit( benchmark::kMicrosecond );

} // namespace

BENCHMARK_MAIN();
