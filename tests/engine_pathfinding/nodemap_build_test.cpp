// Building a node map from a triangle soup, ray picks, positions and step costs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "nodemap_test_util.h"
#include "vcore/geometry/vgeometry.h"

namespace VGE {
namespace {

using NavTest::GraphIsSound;
using NavTest::NodeAt;
using NavTest::Soup;
using NavTest::V3;

const V3 kA[3] = { V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 0 ) };
const V3 kFar[3] = { V3( 5, 5, 0 ), V3( 6, 5, 0 ), V3( 5, 6, 0 ) };

TEST( PathfindingLinkKind, FromMarksAndEdgeCorners ) {
	struct Row {
		bool m0, m1, m2;
		uint32_t kind;
	};
	const Row rows[] = { { true, true, false, 3 }, { true, true, true, 3 }, { true, false, true, 5 }, { true, false, false, 0 },
		{ false, true, true, 4 }, { false, true, false, 1 }, { false, false, true, 2 }, { false, false, false, VPathfindingLink::NoKind } };
	for ( const Row &r : rows ) {
		EXPECT_EQ( VPathfindingLink::MakeKind( r.m0, r.m1, r.m2 ), r.kind ) << r.m0 << r.m1 << r.m2;
	}
	EXPECT_EQ( VPathfindingLink::EdgeOf( 1, 2 ), 4u );
	EXPECT_EQ( VPathfindingLink::EdgeOf( 0, 1 ), 3u );
	EXPECT_EQ( VPathfindingLink::EdgeOf( 2, 0 ), 5u );
	EXPECT_EQ( VPathfindingLink::SharedCorner( 3, 4 ), 1u );
	EXPECT_EQ( VPathfindingLink::SharedCorner( 5, 4 ), 2u );
	EXPECT_EQ( VPathfindingLink::SharedCorner( 3, 5 ), 0u );
}

// B's corners are either a corner of A (0-2) or a far point (-1); each side's kind names its
// own corners.
TEST( PathfindingNodeMapBuild, LinkKindsThroughTrianglePairs ) {
	struct Row {
		int b[3];
		uint32_t kindA, kindB;
	};
	const Row rows[] = {
		{ { 0, -1, -1 }, 0, 0 },
		{ { -1, 1, -1 }, 1, 1 },
		{ { -1, -1, 2 }, 2, 2 },
		{ { 1, 0, -1 }, 3, 3 },
		{ { -1, 2, 1 }, 4, 4 },
		{ { 0, -1, 2 }, 5, 5 },
		{ { 2, 0, -1 }, 5, 3 },
		{ { -1, 0, 1 }, 3, 4 },
		{ { 1, -1, 2 }, 4, 5 },
		{ { 0, 1, 2 }, 3, 3 },
		{ { 1, 2, 0 }, 3, 3 },
		{ { 2, 1, -1 }, 4, 3 },
	};
	for ( const Row &r : rows ) {
		V3 b[3];
		for ( int i = 0; i < 3; ++i ) {
			b[i] = r.b[i] >= 0 ? kA[r.b[i]] : kFar[i];
		}
		Soup soup;
		soup.Add( kA[0], kA[1], kA[2] ).Add( b[0], b[1], b[2] );
		VPathfindingNodeMap map;
		soup.BuildInto( map );
		ASSERT_TRUE( GraphIsSound( map ) );
		VPathfindingNodeMap::Reader reader( map );
		ASSERT_EQ( reader.GetNodeCount(), 2u );
		const VPathfindingNode *a = NodeAt( reader, kA[0] );
		const VPathfindingNode *other =
			reader.GetNodes().GetFirst()->value == a ? reader.GetNodes().GetLast()->value : reader.GetNodes().GetFirst()->value;
		if ( r.b[0] == 0 ) { // both start at kA[0]: tell them apart by their second corner
			a = reader.GetNodes().GetFirst()->value->GetCorner( 1 ) == kA[1] ? reader.GetNodes().GetFirst()->value
																			 : reader.GetNodes().GetLast()->value;
			other = a == reader.GetNodes().GetFirst()->value ? reader.GetNodes().GetLast()->value : reader.GetNodes().GetFirst()->value;
		}
		ASSERT_EQ( a->GetLinks().size(), 1u );
		ASSERT_EQ( other->GetLinks().size(), 1u );
		EXPECT_EQ( a->GetLinks().front().kind, r.kindA ) << r.b[0] << "," << r.b[1] << "," << r.b[2];
		EXPECT_EQ( other->GetLinks().front().kind, r.kindB ) << r.b[0] << "," << r.b[1] << "," << r.b[2];
	}
}

TEST( PathfindingNodeMapBuild, DerivedPointsAndNodesWithoutNeighbours ) {
	Soup soup;
	soup.Add( V3( 0, 0, 0 ), V3( 2, 0, 0 ), V3( 0, 2, 0 ) ).Add( V3( 9, 9, 1 ), V3( 11, 9, 1 ), V3( 9, 11, 1 ) );
	VPathfindingNodeMap map;
	soup.BuildInto( map );
	VPathfindingNodeMap::Reader reader( map );
	const VPathfindingNode *n = NodeAt( reader, V3( 0, 0, 0 ) );
	ASSERT_NE( n, nullptr );
	EXPECT_EQ( n->GetPoint( 3 ), V3( 1, 0, 0 ) );
	EXPECT_EQ( n->GetPoint( 4 ), V3( 1, 1, 0 ) );
	EXPECT_EQ( n->GetPoint( 5 ), V3( 0, 1, 0 ) );
	EXPECT_NEAR( n->GetCentroid().x, 2.0f / 3.0f, 1e-6f );
	EXPECT_NEAR( n->GetNormal().z, 1.0f, 1e-6f );
	for ( auto *e = reader.GetNodes().GetFirst(); e != nullptr; e = e->next ) {
		EXPECT_EQ( e->value->GetLinks().size(), 0u );
	}
}

TEST( PathfindingNodeMapBuild, DegenerateAndTrailingVertices ) {
	const V3 p( 1, 1, 1 ), q( 2, 1, 1 ), r( 1, 2, 1 );
	struct Row {
		Soup soup;
		uint64_t vertices; // passed to Build
		uint64_t nodes;
	};
	const Row rows[] = {
		{ Soup().Add( p, p, p ), 3, 0 }, // three equal corners: no node
		{ Soup().Add( p, p, q ), 3, 1 }, // two equal corners: a node
		{ Soup().Add( p, p, p ).Add( p, q, r ), 6, 1 },
		{ Soup().Add( p, q, r ).Add( q, p, V3( 1, 0, 1 ) ), 5, 1 }, // the second triangle is cut off
		{ Soup().Add( p, q, r ).Add( q, p, V3( 1, 0, 1 ) ), 7, 2 }, // a vertex past the last triangle is ignored
	};
	for ( const Row &row : rows ) {
		std::vector<float> p = row.soup.p;
		p.resize( row.vertices * 3, 0.0f );
		VPathfindingNodeMap map;
		map.Build( nullptr, 0, row.vertices, p.data(), 0.00001f, 0.7853982f );
		EXPECT_EQ( map.GetNodeCount(), row.nodes ) << row.vertices;
		EXPECT_TRUE( GraphIsSound( map ) );
		uint64_t count = 99;
		VSharedArray<V3> positions;
		ASSERT_TRUE( map.GetPositions( count, positions ) );
		EXPECT_EQ( count, row.nodes * 3 );
	}
}

// Flag 0x2 at 45 degrees keeps a triangle whose normal's z is at least cos 45 degrees.
TEST( PathfindingNodeMapBuild, WalkableOnlyKeepsGentleSlopes ) {
	const float maxSlope = float( M_PI / 4.0 );
	struct Row {
		const char *name;
		V3 c[3];
		bool kept;
	};
	const float s = 0.7071f, t = std::sqrt( 1.0f - 0.7071f * 0.7071f );
	const Row rows[] = {
		{ "flat", { V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 0 ) }, true },
		{ "45 degrees", { V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 1 ) }, true },
		{ "z 0.7071", { V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, s, t ) }, false },
		{ "vertical", { V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 0, 1 ) }, false },
		{ "facing down", { V3( 0, 0, 0 ), V3( 0, 1, 0 ), V3( 1, 0, 0 ) }, false },
	};
	for ( const Row &r : rows ) {
		const float z = CalcTriangleNormal( r.c[0], r.c[1], r.c[2] ).z;
		VPathfindingNodeMap walkable, all;
		Soup().Add( r.c[0], r.c[1], r.c[2] ).BuildInto( walkable, VPathfindingNodeMap::BuildWalkableOnly, maxSlope );
		Soup().Add( r.c[0], r.c[1], r.c[2] ).BuildInto( all, 0, maxSlope );
		EXPECT_EQ( walkable.GetNodeCount(), r.kept ? 1u : 0u ) << r.name << " normal z " << z;
		EXPECT_EQ( all.GetNodeCount(), 1u ) << r.name;
	}
	// the 45-degree row sits on the limit itself: its normal's z is cos 45 degrees in single precision
	EXPECT_NEAR( CalcTriangleNormal( rows[1].c[0], rows[1].c[1], rows[1].c[2] ).z, 0.7071068f, 1e-7f );
}

// Tiles are 1 wide along x over [0, 32] and the tolerance spans more than two of them: only
// nodes in the same or neighbouring tiles link. Every triangle stands in a plane x = const, so
// all its corners share one tile column; y and z stay inside [0, 1].
TEST( PathfindingNodeMapBuild, TilesBoundTheMatching ) {
	auto wall = []( float x ) { return std::array<V3, 3>{ V3( x, 0, 0 ), V3( x, 1, 0 ), V3( x, 0, 1 ) }; };
	const float xs[] = { 0.0f, 2.0f, 29.9f, 30.5f, 32.0f };
	Soup soup;
	for ( float x : xs ) {
		const auto w = wall( x );
		soup.Add( w[0], w[1], w[2] );
	}
	VPathfindingNodeMap map;
	soup.BuildInto( map, 0, 0.0f, 2.5f );
	ASSERT_TRUE( GraphIsSound( map ) );
	VPathfindingNodeMap::Reader reader( map );
	auto linked = [&]( float x, float y ) {
		return NodeAt( reader, V3( x, 0, 0 ) )->FindLinkTo( NodeAt( reader, V3( y, 0, 0 ) ) ) != nullptr;
	};
	EXPECT_TRUE( linked( 0.0f, 2.0f ) );   // the minimum lands in tile 31, next to tile 30
	EXPECT_TRUE( linked( 32.0f, 30.5f ) ); // the maximum lands in tile 0, next to tiles 1 and 2
	EXPECT_TRUE( linked( 29.9f, 30.5f ) );
	EXPECT_FALSE( linked( 32.0f, 29.9f ) ); // within tolerance, but tiles 0 and 2-3 are not neighbours
	EXPECT_FALSE( linked( 2.0f, 29.9f ) );
}

// All triangles share one x: that axis has no extent and uses tile 0.
TEST( PathfindingNodeMapBuild, AxisWithoutExtentUsesOneTile ) {
	Soup soup;
	for ( int i = 0; i < 40; ++i ) {
		const float y = float( i );
		soup.Add( V3( 5, y, 0 ), V3( 5, y + 1, 0 ), V3( 5, y, 1 ) ).Add( V3( 5, y + 1, 0 ), V3( 5, y + 1, 1 ), V3( 5, y, 1 ) );
	}
	VPathfindingNodeMap map;
	soup.BuildInto( map );
	ASSERT_EQ( map.GetNodeCount(), 80u );
	ASSERT_TRUE( GraphIsSound( map ) );
	VPathfindingNodeMap::Reader reader( map );
	const VPathfindingNode *first = NodeAt( reader, V3( 5, 0, 0 ) );
	const VPathfindingNode *second = NodeAt( reader, V3( 5, 1, 0 ), V3( 5, 1, 1 ) );
	ASSERT_NE( first->FindLinkTo( second ), nullptr );
	EXPECT_EQ( first->FindLinkTo( second )->kind, 4u ); // first's edge c1-c2 is second's c2-c0
	EXPECT_EQ( second->FindLinkTo( first )->kind, 5u );
}

TEST( PathfindingNodeMapBuild, EmptyInputEmptiesTheMapAndSaysSo ) {
	VPathfindingNodeMap map;
	Soup().Add( kA[0], kA[1], kA[2] ).BuildInto( map );
	ASSERT_EQ( map.GetNodeCount(), 1u );
	VProgressInterface progress;
	progress.SetDeterminate( true );
	progress.SetFraction( 0.5f );
	progress.SetSecondFraction( 0.5f );
	map.Build( &progress, 0, 0, nullptr, 0.0001f, 0.0f );
	EXPECT_EQ( map.GetNodeCount(), 0u );
	EXPECT_TRUE( progress.GetText() == VString( "Building node map for 0 vertices." ) );
	// the build's first phase pulses and starts its measures afresh
	EXPECT_FALSE( progress.IsDeterminate() );
	EXPECT_EQ( progress.GetFraction(), 0.0f );
	EXPECT_EQ( progress.GetSecondFraction(), 0.0f );
	const float one[9] = { 0, 0, 0, 1, 0, 0, 0, 1, 0 };
	map.Build( &progress, 0, 3, nullptr, 0.0001f, 0.0f ); // no array: empty as well
	EXPECT_EQ( map.GetNodeCount(), 0u );
	map.Build( &progress, 0, 3, one, 0.0001f, 0.0f );
	EXPECT_EQ( map.GetNodeCount(), 1u );
	EXPECT_TRUE( progress.GetText() == VString( "Remove duplicate nodes." ) );
	EXPECT_FALSE( progress.IsDeterminate() );
}

TEST( PathfindingNodeMapBuild, CancelBeforeTheStartLeavesNoNodes ) {
	const Soup soup = NavTest::Grid( 10, 10, 1.0f, 0.0f, 1, []( float, float ) { return 0.0f; } );
	VProgressInterface progress;
	progress.RequestCancel();
	VPathfindingNodeMap map;
	soup.BuildInto( map, 0, 0.7853982f, 0.00001f, &progress );
	EXPECT_EQ( map.GetNodeCount(), 0u );
}

// A regular grid: every inner triangle has three edge neighbours and corner neighbours around.
TEST( PathfindingNodeMapBuild, GridLinksEdgesAndCorners ) {
	const Soup soup = NavTest::Grid( 6, 5, 2.0f, 0.3f, 7, []( float x, float y ) { return 0.1f * x + 0.05f * y; } );
	VPathfindingNodeMap map;
	soup.BuildInto( map );
	ASSERT_EQ( map.GetNodeCount(), 60u );
	ASSERT_TRUE( GraphIsSound( map ) );
	VPathfindingNodeMap::Reader reader( map );
	uint64_t edgeLinks = 0, cornerLinks = 0;
	for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next ) {
		for ( const VPathfindingLink &l : n->value->GetLinks() ) {
			( VPathfindingLink::IsEdge( l.kind ) ? edgeLinks : cornerLinks ) += 1;
		}
	}
	// interior edges: 5*5 vertical + 6*4 horizontal + 30 diagonals, two links each
	EXPECT_EQ( edgeLinks, 2u * ( 5 * 5 + 6 * 4 + 30 ) );
	EXPECT_GT( cornerLinks, 0u );
}

TEST( PathfindingNodeMapRayCast, PicksTheNearestCrossingInFront ) {
	const V3 floor[3] = { V3( -5, -5, 0 ), V3( 5, -5, 0 ), V3( 0, 5, 0 ) };
	const V3 ceiling[3] = { V3( -5, -5, 3 ), V3( 0, 5, 3 ), V3( 5, -5, 3 ) };
	VPathfindingNodeMap both, floorOnly;
	Soup().Add( floor[0], floor[1], floor[2] ).Add( ceiling[0], ceiling[1], ceiling[2] ).BuildInto( both );
	Soup().Add( floor[0], floor[1], floor[2] ).BuildInto( floorOnly );
	struct Row {
		VPathfindingNodeMap *map;
		V3 origin, direction;
		float hitZ; // NAN: no node
	};
	const Row rows[] = {
		{ &both, V3( 0, 0, 1 ), V3( 0, 0, 1 ), 3.0f },		// ceiling in front, floor behind
		{ &both, V3( 0, 0, 1 ), V3( 0, 0, -1 ), 0.0f },		// floor in front, ceiling behind
		{ &both, V3( 0, 0, 10 ), V3( 0, 0, -2 ), 3.0f },	// both in front: the nearer
		{ &floorOnly, V3( 0, 0, 5 ), V3( 0, 0, 1 ), 0.0f }, // only a crossing behind
		{ &both, V3( 50, 0, 1 ), V3( 0, 0, 1 ), NAN },		// a miss
	};
	for ( const Row &r : rows ) {
		V3 hit( 7, 7, 7 );
		const VPathfindingNode *node = r.map->RayCast( r.origin, r.direction, hit );
		if ( std::isnan( r.hitZ ) ) {
			EXPECT_EQ( node, nullptr );
			EXPECT_EQ( hit, r.origin );
			continue;
		}
		ASSERT_NE( node, nullptr ) << r.origin.z << " " << r.direction.z;
		EXPECT_NEAR( hit.z, r.hitZ, 1e-5f );
		EXPECT_NEAR( hit.x, r.origin.x, 1e-5f );
		EXPECT_NEAR( node->GetCorner( 0 ).z, r.hitZ, 1e-5f );
	}
	// both behind: the first crossing in list order
	V3 hit;
	const VPathfindingNode *node = both.RayCast( V3( 0, 0, 9 ), V3( 0, 0, 1 ), hit );
	VPathfindingNodeMap::Reader reader( both );
	EXPECT_EQ( node, reader.GetNodes().GetFirst()->value );
}

TEST( PathfindingNodeMapQueries, PositionsAndLinkPointDistances ) {
	Soup soup;
	soup.Add( V3( 0, 0, 0 ), V3( 2, 0, 0 ), V3( 0, 2, 0 ) ).Add( V3( 2, 0, 0 ), V3( 2, 2, 0 ), V3( 0, 2, 0 ) );
	VPathfindingNodeMap map;
	soup.BuildInto( map );
	uint64_t count = 0;
	VSharedArray<V3> positions;
	ASSERT_TRUE( map.GetPositions( count, positions ) );
	ASSERT_EQ( count, 6u );
	VPathfindingNodeMap::Reader reader( map );
	uint64_t i = 0;
	for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next, i += 3 ) {
		for ( uint32_t k = 0; k < 3; ++k ) {
			EXPECT_EQ( positions.Get()[i + k], n->value->GetCorner( k ) );
		}
	}
	const VPathfindingNode *a = NodeAt( reader, V3( 0, 0, 0 ) );
	const VPathfindingNode *b = NodeAt( reader, V3( 2, 0, 0 ) );
	const VPathfindingLink *ab = a->FindLinkTo( b );
	const VPathfindingLink *ba = b->FindLinkTo( a );
	ASSERT_NE( ab, nullptr );
	EXPECT_EQ( ab->kind, 4u );
	// centroid to centroid, centroid to the shared edge's midpoint, midpoint to centroid, and 0
	const V3 ca = a->GetCentroid(), cb = b->GetCentroid(), mid( 1, 1, 0 );
	EXPECT_FLOAT_EQ( VPathfindingNodeMap::GetLinkPointDistance( nullptr, a, nullptr, b ), ( cb - ca ).Length() );
	EXPECT_FLOAT_EQ( VPathfindingNodeMap::GetLinkPointDistance( nullptr, a, ab, b ), ( mid - ca ).Length() );
	EXPECT_FLOAT_EQ( VPathfindingNodeMap::GetLinkPointDistance( ba, b, nullptr, b ), ( cb - mid ).Length() );
	EXPECT_FLOAT_EQ( VPathfindingNodeMap::GetLinkPointDistance( ab, a, ab, b ), 0.0f );
}

} // namespace
} // namespace VGE
