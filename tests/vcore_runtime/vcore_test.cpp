/*
 * Checks how the core starts and stops by counted references, what a memory manager writes when it
 * is destroyed, and how the clocks and the timeout read time. The core is shared by the whole
 * process, so the core tests leave it stopped for the test that follows. The memory manager tests
 * need no running core: each builds its own manager on temporary streams inside a block, and looks
 * at the report, the prompt and the keys left over once that block has closed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>

#include "runtime_test_util.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"
#include "vcore/refs/vmemorymanager.h"
#include "vcore/tasks/vtimeout.h"

using namespace VGE;
using namespace VGE::Test;

namespace {

// Runs a test body with the working folder switched to a scratch folder.
class WorkingFolder {
public:
	// The old folder is saved in the initializer, before the body switches. The working folder
	// belongs to the whole process, so it must be put back for later tests.
	explicit WorkingFolder( const std::filesystem::path &path ) : previous( std::filesystem::current_path() ) {
		std::filesystem::current_path( path );
	}
	~WorkingFolder() { std::filesystem::current_path( previous ); }

private:
	std::filesystem::path previous;
};

// Rewinding first lets a stream that was just written be read from its start; C also demands a
// reposition between writing and reading. The stream stays open, and the caller closes it.
std::string ReadAll( FILE *file ) {
	std::string text;
	rewind( file );
	// An int, because EOF has to stay distinct from a byte of 0xFF.
	int c;
	while ( ( c = fgetc( file ) ) != EOF ) {
		text.push_back( static_cast<char>( c ) );
	}
	return text;
}

TEST( CoreStart, StartAndStopWithoutLeaksWritesNoReport ) {
	TempFolder scratch;
	// Declared after the scratch folder, so it is destroyed first and the process has left that
	// folder before the TempFolder goes away.
	WorkingFolder inside( scratch.Path() );
	EXPECT_FALSE( IsCoreRunning() );
	StartCore();
	EXPECT_TRUE( IsCoreRunning() );
	EXPECT_NE( GetLogManager(), nullptr );
	EXPECT_NE( GetMemoryManager(), nullptr );
	StopCore();
	EXPECT_EQ( GetLogManager(), nullptr );
	EXPECT_EQ( GetMemoryManager(), nullptr );
	EXPECT_FALSE( IsCoreRunning() );
	EXPECT_FALSE( std::filesystem::exists( scratch.Path() / "MemoryLeaks.txt" ) );
}

// ReferenceCore( false ) takes a reference and ReferenceCore( true ) gives one back. The count
// here runs 1 after StartCore, 2, 1 with the manager unchanged, then 0, where the managers are
// gone.
TEST( CoreStart, LastReleaseTearsDownAndExtraReleasesChangeNothing ) {
	StartCore();
	VLogManager *manager = GetLogManager();
	ReferenceCore( false );
	ReferenceCore( true );
	EXPECT_EQ( GetLogManager(), manager ) << "a second user keeps the same core";
	ReferenceCore( true );
	EXPECT_EQ( GetLogManager(), nullptr );
	EXPECT_EQ( GetMemoryManager(), nullptr );
	ReferenceCore( true ); // a release without a reference
	EXPECT_FALSE( IsCoreRunning() );
	ReferenceCore( false ); // builds the core again under the same core lock
	EXPECT_NE( GetLogManager(), nullptr );
	StopCore();
	EXPECT_EQ( GetLogManager(), nullptr );
	ReferenceCore( false ); // no core lock any more: nothing to count
	EXPECT_EQ( GetLogManager(), nullptr );
}

TEST( MemoryManager, ReportListsRecordsInOrderThenPromptsAndWaitsForOneKey ) {
	TempFolder scratch;
	const std::string report = ( scratch.Path() / "MemoryLeaks.txt" ).string();
	FILE *console = tmpfile();
	FILE *input = tmpfile();
	ASSERT_NE( console, nullptr );
	ASSERT_NE( input, nullptr );
	// Two keys are supplied so that a manager reading more than one would be noticed: 'y' must
	// still be there afterwards.
	fputs( "xy", input );
	rewind( input );
	int first = 0, second = 0;
	{
		// The inner block ends the manager's life, and only then are the report and the prompt
		// there to compare.
		VMemoryManager manager( report.c_str(), console, input );
		manager.RecordLeak( &first, "a.cpp", 10 );
		manager.RecordLeak( &second, "b.cpp", 20 );
	}
	char expected[256];
	// Formatted with the same %p on the same addresses, so the comparison does not depend on how
	// the C library spells a pointer.
	snprintf( expected, sizeof( expected ), "Memory leak 0x%p in file a.cpp at line 10\nMemory leak 0x%p in file b.cpp at line 20\n",
		static_cast<void *>( &first ), static_cast<void *>( &second ) );
	FILE *written = fopen( report.c_str(), "r" );
	ASSERT_NE( written, nullptr );
	EXPECT_EQ( ReadAll( written ), expected );
	fclose( written );
	EXPECT_EQ( ReadAll( console ), std::string( expected ) + "Press any key to continue\n" );
	EXPECT_EQ( fgetc( input ), 'y' ) << "exactly one key was read";
	fclose( console );
	fclose( input );
}

TEST( MemoryManager, UnopenableReportStillDeletesRecordsPromptsAndWaits ) {
	TempFolder scratch;
	// The folder "missing" is never created, so no file can be opened at this path.
	const std::string report = ( scratch.Path() / "missing" / "MemoryLeaks.txt" ).string();
	FILE *console = tmpfile();
	FILE *input = tmpfile();
	fputs( "k", input );
	rewind( input );
	int leaked = 0;
	{
		VMemoryManager manager( report.c_str(), console, input );
		manager.RecordLeak( &leaked, "a.cpp", 1 );
	}
	// The console gets the prompt alone; the record's text does not appear without a report file.
	EXPECT_EQ( ReadAll( console ), "Press any key to continue\n" );
	EXPECT_EQ( fgetc( input ), EOF ) << "the one key was consumed";
	fclose( console );
	fclose( input );
}

// The report replaces what stands at its name without writing through it: a link, or a file
// whose bytes another name shares, keeps the file it leads to or shares as it was.
TEST( MemoryManager, TheReportIsWrittenThroughNoLink ) {
	// Each case puts something different at the report's name; the lambdas capture nothing, so
	// they convert to plain function pointers.
	struct Case {
		const char *name;
		void ( *place )( const std::filesystem::path &victim, const std::filesystem::path &report );
	};
	const Case cases[] = {
		{ "a symbolic link",
			[]( const std::filesystem::path &victim, const std::filesystem::path &report ) {
				std::filesystem::create_symlink( victim, report );
			} },
		{ "a hard link",
			[]( const std::filesystem::path &victim, const std::filesystem::path &report ) {
				std::filesystem::create_hard_link( victim, report );
			} },
		{ "an earlier report", []( const std::filesystem::path &, const std::filesystem::path &report ) {
			 // The temporary stream is closed at the end of the statement, so the text is in the
			 // file before the manager runs.
			 std::ofstream( report ) << "an old report that is longer than the new one will be, by far, so that a cut would show";
		 } },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		TempFolder scratch;
		const std::filesystem::path victim = scratch.Path() / "victim.txt", report = scratch.Path() / "MemoryLeaks.txt";
		std::ofstream( victim ) << "kept";
		c.place( victim, report );
		FILE *console = tmpfile();
		// The input is left empty: the read for a key meets the end of the file at once and the
		// test does not hang.
		FILE *input = tmpfile();
		int leaked = 0;
		{
			VMemoryManager manager( report.c_str(), console, input );
			manager.RecordLeak( &leaked, "a.cpp", 7 );
		}
		char expected[128];
		snprintf( expected, sizeof( expected ), "Memory leak 0x%p in file a.cpp at line 7\n", static_cast<void *>( &leaked ) );
		// With either link, writing through the report's name would have changed these bytes.
		FILE *written = fopen( victim.c_str(), "r" );
		ASSERT_NE( written, nullptr );
		EXPECT_EQ( ReadAll( written ), "kept" );
		fclose( written );
		// symlink_status does not follow links, so a report that is still a symbolic link fails
		// here even though it leads to a regular file.
		EXPECT_TRUE( std::filesystem::is_regular_file( std::filesystem::symlink_status( report ) ) );
		written = fopen( report.c_str(), "r" );
		ASSERT_NE( written, nullptr );
		EXPECT_EQ( ReadAll( written ), expected );
		fclose( written );
		fclose( console );
		fclose( input );
	}
}

TEST( MemoryManager, NoRecordsMeansNoFileNoPromptNoWait ) {
	TempFolder scratch;
	const std::string report = ( scratch.Path() / "MemoryLeaks.txt" ).string();
	FILE *console = tmpfile();
	FILE *input = tmpfile();
	fputs( "k", input );
	// Created and destroyed with no record between, so whatever is seen below comes from an empty
	// manager.
	rewind( input );
	{ VMemoryManager manager( report.c_str(), console, input ); }
	EXPECT_FALSE( std::filesystem::exists( report ) );
	EXPECT_EQ( ReadAll( console ), "" );
	EXPECT_EQ( fgetc( input ), 'k' );
	fclose( console );
	fclose( input );
}

TEST( Clock, LocalTimeMillisecondsIsTheLocalWallClock ) {
	const time_t now = time( nullptr );
	tm local;
	localtime_r( &now, &local );
	// tm_gmtoff is the zone's offset in seconds east of UTC. With now = 1000 and an offset of 3600
	// the expected value is 4600000.
	const int64_t expected = ( static_cast<int64_t>( now ) + local.tm_gmtoff ) * 1000;
	const int64_t read = static_cast<int64_t>( GetLocalTimeMilliseconds() );
	// time() drops the fraction of a second, up to 999 ms, and the two clocks are read one after
	// the other, so a margin is needed.
	EXPECT_LT( std::llabs( read - expected ), 3000 );
}

TEST( Clock, MonotonicMillisecondsNeverGoBack ) {
	uint64_t previous = GetMonotonicMilliseconds();
	for ( int i = 0; i < 1000; ++i ) {
		const uint64_t now = GetMonotonicMilliseconds();
		// Equal readings are allowed, since many turns of the loop fit in one millisecond.
		ASSERT_GE( now, previous );
		previous = now;
	}
}

TEST( Timeout, ExpiryByDirectionAndArming ) {
	const int64_t now = static_cast<int64_t>( GetMonotonicMilliseconds() );
	struct Case {
		bool arm;
		int64_t deadline;
		// Turns the test round: when false the timeout is expired once the deadline has passed,
		// when true it is expired as long as the deadline is still to come.
		bool whileAhead;
		bool expired;
	} cases[] = {
		{ false, now - 100000, false, false }, // unarmed: never expired, whatever the deadline
		{ false, now + 100000, true, false },
		{ true, now - 100000, false, true },  // passed
		{ true, now + 100000, false, false }, // not yet
		{ true, now + 100000, true, true },	  // still ahead
		{ true, now - 100000, true, false },
	};
	for ( const Case &c : cases ) {
		VTimeout timeout;
		if ( c.arm ) {
			timeout.SetDeadline( c.deadline, c.whileAhead );
		}
		EXPECT_EQ( timeout.IsExpired(), c.expired ) << "deadline " << c.deadline - now << " ahead " << c.whileAhead;
	}
	VTimeout fromNow;
	fromNow.SetFromNow( 100000, false );
	EXPECT_FALSE( fromNow.IsExpired() );
	// Not expired before and after: the deadline is still ahead, and a disarmed timeout does not
	// expire.
	fromNow.Disarm();
	EXPECT_FALSE( fromNow.IsExpired() );
}

} // namespace
