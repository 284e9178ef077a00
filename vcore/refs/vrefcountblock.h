#pragma once
// The count block shared by every counted reference to one target.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "vcore/refs/vobjectarena.h"

namespace VGE {

// {strong, weak}: strong counts the strong references; weak counts the weak references plus
// one unit that all strong references hold together. The block is freed when weak reaches 0,
// so it may outlive its target but never the reverse.
//
// A shared block heads one arena allocation together with its target (at kSharedOffset): the
// target's destructor runs when strong reaches 0, and the memory of both goes when weak does.
// clang-format off
class VRefCountBlock {
public:
	static constexpr size_t	kSharedOffset = 16;       // from a shared block to its target

	static VRefCountBlock *	Create();                 // a new block {1, 1}, or null when memory ran out
	static void *			CreateShared( size_t targetSize ); // memory for a target behind a new shared block {1, 1}; null when out of memory
	static VRefCountBlock *	OfShared( void *target ); // the shared block in front of memory CreateShared gave

	void					AddStrong();              // +1 strong
	void					AddWeak();                // +1 weak
	bool					TryAddStrong();           // +1 strong unless it already reached 0
	bool					ReleaseStrong();          // -1 strong; true when the caller must now destroy the target (and, for a shared block, then ReleaseWeak)
	void					ReleaseWeak();            // -1 weak; frees this block (a shared one with its target's memory) at 0
	bool					IsShared() const;
	bool					TakeFirstOwner();         // true once for a shared block: the first owner adopts the strong unit it was made with

	int32_t					GetStrong() const;
	int32_t					GetWeak() const;

private:
							VRefCountBlock() = default;

	enum : uint32_t { AwaitingOwner = 0x80000000u };

	std::atomic<int32_t>	strong{ 1 };
	std::atomic<int32_t>	weak{ 1 };
	std::atomic<uint32_t>	shared{ 0 };              // bytes of the shared allocation, and AwaitingOwner; 0 for a block of its own
};
// clang-format on

static_assert( sizeof( VRefCountBlock ) <= VRefCountBlock::kSharedOffset, "a shared block fits in front of its target" );

inline VRefCountBlock *VRefCountBlock::Create() {
	return new ( std::nothrow ) VRefCountBlock();
}

inline void *VRefCountBlock::CreateShared( size_t targetSize ) {
	if ( targetSize >= AwaitingOwner - kSharedOffset ) {
		return nullptr;
	}
	const size_t total = kSharedOffset + targetSize;
	void *memory = VObjectArena::Allocate( total );
	if ( memory == nullptr ) {
		return nullptr;
	}
	VRefCountBlock *block = new ( memory ) VRefCountBlock();
	block->shared.store( static_cast<uint32_t>( total ) | AwaitingOwner );
	return static_cast<uint8_t *>( memory ) + kSharedOffset;
}

inline VRefCountBlock *VRefCountBlock::OfShared( void *target ) {
	return reinterpret_cast<VRefCountBlock *>( static_cast<uint8_t *>( target ) - kSharedOffset );
}

inline bool VRefCountBlock::IsShared() const {
	return shared.load( std::memory_order_relaxed ) != 0;
}

inline bool VRefCountBlock::TakeFirstOwner() {
	uint32_t seen = shared.load();
	while ( ( seen & AwaitingOwner ) != 0 ) {
		if ( shared.compare_exchange_weak( seen, seen & ~AwaitingOwner ) ) {
			return true;
		}
	}
	return false;
}

inline void VRefCountBlock::AddStrong() {
	strong.fetch_add( 1 );
}

inline void VRefCountBlock::AddWeak() {
	weak.fetch_add( 1 );
}

// A count of 0 is never brought back to 1: a target whose last strong reference is gone is
// never handed out again, even while its destructor still runs on another thread.
inline bool VRefCountBlock::TryAddStrong() {
	int32_t seen = strong.load();
	while ( seen != 0 ) {
		if ( strong.compare_exchange_weak( seen, seen + 1 ) ) {
			return true;
		}
	}
	return false;
}

// A block of its own can be gone when this returns true; the caller destroys the target
// afterwards. A shared block keeps the strong references' weak unit, so the target's memory
// stays until the caller has destroyed it and released that unit.
inline bool VRefCountBlock::ReleaseStrong() {
	if ( strong.fetch_sub( 1 ) != 1 ) {
		return false;
	}
	if ( !IsShared() ) {
		ReleaseWeak();
	}
	return true;
}

inline void VRefCountBlock::ReleaseWeak() {
	if ( weak.fetch_sub( 1 ) != 1 ) {
		return;
	}
	const uint32_t sharedSize = shared.load() & ~AwaitingOwner;
	if ( sharedSize == 0 ) {
		delete this;
	} else {
		this->~VRefCountBlock();
		VObjectArena::Free( this, sharedSize );
	}
}

inline int32_t VRefCountBlock::GetStrong() const {
	return strong.load();
}

inline int32_t VRefCountBlock::GetWeak() const {
	return weak.load();
}

} // namespace VGE
