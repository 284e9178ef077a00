// Runs one pattern named on the command line in a callback of GLib's main loop, where every
// toolkit event handler runs, and leaves judging to the thread sanitizer's report
// (lock_annotations_test.cpp reads it). The program links the sanitizer suppressions the
// editor does: what they leave out of the GUI libraries must not reach code of ours that those
// libraries call.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include <glib.h>

#include "vcore/locks/vmutex.h"
#include "vcore/locks/vmutexlock.h"

using namespace VGE;

namespace {

// Written by the callback and by a thread; the plain int is what the sanitizer watches.
int shared = 0;

// Runs `step` once in an idle callback of a main loop of its own, then ends the loop; `step`
// returns false to be called again.
template <typename Step>
void InTheLoop( Step step ) {
	struct Call {
		Step &step;
		GMainLoop *loop;
	};
	GMainContext *context = g_main_context_new();
	g_main_context_push_thread_default( context );
	GMainLoop *loop = g_main_loop_new( context, FALSE );
	Call call{ step, loop };
	GSource *idle = g_idle_source_new();
	g_source_set_callback(
		idle,
		[]( gpointer data ) -> gboolean {
			Call &call = *static_cast<Call *>( data );
			if ( !call.step() ) {
				return G_SOURCE_CONTINUE;
			}
			g_main_loop_quit( call.loop );
			return G_SOURCE_REMOVE;
		},
		&call, nullptr );
	g_source_attach( idle, context );
	g_source_unref( idle );
	g_main_loop_run( loop );
	g_main_loop_unref( loop );
	g_main_context_pop_thread_default( context );
	g_main_context_unref( context );
}

} // namespace

int main( int argc, char **argv ) {
	const char *pattern = argc > 1 ? argv[1] : "";
	VMutex a, b;
	if ( std::strcmp( pattern, "callback-write-race" ) == 0 ) {
		// The thread's write is seen through a relaxed flag, which orders nothing for the
		// sanitizer: the two writes stay unordered however the threads are scheduled.
		std::atomic<bool> written{ false };
		std::thread worker( [&] {
			++shared;
			written.store( true, std::memory_order_relaxed );
		} );
		InTheLoop( [&] {
			if ( !written.load( std::memory_order_relaxed ) ) {
				return false;
			}
			++shared;
			return true;
		} );
		worker.join();
	} else if ( std::strcmp( pattern, "callback-lock-inversion" ) == 0 ) {
		// The callback's hold ends before the thread starts, so the program never deadlocks:
		// only the sanitizer's lock graph can tell that the two orders could.
		InTheLoop( [&] {
			VMutexLock first( a );
			VMutexLock second( b );
			return true;
		} );
		std::thread( [&] {
			VMutexLock first( b );
			VMutexLock second( a );
		} ).join();
	} else if ( std::strcmp( pattern, "callback-guarded-writes" ) == 0 ) {
		// The same writes under one lock, the callback's and the thread's in either order, and
		// the loop's own allocations between them: nothing to report.
		std::atomic<int> turns{ 0 };
		std::thread worker( [&] {
			for ( int i = 0; i < 1000; ++i ) {
				VMutexLock hold( a );
				++shared;
			}
			turns.fetch_add( 1, std::memory_order_relaxed );
		} );
		InTheLoop( [&] {
			int seen = 0;
			{
				VMutexLock hold( a );
				seen = ++shared;
			}
			g_free( g_strdup_printf( "%d", seen ) );
			return turns.load( std::memory_order_relaxed ) > 0;
		} );
		worker.join();
		InTheLoop( [&] {
			VMutexLock hold( a );
			VMutexLock inner( b );
			++shared;
			return true;
		} );
		std::thread( [&] {
			VMutexLock hold( a );
			VMutexLock inner( b );
			++shared;
		} ).join();
	} else {
		std::fprintf( stderr, "unknown pattern '%s'\n", pattern );
		return 2;
	}
	return 0;
}
