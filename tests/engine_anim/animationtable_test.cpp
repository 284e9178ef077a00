/*
 * Checks VAnimationTable against a std::map used as its model: a seeded random run of inserts,
 * removals and lookups goes to both, and after each step the records ForEach visits must equal the
 * map's, in the same order. A second test covers a name inserted twice, and a name of another
 * length that must miss.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/anim/vanimationtable.h"

using namespace VGE;

namespace {

// The order the scene object's animations were kept in before: the engine's string-key order.
struct KeyLess {
	bool operator()( const VString &a, const VString &b ) const { return VBTreeKeyOrder<VString>::Less( a, b ); }
};

using Model = std::map<VString, VAnimation *, KeyLess>;

std::vector<VAnimation *> Visited( VAnimationTable &table ) {
	std::vector<VAnimation *> out;
	table.ForEach( [&out]( const VStrongRef<VAnimation> &record ) { out.push_back( record.Get() ); } );
	return out;
}

std::vector<VAnimation *> InOrder( const Model &model ) {
	std::vector<VAnimation *> out;
	for ( const auto &[name, record] : model ) {
		out.push_back( record );
	}
	return out;
}

TEST( AnimationTable, FollowsAnOrderedMapThroughRandomInsertsAndRemovals ) {
	std::mt19937 random( 7 );
	std::vector<VString> names;
	for ( int i = 0; i < 24; ++i ) {
		names.push_back( VString( ( "/data/Models/anim" + std::to_string( i ) + ".mdl" ).c_str() ) );
	}
	VAnimationTable table;
	Model model;
	// Keeps a reference to each record made, so one that was replaced or removed stays alive and
	// its address cannot return for a newer record. The raw pointer comparisons depend on that.
	std::vector<VStrongRef<VAnimation>> keep;
	for ( int step = 0; step < 2000; ++step ) {
		// 2000 steps over 24 names draw a name about 83 times, so inserts also meet names already
		// present and removals meet absent ones.
		const VString &name = names[random() % names.size()];
		switch ( random() % 3 ) {
		case 0: {
			keep.emplace_back( new VAnimation );
			ASSERT_TRUE( table.Insert( name, keep.back() ) );
			model[name] = keep.back().Get();
			break;
		}
		case 1:
			// erase gives 1 or 0 for a map, so Remove must tell whether the name was there.
			ASSERT_EQ( table.Remove( name ), model.erase( name ) == 1 );
			break;
		default: {
			const auto found = model.find( name );
			ASSERT_EQ( table.Contains( name ), found != model.end() );
			ASSERT_EQ( table.Find( name ).Get(), found != model.end() ? found->second : nullptr );
			break;
		}
		}
		ASSERT_EQ( Visited( table ), InOrder( model ) ) << "step " << step;
	}
	table.Clear();
	EXPECT_TRUE( Visited( table ).empty() );
}

// Names of equal hash and length are one name, as the engine's strings compare.
TEST( AnimationTable, ANameEqualInHashAndLengthReplacesTheRecord ) {
	VAnimationTable table;
	const VStrongRef<VAnimation> first( new VAnimation );
	const VStrongRef<VAnimation> second( new VAnimation );
	const VString name( "Self" );
	ASSERT_TRUE( table.Insert( name, first ) );
	ASSERT_TRUE( table.Insert( VString( "Self" ), second ) );
	EXPECT_EQ( table.Find( name ).Get(), second.Get() );
	EXPECT_EQ( Visited( table ).size(), 1u );
	EXPECT_FALSE( table.Remove( VString( "Selfs" ) ) );
	EXPECT_TRUE( table.Remove( name ) );
	EXPECT_FALSE( table.Contains( name ) );
}

} // namespace
