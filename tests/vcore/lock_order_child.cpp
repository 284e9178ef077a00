// Runs one lock pattern named on the command line under the thread sanitizer and leaves judging
// to the sanitizer's report (lock_annotations_test.cpp reads it). The threads of an order case
// run one after the other, so the program itself never deadlocks: only the sanitizer's lock
// graph can tell that the two orders could.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "vcore/locks/vmutex.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/locks/vreadwritelock.h"

using namespace VGE;

namespace {

template <typename First, typename Second>
void OneAfterTheOther( First first, Second second ) {
	std::thread( first ).join();
	std::thread( second ).join();
}

template <typename First, typename Second>
void Together( First first, Second second ) {
	std::thread a( first );
	std::thread b( second );
	a.join();
	b.join();
}

// Written from two threads that share no hold; the plain int is what the sanitizer watches.
int shared = 0;

} // namespace

int main( int argc, char **argv ) {
	const char *pattern = argc > 1 ? argv[1] : "";
	std::mutex stdA, stdB;
	VMutex a, b;
	VReadWriteLock rw;
	if ( std::strcmp( pattern, "std-mutex-inversion" ) == 0 ) {
		OneAfterTheOther(
			[&] {
			std::lock_guard<std::mutex> first( stdA );
			std::lock_guard<std::mutex> second( stdB );
			},
			[&] {
			std::lock_guard<std::mutex> first( stdB );
			std::lock_guard<std::mutex> second( stdA );
		} );
	} else if ( std::strcmp( pattern, "vmutex-inversion" ) == 0 ) {
		OneAfterTheOther(
			[&] {
			VMutexLock first( a );
			VMutexLock second( b );
			},
			[&] {
			VMutexLock first( b );
			VMutexLock second( a );
		} );
	} else if ( std::strcmp( pattern, "write-lock-inversion" ) == 0 ) {
		OneAfterTheOther(
			[&] {
			VWriteLock first( rw );
			VMutexLock second( a );
			},
			[&] {
			VMutexLock first( a );
			VWriteLock second( rw );
		} );
	} else if ( std::strcmp( pattern, "read-lock-inversion" ) == 0 ) {
		OneAfterTheOther(
			[&] {
			VReadLock first( rw );
			VMutexLock second( a );
			},
			[&] {
			VMutexLock first( a );
			VWriteLock second( rw );
		} );
	} else if ( std::strcmp( pattern, "one-order" ) == 0 ) {
		// recursive holds, a try-lock and nested write holds keep to one order too
		auto inOrder = [&] {
			VMutexLock first( a );
			VMutexLock again( a );
			{
				VWriteLock write( rw );
				VWriteLock nested( rw );
			}
			if ( b.TryLock() ) {
				b.Unlock();
			}
			VMutexLock second( b );
			VMutexLock third( a );
		};
		OneAfterTheOther( inOrder, inOrder );
		Together( inOrder, inOrder );
	} else if ( std::strcmp( pattern, "guarded-writes" ) == 0 ) {
		// one lock for both writers, and a reader after a writer on the other side
		auto underA = [&] {
			for ( int i = 0; i < 1000; ++i ) {
				VMutexLock hold( a );
				++shared;
			}
		};
		Together( underA, underA );
		auto write = [&] {
			for ( int i = 0; i < 1000; ++i ) {
				VWriteLock hold( rw );
				++shared;
			}
		};
		auto read = [&] {
			int seen = 0;
			for ( int i = 0; i < 1000; ++i ) {
				VReadLock hold( rw );
				seen += shared;
			}
			std::printf( "%d\n", seen > 0 ? 1 : 0 );
		};
		Together( write, read );
		Together( read, write );
	} else if ( std::strcmp( pattern, "deep-holds" ) == 0 ) {
		// Saving a deep object tree holds every lock along its path, more than the sanitizer can
		// follow at once; one side writes under the shared lock at the bottom of such a path, the
		// other with the shared lock alone.
		static VMutex path[2][100];
		auto deep = [&]( int side ) {
			for ( VMutex &step : path[side] ) {
				step.Lock();
			}
			{
				VMutexLock hold( a );
				++shared;
			}
			for ( VMutex &step : path[side] ) {
				step.Unlock();
			}
		};
		auto shallow = [&] {
			VMutexLock hold( a );
			++shared;
		};
		Together( [&] { deep( 0 ); }, shallow );
		Together( shallow, [&] { deep( 1 ); } );
		Together( [&] { deep( 0 ); }, [&] { deep( 1 ); } );
	} else if ( std::strcmp( pattern, "unshared-holds" ) == 0 ) {
		// A hold of an object no other thread reaches yet orders nothing, nor do the holds taken
		// again inside it, so the second thread's order is no inversion; its writes still reach
		// the next holder of the same lock.
		OneAfterTheOther(
			[&] {
			VMutexLock first( a, VMutexLock::Unshared );
			VMutexLock again( a );
			VMutexLock second( b );
			},
			[&] {
			VMutexLock first( b );
			VMutexLock second( a );
		} );
		auto unshared = [&] {
			for ( int i = 0; i < 1000; ++i ) {
				VMutexLock hold( a, VMutexLock::Unshared );
				++shared;
			}
		};
		auto told = [&] {
			for ( int i = 0; i < 1000; ++i ) {
				VMutexLock hold( a );
				++shared;
			}
		};
		Together( unshared, told );
	} else if ( std::strcmp( pattern, "writes-under-two-locks" ) == 0 ) {
		Together(
			[&] {
			VMutexLock hold( a );
			++shared;
			},
			[&] {
			VMutexLock hold( b );
			++shared;
		} );
	} else {
		std::fprintf( stderr, "unknown pattern '%s'\n", pattern );
		return 2;
	}
	return 0;
}
