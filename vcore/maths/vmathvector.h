#pragma once
// Plain vector values shared by the scene graph, the geometry code and the renderer. They are
// stored raw in data blocks, so they carry no virtual operation and no padding.
#include <cmath>

namespace VGE {

// The length to divide by when normalising, or 0 when the value must stay as it is: both the
// squared length and its root have to be non-zero, so a zero vector never turns into NaNs.
template <class T>
inline T VNormalizingLength( T squared ) {
	if ( squared == T( 0 ) )
		return T( 0 );
	return std::sqrt( squared );
}

// clang-format off
template <class T>
struct VVector2 {
	T						x = 0, y = 0;

	constexpr				VVector2() = default;
	constexpr				VVector2( T ax, T ay ) : x( ax ), y( ay ) {}
	// clang-format on

	VVector2 operator+( const VVector2 &o ) const { return { x + o.x, y + o.y }; }
	VVector2 operator-( const VVector2 &o ) const { return { x - o.x, y - o.y }; }
	VVector2 operator*( T s ) const { return { x * s, y * s }; }
	bool operator==( const VVector2 &o ) const { return x == o.x && y == o.y; }
};

// clang-format off
template <class T>
struct VVector3 {
	T						x = 0, y = 0, z = 0;

	constexpr				VVector3() = default;
	constexpr				VVector3( T ax, T ay, T az ) : x( ax ), y( ay ), z( az ) {}
	// clang-format on

	VVector3 operator+( const VVector3 &o ) const { return { x + o.x, y + o.y, z + o.z }; }
	VVector3 operator-( const VVector3 &o ) const { return { x - o.x, y - o.y, z - o.z }; }
	VVector3 operator-() const { return { -x, -y, -z }; }
	VVector3 operator*( T s ) const { return { x * s, y * s, z * s }; }
	VVector3 operator/( T s ) const { return { x / s, y / s, z / s }; }
	VVector3 &operator+=( const VVector3 &o ) {
		x += o.x;
		y += o.y;
		z += o.z;
		return *this;
	}
	VVector3 &operator-=( const VVector3 &o ) {
		x -= o.x;
		y -= o.y;
		z -= o.z;
		return *this;
	}
	VVector3 &operator*=( T s ) {
		x *= s;
		y *= s;
		z *= s;
		return *this;
	}
	VVector3 &operator/=( T s ) {
		x /= s;
		y /= s;
		z /= s;
		return *this;
	}
	bool operator==( const VVector3 &o ) const { return x == o.x && y == o.y && z == o.z; }

	T operator[]( int i ) const { return i == 0 ? x : ( i == 1 ? y : z ); }
	T &operator[]( int i ) { return i == 0 ? x : ( i == 1 ? y : z ); }

	T Dot( const VVector3 &o ) const { return x * o.x + y * o.y + z * o.z; }
	VVector3 Cross( const VVector3 &o ) const { return { y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x }; }
	T LengthSquared() const { return x * x + y * y + z * z; }
	T Length() const { return std::sqrt( LengthSquared() ); }
	VVector3 Normalized() const {
		T len = VNormalizingLength( LengthSquared() );
		if ( len == T( 0 ) )
			return *this;
		return { x / len, y / len, z / len };
	}
};

// clang-format off
template <class T>
struct VVector4 {
	T						x = 0, y = 0, z = 0, w = 0;

	constexpr				VVector4() = default;
	constexpr				VVector4( T ax, T ay, T az, T aw ) : x( ax ), y( ay ), z( az ), w( aw ) {}
	// clang-format on

	bool operator==( const VVector4 &o ) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

using VVector2nrf = VVector2<float>;
using VVector3nrf = VVector3<float>;
using VVector4nrf = VVector4<float>;

static_assert( sizeof( VVector3nrf ) == 12 && sizeof( VVector4nrf ) == 16 );

} // namespace VGE
