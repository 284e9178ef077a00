/*
 * Each operator new form below ends in Allocate or AllocateAligned and each operator delete form
 * in Free or FreeArray, which wrap malloc, aligned_alloc and free. The tallies and the failure
 * countdown are thread-local, so a test sees only its own thread's traffic. Tests compare counts
 * read before and after, as nothing resets them.
 */
#include "alloc_hooks.h"

#include <cstdlib>
#include <new>

namespace {

// A block freed on another thread adds to that thread's frees, not to those of the thread that
// allocated it.
thread_local int64_t allocations = 0;
thread_local int64_t frees = 0;
thread_local int64_t arrayFrees = 0;
// clang-format off
thread_local int	 failCountdown = 0;
// clang-format on

void *Allocate( std::size_t size, bool nothrow ) {
	++allocations;
	// With a countdown of 2 the first no-throw request lowers it to 1 and proceeds; the second
	// reaches 0 and gets null, and later ones succeed again. Throwing requests leave the countdown
	// alone.
	if ( nothrow && failCountdown > 0 && --failCountdown == 0 ) {
		return nullptr;
	}
	// malloc( 0 ) may return null, which would look like exhausted memory.
	void *p = std::malloc( size == 0 ? 1 : size );
	if ( p == nullptr && !nothrow ) {
		throw std::bad_alloc();
	}
	return p;
}

void *AllocateAligned( std::size_t size, std::align_val_t align, bool nothrow ) {
	++allocations;
	if ( nothrow && failCountdown > 0 && --failCountdown == 0 ) {
		return nullptr;
	}
	const std::size_t a = static_cast<std::size_t>( align );
	// The size is rounded up to a multiple of the alignment: 20 bytes at 16 become 35 / 16 * 16 =
	// 32.
	void *p = std::aligned_alloc( a, ( size + a - 1 ) / a * a );
	if ( p == nullptr && !nothrow ) {
		throw std::bad_alloc();
	}
	return p;
}

// free also takes blocks from aligned_alloc, so the aligned deletes can end here too.
void Free( void *p ) {
	if ( p != nullptr ) {
		++frees;
		std::free( p );
	}
}

void FreeArray( void *p ) {
	if ( p != nullptr ) {
		++arrayFrees;
	}
	Free( p );
}

} // namespace

namespace alloc_hooks {

int64_t AllocationCount() {
	return allocations;
}

int64_t FreeCount() {
	return frees;
}

int64_t ArrayFreeCount() {
	return arrayFrees;
}

// Replaces a countdown still running on this thread; zero or less disarms it.
void FailNothrowAllocation( int nth ) {
	failCountdown = nth;
}

void ClearFailure() {
	failCountdown = 0;
}

} // namespace alloc_hooks

void *operator new( std::size_t size ) {
	return Allocate( size, false );
}
void *operator new[]( std::size_t size ) {
	return Allocate( size, false );
}
void *operator new( std::size_t size, const std::nothrow_t & ) noexcept {
	return Allocate( size, true );
}
void *operator new[]( std::size_t size, const std::nothrow_t & ) noexcept {
	return Allocate( size, true );
}
void *operator new( std::size_t size, std::align_val_t a ) {
	return AllocateAligned( size, a, false );
}
void *operator new[]( std::size_t size, std::align_val_t a ) {
	return AllocateAligned( size, a, false );
}
void *operator new( std::size_t size, std::align_val_t a, const std::nothrow_t & ) noexcept {
	return AllocateAligned( size, a, true );
}
void *operator new[]( std::size_t size, std::align_val_t a, const std::nothrow_t & ) noexcept {
	return AllocateAligned( size, a, true );
}
void operator delete( void *p ) noexcept {
	Free( p );
}
void operator delete[]( void *p ) noexcept {
	FreeArray( p );
}
void operator delete( void *p, std::size_t ) noexcept {
	Free( p );
}
void operator delete[]( void *p, std::size_t ) noexcept {
	FreeArray( p );
}
void operator delete( void *p, const std::nothrow_t & ) noexcept {
	Free( p );
}
void operator delete[]( void *p, const std::nothrow_t & ) noexcept {
	FreeArray( p );
}
void operator delete( void *p, std::align_val_t ) noexcept {
	Free( p );
}
void operator delete[]( void *p, std::align_val_t ) noexcept {
	FreeArray( p );
}
void operator delete( void *p, std::size_t, std::align_val_t ) noexcept {
	Free( p );
}
void operator delete[]( void *p, std::size_t, std::align_val_t ) noexcept {
	FreeArray( p );
}
