#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "alloc_hooks.h"
#include "vcore/refs/vobjectarena.h"
#include "vcore/refs/vspecialtracked.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vtracker.h"
#include "vcore/refs/vweakref.h"

using namespace VGE;

namespace {

struct Base {
	explicit Base( int *destroyed ) : destroyed( destroyed ) {}
	virtual ~Base() { ++*destroyed; }
	int *destroyed;
};

struct Derived : Base {
	using Base::Base;
};

struct Other : Base {
	using Base::Base;
};

// Reached through a virtual base, as the engine's objects reach their general-object part.
struct Tracked : VTracker<Tracked> {
	explicit Tracked( int *destroyed ) : destroyed( destroyed ) {}
	virtual ~Tracked() {
		// the object's own self-reference cannot be locked while it is dying
		lockedWhileDying = LockSelf().IsValid();
		++*destroyed;
	}
	int *destroyed;
	bool lockedWhileDying = true;
};

struct Mixin {
	virtual ~Mixin() = default;
};

struct TrackedChild : virtual Tracked, Mixin {
	explicit TrackedChild( int *destroyed ) : Tracked( destroyed ) {}
};

TEST( VStrongRef, EmptyReferences ) {
	VStrongRef<Base> empty;
	EXPECT_EQ( empty.Get(), nullptr );
	EXPECT_FALSE( empty.IsValid() );
	empty.Release();
	empty.Reset( nullptr );
	EXPECT_EQ( empty.GetCounts(), nullptr );
	EXPECT_FALSE( VStrongRef<Base>::Null().IsValid() );
	VWeakRef<Base> weak( empty );
	EXPECT_FALSE( weak.Lock().IsValid() );
	EXPECT_TRUE( weak.IsExpired() );
}

TEST( VStrongRef, CountsOfCopiesAssignmentsAndRelease ) {
	int destroyed = 0;
	VStrongRef<Base> a( new Derived( &destroyed ) );
	VRefCountBlock *block = a.GetCounts();
	ASSERT_NE( block, nullptr );
	EXPECT_EQ( block->GetStrong(), 1 );
	EXPECT_EQ( block->GetWeak(), 1 );
	{
		VStrongRef<Base> b( a );
		VStrongRef<Base> c;
		c = b;
		EXPECT_EQ( block->GetStrong(), 3 );
		VStrongRef<Base> &alias = c;
		c = alias; // self-assignment
		EXPECT_EQ( block->GetStrong(), 3 );
		VStrongRef<Base> moved( std::move( c ) );
		EXPECT_EQ( block->GetStrong(), 3 );
		EXPECT_FALSE( c.IsValid() );
	}
	EXPECT_EQ( block->GetStrong(), 1 );

	// self-assignment of the last strong reference keeps the target
	VStrongRef<Base> &self = a;
	a = self;
	EXPECT_EQ( destroyed, 0 );
	EXPECT_EQ( block->GetStrong(), 1 );

	VStrongRef<Base> taker;
	taker.TakeFrom( a );
	EXPECT_FALSE( a.IsValid() );
	EXPECT_EQ( block->GetStrong(), 1 );

	taker.Reset( nullptr );
	EXPECT_FALSE( taker.IsValid() );
	EXPECT_EQ( destroyed, 1 );
}

TEST( VStrongRef, LastStrongReleaseWithAWeakLeftKeepsTheBlock ) {
	int destroyed = 0;
	VStrongRef<Base> strong( new Base( &destroyed ) );
	VWeakRef<Base> weak( strong );
	VRefCountBlock *block = strong.GetCounts();
	EXPECT_EQ( block->GetWeak(), 2 );
	{
		VStrongRef<Base> locked;
		EXPECT_EQ( VWeakRef<Base>::LockInto( weak, locked ).Get(), strong.Get() );
		EXPECT_EQ( block->GetStrong(), 2 );
	}
	strong.Release();
	EXPECT_EQ( destroyed, 1 );
	EXPECT_EQ( block->GetStrong(), 0 );
	EXPECT_EQ( block->GetWeak(), 1 );
	VStrongRef<Base> out( new Base( &destroyed ) );
	EXPECT_FALSE( weak.Lock( out ) );
	EXPECT_FALSE( out.IsValid() ); // what out held is released
	EXPECT_EQ( destroyed, 2 );
	EXPECT_TRUE( weak.IsExpired() );
}

TEST( VStrongRef, UpcastAndDynamicCastConstruction ) {
	int destroyed = 0;
	VStrongRef<Derived> derived( new Derived( &destroyed ) );
	VStrongRef<Base> base = derived;
	EXPECT_EQ( derived.GetCounts()->GetStrong(), 2 );
	EXPECT_TRUE( base == derived );

	VStrongRef<Derived> back( base );
	EXPECT_TRUE( back.IsValid() );
	EXPECT_EQ( derived.GetCounts()->GetStrong(), 3 );

	VStrongRef<Other> wrong( base );
	EXPECT_FALSE( wrong.IsValid() );
	EXPECT_EQ( derived.GetCounts()->GetStrong(), 3 );

	VStrongRef<Other> assigned( new Other( &destroyed ) );
	assigned.AssignCast( base ); // releases first, then the unsuitable cast leaves it empty
	EXPECT_FALSE( assigned.IsValid() );
	EXPECT_EQ( destroyed, 1 );

	VWeakRef<Derived> weakCast( base );
	EXPECT_TRUE( weakCast == derived );
	VWeakRef<Other> weakWrong( base );
	EXPECT_EQ( weakWrong.GetCounts(), nullptr );
	VWeakRef<Base> weakUp( weakCast );
	EXPECT_EQ( weakUp.Lock().Get(), base.Get() );

	derived.Release();
	base.Release();
	back.Release();
	EXPECT_EQ( destroyed, 2 );
	// an upcast of a dead weak reference keeps the identity but can never lock
	VWeakRef<Base> deadUp( weakCast );
	EXPECT_TRUE( deadUp == weakCast );
	EXPECT_FALSE( deadUp.Lock().IsValid() );
}

TEST( VTracker, SelfReferenceThroughAVirtualBase ) {
	int destroyed = 0;
	TrackedChild *raw = new TrackedChild( &destroyed );
	EXPECT_FALSE( ( GetSelfRef<Tracked>( raw ).IsValid() ) ); // not owned yet
	EXPECT_FALSE( raw->LockSelfAs( raw ).IsValid() );

	// the tracker is hooked by the static type that takes ownership
	VStrongRef<Mixin> owner = VStrongRef<TrackedChild>( raw );
	VRefCountBlock *block = owner.GetCounts();
	EXPECT_EQ( block->GetStrong(), 1 );
	EXPECT_EQ( block->GetWeak(), 2 );
	{
		VStrongRef<TrackedChild> self = GetSelfRef<TrackedChild>( raw );
		ASSERT_TRUE( self.IsValid() );
		EXPECT_EQ( self.Get(), raw );
		EXPECT_TRUE( self == owner );
		EXPECT_EQ( block->GetStrong(), 2 );
		EXPECT_EQ( block->GetWeak(), 2 );
		EXPECT_FALSE( ( GetSelfRef<Derived>( static_cast<Tracked *>( raw ) ).IsValid() ) );
		// typed by the caller's own pointer: the same object and count block, no cast
		const VStrongRef<TrackedChild> typed = raw->LockSelfAs( raw );
		EXPECT_EQ( typed.Get(), raw );
		EXPECT_TRUE( typed == owner );
		EXPECT_EQ( block->GetStrong(), 3 );
	}
	VWeakRef<Tracked> watcher( GetSelfRef<Tracked>( raw ) );
	owner.Release();
	EXPECT_EQ( destroyed, 1 );
	EXPECT_EQ( block->GetWeak(), 1 ); // the tracker released its unit inside the destructor
	EXPECT_FALSE( watcher.Lock().IsValid() );
}

// One allocation holds the count block and the object: the first strong reference adopts the
// block made with the object (no second block, no allocation), the object dies with its last
// strong reference, and the memory stays until the last weak reference is gone.
TEST( VTracker, ObjectMadeWithItsCountsInOneAllocation ) {
	int destroyed = 0;
	const uint64_t usedBefore = VObjectArena::GetUsedBytes();
	TrackedChild *raw = MakeWithCounts<TrackedChild>( &destroyed );
	ASSERT_NE( raw, nullptr );
	EXPECT_EQ( reinterpret_cast<uintptr_t>( raw ) % alignof( TrackedChild ), 0u );
	const uint64_t usedAlive = VObjectArena::GetUsedBytes();

	const int64_t allocatedBefore = alloc_hooks::AllocationCount();
	VStrongRef<Mixin> owner = VStrongRef<TrackedChild>( raw );
	const int64_t allocated = alloc_hooks::AllocationCount() - allocatedBefore;
	EXPECT_EQ( allocated, 0 ) << "the first owner adopts the block made with the object";
	VRefCountBlock *block = owner.GetCounts();
	ASSERT_EQ( block, VRefCountBlock::OfShared( raw ) );
	EXPECT_TRUE( block->IsShared() );
	EXPECT_EQ( block->GetStrong(), 1 );
	EXPECT_EQ( block->GetWeak(), 2 );
	EXPECT_TRUE( GetSelfRef<Tracked>( raw ) == owner );

	VWeakRef<Tracked> watcher( GetSelfRef<Tracked>( raw ) );
	owner.Release();
	EXPECT_EQ( destroyed, 1 );
	EXPECT_EQ( block->GetStrong(), 0 );
	EXPECT_EQ( block->GetWeak(), 1 );
	EXPECT_FALSE( watcher.Lock().IsValid() );
	EXPECT_EQ( VObjectArena::GetUsedBytes(), usedAlive ) << "a weak reference keeps the memory";
	watcher.Release();
	EXPECT_EQ( VObjectArena::GetUsedBytes(), usedBefore );
}

TEST( VTracker, CannotLockItselfWhileDying ) {
	int destroyed = 0;
	bool lockedWhileDying = true;
	struct Probe : VTracker<Probe> {
		explicit Probe( bool *flag ) : flag( flag ) {}
		~Probe() { *flag = LockSelf().IsValid() || LockSelfAs( this ).IsValid(); }
		bool *flag;
	};
	VStrongRef<Probe> owner( new Probe( &lockedWhileDying ) );
	owner.Release();
	EXPECT_FALSE( lockedWhileDying );
	(void)destroyed;
}

// An element type that counts its destructor calls: a plain delete of an array runs one.
struct Counted {
	~Counted() { ++destroyed; }
	static inline int destroyed = 0;
};

TEST( VStrongRef, ArrayTargetsAreFreedWithTheArrayRelease ) {
	const int64_t arrayFreesBefore = alloc_hooks::ArrayFreeCount();
	VStrongRef<int[]> array( new int[4]{ 1, 2, 3, 4 } );
	VStrongRef<int[]> copy = array;
	EXPECT_EQ( copy.Get()[3], 4 );
	array.Release();
	EXPECT_EQ( alloc_hooks::ArrayFreeCount(), arrayFreesBefore ) << "a copy still holds the array";
	copy.Release();
	EXPECT_EQ( alloc_hooks::ArrayFreeCount(), arrayFreesBefore + 1 ) << "the array goes through delete[]";

	Counted::destroyed = 0;
	VStrongRef<Counted[]> objects( new Counted[4] );
	VStrongRef<Counted[]> other = objects;
	objects.Release();
	EXPECT_EQ( Counted::destroyed, 0 );
	other.Release();
	EXPECT_EQ( Counted::destroyed, 4 ) << "every element is destroyed";
}

struct Window : VSpecialTracked<Window> {
	Window() : VSpecialTracked<Window>( this ) {}
};

// Counts are taken without test macros in between, which may allocate themselves.
TEST( VSpecialTracked, RefYieldsTheWindowOnlyWhileItLives ) {
	const int64_t allocatedBefore = alloc_hooks::AllocationCount();
	const int64_t freedBefore = alloc_hooks::FreeCount();
	Window *aliveSeen = nullptr;
	Window *goneSeen = nullptr;
	Window *goneCopySeen = nullptr;
	Window *window = nullptr;
	int64_t heldWhileReferenced = 0;
	{
		window = new Window();
		VSpecialTrackedRef<Window> ref = window->GetRef();
		VSpecialTrackedRef<Window> copy = ref;
		aliveSeen = ref.GetIfAlive();
		delete window;
		goneSeen = ref.GetIfAlive();
		goneCopySeen = copy.GetIfAlive();
		heldWhileReferenced = ( alloc_hooks::AllocationCount() - allocatedBefore ) - ( alloc_hooks::FreeCount() - freedBefore );
	}
	const int64_t allocated = alloc_hooks::AllocationCount() - allocatedBefore;
	const int64_t freed = alloc_hooks::FreeCount() - freedBefore;
	EXPECT_EQ( aliveSeen, window );
	EXPECT_EQ( goneSeen, nullptr );
	EXPECT_EQ( goneCopySeen, nullptr );
	EXPECT_GT( heldWhileReferenced, 0 ) << "the references keep the token's count block";
	EXPECT_EQ( freed, allocated ) << "releasing the last reference after the window is gone frees the token's block";
}

// Two threads lock one weak reference while a third drops the last strong reference: every
// lock either gets a live target (destroyed only after that lock is released) or nothing.
TEST( VWeakRef, ConcurrentLocksAgainstTheLastRelease ) {
	struct Target {
		std::atomic<int> alive{ 1 };
		std::atomic<int> *destroyed;
		explicit Target( std::atomic<int> *d ) : destroyed( d ) {}
		~Target() {
			alive.store( 0 );
			destroyed->fetch_add( 1 );
		}
	};
	std::atomic<int> destroyed{ 0 };
	std::atomic<int> deadSeen{ 0 };
	constexpr int kRounds = 300;
	for ( int round = 0; round < kRounds; ++round ) {
		VStrongRef<Target> owner( new Target( &destroyed ) );
		VWeakRef<Target> weak( owner );
		std::latch start( 3 );
		auto locker = [&] {
			start.arrive_and_wait();
			for ( int i = 0; i < 50; ++i ) {
				VStrongRef<Target> got = weak.Lock();
				if ( got.IsValid() && got->alive.load() != 1 ) {
					deadSeen.fetch_add( 1 );
				}
			}
		};
		std::thread a( locker );
		std::thread b( locker );
		std::thread releaser( [&] {
			start.arrive_and_wait();
			owner.Release();
		} );
		a.join();
		b.join();
		releaser.join();
		EXPECT_FALSE( weak.Lock().IsValid() );
	}
	EXPECT_EQ( deadSeen.load(), 0 );
	EXPECT_EQ( destroyed.load(), kRounds );
}

} // namespace
