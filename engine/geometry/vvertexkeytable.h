#pragma once
// Numbers 64-bit vertex keys in the order they are first seen: the smoothing sites of the
// normal and tangent passes and the welded vertices of Weld. Open addressing over a table that
// doubles at half load; the keys are CRC values, so their low bits spread well on their own.
#include <cstdint>
#include <memory>
#include <new>

namespace VGE {

class VVertexKeyTable {
public:
	static constexpr uint32_t kNotFound = 0xFFFFFFFFu;

	// clang-format off
							VVertexKeyTable() = default;
							VVertexKeyTable( const VVertexKeyTable & ) = delete;
	VVertexKeyTable &		operator=( const VVertexKeyTable & ) = delete;

	bool					Reserve( uint64_t keys );                 // room for this many keys without growing; false when memory ran out
	uint32_t				FindOrAdd( uint64_t key, uint32_t value, bool &added ); // the stored value, or value when new; kNotFound when memory ran out
	uint32_t				Find( uint64_t key ) const;               // kNotFound when absent

	// clang-format on
	uint64_t GetCount() const { return count; }

	// clang-format off
private:
	struct Slot {
		uint64_t			key;
		uint32_t			value;                                    // kNotFound marks an empty slot
	};

	bool					Grow( uint64_t capacity );

	std::unique_ptr<Slot[]>	slots;
	uint64_t				mask = 0;
	uint64_t				count = 0;
};
// clang-format on

// ---------------------------------------------------------------------------------------------

inline bool VVertexKeyTable::Reserve( uint64_t keys ) {
	uint64_t capacity = 16;
	while ( capacity < keys * 2 ) {
		capacity *= 2;
	}
	return capacity <= mask + 1 && slots != nullptr ? true : Grow( capacity );
}

inline bool VVertexKeyTable::Grow( uint64_t capacity ) {
	std::unique_ptr<Slot[]> fresh( new ( std::nothrow ) Slot[capacity] );
	if ( fresh == nullptr ) {
		return false;
	}
	for ( uint64_t i = 0; i < capacity; ++i ) {
		fresh[i].value = kNotFound;
	}
	const uint64_t freshMask = capacity - 1;
	if ( slots != nullptr ) {
		for ( uint64_t i = 0; i <= mask; ++i ) {
			if ( slots[i].value != kNotFound ) {
				uint64_t at = slots[i].key & freshMask;
				while ( fresh[at].value != kNotFound ) {
					at = ( at + 1 ) & freshMask;
				}
				fresh[at] = slots[i];
			}
		}
	}
	slots = std::move( fresh );
	mask = freshMask;
	return true;
}

inline uint32_t VVertexKeyTable::FindOrAdd( uint64_t key, uint32_t value, bool &added ) {
	added = false;
	if ( slots == nullptr || ( count + 1 ) * 2 > mask + 1 ) {
		if ( !Grow( slots == nullptr ? 16 : ( mask + 1 ) * 2 ) ) {
			return kNotFound;
		}
	}
	uint64_t at = key & mask;
	while ( slots[at].value != kNotFound ) {
		if ( slots[at].key == key ) {
			return slots[at].value;
		}
		at = ( at + 1 ) & mask;
	}
	slots[at].key = key;
	slots[at].value = value;
	++count;
	added = true;
	return value;
}

inline uint32_t VVertexKeyTable::Find( uint64_t key ) const {
	if ( slots == nullptr ) {
		return kNotFound;
	}
	uint64_t at = key & mask;
	while ( slots[at].value != kNotFound ) {
		if ( slots[at].key == key ) {
			return slots[at].value;
		}
		at = ( at + 1 ) & mask;
	}
	return kNotFound;
}

} // namespace VGE
