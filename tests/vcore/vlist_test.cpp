/*
 * Checks a doubly linked list through its nodes, its cursor and its searches, then the same list
 * holding delegates. Links are followed from both ends, since a broken prev pointer stays hidden
 * on a forward walk. Ownership is read from strong counts and from Item, which logs its id on
 * destruction, and injected allocation failures show that a refused insertion changes nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "alloc_hooks.h"
#include "vcore/containers/vlist.h"
#include "vcore/delegates/vbinder.h"
#include "vcore/strings/vstring.h"
#include "vcore/tasks/vtasklist.h"

using namespace VGE;

namespace {

// Writes to *order when destroyed, so the vector must outlive every item; the tests declare it
// before the list and the references.
struct Item {
	Item( int id, std::vector<int> *order ) : id( id ), order( order ) {}
	virtual ~Item() { order->push_back( id ); }
	int id;
	std::vector<int> *order;
};
// Gives searches a reference whose static type differs from the list's element type.
struct SpecialItem : Item {
	using Item::Item;
};

TEST( VList, PushBackLinksNodes ) {
	VList<int> list;
	ASSERT_TRUE( list.PushBack( 1 ) );
	EXPECT_EQ( list.GetCount(), 1u );
	EXPECT_EQ( list.GetFirst(), list.GetLast() );
	EXPECT_EQ( list.GetFirst()->prev, nullptr );
	EXPECT_EQ( list.GetFirst()->next, nullptr );
	list.PushBack( 2 );
	list.PushBack( 3 );
	EXPECT_EQ( list.GetFirst()->next->next, list.GetLast() );
	EXPECT_EQ( list.GetLast()->prev->prev, list.GetFirst() );
	EXPECT_EQ( list.GetLast()->value, 3 );
}

// Insertion at the front, in the middle and at the end (null) keeps both directions linked.
TEST( VList, InsertBeforeLinksBothWays ) {
	VList<int> list;
	// The list grows as 3, then 1 3, then 1 2 3, then 1 2 3 4, which covers an empty list, the
	// front, the middle and the end.
	ASSERT_TRUE( list.InsertBefore( nullptr, 3 ) );
	ASSERT_TRUE( list.InsertBefore( list.GetFirst(), 1 ) );
	ASSERT_TRUE( list.InsertBefore( list.GetLast(), 2 ) );
	ASSERT_TRUE( list.InsertBefore( nullptr, 4 ) );
	std::vector<int> forward, backward;
	for ( VList<int>::Node *n = list.GetFirst(); n != nullptr; n = n->next ) {
		forward.push_back( n->value );
	}
	for ( VList<int>::Node *n = list.GetLast(); n != nullptr; n = n->prev ) {
		backward.push_back( n->value );
	}
	EXPECT_EQ( forward, ( std::vector<int>{ 1, 2, 3, 4 } ) );
	EXPECT_EQ( backward, ( std::vector<int>{ 4, 3, 2, 1 } ) );
	EXPECT_EQ( list.GetCount(), 4u );

	// The refused node would have become the new head, so the old head's value and its null prev
	// show that no link was changed before the allocation succeeded.
	alloc_hooks::FailNothrowAllocation( 1 );
	EXPECT_FALSE( list.InsertBefore( list.GetFirst(), 0 ) );
	alloc_hooks::ClearFailure();
	EXPECT_EQ( list.GetCount(), 4u );
	EXPECT_EQ( list.GetFirst()->value, 1 );
	EXPECT_EQ( list.GetFirst()->prev, nullptr );
}

TEST( VList, FailedNodeAllocationLeavesTheListAsItWas ) {
	VList<VString> list;
	list.PushBack( VString( "a" ) );
	VList<VString>::Node *first = list.GetFirst();
	// Built before the failure is armed, so that no allocation of its own can use it up in place
	// of the node's.
	VString b( "b" );
	alloc_hooks::FailNothrowAllocation( 1 );
	EXPECT_FALSE( list.PushBack( b ) );
	alloc_hooks::ClearFailure();
	EXPECT_EQ( list.GetCount(), 1u );
	EXPECT_EQ( list.GetFirst(), first );
	EXPECT_EQ( list.GetLast(), first );
}

TEST( VList, ClearReleasesTargetsInListOrder ) {
	std::vector<int> order;
	VList<VStrongRef<Item>> list;
	// Clearing a list that never held a node must be harmless.
	list.Clear();
	EXPECT_EQ( list.GetCount(), 0u );
	VStrongRef<Item> kept( new Item( 2, &order ) );
	list.PushBack( VStrongRef<Item>( new Item( 1, &order ) ) );
	list.PushBack( kept );
	list.PushBack( VStrongRef<Item>( new Item( 3, &order ) ) );
	list.Clear();
	// Item 2 is missing because kept still owns it: Clear() drops the list's reference and
	// destroys a target only when that was the last one.
	EXPECT_EQ( order, ( std::vector<int>{ 1, 3 } ) );
	EXPECT_EQ( kept.GetCounts()->GetStrong(), 1 );
	EXPECT_EQ( list.GetFirst(), nullptr );
	EXPECT_EQ( list.GetLast(), nullptr );
}

TEST( VList, FindMatchesReferencesByIdentity ) {
	std::vector<int> order;
	VList<VStrongRef<Item>> list;
	VList<VStrongRef<Item>>::Iterator none = list.Find( VStrongRef<Item>() );
	// A failed search still names its list; only the null node marks the miss.
	EXPECT_EQ( none.list, &list );
	EXPECT_EQ( none.node, nullptr );

	VStrongRef<SpecialItem> special( new SpecialItem( 7, &order ) );
	list.PushBack( VStrongRef<Item>( new Item( 1, &order ) ) );
	list.PushBack( VStrongRef<Item>() );
	list.PushBack( special );
	list.PushBack( VStrongRef<Item>() );

	// The list now holds item 1, an empty reference, special and another empty reference, at
	// indices 0 to 3.
	VList<VStrongRef<Item>>::Iterator found = list.Find( special ); // another static type, same object
	EXPECT_EQ( found.index, 2u );
	EXPECT_EQ( found.node, list.GetLast()->prev );
	EXPECT_EQ( list.Find( VWeakRef<SpecialItem>( special ) ).index, 2u );
	EXPECT_EQ( list.Find( VStrongRef<Item>() ).index, 1u ); // the first empty one

	VStrongRef<Item> stranger( new Item( 9, &order ) );
	VList<VStrongRef<Item>>::Iterator absent = list.Find( stranger );
	// Index 0 is also the first node's index, so callers must test node to tell a miss from a hit.
	EXPECT_EQ( absent.index, 0u );
	EXPECT_EQ( absent.node, nullptr );

	list.Remove( special );
	EXPECT_EQ( list.GetCount(), 3u );
	// Only the local reference is left, so the removed node gave up its own.
	EXPECT_EQ( special.GetCounts()->GetStrong(), 1 );
	list.Remove( stranger ); // not there: nothing happens
	EXPECT_EQ( list.GetCount(), 3u );
}

TEST( VList, SeekIndexFromAnyCursorReachesEveryIndex ) {
	VList<int> list;
	for ( int i = 0; i < 7; ++i ) {
		list.PushBack( i * 10 );
	}
	VList<int>::Iterator start{ &list, 0, nullptr };
	EXPECT_TRUE( start.SeekIndex( 0 ) );
	EXPECT_EQ( start.node, list.GetFirst() );

	// A failed seek leaves the cursor as it was: seven elements end at index 6, so 7 is refused
	// and index 3 with its null node remains.
	VList<int>::Iterator beyond{ &list, 3, nullptr };
	EXPECT_FALSE( beyond.SeekIndex( 7 ) );
	EXPECT_EQ( beyond.index, 3u );
	EXPECT_EQ( beyond.node, nullptr );

	// All 49 pairs of start and goal, covering steps forward, steps backward and staying in place.
	// Each value is ten times its index, so a wrong node cannot pass for the right one.
	for ( uint64_t from = 0; from < 7; ++from ) {
		for ( uint64_t to = 0; to < 7; ++to ) {
			VList<int>::Iterator cursor{ &list, 0, nullptr };
			ASSERT_TRUE( cursor.SeekIndex( from ) );
			ASSERT_TRUE( cursor.SeekIndex( to ) );
			EXPECT_EQ( cursor.index, to );
			ASSERT_NE( cursor.node, nullptr );
			EXPECT_EQ( cursor.node->value, static_cast<int>( to * 10 ) );
		}
		// a cursor that stands on no node starts from an end
		VList<int>::Iterator detached{ &list, 5, nullptr };
		ASSERT_TRUE( detached.SeekIndex( from ) );
		EXPECT_EQ( detached.node->value, static_cast<int>( from * 10 ) );
	}
}

TEST( VList, EraseCopyAndSelfAssignment ) {
	VList<int> list;
	EXPECT_FALSE( list.Erase( nullptr ) );
	list.PushBack( 1 );
	// Removing the only node has to reset both ends, or one of them would point to freed memory.
	EXPECT_TRUE( list.Erase( list.GetFirst() ) );
	EXPECT_EQ( list.GetCount(), 0u );
	EXPECT_EQ( list.GetFirst(), nullptr );
	EXPECT_EQ( list.GetLast(), nullptr );

	for ( int i = 0; i < 5; ++i ) {
		list.PushBack( i );
	}
	list.Erase( list.GetFirst()->next->next ); // the middle
	list.Erase( list.GetLast() );
	VList<int> copy( list );
	std::vector<int> seen;
	copy.ForEach( [&]( uint64_t index, VList<int>::Node *node ) {
		EXPECT_EQ( index, seen.size() );
		seen.push_back( node->value );
	} );
	EXPECT_EQ( seen, ( std::vector<int>{ 0, 1, 3 } ) );

	// The node's address is compared, not its value: self-assignment must keep the nodes and not
	// rebuild them, or pointers held to them would dangle.
	VList<int>::Node *firstBefore = list.GetFirst();
	VList<int> &alias = list;
	list = alias;
	EXPECT_EQ( list.GetFirst(), firstBefore );
	EXPECT_EQ( list.GetCount(), 3u );

	VList<int> moved( std::move( copy ) );
	// Reading the source after the move is deliberate: a moved-from list is empty and usable, and
	// its nodes now belong to the target.
	EXPECT_EQ( copy.GetCount(), 0u );
	EXPECT_EQ( copy.GetFirst(), nullptr );
	EXPECT_EQ( moved.GetCount(), 3u );
	// The target has three nodes of its own at this point, which the incoming ones replace.
	list = std::move( moved );
	EXPECT_EQ( list.GetLast()->value, 3 );
	EXPECT_EQ( moved.GetCount(), 0u );

	VList<VString> names;
	names.PushBack( VString( "a" ) );
	names.PushBack( VString( "b" ) );
	// Strings match by content, so a separately built "b" finds the node; the references above
	// match by the object they point to.
	names.Remove( VString( "b" ) );
	EXPECT_EQ( names.GetCount(), 1u );
}

struct Sink {
	void Run() { ++runs; }
	int runs = 0;
};

TEST( VTaskList, ListsShareDelegatesAndMatchOnlyCopies ) {
	Sink sink;
	VDelegate<> task = VBindMethod( &Sink::Run, &sink );
	VTaskList list;
	list.PushBack( task );
	// One count for task and one for the list's node; copying the list adds a node but no new
	// functor.
	EXPECT_EQ( task.GetCounts()->GetStrong(), 2 );
	VTaskList copy( list );
	EXPECT_EQ( task.GetCounts()->GetStrong(), 3 );
	copy.Clear();
	list.Clear();
	EXPECT_EQ( task.GetCounts()->GetStrong(), 1 ); // the creator's copy keeps the functor
	task();
	EXPECT_EQ( sink.runs, 1 );

	list.PushBack( task );
	VDelegate<> anew = VBindMethod( &Sink::Run, &sink );
	list.Remove( anew ); // built separately from an equal binder: no match
	EXPECT_EQ( list.GetCount(), 1u );
	// Shares its functor with the node, which is what Remove() compares for delegates.
	VDelegate<> sameCopy = task;
	list.Remove( sameCopy );
	EXPECT_EQ( list.GetCount(), 0u );
}

} // namespace
