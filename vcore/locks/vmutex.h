#pragma once
// Recursive lock embedded in every engine object that other threads read. Scene objects carry
// several and a loaded map holds hundreds of thousands of objects, so the lock is three words:
// a futex word (free, held, held with sleepers), the holder's thread number and the depth.
#include <atomic>
#include <cstdint>

namespace VGE {

// clang-format off
class VMutex {
public:
							VMutex() = default;
							~VMutex();
							VMutex( const VMutex & ) = delete;
	VMutex &				operator=( const VMutex & ) = delete;

	void					Lock();           // blocks; the holder may lock again
	void					LockUnshared();   // Lock of an object no other thread can reach yet (see the source)
	bool					TryLock();        // true when now held
	void					Unlock();         // once for every Lock; from a thread without a hold it does nothing
	int32_t					GetDepth() const; // holds taken through this object (diagnostic only)

private:
	enum : uint32_t { Free = 0, Held = 1, HeldWithSleepers = 2 };

	bool					HoldAgain( uint32_t thread ); // true when the thread held it already: one more hold
	void					Take( uint32_t thread ); // the first hold of this thread

	std::atomic<uint32_t>	state{ Free };
	std::atomic<uint32_t>	holder{ 0 };      // the holding thread's number, 0 while free
	std::atomic<int32_t>	depth{ 0 };       // atomic so that a read from another thread is no data race
};
// clang-format on

} // namespace VGE
