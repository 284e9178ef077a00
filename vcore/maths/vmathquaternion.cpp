/*
 * Converts rotations between quaternions, axis and angle, Euler angles and matrices, and blends
 * and composes them. The conversions into a quaternion, the inverse and the blends finish with
 * Normalized. ToMatrix, ToAxisAngle, ToEuler and MultiplyInPlace take the components as they stand
 * and expect length 1. FastSlerp only reshapes t and leaves the blending to Lerp.
 */
#include "vcore/maths/vmathquaternion.h"

#include <cmath>

namespace VGE {

template <class T>
VQuaternion<T> VQuaternion<T>::Normalized() const {
	T len = VNormalizingLength( x * x + y * y + z * z + w * w );
	if ( len == T( 0 ) )
		return *this;
	return VQuaternion( x / len, y / len, z / len, w / len );
}

template <class T>
VQuaternion<T> VQuaternion<T>::Inverse() const {
	// The result has length 1 whatever the input: (0, 0, 0, 2) gives (0, 0, 0, 1), not the
	// algebraic inverse with w = 0.5.
	return VQuaternion( -x, -y, -z, w ).Normalized();
}

// The axis must have length 1, or the angle changes with the normalisation.
template <class T>
void VQuaternion<T>::FromAxisAngle( const VVector4<T> &aa ) {
	T s = std::sin( aa.w * T( 0.5 ) );
	T c = std::cos( aa.w * T( 0.5 ) );
	*this = VQuaternion( aa.x * s, aa.y * s, aa.z * s, c ).Normalized();
}

template <class T>
VVector4<T> VQuaternion<T>::ToAxisAngle() const {
	// atan2 takes the quadrant from the sign of w, so the angle runs from 0 to 2 pi; w = 0 gives
	// pi.
	T angle = T( 2 ) * std::atan2( std::sqrt( x * x + y * y + z * z ), w );
	T s = std::sin( angle * T( 0.5 ) );
	if ( std::fabs( s ) > T( 0 ) )
		return VVector4<T>( x / s, y / s, z / s, angle );
	return VVector4<T>( 1, 0, 0, angle );
}

template <class T>
void VQuaternion<T>::FromEuler( const VVector3<T> &e ) {
	T sx = std::sin( e.x * T( 0.5 ) ), cx = std::cos( e.x * T( 0.5 ) );
	T sy = std::sin( e.y * T( 0.5 ) ), cy = std::cos( e.y * T( 0.5 ) );
	T sz = std::sin( e.z * T( 0.5 ) ), cz = std::cos( e.z * T( 0.5 ) );
	VQuaternion q( cy * sx * cz + cx * sy * sz, cx * sy * cz - cy * sx * sz, sy * sx * cz + cy * cx * sz, cy * cx * cz - sy * sx * sz );
	*this = q.Normalized();
}

// Near the poles (|t| close to 0.5) the x and z angles cannot be told apart; z is then 0.
template <class T>
VVector3<T> VQuaternion<T>::ToEuler() const {
	// t is half the sine of the y angle. The limits of 0.4999 begin about 1.15 degrees from the
	// poles and keep the asin argument inside -1 to 1.
	double t = double( x ) * double( z ) + double( w ) * double( y );
	if ( t > 0.4999 )
		return VVector3<T>( T( 2 ) * std::atan2( x, w ), T( 1.5707964f ), 0 );
	if ( t < -0.4999 )
		return VVector3<T>( T( -2 ) * std::atan2( x, w ), T( -1.5707964f ), 0 );
	T ey = std::asin( T( 2 * t ) );
	T ex = std::atan2( T( 2 ) * ( w * x - y * z ), w * w - x * x - y * y + z * z );
	T ez = std::atan2( T( 2 ) * ( z * w - y * x ), w * w + x * x - y * y - z * z );
	return VVector3<T>( ex, ey, ez );
}

template <class T>
void VQuaternion<T>::FromMatrix( const VMatrixT4<T> &mat ) {
	const T *M = mat.m;
	// With M[15] = 1 and no scale, the trace is 4w², so s is 4|w|; the identity gives trace 4, s =
	// 4, w = 1. When w is near 0, the largest diagonal element picks the divisor instead: a half
	// turn about x has trace 0 and gives s = 4, x = 1.
	T trace = M[0] + M[5] + M[10] + M[15];
	VQuaternion q;
	if ( trace > T( 1e-8 ) ) {
		T s = T( 2 ) * std::sqrt( trace );
		q = VQuaternion( ( M[9] - M[6] ) / s, ( M[2] - M[8] ) / s, ( M[4] - M[1] ) / s, s / T( 4 ) );
	} else if ( M[0] > M[5] && M[0] > M[10] ) {
		T s = T( 2 ) * std::sqrt( M[0] + M[15] - M[5] - M[10] );
		q = VQuaternion( s / T( 4 ), ( M[4] + M[1] ) / s, ( M[8] + M[2] ) / s, ( M[9] - M[6] ) / s );
	} else if ( M[5] > M[10] ) {
		T s = T( 2 ) * std::sqrt( M[5] + M[15] - M[0] - M[10] );
		q = VQuaternion( ( M[4] + M[1] ) / s, s / T( 4 ), ( M[9] + M[6] ) / s, ( M[2] - M[8] ) / s );
	} else {
		T s = T( 2 ) * std::sqrt( M[10] + M[15] - M[0] - M[5] );
		q = VQuaternion( ( M[8] + M[2] ) / s, ( M[9] + M[6] ) / s, s / T( 4 ), ( M[4] - M[1] ) / s );
	}
	*this = q.Normalized();
}

template <class T>
VMatrixT4<T> VQuaternion<T>::ToMatrix() const {
	// Starts as the identity, which supplies the last row and column that are not written below.
	VMatrixT4<T> r;
	r.m[0] = T( 1 ) - T( 2 ) * ( y * y + z * z );
	r.m[1] = T( 2 ) * ( x * y - w * z );
	r.m[2] = T( 2 ) * ( x * z + w * y );
	r.m[4] = T( 2 ) * ( x * y + w * z );
	r.m[5] = T( 1 ) - T( 2 ) * ( x * x + z * z );
	r.m[6] = T( 2 ) * ( y * z - w * x );
	r.m[8] = T( 2 ) * ( x * z - w * y );
	r.m[9] = T( 2 ) * ( y * z + w * x );
	r.m[10] = T( 1 ) - T( 2 ) * ( x * x + y * y );
	return r;
}

template <class T>
VQuaternion<T> VQuaternion<T>::Lerp( T t, const VQuaternion &o ) const {
	T a = T( 1 ) - t;
	// Opposite quaternions at t = 0.5 cancel to all zeros, which Normalized returns unchanged.
	return VQuaternion( a * x + t * o.x, a * y + t * o.y, a * z + t * o.z, a * w + t * o.w ).Normalized();
}

// The cubic correction of t brings a linear blend close to a true slerp for the angle between
// the two quaternions, without trigonometry.
template <class T>
VQuaternion<T> VQuaternion<T>::FastSlerp( T t, const VQuaternion &o ) const {
	T d = Dot( o );
	T a = T( 1 ) - T( 0.82279688f ) * d;
	T k = T( 0.58549219f ) * a * a;
	// f keeps 0, 0.5 and 1 fixed and shifts the values between; for d = 0, t = 0.25 becomes about
	// 0.305.
	auto f = [k]( T u ) { return ( ( T( 2 ) * u - T( 3 ) ) * ( k * u ) + T( 1 ) + k ) * u; };
	T tt = t <= T( 0.5 ) ? f( t ) : T( 1 ) - f( T( 1 ) - t );
	return Lerp( tt, o );
}

template <class T>
void VQuaternion<T>::MultiplyInPlace( const VQuaternion &o ) {
	// Built aside because each component needs the old values of all four. With row vectors, o's
	// rotation applies before the existing one.
	VQuaternion r( o.w * x + o.x * w + z * o.y - y * o.z, o.w * y + o.y * w + x * o.z - z * o.x, o.w * z + o.z * w + y * o.x - x * o.y,
		o.w * w - o.x * x - o.y * y - o.z * z );
	*this = r;
}

// The bodies above are visible only here, so other element types would not link.
template struct VQuaternion<float>;
template struct VQuaternion<double>;

} // namespace VGE
