#include "vcore/vmutex.h"

namespace VGE {

VMutex::VMutex() : depth( 0 ) {
	pthread_mutexattr_init( &attributes );
	pthread_mutexattr_settype( &attributes, PTHREAD_MUTEX_RECURSIVE );
	pthread_mutex_init( &mutex, &attributes );
}

VMutex::~VMutex() {
	pthread_mutex_destroy( &mutex );
	pthread_mutexattr_destroy( &attributes );
	depth.store( 0, std::memory_order_relaxed );
}

void VMutex::Lock() {
	pthread_mutex_lock( &mutex );
	depth.fetch_add( 1, std::memory_order_relaxed );
}

bool VMutex::TryLock() {
	if ( pthread_mutex_trylock( &mutex ) != 0 ) {
		return false;
	}
	depth.fetch_add( 1, std::memory_order_relaxed );
	return true;
}

// With no hold taken through this object the mutex is not unlocked at all: unlocking a mutex
// nobody holds is an error of the thread library (and undefined for other mutex types).
void VMutex::Unlock() {
	if ( depth.load( std::memory_order_relaxed ) <= 0 ) {
		return;
	}
	depth.fetch_sub( 1, std::memory_order_relaxed );
	pthread_mutex_unlock( &mutex );
}

int32_t VMutex::GetDepth() const {
	return depth.load( std::memory_order_relaxed );
}

} // namespace VGE
