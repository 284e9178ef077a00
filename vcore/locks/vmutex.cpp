#include "vcore/locks/vmutex.h"

#include "vcore/locks/vlockannotations.h"

namespace VGE {

namespace {

// A number of its own for every thread, from 1: 0 marks a free lock.
uint32_t ThisThreadNumber() {
	static std::atomic<uint32_t> next{ 1 };
	thread_local const uint32_t number = next.fetch_add( 1, std::memory_order_relaxed );
	return number;
}

} // namespace

#if defined( VELMOR_TSAN_LOCKS )
namespace {

// The sanitizer's lock graph follows at most 64 locks held at once by one thread and stops the
// program beyond that, while saving or copying a deep object tree holds every lock along its
// path. So a thread tells it of this many holds at a time (the rest of its room is for the
// standard locks and the read-write locks); deeper ones go untold. Their order goes unchecked,
// but not their memory order: the lock word's atomics, which a told hold hides from the
// sanitizer, are at the lock's own address, where it keeps one clock for both kinds of hold.
constexpr int kToldHolds = 48;
thread_local const VMutex *toldHolds[kToldHolds];
thread_local int toldCount = 0;

bool Untell( const VMutex *mutex ) {
	for ( int i = toldCount - 1; i >= 0; --i ) {
		if ( toldHolds[i] == mutex ) {
			toldHolds[i] = toldHolds[--toldCount];
			return true;
		}
	}
	return false;
}

bool TellTaking( VMutex *mutex, unsigned flags ) {
	if ( toldCount == kToldHolds ) {
		return false;
	}
	toldHolds[toldCount++] = mutex;
	__tsan_mutex_pre_lock( mutex, flags );
	return true;
}

void TellTaken( VMutex *mutex, unsigned flags, bool told ) {
	if ( !told ) {
		return;
	}
	__tsan_mutex_post_lock( mutex, flags, 0 );
	if ( ( flags & __tsan_mutex_try_lock_failed ) != 0 ) {
		Untell( mutex );
	}
}

bool TellReleasing( VMutex *mutex ) {
	if ( !Untell( mutex ) ) {
		return false;
	}
	__tsan_mutex_pre_unlock( mutex, 0 );
	return true;
}

void TellReleased( VMutex *mutex, bool told ) {
	if ( told ) {
		__tsan_mutex_post_unlock( mutex, 0 );
	}
}

} // namespace

#define VELMOR_MUTEX_TAKING( flags ) const bool told = TellTaking( this, flags )
#define VELMOR_MUTEX_TAKEN( flags ) TellTaken( this, flags, told )
#define VELMOR_MUTEX_RELEASING() const bool told = TellReleasing( this )
#define VELMOR_MUTEX_RELEASED() TellReleased( this, told )
#define VELMOR_MUTEX_FORGOTTEN() Untell( this )
#else
#define VELMOR_MUTEX_TAKING( flags )
#define VELMOR_MUTEX_TAKEN( flags )
#define VELMOR_MUTEX_RELEASING()
#define VELMOR_MUTEX_RELEASED()
#define VELMOR_MUTEX_FORGOTTEN()
#endif

// The sanitizer forgets the lock with the object: a later object at the same address (the
// object arena reuses its blocks without freeing them) starts with no holds and no lock order.
VMutex::~VMutex() {
	depth.store( 0, std::memory_order_relaxed );
	VELMOR_MUTEX_FORGOTTEN();
	VELMOR_LOCK_DESTROYED( this );
}

// Only the holder writes its own number, so a thread that reads its number back holds the lock;
// any other value (another holder, or 0) means it does not. The sanitizer hears of the first
// hold and the last release only: a thread's further holds order nothing.
void VMutex::Lock() {
	const uint32_t thread = ThisThreadNumber();
	if ( HoldAgain( thread ) ) {
		return;
	}
	VELMOR_MUTEX_TAKING( 0 );
	Take( thread );
	VELMOR_MUTEX_TAKEN( 0 );
}

// The lock of an object that only this thread can reach so far, such as a copy being filled
// before it joins a tree: no other thread can wait for it, so it takes part in no deadlock,
// and the sanitizer is not told of it (nor of the holds taken again inside it). Told, it would
// order the copy before everything its filling reads, its own source among them, and the copy
// of a model that instances itself ends up below that source, whose holders then lock it.
// The lock word's atomics still carry the memory order to the next holder. In every other
// build it is Lock.
void VMutex::LockUnshared() {
#if defined( VELMOR_TSAN_LOCKS )
	const uint32_t thread = ThisThreadNumber();
	if ( !HoldAgain( thread ) ) {
		Take( thread );
	}
#else
	Lock();
#endif
}

bool VMutex::HoldAgain( uint32_t thread ) {
	if ( holder.load( std::memory_order_relaxed ) != thread ) {
		return false;
	}
	depth.store( depth.load( std::memory_order_relaxed ) + 1, std::memory_order_relaxed );
	return true;
}

// The futex word: taken from free to held at once; under contention it is marked as having
// sleepers, and every waker takes it in that state, so the last sleeper's release still wakes.
void VMutex::Take( uint32_t thread ) {
	uint32_t seen = Free;
	if ( !state.compare_exchange_strong( seen, Held, std::memory_order_acquire, std::memory_order_relaxed ) ) {
		if ( seen != HeldWithSleepers ) {
			seen = state.exchange( HeldWithSleepers, std::memory_order_acquire );
		}
		while ( seen != Free ) {
			state.wait( HeldWithSleepers, std::memory_order_relaxed );
			seen = state.exchange( HeldWithSleepers, std::memory_order_acquire );
		}
	}
	holder.store( thread, std::memory_order_relaxed );
	depth.store( 1, std::memory_order_relaxed );
}

bool VMutex::TryLock() {
	const uint32_t thread = ThisThreadNumber();
	if ( HoldAgain( thread ) ) {
		return true;
	}
	VELMOR_MUTEX_TAKING( VELMOR_LOCK_TRY );
	uint32_t seen = Free;
	if ( !state.compare_exchange_strong( seen, Held, std::memory_order_acquire, std::memory_order_relaxed ) ) {
		VELMOR_MUTEX_TAKEN( VELMOR_LOCK_TRY_FAILED );
		return false;
	}
	holder.store( thread, std::memory_order_relaxed );
	depth.store( 1, std::memory_order_relaxed );
	VELMOR_MUTEX_TAKEN( VELMOR_LOCK_TRY );
	return true;
}

void VMutex::Unlock() {
	if ( holder.load( std::memory_order_relaxed ) != ThisThreadNumber() ) {
		return;
	}
	const int32_t held = depth.load( std::memory_order_relaxed );
	if ( held > 1 ) {
		depth.store( held - 1, std::memory_order_relaxed );
		return;
	}
	VELMOR_MUTEX_RELEASING();
	depth.store( 0, std::memory_order_relaxed );
	holder.store( 0, std::memory_order_relaxed );
	if ( state.exchange( Free, std::memory_order_release ) == HeldWithSleepers ) {
		state.notify_one();
	}
	VELMOR_MUTEX_RELEASED();
}

int32_t VMutex::GetDepth() const {
	return depth.load( std::memory_order_relaxed );
}

} // namespace VGE
