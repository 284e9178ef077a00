#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "compat/win32/win32_thread.h"
#include "vcore/tasks/vtaskman.h"
#include "vcore/tasks/vtaskthread.h"

using namespace VGE;

namespace {

// Counts how often a functor was destroyed, to tell dropped tasks from run ones.
struct Probe {
	std::atomic<int> *ran;
	std::atomic<int> *destroyed;
	Probe( std::atomic<int> *ran, std::atomic<int> *destroyed ) : ran( ran ), destroyed( destroyed ) {}
	Probe( const Probe &other ) = default;
	~Probe() { destroyed->fetch_add( 1 ); }
	void operator()() const { ran->fetch_add( 1 ); }
};

VStrongRef<VTaskMan> MakeTaskMan() {
	VStrongRef<VTaskMan> manager;
	manager.Reset( new VTaskMan() );
	return manager;
}

TEST( TaskMan, MainTasksRunInOrderAndTasksQueuedDuringARunWaitForTheNext ) {
	VStrongRef<VTaskMan> manager = MakeTaskMan();
	std::vector<int> order;
	for ( int i = 1; i <= 3; ++i ) {
		manager->QueueMainTask( VTask( [&order, i] { order.push_back( i ); } ) );
	}
	manager->QueueMainTask( VTask( [&] {
		order.push_back( 4 );
		manager->QueueMainTask( VTask( [&] { order.push_back( 5 ); } ) );
	} ) );
	manager->RunMainTasks();
	EXPECT_EQ( order, ( std::vector<int>{ 1, 2, 3, 4 } ) );
	EXPECT_EQ( manager->GetMainTaskCount(), 1u );
	manager->RunMainTasks();
	EXPECT_EQ( order, ( std::vector<int>{ 1, 2, 3, 4, 5 } ) );
	manager->RunMainTasks();
	EXPECT_EQ( order.size(), 5u );
}

// A run of the main queue tells how far it has come after every thousand tasks, each told once
// the task has run, with the run's whole count; tasks queued meanwhile belong to the next run.
// A run of fewer, or one with no hook, tells nothing.
TEST( TaskMan, ALongMainTaskRunTellsHowFarItHasComeEveryThousandTasks ) {
	VStrongRef<VTaskMan> manager = MakeTaskMan();
	int ran = 0;
	std::vector<std::pair<uint64_t, uint64_t>> told;
	const VTaskMan::Progress tell( [&]( uint64_t done, uint64_t total ) {
		told.emplace_back( done, total );
		EXPECT_EQ( uint64_t( ran ), done ) << "told before the task ran";
		manager->QueueMainTask( VTask( [&ran] { ++ran; } ) );
	} );
	const auto run = [&]( int tasks, const VTaskMan::Progress &hook ) {
		told.clear();
		ran = 0;
		for ( int i = 0; i < tasks; ++i ) {
			manager->QueueMainTask( VTask( [&ran] { ++ran; } ) );
		}
		manager->SetMainTaskProgress( hook );
		manager->RunMainTasks();
		manager->SetMainTaskProgress( VTaskMan::Progress() );
		EXPECT_EQ( ran, tasks );
		EXPECT_EQ( manager->GetMainTaskCount(), told.size() ) << "what the hook queued waits for the next run";
		manager->RunMainTasks();
		return told;
	};
	using Told = std::vector<std::pair<uint64_t, uint64_t>>;
	EXPECT_EQ( run( 999, tell ), Told{} );
	EXPECT_EQ( run( 2500, tell ), ( Told{ { 1000, 2500 }, { 2000, 2500 } } ) );
	EXPECT_EQ( run( 2000, VTaskMan::Progress() ), Told{} );
}

TEST( TaskMan, WorkerTasksRunOneAtATimeInQueueOrder ) {
	VStrongRef<VTaskMan> manager = MakeTaskMan();
	EXPECT_FALSE( manager->RunWorkerTask() );
	std::vector<int> order;
	manager->QueueWorkerTask( VTask( [&] { order.push_back( 1 ); } ) );
	manager->AddWorkerTask( VTask( [&] { order.push_back( 2 ); } ) );
	EXPECT_TRUE( manager->RunWorkerTask() );
	EXPECT_EQ( order, ( std::vector<int>{ 1 } ) );
	EXPECT_TRUE( manager->RunWorkerTask() );
	EXPECT_FALSE( manager->RunWorkerTask() );
	EXPECT_EQ( order, ( std::vector<int>{ 1, 2 } ) );
}

TEST( TaskMan, UnsetTasksAreReleasedUncalled ) {
	VStrongRef<VTaskMan> manager = MakeTaskMan();
	manager->QueueWorkerTask( VTask() );
	EXPECT_FALSE( manager->RunWorkerTask() );
	EXPECT_EQ( manager->GetWorkerTaskCount(), 0u );
	int ran = 0;
	manager->QueueMainTask( VTask() );
	manager->QueueMainTask( VTask( [&] { ++ran; } ) );
	manager->RunMainTasks();
	EXPECT_EQ( ran, 1 );
}

TEST( TaskMan, ClearedAndDestroyedQueuesNeverRunTheirTasks ) {
	std::atomic<int> ran{ 0 }, destroyed{ 0 };
	{
		VStrongRef<VTaskMan> manager = MakeTaskMan();
		manager->QueueMainTask( VTask( Probe( &ran, &destroyed ) ) );
		manager->QueueWorkerTask( VTask( Probe( &ran, &destroyed ) ) );
		const int before = destroyed.load();
		manager->ClearQueues();
		EXPECT_EQ( destroyed.load(), before + 2 );
		manager->RunMainTasks();
		EXPECT_FALSE( manager->RunWorkerTask() );
		manager->QueueWorkerTask( VTask( Probe( &ran, &destroyed ) ) );
	}
	EXPECT_EQ( ran.load(), 0 );
}

TEST( TaskMan, CounterBelowLimit ) {
	int32_t counter = 0;
	EXPECT_FALSE( IsCounterBelow( nullptr, nullptr, 1 ) );
	EXPECT_TRUE( IsCounterBelow( nullptr, &counter, 1 ) );
	counter = 1;
	EXPECT_FALSE( IsCounterBelow( nullptr, &counter, 1 ) );
}

// A wait for a worker task's end misses none: an end before the wait answers at once, an end on
// another thread during the wait wakes it (well before its limit, which is never what ends it),
// and without an end the wait gives up at its limit. An unset task that runs nothing ends nothing.
TEST( TaskMan, WaitForAWorkerTaskEndWakesAtTheEnd ) {
	VStrongRef<VTaskMan> manager = MakeTaskMan();
	uint64_t seen = manager->GetEndedWorkerTaskCount();
	EXPECT_FALSE( manager->WaitForWorkerTaskEnd( seen, 1 ) );
	manager->QueueWorkerTask( VTask() );
	EXPECT_FALSE( manager->RunWorkerTask() );
	EXPECT_EQ( manager->GetEndedWorkerTaskCount(), seen );

	manager->QueueWorkerTask( VTask( [] {} ) );
	ASSERT_TRUE( manager->RunWorkerTask() );
	EXPECT_EQ( manager->GetEndedWorkerTaskCount(), seen + 1 );
	EXPECT_TRUE( manager->WaitForWorkerTaskEnd( seen, 0 ) );

	seen = manager->GetEndedWorkerTaskCount();
	std::latch queued( 1 );
	std::thread worker( [&] {
		queued.wait();
		while ( !manager->RunWorkerTask() ) {
		}
	} );
	manager->QueueWorkerTask( VTask( [] {} ) );
	queued.count_down();
	constexpr uint32_t limitMs = 60000;
	const auto start = std::chrono::steady_clock::now();
	EXPECT_TRUE( manager->WaitForWorkerTaskEnd( seen, limitMs ) );
	EXPECT_LT( std::chrono::steady_clock::now() - start, std::chrono::milliseconds( limitMs ) ) << "woken by the limit";
	worker.join();
	EXPECT_EQ( manager->GetEndedWorkerTaskCount(), seen + 1 );
}

// An idle worker's wait misses nothing that should end it: a task queued between its look at
// the count and the wait answers at once, and a task queued, a stop or the manager's end on
// another thread during the wait each wake it well before its limit (never what ends it here).
TEST( TaskThread, AnIdleWaitEndsAtATaskAStopOrTheManagersEnd ) {
	static constexpr uint32_t limitMs = 60000;
	const auto byTheLimit = []( std::chrono::steady_clock::time_point start ) {
		return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds( limitMs );
	};
	VStrongRef<VTaskMan> manager = MakeTaskMan();
	const std::shared_ptr<VWorkerSignal> signal = manager->GetWorkerSignal();
	ASSERT_TRUE( signal );

	uint64_t seen = signal->GetQueuedCount();
	manager->QueueWorkerTask( VTask( [] {} ) );
	auto start = std::chrono::steady_clock::now();
	signal->Wait( seen, limitMs, {} );
	EXPECT_FALSE( byTheLimit( start ) ) << "a task queued before the wait was missed";
	EXPECT_TRUE( manager->RunWorkerTask() );

	enum class Wake {
		Task,
		Stop,
		End
	};
	for ( const Wake wake : { Wake::Task, Wake::Stop, Wake::End } ) {
		std::atomic<bool> stop{ false };
		seen = signal->GetQueuedCount();
		std::latch waiting( 1 );
		std::thread waiter( [&] {
			waiting.count_down();
			signal->Wait( seen, limitMs, [&] { return stop.load(); } );
		} );
		waiting.wait();
		start = std::chrono::steady_clock::now();
		std::this_thread::sleep_for( std::chrono::milliseconds( 20 ) );
		if ( wake == Wake::Task ) {
			manager->QueueWorkerTask( VTask( [] {} ) );
		} else if ( wake == Wake::Stop ) {
			stop.store( true );
			signal->WakeAll();
		} else {
			manager.Release();
		}
		waiter.join();
		EXPECT_FALSE( byTheLimit( start ) ) << "woken by the limit, not by " << int( wake );
	}
	// once the manager is gone every later wait answers at once
	start = std::chrono::steady_clock::now();
	signal->Wait( signal->GetQueuedCount(), limitMs, {} );
	EXPECT_FALSE( byTheLimit( start ) );
}

// A started worker that went idle runs each task queued later, and stops when told.
TEST( TaskThread, AnIdleWorkerRunsALaterTaskAndStops ) {
	VStrongRef<VTaskMan> manager = MakeTaskMan();
	VStrongRef<VTaskThread> thread;
	thread.Reset( new VTaskThread( manager ) );
	ASSERT_TRUE( thread->Start() );
	std::this_thread::sleep_for( std::chrono::milliseconds( 50 ) ); // idle by now, on a quiet machine
	for ( int round = 0; round < 3; ++round ) {
		std::latch ran( 1 );
		manager->QueueWorkerTask( VTask( [&] { ran.count_down(); } ) );
		ran.wait();
	}
	thread->StopRunning();
	EXPECT_TRUE( thread->Join() );
}

// A worker holds its task manager only weakly: once the last owner lets go, the loop ends at
// its next turn although running is still set.
TEST( TaskThread, LoopEndsWhenItsTaskManagerIsGone ) {
	VStrongRef<VTaskMan> manager = MakeTaskMan();
	std::latch ranOne( 1 );
	manager->QueueWorkerTask( VTask( [&] { ranOne.count_down(); } ) );
	VStrongRef<VTaskThread> thread;
	thread.Reset( new VTaskThread( manager ) );
	ASSERT_TRUE( thread->Start() );
	ranOne.wait();
	manager.Release();
	EXPECT_TRUE( thread->Join() );
	EXPECT_TRUE( thread->IsRunning() );
}

TEST( TaskThread, NamingWithoutADebuggerReturns ) {
	VStrongRef<VTaskMan> manager = MakeTaskMan();
	VStrongRef<VTaskThread> idle;
	idle.Reset( new VTaskThread( manager ) );
	idle->SetDebuggerThreadName(); // not started: nothing to name
	std::latch named( 1 );
	std::string name;
	manager->QueueWorkerTask( VTask( [&] {
		char buffer[32] = {};
		GetCurrentThreadName( buffer, sizeof( buffer ) );
		name = buffer;
		named.count_down();
	} ) );
	VStrongRef<VTaskThread> thread;
	thread.Reset( new VTaskThread( manager ) );
	ASSERT_TRUE( thread->Start() );
	named.wait();
	thread->StopRunning();
	EXPECT_TRUE( thread->Join() );
	EXPECT_EQ( name, "Velmor Worker T" ) << "the platform keeps 15 bytes of the name";
	EXPECT_FALSE( thread->Join() ) << "a thread is joined once";
}

TEST( Thread, ForcedStartFailureLeavesItUnstarted ) {
	VStrongRef<VThread> thread;
	thread.Reset( new VThread() );
	VThread::SetStartFailureForced( true );
	EXPECT_FALSE( thread->Start() );
	VThread::SetStartFailureForced( false );
	EXPECT_FALSE( thread->IsStarted() );
	EXPECT_FALSE( thread->Join() );
	EXPECT_TRUE( thread->Start() );
	EXPECT_TRUE( thread->Join() );
}

} // namespace
