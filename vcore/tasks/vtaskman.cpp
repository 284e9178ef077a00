#include "vcore/tasks/vtaskman.h"

#include <chrono>
#include <utility>

#include "vcore/locks/vmutexlock.h"

namespace VGE {

// Waiters announce themselves before they read the count and the signaller bumps the count
// before it looks for waiters, so one of the two always sees the other; the lock taken before
// the wake-up keeps it from falling between a waiter's check and its sleep.
uint64_t VWorkerSignal::GetQueuedCount() const {
	return queued.load();
}

void VWorkerSignal::Wait( uint64_t seen, uint32_t milliseconds, const std::function<bool()> &stop ) {
	waiters.fetch_add( 1 );
	{
		std::unique_lock<std::mutex> hold( lock );
		signal.wait_for(
			hold, std::chrono::milliseconds( milliseconds ), [&] { return queued.load() != seen || closed.load() || ( stop && stop() ); } );
	}
	waiters.fetch_sub( 1 );
}

void VWorkerSignal::Queued() {
	queued.fetch_add( 1 );
	if ( waiters.load() == 0 ) {
		return;
	}
	{ std::lock_guard<std::mutex> hold( lock ); }
	signal.notify_one();
}

void VWorkerSignal::WakeAll() {
	{ std::lock_guard<std::mutex> hold( lock ); }
	signal.notify_all();
}

void VWorkerSignal::Close() {
	closed.store( true );
	WakeAll();
}

VTaskMan::~VTaskMan() {
	workerSignal->Close();
	ClearQueues();
}

void VTaskMan::QueueMainTask( VTask task ) {
	VMutexLock hold( mainLock );
	const bool wasEmpty = mainQueue.GetCount() == 0;
	mainQueue.PushBack( std::move( task ) );
	hold.Release();
	if ( wasEmpty ) {
		WakeMain();
	}
}

void VTaskMan::SetMainWaker( VTask waker ) {
	VTask dropped;
	VMutexLock hold( wakerLock );
	dropped = std::move( mainWaker );
	mainWaker = std::move( waker );
}

void VTaskMan::WakeMain() {
	VMutexLock hold( wakerLock );
	if ( mainWaker.IsSet() ) {
		mainWaker();
	}
}

// The queue is taken whole under the lock and run outside it, so tasks posted meanwhile (also
// by these tasks) wait for the next call.
void VTaskMan::RunMainTasks() {
	VTaskList taken;
	{
		VMutexLock hold( mainLock );
		if ( mainQueue.GetCount() == 0 ) {
			return;
		}
		taken = mainQueue;
		mainQueue.Clear();
	}
	const uint64_t total = taken.GetCount();
	uint64_t done = 0;
	while ( VTaskList::Node *node = taken.GetFirst() ) {
		VTask task = std::move( node->value );
		taken.Erase( node );
		if ( task.IsSet() ) {
			task();
		}
		if ( ++done % kProgressEvery == 0 && mainTaskProgress.IsSet() ) {
			mainTaskProgress( done, total );
		}
	}
}

void VTaskMan::SetMainTaskProgress( Progress progress ) {
	mainTaskProgress = std::move( progress );
}

void VTaskMan::QueueWorkerTask( VTask task ) {
	{
		VMutexLock hold( workerLock );
		workerQueue.PushBack( std::move( task ) );
	}
	workerSignal->Queued();
}

VTask VTaskMan::PopWorkerTask() {
	VMutexLock hold( workerLock );
	VTaskList::Node *node = workerQueue.GetFirst();
	if ( node == nullptr ) {
		return VTask();
	}
	VTask task = std::move( node->value );
	workerQueue.Erase( node );
	return task;
}

// A task without a functor or an invoker is released uncalled and counts as nothing run.
bool VTaskMan::RunWorkerTask() {
	VTask task = PopWorkerTask();
	if ( !task.IsSet() ) {
		return false;
	}
	task();
	SignalWorkerTaskEnd();
	return true;
}

// Waiters announce themselves before they read the count and the signaller bumps the count
// before it looks for waiters, so one of the two always sees the other; the lock taken before
// the wake-up keeps it from falling between a waiter's check and its sleep.
void VTaskMan::SignalWorkerTaskEnd() {
	endedWorkerTasks.fetch_add( 1 );
	if ( endWaiters.load() == 0 ) {
		return;
	}
	{ std::lock_guard<std::mutex> hold( endLock ); }
	endSignal.notify_all();
}

uint64_t VTaskMan::GetEndedWorkerTaskCount() const {
	return endedWorkerTasks.load();
}

bool VTaskMan::WaitForWorkerTaskEnd( uint64_t seen, uint32_t milliseconds ) {
	endWaiters.fetch_add( 1 );
	std::unique_lock<std::mutex> hold( endLock );
	const bool ended =
		endSignal.wait_for( hold, std::chrono::milliseconds( milliseconds ), [&] { return endedWorkerTasks.load() != seen; } );
	hold.unlock();
	endWaiters.fetch_sub( 1 );
	return ended;
}

// The dropped tasks are released after the locks are let go: a task's last release may destroy
// an object whose destructor posts to these very queues.
void VTaskMan::ClearQueues() {
	VTaskList droppedMain;
	VTaskList droppedWorker;
	{
		VMutexLock hold( mainLock );
		droppedMain = mainQueue;
		mainQueue.Clear();
	}
	{
		VMutexLock hold( workerLock );
		droppedWorker = workerQueue;
		workerQueue.Clear();
	}
}

uint64_t VTaskMan::GetMainTaskCount() {
	VMutexLock hold( mainLock );
	return mainQueue.GetCount();
}

uint64_t VTaskMan::GetWorkerTaskCount() {
	VMutexLock hold( workerLock );
	return workerQueue.GetCount();
}

bool IsCounterBelow( void *, const int32_t *counter, int32_t limit ) {
	if ( counter == nullptr ) {
		return false;
	}
	// a worker task raises the counter while the main thread polls it
	return __atomic_load_n( counter, __ATOMIC_SEQ_CST ) < limit;
}

} // namespace VGE
