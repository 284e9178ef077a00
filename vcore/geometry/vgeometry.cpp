#include "vcore/geometry/vgeometry.h"

#include <algorithm>
#include <cmath>

namespace VGE {

namespace {

using V3 = VVector3nrf;

V3 Unit( const V3 &v ) {
	return v.Normalized();
}

// Signed distances this small count as lying on the plane, which keeps nearly coplanar pairs
// from producing garbage segments.
constexpr float kPlaneEpsilon = 1e-6f;

// Interval of one triangle on the line of intersection, with the two points where its edges
// cross the other triangle's plane. v0 is the corner alone on its side of that plane.
void IntervalPoints( const V3 &v0, const V3 &v1, const V3 &v2, float p0, float p1, float p2, float d0, float d1, float d2, float &i0,
	float &i1, V3 &pt0, V3 &pt1 ) {
	float t = d0 / ( d0 - d1 );
	i0 = p0 + ( p1 - p0 ) * t;
	pt0 = v0 + ( v1 - v0 ) * t;
	t = d0 / ( d0 - d2 );
	i1 = p0 + ( p2 - p0 ) * t;
	pt1 = v0 + ( v2 - v0 ) * t;
}

// Picks the corner that lies alone on its side; true when all three lie on the plane.
bool ComputeInterval( const V3 v[3], const float p[3], const float d[3], float d0d1, float d0d2, float &i0, float &i1, V3 &pt0, V3 &pt1 ) {
	if ( d0d1 > 0.0f )
		IntervalPoints( v[2], v[0], v[1], p[2], p[0], p[1], d[2], d[0], d[1], i0, i1, pt0, pt1 );
	else if ( d0d2 > 0.0f )
		IntervalPoints( v[1], v[0], v[2], p[1], p[0], p[2], d[1], d[0], d[2], i0, i1, pt0, pt1 );
	else if ( d[1] * d[2] > 0.0f || d[0] != 0.0f )
		IntervalPoints( v[0], v[1], v[2], p[0], p[1], p[2], d[0], d[1], d[2], i0, i1, pt0, pt1 );
	else if ( d[1] != 0.0f )
		IntervalPoints( v[1], v[0], v[2], p[1], p[0], p[2], d[1], d[0], d[2], i0, i1, pt0, pt1 );
	else if ( d[2] != 0.0f )
		IntervalPoints( v[2], v[0], v[1], p[2], p[0], p[1], d[2], d[0], d[1], i0, i1, pt0, pt1 );
	else
		return true;
	return false;
}

// 2D edge crossing in the projection plane (i0, i1).
bool EdgeCrossesEdge( const V3 &v0, float ax, float ay, const V3 &u0, const V3 &u1, int i0, int i1 ) {
	float bx = u0[i0] - u1[i0], by = u0[i1] - u1[i1];
	float cx = v0[i0] - u0[i0], cy = v0[i1] - u0[i1];
	float f = ay * bx - ax * by;
	float d = by * cx - bx * cy;
	if ( ( f > 0 && d >= 0 && d <= f ) || ( f < 0 && d <= 0 && d >= f ) ) {
		float e = ax * cy - ay * cx;
		if ( f > 0 ) {
			if ( e >= 0 && e <= f )
				return true;
		} else {
			if ( e <= 0 && e >= f )
				return true;
		}
	}
	return false;
}

bool EdgeCrossesTriangle( const V3 &v0, const V3 &v1, const V3 u[3], int i0, int i1 ) {
	float ax = v1[i0] - v0[i0], ay = v1[i1] - v0[i1];
	return EdgeCrossesEdge( v0, ax, ay, u[0], u[1], i0, i1 ) || EdgeCrossesEdge( v0, ax, ay, u[1], u[2], i0, i1 ) ||
		   EdgeCrossesEdge( v0, ax, ay, u[2], u[0], i0, i1 );
}

bool PointInTriangle2D( const V3 &p, const V3 u[3], int i0, int i1 ) {
	float d[3];
	for ( int k = 0; k < 3; ++k ) {
		const V3 &a0 = u[k];
		const V3 &a1 = u[( k + 1 ) % 3];
		float a = a1[i1] - a0[i1];
		float b = -( a1[i0] - a0[i0] );
		float c = -a * a0[i0] - b * a0[i1];
		d[k] = a * p[i0] + b * p[i1] + c;
	}
	return d[0] * d[1] > 0.0f && d[0] * d[2] > 0.0f;
}

bool CoplanarTrianglesOverlap( const V3 &n, const V3 v[3], const V3 u[3] ) {
	float ax = std::fabs( n.x ), ay = std::fabs( n.y ), az = std::fabs( n.z );
	int i0, i1; // the coordinate plane where the normal's largest component is dropped
	if ( ax > ay ) {
		if ( ax > az ) {
			i0 = 1;
			i1 = 2;
		} else {
			i0 = 0;
			i1 = 1;
		}
	} else {
		if ( az > ay ) {
			i0 = 0;
			i1 = 1;
		} else {
			i0 = 0;
			i1 = 2;
		}
	}
	for ( int k = 0; k < 3; ++k )
		if ( EdgeCrossesTriangle( v[k], v[( k + 1 ) % 3], u, i0, i1 ) )
			return true;
	return PointInTriangle2D( v[0], u, i0, i1 ) || PointInTriangle2D( u[0], v, i0, i1 );
}

bool WithinOfCorner( const VPathTriangle &t, const V3 &p, float x ) {
	for ( const V3 &c : t.p )
		if ( ( p - c ).Length() <= x )
			return true;
	return false;
}

} // namespace

V3 CalcTriangleNormal( const V3 &a, const V3 &b, const V3 &c ) {
	V3 e1 = Unit( b - a ), e2 = Unit( c - a );
	return Unit( e1.Cross( e2 ) );
}

void CalcTriangleTangentBasis( const V3 &p0, const V3 &p1, const V3 &p2, const VVector2nrf &uv0, const VVector2nrf &uv1,
	const VVector2nrf &uv2, V3 &tangent, V3 &bitangent, V3 &normal ) {
	V3 e1 = Unit( p1 - p0 ), e2 = Unit( p2 - p0 );
	normal = Unit( e1.Cross( e2 ) );
	float du1 = uv1.x - uv0.x, dv1 = uv1.y - uv0.y;
	float du2 = uv2.x - uv0.x, dv2 = uv2.y - uv0.y;
	float det = du1 * dv2 - du2 * dv1;
	if ( std::fabs( det ) < 1e-5f )
		tangent = V3( 1, 0, 0 );
	else
		tangent = Unit( ( e1 * dv2 - e2 * dv1 ) / det );
	bitangent = normal.Cross( tangent );
}

// Moller-Trumbore, both faces. The distance is not tested for sign: callers keep hits at
// distance >= 0 themselves.
bool IntersectRayTriangle( const V3 &origin, const V3 &dir, const V3 &p0, const V3 &p1, const V3 &p2, VRayHit &hit ) {
	hit = VRayHit();
	V3 e1 = p1 - p0, e2 = p2 - p0;
	V3 p = dir.Cross( e2 );
	float det = e1.Dot( p );
	if ( std::fabs( det ) < 1e-5f )
		return false;
	V3 t = origin - p0;
	hit.u = t.Dot( p ) / det;
	if ( hit.u < 0.0f || hit.u > 1.00001f )
		return false;
	V3 q = t.Cross( e1 );
	hit.v = dir.Dot( q ) / det;
	if ( hit.v < 0.0f || hit.u + hit.v > 1.00001f )
		return false;
	hit.distance = e2.Dot( q ) / det;
	return true;
}

bool PlaneOverlapsBox( const V3 &n, float d, const V3 &h ) {
	V3 vmin, vmax;
	for ( int q = 0; q < 3; ++q ) {
		if ( n[q] > 0.0f ) {
			vmin[q] = -h[q];
			vmax[q] = h[q];
		} else {
			vmin[q] = h[q];
			vmax[q] = -h[q];
		}
	}
	if ( n.Dot( vmin ) + d > 0.0f )
		return false;
	return n.Dot( vmax ) + d >= 0.0f;
}

// Separating-axis test: the nine edge x axis cross products, the three box axes, then the
// triangle's plane.
bool TriangleOverlapsBox( const V3 &centre, const V3 &h, const V3 &p0, const V3 &p1, const V3 &p2 ) {
	const V3 v[3] = { p0 - centre, p1 - centre, p2 - centre };
	const V3 e[3] = { v[1] - v[0], v[2] - v[1], v[0] - v[2] };
	const V3 axes[3] = { V3( 1, 0, 0 ), V3( 0, 1, 0 ), V3( 0, 0, 1 ) };
	for ( const V3 &edge : e ) {
		for ( const V3 &ax : axes ) {
			V3 a = ax.Cross( edge );
			float p[3] = { a.Dot( v[0] ), a.Dot( v[1] ), a.Dot( v[2] ) };
			float mn = std::min( { p[0], p[1], p[2] } ), mx = std::max( { p[0], p[1], p[2] } );
			float rad = h.x * std::fabs( a.x ) + h.y * std::fabs( a.y ) + h.z * std::fabs( a.z );
			if ( mn > rad || mx < -rad )
				return false;
		}
	}
	for ( int q = 0; q < 3; ++q ) {
		float mn = std::min( { v[0][q], v[1][q], v[2][q] } ), mx = std::max( { v[0][q], v[1][q], v[2][q] } );
		if ( mn > h[q] || mx < -h[q] )
			return false;
	}
	V3 normal = e[0].Cross( e[1] );
	return PlaneOverlapsBox( normal, -normal.Dot( v[0] ), h );
}

bool BoxesOverlap( const VBoundingBox &a, const VBoundingBox &b ) {
	for ( int q = 0; q < 3; ++q )
		if ( std::fabs( a.centre[q] - b.centre[q] ) > a.half[q] + b.half[q] )
			return false;
	return true;
}

float TriangleArea( const V3 &p, const V3 &a, const V3 &b ) {
	V3 c = ( a - p ).Cross( b - p );
	float sq = c.LengthSquared();
	if ( sq == 0.0f )
		return 0.0f;
	return std::sqrt( sq ) * 0.5f;
}

// The value tested is the sine of the angle at P1; degenerate triangles give 0.
bool IsWellFormedTriangle( const V3 &p0, const V3 &p1, const V3 &p2 ) {
	V3 n = CalcTriangleNormal( p0, p1, p2 );
	V3 f = Unit( p2 - p1 ), e = Unit( p0 - p1 );
	return e.Dot( n.Cross( f ) ) > 0.001f;
}

void OrientTriangleLike( VPathTriangle &t, const V3 &direction ) {
	if ( CalcTriangleNormal( t.p[0], t.p[1], t.p[2] ).Dot( direction ) < 0.0f )
		std::swap( t.p[1], t.p[2] );
}

// Moller's triangle/triangle test in the variant that returns the segment of intersection.
bool IntersectTriangles(
	const V3 &p0, const V3 &p1, const V3 &p2, const V3 &q0, const V3 &q1, const V3 &q2, bool &coplanar, V3 &segmentStart, V3 &segmentEnd ) {
	coplanar = false;
	const V3 v[3] = { p0, p1, p2 };
	const V3 u[3] = { q0, q1, q2 };
	auto snap = []( float d ) { return std::fabs( d ) < kPlaneEpsilon ? 0.0f : d; };

	V3 n1 = ( v[1] - v[0] ).Cross( v[2] - v[0] );
	float d1 = -n1.Dot( v[0] );
	float du[3] = { snap( n1.Dot( u[0] ) + d1 ), snap( n1.Dot( u[1] ) + d1 ), snap( n1.Dot( u[2] ) + d1 ) };
	float du0du1 = du[0] * du[1], du0du2 = du[0] * du[2];
	if ( du0du1 > 0.0f && du0du2 > 0.0f )
		return false;

	V3 n2 = ( u[1] - u[0] ).Cross( u[2] - u[0] );
	float d2 = -n2.Dot( u[0] );
	float dv[3] = { snap( n2.Dot( v[0] ) + d2 ), snap( n2.Dot( v[1] ) + d2 ), snap( n2.Dot( v[2] ) + d2 ) };
	float dv0dv1 = dv[0] * dv[1], dv0dv2 = dv[0] * dv[2];
	if ( dv0dv1 > 0.0f && dv0dv2 > 0.0f )
		return false;

	V3 dir = n1.Cross( n2 );
	int index = 0;
	float best = std::fabs( dir.x );
	if ( std::fabs( dir.y ) > best ) {
		best = std::fabs( dir.y );
		index = 1;
	}
	if ( std::fabs( dir.z ) > best )
		index = 2;
	const float vp[3] = { v[0][index], v[1][index], v[2][index] };
	const float up[3] = { u[0][index], u[1][index], u[2][index] };

	float a0, a1, b0, b1;
	V3 pa0, pa1, pb0, pb1;
	if ( ComputeInterval( v, vp, dv, dv0dv1, dv0dv2, a0, a1, pa0, pa1 ) ) {
		coplanar = true;
		return CoplanarTrianglesOverlap( n1, v, u );
	}
	ComputeInterval( u, up, du, du0du1, du0du2, b0, b1, pb0, pb1 );

	int smallest1 = 0, smallest2 = 0;
	if ( a0 > a1 ) {
		std::swap( a0, a1 );
		smallest1 = 1;
	}
	if ( b0 > b1 ) {
		std::swap( b0, b1 );
		smallest2 = 1;
	}
	if ( a1 < b0 || b1 < a0 )
		return false;

	const V3 &aLow = smallest1 == 0 ? pa0 : pa1;
	const V3 &aHigh = smallest1 == 0 ? pa1 : pa0;
	const V3 &bLow = smallest2 == 0 ? pb0 : pb1;
	const V3 &bHigh = smallest2 == 0 ? pb1 : pb0;
	if ( b0 < a0 ) {
		segmentStart = aLow;
		segmentEnd = b1 < a1 ? bHigh : aHigh;
	} else {
		segmentStart = bLow;
		segmentEnd = b1 > a1 ? aHigh : bHigh;
	}
	return true;
}

// Triangles with an index at or beyond the vertex count are skipped: indices come from files.
void AppendTransformedTriangles( const VMatrixT4nrf &m, uint32_t triangleCount, const uint32_t *indices, uint32_t vertexCount,
	const V3 *vertices, VPathTriangleList &out ) {
	auto add = [&]( const V3 &a, const V3 &b, const V3 &c ) {
		VPathTriangle t;
		m.TransformCoord( t.p[0], a );
		m.TransformCoord( t.p[1], b );
		m.TransformCoord( t.p[2], c );
		t.bounds.FromTriangle( t.p[0], t.p[1], t.p[2] );
		if ( IsWellFormedTriangle( t.p[0], t.p[1], t.p[2] ) )
			out.Append( t );
	};
	if ( !vertices )
		return;
	if ( triangleCount > 0 && indices ) {
		for ( uint64_t i = 0; i < triangleCount; ++i ) {
			uint32_t a = indices[3 * i], b = indices[3 * i + 1], c = indices[3 * i + 2];
			if ( a >= vertexCount || b >= vertexCount || c >= vertexCount )
				continue;
			add( vertices[a], vertices[b], vertices[c] );
		}
		return;
	}
	if ( vertexCount == 0 || vertexCount % 3 != 0 )
		return;
	for ( uint32_t i = 0; i < vertexCount; i += 3 )
		add( vertices[i], vertices[i + 1], vertices[i + 2] );
}

void SplitTriangleAtPoint( const VPathTriangle &t, const V3 &p, VPathTriangleList &out ) {
	V3 n = CalcTriangleNormal( t.p[0], t.p[1], t.p[2] );
	const V3 pieces[3][3] = { { t.p[0], t.p[1], p }, { t.p[0], t.p[2], p }, { t.p[1], t.p[2], p } };
	for ( const auto &pc : pieces ) {
		VPathTriangle piece( pc[0], pc[1], pc[2] );
		if ( !IsWellFormedTriangle( piece.p[0], piece.p[1], piece.p[2] ) )
			continue;
		OrientTriangleLike( piece, n );
		out.Append( piece );
	}
}

// Triangulates T with A-B as an edge. The corner K of the edge most parallel to A-B picks the
// point nearer to it as the fan point F, which is joined to all three corners; the other point G
// then splits the fan piece that holds it. This always tiles T, unlike joining corners to both
// points by a fixed rule, which overlaps for obtuse triangles and slanted segments. In the
// common case both give the same five pieces.
void SplitTriangleBySegment( const VPathTriangle &t, const V3 &a, const V3 &b, VPathTriangleList &out ) {
	const V3 *P = t.p;
	V3 d = Unit( a - b );
	float best = -1.0f;
	int key = 0;
	for ( int k = 0; k < 3; ++k ) {
		float v = std::fabs( d.Dot( Unit( P[k] - P[( k + 1 ) % 3] ) ) );
		if ( v > best ) {
			best = v;
			key = k;
		}
	}
	const V3 &K = P[key];
	int fan = ( K - a ).Length() > ( K - b ).Length() ? 1 : 0; // 0: A, 1: B
	const V3 &F = fan == 0 ? a : b;
	const V3 &G = fan == 0 ? b : a;

	// The fan piece (P[e], P[e+1], F) that holds G: the one whose smallest signed sub-area is largest.
	V3 n = CalcTriangleNormal( P[0], P[1], P[2] );
	auto signedArea = [&n]( const V3 &p, const V3 &q, const V3 &r ) { return n.Dot( ( q - p ).Cross( r - p ) ); };
	int split = 0;
	float bestMin = -1e30f;
	for ( int e = 0; e < 3; ++e ) {
		const V3 &p = P[e];
		const V3 &q = P[( e + 1 ) % 3];
		float m = std::min( { signedArea( p, q, G ), signedArea( q, F, G ), signedArea( F, p, G ) } );
		if ( m > bestMin ) {
			bestMin = m;
			split = e;
		}
	}

	// Candidates in a fixed order: the three (corner, A, B) pieces, the three edges with A, the
	// three edges with B.
	bool keep[9] = {};
	keep[split] = keep[( split + 1 ) % 3] = true;
	for ( int e = 0; e < 3; ++e )
		keep[3 + 3 * ( e == split ? 1 - fan : fan ) + e] = true;
	for ( int i = 0; i < 9; ++i ) {
		if ( !keep[i] )
			continue;
		VPathTriangle piece = i < 3 ? VPathTriangle( P[i], a, b ) : VPathTriangle( P[( i - 3 ) % 3], P[( i - 3 + 1 ) % 3], i < 6 ? a : b );
		OrientTriangleLike( piece, n );
		if ( IsWellFormedTriangle( piece.p[0], piece.p[1], piece.p[2] ) )
			out.Append( piece );
	}
}

// Succeeds only when the split appended at least two pieces; a split that would leave fewer
// takes its pieces back, so the caller keeps the triangle and no surface disappears.
bool SplitTriangle( const VPathTriangle &t, float x, const V3 &a, const V3 &b, VPathTriangleList &out ) {
	for ( int k = 0; k < 3; ++k )
		if ( ( t.p[( k + 1 ) % 3] - t.p[k] ).Length() < x )
			return false;
	VPathTriangle *before = out.last;
	uint64_t countBefore = out.count;
	if ( ( b - a ).Length() <= x ) {
		if ( WithinOfCorner( t, a, x ) )
			return false;
		SplitTriangleAtPoint( t, a, out );
	} else if ( WithinOfCorner( t, a, x ) ) {
		if ( WithinOfCorner( t, b, x ) )
			return false;
		SplitTriangleAtPoint( t, b, out );
	} else if ( WithinOfCorner( t, b, x ) ) {
		SplitTriangleAtPoint( t, a, out );
	} else {
		SplitTriangleBySegment( t, a, b, out );
	}
	if ( out.count - countBefore >= 2 )
		return true;
	while ( out.last != before )
		out.Free( out.last );
	return false;
}

void CutTriangles( VProgressInterface *progress, float x, VPathTriangleList &targets, VPathTriangleList &cutters ) {
	if ( progress ) {
		progress->SetDeterminate( true );
		progress->SetFraction( 0.0f );
	}
	auto cancelled = [progress] { return IsCancelled( progress ); };
	VPathTriangleList pending;
	uint64_t index = 0;
	for ( VPathTriangle *c = cutters.first; c && !cancelled(); c = c->next, ++index ) {
		if ( progress ) {
			progress->SetFraction( index, cutters.count );
		}
		VPathTriangle *t = targets.first;
		while ( t && !cancelled() ) {
			VPathTriangle *next = t->next;
			bool coplanar = false;
			V3 s, e;
			if ( BoxesOverlap( t->bounds, c->bounds ) &&
				 IntersectTriangles( t->p[0], t->p[1], t->p[2], c->p[0], c->p[1], c->p[2], coplanar, s, e ) && !coplanar &&
				 SplitTriangle( *t, x, s, e, pending ) ) {
				targets.Free( t );
			} else {
				targets.MoveTo( t, pending );
			}
			t = next;
		}
		pending.MoveAllTo( targets );
	}
	pending.Clear();
}

} // namespace VGE
