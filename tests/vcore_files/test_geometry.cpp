/*
 * Exercises triangle, ray and box geometry, from the basic predicates up to cutting one triangle
 * list with another. Triangle lists carry the results: the split and append calls add records to
 * an output list, while the cut rewrites its target list in place. Splitting must preserve area,
 * so the summed area of a list is the recurring check, backed by corner, winding and bounds
 * checks. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "vcore/geometry/vgeometry.h"

using namespace VGE;

namespace {

using V3 = VVector3nrf;

float ListArea( const VPathTriangleList &list ) {
	float sum = 0;
	for ( const VPathTriangle *t = list.first; t; t = t->next )
		sum += TriangleArea( t->p[0], t->p[1], t->p[2] );
	return sum;
}

// Checks one way only: each wanted corner must lie within 1e-5 of some corner of t. That suffices
// when the wanted corners are well apart, since each then needs a corner of its own.
bool SameTriangle( const VPathTriangle &t, const V3 &a, const V3 &b, const V3 &c ) {
	// Same corner set, whatever the orientation chosen.
	const V3 want[3] = { a, b, c };
	for ( const V3 &w : want ) {
		bool found = false;
		for ( const V3 &p : t.p )
			found = found || ( p - w ).Length() < 1e-5f;
		if ( !found )
			return false;
	}
	return true;
}

} // namespace

TEST( Geometry, NormalsWellFormednessAndTangents ) {
	const V3 o( 0, 0, 0 ), x( 1, 0, 0 ), y( 0, 1, 0 );
	EXPECT_EQ( CalcTriangleNormal( o, x, y ), V3( 0, 0, 1 ) );
	// A triangle collapsed to a point has no direction, and a zero vector is expected instead of
	// the NaN that dividing by zero length would give.
	EXPECT_EQ( CalcTriangleNormal( x, x, x ), V3( 0, 0, 0 ) );
	EXPECT_TRUE( IsWellFormedTriangle( o, x, y ) );
	EXPECT_FALSE( IsWellFormedTriangle( o, x, V3( 2, 0, 0 ) ) );
	EXPECT_FALSE( IsWellFormedTriangle( o, o, y ) );

	V3 t, b, n;
	// Equal texture coordinates at all corners give no u or v direction to solve for, so a
	// fallback is expected: tangent +x, and a bitangent built from the normal and that tangent.
	CalcTriangleTangentBasis( o, x, y, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.5f }, t, b, n );
	EXPECT_EQ( t, V3( 1, 0, 0 ) );
	EXPECT_EQ( b, n.Cross( V3( 1, 0, 0 ) ) );
	// u along x and v along y: tangent x, bitangent y.
	CalcTriangleTangentBasis( o, V3( 2, 0, 0 ), V3( 0, 2, 0 ), { 0, 0 }, { 1, 0 }, { 0, 1 }, t, b, n );
	EXPECT_NEAR( t.x, 1, 1e-6f );
	EXPECT_NEAR( b.y, 1, 1e-6f );

	EXPECT_FLOAT_EQ( TriangleArea( o, V3( 2, 0, 0 ), V3( 0, 3, 0 ) ), 3.0f );
	EXPECT_EQ( TriangleArea( o, x, V3( 5, 0, 0 ) ), 0.0f );

	VPathTriangle tri( o, x, y );
	OrientTriangleLike( tri, V3( 0, 0, -1 ) );
	EXPECT_EQ( tri.p[1], y );
	EXPECT_EQ( tri.p[2], x );
}

TEST( Geometry, RayTriangle ) {
	const V3 o( 0, 0, 0 ), x( 1, 0, 0 ), y( 0, 1, 0 );
	struct Case {
		V3 origin, dir;
		bool hit;
	};
	const Case cases[] = {
		{ { 0.25f, 0.25f, 1 }, { 0, 0, -1 }, true },										  // straight down
		{ { 0.25f, 0.25f, -1 }, { 0, 0, 1 }, true },										  // back face counts
		{ { 0.5f, 0.5f, 1 }, { 0, 0, -1 }, true },											  // on the edge u + v = 1
		{ { 0.6f, 0.6f, 1 }, { 0, 0, -1 }, false },											  // beyond it
		{ { -0.1f, 0.2f, 1 }, { 0, 0, -1 }, false }, { { -1, 0.2f, 0 }, { 1, 0, 0 }, false }, // in the plane: det 0
		{ { 0.25f, 0.25f, -1 }, { 0, 0, -1 }, true },										  // behind the origin: negative distance
	};
	for ( const Case &c : cases ) {
		VRayHit h;
		EXPECT_EQ( IntersectRayTriangle( c.origin, c.dir, o, x, y, h ), c.hit ) << c.origin.x << "," << c.origin.y;
	}
	VRayHit h;
	ASSERT_TRUE( IntersectRayTriangle( V3( 0.25f, 0.25f, 1 ), V3( 0, 0, -1 ), o, x, y, h ) );
	EXPECT_FLOAT_EQ( h.u, 0.25f );
	EXPECT_FLOAT_EQ( h.v, 0.25f );
	EXPECT_FLOAT_EQ( h.distance, 1.0f );
	// The distance is signed: starting at z = -1 and pointing down, the line meets z = 0 one unit
	// backwards. A caller that wants only hits in front has to test the sign.
	ASSERT_TRUE( IntersectRayTriangle( V3( 0.25f, 0.25f, -1 ), V3( 0, 0, -1 ), o, x, y, h ) );
	EXPECT_FLOAT_EQ( h.distance, -1.0f );
}

TEST( Geometry, TriangleBoxAndBoxes ) {
	const V3 c( 0, 0, 0 ), h( 1, 1, 1 );
	struct Case {
		const char *name;
		V3 p0, p1, p2;
		bool overlaps;
	};
	// h holds half sizes, so the box spans -1 to 1. The third triangle lies in x + y + z = 3.5,
	// but the box corner (1, 1, 1) reaches only 3. The diagonal and edge cases lie in x + y = 2.5
	// and x + y = 1.5; the box reaches 2, so only the second is met. Contact counts as overlap.
	const Case cases[] = {
		{ "crosses with all corners outside", { -5, -5, 0 }, { 5, -5, 0 }, { 0, 5, 0 }, true },
		{ "inside", { -0.5f, 0, 0 }, { 0.5f, 0, 0 }, { 0, 0.5f, 0.2f }, true },
		{ "plane misses although bounds overlap", { 10.5f, -3.5f, -3.5f }, { -3.5f, 10.5f, -3.5f }, { -3.5f, -3.5f, 10.5f }, false },
		{ "outside on x", { 2, -1, -1 }, { 3, 1, 0 }, { 2.5f, 0, 1 }, false },
		{ "beyond the box's diagonal", { 2.5f, 0, -3 }, { 2.5f, 0, 3 }, { 0, 2.5f, 0 }, false },
		{ "passes by a box edge", { 1.5f, 0, -3 }, { 1.5f, 0, 3 }, { 0, 1.5f, 0 }, true },
		{ "touches a face", { 1, -5, -5 }, { 1, 5, -5 }, { 1, 0, 5 }, true },
	};
	for ( const Case &k : cases )
		EXPECT_EQ( TriangleOverlapsBox( c, h, k.p0, k.p1, k.p2 ), k.overlaps ) << k.name;

	// A box centre away from the origin moves the triangle, not the box size.
	EXPECT_TRUE( TriangleOverlapsBox( V3( 10, 0, 0 ), h, V3( 5, -5, 0 ), V3( 15, -5, 0 ), V3( 10, 5, 0 ) ) );
	EXPECT_TRUE( PlaneOverlapsBox( V3( 0, 0, 1 ), -1.0f, h ) ); // plane z = 1 touches the top
	EXPECT_FALSE( PlaneOverlapsBox( V3( 0, 0, 1 ), -1.5f, h ) );

	VBoundingBox a( V3( 0, 0, 0 ), V3( 1, 1, 1 ) ), b( V3( 2, 0, 0 ), V3( 1, 1, 1 ) ), d( V3( 2.01f, 0, 0 ), V3( 1, 1, 1 ) );
	EXPECT_TRUE( BoxesOverlap( a, b ) ); // touching
	EXPECT_FALSE( BoxesOverlap( a, d ) );
}

TEST( Geometry, TriangleTriangleIntersection ) {
	// Starts as true so that the false expected below must have been written by the call.
	bool coplanar = true;
	V3 s, e;
	// A vertical triangle piercing a horizontal one along x in [1, 3] at y = 1.
	ASSERT_TRUE(
		IntersectTriangles( V3( 0, 0, 0 ), V3( 4, 0, 0 ), V3( 0, 4, 0 ), V3( 1, 1, -1 ), V3( 3, 1, -1 ), V3( 2, 1, 1 ), coplanar, s, e ) );
	EXPECT_FALSE( coplanar );
	EXPECT_NEAR( s.y, 1, 1e-6f );
	EXPECT_NEAR( e.y, 1, 1e-6f );
	// The sides running from z = -1 to z = 1 cross z = 0 halfway, at x = (1 + 2) / 2 = 1.5 and (3
	// + 2) / 2 = 2.5. Min and max leave the order of s and e open.
	EXPECT_NEAR( std::min( s.x, e.x ), 1.5f, 1e-5f );
	EXPECT_NEAR( std::max( s.x, e.x ), 2.5f, 1e-5f );
	// Separated: all corners on one side.
	EXPECT_FALSE(
		IntersectTriangles( V3( 0, 0, 0 ), V3( 4, 0, 0 ), V3( 0, 4, 0 ), V3( 1, 1, 1 ), V3( 3, 1, 1 ), V3( 2, 1, 2 ), coplanar, s, e ) );
	// Coplanar and overlapping, coplanar and apart.
	EXPECT_TRUE(
		IntersectTriangles( V3( 0, 0, 0 ), V3( 4, 0, 0 ), V3( 0, 4, 0 ), V3( 1, 1, 0 ), V3( 5, 1, 0 ), V3( 1, 5, 0 ), coplanar, s, e ) );
	EXPECT_TRUE( coplanar );
	EXPECT_FALSE(
		IntersectTriangles( V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 0 ), V3( 5, 5, 0 ), V3( 6, 5, 0 ), V3( 5, 6, 0 ), coplanar, s, e ) );
}

TEST( Geometry, SplitBySegmentMakesFivePiecesOfTotalArea ) {
	VPathTriangle t( V3( 0, 0, 0 ), V3( 10, 0, 0 ), V3( 0, 10, 0 ) );
	const V3 a( 2, 1, 0 ), b( 6, 1, 0 );
	VPathTriangleList out;
	SplitTriangleBySegment( t, a, b, out );
	// Must stop the test on a mismatch, because the loop below uses the piece number as an index
	// into expected[5].
	ASSERT_EQ( out.count, 5u );
	EXPECT_NEAR( ListArea( out ), 50.0f, 1e-3f );
	const V3 P0 = t.p[0], P1 = t.p[1], P2 = t.p[2];
	// The pieces must come out in this order. Their areas are 2, 18, 5, 10 and 15, which add up to
	// the 50 of T.
	const V3 expected[5][3] = { { P1, a, b }, { P2, a, b }, { P0, P1, a }, { P2, P0, a }, { P1, P2, b } };
	int i = 0;
	for ( const VPathTriangle *r = out.first; r; r = r->next, ++i ) {
		EXPECT_TRUE( SameTriangle( *r, expected[i][0], expected[i][1], expected[i][2] ) ) << "piece " << i;
		EXPECT_GT( CalcTriangleNormal( r->p[0], r->p[1], r->p[2] ).z, 0.0f ) << "piece " << i << " faces like T";
		EXPECT_EQ( r->bounds.GetMin().x, std::min( { r->p[0].x, r->p[1].x, r->p[2].x } ) );
	}
}

TEST( Geometry, SplitTriangleCases ) {
	VPathTriangle t( V3( 0, 0, 0 ), V3( 10, 0, 0 ), V3( 0, 10, 0 ) );
	struct Case {
		const char *name;
		V3 a, b;
		bool ok;
		uint64_t pieces;
	};
	// With a tolerance of 0.1, a shorter segment acts as a single point, and an end closer than
	// that to a corner is dropped. An inner point gives three pieces, one per edge; on an edge,
	// the piece along that edge is flat and disappears, leaving two.
	const Case cases[] = {
		{ "short segment at an inner point", { 3, 3, 0 }, { 3.05f, 3, 0 }, true, 3 },
		{ "short segment at a corner", { 0.05f, 0, 0 }, { 0.05f, 0.05f, 0 }, false, 0 },
		{ "A near a corner: split at B", { 0.05f, 0.05f, 0 }, { 3, 3, 0 }, true, 3 },
		{ "both ends near corners", { 0.05f, 0, 0 }, { 9.98f, 0, 0 }, false, 0 },
		{ "B near a corner: split at A", { 3, 3, 0 }, { 10, 0.02f, 0 }, true, 3 },
		{ "inner segment", { 2, 1, 0 }, { 6, 1, 0 }, true, 5 },
		{ "point on an edge gives two pieces", { 5, 0, 0 }, { 5, 0.01f, 0 }, true, 2 },
	};
	for ( const Case &c : cases ) {
		VPathTriangleList out;
		EXPECT_EQ( SplitTriangle( t, 0.1f, c.a, c.b, out ), c.ok ) << c.name;
		EXPECT_EQ( out.count, c.pieces ) << c.name;
		if ( c.ok ) {
			EXPECT_NEAR( ListArea( out ), 50.0f, 1e-3f ) << c.name;
		}
	}
	// An edge shorter than the tolerance: nothing happens.
	VPathTriangle thin( V3( 0, 0, 0 ), V3( 0.05f, 0, 0 ), V3( 0, 10, 0 ) );
	VPathTriangleList out;
	EXPECT_FALSE( SplitTriangle( thin, 0.1f, V3( 0.01f, 3, 0 ), V3( 0.02f, 6, 0 ), out ) );
	EXPECT_EQ( out.count, 0u );

	// A point just off a corner leaves one well-formed piece: the split is taken back and reports
	// failure, even when the output list already holds other records.
	VPathTriangleList pending;
	pending.Append( t );
	pending.Append( t );
	const V3 nearCorner( 1e-4f, 1e-4f, 0 );
	// The point is about 1.4e-4 from the corner, far above the tolerance of 1e-6, so it does not
	// count as near the corner and the split is really attempted. Only the records of this call
	// may be removed.
	EXPECT_FALSE( SplitTriangle( t, 1e-6f, nearCorner, nearCorner, pending ) );
	EXPECT_EQ( pending.count, 2u );
	VPathTriangleList single;
	SplitTriangleAtPoint( t, nearCorner, single );
	EXPECT_EQ( single.count, 1u );
}

TEST( Geometry, AppendTransformedTriangles ) {
	const V3 verts[6] = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 } };
	VMatrixT4nrf m;
	m.Translate( V3( 0, 0, 5 ) );
	{
		VPathTriangleList out;
		AppendTransformedTriangles( m, 0, nullptr, 4, verts, out );
		EXPECT_EQ( out.count, 0u ); // 4 vertices: not whole triangles
		AppendTransformedTriangles( m, 0, nullptr, 6, verts, out );
		ASSERT_EQ( out.count, 1u ); // the second triple is degenerate
		EXPECT_EQ( out.first->p[0], V3( 0, 0, 5 ) );
		EXPECT_EQ( out.first->bounds.centre, V3( 0.5f, 0.5f, 5 ) );
	}
	{
		const uint32_t idx[] = { 0, 1, 2, 2, 1, 99, 1, 0, 2 };
		VPathTriangleList out;
		AppendTransformedTriangles( m, 3, idx, 6, verts, out );
		ASSERT_EQ( out.count, 2u ); // the triangle naming vertex 99 is skipped
		EXPECT_EQ( out.last->p[0], V3( 1, 0, 5 ) );
	}
}

TEST( Geometry, CutTrianglesKeepsAreaAndTargets ) {
	std::mt19937 rng( 1234 );
	std::uniform_real_distribution<float> d( -5.0f, 5.0f );
	// Draws until a triangle is well formed and larger than 1 in area. Scaling z by 0.3 keeps the
	// corners within 1.5 of the plane z = 0, which makes crossings likely.
	auto randomTriangle = [&] {
		for ( ;; ) {
			V3 a( d( rng ), d( rng ), d( rng ) * 0.3f ), b( d( rng ), d( rng ), d( rng ) * 0.3f ), c( d( rng ), d( rng ), d( rng ) * 0.3f );
			if ( IsWellFormedTriangle( a, b, c ) && TriangleArea( a, b, c ) > 1.0f )
				return VPathTriangle( a, b, c );
		}
	};
	for ( int round = 0; round < 60; ++round ) {
		VPathTriangleList targets, cutters;
		int nt = 1 + int( rng() % 4 ), nc = 1 + int( rng() % 4 );
		for ( int i = 0; i < nt; ++i )
			targets.Append( randomTriangle() );
		for ( int i = 0; i < nc; ++i )
			cutters.Append( randomTriangle() );
		// Copies are taken before the cut, because targets is rewritten in place. Their next
		// pointers may be stale afterwards, so only the corners are used.
		std::vector<VPathTriangle> originals;
		for ( VPathTriangle *t = targets.first; t; t = t->next )
			originals.push_back( *t );
		float before = ListArea( targets );
		VProgressInterface progress;
		// Set to false first, so the check after the cut shows that CutTriangles switched it on.
		progress.SetDeterminate( false );
		CutTriangles( &progress, 0.1f, targets, cutters );
		EXPECT_TRUE( progress.IsDeterminate() );
		EXPECT_NEAR( ListArea( targets ), before, before * 1e-3f ) << "round " << round;
		EXPECT_GE( targets.count, originals.size() );
		EXPECT_EQ( cutters.count, uint64_t( nc ) );
		// No target lost: every piece lies in the plane of one original, and every original keeps
		// pieces whose area adds up to its own.
		for ( const VPathTriangle &o : originals ) {
			V3 n = CalcTriangleNormal( o.p[0], o.p[1], o.p[2] );
			float area = 0;
			for ( VPathTriangle *t = targets.first; t; t = t->next ) {
				bool inPlane = true;
				for ( const V3 &p : t->p )
					inPlane = inPlane && std::fabs( n.Dot( p - o.p[0] ) ) < 1e-3f;
				// A piece counts for this original if a ray from above its centroid hits the
				// original. The plane test alone would also accept pieces of another triangle in
				// the same plane.
				V3 c = ( t->p[0] + t->p[1] + t->p[2] ) / 3.0f;
				VRayHit h;
				if ( inPlane && IntersectRayTriangle( c + n, -n, o.p[0], o.p[1], o.p[2], h ) )
					area += TriangleArea( t->p[0], t->p[1], t->p[2] );
			}
			EXPECT_NEAR( area, TriangleArea( o.p[0], o.p[1], o.p[2] ), 1e-2f ) << "round " << round;
		}
	}
}

TEST( Geometry, CutTrianglesCancelled ) {
	VPathTriangleList targets, cutters;
	targets.Append( VPathTriangle( V3( 0, 0, 0 ), V3( 4, 0, 0 ), V3( 0, 4, 0 ) ) );
	cutters.Append( VPathTriangle( V3( 1, 1, -1 ), V3( 3, 1, -1 ), V3( 2, 1, 1 ) ) );
	VProgressInterface progress;
	progress.RequestCancel();
	CutTriangles( &progress, 0.1f, targets, cutters );
	EXPECT_EQ( targets.count, 1u );
	progress.RequestCancel( false );
	// Clearing the request lets the same lists be cut. The cutter crosses the target from (1.5, 1,
	// 0) to (2.5, 1, 0), inside it, and the pieces must still total 4 * 4 / 2 = 8.
	CutTriangles( &progress, 0.1f, targets, cutters );
	EXPECT_GT( targets.count, 1u );
	EXPECT_NEAR( ListArea( targets ), 8.0f, 1e-4f );
}
