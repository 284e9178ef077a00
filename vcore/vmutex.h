#pragma once
// Recursive lock embedded in every engine object that other threads read.
#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace VGE {

class VMutex {
public:
							VMutex();
							~VMutex();
							VMutex( const VMutex & ) = delete;
	VMutex &				operator=( const VMutex & ) = delete;

	void					Lock();           // blocks; the holder may lock again
	bool					TryLock();        // true when now held
	void					Unlock();         // once for every Lock; without any hold it does nothing
	int32_t					GetDepth() const; // holds taken through this object (diagnostic only)

private:
	std::atomic<int32_t>	depth;                // atomic so that a stray Unlock from another thread is no data race
	pthread_mutex_t			mutex;
};

} // namespace VGE
