// The A* search over node maps built from hand-made triangles: paths, outcomes and step limits
// worked out by hand, and the heap against the plain open and closed lists on random grids.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "engine/geometry/vpathfindingsearch.h"
#include "nodemap_test_util.h"
#include "pathfinding_list_search.h"

namespace VGE::NavTest {
namespace {

// Four triangles in a row on z = 0, each sharing an edge with the next; the first and the third
// (and the second and the fourth) touch at one corner only.
Soup Strip() {
	const V3 b0( 0, 0, 0 ), b1( 1, 0, 0 ), b2( 2, 0, 0 ), t0( 0, 1, 0 ), t1( 1, 1, 0 ), t2( 2, 1, 0 );
	return Soup().Add( b0, b1, t0 ).Add( b1, t1, t0 ).Add( b1, b2, t1 ).Add( b2, t2, t1 );
}

std::vector<const VPathfindingNode *> PathNodes( const VPathfindingSearch &search ) {
	std::vector<const VPathfindingNode *> nodes;
	for ( const VPathfindingSearch::Record &r : search.GetPath() ) {
		nodes.push_back( r.node );
	}
	return nodes;
}

TEST( PathfindingSearch, FollowsSharedEdgesAlongAStrip ) {
	VPathfindingNodeMap map;
	Strip().BuildInto( map );
	VPathfindingNodeMap::Reader reader( map );
	const VPathfindingNode *n0 = NodeAt( reader, V3( 0, 0, 0 ) ), *n1 = NodeAt( reader, V3( 1, 0, 0 ), V3( 1, 1, 0 ) ),
						   *n2 = NodeAt( reader, V3( 1, 0, 0 ), V3( 2, 0, 0 ) ), *n3 = NodeAt( reader, V3( 2, 0, 0 ) );
	ASSERT_TRUE( n0 && n1 && n2 && n3 );

	VPathfindingSearch search;
	search.Begin( n0, n3 );
	EXPECT_EQ( search.GetFlags(), uint32_t( VPathfindingSearch::Started ) );
	EXPECT_TRUE( search.RunToEnd() );
	EXPECT_EQ( search.GetFlags(), 7u );
	EXPECT_EQ( search.GetExpansions(), 3u );
	search.ExtractPath();
	EXPECT_EQ( PathNodes( search ), ( std::vector<const VPathfindingNode *>{ n0, n1, n2, n3 } ) );
	// Each later record is entered through the edge it shares with the one before, and costs
	// the walk from the centroid through the midpoints; its estimate runs from the parent's entry.
	const auto &path = search.GetPath();
	EXPECT_EQ( path[0].entry, nullptr );
	EXPECT_FLOAT_EQ( path[0].h, VPathfindingSearch::Manhattan( n0->GetCentroid(), n3->GetCentroid() ) );
	const V3 m01( 0.5f, 0.5f, 0 ), m12( 1, 0.5f, 0 ), m23( 1.5f, 0.5f, 0 );
	EXPECT_EQ( VPathfindingSearch::EntryPoint( path[1] ), m01 );
	EXPECT_EQ( VPathfindingSearch::EntryPoint( path[2] ), m12 );
	EXPECT_EQ( VPathfindingSearch::EntryPoint( path[3] ), m23 );
	const float g1 = ( m01 - n0->GetCentroid() ).Length();
	EXPECT_FLOAT_EQ( path[1].g, g1 );
	EXPECT_FLOAT_EQ( path[2].g, g1 + 0.5f );
	EXPECT_FLOAT_EQ( path[3].g, g1 + 1.0f );
	EXPECT_FLOAT_EQ( path[2].h, VPathfindingSearch::Manhattan( n3->GetCentroid(), m01 ) );
	EXPECT_FLOAT_EQ( path[3].f, path[3].g + path[3].h );
	// A finished search does nothing more.
	EXPECT_TRUE( search.Run( 10 ) );
	EXPECT_EQ( search.GetExpansions(), 3u );
}

TEST( PathfindingSearch, OutcomesAtTheEdges ) {
	VPathfindingNodeMap strip;
	Strip().BuildInto( strip );
	VPathfindingNodeMap::Reader reader( strip );
	const VPathfindingNode *n0 = NodeAt( reader, V3( 0, 0, 0 ) ), *n1 = NodeAt( reader, V3( 1, 0, 0 ), V3( 1, 1, 0 ) ),
						   *n3 = NodeAt( reader, V3( 2, 0, 0 ) );
	VPathfindingSearch search;

	// start and goal on one triangle: reached at the first step, one record
	search.Begin( n1, n1 );
	EXPECT_TRUE( search.Run( 1 ) );
	EXPECT_EQ( search.GetExpansions(), 0u );
	search.ExtractPath();
	EXPECT_EQ( PathNodes( search ), std::vector<const VPathfindingNode *>{ n1 } );

	// no step allowed: nothing expanded, no current record, an empty path, not finished
	search.Begin( n0, n3 );
	EXPECT_FALSE( search.Run( 0 ) );
	EXPECT_EQ( search.GetFlags(), uint32_t( VPathfindingSearch::Started ) );
	search.ExtractPath();
	EXPECT_TRUE( search.GetPath().empty() );

	// two steps: a partial path up to the last expanded record, and the rest when run on
	search.Begin( n0, n3 );
	EXPECT_FALSE( search.Run( 2 ) );
	EXPECT_FALSE( search.IsFinished() );
	search.ExtractPath();
	EXPECT_EQ( PathNodes( search ), ( std::vector<const VPathfindingNode *>{ n0, n1 } ) );
	EXPECT_TRUE( search.Run( 2 ) );

	// two triangles meeting at a corner only are not neighbours
	VPathfindingNodeMap corner;
	Soup().Add( V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 0 ) ).Add( V3( 1, 0, 0 ), V3( 2, 0, 0 ), V3( 2, 1, 0 ) ).BuildInto( corner );
	VPathfindingNodeMap::Reader cornerReader( corner );
	const VPathfindingNode *a = NodeAt( cornerReader, V3( 0, 0, 0 ) ), *b = NodeAt( cornerReader, V3( 1, 0, 0 ), V3( 2, 0, 0 ) );
	ASSERT_TRUE( a && b );
	ASSERT_NE( a->FindLinkTo( b ), nullptr ); // linked, through the corner
	search.Begin( a, b );
	EXPECT_FALSE( search.RunToEnd() );
	EXPECT_EQ( search.GetFlags(), 3u );
	EXPECT_EQ( search.GetCurrent(), nullptr );
	search.ExtractPath();
	EXPECT_TRUE( search.GetPath().empty() );
}

// A ring of eight cells (two triangles each) around a hole; start in the left cell, goal in the
// right one. With thin top rows the walk over the top is shorter and the search goes there; with
// a tall top row it goes under the hole. The node sequences were worked out from the rules by
// hand (entry points, midpoint steps, the Manhattan estimate from the parent's entry point).
TEST( PathfindingSearch, TakesTheRouteTheEstimateLeadsTo ) {
	using Cell = std::pair<std::pair<int, int>, int>; // (column, row), first or second triangle
	const struct {
		std::vector<float> ys;
		std::vector<Cell> expected;
	} cases[] = {
		{ { 0, 2, 3, 3.5f }, { { { 0, 1 }, 0 }, { { 0, 1 }, 1 }, { { 0, 2 }, 0 }, { { 1, 2 }, 1 }, { { 1, 2 }, 0 }, { { 2, 2 }, 1 },
								 { { 2, 2 }, 0 }, { { 2, 1 }, 1 } } },
		{ { 0, 1.2f, 2.2f, 4 }, { { { 0, 1 }, 0 }, { { 0, 0 }, 1 }, { { 0, 0 }, 0 }, { { 1, 0 }, 1 }, { { 1, 0 }, 0 }, { { 2, 0 }, 1 },
									{ { 2, 1 }, 0 }, { { 2, 1 }, 1 } } },
	};
	for ( const auto &c : cases ) {
		auto at = [&]( int x, int y ) { return V3( float( x ), c.ys[size_t( y )], 0 ); };
		Soup soup;
		for ( int cy = 0; cy < 3; ++cy ) {
			for ( int cx = 0; cx < 3; ++cx ) {
				if ( cx == 1 && cy == 1 ) {
					continue;
				}
				soup.Add( at( cx, cy ), at( cx + 1, cy ), at( cx + 1, cy + 1 ) )
					.Add( at( cx, cy ), at( cx + 1, cy + 1 ), at( cx, cy + 1 ) );
			}
		}
		VPathfindingNodeMap map;
		soup.BuildInto( map );
		VPathfindingNodeMap::Reader reader( map );
		auto node = [&]( const Cell &cell ) {
			const auto [x, y] = cell.first;
			return NodeAt( reader, at( x, y ), cell.second == 0 ? at( x + 1, y ) : at( x + 1, y + 1 ) );
		};
		std::vector<const VPathfindingNode *> expected;
		for ( const Cell &cell : c.expected ) {
			expected.push_back( node( cell ) );
			ASSERT_NE( expected.back(), nullptr );
		}
		VPathfindingSearch search;
		search.Begin( expected.front(), expected.back() );
		EXPECT_TRUE( search.RunToEnd() );
		search.ExtractPath();
		EXPECT_EQ( PathNodes( search ), expected ) << "top row from y = " << c.ys[2];
	}
}

// The heap against the plain lists on jittered grids with cells cut out, from random starts to
// random goals, limited and unlimited: the same path, flags and number of expansions.
TEST( PathfindingSearch, HeapMatchesThePlainLists ) {
	std::mt19937 rng( 1234 );
	for ( int round = 0; round < 1000; ++round ) {
		const int cols = 3 + int( rng() % 8 ), rows = 3 + int( rng() % 8 );
		// a third of the grids regular and flat: many equal f, so the order of opening decides
		const bool regular = round % 3 == 0;
		Soup grid = Grid( cols, rows, 1.0f, regular ? 0.0f : 0.3f, uint32_t( rng() ),
			[regular]( float x, float y ) { return regular ? 0.0f : 0.1f * x * y; } );
		Soup soup;
		for ( size_t t = 0; t + 9 <= grid.p.size(); t += 9 ) {
			if ( rng() % 10 == 0 ) {
				continue; // a hole
			}
			soup.p.insert( soup.p.end(), grid.p.begin() + std::ptrdiff_t( t ), grid.p.begin() + std::ptrdiff_t( t + 9 ) );
		}
		VPathfindingNodeMap map;
		soup.BuildInto( map );
		VPathfindingNodeMap::Reader reader( map );
		std::vector<const VPathfindingNode *> nodes;
		for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next ) {
			nodes.push_back( n->value );
		}
		if ( nodes.empty() ) {
			continue;
		}
		const VPathfindingNode *start = nodes[rng() % nodes.size()], *goal = nodes[rng() % nodes.size()];
		const uint64_t limit = rng() % 4 == 0 ? rng() % 40 : UINT64_MAX;
		VPathfindingSearch heap;
		ListSearch lists;
		heap.Begin( start, goal );
		lists.Begin( start, goal );
		if ( limit == UINT64_MAX ) {
			heap.RunToEnd();
			while ( !( lists.flags & VPathfindingSearch::Finished ) ) {
				lists.Run( VPathfindingSearch::kBatchSteps );
			}
		} else {
			heap.Run( limit );
			lists.Run( limit );
		}
		heap.ExtractPath();
		lists.ExtractPath();
		ASSERT_EQ( heap.GetFlags(), lists.flags ) << "round " << round;
		ASSERT_EQ( heap.GetExpansions(), lists.expansions ) << "round " << round;
		ASSERT_EQ( PathNodes( heap ), lists.PathNodes() ) << "round " << round;
	}
}

// Whatever frees nodes raises the change count, so a node kept across a released hold can be
// known to be stale.
TEST( PathfindingSearch, NodeMapChangesAreCounted ) {
	VPathfindingNodeMap map;
	uint64_t count = map.GetChangeCount();
	Strip().BuildInto( map );
	EXPECT_GT( map.GetChangeCount(), count );
	count = map.GetChangeCount();
	map.SimplifyPass( VPathfindingNodeMap::SimplifyEdgeCollapse, 0.1f, 0.2f, 0.7f );
	EXPECT_GT( map.GetChangeCount(), count );
	count = map.GetChangeCount();
	{
		VPathfindingNodeMap::Reader reader( map );
		EXPECT_EQ( map.GetChangeCount(), count ); // reading changes nothing
	}
	map.Build( nullptr, 0, 0, nullptr, 0.0001f, 0.0f ); // the object's reset
	EXPECT_GT( map.GetChangeCount(), count );
}

} // namespace
} // namespace VGE::NavTest
