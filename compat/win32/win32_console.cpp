#include "compat/win32/win32_console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

// One locked stdio call per line, so lines of different threads never interleave inside a line.
// The line is flushed at once: stdout taken by a file or a pipe is fully buffered, and a reader
// of the output (or a program that is killed) would otherwise miss the last few kilobytes.
// Every write goes through a library call: the inline form of fputc_unlocked touches the
// stream's buffer in this code, where the thread sanitizer cannot see the stream's lock and
// reports the lines of two threads as a race.
void WriteConsoleLineUtf8( const char *text, size_t length ) {
	if ( text == nullptr ) {
		length = 0;
	}
	flockfile( stdout );
	if ( length > 0 ) {
		fwrite_unlocked( text, 1, length, stdout );
	}
	( fwrite_unlocked )( "\n", 1, 1, stdout ); // the parentheses keep the inline macro out
	fflush_unlocked( stdout );
	funlockfile( stdout );
}

namespace {

// The signal handler reads the list without a lock: entries are atomics, and a routine is
// written before the count that makes it visible.
// clang-format off
std::atomic<PHANDLER_ROUTINE>	routines[kMaxConsoleCtrlHandlers];
// clang-format on
std::atomic<size_t> routineCount{ 0 };

// clang-format off
struct CaughtSignal {
	int							number;
	uint32_t					controlType;
	struct sigaction			previous;
	bool						handled;          // our handler is installed: the signal was not ignored
};
CaughtSignal					caught[] = {
	{ SIGINT, CTRL_C_EVENT, {}, false },
	{ SIGQUIT, CTRL_BREAK_EVENT, {}, false },
	{ SIGHUP, CTRL_CLOSE_EVENT, {}, false },
	{ SIGTERM, CTRL_SHUTDOWN_EVENT, {}, false },
};
// clang-format on

// The interrupted code may be about to read errno: a routine that writes a pipe must not change it.
struct KeptErrno {
	int value = errno;
	~KeptErrno() { errno = value; }
};

void OnControlSignal( int number, siginfo_t *info, void *context ) {
	const KeptErrno kept;
	for ( CaughtSignal &signal : caught ) {
		if ( signal.number != number ) {
			continue;
		}
		for ( size_t i = routineCount.load(); i > 0; --i ) {
			PHANDLER_ROUTINE routine = routines[i - 1].load();
			if ( routine != nullptr && routine( signal.controlType ) ) {
				return;
			}
		}
		// Nobody handled it: what the process did before the routines came.
		const struct sigaction &previous = signal.previous;
		if ( previous.sa_flags & SA_SIGINFO ) {
			if ( previous.sa_sigaction != nullptr ) {
				previous.sa_sigaction( number, info, context );
			}
		} else if ( previous.sa_handler == SIG_IGN ) {
			return;
		} else if ( previous.sa_handler != SIG_DFL && previous.sa_handler != nullptr ) {
			previous.sa_handler( number );
		} else {
			// Default action: ends the process once the handler returns and the signal is unblocked.
			struct sigaction action = {};
			action.sa_handler = SIG_DFL;
			sigemptyset( &action.sa_mask );
			sigaction( number, &action, nullptr );
			raise( number );
		}
		return;
	}
}

// A handler of our own rather than SIG_IGN: programs this one starts would inherit an ignore.
// A signal the process was started with ignored stays ignored, as a shell leaves it: whoever
// started it so (nohup for the hang-up, a shell for a background job's Ctrl+C) meant it to
// outlive that event, and the programs it starts inherit the ignore too.
bool CatchSignals() {
	for ( size_t i = 0; i < sizeof( caught ) / sizeof( caught[0] ); ++i ) {
		CaughtSignal &signal = caught[i];
		signal.handled = false;
		if ( sigaction( signal.number, nullptr, &signal.previous ) == 0 && ( signal.previous.sa_flags & SA_SIGINFO ) == 0 &&
			 signal.previous.sa_handler == SIG_IGN ) {
			continue;
		}
		struct sigaction action = {};
		action.sa_sigaction = OnControlSignal;
		action.sa_flags = SA_SIGINFO | SA_RESTART;
		sigemptyset( &action.sa_mask );
		if ( sigaction( signal.number, &action, &signal.previous ) != 0 ) {
			while ( i-- > 0 ) {
				if ( caught[i].handled ) {
					sigaction( caught[i].number, &caught[i].previous, nullptr );
					caught[i].handled = false;
				}
			}
			return false;
		}
		signal.handled = true;
	}
	return true;
}

void RestoreSignals() {
	for ( CaughtSignal &signal : caught ) {
		if ( signal.handled ) {
			sigaction( signal.number, &signal.previous, nullptr );
			signal.handled = false;
		}
	}
}

} // namespace

BOOL SetConsoleCtrlHandler( PHANDLER_ROUTINE routine, BOOL add ) {
	if ( routine == nullptr ) {
		return 0; // Windows' "ignore Ctrl+C" form is not offered
	}
	const size_t count = routineCount.load();
	if ( add ) {
		if ( count == kMaxConsoleCtrlHandlers ) {
			return 0;
		}
		if ( count == 0 && !CatchSignals() ) {
			return 0;
		}
		routines[count].store( routine );
		routineCount.store( count + 1 );
		return 1;
	}
	for ( size_t i = count; i > 0; --i ) {
		if ( routines[i - 1].load() != routine ) {
			continue;
		}
		// Close the gap first, then shorten the list, so a signal never sees a hole.
		for ( size_t k = i - 1; k + 1 < count; ++k ) {
			routines[k].store( routines[k + 1].load() );
		}
		routineCount.store( count - 1 );
		routines[count - 1].store( nullptr );
		if ( count == 1 ) {
			RestoreSignals();
		}
		return 1;
	}
	return 0;
}
