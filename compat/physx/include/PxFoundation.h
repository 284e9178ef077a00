// Basic types, math, flags and the foundation (allocator and error channel) of the PhysX-shaped
// layer. Everything the layer complains about goes through the foundation's error callback.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace physx {

// Supplies the number types, flag sets, vector, quaternion and rigid-transform math, tolerances,
// and the allocation and error interfaces that the other headers build on. PxTransform combines a
// PxQuat with a PxVec3, and its results rely on the quaternion having unit length. The math works
// on plain values and does not check its input, so callers test poses with isValid() or isSane()
// first. PxCreateFoundation() takes the two callbacks, and code that is not handed the foundation
// gets it from PxGetFoundation(), so creation has to come first.
typedef std::uint8_t PxU8;
typedef std::uint16_t PxU16;
typedef std::uint32_t PxU32;
typedef std::int32_t PxI32;
typedef float PxReal;
typedef float PxF32;

// 3.2.1, the only version the layer accepts from its callers.
#define PX_PHYSICS_VERSION 0x03020100

const PxReal PxPi = 3.141592653589793f;

// ---------------------------------------------------------------------------------------------
// Flags over an enum, stored in S. Built from an enum value or from raw bits.
template <typename E, typename S>
class PxFlags {
public:
	PxFlags() : mBits( 0 ) {}
	PxFlags( E e ) : mBits( static_cast<S>( e ) ) {}
	// Keeps the bits as given, even ones no enumerator names. Two plain enumerators joined with |
	// give an int, which reaches this constructor by narrowing to S.
	PxFlags( S bits ) : mBits( bits ) {}

	// True only when every bit of e is set. With bits 4 and an e of 12, 4 & 12 is 4, not 12, so
	// the answer is false. An e of 0 gives true whatever the bits are.
	bool isSet( E e ) const { return ( mBits & static_cast<S>( e ) ) == static_cast<S>( e ); }
	PxFlags &set( E e ) {
		mBits = static_cast<S>( mBits | static_cast<S>( e ) );
		return *this;
	}
	PxFlags &clear( E e ) {
		// The operands are promoted to int when S is narrower, so the complement has extra high
		// bits; the cast cuts the result back to S.
		mBits = static_cast<S>( mBits & ~static_cast<S>( e ) );
		return *this;
	}
	PxFlags operator|( PxFlags o ) const { return PxFlags( static_cast<S>( mBits | o.mBits ) ); }
	PxFlags operator&( PxFlags o ) const { return PxFlags( static_cast<S>( mBits & o.mBits ) ); }
	// Turns on bits that no enumerator names as well: in 8 bits, 2 becomes 253. The result is
	// meant for masking with &.
	PxFlags operator~() const { return PxFlags( static_cast<S>( ~mBits ) ); }
	PxFlags &operator|=( PxFlags o ) {
		mBits = static_cast<S>( mBits | o.mBits );
		return *this;
	}
	PxFlags &operator&=( PxFlags o ) {
		mBits = static_cast<S>( mBits & o.mBits );
		return *this;
	}
	bool operator==( PxFlags o ) const { return mBits == o.mBits; }
	bool operator!=( PxFlags o ) const { return mBits != o.mBits; }
	// True when at least one bit is set, unlike isSet(), which wants all of them. Being explicit,
	// it keeps flags from turning silently into integers.
	explicit operator bool() const { return mBits != 0; }
	S bits() const { return mBits; }

private:
	S mBits;
};

// ---------------------------------------------------------------------------------------------
class PxVec3 {
public:
	// Order and adjacency matter: operator[] steps from the address of x, so 0, 1 and 2 mean x, y
	// and z. The index is not checked.
	PxReal x, y, z;

	PxVec3() : x( 0 ), y( 0 ), z( 0 ) {}
	explicit PxVec3( PxReal a ) : x( a ), y( a ), z( a ) {}
	PxVec3( PxReal nx, PxReal ny, PxReal nz ) : x( nx ), y( ny ), z( nz ) {}

	PxReal &operator[]( unsigned i ) { return ( &x )[i]; }
	const PxReal &operator[]( unsigned i ) const { return ( &x )[i]; }

	PxVec3 operator+( const PxVec3 &v ) const { return PxVec3( x + v.x, y + v.y, z + v.z ); }
	PxVec3 operator-( const PxVec3 &v ) const { return PxVec3( x - v.x, y - v.y, z - v.z ); }
	PxVec3 operator-() const { return PxVec3( -x, -y, -z ); }
	PxVec3 operator*( PxReal f ) const { return PxVec3( x * f, y * f, z * f ); }
	PxVec3 operator/( PxReal f ) const { return PxVec3( x / f, y / f, z / f ); }
	PxVec3 &operator+=( const PxVec3 &v ) {
		x += v.x;
		y += v.y;
		z += v.z;
		return *this;
	}
	PxVec3 &operator-=( const PxVec3 &v ) {
		x -= v.x;
		y -= v.y;
		z -= v.z;
		return *this;
	}
	PxVec3 &operator*=( PxReal f ) {
		x *= f;
		y *= f;
		z *= f;
		return *this;
	}
	// Exact comparison without a tolerance; a NaN component makes a vector unequal even to itself.
	bool operator==( const PxVec3 &v ) const { return x == v.x && y == v.y && z == v.z; }
	bool operator!=( const PxVec3 &v ) const { return !( *this == v ); }

	PxReal dot( const PxVec3 &v ) const { return x * v.x + y * v.y + z * v.z; }
	PxVec3 cross( const PxVec3 &v ) const { return PxVec3( y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x ); }
	PxVec3 multiply( const PxVec3 &v ) const { return PxVec3( x * v.x, y * v.y, z * v.z ); }
	PxReal magnitudeSquared() const { return dot( *this ); }
	PxReal magnitude() const { return std::sqrt( magnitudeSquared() ); }
	bool isZero() const { return x == 0 && y == 0 && z == 0; }
	bool isFinite() const { return std::isfinite( x ) && std::isfinite( y ) && std::isfinite( z ); }
	// Zero-length vectors stay zero rather than becoming NaN.
	PxVec3 getNormalized() const {
		// A NaN length, or one whose square underflows to 0, also fails the test below and yields
		// the zero vector.
		const PxReal m = magnitude();
		return m > 0 ? *this / m : PxVec3( 0 );
	}
	// Scales in place and returns the old length: (3, 0, 4) becomes (0.6, 0, 0.8) and 5 is
	// returned. A result of 0 tells the caller there was no direction, and the vector is left as
	// it was.
	PxReal normalize() {
		const PxReal m = magnitude();
		if ( m > 0 )
			*this = *this / m;
		return m;
	}
};

inline PxVec3 operator*( PxReal f, const PxVec3 &v ) {
	return v * f;
}

// ---------------------------------------------------------------------------------------------
// Rotation quaternion, Hamilton convention: rotate(v) = q v q*.
class PxQuat {
public:
	PxReal x, y, z, w;

	// The default is the identity rotation, which is what makes a default PxTransform or
	// PxMeshScale leave points unrotated.
	PxQuat() : x( 0 ), y( 0 ), z( 0 ), w( 1 ) {}
	PxQuat( PxReal nx, PxReal ny, PxReal nz, PxReal nw ) : x( nx ), y( ny ), z( nz ), w( nw ) {}
	// A turn of angleRadians about a unit axis.
	PxQuat( PxReal angleRadians, const PxVec3 &unitAxis ) {
		// Half the angle, because q v q* applies q twice. A quarter turn about Z gives z = w =
		// 0.7071, and rotate() then takes (1, 0, 0) to (0, 1, 0). An axis that is not unit length
		// gives a quaternion that is not either.
		const PxReal s = std::sin( angleRadians * 0.5f );
		x = unitAxis.x * s;
		y = unitAxis.y * s;
		z = unitAxis.z * s;
		w = std::cos( angleRadians * 0.5f );
	}
	static PxQuat createIdentity() { return PxQuat(); }

	PxReal magnitudeSquared() const { return x * x + y * y + z * z + w * w; }
	PxReal magnitude() const { return std::sqrt( magnitudeSquared() ); }
	// Equals the inverse only at unit length; rotateInv() and PxTransform::getInverse() depend on
	// that.
	PxQuat getConjugate() const { return PxQuat( -x, -y, -z, w ); }
	PxVec3 getImaginaryPart() const { return PxVec3( x, y, z ); }
	bool isFinite() const { return std::isfinite( x ) && std::isfinite( y ) && std::isfinite( z ) && std::isfinite( w ); }
	bool isUnit() const { return isFinite() && std::fabs( magnitude() - 1.0f ) < 1e-4f; }
	// Close enough to unit length to be used after normalising (poses decomposed from matrices).
	bool isSane() const { return isFinite() && std::fabs( magnitude() - 1.0f ) < 1e-2f; }
	// Falls back to the identity for zero length, since a zero quaternion describes no rotation.
	PxQuat getNormalized() const {
		const PxReal m = magnitude();
		return m > 0 ? PxQuat( x / m, y / m, z / m, w / m ) : PxQuat();
	}
	// The right operand acts first: (a * b).rotate(v) matches a.rotate(b.rotate(v)) for unit
	// quaternions. Swapping the operands generally changes the result.
	PxQuat operator*( const PxQuat &q ) const {
		return PxQuat( w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x, w * q.z + q.w * z + x * q.y - q.x * y,
			w * q.w - x * q.x - y * q.y - z * q.z );
	}
	PxVec3 rotate( const PxVec3 &v ) const {
		const PxVec3 u( x, y, z );
		// This is q v q* multiplied out for a unit q: with t = 2 (u x v), the result is v + w t +
		// u x t. It takes two cross products instead of two quaternion products.
		const PxVec3 t = u.cross( v ) * 2.0f;
		return v + t * w + u.cross( t );
	}
	PxVec3 rotateInv( const PxVec3 &v ) const { return getConjugate().rotate( v ); }
	// Compares components, so q and -q count as different although they describe the same
	// rotation.
	bool operator==( const PxQuat &q ) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
};

// ---------------------------------------------------------------------------------------------
// Rigid transform: rotate by q, then translate by p.
class PxTransform {
public:
	PxQuat q;
	PxVec3 p;

	PxTransform() {}
	explicit PxTransform( const PxVec3 &position ) : p( position ) {}
	explicit PxTransform( const PxQuat &orientation ) : q( orientation ) {}
	PxTransform( const PxVec3 &position, const PxQuat &orientation ) : q( orientation ), p( position ) {}
	static PxTransform createIdentity() { return PxTransform(); }

	PxVec3 transform( const PxVec3 &v ) const { return q.rotate( v ) + p; }
	// Undoes transform() in reverse order: the translation comes off first, then the rotation.
	PxVec3 transformInv( const PxVec3 &v ) const { return q.rotateInv( v - p ); }
	// Applies t first, then this transform. With this one at (10, 0, 0) turned a quarter about Z
	// and t at (1, 0, 0), the combined position is (10, 1, 0).
	PxTransform transform( const PxTransform &t ) const { return PxTransform( q.rotate( t.p ) + p, q * t.q ); }
	PxTransform operator*( const PxTransform &t ) const { return transform( t ); }
	// Solving y = q v + p for v gives the conjugate rotation and the translation -p turned back by
	// it. This needs a unit q.
	PxTransform getInverse() const { return PxTransform( q.rotateInv( -p ), q.getConjugate() ); }
	PxTransform getNormalized() const { return PxTransform( p, q.getNormalized() ); }
	bool isFinite() const { return p.isFinite() && q.isFinite(); }
	bool isValid() const { return p.isFinite() && q.isUnit(); }
	// Looser than isValid(): a rotation of length 1.005 passes here but fails there, and
	// getNormalized() brings it to unit length.
	bool isSane() const { return p.isFinite() && q.isSane(); }
	bool operator==( const PxTransform &t ) const { return p == t.p && q == t.q; }
};

// ---------------------------------------------------------------------------------------------
// Tolerances that scale the simulation's defaults. The defaults are the SDK's (metres, a mass of
// 1000 for a 1 m body, speeds of 10 m/s).
class PxTolerancesScale {
public:
	PxReal length;
	PxReal mass;
	PxReal speed;

	PxTolerancesScale() : length( 1.0f ), mass( 1000.0f ), speed( 10.0f ) {}
	bool isValid() const { return length > 0.0f && mass > 0.0f && speed > 0.0f; }
};

// ---------------------------------------------------------------------------------------------
struct PxErrorCode {
	enum Enum {
		eNO_ERROR = 0,
		eDEBUG_INFO = 1,
		eDEBUG_WARNING = 2,
		eINVALID_PARAMETER = 4,
		eINVALID_OPERATION = 8,
		eOUT_OF_MEMORY = 16,
		eINTERNAL_ERROR = 32,
		eABORT = 64,
		ePERF_WARNING = 128,
		// Has every bit set, so masking it with any of the nonzero codes, which are single bits,
		// leaves that code.
		eMASK_ALL = -1
	};
};

// Implemented by the application. PxDefaultMemoryOutputStream fetches it from PxGetFoundation() by
// default, so building that stream without an argument needs a live foundation.
class PxAllocatorCallback {
public:
	virtual ~PxAllocatorCallback() {}
	// Blocks must be 16-byte aligned.
	virtual void *allocate( size_t size, const char *typeName, const char *filename, int line ) = 0;
	virtual void deallocate( void *ptr ) = 0;
};

class PxErrorCallback {
public:
	virtual ~PxErrorCallback() {}
	// May be called from any thread.
	virtual void reportError( PxErrorCode::Enum code, const char *message, const char *file, int line ) = 0;
};

// One per process at a time.
// clang-format off
class PxFoundation {
public:
	virtual void                 release() = 0;                    // refused while a physics or cooking object lives
	virtual PxErrorCallback&     getErrorCallback() = 0;
	virtual PxAllocatorCallback& getAllocatorCallback() = 0;
protected:
	// Protected, so callers cannot delete through the interface and have to use release().
	virtual ~PxFoundation() {}
};
// clang-format on

PxFoundation *PxCreateFoundation( PxU32 version, PxAllocatorCallback &allocator, PxErrorCallback &errorCallback );
// clang-format off
PxFoundation& PxGetFoundation();                                  // the live foundation; one must exist
// clang-format on

} // namespace physx
