// Built only with the thread sanitizer: the engine's locks describe their holds to it, so it
// reports a lock-order inversion or a race through them as it does for the standard locks.
// Each pattern runs in a child (lock_order_child.cpp, or main_loop_child.cpp for code that GLib's
// main loop calls) whose report is read back whole.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "common/childprocess.h"
#include "common/tempfolder.h"
#include "common/waituntil.h"

extern char **environ;

namespace {

using namespace VGE::Test;

// clang-format off
struct Pattern {
	const char *			name;
	bool					reported;          // the sanitizer must report it (exit code 66), else stay silent (0)
	const char *			mustSay;           // in the report; null for none
};
// clang-format on

void PrintTo( const Pattern &pattern, std::ostream *out ) {
	*out << pattern.name;
}

// What the child's run gave: its exit code (-1 when it did not end by itself) and its output.
struct ChildRun {
	int code = -1;
	std::string output;
};

ChildRun RunPattern( const char *program, const char *pattern ) {
	TempFolder folder( "velmor-lockorder" );
	const std::string log = ( folder.Path() / "report.txt" ).string();
	std::vector<std::string> environment;
	for ( char **entry = environ; *entry != nullptr; ++entry ) {
		if ( std::string( *entry ).rfind( "TSAN_OPTIONS=", 0 ) != 0 ) {
			environment.emplace_back( *entry );
		}
	}
	environment.emplace_back( "TSAN_OPTIONS=halt_on_error=0 exitcode=66 detect_deadlocks=1 second_deadlock_stack=1" );
	pid_t pid = StartChild( { program, pattern }, environment, { log, {}, -1 } );
	ChildGuard guard( pid );
	ChildRun run;
	int status = 0;
	const bool ended = WaitUntil( [&] { return waitpid( pid, &status, WNOHANG ) == pid; }, std::chrono::seconds( 60 ) );
	if ( ended ) {
		pid = -1;
		run.code = WIFEXITED( status ) ? WEXITSTATUS( status ) : -1;
	}
	std::ifstream in( log );
	std::stringstream text;
	text << in.rdbuf();
	run.output = text.str();
	return run;
}

void ExpectReport( const char *program, const Pattern &pattern ) {
	const ChildRun run = RunPattern( program, pattern.name );
	EXPECT_EQ( run.code, pattern.reported ? 66 : 0 ) << run.output;
	if ( pattern.mustSay != nullptr ) {
		EXPECT_NE( run.output.find( pattern.mustSay ), std::string::npos ) << run.output;
	}
	if ( !pattern.reported ) {
		EXPECT_EQ( run.output.find( "WARNING: ThreadSanitizer" ), std::string::npos ) << run.output;
	}
}

class LockAnnotations : public testing::TestWithParam<Pattern> {};

TEST_P( LockAnnotations, SanitizerReportsWhatTheHoldsAllow ) {
	ExpectReport( VELMOR_LOCK_ORDER_CHILD, GetParam() );
}

// Every toolkit event handler runs below GLib's dispatch; the suppressions that keep the GUI
// libraries' own reports out must still let a race or an inversion of the handler's through.
class MainLoopCallbacks : public testing::TestWithParam<Pattern> {};

TEST_P( MainLoopCallbacks, SanitizerReportsTheCallbacksOwnCode ) {
	ExpectReport( VELMOR_MAIN_LOOP_CHILD, GetParam() );
}

std::string CaseName( const testing::TestParamInfo<Pattern> &info ) {
	std::string name;
	for ( const char *c = info.param.name; *c != '\0'; ++c ) {
		name += *c == '-' ? '_' : *c;
	}
	return name;
}

// The standard mutex shows that the sanitizer's order check is on at all; "(mutexes: write M"
// is how a race report names the holds each side had, which it can only for locks it knows.
INSTANTIATE_TEST_SUITE_P( Patterns, LockAnnotations,
	testing::Values( Pattern{ "std-mutex-inversion", true, "lock-order-inversion" },
		Pattern{ "vmutex-inversion", true, "lock-order-inversion" }, Pattern{ "write-lock-inversion", true, "lock-order-inversion" },
		Pattern{ "read-lock-inversion", true, "lock-order-inversion" }, Pattern{ "one-order", false, nullptr },
		Pattern{ "guarded-writes", false, nullptr }, Pattern{ "deep-holds", false, nullptr }, Pattern{ "unshared-holds", false, nullptr },
		Pattern{ "writes-under-two-locks", true, "(mutexes: write M" } ),
	CaseName );

INSTANTIATE_TEST_SUITE_P( Patterns, MainLoopCallbacks,
	testing::Values( Pattern{ "callback-write-race", true, "data race" },
		Pattern{ "callback-lock-inversion", true, "lock-order-inversion" }, Pattern{ "callback-guarded-writes", false, nullptr } ),
	CaseName );

} // namespace
