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
	depth = 0;
}

void VMutex::Lock() {
	pthread_mutex_lock( &mutex );
	++depth;
}

bool VMutex::TryLock() {
	if ( pthread_mutex_trylock( &mutex ) != 0 ) {
		return false;
	}
	++depth;
	return true;
}

// Only the holder changes the depth, so it needs no atomics. An Unlock without a hold keeps the
// depth at 0, and the recursive mutex refuses it (its error is not examined).
void VMutex::Unlock() {
	if ( depth > 0 ) {
		--depth;
	}
	pthread_mutex_unlock( &mutex );
}

int32_t VMutex::GetDepth() const {
	return depth;
}

} // namespace VGE
