#include "vcore/vmutex.h"

namespace VGE {

// The C library's static form of a recursive mutex, without an attribute object to make and
// free: engine objects make several mutexes each.
VMutex::VMutex() : depth( 0 ), mutex( PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP ) {}

VMutex::~VMutex() {
	pthread_mutex_destroy( &mutex );
	depth.store( 0, std::memory_order_relaxed );
}

// Only the holder changes the depth, under the mutex, so a plain read and write count it: no
// locked instruction beside the mutex's own.
void VMutex::Lock() {
	pthread_mutex_lock( &mutex );
	depth.store( depth.load( std::memory_order_relaxed ) + 1, std::memory_order_relaxed );
}

bool VMutex::TryLock() {
	if ( pthread_mutex_trylock( &mutex ) != 0 ) {
		return false;
	}
	depth.store( depth.load( std::memory_order_relaxed ) + 1, std::memory_order_relaxed );
	return true;
}

// With no hold taken through this object the mutex is not unlocked at all: unlocking a mutex
// nobody holds is an error of the thread library (and undefined for other mutex types).
void VMutex::Unlock() {
	const int32_t held = depth.load( std::memory_order_relaxed );
	if ( held <= 0 ) {
		return;
	}
	depth.store( held - 1, std::memory_order_relaxed );
	pthread_mutex_unlock( &mutex );
}

int32_t VMutex::GetDepth() const {
	return depth.load( std::memory_order_relaxed );
}

} // namespace VGE
