/*
 * Pins two tables of engine constants to literal values. The event id test walks the table slot by
 * slot and then ties the named constants to it; the name test compares shared resource names with
 * strings spelled out or built here, so a changed spelling or a shifted entry fails.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/base/veventids.h"
#include "engine/base/vwellknownnames.h"

using namespace VGE;

namespace {

TEST( EventIds, AllDistinctNonZeroInTableOrderAndTheObjectIdsConsecutive ) {
	std::set<uint64_t> seen;
	uint64_t previous = 0;
	for ( uint32_t slot = 0; slot < static_cast<uint32_t>( VEventIdSlot::Count ); ++slot ) {
		const uint64_t id = GetEventId( static_cast<VEventIdSlot>( slot ) );
		EXPECT_NE( id, 0u );
		// Slot 0 has no predecessor, so the run of consecutive ids is checked from slot 1 on.
		if ( slot > 0 ) {
			EXPECT_EQ( id, previous + 1 ) << "slot " << slot;
		}
		previous = id;
		seen.insert( id );
	}
	EXPECT_EQ( seen.size(), static_cast<size_t>( VEventIdSlot::Count ) );
	// Count is one past the last slot. It answers 0, a value the loop has shown no real slot to
	// have.
	EXPECT_EQ( GetEventId( VEventIdSlot::Count ), 0u );

	// the constants are the table's values, taken once
	EXPECT_EQ( EventId_WorldMapLoaded, GetEventId( VEventIdSlot::WorldMapLoaded ) );
	EXPECT_EQ( EventId_TextureObjRemoved, GetEventId( VEventIdSlot::TextureObjRemoved ) );
	EXPECT_EQ( EventId_ObjNameChanged, EventId_ObjChildAdded + 1 );
	EXPECT_EQ( EventId_ObjFlagsChanged, EventId_ObjChildAdded + 2 );
	EXPECT_EQ( EventId_ObjChanged, EventId_ObjChildAdded + 3 );
	EXPECT_EQ( EventId_ObjRemoved, EventId_ObjChildAdded + 4 );
	EXPECT_EQ( EventId_WorldMapAdded, EventId_WorldMapLoaded + 1 );
}

TEST( WellKnownNames, CopiesCompareEqualAndTheArraysHoldTheirDigits ) {
	const VString copy = RenderTexture_ShadowMap;
	EXPECT_TRUE( copy == VString( "/data/Helpers/st/shadowMap0.t##" ) );
	// The index is also the digit in the name, so element 2 must be defGBufferTexture2 and swapped
	// entries fail.
	for ( int i = 0; i < 4; ++i ) {
		const std::string expected = "/data/Helpers/st/defGBufferTexture" + std::to_string( i ) + ".t##";
		EXPECT_TRUE( RenderTexture_GBuffer[i] == VString( expected.c_str() ) ) << i;
	}
	for ( int i = 0; i < 7; ++i ) {
		const std::string expected = "/data/Helpers/st/computeLuminanceTexture" + std::to_string( i ) + ".t##";
		EXPECT_TRUE( RenderTexture_Luminance[i] == VString( expected.c_str() ) ) << i;
	}
	EXPECT_TRUE( Animation_Self == VString( "/data/Helpers/SelfAnimation.m##" ) );
	EXPECT_TRUE( Animation_Children == VString( "/data/Helpers/ChildrenAnimation.m##" ) );
	EXPECT_TRUE( VertexSemanticNames[6] == VString( "BONE_INDICE" ) );
	EXPECT_TRUE( EmptyName.IsEmpty() );
	EXPECT_TRUE( EmptyName == VString::Empty() );
}

} // namespace
