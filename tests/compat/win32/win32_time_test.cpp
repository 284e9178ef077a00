/*
 * Checks sleeping, the tick and performance counters, and the conversion between calendar dates
 * and file times. The last test uses that conversion to compare local time with UTC.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "compat/win32/win32_time.h"

namespace {

TEST( Win32Time, SleepWaitsAtLeastTheGivenTime ) {
	const uint64_t before = GetTickCount64();
	int64_t counterBefore = 0;
	ASSERT_TRUE( QueryPerformanceCounter( &counterBefore ) );
	Sleep( 5 );
	int64_t counterAfter = 0;
	ASSERT_TRUE( QueryPerformanceCounter( &counterAfter ) );
	int64_t frequency = 0;
	ASSERT_TRUE( QueryPerformanceFrequency( &frequency ) );
	// Counter units become milliseconds by * 1000 / frequency. The division rounds down, so a full
	// 5 ms must have passed.
	EXPECT_GE( ( counterAfter - counterBefore ) * 1000 / frequency, 5 );
	EXPECT_GE( GetTickCount64() - before, 4u ); // whole milliseconds may straddle a tick
	Sleep( 0 );									// only yields
}

// File times count 100 ns steps from 1601-01-01, hence the 0. The third field is the day of the
// week, ahead of the day: 2000-02-29 was a Tuesday, 2. Its 250 ms are the final 2500000 steps.
TEST( Win32Time, FileTimeOfKnownDates ) {
	struct Case {
		SYSTEMTIME time;
		uint64_t fileTime;
	};
	const Case cases[] = {
		{ { 1601, 1, 1, 1, 0, 0, 0, 0 }, 0 },
		// 1970-01-01, the base of the engine's millisecond clock
		{ { 1970, 1, 4, 1, 0, 0, 0, 0 }, 116444736000000000ull },
		{ { 2000, 2, 2, 29, 12, 30, 15, 250 }, 125963010152500000ull },
	};
	for ( const Case &c : cases ) {
		FILETIME ft{};
		ASSERT_TRUE( SystemTimeToFileTime( &c.time, &ft ) ) << c.time.wYear;
		EXPECT_EQ( FileTimeToU64( ft ), c.fileTime ) << c.time.wYear;
	}
}

// Each entry breaks one rule: day, month, hour or millisecond range, or a year before 1601.
TEST( Win32Time, FileTimeRefusesImpossibleDates ) {
	const SYSTEMTIME bad[] = {
		{ 1900, 2, 0, 29, 0, 0, 0, 0 }, // not a leap year
		{ 2023, 13, 0, 1, 0, 0, 0, 0 },
		{ 2023, 4, 0, 31, 0, 0, 0, 0 },
		{ 2023, 1, 0, 0, 0, 0, 0, 0 },
		{ 2023, 1, 0, 1, 24, 0, 0, 0 },
		{ 2023, 1, 0, 1, 0, 0, 0, 1000 },
		{ 1600, 1, 0, 1, 0, 0, 0, 0 },
	};
	for ( const SYSTEMTIME &t : bad ) {
		FILETIME ft{};
		EXPECT_FALSE( SystemTimeToFileTime( &t, &ft ) ) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
	}
	EXPECT_FALSE( SystemTimeToFileTime( nullptr, nullptr ) );
}

TEST( Win32Time, SystemTimeMatchesTheCLibrary ) {
	SYSTEMTIME utc{};
	GetSystemTime( &utc );
	const time_t now = time( nullptr );
	tm parts{};
	gmtime_r( &now, &parts );
	// The C library counts years from 1900 and months from 0, whereas SYSTEMTIME holds them as
	// written.
	EXPECT_EQ( utc.wYear, parts.tm_year + 1900 );
	EXPECT_EQ( utc.wMonth, parts.tm_mon + 1 );
	EXPECT_EQ( utc.wDayOfWeek, parts.tm_wday );
	EXPECT_LT( utc.wMilliseconds, 1000 );

	// local time differs from UTC by the zone offset only, which is a whole number of minutes
	SYSTEMTIME local{};
	GetLocalTime( &local );
	FILETIME a{}, b{};
	ASSERT_TRUE( SystemTimeToFileTime( &utc, &a ) );
	ASSERT_TRUE( SystemTimeToFileTime( &local, &b ) );
	// Signed, because zones west of UTC give a negative difference; 10000 steps make one
	// millisecond.
	const int64_t diffMs = ( static_cast<int64_t>( FileTimeToU64( b ) ) - static_cast<int64_t>( FileTimeToU64( a ) ) ) / 10000;
	// Rounds to the nearest minute, away from zero at half: 7200003 becomes 7200000. The remaining
	// 3 ms is the time between the two clock reads, for which up to 5 seconds is allowed.
	const int64_t roundedToMinutes = ( diffMs + ( diffMs >= 0 ? 30000 : -30000 ) ) / 60000 * 60000;
	EXPECT_LT( std::llabs( diffMs - roundedToMinutes ), 5000 );
}

} // namespace
