#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "alloc_hooks.h"
#include "btree_checker.h"
#include "vcore/containers/vkeycontainer_btree.h"
#include "vcore/containers/vobjbtree.h"
#include "vcore/tasks/vtasklist.h"
#include "vstring_collision.h"

using namespace VGE;

namespace {

template <int N>
using IntTree = VObjBTree<uint32_t, int, N>;

template <int N>
IntTree<N> Build( std::initializer_list<uint32_t> keys ) {
	IntTree<N> tree;
	for ( uint32_t k : keys ) {
		EXPECT_TRUE( tree.Insert( k, static_cast<int>( k ) * 100 ) );
	}
	return tree;
}

template <int N>
std::string Shape( const IntTree<N> &tree ) {
	EXPECT_EQ( ( BTreeChecker<uint32_t, int, N>::Check( tree ) ), "" );
	return BTreeChecker<uint32_t, int, N>::Describe( tree );
}

TEST( VObjBTree, EmptyTree ) {
	IntTree<8> tree;
	bool found = true;
	EXPECT_EQ( tree.Find( 3 ), 0 );
	EXPECT_EQ( &tree.FindValue( 3, found ), &tree.GetNullValue() );
	EXPECT_FALSE( found );
	EXPECT_EQ( tree.Search( 3 ), nullptr );
	EXPECT_FALSE( tree.Remove( 3 ) );
	int visits = 0;
	tree.ForEach( [&]( const uint32_t &, int & ) { ++visits; } );
	EXPECT_EQ( visits, 0 );
	EXPECT_EQ( tree.GetRoot(), nullptr );
}

TEST( VObjBTree, SplitsOfOrderEight ) {
	EXPECT_EQ( Shape( Build<8>( { 4, 7, 1, 3, 6, 2, 5 } ) ), "{1,2,3,4,5,6,7}" );
	EXPECT_EQ( Shape( Build<8>( { 7, 6, 5, 4, 3, 2, 1 } ) ), "{1,2,3,4,5,6,7}" );
	EXPECT_EQ( Shape( Build<8>( { 1, 2, 3, 4, 5, 6, 7, 8 } ) ), "{5}[{1,2,3,4}{6,7,8}]" );
	EXPECT_EQ( Shape( Build<8>( { 8, 3, 5, 1, 7, 2, 6, 4 } ) ), "{5}[{1,2,3,4}{6,7,8}]" );
}

// Keys chosen so that the root receives its 8th key from a split below: the new node takes the
// 4 smallest keys with their children and the child between the 4th and 5th key as its
// rightmost; the 5th key goes up.
TEST( VObjBTree, InnerNodeSplit ) {
	// ascending keys: every fifth key from the fourth on goes up, so 1..42 fill the root
	IntTree<8> tree;
	for ( uint32_t k = 1; k <= 42; ++k ) {
		tree.Insert( k, 0 );
	}
	EXPECT_EQ( Shape( tree ), "{5,10,15,20,25,30,35}[{1,2,3,4}{6,7,8,9}{11,12,13,14}{16,17,18,19}{21,22,23,24}{26,27,28,29}{31,32,33,34}{"
							  "36,37,38,39,40,41,42}]" );
	tree.Insert( 43, 0 );
	EXPECT_EQ( Shape( tree ), "{25}[{5,10,15,20}[{1,2,3,4}{6,7,8,9}{11,12,13,14}{16,17,18,19}{21,22,23,24}]"
							  "{30,35,40}[{26,27,28,29}{31,32,33,34}{36,37,38,39}{41,42,43}]]" );
}

TEST( VObjBTree, MergesBorrowsAndInnerRemoval ) {
	struct Case {
		std::initializer_list<uint32_t> keys;
		uint32_t removed;
		const char *shape;
	};
	const Case cases[] = {
		// merge into the left sibling with the separator; the emptied root goes
		{ { 1, 2, 3, 4, 5, 6, 7, 8 }, 8, "{1,2,3,4,5,6,7}" },
		// no left sibling: the right sibling and the separator merge in
		{ { 1, 2, 3, 4, 5, 6, 7, 8 }, 1, "{2,3,4,5,6,7,8}" },
		// 3 + 5 > 6: borrow from the right
		{ { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, 1, "{6}[{2,3,4,5}{7,8,9,10}]" },
		// 3 keys beside a sibling of exactly 4: left as it is
		{ { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 9, "{5}[{1,2,3,4}{6,7,8}]" },
		// an inner key takes the smallest key on its right, then that leaf is repaired
		{ { 1, 2, 3, 4, 5, 6, 7, 8 }, 5, "{1,2,3,4,6,7,8}" },
	};
	for ( const Case &c : cases ) {
		IntTree<8> tree = Build<8>( c.keys );
		EXPECT_TRUE( tree.Remove( c.removed ) );
		EXPECT_EQ( Shape( tree ), c.shape ) << "removing " << c.removed;
		EXPECT_EQ( tree.Search( c.removed ), nullptr );
	}
	// borrow from the left: {5}[{1,2,3,4}{6,7,8}] after 0 and -1 arrive on the left
	IntTree<8> tree = Build<8>( { 10, 20, 30, 40, 50, 60, 70, 80, 5 } );
	EXPECT_EQ( Shape( tree ), "{50}[{5,10,20,30,40}{60,70,80}]" );
	tree.Remove( 80 );
	EXPECT_EQ( Shape( tree ), "{40}[{5,10,20,30}{50,60,70}]" );
	// the last key of a one-node tree frees the root
	IntTree<8> single = Build<8>( { 1 } );
	EXPECT_TRUE( single.Remove( 1 ) );
	EXPECT_EQ( single.GetRoot(), nullptr );
}

TEST( VObjBTree, OrdersFourAndTen ) {
	EXPECT_EQ( Shape( Build<4>( { 1, 2, 3 } ) ), "{1,2,3}" );
	EXPECT_EQ( Shape( Build<4>( { 1, 2, 3, 4 } ) ), "{3}[{1,2}{4}]" );
	IntTree<4> four = Build<4>( { 1, 2, 3, 4 } );
	four.Remove( 4 ); // 0 + 2 <= 2: merge
	EXPECT_EQ( Shape( four ), "{1,2,3}" );
	IntTree<4> borrow = Build<4>( { 1, 2, 3, 4, 5, 6 } );
	EXPECT_EQ( Shape( borrow ), "{3}[{1,2}{4,5,6}]" );
	borrow.Remove( 1 ); // 1 + 3 > 2 and the right sibling has 3: borrow
	EXPECT_EQ( Shape( borrow ), "{4}[{2,3}{5,6}]" );

	EXPECT_EQ( Shape( Build<10>( { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } ) ), "{6}[{1,2,3,4,5}{7,8,9,10}]" );
	IntTree<10> ten = Build<10>( { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } );
	ten.Remove( 1 ); // 4 + 4 <= 8: merge
	EXPECT_EQ( Shape( ten ), "{2,3,4,5,6,7,8,9,10}" );
}

TEST( VObjBTree, PresentKeysInsertReplacesAddRefuses ) {
	IntTree<8> tree = Build<8>( { 1, 2, 3 } );
	EXPECT_TRUE( tree.Insert( 2, 7 ) );
	EXPECT_EQ( tree.Find( 2 ), 7 );
	EXPECT_FALSE( tree.Add( 2, 9 ) );
	EXPECT_EQ( tree.Find( 2 ), 7 );
	EXPECT_EQ( tree.CountEntries(), 3u );

	// two texts of equal hash and length are one key, which keeps the first text
	VObjBTree<VString, int, 8> names;
	const VString first( u"collide" );
	const VString second = MakeHashCollision( first );
	ASSERT_FALSE( second.IsEmpty() );
	names.Insert( first, 1 );
	names.Insert( second, 2 );
	EXPECT_EQ( names.CountEntries(), 1u );
	EXPECT_EQ( names.Find( first ), 2 );
	EXPECT_EQ( std::u16string( names.Search( second )->key.GetData() ), u"collide" );
}

// Keys whose hashes tie but whose lengths differ are different keys, ordered by length, in
// search, insertion and removal alike.
TEST( VObjBTree, StringKeysWithEqualHashesAndOtherLengths ) {
	const uint64_t tied = 0x0123456789ABCDEFull;
	std::vector<VString> same;
	for ( uint32_t length = 6; length <= 14; ++length ) {
		same.push_back( MakeTextWithHash( tied, length ) );
		ASSERT_EQ( same.back().GetHash(), tied );
		ASSERT_EQ( same.back().GetLength(), length );
	}
	VObjBTree<VString, int, 4> tree;
	std::mt19937 random( 9 );
	for ( int round = 0; round < 20; ++round ) {
		std::vector<int> order( same.size() );
		for ( size_t i = 0; i < order.size(); ++i ) {
			order[i] = static_cast<int>( i );
		}
		std::shuffle( order.begin(), order.end(), random );
		// neighbours with other hashes around the tied ones
		for ( int i = 0; i < 10; ++i ) {
			tree.Insert( VString( std::to_string( round * 10 + i ).c_str() ), -1 );
		}
		for ( int i : order ) {
			ASSERT_TRUE( tree.Add( same[i], i ) );
		}
		ASSERT_EQ( ( BTreeChecker<VString, int, 4>::Check( tree ) ), "" );
		for ( size_t i = 0; i < same.size(); ++i ) {
			ASSERT_EQ( tree.Find( same[i] ), static_cast<int>( i ) );
		}
		std::shuffle( order.begin(), order.end(), random );
		for ( size_t n = 0; n < order.size(); ++n ) {
			ASSERT_TRUE( tree.Remove( same[order[n]] ) );
			ASSERT_EQ( tree.Search( same[order[n]] ), nullptr );
			for ( size_t m = n + 1; m < order.size(); ++m ) {
				ASSERT_EQ( tree.Find( same[order[m]] ), order[m] );
			}
			ASSERT_EQ( ( BTreeChecker<VString, int, 4>::Check( tree ) ), "" );
		}
	}
}

TEST( VObjBTree, StringKeysWalkInHashOrder ) {
	VObjBTree<VString, int, 8> tree;
	std::vector<VString> keys;
	for ( int i = 0; i < 200; ++i ) {
		keys.push_back( VString( std::to_string( i ).c_str() ) );
		tree.Insert( keys.back(), i );
	}
	uint64_t previous = 0;
	bool firstSeen = false;
	tree.ForEach( [&]( const VString &key, int & ) {
		EXPECT_TRUE( !firstSeen || key.GetHash() > previous );
		previous = key.GetHash();
		firstSeen = true;
	} );
	for ( int i = 0; i < 200; ++i ) {
		EXPECT_EQ( tree.Find( keys[i] ), i );
	}
}

TEST( VObjBTree, ReferenceKeysAndCountedValues ) {
	struct Obj {
		virtual ~Obj() = default;
	};
	VStrongRef<Obj> a( new Obj ), b( new Obj );
	VObjBTree<VWeakRef<Obj>, VStrongRef<Obj>, 8> tree;
	tree.Insert( VWeakRef<Obj>( a ), b );
	tree.Insert( VWeakRef<Obj>( b ), a );
	EXPECT_EQ( b.GetCounts()->GetStrong(), 2 );
	VRefCountBlock *aCounts = a.GetCounts();
	EXPECT_EQ( aCounts->GetWeak(), 2 );
	VWeakRef<Obj> probe( a );
	a.Release(); // still held as b's value
	EXPECT_TRUE( tree.Find( probe ) == b );
	tree.Remove( VWeakRef<Obj>( b ) ); // releases the last strong reference to a
	EXPECT_EQ( aCounts->GetStrong(), 0 );
	// the dead object's entry is still found through its count block
	EXPECT_TRUE( tree.Find( probe ) == b );
	tree.Clear();
	EXPECT_EQ( b.GetCounts()->GetStrong(), 1 );
}

// An event handler's table: lists of delegates as values move between slots without copying
// their nodes, and every shared functor is released with the tree.
TEST( VObjBTree, TaskListValues ) {
	int runs = 0;
	VDelegate<> task( [&runs] { ++runs; } );
	{
		VObjBTree<uint64_t, VTaskList, 4> callbacks;
		for ( uint64_t id = 0; id < 40; ++id ) {
			VTaskList list;
			list.PushBack( task );
			list.PushBack( task );
			callbacks.Insert( id, std::move( list ) );
		}
		EXPECT_EQ( task.GetCounts()->GetStrong(), 81 );
		for ( uint64_t id = 0; id < 40; id += 2 ) {
			callbacks.Remove( id );
		}
		EXPECT_EQ( task.GetCounts()->GetStrong(), 41 );
		for ( VTaskList::Node *n = callbacks.Find( 7 ).GetFirst(); n != nullptr; n = n->next ) {
			n->value();
		}
		EXPECT_EQ( runs, 2 );
		EXPECT_EQ( callbacks.Find( 8 ).GetCount(), 0u ); // removed ids behave as empty lists
	}
	EXPECT_EQ( task.GetCounts()->GetStrong(), 1 );
}

TEST( VObjBTree, FailedSplitLeavesTheTreeAsItWas ) {
	IntTree<8> tree;
	for ( uint32_t k = 1; k <= 42; ++k ) {
		tree.Insert( k, 0 );
	}
	const std::string before = Shape( tree );
	// inserting 43 splits a leaf and the root: three new nodes; the third fails
	alloc_hooks::FailNothrowAllocation( 3 );
	EXPECT_FALSE( tree.Insert( 43, 0 ) );
	alloc_hooks::ClearFailure();
	EXPECT_EQ( Shape( tree ), before );
	EXPECT_EQ( tree.Search( 43 ), nullptr );
	alloc_hooks::FailNothrowAllocation( 1 );
	EXPECT_FALSE( IntTree<8>().Insert( 1, 0 ) );
	alloc_hooks::ClearFailure();
	EXPECT_TRUE( tree.Insert( 43, 0 ) );
}

// Random inserts, adds, removes and finds against std::map, with every invariant checked.
template <int N>
void DifferentialRun( uint32_t seed ) {
	std::mt19937 random( seed );
	VObjBTree<uint32_t, uint32_t, N> tree;
	std::map<uint32_t, uint32_t> model;
	const uint32_t keyRange = 600;
	for ( int step = 0; step < 6000; ++step ) {
		const uint32_t key = random() % keyRange;
		const uint32_t value = random();
		switch ( random() % 8 ) {
		case 0:
		case 1:
		case 2:
			ASSERT_TRUE( tree.Insert( key, value ) );
			model[key] = value;
			break;
		case 3: {
			const bool added = tree.Add( key, value );
			ASSERT_EQ( added, model.count( key ) == 0 );
			model.emplace( key, value );
			break;
		}
		case 4:
		case 5:
		case 6:
			ASSERT_EQ( tree.Remove( key ), model.erase( key ) == 1 );
			break;
		default: {
			bool found = false;
			const uint32_t got = tree.FindValue( key, found );
			auto it = model.find( key );
			ASSERT_EQ( found, it != model.end() );
			if ( found ) {
				ASSERT_EQ( got, it->second );
			}
		}
		}
		if ( step % 7 == 0 || step > 5900 ) {
			ASSERT_EQ( ( BTreeChecker<uint32_t, uint32_t, N>::Check( tree ) ), "" ) << "step " << step;
		}
	}
	std::vector<std::pair<uint32_t, uint32_t>> walked;
	tree.ForEach( [&]( const uint32_t &k, uint32_t &v ) { walked.emplace_back( k, v ); } );
	const std::vector<std::pair<uint32_t, uint32_t>> expected( model.begin(), model.end() );
	ASSERT_EQ( walked, expected );
	// drain completely through removals
	for ( auto &entry : model ) {
		ASSERT_TRUE( tree.Remove( entry.first ) );
	}
	EXPECT_EQ( tree.GetRoot(), nullptr );
}

TEST( VObjBTree, DifferentialAgainstStdMapOrderFour ) {
	DifferentialRun<4>( 11 );
}

TEST( VObjBTree, DifferentialAgainstStdMapOrderEight ) {
	DifferentialRun<8>( 12 );
}

TEST( VObjBTree, DifferentialAgainstStdMapOrderTen ) {
	DifferentialRun<10>( 13 );
}

TEST( VObjBTree, DifferentialWithStringKeys ) {
	std::mt19937 random( 5 );
	VObjBTree<VString, int, 8> tree;
	std::map<std::string, int> model;
	for ( int step = 0; step < 4000; ++step ) {
		const std::string text = "k" + std::to_string( random() % 500 );
		const VString key( text.c_str() );
		if ( random() % 2 == 0 ) {
			tree.Insert( key, step );
			model[text] = step;
		} else {
			ASSERT_EQ( tree.Remove( key ), model.erase( text ) == 1 );
		}
	}
	ASSERT_EQ( ( BTreeChecker<VString, int, 8>::Check( tree ) ), "" );
	EXPECT_EQ( tree.CountEntries(), model.size() );
	for ( auto &entry : model ) {
		bool found = false;
		EXPECT_EQ( tree.FindValue( VString( entry.first.c_str() ), found ), entry.second );
		EXPECT_TRUE( found );
	}
}

TEST( VKeyContainer, FindAroundSmallCases ) {
	VKeyContainer_BTree<float> keys;
	auto time = []( const VKeyContainer_BTree<float>::Slot *s ) { return s == nullptr ? -1 : static_cast<int>( s->key ); };
	auto around = [&]( uint32_t t ) {
		auto a = keys.FindAround( t );
		return std::vector<int>{ time( a.before ), time( a.at ), time( a.after ) };
	};
	EXPECT_EQ( around( 5 ), ( std::vector<int>{ -1, -1, -1 } ) );
	keys.Insert( 10, 1.0f );
	EXPECT_EQ( around( 5 ), ( std::vector<int>{ -1, -1, 10 } ) );
	keys.Insert( 0, 0.0f );
	keys.Insert( 20, 2.0f );
	EXPECT_EQ( around( 10 ), ( std::vector<int>{ 0, 10, 20 } ) );
	EXPECT_EQ( around( 15 ), ( std::vector<int>{ 10, -1, 20 } ) );
	EXPECT_EQ( around( 25 ), ( std::vector<int>{ 20, -1, -1 } ) );
	EXPECT_EQ( around( 0 ), ( std::vector<int>{ -1, 0, 10 } ) );
	EXPECT_FLOAT_EQ( keys.FindAround( 20 ).at->value, 2.0f );
}

TEST( VKeyContainer, FindAroundMatchesStdMapOnLargeTrees ) {
	std::mt19937 random( 21 );
	VKeyContainer_BTree<int> keys;
	std::map<uint32_t, int> model;
	for ( int i = 0; i < 3000; ++i ) {
		const uint32_t t = random() % 20000;
		keys.Insert( t, i );
		model[t] = i;
	}
	for ( uint32_t t = 0; t < 20100; t += 3 ) {
		const auto a = keys.FindAround( t );
		auto lower = model.lower_bound( t );
		const bool present = lower != model.end() && lower->first == t;
		ASSERT_EQ( a.at != nullptr, present ) << t;
		auto after = model.upper_bound( t );
		ASSERT_EQ( a.after != nullptr, after != model.end() ) << t;
		if ( a.after != nullptr ) {
			ASSERT_EQ( a.after->key, after->first ) << t;
		}
		ASSERT_EQ( a.before != nullptr, lower != model.begin() ) << t;
		if ( a.before != nullptr ) {
			ASSERT_EQ( a.before->key, std::prev( lower )->first ) << t;
		}
	}
}

TEST( VKeyContainer, Assignment ) {
	VKeyContainer_BTree<int> a, b;
	for ( uint32_t t = 0; t < 50; ++t ) {
		a.Insert( t * 2, static_cast<int>( t ) );
	}
	b.Insert( 1000, 1 );
	VKeyContainer_BTree<int> &alias = a;
	a = alias;
	EXPECT_EQ( a.CountEntries(), 50u );
	b = a;
	EXPECT_EQ( b.CountEntries(), 50u );
	EXPECT_EQ( b.Search( 1000 ), nullptr );
	EXPECT_EQ( b.Find( 98 ), 49 );
	EXPECT_EQ( ( BTreeChecker<uint32_t, int, 8>::Check( b ) ), "" );
}

} // namespace
