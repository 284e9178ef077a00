#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "compat/win32/win32_console.h"

namespace {

std::vector<uint32_t> seen;
std::vector<int> order;

BOOL Handles( uint32_t type ) {
	seen.push_back( type );
	order.push_back( 1 );
	return 1;
}

BOOL Declines( uint32_t type ) {
	seen.push_back( type );
	order.push_back( 2 );
	return 0;
}

struct sigaction ActionOf( int number ) {
	struct sigaction action = {};
	sigaction( number, nullptr, &action );
	return action;
}

TEST( Win32Console, SignalsReachRoutinesLastAddedFirstUntilOneHandles ) {
	seen.clear();
	order.clear();
	const struct sigaction before = ActionOf( SIGINT );
	ASSERT_TRUE( SetConsoleCtrlHandler( Handles, 1 ) );
	ASSERT_TRUE( SetConsoleCtrlHandler( Declines, 1 ) );
	// Our own handler, not an ignore that started programs would inherit.
	EXPECT_NE( ActionOf( SIGINT ).sa_handler, SIG_IGN );

	raise( SIGINT );
	raise( SIGQUIT );
	EXPECT_EQ( seen, ( std::vector<uint32_t>{ CTRL_C_EVENT, CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_BREAK_EVENT } ) );
	EXPECT_EQ( order, ( std::vector<int>{ 2, 1, 2, 1 } ) );

	// Removing one keeps the other; removing an absent routine fails.
	EXPECT_TRUE( SetConsoleCtrlHandler( Declines, 0 ) );
	EXPECT_FALSE( SetConsoleCtrlHandler( Declines, 0 ) );
	seen.clear();
	raise( SIGINT );
	EXPECT_EQ( seen, std::vector<uint32_t>{ CTRL_C_EVENT } );

	// The last one out puts the old actions back.
	EXPECT_TRUE( SetConsoleCtrlHandler( Handles, 0 ) );
	EXPECT_EQ( ActionOf( SIGINT ).sa_handler, before.sa_handler );
	EXPECT_FALSE( SetConsoleCtrlHandler( nullptr, 1 ) );
}

TEST( Win32Console, UnhandledSignalRunsTheDefaultAction ) {
	EXPECT_EXIT(
		{
			SetConsoleCtrlHandler( Declines, 1 );
			raise( SIGINT );
			_exit( 0 );
		},
		testing::KilledBySignal( SIGINT ), "" );
}

TEST( Win32Console, UnhandledSignalKeepsAnIgnoreFoundBefore ) {
	EXPECT_EXIT(
		{
			signal( SIGQUIT, SIG_IGN );
			SetConsoleCtrlHandler( Declines, 1 );
			raise( SIGQUIT );
			_exit( 7 );
		},
		testing::ExitedWithCode( 7 ), "" );
}

// Standard output taken by a file is fully buffered by the C library: an echoed line must still
// be in the file at once, as a console shows it, even when the program never exits normally.
TEST( Win32Console, ALineReachesAFileOnStandardOutputAtOnce ) {
	const std::string path = testing::TempDir() + "win32_console_line.txt";
	std::remove( path.c_str() );
	EXPECT_EXIT(
		{
			const bool redirected = freopen( path.c_str(), "w", stdout ) != nullptr;
			WriteConsoleLineUtf8( "caf\xC3\xA9 line", 10 );
			_exit( redirected ? 0 : 1 ); // no flush of stdio buffers on the way out
		},
		testing::ExitedWithCode( 0 ), "" );
	std::ifstream file( path, std::ios::binary );
	const std::string written( ( std::istreambuf_iterator<char>( file ) ), std::istreambuf_iterator<char>() );
	EXPECT_EQ( written, "caf\xC3\xA9 line\n" );
	std::remove( path.c_str() );
}

// What a routine may do in a signal handler: note the event in atomics.
std::atomic<uint32_t> noted[2];
std::atomic<int> notedCount{ 0 };

BOOL NotesAndHandles( uint32_t type ) {
	const int at = notedCount.fetch_add( 1 );
	if ( at < 2 ) {
		noted[at].store( type );
	}
	return 1;
}

// The terminal closing and a request to end reach the routines as close and shut-down: a
// routine that takes them keeps the program running; with none, the signal ends it as before.
TEST( Win32Console, HangupAndTerminateAreCloseAndShutDown ) {
	EXPECT_EXIT(
		{
			SetConsoleCtrlHandler( NotesAndHandles, 1 );
			raise( SIGHUP );
			raise( SIGTERM );
			_exit( notedCount.load() == 2 && noted[0].load() == CTRL_CLOSE_EVENT && noted[1].load() == CTRL_SHUTDOWN_EVENT ? 0 : 1 );
		},
		testing::ExitedWithCode( 0 ), "" );
	for ( const int number : { SIGHUP, SIGTERM } ) {
		EXPECT_EXIT(
			{
				SetConsoleCtrlHandler( Declines, 1 );
				raise( number );
				_exit( 0 );
			},
			testing::KilledBySignal( number ), "" )
			<< number;
	}
}

// A process started with a signal ignored (nohup ignores the hang-up, a shell a background job's
// Ctrl+C) keeps it ignored: no routine hears it, the process goes on, and the programs it starts
// inherit the ignore; the others are still caught.
TEST( Win32Console, ASignalIgnoredAtTheStartStaysIgnored ) {
	for ( const int number : { SIGHUP, SIGTERM, SIGINT, SIGQUIT } ) {
		EXPECT_EXIT(
			{
				signal( number, SIG_IGN );
				SetConsoleCtrlHandler( NotesAndHandles, 1 );
				raise( number );
				const bool ignored = ActionOf( number ).sa_handler == SIG_IGN && notedCount.load() == 0;
				raise( number == SIGHUP ? SIGTERM : SIGHUP );
				_exit( ignored && notedCount.load() == 1 ? 0 : 1 );
			},
			testing::ExitedWithCode( 0 ), "" )
			<< number;
	}
}

} // namespace
