/*
 * Compares the B-tree key container with a std::map that receives the same inserts, then looks at
 * the node layout after one split. Each random round checks the entry count, the order of the walk
 * and the neighbours FindAround reports, with AroundInMap working out the expected ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "vcore/containers/vkeycontainer_btree.h"

using namespace VGE;

namespace {

using Keys = VKeyContainer_BTree<float>;

// A null pointer means there is no such key. The others point into the map's own nodes, so they
// hold as long as those entries stay in the map.
struct Expected {
	const uint32_t *before = nullptr;
	const uint32_t *at = nullptr;
	const uint32_t *after = nullptr;
};

// The three neighbours of t in an ordered map.
Expected AroundInMap( const std::map<uint32_t, float> &model, uint32_t t ) {
	Expected e;
	// lower_bound finds the first key not below t, so its predecessor is the key before t whether
	// or not t is present. With keys 2, 5 and 9, t = 5 gives 2, 5, 9 and t = 6 gives 5, none, 9.
	auto it = model.lower_bound( t );
	if ( it != model.begin() ) {
		e.before = &std::prev( it )->first;
	}
	if ( it != model.end() && it->first == t ) {
		e.at = &it->first;
		++it;
	}
	if ( it != model.end() ) {
		e.after = &it->first;
	}
	return e;
}

void CheckSlot( const Keys::Slot *slot, const uint32_t *expected, const std::map<uint32_t, float> &model, const char *what, uint32_t t ) {
	if ( expected == nullptr ) {
		EXPECT_EQ( slot, nullptr ) << what << " around " << t;
		return;
	}
	ASSERT_NE( slot, nullptr ) << what << " around " << t;
	EXPECT_EQ( slot->key, *expected ) << what << " around " << t;
	EXPECT_EQ( slot->value, model.at( *expected ) ) << what << " around " << t;
}

} // namespace

// Random inserts (replacing values of present times) and probes at, between and beyond keys,
// including the edges of the u32 range, against std::map.
TEST( KeyContainer, InsertAndFindAroundMatchAnOrderedMap ) {
	std::mt19937 random( 1234 );
	for ( int round = 0; round < 20; ++round ) {
		Keys keys;
		std::map<uint32_t, float> model;
		const bool dense = round % 2 == 0; // dense rounds replace many values
		const int count = 1 + static_cast<int>( random() % 400 );
		for ( int i = 0; i < count; ++i ) {
			const uint32_t t = dense ? static_cast<uint32_t>( random() % 200 ) : static_cast<uint32_t>( random() );
			// The insertion number as value shows whether a repeated time kept its newest value.
			const float v = static_cast<float>( i );
			ASSERT_TRUE( keys.Insert( t, v ) );
			model[t] = v;
		}
		EXPECT_EQ( keys.CountEntries(), model.size() );

		std::vector<uint32_t> walked;
		keys.ForEach( [&]( const uint32_t &t, float &v ) {
			walked.push_back( t );
			EXPECT_EQ( v, model[t] );
		} );
		std::vector<uint32_t> ordered;
		for ( const auto &entry : model ) {
			ordered.push_back( entry.first );
		}
		EXPECT_EQ( walked, ordered );

		std::vector<uint32_t> probes = { 0u, 1u, 0xFFFFFFFEu, 0xFFFFFFFFu };
		for ( const auto &entry : model ) {
			probes.push_back( entry.first );
			// Unsigned arithmetic wraps, so key 0xFFFFFFFF also probes 0, and key 0 probes
			// 0xFFFFFFFF on the next line.
			probes.push_back( entry.first + 1 );
			probes.push_back( entry.first - 1 );
		}
		for ( int i = 0; i < 200; ++i ) {
			probes.push_back( static_cast<uint32_t>( random() ) );
		}
		for ( uint32_t t : probes ) {
			const Keys::Around around = keys.FindAround( t );
			const Expected e = AroundInMap( model, t );
			CheckSlot( around.before, e.before, model, "before", t );
			CheckSlot( around.at, e.at, model, "at", t );
			CheckSlot( around.after, e.after, model, "after", t );
		}
	}
}

// Eight ascending keys split the root once: key 4 moves up between leaves 0-3 and 5-7.
TEST( KeyContainer, EightAscendingKeysSplitAroundTheFifth ) {
	Keys keys;
	for ( uint32_t t = 0; t < 8; ++t ) {
		ASSERT_TRUE( keys.Insert( t, static_cast<float>( t ) ) );
	}
	const Keys::Node *root = keys.GetRoot();
	ASSERT_NE( root, nullptr );
	ASSERT_EQ( Keys::CountKeys( root ), 1 );
	EXPECT_EQ( root->slots[0].key, 4u );
	ASSERT_NE( root->slots[0].child, nullptr );
	// The root has one key, so slot 1 carries only the child with the keys above 4. Key 4 is not
	// repeated in a leaf: 4 + 1 + 3 = 8.
	ASSERT_NE( root->slots[1].child, nullptr );
	EXPECT_EQ( Keys::CountKeys( root->slots[0].child ), 4 );
	EXPECT_EQ( root->slots[0].child->slots[3].key, 3u );
	EXPECT_EQ( Keys::CountKeys( root->slots[1].child ), 3 );
	EXPECT_EQ( root->slots[1].child->slots[0].key, 5u );
}
