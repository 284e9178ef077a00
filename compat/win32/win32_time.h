#pragma once
// Sleeps and clocks in the shape the engine's Windows code expects: elapsed time from a
// monotonic clock, calendar time only where a date is shown or stored.
#include <cstdint>

// clang-format off
struct SYSTEMTIME {
	uint16_t wYear;
	uint16_t wMonth;         // 1-12
	uint16_t wDayOfWeek;     // 0 = Sunday
	uint16_t wDay;           // 1-31
	uint16_t wHour;
	uint16_t wMinute;
	uint16_t wSecond;
	uint16_t wMilliseconds;
};
// clang-format on

// 100-nanosecond intervals since 1601-01-01 00:00, split as Windows does.
struct FILETIME {
	uint32_t dwLowDateTime;
	uint32_t dwHighDateTime;
};

// clang-format off
void     Sleep( uint32_t milliseconds );                     // at least this long; 0 yields the processor
uint64_t GetTickCount64();                                   // monotonic milliseconds
bool     QueryPerformanceCounter( int64_t *count );          // monotonic ticks
// clang-format on
bool QueryPerformanceFrequency( int64_t *ticksPerSecond ); // ticks per second of the counter
// clang-format off
void     GetLocalTime( SYSTEMTIME *time );                   // wall clock in the local time zone
void     GetSystemTime( SYSTEMTIME *time );                  // wall clock in UTC
// clang-format on
bool SystemTimeToFileTime( const SYSTEMTIME *time, FILETIME *fileTime ); // false for an impossible date

// clang-format off
uint64_t FileTimeToU64( const FILETIME &fileTime );          // the two halves as one number
// clang-format on
