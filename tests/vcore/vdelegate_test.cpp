/*
 * Follows delegates from construction through copying, failed allocation and binding, up to stored
 * calls and use from several threads. Results are judged by side effects: Counted::live shows how
 * many functors exist, GetStrong() how many handles share one count block, and Target::calls how
 * many calls reached the object. Many tests drop a reference midway and call again, because a
 * skipped call and a call on a dead object differ only from that point on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "alloc_hooks.h"
#include "vcore/delegates/vbinder.h"
#include "vcore/delegates/vboundcall.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/refs/vspecialtracked.h"
#include "vcore/refs/vtracker.h"
#include "vcore/strings/vstring.h"
#include "vcore/tasks/vtasklist.h"

using namespace VGE;

namespace {

// A functor that counts its live copies and records when the heap one goes.
struct Counted {
	// Static and therefore shared between tests, so each test that reads it sets it to 0 first.
	static inline int live = 0;
	Counted() { ++live; }
	// Declaring a copy constructor and a destructor leaves the type without an implicit move, so
	// moves come through here as well and the count stays balanced.
	Counted( const Counted & ) { ++live; }
	~Counted() { --live; }
	int operator()( int x ) const { return x + 1; }
};

struct Target : VTracker<Target> {
	virtual ~Target() = default;
	int Add( int a, int b ) {
		calls++;
		return a + b;
	}
	bool Flag() {
		calls++;
		return true;
	}
	// The returned reference adds to the strong count until the caller drops it, which matters to
	// tests that read the count afterwards.
	VStrongRef<Target> Self() {
		calls++;
		return GetSelfRef<Target>( this );
	}
	void Note( VString text ) {
		calls++;
		last = text;
	}
	// Separates a skipped call from one that ran and happened to return zero.
	int calls = 0;
	VString last;
};

TEST( VDelegate, EmptyDelegatesAreNotSetAndTouchNothing ) {
	VDelegate<int( int )> empty;
	EXPECT_FALSE( empty.IsSet() );
	VDelegate<int( int )> copy( empty );
	VDelegate<int( int )> assigned;
	assigned = empty;
	EXPECT_FALSE( copy.IsSet() );
	// A delegate that is not set has no count block, so check IsSet() before reading through
	// GetCounts().
	EXPECT_EQ( assigned.GetCounts(), nullptr );
	empty.Release();
}

TEST( VDelegate, CopiesShareOneFunctorDestroyedOnceByTheLastRelease ) {
	Counted::live = 0;
	// The handles are on the heap so that the test decides the order in which they go: second,
	// first, third. The handle that created the functor is thus not the last one to leave.
	auto *first = new VDelegate<int( int )>( Counted() );
	EXPECT_EQ( Counted::live, 1 ); // the binder argument is consumed; only the functor lives
	ASSERT_TRUE( first->IsSet() );
	auto *second = new VDelegate<int( int )>( *first );
	auto *third = new VDelegate<int( int )>;
	*third = *second;
	EXPECT_EQ( first->GetCounts()->GetStrong(), 3 );
	EXPECT_EQ( first->GetFunctor(), third->GetFunctor() );
	EXPECT_EQ( ( *third )( 4 ), 5 );

	// Self-assignment must balance its own release and add; a release without its add would leave
	// 2 here.
	VDelegate<int( int )> &alias = *third;
	*third = alias;
	EXPECT_EQ( first->GetCounts()->GetStrong(), 3 );

	delete second;
	EXPECT_EQ( Counted::live, 1 );
	delete first;
	EXPECT_EQ( Counted::live, 1 );
	delete third;
	EXPECT_EQ( Counted::live, 0 );
}

TEST( VDelegate, CopyingAndCallingNeverAllocate ) {
	// The unary plus turns the captureless lambda into a plain function pointer.
	VDelegate<int( int )> d = VDelegate<int( int )>::FromFunction( +[]( int x ) { return x * 2; } );
	// Read after d exists, so whatever building it allocated is left out and only copies,
	// assignment, call and release are measured.
	const int64_t before = alloc_hooks::AllocationCount();
	VDelegate<int( int )> a = d, b;
	b = a;
	EXPECT_EQ( b( 21 ), 42 );
	a.Release();
	EXPECT_EQ( alloc_hooks::AllocationCount(), before );
}

TEST( VDelegate, FailedAllocationsLeaveItNotSet ) {
	Counted::live = 0;
	alloc_hooks::FailNothrowAllocation( 1 ); // the functor
	// The braces are needed: with Counted() in this place the line would declare a function
	// instead of a delegate.
	VDelegate<int( int )> noFunctor( Counted{} );
	alloc_hooks::ClearFailure();
	EXPECT_FALSE( noFunctor.IsSet() );
	EXPECT_EQ( Counted::live, 0 );

	alloc_hooks::FailNothrowAllocation( 2 ); // the count block: the new functor goes at once
	VDelegate<int( int )> noCounts( Counted{} );
	alloc_hooks::ClearFailure();
	EXPECT_FALSE( noCounts.IsSet() );
	// Here the functor had already been built when the second allocation failed, so 0 shows that
	// it was destroyed again and not leaked.
	EXPECT_EQ( Counted::live, 0 );
}

TEST( VBinder, WeakTargetCallsWhileAliveAndYieldsZeroOnceGone ) {
	VStrongRef<Target> target( new Target );
	VDelegate<int( int )> add = VBindWeak( &Target::Add, VWeakRef<Target>( target ), 10 );
	VDelegate<bool()> flag = VBindWeak( &Target::Flag, VWeakRef<Target>( target ) );
	VDelegate<VStrongRef<Target>()> self = VBindWeak( &Target::Self, VWeakRef<Target>( target ) );
	EXPECT_EQ( add( 5 ), 15 );
	EXPECT_TRUE( flag() );
	EXPECT_TRUE( self() == target );
	EXPECT_EQ( target->calls, 3 );
	EXPECT_EQ( target.GetCounts()->GetStrong(), 1 ); // the call's lock is gone again

	// This was the only strong reference, so the weak references in all three delegates expire
	// together. Each call then yields the zero value of its return type: 0, false or an empty
	// reference.
	target.Release();
	EXPECT_EQ( add( 5 ), 0 );
	EXPECT_FALSE( flag() );
	EXPECT_FALSE( self().IsValid() );

	// an empty weak target is accepted; every call is skipped
	VDelegate<int( int )> never = VBindWeak( &Target::Add, VWeakRef<Target>(), 1 );
	EXPECT_TRUE( never.IsSet() );
	EXPECT_EQ( never( 1 ), 0 );
}

TEST( VBinder, OtherTargetKinds ) {
	Target plain;
	// Bound through a raw pointer, which keeps nothing alive: plain has to outlive the calls.
	VDelegate<int( int, int )> method = VBindMethod( &Target::Add, &plain );
	EXPECT_EQ( method( 2, 3 ), 5 );

	// No object is bound; the first argument of each call supplies it.
	VDelegate<int( VStrongRef<Target>, int, int )> onTarget = VBindTarget( &Target::Add );
	VStrongRef<Target> held( new Target );
	EXPECT_EQ( onTarget( held, 1, 1 ), 2 );

	// a strongly bound target lives as long as the functor
	VWeakRef<Target> watch( held );
	VDelegate<void()> note = VBindStrong( &Target::Note, held, VString( "kept" ) );
	held.Release();
	// The functor now holds the only strong reference.
	EXPECT_FALSE( watch.IsExpired() );
	note();
	// The reference from Lock() ends with this statement; kept in a variable, it would hold the
	// target alive past the release below.
	EXPECT_TRUE( watch.Lock()->last == VString( "kept" ) );
	note.Release();
	EXPECT_TRUE( watch.IsExpired() );

	// Bound values come first: a is 4 and b is the caller's 2, so 4 * 10 + 2 = 42. The reverse
	// order would give 24.
	VDelegate<int( int )> bound = VBindFunction(
		+[]( int a, int b ) { return a * 10 + b; }, 4 );
	EXPECT_EQ( bound( 2 ), 42 );
}

struct Window : VSpecialTracked<Window> {
	Window() : VSpecialTracked<Window>( this ) {}
	int Answer( int x ) { return x * 2; }
};

TEST( VBinder, WindowDelegateIsSkippedOnceTheWindowIsGone ) {
	Window *window = new Window;
	VDelegate<int( int )> d = VBindWindow( &Window::Answer, window->GetRef() );
	VDelegate<int( int )> fromMethod = VDelegate<int( int )>::FromMethod( &Window::Answer, window->GetRef() );
	EXPECT_EQ( d( 4 ), 8 );
	EXPECT_EQ( fromMethod( 5 ), 10 );
	// The window is deleted directly, not through a count, so the delegates must learn of its end
	// from the reference that GetRef() gave them.
	delete window;
	EXPECT_EQ( d( 4 ), 0 ); // AddressSanitizer would report a touch of the freed window
	EXPECT_EQ( fromMethod( 5 ), 0 );
}

struct EventData : VTracker<EventData> {
	virtual ~EventData() = default;
	bool handled = false;
};
struct LoadEvent : EventData {};
struct OtherEvent : EventData {};

struct Listener {
	void OnLoad( VStrongRef<LoadEvent> event ) {
		++calls;
		gotPayload = event.IsValid();
		if ( event.IsValid() ) {
			event->handled = true;
		}
	}
	int calls = 0;
	// Overwritten by each call, so it describes the latest event only.
	bool gotPayload = false;
};

TEST( VBinder, TypedEventsReachTheMemberAsTheirOwnClass ) {
	Listener listener;
	// The delegate's signature takes the base class while the member takes LoadEvent, so the
	// reference is converted at each call. An event of another class arrives as an empty
	// reference; the call itself still happens.
	VDelegate<void( VStrongRef<EventData> )> callback = VBindMethod( &Listener::OnLoad, &listener );
	VStrongRef<EventData> load = VStrongRef<LoadEvent>( new LoadEvent );
	callback( load );
	EXPECT_TRUE( listener.gotPayload );
	EXPECT_TRUE( load->handled );
	EXPECT_EQ( load.GetCounts()->GetStrong(), 1 );

	VStrongRef<EventData> other = VStrongRef<OtherEvent>( new OtherEvent );
	callback( other );
	EXPECT_EQ( listener.calls, 2 );
	EXPECT_FALSE( listener.gotPayload ); // called with an empty reference
	EXPECT_FALSE( other->handled );
}

void Deliver( VDelegate<void( VStrongRef<Target> )> completion, VStrongRef<Target> result ) {
	completion( result );
}

TEST( VBoundCall, StoredCallsRunLaterWithCopiesOfTheirArguments ) {
	VStrongRef<Target> result( new Target );
	int seen = 0;
	// Three outcomes stay apart: 0 means never run, 1 run with a valid reference, -1 run with an
	// empty one.
	VDelegate<void( VStrongRef<Target> )> completion( [&seen]( VStrongRef<Target> t ) { seen = t.IsValid() ? 1 : -1; } );
	// a completion bound with its result, turned into a task
	VTaskList queue;
	queue.PushBack( VBindCall( completion, result ) );
	EXPECT_EQ( result.GetCounts()->GetStrong(), 2 ); // the record holds its own reference
	queue.GetFirst()->value();
	EXPECT_EQ( seen, 1 );
	// Running the task did not use it up; its reference to result goes only when the list drops
	// the node.
	queue.Clear();
	EXPECT_EQ( result.GetCounts()->GetStrong(), 1 );

	// a function with stored arguments, a nested delegate among them
	seen = 0;
	VDelegate<> task = VBindCall( &Deliver, completion, result );
	task();
	EXPECT_EQ( seen, 1 );

	// a do step: a setter on a weakly held target with the value to set
	VDelegate<> doStep = VBindCall( VBindWeak( &Target::Note, VWeakRef<Target>( result ) ), VString( "new" ) );
	doStep();
	EXPECT_TRUE( result->last == VString( "new" ) );
	result.Release();
	// The record in task holds a strong reference to the target, so it has to go as well before
	// doStep can find the target gone.
	task.Release();
	doStep(); // target gone: nothing happens
}

TEST( VDelegate, SharedFunctorsAcrossThreads ) {
	std::atomic<int> calls{ 0 };
	Counted::live = 0;
	{
		VDelegate<int( int )> shared( Counted{} );
		std::vector<std::thread> threads;
		for ( int t = 0; t < 4; ++t ) {
			threads.emplace_back( [&] {
				for ( int i = 0; i < 2000; ++i ) {
					// Each copy shares the one functor and changes only the count. Counted::live
					// is a plain int, so copying the functor itself on these threads would be a
					// data race.
					VDelegate<int( int )> copy = shared;
					calls += copy( 0 );
				}
			} );
		}
		for ( std::thread &t : threads ) {
			t.join();
		}
		EXPECT_EQ( shared.GetCounts()->GetStrong(), 1 );
	}
	// 4 threads * 2000 rounds, each adding copy( 0 ) = 1.
	EXPECT_EQ( calls.load(), 8000 );
	EXPECT_EQ( Counted::live, 0 );
}

} // namespace
