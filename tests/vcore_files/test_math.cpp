/*
 * Checks matrix, quaternion and bounding box maths against hand-computed values and round trips.
 * Points are row vectors multiplied from the left, so translation sits in elements 12 to 14. In
 * a.Multiply( out, b ) the argument b applies first, and the combined transforms here are built on
 * that order. Quaternions act on points and boxes through ToMatrix. Random inputs come from fixed
 * seeds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "vcore/geometry/vboundingbox.h"
#include "vcore/maths/vmathquaternion.h"

using namespace VGE;

namespace {

void ExpectMatrixNear( const VMatrixT4nrf &a, const VMatrixT4nrf &b, float tol ) {
	for ( int i = 0; i < 16; ++i )
		EXPECT_NEAR( a[i], b[i], tol ) << "element " << i;
}

// Builds an invertible matrix: the scale factors are 1.1 to 1.9, 0.7 and 2, so none can be zero.
// The translation is the argument of Multiply and so applies before the rotation and scale.
VMatrixT4nrf RandomAffine( std::mt19937 &rng ) {
	std::uniform_real_distribution<float> d( -2.0f, 2.0f );
	VQuaternionnrf q;
	q.FromEuler( VVector3nrf( d( rng ), d( rng ), d( rng ) ) );
	VMatrixT4nrf m = q.ToMatrix();
	m.Scale( VVector3nrf( 1.5f + d( rng ) * 0.2f, 0.7f, 2.0f ) );
	VMatrixT4nrf t;
	t.Translate( VVector3nrf( d( rng ), d( rng ), d( rng ) ) );
	VMatrixT4nrf out;
	m.Multiply( out, t );
	return out;
}

} // namespace

TEST( Matrix, IdentityTranslateAndOrderOfApplication ) {
	VMatrixT4nrf id, m;
	m.Translate( VVector3nrf( 1, 2, 3 ) );
	EXPECT_EQ( m[12], 1 );
	EXPECT_EQ( m[13], 2 );
	EXPECT_EQ( m[14], 3 );
	VMatrixT4nrf prod;
	m.Multiply( prod, id );
	EXPECT_EQ( prod, m );
	VVector3nrf p;
	m.TransformCoord( p, VVector3nrf( 0, 0, 0 ) );
	EXPECT_EQ( p, VVector3nrf( 1, 2, 3 ) );

	// Translate pre-multiplies: (p + t) x M, not p x M + t.
	VMatrixT4nrf s;
	s.Scale( VVector3nrf( 2, 2, 2 ) );
	s.Translate( VVector3nrf( 1, 0, 0 ) );
	s.TransformCoord( p, VVector3nrf( 1, 1, 1 ) );
	EXPECT_EQ( p, VVector3nrf( 4, 2, 2 ) );

	// MultiplyInPlace(other) makes other apply first.
	VMatrixT4nrf a, b;
	a.Scale( VVector3nrf( 3, 3, 3 ) );
	b.Translate( VVector3nrf( 1, 0, 0 ) );
	a.MultiplyInPlace( b );
	a.TransformCoord( p, VVector3nrf( 0, 0, 0 ) );
	EXPECT_EQ( p, VVector3nrf( 3, 0, 0 ) );
}

TEST( Matrix, ProjectionElementTables ) {
	struct Case {
		const char *name;
		VMatrixT4nrf m;
		std::vector<std::pair<int, float>> elements;
	};
	VMatrixT4nrf persp;
	// A 90 degree view gives 1 / tan( 45 ) = 1 in elements 0 and 5. Near 1 and far 3 give -( 3 + 1
	// ) / ( 3 - 1 ) = -2 in element 10 and -2 * 3 * 1 / 2 = -3 in element 14.
	persp.PerspectiveFov( float( M_PI / 2 ), 1.0f, 1.0f, 3.0f );
	VMatrixT4nrf frustum;
	frustum.Frustum( -1, 3, -2, 2, 1, 5 );
	VMatrixT4nrf ortho;
	ortho.Ortho( -800, 0, 0, -600, 1, 3 );
	std::vector<Case> cases = {
		{ "perspective", persp, { { 0, 1 }, { 5, 1 }, { 10, -2 }, { 11, -1 }, { 14, -3 }, { 15, 0 }, { 8, 0 }, { 9, 0 } } },
		{ "frustum", frustum, { { 0, 0.5f }, { 5, 0.5f }, { 8, 0.5f }, { 9, 0 }, { 10, -1.5f }, { 11, -1 }, { 14, -2.5f }, { 15, 0 } } },
		{ "ortho", ortho, { { 0, 2.0f / 800 }, { 5, -2.0f / 600 }, { 10, 1 }, { 12, -1 }, { 13, 1 }, { 14, 2 }, { 15, 1 } } },
	};
	for ( const Case &c : cases )
		for ( auto [i, v] : c.elements )
			EXPECT_NEAR( c.m[i], v, 1e-6f ) << c.name << " element " << i;

	VVector3nrf p;
	ortho.TransformCoord( p, VVector3nrf( 0, 0, -1 ) );
	EXPECT_NEAR( p.x, -1, 1e-6f );
	EXPECT_NEAR( p.y, 1, 1e-6f );
	// Element 0 scales 800 by 2 / 800 and element 12 subtracts 1, giving +1. The edges passed in
	// as -800 and 0 therefore cover x from 0 to 800, with y pointing down.
	ortho.TransformCoord( p, VVector3nrf( 800, 600, -1 ) );
	EXPECT_NEAR( p.x, 1, 1e-6f );
	EXPECT_NEAR( p.y, -1, 1e-6f );
	// With n < f, z = -n maps to +1 and z = -f to -1.
	VMatrixT4nrf o2;
	o2.Ortho( -1, 1, -1, 1, 1, 3 );
	o2.TransformCoord( p, VVector3nrf( 0, 0, -1 ) );
	EXPECT_NEAR( p.z, 1, 1e-6f );
	o2.TransformCoord( p, VVector3nrf( 0, 0, -3 ) );
	EXPECT_NEAR( p.z, -1, 1e-6f );
	// The frustum maps z = -n to -1 and z = -f to +1.
	persp.TransformCoord( p, VVector3nrf( 0, 0, -1 ) );
	EXPECT_NEAR( p.z, -1, 1e-6f );
	// TransformCoord divides by w: z becomes -3 * -2 - 3 = 3 and w becomes 3, hence 1.
	persp.TransformCoord( p, VVector3nrf( 0, 0, -3 ) );
	EXPECT_NEAR( p.z, 1, 1e-6f );
}

TEST( Matrix, PickRegion ) {
	VMatrixT4nrf m, id;
	// A rectangle of zero width would need a division by zero for the scale, so the matrix is
	// expected to stay identity.
	m.PickRegion( VVector4nrf( 10, 10, 0, 5 ), VVector4nrf( 0, 0, 100, 100 ) );
	EXPECT_EQ( m, id );
	// A 10x10 rectangle centred on the viewport centre scales by 10 without moving the centre.
	VMatrixT4nrf c;
	c.PickRegion( VVector4nrf( 45, 45, 10, 10 ), VVector4nrf( 0, 0, 100, 100 ) );
	EXPECT_NEAR( c[0], 10, 1e-6f );
	EXPECT_NEAR( c[5], 10, 1e-6f );
	EXPECT_NEAR( c[12], 0, 1e-6f );
	EXPECT_NEAR( c[13], 0, 1e-6f );
	// Off-centre: the translation is applied after the scale.
	VMatrixT4nrf o;
	o.PickRegion( VVector4nrf( 0, 0, 10, 20 ), VVector4nrf( 0, 0, 100, 100 ) );
	// The x scale is 100 / 10 = 10. The rectangle's centre, 5, sits at -0.9 in the -1 to 1 range
	// and scales to -9, so a shift of 9 brings it to 0.
	EXPECT_NEAR( o[12], ( 100 - 2 * 5 ) / 10.0f, 1e-5f );
	EXPECT_NEAR( o[13], ( 100 - 2 * 10 ) / 20.0f, 1e-5f );
	EXPECT_NEAR( o[0], 10, 1e-6f );
	EXPECT_NEAR( o[5], 5, 1e-6f );
}

TEST( Matrix, InverseTimesMatrixIsIdentity ) {
	std::mt19937 rng( 7 );
	VMatrixT4nrf id;
	for ( int i = 0; i < 50; ++i ) {
		VMatrixT4nrf m = RandomAffine( rng ), inv, prod;
		m.Inverse( inv );
		m.Multiply( prod, inv );
		ExpectMatrixNear( prod, id, 1e-4f );
	}
	// A matrix that needs row exchanges (zero on the diagonal) and a perspective matrix.
	VMatrixT4nrf perm;
	// The default matrix is identity, so its diagonal must be cleared first. The result maps (x,
	// y, z) to (2y + 5, x, z): elements 0 and 5 are zero, and elimination cannot pivot on them
	// without swapping rows.
	perm.SetZero();
	perm[1] = 1;
	perm[4] = 2;
	perm[10] = 1;
	perm[15] = 1;
	perm[12] = 5;
	VMatrixT4nrf inv, prod;
	perm.Inverse( inv );
	perm.Multiply( prod, inv );
	ExpectMatrixNear( prod, id, 1e-6f );
	VMatrixT4nrf persp;
	persp.PerspectiveFov( 1.0f, 1.5f, 0.5f, 100.0f );
	persp.Inverse( inv );
	persp.Multiply( prod, inv );
	ExpectMatrixNear( prod, id, 1e-4f );
}

TEST( Matrix, DecomposeRecoversRotationScaleAndMirror ) {
	VQuaternionnrf q;
	q.FromEuler( VVector3nrf( 0.3f, -0.4f, 1.1f ) );
	VMatrixT4nrf m;
	m.Scale( VVector3nrf( 2, 3, 4 ) );
	VMatrixT4nrf r = q.ToMatrix();
	VMatrixT4nrf scaledRot;
	r.Multiply( scaledRot, m ); // m x r: the scale applies first, then the rotation
	VQuaternionnrf rot;
	VVector3nrf scale, shear;
	scaledRot.Decompose( rot, scale, shear );
	EXPECT_NEAR( scale.x, 2, 1e-4f );
	EXPECT_NEAR( scale.y, 3, 1e-4f );
	EXPECT_NEAR( scale.z, 4, 1e-4f );
	EXPECT_NEAR( shear.x, 0, 1e-4f );
	EXPECT_NEAR( shear.y, 0, 1e-4f );
	EXPECT_NEAR( shear.z, 0, 1e-4f );
	EXPECT_NEAR( std::fabs( rot.Dot( q ) ), 1.0f, 1e-4f );

	// These rows mirror x. The mirror is taken out by negating all three scales and the rows with
	// them, not just the mirrored axis, so row 1 turns into (0, -1, 0) as well. The rows are
	// changed in place.
	VVector3nrf rows[3] = { { -1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
	VMatrixT4nrf::SplitScaleShear( rows, scale, shear );
	EXPECT_EQ( scale, VVector3nrf( -1, -1, -1 ) );
	EXPECT_EQ( rows[0], VVector3nrf( 1, 0, 0 ) );
	EXPECT_EQ( rows[1], VVector3nrf( 0, -1, 0 ) );
}

TEST( Quaternion, EulerRoundTripAndPoles ) {
	VQuaternionnrf q;
	q.FromEuler( VVector3nrf( 0.3f, 0.5f, 0.7f ) );
	VVector3nrf e = q.ToEuler();
	EXPECT_NEAR( e.x, 0.3f, 1e-5f );
	EXPECT_NEAR( e.y, 0.5f, 1e-5f );
	EXPECT_NEAR( e.z, 0.7f, 1e-5f );

	// FromEuler equals qX * qY * qZ.
	VQuaternionnrf qx, qy, qz;
	qx.FromAxisAngle( VVector4nrf( 1, 0, 0, 0.3f ) );
	qy.FromAxisAngle( VVector4nrf( 0, 1, 0, 0.5f ) );
	qz.FromAxisAngle( VVector4nrf( 0, 0, 1, 0.7f ) );
	VQuaternionnrf prod = qz; // MultiplyInPlace(o) is o (x) this
	prod.MultiplyInPlace( qy );
	prod.MultiplyInPlace( qx );
	EXPECT_NEAR( prod.x, q.x, 1e-6f );
	EXPECT_NEAR( prod.y, q.y, 1e-6f );
	EXPECT_NEAR( prod.z, q.z, 1e-6f );
	EXPECT_NEAR( prod.w, q.w, 1e-6f );

	// x*z + w*y = 0.5: the north pole.
	VQuaternionnrf pole( 0, std::sqrt( 0.5f ), 0, std::sqrt( 0.5f ) );
	VVector3nrf pe = pole.ToEuler();
	EXPECT_FLOAT_EQ( pe.y, 1.5707964f );
	// At the pole the x and z turns share one axis, so only their combination is defined, and z is
	// fixed at 0.
	EXPECT_EQ( pe.z, 0.0f );
	VQuaternionnrf south( 0, -std::sqrt( 0.5f ), 0, std::sqrt( 0.5f ) );
	EXPECT_FLOAT_EQ( south.ToEuler().y, -1.5707964f );
}

TEST( Quaternion, MatrixRoundTripAndRotationDirection ) {
	std::mt19937 rng( 3 );
	std::uniform_real_distribution<float> d( -3.0f, 3.0f );
	for ( int i = 0; i < 200; ++i ) {
		VQuaternionnrf q;
		q.FromEuler( VVector3nrf( d( rng ), d( rng ), d( rng ) ) );
		VQuaternionnrf back;
		back.FromMatrix( q.ToMatrix() );
		float dot = back.Dot( q );
		EXPECT_NEAR( std::fabs( dot ), 1.0f, 1e-5f );
		// FromMatrix is expected to pick the quaternion with positive w, so it matches q itself
		// and not -q, which is the same rotation. Near w = 0 rounding could pick either sign, so
		// no sign is demanded there.
		if ( q.w > 0.01f ) {
			EXPECT_GT( dot, 0.0f );
		}
	}
	// p x ToMatrix(q) rotates p by the conjugate of q: a +90 degree turn about z maps x to -y.
	VQuaternionnrf z90;
	z90.FromAxisAngle( VVector4nrf( 0, 0, 1, float( M_PI / 2 ) ) );
	VVector3nrf p;
	z90.ToMatrix().TransformCoord( p, VVector3nrf( 1, 0, 0 ) );
	EXPECT_NEAR( p.x, 0, 1e-6f );
	EXPECT_NEAR( p.y, -1, 1e-6f );
}

TEST( Quaternion, AxisAngleInverseNormalizeAndBlends ) {
	VQuaternionnrf q;
	q.FromAxisAngle( VVector4nrf( 0, 1, 0, 1.2f ) );
	VVector4nrf aa = q.ToAxisAngle();
	EXPECT_NEAR( aa.y, 1, 1e-6f );
	EXPECT_NEAR( aa.w, 1.2f, 1e-6f );
	EXPECT_EQ( VQuaternionnrf().ToAxisAngle(), VVector4nrf( 1, 0, 0, 0 ) );

	VQuaternionnrf inv = q.Inverse();
	VQuaternionnrf id = q;
	id.MultiplyInPlace( inv );
	EXPECT_NEAR( id.w, 1, 1e-6f );
	EXPECT_NEAR( id.y, 0, 1e-6f );

	// Zero length must come back unchanged, because dividing by it would give NaN.
	EXPECT_EQ( VQuaternionnrf( 0, 0, 0, 0 ).Normalized(), VQuaternionnrf( 0, 0, 0, 0 ) );
	EXPECT_EQ( VVector3nrf( 0, 0, 0 ).Normalized(), VVector3nrf( 0, 0, 0 ) );
	EXPECT_EQ( VVector3nrf( 0, 3, 4 ).Normalized(), VVector3nrf( 0, 0.6f, 0.8f ) );

	// a stays identity and b turns 1 radian, so the exact angle at t is t itself.
	VQuaternionnrf a, b;
	b.FromAxisAngle( VVector4nrf( 0, 0, 1, 1.0f ) );
	for ( float t : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f } ) {
		// The fast slerp stays within a small angle of the exact slerp.
		float exact = t * 1.0f;
		VQuaternionnrf s = a.FastSlerp( t, b );
		EXPECT_NEAR( s.ToAxisAngle().w, exact, 2e-3f ) << t;
		VQuaternionnrf l = a.Lerp( t, b );
		// A plain blend comes out too short: at t = 0.5 its squared length is about 0.94. The
		// result has to be normalised.
		EXPECT_NEAR( l.Dot( l ), 1.0f, 1e-5f );
	}
	EXPECT_EQ( a.Lerp( 0.0f, b ), a );
}

TEST( BoundingBox, MergeTransformAndTriangle ) {
	VBoundingBox empty;
	VBoundingBox box( VVector3nrf( 1, 1, 1 ), VVector3nrf( 1, 2, 3 ) );
	VBoundingBox m = box;
	// A default-constructed box is neutral: merging it in changes nothing, and merging into it
	// yields the other box.
	m.Merge( empty );
	EXPECT_EQ( m.centre, box.centre );
	EXPECT_EQ( m.half, box.half );
	VBoundingBox e2;
	e2.Merge( box );
	EXPECT_EQ( e2.half, box.half );
	VBoundingBox other( VVector3nrf( 5, 0, 0 ), VVector3nrf( 1, 1, 1 ) );
	m.Merge( other );
	EXPECT_EQ( m.GetMin(), VVector3nrf( 0, -1, -2 ) );
	EXPECT_EQ( m.GetMax(), VVector3nrf( 6, 3, 4 ) );

	VBoundingBox t;
	t.FromTriangle( VVector3nrf( 0, 0, 0 ), VVector3nrf( 2, -2, 0 ), VVector3nrf( 1, 4, 0 ) );
	EXPECT_EQ( t.centre, VVector3nrf( 1, 1, 0 ) );
	EXPECT_EQ( t.half, VVector3nrf( 1, 3, 0 ) );
	EXPECT_FALSE( t.IsEmpty() );
	VBoundingBox pt;
	pt.FromTriangle( VVector3nrf( 2, 2, 2 ), VVector3nrf( 2, 2, 2 ), VVector3nrf( 2, 2, 2 ) );
	EXPECT_TRUE( pt.IsEmpty() );

	VBoundingBox r( VVector3nrf( 0, 0, 0 ), VVector3nrf( 1, 2, 3 ) );
	VQuaternionnrf z90;
	z90.FromAxisAngle( VVector4nrf( 0, 0, 1, float( M_PI / 2 ) ) );
	VMatrixT4nrf mt = z90.ToMatrix();
	VMatrixT4nrf tr;
	tr.Translate( VVector3nrf( 10, 0, 0 ) );
	VMatrixT4nrf full;
	mt.Multiply( full, tr ); // translate first, then rotate
	// The centre moves to (10, 0, 0) and then turns to (0, -10, 0). The quarter turn swaps the x
	// and y half sizes, which have to stay positive although the matrix holds a -1.
	r.Transform( full );
	EXPECT_NEAR( r.centre.x, 0, 1e-5f );
	EXPECT_NEAR( r.centre.y, -10, 1e-5f );
	EXPECT_NEAR( r.half.x, 2, 1e-5f );
	EXPECT_NEAR( r.half.y, 1, 1e-5f );
	EXPECT_NEAR( r.half.z, 3, 1e-5f );
}
