/*
 * Pins the byte format in which animation controllers are saved and checks how loading treats
 * good, foreign and damaged records. A record is a 64-bit class id, then chunks that each open
 * with a head giving id and payload size, then an empty head with id 0. The tests assemble such
 * records by hand with the Put helpers, Head and Cat, then either compare them with the output of
 * Saved or feed them to LoadInto and look at the controller. Failure tests also count log messages
 * through the fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim_test_util.h"
#include "engine/anim/vcontrollernrfbezier.h"
#include "engine/anim/vcontrollernrflinear.h"
#include "engine/anim/vcontrollernrftcb.h"
#include "engine/anim/vcontrollerrotationbezier.h"
#include "engine/anim/vcontrollerrotationlinear.h"
#include "engine/anim/vcontrollerrotationtcb.h"
#include "engine/anim/vcontrollerstatictransform.h"
#include "engine/anim/vcontrollervector3nrfbezier.h"
#include "engine/anim/vcontrollervector3nrflinear.h"
#include "engine/anim/vcontrollervector3nrftcb.h"
#include "engine_world/world_test_util.h"
#include "vcore_files/files_test_util.h"

using namespace VGE;
using namespace VGE::AnimTest;
using namespace VGE::FilesTest;

namespace {

// Writes the bit pattern of the float, not a converted number, so golden records compare exactly;
// memcpy avoids the aliasing rules a pointer cast would break.
void PutF32( std::vector<uint8_t> &out, float v ) {
	uint32_t bits;
	std::memcpy( &bits, &v, 4 );
	PutU32( out, bits );
}

// Returns the eight bytes as a vector of their own so that an id can stand as the first piece in a
// Cat list.
std::vector<uint8_t> U64( uint64_t v ) {
	std::vector<uint8_t> out;
	PutU64( out, v );
	return out;
}

// Chunk 1 with the given base values.
std::vector<uint8_t> BaseChunk( uint32_t start, uint32_t end, uint32_t third, float scale ) {
	// The size counts the payload without the head: four values of 4 bytes make 16.
	std::vector<uint8_t> out = Head( 1, 16 );
	PutU32( out, start );
	PutU32( out, end );
	PutU32( out, third );
	PutF32( out, scale );
	return out;
}

class ControllerFiles : public WorldTest::CoreLogFixture {};

} // namespace

TEST_F( ControllerFiles, StaticTransformRecordBytes ) {
	const VStrongRef<VControllerPosStaticTransform> pos = Make<VControllerPosStaticTransform>();
	pos->SetVector( VVector3nrf( 1, 2, 3 ) );
	std::vector<uint8_t> chunk10 = Head( 10, 12 );
	PutF32( chunk10, 1.0f );
	PutF32( chunk10, 2.0f );
	PutF32( chunk10, 3.0f );
	const std::vector<uint8_t> golden =
		Cat( { U64( MakeClassId( "VControllerPosStaticTransform" ) ), BaseChunk( 0, 0, 0, 1.0f ), chunk10, Head( 0, 0 ) } );
	EXPECT_EQ( Saved( *pos ), golden );

	const VStrongRef<VControllerPosStaticTransform> back = Make<VControllerPosStaticTransform>();
	// Starts from a vector unlike the golden one, so the comparison below can pass only if loading
	// overwrote it.
	back->SetVector( VVector3nrf( 9, 9, 9 ) );
	ASSERT_TRUE( LoadInto( *back, golden ) );
	EXPECT_EQ( back->GetVector(), VVector3nrf( 1, 2, 3 ) );

	// A record without chunk 10 loads as the zero vector.
	ASSERT_TRUE( LoadInto( *back, Cat( { U64( 0 ), BaseChunk( 1, 2, 3, 4.0f ), Head( 0, 0 ) } ) ) );
	// The previous load left (1, 2, 3) here, so the zero vector shows that a load clears old data
	// even when no chunk supplies new data.
	EXPECT_EQ( back->GetVector(), VVector3nrf() );
	EXPECT_EQ( back->GetEndTime(), 2u );
}

// Base block, then the key block: the count and the records in ascending time, one per time.
TEST_F( ControllerFiles, KeyBlockBytes ) {
	const VStrongRef<VControllernrfLinear_PosX> c = Make<VControllernrfLinear_PosX>();
	c->SetTimes( 0, 10, 5 );
	c->SetTimeScale( 30.0f );
	// Inserted in descending time on purpose: the ascending order in the saved block has to come
	// from the controller.
	c->Insert( 10, 2.5f );
	c->Insert( 0, 1.0f );
	// The payload is an 8-byte count plus two records of 8 bytes, a 4-byte time and a 4-byte
	// float, 24 bytes in all.
	std::vector<uint8_t> keys = Head( 20, 8 + 2 * 8 );
	PutU64( keys, 2 );
	PutU32( keys, 0 );
	PutF32( keys, 1.0f );
	PutU32( keys, 10 );
	PutF32( keys, 2.5f );
	const std::vector<uint8_t> golden =
		Cat( { U64( MakeClassId( "VControllernrfLinear_PosX" ) ), BaseChunk( 0, 10, 5, 30.0f ), keys, Head( 0, 0 ) } );
	EXPECT_EQ( Saved( *c ), golden );

	// A controller without keys still writes its key block, holding just a count of 0.
	const VStrongRef<VControllernrfLinear> empty = Make<VControllernrfLinear>();
	std::vector<uint8_t> noKeys = Head( 20, 8 );
	PutU64( noKeys, 0 );
	EXPECT_EQ( Saved( *empty ), Cat( { U64( MakeClassId( "VControllernrfLinear" ) ), BaseChunk( 0, 0, 0, 1.0f ), noKeys, Head( 0, 0 ) } ) );

	// The golden record carries the id of the PosX class yet loads into the plain linear class,
	// and other records here use id 0, so these loads do not depend on a matching id.
	const VStrongRef<VControllernrfLinear> back = Make<VControllernrfLinear>();
	back->Insert( 3, 99.0f );
	ASSERT_TRUE( LoadInto( *back, golden ) );
	EXPECT_EQ( back->CountEntries(), 2u ) << "the keys loaded replace the old ones";
	// Halfway between the keys at 0 and 10: 1.0 + (2.5 - 1.0) * 5 / 10 = 1.75.
	EXPECT_EQ( back->Evaluate( 5.0f ), 1.75f );
	EXPECT_EQ( back->GetTimeScale(), 30.0f );
	EXPECT_EQ( back->GetInvTimeScale(), 1.0f / 30.0f );
	EXPECT_EQ( back->GetThirdTime(), 5u );
	EXPECT_EQ( Make<VControllernrfLinear>()->GetInvTimeScale(), 1.0f ) << "never loaded";

	// Two records of one time: the later one wins.
	std::vector<uint8_t> twice = Head( 20, 8 + 3 * 8 );
	PutU64( twice, 3 );
	for ( float v : { 1.0f, 2.0f, 3.0f } ) {
		PutU32( twice, 4 );
		PutF32( twice, v );
	}
	ASSERT_TRUE( LoadInto( *back, Cat( { U64( 0 ), twice, Head( 0, 0 ) } ) ) );
	EXPECT_EQ( back->CountEntries(), 1u );
	// Time 0 lies before the one remaining key at time 4, and evaluation there gives that key's
	// value.
	EXPECT_EQ( back->Evaluate( 0.0f ), 3.0f );

	// A time scale of 0 gives an infinite inverse.
	ASSERT_TRUE( LoadInto( *back, Cat( { U64( 0 ), BaseChunk( 0, 0, 0, 0.0f ), Head( 0, 0 ) } ) ) );
	EXPECT_TRUE( std::isinf( back->GetInvTimeScale() ) );
}

// Every keyed family gives back the same keys, field for field.
template <typename C, typename T>
void RoundTrip( const std::vector<std::pair<uint32_t, T>> &keys ) {
	SCOPED_TRACE( testing::internal::GetTypeName<C>() );
	const VStrongRef<C> c = Make<C>();
	for ( const auto &k : keys ) {
		c->Insert( k.first, k.second );
	}
	const VStrongRef<C> back = Make<C>();
	ASSERT_TRUE( LoadInto( *back, Saved( *c ) ) );
	std::vector<std::pair<uint32_t, std::vector<uint8_t>>> got;
	back->ForEach( [&]( const uint32_t &t, T &v ) {
		const uint8_t *p = reinterpret_cast<const uint8_t *>( &v );
		got.push_back( { t, std::vector<uint8_t>( p, p + sizeof( T ) ) } );
	} );
	ASSERT_EQ( got.size(), keys.size() );
	size_t i = 0;
	// Compares with a walk over the source controller rather than with the keys argument, which is
	// in insertion order while the walks follow the controllers' own order.
	c->ForEach( [&]( const uint32_t &t, T &v ) {
		const uint8_t *p = reinterpret_cast<const uint8_t *>( &v );
		EXPECT_EQ( got[i].first, t );
		EXPECT_EQ( got[i].second, std::vector<uint8_t>( p, p + sizeof( T ) ) );
		++i;
	} );
}

// Views T as an array of floats, so it suits only types made up entirely of floats. Each field
// gets its own value, such as 7, 7.25, 7.5 for seed 7, so swapped or dropped fields show up.
template <typename T>
T Filled( float seed ) {
	T value;
	float *fields = reinterpret_cast<float *>( &value );
	for ( size_t i = 0; i < sizeof( T ) / sizeof( float ); ++i ) {
		fields[i] = seed + 0.25f * static_cast<float>( i );
	}
	return value;
}

template <typename C, typename T>
void RoundTripFamily() {
	std::vector<std::pair<uint32_t, T>> keys;
	// Times are out of order and include both ends of the 32-bit range. The remainder keeps seeds
	// small enough for the 0.25 steps to stay exact in a float, and differs for each time here: 99
	// gives 2 and 4294967295 gives 34.
	for ( uint32_t t : { 50u, 0u, 7u, 4294967295u, 12u, 13u, 14u, 15u, 16u, 99u } ) {
		keys.push_back( { t, Filled<T>( static_cast<float>( t % 97 ) ) } );
	}
	RoundTrip<C, T>( keys );
}

TEST_F( ControllerFiles, EveryKeyedFamilyRoundTrips ) {
	RoundTripFamily<VControllernrfLinear, float>();
	RoundTripFamily<VControllernrfBezier_ScaleZ, VValuenrfBezier>();
	RoundTripFamily<VControllernrfTCB, VValuenrfTCB>();
	RoundTripFamily<VControllerVector3nrfLinear_Scale, VVector3nrf>();
	RoundTripFamily<VControllerVector3nrfBezier, VValueVector3nrfBezier>();
	RoundTripFamily<VControllerVector3nrfTCB_Translate, VValueVector3nrfTCB>();
	RoundTripFamily<VControllerRotationLinear, VQuaternionnrf>();
	RoundTripFamily<VControllerRotationBezier, VQuaternionnrf>();
	RoundTripFamily<VControllerRotationTCB, VValueRotationTCB>();
}

TEST_F( ControllerFiles, BezierKeyRecordsKeepTheirFieldOrder ) {
	VValuenrfBezier key;
	key.InSlope = 1;
	key.OutSlope = 2;
	key.InLength = 3;
	key.OutLength = 4;
	key.Value = 5;
	const VStrongRef<VControllernrfBezier> c = Make<VControllernrfBezier>();
	c->Insert( 6, key );
	// One record takes 24 bytes: a 4-byte time and five floats.
	std::vector<uint8_t> keys = Head( 30, 8 + 24 );
	PutU64( keys, 1 );
	PutU32( keys, 6 );
	// These are the numbers set by field name above, so the file order is InSlope, OutSlope,
	// InLength, OutLength, Value.
	for ( float v : { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f } ) {
		PutF32( keys, v );
	}
	EXPECT_EQ( Saved( *c ), Cat( { U64( MakeClassId( "VControllernrfBezier" ) ), BaseChunk( 0, 0, 0, 1.0f ), keys, Head( 0, 0 ) } ) );
}

// One key record of a TCB, a vector and a rotation family, byte for byte: the time, then every
// field in the order of the record layout, each value distinct so that no two fields can trade
// places unseen.
TEST_F( ControllerFiles, TcbVectorAndRotationKeyRecordsKeepTheirFieldOrder ) {
	// Pairs the bytes a controller saved with what is needed to rebuild them independently: class
	// name, key block id and the floats of its single key.
	struct Case {
		const char *className;
		uint64_t blockId;
		std::vector<uint8_t> saved;
		std::vector<float> fields; // after the time, in file order
	};
	VValuenrfTCB tcb;
	for ( int i = 0; i < 5; ++i ) {
		tcb.TcbParams[i] = 1.0f + static_cast<float>( i );
	}
	tcb.Value = 6.0f;
	const VStrongRef<VControllernrfTCB> scalarTcb = Make<VControllernrfTCB>();
	scalarTcb->Insert( 7, tcb );

	VValueVector3nrfBezier bezier;
	bezier.InSlope = VVector3nrf( 1, 2, 3 );
	bezier.OutSlope = VVector3nrf( 4, 5, 6 );
	bezier.InLength = VVector3nrf( 7, 8, 9 );
	bezier.OutLength = VVector3nrf( 10, 11, 12 );
	bezier.Value = VVector3nrf( 13, 14, 15 );
	const VStrongRef<VControllerVector3nrfBezier> vector = Make<VControllerVector3nrfBezier>();
	vector->Insert( 7, bezier );

	VValueRotationTCB turn;
	for ( int i = 0; i < 5; ++i ) {
		turn.TcbParams[i] = 1.0f + static_cast<float>( i );
	}
	turn.Value = VVector4nrf( 6, 7, 8, 9 );
	const VStrongRef<VControllerRotationTCB> rotation = Make<VControllerRotationTCB>();
	rotation->Insert( 7, turn );

	const Case cases[] = {
		{ "VControllernrfTCB", 40, Saved( *scalarTcb ), { 1, 2, 3, 4, 5, 6 } },
		{ "VControllerVector3nrfBezier", 90, Saved( *vector ), { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
		{ "VControllerRotationTCB", 70, Saved( *rotation ), { 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
	};
	for ( const Case &c : cases ) {
		// The payload is the count, one time and 4 bytes per float: 36 bytes for the scalar TCB
		// key, 72 for the vector Bezier key and 48 for the rotation TCB key.
		std::vector<uint8_t> keys = Head( c.blockId, 8 + 4 + 4 * c.fields.size() );
		PutU64( keys, 1 );
		PutU32( keys, 7 );
		for ( float v : c.fields ) {
			PutF32( keys, v );
		}
		EXPECT_EQ( c.saved, Cat( { U64( MakeClassId( c.className ) ), BaseChunk( 0, 0, 0, 1.0f ), keys, Head( 0, 0 ) } ) ) << c.className;
	}
}

// A chunk of another family is reported and skipped; the load goes on and succeeds.
TEST_F( ControllerFiles, ChunksOfOtherFamiliesAreSkipped ) {
	// Well formed as a Bezier key block, the same layout a Bezier controller saves, so only its id
	// makes it foreign to the linear controller below.
	std::vector<uint8_t> bezierKeys = Head( 30, 8 + 24 );
	PutU64( bezierKeys, 1 );
	PutU32( bezierKeys, 6 );
	for ( int i = 0; i < 5; ++i )
		PutF32( bezierKeys, 1.0f );
	const VStrongRef<VControllernrfLinear> c = Make<VControllernrfLinear>();
	ASSERT_TRUE( LoadInto( *c, Cat( { U64( 0 ), BaseChunk( 0, 4, 0, 2.0f ), bezierKeys, Head( 0, 0 ) } ) ) );
	EXPECT_EQ( c->CountEntries(), 0u );
	// The base chunk ahead of the foreign one has still taken effect.
	EXPECT_EQ( c->GetEndTime(), 4u );
	EXPECT_EQ( log.Count( 3, "Failed to load data type 30 from file mem!" ), 1u );
	EXPECT_EQ( log.Count( 3, "VGE::VDataBlock_Obj<class VGE::VController>::OnLoadFail" ), 1u );
}

// A count that the chunk cannot hold fails the load before anything is allocated, and the
// controller keeps no keys; so does a count over the limit and a block cut short.
TEST_F( ControllerFiles, KeyCountsBeyondTheBlockFailTheLoad ) {
	struct Case {
		uint64_t count;
		uint32_t recordsPresent;
	};
	// The counts probe different edges. 0x2000000000000001 times 8 bytes wraps in 64 bits to just
	// 8, so a check by plain multiplication could take it for a tiny block; 3 with two records
	// present is too large by a single record.
	for ( const Case &k : { Case{ 0xFFFFFFFull, 1 }, Case{ 0x10000000ull, 1 }, Case{ 0xFFFFFFFFFFFFFFFFull, 1 },
			  Case{ 0x2000000000000001ull, 0 }, Case{ 3, 2 } } ) {
		std::vector<uint8_t> keys = Head( 20, 8 + k.recordsPresent * 8 );
		PutU64( keys, k.count );
		for ( uint32_t i = 0; i < k.recordsPresent; ++i ) {
			PutU32( keys, i );
			PutF32( keys, 1.0f );
		}
		const VStrongRef<VControllernrfLinear> c = Make<VControllernrfLinear>();
		// Gives the controller a key beforehand, so the count of 0 below shows that a failed load
		// drops old keys too.
		c->Insert( 1, 5.0f );
		EXPECT_FALSE( LoadInto( *c, Cat( { U64( 0 ), BaseChunk( 0, 0, 0, 1.0f ), keys, Head( 0, 0 ) } ) ) ) << k.count;
		EXPECT_EQ( c->CountEntries(), 0u ) << k.count;
	}
	// One message for each of the five cases above; checked before the cut-off block is loaded, so
	// that load does not enter the count.
	EXPECT_EQ( log.Count( 3, "does not fit" ), 5u );
	EXPECT_GE( log.Count( 3, "Failed to load data type 20" ), 5u );

	// The same for a block whose records are cut off by the end of the file.
	std::vector<uint8_t> cut = Head( 20, 8 + 16 );
	PutU64( cut, 2 );
	PutU32( cut, 0 );
	const VStrongRef<VControllernrfLinear> c = Make<VControllernrfLinear>();
	EXPECT_FALSE( LoadInto( *c, Cat( { U64( 0 ), cut } ) ) );
	EXPECT_EQ( c->CountEntries(), 0u );
}

// A file that ends inside block 1 fails the load.
TEST_F( ControllerFiles, AFileCutInsideTheBaseBlockFailsTheLoad ) {
	// The head promises 16 bytes and the file ends after 8, unlike the next test, where the head
	// itself declares the shorter size.
	std::vector<uint8_t> shortBase = Head( 1, 16 );
	PutU32( shortBase, 7 );
	PutU32( shortBase, 9 );
	const VStrongRef<VControllernrfLinear> c = Make<VControllernrfLinear>();
	EXPECT_FALSE( LoadInto( *c, Cat( { U64( 0 ), shortBase } ) ) );
	// The scale never arrived, so it and its inverse remain at the default of 1.
	EXPECT_EQ( c->GetTimeScale(), 1.0f );
	EXPECT_EQ( c->GetInvTimeScale(), 1.0f );
	EXPECT_EQ( log.Count( 3, "Failed to read data from file mem" ), 1u );
}

// A base block shorter than its four values keeps the values it holds and fails the load,
// without reading into the chunk after it; so does a static block shorter than its vector.
TEST_F( ControllerFiles, BlocksShorterThanTheirFieldsFailTheLoad ) {
	std::vector<uint8_t> shortBase = Head( 1, 8 );
	PutU32( shortBase, 7 );
	PutU32( shortBase, 9 );
	const VStrongRef<VControllernrfLinear> c = Make<VControllernrfLinear>();
	EXPECT_FALSE( LoadInto( *c, Cat( { U64( 0 ), shortBase, Head( 0, 0 ) } ) ) );
	EXPECT_EQ( c->GetStartTime(), 7u );
	EXPECT_EQ( c->GetEndTime(), 9u );
	// Reading on past the 8 declared bytes would take the closing head for the third time and the
	// scale; a scale still at 1 shows that this did not happen.
	EXPECT_EQ( c->GetTimeScale(), 1.0f );
	EXPECT_EQ( c->GetInvTimeScale(), 1.0f );

	std::vector<uint8_t> shortStatic = Head( 10, 8 );
	PutF32( shortStatic, 1.0f );
	PutF32( shortStatic, 2.0f );
	const VStrongRef<VControllerPosStaticTransform> pos = Make<VControllerPosStaticTransform>();
	EXPECT_FALSE( LoadInto( *pos, Cat( { U64( 0 ), shortStatic, Head( 0, 0 ) } ) ) );
	// Unlike the base block, the static block is taken whole or not at all: the two floats present
	// are not kept.
	EXPECT_EQ( pos->GetVector(), VVector3nrf() );
	EXPECT_EQ( log.Count( 3, "Failed to load data type 10 from file mem" ), 1u );
}
