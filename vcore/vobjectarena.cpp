/*
 * Serves small objects from large mapped regions and recycles them through one free list per
 * rounded size, while larger requests go to the global operator new. An allocation takes the head
 * of its list, or else cuts a block from the newest region, mapping another when the rest is too
 * short. Freeing puts the block back on the list for its size, and regions are never unmapped. One
 * lock guards the lists and the region pointers.
 */
#include "vcore/vobjectarena.h"

#include <sys/mman.h>

#include <atomic>
#include <new>

#include "vcore/vmutex.h"
#include "vcore/vmutexlock.h"

#if defined( __SANITIZE_ADDRESS__ )
// Under AddressSanitizer each object gets its own global allocation, since recycled arena blocks
// would hide a use after free.
#define VGE_ARENA_GLOBAL_ONLY 1
#elif defined( __has_feature )
#if __has_feature( address_sanitizer )
#define VGE_ARENA_GLOBAL_ONLY 1
#endif
#endif

namespace VGE {

namespace {

struct ArenaFreeBlock {
	// The link lies in the freed block's own first bytes, so a granule must be able to hold a
	// pointer.
	ArenaFreeBlock *next;
};

struct ArenaState {
	VMutex				  lock;
	ArenaFreeBlock		 *freeBlocks[VObjectArena::kLargest / VObjectArena::kGranule] = {};
	uint8_t				 *bump = nullptr; // the unused rest of the newest region
	uint8_t				 *bumpEnd = nullptr;
	std::atomic<uint64_t> used{ 0 };
	std::atomic<uint64_t> reserved{ 0 };
};

// Never destroyed: objects may be freed by static destructors after main returns.
ArenaState &ArenaInstance() {
	static ArenaState *const state = new ArenaState;
	return *state;
}

size_t ArenaRoundedSize( size_t size ) {
	// The mask needs a power-of-two granule G: 2G+1 bytes become 3G, and 0 becomes G.
	return size == 0 ? VObjectArena::kGranule : ( size + VObjectArena::kGranule - 1 ) & ~( VObjectArena::kGranule - 1 );
}

// A region aligned to its own size, so that the kernel can back it with one huge page.
uint8_t *ArenaMapRegion() {
	// Twice the size always contains an aligned region. For size R and a start at 1.25R, the
	// region is 2R to 3R; 0.75R before it and 0.25R after it are unmapped.
	const size_t span = VObjectArena::kRegionSize * 2;
	void		*mapped = mmap( nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0 );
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
#ifdef VGE_ARENA_GLOBAL_ONLY
	( void )size;
	return false;
#else
	return size <= VObjectArena::kLargest;
#endif
}

} // namespace

void *VObjectArena::Allocate( size_t size ) {
	if ( !ArenaTakes( size ) ) {
		return ::operator new( size, std::nothrow );
	}
	const size_t	 rounded = ArenaRoundedSize( size );
	ArenaState		&arena = ArenaInstance();
	VMutexLock		 hold( arena.lock );
	// A reference, so that taking a block updates the list itself; a block of 3 granules uses
	// index 2.
	ArenaFreeBlock *&head = arena.freeBlocks[rounded / kGranule - 1];
	void			*block = head;
	if ( head != nullptr ) {
		head = head->next;
	} else {
		// Both pointers start null, so the first request also maps a region here.
		if ( size_t( arena.bumpEnd - arena.bump ) < rounded ) {
			// the rest of the old region stays unused: it is smaller than this block
			uint8_t *region = ArenaMapRegion();
			if ( region == nullptr ) {
				return nullptr;
			}
			arena.reserved += kRegionSize;
			arena.bump = region;
			arena.bumpEnd = region + kRegionSize;
		}
		block = arena.bump;
		arena.bump += rounded;
	}
	arena.used += rounded;
	return block;
}

void VObjectArena::Free( void *memory, size_t size ) {
	if ( memory == nullptr ) {
		return;
	}
	// The size must match the one given to Allocate: it alone selects the heap or the list.
	if ( !ArenaTakes( size ) ) {
		::operator delete( memory );
		return;
	}
	const size_t	 rounded = ArenaRoundedSize( size );
	ArenaState		&arena = ArenaInstance();
	VMutexLock		 hold( arena.lock );
	ArenaFreeBlock	*block = static_cast<ArenaFreeBlock *>( memory );
	ArenaFreeBlock *&head = arena.freeBlocks[rounded / kGranule - 1];
	block->next = head;
	head = block;
	arena.used -= rounded;
}

uint64_t VObjectArena::GetUsedBytes() {
	return ArenaInstance().used.load();
}

uint64_t VObjectArena::GetReservedBytes() {
	return ArenaInstance().reserved.load();
}

} // namespace VGE
