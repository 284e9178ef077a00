#include "vcore/maths/vmathmatrix.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vcore/maths/vmathquaternion.h"

namespace VGE {

template <class T>
void VMatrixT4<T>::Translate( const VVector3<T> &t ) {
	VMatrixT4 x;
	x.m[12] = t.x;
	x.m[13] = t.y;
	x.m[14] = t.z;
	MultiplyInPlace( x );
}

template <class T>
void VMatrixT4<T>::Scale( const VVector3<T> &s ) {
	VMatrixT4 x;
	x.m[0] = s.x;
	x.m[5] = s.y;
	x.m[10] = s.z;
	MultiplyInPlace( x );
}

// Maps view-space z = -n to -1 and z = -f to +1 after the w division (the camera looks down -z).
template <class T>
void VMatrixT4<T>::Frustum( T l, T r, T b, T t, T n, T f ) {
	VMatrixT4 x;
	x.SetZero();
	x.m[0] = T( 2 ) * n / ( r - l );
	x.m[5] = T( 2 ) * n / ( t - b );
	x.m[8] = ( r + l ) / ( r - l );
	x.m[9] = ( t + b ) / ( t - b );
	x.m[10] = -( f + n ) / ( f - n );
	x.m[11] = T( -1 );
	x.m[14] = T( -2 ) * f * n / ( f - n );
	MultiplyInPlace( x );
}

template <class T>
void VMatrixT4<T>::PerspectiveFov( T fov, T aspect, T n, T f ) {
	T top = T( std::tan( double( fov ) * 0.5 ) ) * n;
	Frustum( -top * aspect, top * aspect, -top, top, n, f );
}

// All of elements 10, 12, 13 and 14 are positive; callers choose their rectangle for this form
// (the camera passes left = -W, right = 0, bottom = 0, top = -H to map its view's pixels).
template <class T>
void VMatrixT4<T>::Ortho( T l, T r, T b, T t, T n, T f ) {
	VMatrixT4 x;
	x.m[0] = T( 2 ) / ( r - l );
	x.m[5] = T( 2 ) / ( t - b );
	x.m[10] = T( 2 ) / ( f - n );
	x.m[12] = ( r + l ) / ( r - l );
	x.m[13] = ( t + b ) / ( t - b );
	x.m[14] = ( f + n ) / ( f - n );
	MultiplyInPlace( x );
}

// rect and viewport are (x, y, width, height); the rectangle's centre is the pick point. An
// empty rectangle leaves the matrix as it is.
template <class T>
void VMatrixT4<T>::PickRegion( const VVector4<T> &rect, const VVector4<T> &vp ) {
	VMatrixT4 p;
	if ( rect.z > T( 0 ) && rect.w > T( 0 ) ) {
		VMatrixT4 tr;
		tr.m[12] = ( vp.z - T( 2 ) * ( rect.x + rect.z / T( 2 ) - vp.x ) ) / rect.z;
		tr.m[13] = ( vp.w - T( 2 ) * ( rect.y + rect.w / T( 2 ) - vp.y ) ) / rect.w;
		tr.m[14] = T( 0 );
		VMatrixT4 s;
		s.m[0] = vp.z / rect.z;
		s.m[5] = vp.w / rect.w;
		s.m[10] = T( 1 );
		tr.Multiply( p, s ); // p = s x tr: scale, then translate
	}
	MultiplyInPlace( p );
}

// LU decomposition with partial pivoting (the first strictly largest magnitude wins), inverse of
// the factors, then the row exchanges undone as column exchanges in reverse order. A singular
// matrix yields infinities or NaNs; callers pass invertible matrices.
template <class T>
VMatrixT4<T> &VMatrixT4<T>::Inverse( VMatrixT4 &out ) const {
	T a[4][4];
	for ( int r = 0; r < 4; ++r )
		for ( int c = 0; c < 4; ++c )
			a[r][c] = m[4 * r + c];
	int piv[4];
	for ( int k = 0; k < 4; ++k ) {
		int p = k;
		T best = std::fabs( a[k][k] );
		for ( int i = k + 1; i < 4; ++i ) {
			if ( std::fabs( a[i][k] ) > best ) {
				best = std::fabs( a[i][k] );
				p = i;
			}
		}
		piv[k] = p;
		if ( p != k )
			for ( int c = 0; c < 4; ++c )
				std::swap( a[k][c], a[p][c] );
		T pivot = a[k][k];
		for ( int i = k + 1; i < 4; ++i )
			a[i][k] = pivot != T( 0 ) ? a[i][k] / pivot : T( 0 );
		for ( int i = k + 1; i < 4; ++i )
			for ( int j = k + 1; j < 4; ++j )
				a[i][j] -= a[i][k] * a[k][j];
	}
	T uinv[4][4] = {};
	for ( int j = 0; j < 4; ++j ) {
		uinv[j][j] = T( 1 ) / a[j][j];
		for ( int i = j - 1; i >= 0; --i ) {
			T sum = 0;
			for ( int k = i + 1; k <= j; ++k )
				sum += a[i][k] * uinv[k][j];
			uinv[i][j] = -sum / a[i][i];
		}
	}
	T linv[4][4] = {};
	for ( int j = 0; j < 4; ++j ) {
		linv[j][j] = T( 1 );
		for ( int i = j + 1; i < 4; ++i ) {
			T sum = 0;
			for ( int k = j; k < i; ++k )
				sum += a[i][k] * linv[k][j];
			linv[i][j] = -sum;
		}
	}
	for ( int r = 0; r < 4; ++r )
		for ( int c = 0; c < 4; ++c ) {
			T sum = 0;
			for ( int k = 0; k < 4; ++k )
				sum += uinv[r][k] * linv[k][c];
			out.m[4 * r + c] = sum;
		}
	for ( int k = 3; k >= 0; --k )
		if ( piv[k] != k )
			for ( int r = 0; r < 4; ++r )
				std::swap( out.m[4 * r + k], out.m[4 * r + piv[k]] );
	return out;
}

// Gram-Schmidt on the rows after scaling by the largest magnitude; a mirrored basis flips the
// sign of every scale and row so that the rows stay a rotation.
template <class T>
void VMatrixT4<T>::SplitScaleShear( VVector3<T> rows[3], VVector3<T> &scale, VVector3<T> &shear ) {
	T big = 0;
	for ( int r = 0; r < 3; ++r )
		for ( int c = 0; c < 3; ++c )
			big = std::max( big, std::fabs( rows[r][c] ) );
	if ( big != T( 0 ) )
		for ( int r = 0; r < 3; ++r )
			rows[r] /= big;

	scale.x = rows[0].Length();
	rows[0] /= scale.x;

	shear.x = rows[0].Dot( rows[1] );
	rows[1] -= rows[0] * shear.x;
	scale.y = rows[1].Length();
	rows[1] /= scale.y;
	shear.x /= scale.y;

	shear.y = rows[0].Dot( rows[2] );
	rows[2] -= rows[0] * shear.y;
	shear.z = rows[1].Dot( rows[2] );
	rows[2] -= rows[1] * shear.z;
	scale.z = rows[2].Length();
	rows[2] /= scale.z;
	shear.y /= scale.z;
	shear.z /= scale.z;

	if ( rows[0].Dot( rows[1].Cross( rows[2] ) ) < T( 0 ) ) {
		scale = -scale;
		for ( int r = 0; r < 3; ++r )
			rows[r] = -rows[r];
	}
	scale *= big;
}

// The translation is left out; only rotation, scale and shear are recovered.
template <class T>
void VMatrixT4<T>::Decompose( VQuaternion<T> &rotation, VVector3<T> &scale, VVector3<T> &shear ) const {
	VVector3<T> rows[3];
	for ( int r = 0; r < 3; ++r )
		rows[r] = VVector3<T>( m[4 * r], m[4 * r + 1], m[4 * r + 2] );
	SplitScaleShear( rows, scale, shear );
	VMatrixT4 rot;
	for ( int r = 0; r < 3; ++r )
		for ( int c = 0; c < 3; ++c )
			rot.m[4 * r + c] = rows[r][c];
	rotation.FromMatrix( rot );
}

template struct VMatrixT4<float>;
template struct VMatrixT4<double>;

} // namespace VGE
