#pragma once
// 4x4 matrix stored row by row (element = 4 * row + column). Points are row vectors on the
// left (p' = p x M), the translation sits in elements 12-14, and applying A then B is A x B.
// Every building operation makes its matrix X and replaces M by X x M, so the new transform
// applies before the existing one.
#include "vcore/maths/vmathvector.h"

namespace VGE {

template <class T>
struct VQuaternion;

template <class T>
struct VMatrixT4 {
	T m[16];

	VMatrixT4() { SetIdentity(); }

	// clang-format off
	void					SetIdentity(); // the identity
	void					SetZero();     // all sixteen elements 0

	// clang-format on
	T &operator[]( int i ) { return m[i]; }
	T operator[]( int i ) const { return m[i]; }
	// clang-format off
	bool					operator==( const VMatrixT4 &o ) const;

	VMatrixT4 &				Multiply( VMatrixT4 &out, const VMatrixT4 &other ) const;           // out = other x this
	void					MultiplyInPlace( const VMatrixT4 &other );                          // this = other x this
	void					Translate( const VVector3<T> &t );                                  // X = translation
	void					Scale( const VVector3<T> &s );                                      // X = scaling
	void					Frustum( T l, T r, T b, T t, T n, T f );                            // X = perspective frustum
	void					PerspectiveFov( T fov, T aspect, T n, T f );                        // X = symmetric frustum
	void					Ortho( T l, T r, T b, T t, T n, T f );                              // X = the engine's orthographic form
	void					PickRegion( const VVector4<T> &rect, const VVector4<T> &viewport ); // X = zoom on a pick rectangle
	VMatrixT4 &				Inverse( VMatrixT4 &out ) const;                                    // LU inverse, no singularity test
	VVector3<T> &			TransformCoord( VVector3<T> &out, const VVector3<T> &p ) const;     // p x M with the w division
	void					Decompose( VQuaternion<T> &rotation, VVector3<T> &scale, VVector3<T> &shear ) const;
	static void				SplitScaleShear( VVector3<T> rows[3], VVector3<T> &scale, VVector3<T> &shear );
};
// clang-format on

using VMatrixT4nrf = VMatrixT4<float>;
static_assert( sizeof( VMatrixT4nrf ) == 64 );

template <class T>
inline void VMatrixT4<T>::SetIdentity() {
	for ( int i = 0; i < 16; ++i )
		m[i] = ( i % 5 == 0 ) ? T( 1 ) : T( 0 );
}

template <class T>
inline void VMatrixT4<T>::SetZero() {
	for ( int i = 0; i < 16; ++i )
		m[i] = T( 0 );
}

template <class T>
inline bool VMatrixT4<T>::operator==( const VMatrixT4 &o ) const {
	for ( int i = 0; i < 16; ++i )
		if ( m[i] != o.m[i] )
			return false;
	return true;
}

// Accumulates straight into out, so out must be neither operand.
template <class T>
inline VMatrixT4<T> &VMatrixT4<T>::Multiply( VMatrixT4 &out, const VMatrixT4 &other ) const {
	out.SetZero();
	for ( int r = 0; r < 4; ++r )
		for ( int c = 0; c < 4; ++c )
			for ( int k = 0; k < 4; ++k )
				out.m[4 * r + c] += other.m[4 * r + k] * m[4 * k + c];
	return out;
}

template <class T>
inline void VMatrixT4<T>::MultiplyInPlace( const VMatrixT4 &other ) {
	VMatrixT4 tmp;
	Multiply( tmp, other );
	*this = tmp;
}

// A w of 0 keeps the undivided result; a NaN w is divided by like any other value.
template <class T>
inline VVector3<T> &VMatrixT4<T>::TransformCoord( VVector3<T> &out, const VVector3<T> &p ) const {
	T x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
	T y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
	T z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
	T w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
	if ( w != T( 0 ) ) {
		x /= w;
		y /= w;
		z /= w;
	}
	out = VVector3<T>( x, y, z );
	return out;
}

} // namespace VGE
