#include "vcore/refs/vobjectarena.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "vcore/locks/vmutex.h"
#include "vcore/locks/vmutexlock.h"

#if defined( __SANITIZE_ADDRESS__ )
#define VGE_ARENA_ASAN 1
#elif defined( __has_feature )
#if __has_feature( address_sanitizer )
#define VGE_ARENA_ASAN 1
#endif
#endif

#ifdef VGE_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

// Builds with asserts, and sanitizer builds, check that every block is freed with the size it
// was allocated with: a wrong size puts the block on another class's list, and the fault shows
// far from its cause, as two objects sharing memory.
#if !defined( NDEBUG ) || defined( VGE_ARENA_ASAN )
#define VGE_ARENA_CHECKED 1
#endif

namespace VGE {

namespace {

struct ArenaFreeBlock {
	ArenaFreeBlock *next;
};

#ifdef VGE_ARENA_CHECKED
// The head of each region of a checked build: the size class of the block that starts at each
// granule of the region, so that Free can be checked against it.
using ArenaClassTable = uint8_t[VObjectArena::kRegionSize / VObjectArena::kGranule];
constexpr size_t kArenaTableBytes = sizeof( ArenaClassTable );
#else
constexpr size_t kArenaTableBytes = 0;
#endif

// clang-format off
struct ArenaState {
	VMutex				  lock;
#ifdef VGE_ARENA_CHECKED
	std::vector<uint8_t *> regions; // sorted, so that Free can tell an arena block from a global one
#endif
	ArenaFreeBlock		 *freeBlocks[VObjectArena::kLargest / VObjectArena::kGranule] = {};
	uint8_t				 *bump = nullptr; // the unused rest of the newest region
	uint8_t				 *bumpEnd = nullptr;
	std::atomic<uint64_t> used{ 0 };
	std::atomic<uint64_t> reserved{ 0 };
};
// clang-format on

// Never destroyed: objects may be freed by static destructors after main returns.
ArenaState &ArenaInstance() {
	static ArenaState *const state = new ArenaState;
	return *state;
}

size_t ArenaRoundedSize( size_t size ) {
	return size == 0 ? VObjectArena::kGranule : ( size + VObjectArena::kGranule - 1 ) & ~( VObjectArena::kGranule - 1 );
}

// A region aligned to its own size, so that the kernel can back it with one huge page.
uint8_t *ArenaMapRegion() {
	const size_t span = VObjectArena::kRegionSize * 2;
	void *mapped = mmap( nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0 );
	if ( mapped == MAP_FAILED ) {
		return nullptr;
	}
	const uintptr_t start = reinterpret_cast<uintptr_t>( mapped );
	const uintptr_t aligned = ( start + VObjectArena::kRegionSize - 1 ) & ~uintptr_t( VObjectArena::kRegionSize - 1 );
	if ( aligned != start ) {
		munmap( mapped, aligned - start );
	}
	const uintptr_t tail = aligned + VObjectArena::kRegionSize;
	if ( tail != start + span ) {
		munmap( reinterpret_cast<void *>( tail ), start + span - tail );
	}
	void *region = reinterpret_cast<void *>( aligned );
#ifdef MADV_HUGEPAGE
	madvise( region, VObjectArena::kRegionSize, MADV_HUGEPAGE ); // a refusal only costs speed
#endif
	return static_cast<uint8_t *>( region );
}

bool ArenaTakes( size_t size ) {
	return size <= VObjectArena::kLargest;
}

#ifdef VGE_ARENA_CHECKED
[[noreturn]] void ArenaFault( const char *what, const void *memory, size_t size ) {
	std::fprintf( stderr, "VObjectArena: %s (block %p, size %zu)\n", what, memory, size );
	std::fflush( stderr );
	std::abort();
}

// Regions are aligned to their size, so a block's region is its address rounded down; whether
// that is a region of the arena is looked up. Caller holds the lock.
uint8_t *ArenaRegionOf( const void *block ) {
	return reinterpret_cast<uint8_t *>( reinterpret_cast<uintptr_t>( block ) & ~uintptr_t( VObjectArena::kRegionSize - 1 ) );
}

bool ArenaHoldsRegion( const ArenaState &arena, uint8_t *region ) {
	return std::binary_search( arena.regions.begin(), arena.regions.end(), region, std::less<uint8_t *>() );
}

uint8_t &ArenaClassOf( uint8_t *region, const void *block ) {
	return ( *reinterpret_cast<ArenaClassTable *>( region ) )[( static_cast<const uint8_t *>( block ) - region ) / VObjectArena::kGranule];
}

// Classes 1 to 256 are stored as 0 to 255.
uint8_t ArenaClassMark( size_t rounded ) {
	return static_cast<uint8_t>( rounded / VObjectArena::kGranule - 1 );
}
#endif

} // namespace

void *VObjectArena::Allocate( size_t size ) {
	if ( !ArenaTakes( size ) ) {
		return ::operator new( size, std::nothrow );
	}
	const size_t rounded = ArenaRoundedSize( size );
	ArenaState &arena = ArenaInstance();
	VMutexLock hold( arena.lock );
	ArenaFreeBlock *&head = arena.freeBlocks[rounded / kGranule - 1];
	void *block = head;
	if ( head != nullptr ) {
#ifdef VGE_ARENA_ASAN
		ASAN_UNPOISON_MEMORY_REGION( head, sizeof( ArenaFreeBlock ) );
#endif
		head = head->next;
#ifdef VGE_ARENA_ASAN
		ASAN_POISON_MEMORY_REGION( block, rounded );
#endif
	} else {
		if ( size_t( arena.bumpEnd - arena.bump ) < rounded ) {
			// the rest of the old region stays unused: it is smaller than this block
			uint8_t *region = ArenaMapRegion();
			if ( region == nullptr ) {
				return nullptr;
			}
			arena.reserved += kRegionSize;
			arena.bump = region + kArenaTableBytes;
			arena.bumpEnd = region + kRegionSize;
#ifdef VGE_ARENA_CHECKED
			arena.regions.insert( std::upper_bound( arena.regions.begin(), arena.regions.end(), region, std::less<uint8_t *>() ), region );
#endif
#ifdef VGE_ARENA_ASAN
			// blocks are unpoisoned as they are handed out; the leak checker reads the live ones,
			// whose pointers may be the only ones to the global allocator's blocks
			ASAN_POISON_MEMORY_REGION( arena.bump, arena.bumpEnd - arena.bump );
			__lsan_register_root_region( region, kRegionSize );
#endif
		}
		block = arena.bump;
		arena.bump += rounded;
	}
	arena.used += rounded;
#ifdef VGE_ARENA_CHECKED
	ArenaClassOf( ArenaRegionOf( block ), block ) = ArenaClassMark( rounded );
#endif
#ifdef VGE_ARENA_ASAN
	// the rest of the rounded block stays poisoned, so an overrun into it is caught too
	ASAN_UNPOISON_MEMORY_REGION( block, size );
#endif
	return block;
}

void VObjectArena::Free( void *memory, size_t size ) {
	if ( memory == nullptr ) {
		return;
	}
	if ( !ArenaTakes( size ) ) {
#ifdef VGE_ARENA_CHECKED
		{
			ArenaState &arena = ArenaInstance();
			VMutexLock hold( arena.lock );
			if ( ArenaHoldsRegion( arena, ArenaRegionOf( memory ) ) ) {
				ArenaFault( "an arena block freed with a size the arena does not take", memory, size );
			}
		}
#endif
		// clang leaves sized deallocation off unless asked (-fsized-deallocation)
#ifdef __cpp_sized_deallocation
		::operator delete( memory, size );
#else
		::operator delete( memory );
#endif
		return;
	}
	const size_t rounded = ArenaRoundedSize( size );
	ArenaState &arena = ArenaInstance();
	VMutexLock hold( arena.lock );
	ArenaFreeBlock *block = static_cast<ArenaFreeBlock *>( memory );
#ifdef VGE_ARENA_CHECKED
	uint8_t *region = ArenaRegionOf( memory );
	if ( !ArenaHoldsRegion( arena, region ) ) {
		ArenaFault( "a block of the global allocator freed as an arena block", memory, size );
	}
	if ( ArenaClassOf( region, memory ) != ArenaClassMark( rounded ) ) {
		ArenaFault( "a block freed with another size than it was allocated with", memory, size );
	}
#endif
#ifdef VGE_ARENA_ASAN
	if ( size != 0 && __asan_address_is_poisoned( memory ) ) {
		ArenaFault( "a block freed twice", memory, size );
	}
	ASAN_POISON_MEMORY_REGION( block, rounded );
	ASAN_UNPOISON_MEMORY_REGION( block, sizeof( ArenaFreeBlock ) );
#endif
	ArenaFreeBlock *&head = arena.freeBlocks[rounded / kGranule - 1];
	block->next = head;
	head = block;
#ifdef VGE_ARENA_ASAN
	ASAN_POISON_MEMORY_REGION( block, sizeof( ArenaFreeBlock ) );
#endif
	arena.used -= rounded;
}

uint64_t VObjectArena::GetUsedBytes() {
	return ArenaInstance().used.load();
}

uint64_t VObjectArena::GetReservedBytes() {
	return ArenaInstance().reserved.load();
}

} // namespace VGE
