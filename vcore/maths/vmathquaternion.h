#pragma once
// Rotation quaternion (x, y, z vector part, w scalar part). With the row-vector convention,
// p x ToMatrix(q) rotates p by the conjugate of q; FromMatrix is the exact inverse of ToMatrix.
#include "vcore/maths/vmathmatrix.h"

namespace VGE {

// clang-format off
template <class T>
struct VQuaternion {
	T						x = 0, y = 0, z = 0, w = 1;

	constexpr				VQuaternion() = default;
	constexpr				VQuaternion( T ax, T ay, T az, T aw ) : x( ax ), y( ay ), z( az ), w( aw ) {}
	// clang-format on
	bool operator==( const VQuaternion &o ) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

	T Dot( const VQuaternion &o ) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
	// clang-format off
	VQuaternion				Normalized() const;                            // unchanged when the length is 0
	VQuaternion				Inverse() const;                               // conjugate, normalised
	void					FromAxisAngle( const VVector4<T> &axisAngle ); // unit axis x, y, z and angle in radians
	VVector4<T>				ToAxisAngle() const;                           // (axis, angle); axis (1,0,0) for no rotation
	void					FromEuler( const VVector3<T> &angles );        // qX(ex) * qY(ey) * qZ(ez)
	VVector3<T>				ToEuler() const;                               // inverse of FromEuler away from the poles
	void					FromMatrix( const VMatrixT4<T> &mat );         // rotation of the upper 3x3
	VMatrixT4<T>			ToMatrix() const;                              // rotation matrix, identity elsewhere
	VQuaternion				Lerp( T t, const VQuaternion &o ) const;       // normalised blend, no shorter-arc flip
	VQuaternion				FastSlerp( T t, const VQuaternion &o ) const;  // slerp approximated by a cubic in t
	void					MultiplyInPlace( const VQuaternion &o );       // this = o (x) this
};
// clang-format on

using VQuaternionnrf = VQuaternion<float>;
static_assert( sizeof( VQuaternionnrf ) == 16 );

} // namespace VGE
