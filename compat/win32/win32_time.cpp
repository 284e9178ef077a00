/*
 * Provides sleeping, tick counters and calendar time on the POSIX clocks. Sleep and the counters
 * share the monotonic clock through MonotonicNow, so setting the system time does not disturb
 * them, while GetLocalTime and GetSystemTime read the real-time clock and fill their result
 * through FromTm. SystemTimeToFileTime checks a date and counts its days with DaysFromCivil to get
 * 100-nanosecond ticks since 1601.
 */
#include "compat/win32/win32_time.h"

#include <cerrno>
#include <ctime>
#include <sched.h>

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

timespec MonotonicNow() {
	timespec ts;
	clock_gettime( CLOCK_MONOTONIC, &ts );
	return ts;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), valid far beyond
// the range SYSTEMTIME can hold.
int64_t DaysFromCivil( int64_t y, unsigned m, unsigned d ) {
	// Years start in March here, so January and February belong to the year before and the leap
	// day comes last.
	y -= m <= 2;
	// An era is 400 years, 146097 days. The y - 399 makes the division round down for negative
	// years.
	const int64_t era = ( y >= 0 ? y : y - 399 ) / 400;
	const unsigned yoe = static_cast<unsigned>( y - era * 400 );
	// Day of the year counted from 1 March. For 1601-01-01, y is 1600, era 4, yoe 0 and doy 306,
	// which gives 584388 + 306 - 719468 = -134774.
	const unsigned doy = ( 153 * ( m + ( m > 2 ? -3 : 9 ) ) + 2 ) / 5 + d - 1;
	const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
	return era * 146097 + static_cast<int64_t>( doe ) - 719468;
}

bool IsLeapYear( unsigned y ) {
	return ( y % 4 == 0 && y % 100 != 0 ) || y % 400 == 0;
}

void FromTm( const tm &t, long nanos, SYSTEMTIME *out ) {
	// tm counts years from 1900 and months from 0; SYSTEMTIME holds the full year and months from
	// 1.
	out->wYear = static_cast<uint16_t>( t.tm_year + 1900 );
	out->wMonth = static_cast<uint16_t>( t.tm_mon + 1 );
	out->wDayOfWeek = static_cast<uint16_t>( t.tm_wday );
	out->wDay = static_cast<uint16_t>( t.tm_mday );
	out->wHour = static_cast<uint16_t>( t.tm_hour );
	out->wMinute = static_cast<uint16_t>( t.tm_min );
	// a leap second is shown as the last second of its minute, as Windows never reports 60
	out->wSecond = static_cast<uint16_t>( t.tm_sec > 59 ? 59 : t.tm_sec );
	out->wMilliseconds = static_cast<uint16_t>( nanos / 1000000 );
}

} // namespace

void Sleep( uint32_t milliseconds ) {
	if ( milliseconds == 0 ) {
		sched_yield();
		return;
	}
	// an absolute deadline keeps signals that interrupt the wait from stretching it
	timespec deadline = MonotonicNow();
	deadline.tv_sec += milliseconds / 1000;
	deadline.tv_nsec += static_cast<long>( milliseconds % 1000 ) * 1000000;
	// clock_nanosleep rejects a nanosecond part of a full second or more, and the wait would end
	// at once. From 0.7 s, 1500 ms gives 1 s and 1200000000 ns, carried to 2.2 s.
	if ( deadline.tv_nsec >= kNanosPerSecond ) {
		deadline.tv_sec += 1;
		deadline.tv_nsec -= kNanosPerSecond;
	}
	// The error comes back as the return value, not in errno. Retrying with the same deadline
	// waits only for what is left.
	while ( clock_nanosleep( CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr ) == EINTR ) {
	}
}

uint64_t GetTickCount64() {
	const timespec ts = MonotonicNow();
	return static_cast<uint64_t>( ts.tv_sec ) * 1000u + static_cast<uint64_t>( ts.tv_nsec ) / 1000000u;
}

bool QueryPerformanceCounter( int64_t *count ) {
	if ( count == nullptr ) {
		return false;
	}
	const timespec ts = MonotonicNow();
	*count = static_cast<int64_t>( ts.tv_sec ) * kNanosPerSecond + ts.tv_nsec;
	return true;
}

// Must match the unit of QueryPerformanceCounter, which counts nanoseconds.
bool QueryPerformanceFrequency( int64_t *ticksPerSecond ) {
	if ( ticksPerSecond == nullptr ) {
		return false;
	}
	*ticksPerSecond = kNanosPerSecond;
	return true;
}

void GetLocalTime( SYSTEMTIME *time ) {
	timespec ts;
	clock_gettime( CLOCK_REALTIME, &ts );
	const time_t seconds = ts.tv_sec;
	tm parts;
	localtime_r( &seconds, &parts );
	FromTm( parts, ts.tv_nsec, time );
}

void GetSystemTime( SYSTEMTIME *time ) {
	timespec ts;
	clock_gettime( CLOCK_REALTIME, &ts );
	const time_t seconds = ts.tv_sec;
	tm parts;
	gmtime_r( &seconds, &parts );
	FromTm( parts, ts.tv_nsec, time );
}

bool SystemTimeToFileTime( const SYSTEMTIME *time, FILETIME *fileTime ) {
	static const uint8_t kDaysInMonth[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
	if ( time == nullptr || fileTime == nullptr ) {
		return false;
	}
	// The month check also guards the table index below, and 1601 is the first year because
	// FILETIME counts from its start.
	if ( time->wYear < 1601 || time->wYear > 30827 || time->wMonth < 1 || time->wMonth > 12 || time->wHour > 23 || time->wMinute > 59 ||
		 time->wSecond > 59 || time->wMilliseconds > 999 ) {
		return false;
	}
	unsigned monthDays = kDaysInMonth[time->wMonth - 1];
	if ( time->wMonth == 2 && IsLeapYear( time->wYear ) ) {
		monthDays = 29;
	}
	if ( time->wDay < 1 || time->wDay > monthDays ) {
		return false;
	}
	// the day of the week is ignored, as Windows does
	const int64_t days = DaysFromCivil( time->wYear, time->wMonth, time->wDay ) - DaysFromCivil( 1601, 1, 1 );
	const int64_t millis =
		( ( days * 24 + time->wHour ) * 60 + time->wMinute ) * 60000 + static_cast<int64_t>( time->wSecond ) * 1000 + time->wMilliseconds;
	// One millisecond is 10000 ticks; 1970-01-01 comes to 134774 days, or 116444736000000000
	// ticks.
	const uint64_t ticks = static_cast<uint64_t>( millis ) * 10000u;
	fileTime->dwLowDateTime = static_cast<uint32_t>( ticks );
	fileTime->dwHighDateTime = static_cast<uint32_t>( ticks >> 32 );
	return true;
}

uint64_t FileTimeToU64( const FILETIME &fileTime ) {
	// The high half is widened first, as shifting a 32-bit value by 32 is undefined.
	return ( static_cast<uint64_t>( fileTime.dwHighDateTime ) << 32 ) | fileTime.dwLowDateTime;
}
