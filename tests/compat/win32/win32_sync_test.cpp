/*
 * Checks the Win32 interlocked functions and critical sections against the results Windows callers
 * rely on, first on one thread and then with real contention.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "compat/win32/win32_sync.h"

namespace {

// Increment and decrement return the new value, while the exchange, add and compare forms return
// the old one. Here v goes 5, 6, 5, 9, 12, and a compare-exchange has succeeded only if it returns
// its comparand.
TEST( Win32Sync, InterlockedOperationsReturnWhatWindowsReturns ) {
	volatile int32_t v = 5;
	EXPECT_EQ( InterlockedIncrement( &v ), 6 );
	EXPECT_EQ( InterlockedDecrement( &v ), 5 );
	EXPECT_EQ( InterlockedExchange( &v, 9 ), 5 );
	EXPECT_EQ( InterlockedExchangeAdd( &v, 3 ), 9 );
	EXPECT_EQ( InterlockedCompareExchange( &v, 1, 7 ), 12 ); // no match: unchanged
	EXPECT_EQ( v, 12 );
	EXPECT_EQ( InterlockedCompareExchange( &v, 1, 12 ), 12 );
	EXPECT_EQ( v, 1 );

	// A value above 32 bits reveals any operation that truncates.
	volatile int64_t w = int64_t( 1 ) << 40;
	EXPECT_EQ( InterlockedIncrement64( &w ), ( int64_t( 1 ) << 40 ) + 1 );
	EXPECT_EQ( InterlockedDecrement64( &w ), int64_t( 1 ) << 40 );
	EXPECT_EQ( InterlockedExchangeAdd64( &w, 2 ), int64_t( 1 ) << 40 );
	EXPECT_EQ( InterlockedExchange64( &w, 3 ), ( int64_t( 1 ) << 40 ) + 2 );
	EXPECT_EQ( InterlockedCompareExchange64( &w, 4, 3 ), 3 );
	EXPECT_EQ( w, 4 );

	int a = 0, b = 0;
	int *volatile p = &a;
	EXPECT_EQ( InterlockedExchangePointer( &p, &b ), &a );
	EXPECT_EQ( InterlockedCompareExchangePointer<int>( &p, &a, &a ), &b ); // no match
	EXPECT_EQ( p, &b );
}

TEST( Win32Sync, InterlockedIncrementsFromManyThreadsAreNotLost ) {
	volatile int32_t counter = 0;
	std::vector<std::thread> threads;
	for ( int t = 0; t < 4; ++t ) {
		threads.emplace_back( [&] {
			for ( int i = 0; i < 10000; ++i ) {
				InterlockedIncrement( &counter );
			}
		} );
	}
	for ( std::thread &t : threads ) {
		t.join();
	}
	// 4 threads times 10000 increments; a separate read and write could lose some of them.
	EXPECT_EQ( counter, 40000 );
}

TEST( Win32Sync, CriticalSectionIsRecursiveAndExcludesOthers ) {
	CRITICAL_SECTION section;
	InitializeCriticalSection( &section );
	EnterCriticalSection( &section );
	EXPECT_TRUE( TryEnterCriticalSection( &section ) ); // the holder enters again
	// Starts true, so only a refused attempt by the other thread can clear it. A second thread is
	// needed because the holder's own attempt would succeed.
	bool otherGotIt = true;
	std::thread other( [&] { otherGotIt = TryEnterCriticalSection( &section ); } );
	other.join();
	EXPECT_FALSE( otherGotIt );
	// One leave for each of the two successful enters; the section stays held until the second.
	LeaveCriticalSection( &section );
	LeaveCriticalSection( &section );
	std::thread after( [&] {
		otherGotIt = TryEnterCriticalSection( &section );
		if ( otherGotIt ) {
			LeaveCriticalSection( &section );
		}
	} );
	after.join();
	EXPECT_TRUE( otherGotIt );
	DeleteCriticalSection( &section );
}

} // namespace
