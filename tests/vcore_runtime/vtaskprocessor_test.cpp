#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
// std::regex trips a false maybe-uninitialized warning of g++ 12 in sanitizer builds
#if !defined( __clang__ )
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#include <string>
#include <thread>

#include "common/waituntil.h"
#include "compat/win32/win32_thread.h"
#include "runtime_test_util.h"
#include "vcore/tasks/vtaskprocessor.h"

using namespace VGE;
using namespace VGE::Test;

namespace {

class TaskProcessor : public CoreFixture {
protected:
	void SetUp() override {
		CoreFixture::SetUp();
		GetLogManager()->OpenThreadLog( "Main Thread" );
		processor.Reset( new VTaskProcessor<4>() );
	}
	void TearDown() override {
		if ( processor.IsValid() ) {
			processor->StopTaskProcessors();
			processor.Release();
		}
		VThread::SetStartFailureForced( false );
		CoreFixture::TearDown();
	}
	std::vector<LogRecord> MainLog() {
		for ( const auto &file : FilesIn( RunFolder() ) ) {
			if ( file.filename().string().rfind( "Main Thread-", 0 ) == 0 ) {
				return ReadLog( file );
			}
		}
		return {};
	}

	VStrongRef<VTaskProcessor<4>> processor;
};

TEST_F( TaskProcessor, CreatesFourWorkersOnceAndEachLogsToItsOwnFile ) {
	EXPECT_FALSE( processor->IsCreated() );
	processor->CreateTaskProcessors();
	EXPECT_TRUE( processor->IsCreated() );
	EXPECT_EQ( processor->GetThreadCount(), 4 );
	processor->CreateTaskProcessors();
	EXPECT_TRUE( processor->IsCreated() );
	EXPECT_EQ( processor->GetThreadCount(), 4 );
	// every worker runs one task, which all wait for each other, so all four take part
	std::latch allRunning( 4 );
	std::atomic<int> done{ 0 };
	for ( int i = 0; i < 4; ++i ) {
		processor->QueueWorkerTask( VTask( [&] {
			allRunning.arrive_and_wait();
			LogWrite( 1, VString( "from a worker" ) );
			done.fetch_add( 1 );
		} ) );
	}
	allRunning.wait();
	processor->StopTaskProcessors();
	EXPECT_FALSE( processor->IsCreated() );
	EXPECT_EQ( processor->GetThreadCount(), 0 );
	EXPECT_EQ( done.load(), 4 );
	GetLogManager()->CloseThreadLog(); // level-1 records reach the disk when the file closes
	const auto records = MainLog();
	ASSERT_EQ( records.size(), 4u ) << "the second create logs nothing";
	for ( int i = 0; i < 4; ++i ) {
		EXPECT_EQ( records[i].level, 1 );
		EXPECT_TRUE( records[i].text.ends_with(
			"VGE::VTaskProcessor<4>::CreateTaskProcessors Task processor " + std::to_string( i ) + " created succesfuly" ) )
			<< records[i].text;
	}
	int workerFiles = 0;
	for ( const auto &file : FilesIn( RunFolder() ) ) {
		if ( file.filename().string().rfind( "Worker Thread-", 0 ) == 0 ) {
			++workerFiles;
			bool parsed = false;
			const auto workerRecords = ReadLog( file, &parsed );
			EXPECT_TRUE( parsed );
			ASSERT_EQ( workerRecords.size(), 1u );
			EXPECT_EQ( workerRecords[0].text, "from a worker" );
		}
	}
	EXPECT_EQ( workerFiles, 4 );
}

TEST_F( TaskProcessor, FailedStartsLogEachSlotAndTheMainLoopRunsWorkerTasks ) {
	VThread::SetStartFailureForced( true );
	processor->CreateTaskProcessors();
	EXPECT_FALSE( processor->IsCreated() );
	EXPECT_EQ( processor->GetThreadCount(), 0 );
	const auto records = MainLog();
	ASSERT_EQ( records.size(), 4u );
	for ( int i = 0; i < 4; ++i ) {
		EXPECT_EQ( records[i].level, 3 );
		const std::regex line( "vcore/tasks/vtaskprocessor\\.h:[0-9]+ VGE::VTaskProcessor<4>::CreateTaskProcessors "
							   "Failed to create task processor " +
							   std::to_string( i ) );
		EXPECT_TRUE( std::regex_match( records[i].text, line ) ) << records[i].text;
	}
	// one idle step of the main loop: the main queue, then one worker task when no worker exists
	int ran = 0;
	processor->QueueWorkerTask( VTask( [&] { ++ran; } ) );
	processor->QueueWorkerTask( VTask( [&] { ++ran; } ) );
	auto idleStep = [&] {
		processor->RunMainTasks();
		if ( !processor->IsCreated() ) {
			processor->RunWorkerTask();
		}
	};
	idleStep();
	EXPECT_EQ( ran, 1 );
	idleStep();
	EXPECT_EQ( ran, 2 );
}

// The task is still blocked when the stop begins on another thread; the stop may return only
// after the test let the task finish.
TEST_F( TaskProcessor, StopWaitsForTheRunningTask ) {
	processor->CreateTaskProcessors();
	std::latch started( 1 );
	std::latch mayFinish( 1 );
	std::atomic<bool> finished{ false };
	processor->QueueWorkerTask( VTask( [&] {
		started.count_down();
		mayFinish.wait();
		finished.store( true );
	} ) );
	started.wait();
	std::latch stopping( 1 );
	std::atomic<bool> stopReturned{ false };
	std::atomic<bool> finishedWhenStopReturned{ false };
	std::thread stopper( [&] {
		stopping.count_down();
		processor->StopTaskProcessors();
		finishedWhenStopReturned.store( finished.load() );
		stopReturned.store( true );
	} );
	stopping.wait();
	EXPECT_FALSE( WaitUntil( [&] { return stopReturned.load(); }, kBlockedFor ) ) << "the stop returned while its task was still running";
	mayFinish.count_down();
	stopper.join();
	EXPECT_TRUE( finishedWhenStopReturned.load() ) << "the stop returned before the running task had finished";
	EXPECT_FALSE( processor->IsCreated() );
	processor->StopTaskProcessors(); // with no threads: only clears the flag
	EXPECT_FALSE( processor->IsCreated() );
}

TEST_F( TaskProcessor, QueuedTasksAreReleasedUnrunWithTheProcessor ) {
	auto state = std::make_shared<int>( 0 );
	std::weak_ptr<int> watch = state;
	processor->QueueWorkerTask( VTask( [state] { ++*state; } ) );
	processor->QueueMainTask( VTask( [state] { ++*state; } ) );
	EXPECT_EQ( *state, 0 );
	state.reset();
	processor.Release();
	EXPECT_TRUE( watch.expired() );
}

// A processor whose last owner lets go while one of its workers runs a task is destroyed on a
// worker: the other workers are joined, the calling one is left to end on its own.
class WatchedProcessor : public VTaskProcessor<4> {
public:
	~WatchedProcessor() override {
		destroyedOn.store( GetCurrentThreadId() );
		StopTaskProcessors();
		destroyed->count_down();
	}
	std::latch *destroyed = nullptr;
	static inline std::atomic<uint32_t> destroyedOn{ 0 };
};

TEST( TaskProcessorLifetime, LastReleaseOnAWorkerDestroysItThere ) {
	std::latch destroyed( 1 );
	std::latch running( 1 );
	std::atomic<bool> ownerGone{ false };
	std::atomic<uint32_t> workerId{ 0 };
	{
		VStrongRef<WatchedProcessor> owner;
		owner.Reset( new WatchedProcessor() );
		owner->destroyed = &destroyed;
		owner->CreateTaskProcessors();
		ASSERT_TRUE( owner->IsCreated() );
		owner->QueueWorkerTask( VTask( [&] {
			workerId.store( GetCurrentThreadId() );
			running.count_down();
			// bounded, so that a test that failed before letting go cannot hang its worker
			WaitUntil( [&] { return ownerGone.load(); } );
		} ) );
		ASSERT_TRUE( WaitUntil( [&] { return running.try_wait(); } ) ) << "the task never ran";
	}
	ownerGone.store( true );
	ASSERT_TRUE( WaitUntil( [&] { return destroyed.try_wait(); } ) ) << "the processor was never destroyed";
	// whichever worker let go last (the busy one, or an idle one between two polls) ran the
	// destructor; never the main thread, which let go while the task still held a reference
	const uint32_t destroyer = WatchedProcessor::destroyedOn.load();
	EXPECT_NE( destroyer, GetCurrentThreadId() );
	// the detached worker ends by itself, the others were joined: wait until none is left
	for ( const uint32_t id : { destroyer, workerId.load() } ) {
		const std::filesystem::path task = "/proc/self/task/" + std::to_string( id );
		EXPECT_TRUE( WaitUntil( [&] { return !std::filesystem::exists( task ); } ) ) << "thread " << id << " never ended";
	}
}

} // namespace
