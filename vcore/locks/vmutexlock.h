#pragma once
// Scoped hold of a VMutex, released on every exit path.
#include "vcore/locks/vmutex.h"

namespace VGE {

// clang-format off
class VMutexLock {
public:
	enum UnsharedHold { Unshared };
	explicit				VMutexLock( VMutex &mutex );  // locks
							VMutexLock( VMutex &mutex, UnsharedHold ); // locks an object no other thread can reach yet
							~VMutexLock();                // releases
							VMutexLock( const VMutexLock & ) = delete;
	VMutexLock &			operator=( const VMutexLock & ) = delete;

	void					Release();                    // unlocks early; a second release does nothing

private:
	VMutex *				mutex;
};
// clang-format on

inline VMutexLock::VMutexLock( VMutex &mutex ) : mutex( &mutex ) {
	mutex.Lock();
}

inline VMutexLock::VMutexLock( VMutex &mutex, UnsharedHold ) : mutex( &mutex ) {
	mutex.LockUnshared();
}

inline VMutexLock::~VMutexLock() {
	Release();
}

inline void VMutexLock::Release() {
	if ( mutex != nullptr ) {
		mutex->Unlock();
		mutex = nullptr;
	}
}

} // namespace VGE
