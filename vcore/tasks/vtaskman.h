#pragma once
// The two task queues: the main-thread queue, drained whole by the main loop, and the worker
// queue, taken one task at a time by the worker threads (or by whoever waits for its work).
// Tasks always run outside the queue locks, so a task may post further tasks to either queue.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "vcore/containers/vgeneralobj.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/locks/vmutex.h"
#include "vcore/tasks/vtasklist.h"

namespace VGE {

using VTask = VDelegate<>;

// What a worker with nothing to do waits on: a count of the worker tasks queued, which wakes one
// waiter as it grows, and a close that wakes every waiter for good. Its own object, shared with
// the workers, so that a waiting worker never holds its task manager.
class VWorkerSignal {
public:
	// clang-format off
	uint64_t				GetQueuedCount() const;
	// Until the count differs from seen, the signal is closed, stop() is true or the limit
	// passes. A waiter that read the count before it looked for a task misses no task queued since.
	void					Wait( uint64_t seen, uint32_t milliseconds, const std::function<bool()> &stop );
	void					Queued();   // one more task queued: wakes one waiter
	void					WakeAll();  // after a waiter's stop() turned true
	void					Close();    // the task manager is going: every waiter wakes, now and later

private:
	std::atomic<uint64_t>	queued{ 0 };
	std::atomic<uint32_t>	waiters{ 0 };
	std::atomic<bool>		closed{ false };
	std::mutex				lock;
	std::condition_variable	signal;
};
// clang-format on

class VTaskMan : public virtual VGeneralObj {
public:
	VTaskMan() = default;
	~VTaskMan() override; // drops every queued task without running it

	// clang-format off
	void					QueueMainTask( VTask task );     // runs at the next RunMainTasks
	void					RunMainTasks();                  // runs the tasks queued so far, in order
	// How far long work on the main thread has come: what is done and the whole of it, told after
	// every kProgressEvery of its steps (work of fewer tells nothing). A RunMainTasks that runs a
	// big map's thousands of registrations holds the main loop for seconds; the hook lets the
	// program say so. It must not run the queue itself.
	using Progress = VDelegate<void( uint64_t done, uint64_t total )>;
	static constexpr uint64_t kProgressEvery = 1000;
	void					SetMainTaskProgress( Progress progress ); // empty: none
	void					QueueWorkerTask( VTask task );   // runs on a worker (or whoever runs worker tasks)
	VTask					PopWorkerTask();                 // the first worker task, or an empty delegate
	bool					RunWorkerTask();                 // runs one worker task here; false when none ran
	void					ClearQueues();                   // drops the queued tasks of both queues, unrun

	// clang-format on
	void AddMainTask( VTask task ) { QueueMainTask( static_cast<VTask &&>( task ) ); }

	// clang-format off
	// A main loop that sleeps until input comes hears of work for it here: the waker is called, on
	// whichever thread queues it, as a main task arrives in an empty queue (and by an owner's own
	// queues through WakeMain). Empty: nobody is woken.
	void					SetMainWaker( VTask waker );
	void					WakeMain();
	// clang-format on
	void AddWorkerTask( VTask task ) { QueueWorkerTask( static_cast<VTask &&>( task ) ); }

	// clang-format off
	uint64_t				GetMainTaskCount();
	uint64_t				GetWorkerTaskCount();
	// clang-format on
	// what an idle worker waits on
	const std::shared_ptr<VWorkerSignal> &GetWorkerSignal() const { return workerSignal; }
	// clang-format off

	// A waiter that reads the count, checks its condition, then waits, misses no end between.
	uint64_t				GetEndedWorkerTaskCount() const; // grows by one as each worker task run here ends
	bool					WaitForWorkerTaskEnd( uint64_t seen, uint32_t milliseconds ); // until the count differs from seen; false at the limit

private:
	void					SignalWorkerTaskEnd();

	std::atomic<uint64_t>	endedWorkerTasks{ 0 };
	std::atomic<uint32_t>	endWaiters{ 0 };
	std::mutex				endLock;
	std::condition_variable	endSignal;

	VMutex					wakerLock;             // held while the waker runs, so a cleared one runs no more
	VTask					mainWaker;
	Progress				mainTaskProgress;
	VMutex					mainLock;
	VTaskList				mainQueue;
	VMutex					workerLock;
	VTaskList				workerQueue;
	std::shared_ptr<VWorkerSignal> workerSignal = std::make_shared<VWorkerSignal>();
};

// Keep-waiting test of a progress wait: true while the counter is set and below the limit.
bool						IsCounterBelow( void *ignored, const int32_t *counter, int32_t limit );
// clang-format on

} // namespace VGE
