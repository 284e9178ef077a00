// Thinning node maps: steep nodes out, short edges collapsed, and the graph's invariants after
// every pass over random grids.
#include <gtest/gtest.h>

#include <cmath>

#include "nodemap_test_util.h"

namespace VGE {
namespace {

using NavTest::GraphIsSound;
using NavTest::ShapeOf;
using NavTest::Soup;
using NavTest::V3;

constexpr float kSlope45 = 0.7853982f;

TEST( PathfindingNodeMapSimplify, NoFlagsChangeNothing ) {
	const Soup soup = NavTest::Grid( 6, 6, 1.0f, 0.3f, 2, []( float x, float ) { return 0.5f * x; } );
	VPathfindingNodeMap map;
	soup.BuildInto( map );
	const NavTest::Shape before = ShapeOf( map );
	map.SimplifyPass( 0, 100.0f, 0.1f, 0.1f );
	EXPECT_TRUE( ShapeOf( map ) == before );
}

// Flag 0x8 at 45 degrees: a floor, a gentle ramp and one whose normal z is 0.7071 on its edges,
// a wall and a face-down triangle. Only the floor and the gentle ramp stay, linked to each other.
TEST( PathfindingNodeMapSimplify, SteepNodesAndTheirLinksGo ) {
	const float s = 0.7071f, t = std::sqrt( 1.0f - s * s );
	Soup soup;
	soup.Add( V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 0 ) );		// floor
	soup.Add( V3( 1, 0, 0 ), V3( 0, 0, 0 ), V3( 0.5f, -1, 0.5f ) ); // a gentle ramp on the floor's edge c0-c1
	soup.Add( V3( 0, 1, 0 ), V3( 1, 0, 0 ), V3( 0.5f + s / std::sqrt( 2.0f ), 0.5f + s / std::sqrt( 2.0f ), t ) ); // normal z 0.7071
	soup.Add( V3( 0, 0, 0 ), V3( 0, 1, 0 ), V3( 0, 0.5f, 1 ) );													   // wall
	soup.Add( V3( 0, 0, 0 ), V3( -1, 0, 0 ), V3( -1, 1, 0 ) ); // facing down, touching a corner
	VPathfindingNodeMap map;
	soup.BuildInto( map );
	ASSERT_EQ( map.GetNodeCount(), 5u );
	map.SimplifyPass( VPathfindingNodeMap::SimplifyRemoveSteep, 0.0f, 0.0f, kSlope45 );
	ASSERT_TRUE( GraphIsSound( map ) );
	VPathfindingNodeMap::Reader reader( map );
	ASSERT_EQ( reader.GetNodeCount(), 2u );
	for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next ) {
		EXPECT_GE( n->value->GetNormal().z, 0.7071068f );
		EXPECT_EQ( n->value->GetLinks().size(), 1u );
	}
}

// Two triangles sharing one short edge (length 1) whose other edges are long: the shared edge's
// two corners lie on the border of the map.
Soup TwoOnAShortEdge() {
	return Soup().Add( V3( 0, 0, 0 ), V3( 0, 1, 0 ), V3( -10, 0.5f, 0 ) ).Add( V3( 0, 1, 0 ), V3( 0, 0, 0 ), V3( 10, 0.5f, 0 ) );
}

TEST( PathfindingNodeMapSimplify, ShortSharedEdge ) {
	struct Row {
		const char *name;
		uint32_t flags;
		float weld;
		uint64_t nodes;
	};
	const Row rows[] = {
		{ "collapse", VPathfindingNodeMap::SimplifyEdgeCollapse, 2.0f, 0 },
		{ "border corners are locked", VPathfindingNodeMap::SimplifyEdgeCollapse | VPathfindingNodeMap::SimplifyPreserveMargins, 2.0f, 2 },
		{ "topology implies margins", VPathfindingNodeMap::SimplifyEdgeCollapse | VPathfindingNodeMap::SimplifyPreserveTopology, 2.0f, 2 },
		{ "exactly the weld distance stays", VPathfindingNodeMap::SimplifyEdgeCollapse, 1.0f, 2 },
		{ "a little shorter collapses", VPathfindingNodeMap::SimplifyEdgeCollapse, 1.0001f, 0 },
		{ "no collapse flag", VPathfindingNodeMap::SimplifyPreserveMargins, 2.0f, 2 },
	};
	for ( const Row &r : rows ) {
		VPathfindingNodeMap map;
		TwoOnAShortEdge().BuildInto( map );
		map.SimplifyPass( r.flags, r.weld, 0.1f, kSlope45 );
		EXPECT_EQ( map.GetNodeCount(), r.nodes ) << r.name;
		EXPECT_TRUE( GraphIsSound( map ) ) << r.name;
	}
}

// A fan of six triangles around a, with the spoke a-v0 short (0.1). Raising v5 tilts F5 (the
// triangle across the short edge from F0) strongly and F4 a little. With 0x4 the tilt of the
// node across the edge does not count; a tilted neighbour elsewhere does.
Soup Fan( float raise ) {
	const float pi = float( M_PI );
	const float angles[6] = { 0.0f, pi / 3, 2 * pi / 3, pi, 4 * pi / 3, -pi / 12 };
	V3 v[6];
	for ( int i = 0; i < 6; ++i ) {
		v[i] = V3( std::cos( angles[i] ), std::sin( angles[i] ), 0.0f );
	}
	v[0] = V3( 0.1f, 0.0f, 0.0f );
	v[5].z = raise;
	const V3 a( 0, 0, 0 );
	Soup soup;
	for ( int i = 0; i < 6; ++i ) {
		soup.Add( a, v[i], v[( i + 1 ) % 6] );
	}
	return soup;
}

TEST( PathfindingNodeMapSimplify, TopologyIgnoresTheNodeAcrossTheEdge ) {
	const uint32_t collapse = VPathfindingNodeMap::SimplifyEdgeCollapse;
	const uint32_t topology = collapse | VPathfindingNodeMap::SimplifyPreserveTopology;
	const uint32_t margins = collapse | VPathfindingNodeMap::SimplifyPreserveMargins;
	const float errorAngle = float( M_PI / 6 ); // 30 degrees
	struct Row {
		const char *name;
		float raise;
		uint32_t flags;
		uint64_t nodes;
	};
	const Row rows[] = {
		{ "flat", 0.0f, topology, 4 },
		{ "only the node across is tilted", 0.26f, topology, 4 },
		{ "a neighbour at the corner is tilted too", 0.81f, topology, 6 },
		{ "margins alone ignore tilt", 0.81f, margins, 4 },
	};
	for ( const Row &r : rows ) {
		VPathfindingNodeMap map;
		Fan( r.raise ).BuildInto( map );
		ASSERT_EQ( map.GetNodeCount(), 6u );
		map.SimplifyPass( r.flags, 0.2f, errorAngle, kSlope45 );
		EXPECT_EQ( map.GetNodeCount(), r.nodes ) << r.name;
		ASSERT_TRUE( GraphIsSound( map ) ) << r.name;
		// the free centre moved onto the locked end of the short edge
		if ( r.nodes == 4 ) {
			VPathfindingNodeMap::Reader reader( map );
			for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next ) {
				EXPECT_EQ( n->value->GetCorner( 0 ), V3( 0.1f, 0, 0 ) ) << r.name;
			}
		}
	}
}

// Random jittered grids, flat and hilly, every flag combination and rising weld distances:
// after every pass the links stay paired, single and never to the node itself, the node count
// never grows, and on flat grids no node turns face down.
TEST( PathfindingNodeMapSimplify, PassesKeepTheGraphSound ) {
	const float welds[] = { 0.3f, 0.8f, 1.5f, 3.0f };
	for ( uint32_t seed = 1; seed <= 3; ++seed ) {
		for ( int hilly = 0; hilly < 2; ++hilly ) {
			// a jitter below 1/6 of the spacing turns no triangle over
			const Soup soup = NavTest::Grid( 12, 10, 1.0f, 0.15f, seed,
				[hilly]( float x, float y ) { return hilly ? 1.5f * std::sin( 0.7f * x ) * std::cos( 0.5f * y ) : 0.0f; } );
			VPathfindingNodeMap built;
			soup.BuildInto( built );
			for ( uint32_t flags = 0; flags < 16; ++flags ) {
				const VStrongRef<VPathfindingNodeMap> map = built.Clone();
				uint64_t count = map->GetNodeCount();
				for ( float weld : welds ) {
					map->SimplifyPass( flags, weld, 0.35f, 0.6f );
					const uint64_t now = map->GetNodeCount();
					ASSERT_LE( now, count ) << "seed " << seed << " flags " << flags << " weld " << weld;
					count = now;
					ASSERT_TRUE( GraphIsSound( *map ) ) << "seed " << seed << " hilly " << hilly << " flags " << flags << " weld " << weld;
					if ( !hilly ) {
						VPathfindingNodeMap::Reader reader( *map );
						for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next ) {
							ASSERT_GE( n->value->GetNormal().z, 0.0f ) << "seed " << seed << " flags " << flags << " weld " << weld;
						}
					}
				}
				if ( ( flags & VPathfindingNodeMap::SimplifyEdgeCollapse ) != 0 && !hilly ) {
					EXPECT_LT( count, built.GetNodeCount() ) << "flags " << flags;
				}
			}
		}
	}
}

} // namespace
} // namespace VGE
