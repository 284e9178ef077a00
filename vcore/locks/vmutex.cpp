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

// The sanitizer forgets the lock with the object: a later object at the same address (the
// object arena reuses its blocks without freeing them) starts with no holds and no lock order.
VMutex::~VMutex() {
	depth.store( 0, std::memory_order_relaxed );
	VELMOR_LOCK_DESTROYED( this );
}

// Only the holder writes its own number, so a thread that reads its number back holds the lock;
// any other value (another holder, or 0) means it does not. The sanitizer hears of the first
// hold and the last release only: a thread's further holds order nothing.
void VMutex::Lock() {
	const uint32_t thread = ThisThreadNumber();
	if ( holder.load( std::memory_order_relaxed ) == thread ) {
		depth.store( depth.load( std::memory_order_relaxed ) + 1, std::memory_order_relaxed );
		return;
	}
	VELMOR_LOCK_TAKING( this, 0 );
	Take( thread );
	VELMOR_LOCK_TAKEN( this, 0 );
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
	if ( holder.load( std::memory_order_relaxed ) == thread ) {
		depth.store( depth.load( std::memory_order_relaxed ) + 1, std::memory_order_relaxed );
		return true;
	}
	VELMOR_LOCK_TAKING( this, VELMOR_LOCK_TRY );
	uint32_t seen = Free;
	if ( !state.compare_exchange_strong( seen, Held, std::memory_order_acquire, std::memory_order_relaxed ) ) {
		VELMOR_LOCK_TAKEN( this, VELMOR_LOCK_TRY_FAILED );
		return false;
	}
	holder.store( thread, std::memory_order_relaxed );
	depth.store( 1, std::memory_order_relaxed );
	VELMOR_LOCK_TAKEN( this, VELMOR_LOCK_TRY );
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
	VELMOR_LOCK_RELEASING( this, 0 );
	depth.store( 0, std::memory_order_relaxed );
	holder.store( 0, std::memory_order_relaxed );
	if ( state.exchange( Free, std::memory_order_release ) == HeldWithSleepers ) {
		state.notify_one();
	}
	VELMOR_LOCK_RELEASED( this, 0 );
}

int32_t VMutex::GetDepth() const {
	return depth.load( std::memory_order_relaxed );
}

} // namespace VGE
