#pragma once
// Thread object started through the POSIX-threads library. While its thread runs, the start
// routine holds a strong reference to the object, so the object outlives its own thread's work
// even when its owner lets go. Joining is the owner's business; the destructor does not join.
#include <atomic>
#include <cstdint>
#include <pthread.h>

#include "vcore/refs/vmemoryallocator.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vtracker.h"

namespace VGE {

// clang-format off
class VThread : public VTracker<VThread>, public VMemoryAllocator {
public:
							VThread();
	virtual					~VThread();
							VThread( const VThread & ) = delete;
	VThread &				operator=( const VThread & ) = delete;

	virtual int64_t			Run();                  // the thread's work; the base returns 0

	bool					Start();                // false when the thread could not be created

	// clang-format on
	bool IsStarted() const { return started.load(); }
	// clang-format off
	bool					IsCallingThread() const; // the calling thread is this object's thread
	bool					Join();                 // waits for the thread's end; false when not started or already joined
	bool					Detach();               // lets the thread end on its own

	// Makes every later Start fail, as a thread library out of resources would (for tests of
	// the fallbacks that follow a failed start).
	static void				SetStartFailureForced( bool forced );

private:
	static void *			StartRoutine( void *argument );

	std::atomic<bool>		started{ false };
	std::atomic<bool>		claimed{ false };       // joined or detached
	std::atomic<bool>		running{ false };       // the start routine has recorded its identity
	std::atomic<pthread_t>	identity{};             // the thread's own pthread_self, set first thing
	pthread_t *				handle;
	pthread_attr_t *		attributes = nullptr;
};
// clang-format on

} // namespace VGE
