// A preload that holds every new thread back before it runs: the thread is made at once, then
// sleeps before its start routine, as on a loaded machine whose scheduler gives new threads no
// time at first. A case that assumes another thread ran within some amount of its own work
// fails under it; one that waits for that thread passes, only later.
//
//   LD_PRELOAD=build/tests/common/libvelmor_thread_start_delay.so VELMOR_THREAD_START_DELAY_MS=1000 program
//
// VELMOR_THREAD_START_DELAY_MS: the delay in milliseconds (1000 when unset or not a number).
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <new>

namespace {

using CreateFunction = int ( * )( pthread_t *, const pthread_attr_t *, void *(*)(void *), void * );

struct Start {
	void *( *routine )( void * );
	void *argument;
};

long DelayMs() {
	static const long delay = [] {
		const char *text = std::getenv( "VELMOR_THREAD_START_DELAY_MS" );
		if ( text == nullptr || *text == '\0' ) {
			return 1000L;
		}
		char *end = nullptr;
		const long value = std::strtol( text, &end, 10 );
		return *end == '\0' && value >= 0 ? value : 1000L;
	}();
	return delay;
}

void *DelayedStart( void *raw ) {
	const Start start = *static_cast<Start *>( raw );
	delete static_cast<Start *>( raw );
	const long delay = DelayMs();
	timespec left{ delay / 1000, ( delay % 1000 ) * 1000000L };
	// a signal may cut the sleep short; the rest is slept
	while ( nanosleep( &left, &left ) != 0 && errno == EINTR ) {
	}
	return start.routine( start.argument );
}

} // namespace

extern "C" int pthread_create( pthread_t *thread, const pthread_attr_t *attributes, void *( *routine )(void *), void *argument ) {
	static const CreateFunction next = reinterpret_cast<CreateFunction>( dlsym( RTLD_NEXT, "pthread_create" ) );
	if ( next == nullptr ) {
		return EAGAIN;
	}
	Start *const start = new ( std::nothrow ) Start{ routine, argument };
	if ( start == nullptr ) {
		return EAGAIN;
	}
	const int result = next( thread, attributes, DelayedStart, start );
	if ( result != 0 ) {
		delete start;
	}
	return result;
}
