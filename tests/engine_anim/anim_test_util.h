#pragma once
// Makers and comparisons shared by the animation tests.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "engine/anim/vcontroller.h"
#include "vcore/maths/vmathquaternion.h"
#include "vcore_files/files_test_util.h"

namespace VGE::AnimTest {

// A controller outside any world, owned by the returned reference.
template <typename C>
VStrongRef<C> Make() {
	return VStrongRef<C>( new C( VWeakRef<VWorld>() ) );
}

// The record an object saves with its class id, and a load of such a record, in memory.
template <typename T>
std::vector<uint8_t> Saved( VDataBlock_Obj<T> &object ) {
	FilesTest::MemFile *file = nullptr;
	VStrongRef<VFile> ref = FilesTest::Mem( file );
	EXPECT_TRUE( object.Save( ref, true ) );
	return file->bytes;
}

template <typename T>
bool LoadInto( VDataBlock_Obj<T> &object, std::vector<uint8_t> bytes ) {
	FilesTest::MemFile *file = nullptr;
	VStrongRef<VFile> ref = FilesTest::Mem( file, std::move( bytes ) );
	return object.Load( ref, true );
}

inline float AngleOf( const VQuaternionnrf &q ) { // the turn a unit quaternion makes, in [0, pi]
	const float w = std::fabs( q.w ) > 1.0f ? 1.0f : std::fabs( q.w );
	return 2.0f * std::acos( w );
}

inline ::testing::AssertionResult Near3( const VVector3nrf &got, const VVector3nrf &want, float tolerance = 1e-5f ) {
	for ( int c = 0; c < 3; ++c ) {
		if ( !( std::fabs( got[c] - want[c] ) <= tolerance ) ) {
			return ::testing::AssertionFailure()
				   << "(" << got.x << ", " << got.y << ", " << got.z << ") != (" << want.x << ", " << want.y << ", " << want.z << ")";
		}
	}
	return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult NearQ( const VQuaternionnrf &got, const VQuaternionnrf &want, float tolerance = 1e-5f ) {
	const float d[4] = { got.x - want.x, got.y - want.y, got.z - want.z, got.w - want.w };
	for ( float v : d ) {
		if ( !( std::fabs( v ) <= tolerance ) ) {
			return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ", " << got.w << ") != (" << want.x
												 << ", " << want.y << ", " << want.z << ", " << want.w << ")";
		}
	}
	return ::testing::AssertionSuccess();
}

// Same rotation: the matrices agree, whatever the quaternions' signs.
inline ::testing::AssertionResult SameRotation( const VQuaternionnrf &got, const VQuaternionnrf &want, float tolerance = 1e-5f ) {
	const VMatrixT4nrf a = got.ToMatrix();
	const VMatrixT4nrf b = want.ToMatrix();
	for ( int i = 0; i < 16; ++i ) {
		if ( !( std::fabs( a.m[i] - b.m[i] ) <= tolerance ) ) {
			return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " != " << b.m[i];
		}
	}
	return ::testing::AssertionSuccess();
}

inline VQuaternionnrf AboutAxis( float x, float y, float z, float angle ) {
	return VQuaternionnrf( x * std::sin( angle / 2 ), y * std::sin( angle / 2 ), z * std::sin( angle / 2 ), std::cos( angle / 2 ) );
}

} // namespace VGE::AnimTest
