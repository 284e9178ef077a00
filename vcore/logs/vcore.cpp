#include "vcore/logs/vcore.h"

#include <atomic>
#include <new>

#include <malloc.h>

#include "compat/win32/win32_time.h"
#include "vcore/locks/vmutex.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlogmanager.h"
#include "vcore/refs/vmemorymanager.h"
#include "vcore/refs/vrefcountblock.h"

namespace VGE {

namespace {

// Read from any thread while the core runs; written only by the start and stop sequences and
// the first and last reference, which run before and after every other engine thread.
std::atomic<VMutex *> coreLock{ nullptr };
// clang-format off
VRefCountBlock				 *coreCounter = nullptr;
// clang-format on
std::atomic<VMemoryManager *> memoryManager{ nullptr };
std::atomic<VLogManager *> logManager{ nullptr };

void BuildCore() {
	VMemoryManager *memory = new VMemoryManager( "MemoryLeaks.txt" );
	memoryManager.store( memory );
	memory->SetLock( new VMutex() );
	logManager.store( new VLogManager() );
	coreCounter = VRefCountBlock::Create();
}

// The log goes first so that closing the thread logs cannot meet a half-destroyed manager.
void TearDownCore() {
	delete logManager.exchange( nullptr );
	VMemoryManager *memory = memoryManager.exchange( nullptr );
	if ( memory != nullptr ) {
		delete memory->GetLock();
		memory->SetLock( nullptr );
		delete memory;
	}
}

// Worker tasks allocate and free working arrays of megabytes (a mesh operation's keys, sums
// and face vectors) again and again. Left to itself, the C library hands such blocks back to
// the system when they are freed (an own mapping each, or a trimmed thread heap), and the next
// operation pays a page fault for every 4 KB it touches again: a worker ran Compute Normals at
// a third of the main thread's speed for that alone. Blocks up to the largest size a thread
// heap can hold are therefore served from the heaps, and up to 64 MB of free memory at a
// heap's top is kept for reuse. Sanitizer builds bring their own allocator and ignore this.
void KeepFreedMemoryForReuse() {
	constexpr int kLargestHeapBlock = sizeof( void * ) == 8 ? 32 * 1024 * 1024 : 512 * 1024;
	constexpr int kKeptAtHeapTop = 64 * 1024 * 1024;
	mallopt( M_MMAP_THRESHOLD, kLargestHeapBlock );
	mallopt( M_TRIM_THRESHOLD, kKeptAtHeapTop );
}

} // namespace

// POSIX threads need no process attach, so the start is the core lock and the first reference.
void StartCore() {
	if ( coreLock.load() == nullptr ) {
		KeepFreedMemoryForReuse();
		coreLock.store( new VMutex() );
	}
	ReferenceCore( false );
}

void ReferenceCore( bool release ) {
	VMutex *mutex = coreLock.load();
	if ( mutex == nullptr ) {
		return; // the core was never started: there is nothing to count
	}
	VMutexLock hold( *mutex );
	if ( release ) {
		if ( coreCounter == nullptr ) {
			return;
		}
		if ( coreCounter->ReleaseStrong() ) {
			coreCounter = nullptr; // the block freed itself with its last unit
			TearDownCore();
		}
		return;
	}
	if ( coreCounter != nullptr ) {
		coreCounter->AddStrong();
		return;
	}
	BuildCore();
}

void StopCore() {
	ReferenceCore( true );
	delete coreLock.exchange( nullptr );
}

VLogManager *GetLogManager() {
	return logManager.load();
}

VMemoryManager *GetMemoryManager() {
	return memoryManager.load();
}

bool IsCoreRunning() {
	VMutex *mutex = coreLock.load();
	if ( mutex == nullptr ) {
		return false;
	}
	VMutexLock hold( *mutex );
	return coreCounter != nullptr;
}

// Both times are read as calendar times without a time-zone shift, so the result is the local
// wall clock on the 1970 scale; it serves dates, never elapsed time.
uint64_t GetLocalTimeMilliseconds() {
	SYSTEMTIME base = {};
	base.wYear = 1970;
	base.wMonth = 1;
	base.wDayOfWeek = 4;
	base.wDay = 1;
	FILETIME baseTime = {};
	SystemTimeToFileTime( &base, &baseTime );
	SYSTEMTIME local;
	GetLocalTime( &local );
	FILETIME localTime = {};
	if ( !SystemTimeToFileTime( &local, &localTime ) ) {
		return 0;
	}
	return ( FileTimeToU64( localTime ) - FileTimeToU64( baseTime ) ) / 10000u;
}

uint64_t GetMonotonicMilliseconds() {
	return GetTickCount64();
}

} // namespace VGE
