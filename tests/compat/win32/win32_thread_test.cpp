/*
 * Checks how thread names are shortened, set and read back, and how thread ids relate to each
 * other and to the process id.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "compat/win32/win32_thread.h"

namespace {

// The limit counts bytes, not characters. Thirteen digits plus the two-byte "é" make exactly 15
// and are kept, while twelve digits plus a four-byte character make 16, so that character is
// dropped.
TEST( Win32Thread, ShortensNamesToFifteenBytesOnWholeCharacters ) {
	struct Case {
		const char *name;
		const char *expected;
	};
	const Case cases[] = {
		{ "Main Thread", "Main Thread" },
		{ "Worker Thread 12345", "Worker Thread 1" },
		{ "123456789012345", "123456789012345" },
		{ "", "" },
		// "é" (C3 A9) would be split at byte 15: it is dropped whole
		{ "12345678901234\xC3\xA9xyz", "12345678901234" },
		{ "1234567890123\xC3\xA9xyz", "1234567890123\xC3\xA9" },
		// a four-byte character across the limit
		{ "123456789012\xF0\x9F\x98\x80z", "123456789012" },
	};
	for ( const Case &c : cases ) {
		char out[kMaxThreadNameBytes + 1];
		const size_t kept = ShortenThreadName( c.name, out );
		EXPECT_STREQ( out, c.expected ) << c.name;
		EXPECT_EQ( kept, strlen( c.expected ) );
	}
	// Filled beforehand, so the test proves that a null name writes an empty string.
	char out[kMaxThreadNameBytes + 1] = "x";
	EXPECT_EQ( ShortenThreadName( nullptr, out ), 0u );
	EXPECT_STREQ( out, "" );
}

TEST( Win32Thread, NamesTheCallingThreadAndTellsThreadsApart ) {
	uint32_t mainId = GetCurrentThreadId();
	uint32_t otherId = 0;
	char seen[32] = {};
	bool named = false;
	std::thread worker( [&] {
		otherId = GetCurrentThreadId();
		named = SetCurrentThreadName( "Worker Thread with a long name" );
		GetCurrentThreadName( seen, sizeof( seen ) );
	} );
	// The join makes the worker's writes to the captured variables visible before they are read.
	worker.join();
	EXPECT_TRUE( named );
	// The name was cut to 15 bytes, yet setting it still counts as success.
	EXPECT_STREQ( seen, "Worker Thread w" );
	EXPECT_NE( mainId, otherId );
	EXPECT_EQ( mainId, GetCurrentThreadId() );
	EXPECT_EQ( GetCurrentProcessId(), mainId ); // the main thread's id is the process id
	EXPECT_FALSE( GetCurrentThreadName( nullptr, 0 ) );
}

} // namespace
