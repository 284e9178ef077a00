#pragma once
// The count block shared by every counted reference to one target.
#include <atomic>
#include <cstdint>
#include <new>

namespace VGE {

// {strong, weak}: strong counts the strong references; weak counts the weak references plus
// one unit that all strong references hold together. The block is freed when weak reaches 0,
// so it may outlive its target but never the reverse.
class VRefCountBlock {
public:
	static VRefCountBlock *	Create();                 // a new block {1, 1}, or null when memory ran out

	void					AddStrong();              // +1 strong
	void					AddWeak();                // +1 weak
	bool					TryAddStrong();           // +1 strong unless it already reached 0
	bool					ReleaseStrong();          // -1 strong; true when the caller must now destroy the target
	void					ReleaseWeak();            // -1 weak; frees this block at 0

	int32_t					GetStrong() const;
	int32_t					GetWeak() const;

private:
							VRefCountBlock() = default;

	std::atomic<int32_t>	strong{ 1 };
	std::atomic<int32_t>	weak{ 1 };
};

static_assert( sizeof( VRefCountBlock ) == 8, "the count block is two 32-bit counts" );

inline VRefCountBlock *VRefCountBlock::Create() {
	return new ( std::nothrow ) VRefCountBlock();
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

// The block can be gone when this returns true; the caller destroys the target afterwards.
inline bool VRefCountBlock::ReleaseStrong() {
	if ( strong.fetch_sub( 1 ) != 1 ) {
		return false;
	}
	ReleaseWeak();
	return true;
}

inline void VRefCountBlock::ReleaseWeak() {
	if ( weak.fetch_sub( 1 ) == 1 ) {
		delete this;
	}
}

inline int32_t VRefCountBlock::GetStrong() const {
	return strong.load();
}

inline int32_t VRefCountBlock::GetWeak() const {
	return weak.load();
}

} // namespace VGE
