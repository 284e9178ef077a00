#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "common/waituntil.h"
#include "vcore/locks/vmutex.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/locks/vreadwritelock.h"

using namespace VGE;

namespace {

TEST( VMutex, RecursiveHoldsThenAnotherThreadGetsIt ) {
	VMutex mutex;
	mutex.Lock();
	mutex.Lock();
	mutex.Lock();
	EXPECT_EQ( mutex.GetDepth(), 3 );
	bool otherGotIt = true;
	std::thread( [&] { otherGotIt = mutex.TryLock(); } ).join();
	EXPECT_FALSE( otherGotIt );
	mutex.Unlock();
	mutex.Unlock();
	mutex.Unlock();
	EXPECT_EQ( mutex.GetDepth(), 0 );
	std::thread( [&] {
		otherGotIt = mutex.TryLock();
		if ( otherGotIt ) {
			mutex.Unlock();
		}
	} ).join();
	EXPECT_TRUE( otherGotIt );
}

TEST( VMutex, UnlockWithoutAHoldKeepsDepthZero ) {
	VMutex mutex;
	mutex.Unlock();
	EXPECT_EQ( mutex.GetDepth(), 0 );
	mutex.Lock();
	EXPECT_EQ( mutex.GetDepth(), 1 );
	mutex.Unlock();
}

TEST( VMutex, GuardsReleaseOnceWhateverTheCount ) {
	VMutex mutex;
	{
		VMutexLock guard( mutex );
		EXPECT_EQ( mutex.GetDepth(), 1 );
		guard.Release();
		guard.Release();
		EXPECT_EQ( mutex.GetDepth(), 0 );
	}
	EXPECT_EQ( mutex.GetDepth(), 0 );

	VReadWriteLock rw;
	{
		VReadLock read( rw );
		EXPECT_EQ( rw.GetReaderCount(), 1 );
		read.Release();
		read.Release();
		EXPECT_EQ( rw.GetReaderCount(), 0 );
	}
	{
		VWriteLock write( rw );
		write.Release();
		write.Release();
	}
	// a write hold after the double releases is still possible: nothing was released twice
	VWriteLock again( rw );
}

TEST( VMutex, ExcludesOtherThreads ) {
	VMutex mutex;
	int64_t counter = 0;
	auto work = [&] {
		for ( int i = 0; i < 20000; ++i ) {
			VMutexLock guard( mutex );
			++counter;
		}
	};
	std::thread a( work ), b( work );
	a.join();
	b.join();
	EXPECT_EQ( counter, 40000 );
}

// Threads that found the lock held go to sleep; one release must wake them in turn until every
// one has had it alone, and the lock ends free. A lost wake-up leaves a sleeper behind: the
// test then fails and leaves the sleepers their state instead of waiting for them for ever.
TEST( VMutex, SleepersAreAllWokenAndGetTheLockOneAtATime ) {
	constexpr int kSleepers = 4;
	struct Shared {
		VMutex mutex;
		std::atomic<int> inside{ 0 };
		std::atomic<int> mostInside{ 0 };
		std::atomic<int> done{ 0 };
		std::latch reaching{ kSleepers };
	};
	Shared *shared = new Shared;
	std::vector<std::thread> threads;
	shared->mutex.Lock();
	for ( int i = 0; i < kSleepers; ++i ) {
		threads.emplace_back( [shared] {
			shared->reaching.count_down();
			for ( int round = 0; round < 50; ++round ) {
				VMutexLock guard( shared->mutex );
				const int now = shared->inside.fetch_add( 1 ) + 1;
				int seen = shared->mostInside.load();
				while ( now > seen && !shared->mostInside.compare_exchange_weak( seen, now ) ) {
				}
				std::this_thread::yield();
				shared->inside.fetch_sub( 1 );
			}
			shared->done.fetch_add( 1 );
		} );
	}
	shared->reaching.wait();
	EXPECT_FALSE( VGE::Test::WaitUntil( [&] { return shared->done.load() != 0; }, VGE::Test::kBlockedFor ) )
		<< "a thread got past a held lock";
	shared->mutex.Unlock();
	if ( !VGE::Test::WaitUntil( [&] { return shared->done.load() == kSleepers; }, std::chrono::seconds( 10 ) ) ) {
		ADD_FAILURE() << "a sleeper was never woken";
		for ( std::thread &t : threads ) {
			t.detach();
		}
		return;
	}
	for ( std::thread &t : threads ) {
		t.join();
	}
	EXPECT_EQ( shared->mostInside.load(), 1 );
	EXPECT_EQ( shared->mutex.GetDepth(), 0 );
	EXPECT_TRUE( shared->mutex.TryLock() );
	shared->mutex.Unlock();
	delete shared;
}

// Only the holder's Unlock counts: one from another thread leaves the hold and its depth alone.
TEST( VMutex, UnlockFromAThreadWithoutAHoldDoesNothing ) {
	VMutex mutex;
	mutex.Lock();
	mutex.Lock();
	std::thread( [&] { mutex.Unlock(); } ).join();
	EXPECT_EQ( mutex.GetDepth(), 2 );
	bool otherGotIt = true;
	std::thread( [&] { otherGotIt = mutex.TryLock(); } ).join();
	EXPECT_FALSE( otherGotIt );
	mutex.Unlock();
	mutex.Unlock();
	EXPECT_EQ( mutex.GetDepth(), 0 );
}

// Two readers hold the lock; a writer that arrives meanwhile gets it only after both released,
// and a reader arriving while the writer waits gets in only after the writer released.
TEST( VReadWriteLock, WriterWaitsForReadersAndBlocksNewOnes ) {
	VReadWriteLock rw;
	std::atomic<bool> lateReaderStarted{ false };
	std::atomic<bool> writerIn{ false };
	std::atomic<bool> writerDone{ false };
	std::atomic<bool> lateReaderSawWriterDone{ false };

	VReadLock first( rw );
	VReadLock second( rw );
	EXPECT_EQ( rw.GetReaderCount(), 2 );

	std::thread writer( [&] {
		VWriteLock write( rw );
		writerIn = true;
		while ( !lateReaderStarted.load() ) {
			std::this_thread::yield();
		}
		writerDone = true;
	} );
	while ( !rw.IsWriterPending() ) {
		std::this_thread::yield();
	}
	std::thread lateReader( [&] {
		lateReaderStarted = true;
		VReadLock read( rw );
		lateReaderSawWriterDone = writerDone.load();
	} );
	first.Release();
	EXPECT_FALSE( writerIn.load() );
	second.Release();
	writer.join();
	lateReader.join();
	EXPECT_TRUE( writerIn.load() );
	EXPECT_TRUE( lateReaderSawWriterDone.load() );
	EXPECT_EQ( rw.GetReaderCount(), 0 );
}

// Writers change several values one at a time, yielding between the steps, while readers keep
// reading until the writers are done: a reader that got in during a write would see them differ.
TEST( VReadWriteLock, ReadersNeverSeeAHalfWrite ) {
	constexpr int kFields = 4;
	constexpr int kWriters = 2;
	constexpr int kWrites = 200;
	VReadWriteLock rw;
	std::atomic<int64_t> fields[kFields] = {};
	std::atomic<int> torn{ 0 };
	std::atomic<int> writersDone{ 0 };
	std::latch start( kWriters + 3 );
	std::vector<std::thread> threads;
	for ( int w = 0; w < kWriters; ++w ) {
		threads.emplace_back( [&] {
			start.arrive_and_wait();
			for ( int i = 0; i < kWrites; ++i ) {
				VWriteLock write( rw );
				for ( std::atomic<int64_t> &field : fields ) {
					field.fetch_add( 1, std::memory_order_relaxed );
					std::this_thread::yield();
				}
			}
			writersDone.fetch_add( 1 );
		} );
	}
	for ( int r = 0; r < 3; ++r ) {
		threads.emplace_back( [&] {
			start.arrive_and_wait();
			while ( writersDone.load() < kWriters ) {
				VReadLock read( rw );
				const int64_t first = fields[0].load( std::memory_order_relaxed );
				for ( int f = 1; f < kFields; ++f ) {
					std::this_thread::yield();
					if ( fields[f].load( std::memory_order_relaxed ) != first ) {
						torn.fetch_add( 1 );
						break;
					}
				}
			}
		} );
	}
	for ( std::thread &t : threads ) {
		t.join();
	}
	EXPECT_EQ( torn.load(), 0 );
	for ( const std::atomic<int64_t> &field : fields ) {
		EXPECT_EQ( field.load(), kWriters * kWrites );
	}
	EXPECT_EQ( rw.GetReaderCount(), 0 );
	EXPECT_FALSE( rw.IsWriterPending() );
}

TEST( VReadWriteLock, NestedWriteHoldsOnOneThread ) {
	VReadWriteLock rw;
	VWriteLock outer( rw );
	{ VWriteLock inner( rw ); }
	// the outer hold still excludes other threads: a reader that is known to have reached the
	// lock stays out for as long as the test waits
	std::latch reaching( 1 );
	std::atomic<bool> otherIn{ false };
	std::thread reader( [&] {
		reaching.count_down();
		VReadLock read( rw );
		otherIn = true;
	} );
	reaching.wait();
	EXPECT_FALSE( VGE::Test::WaitUntil( [&] { return otherIn.load(); }, VGE::Test::kBlockedFor ) )
		<< "a reader got in under the outer write hold";
	outer.Release();
	EXPECT_TRUE( VGE::Test::WaitUntil( [&] { return otherIn.load(); } ) ) << "the reader got in once the write hold was released";
	reader.join();
}

} // namespace
