#pragma once
// What every keyed controller family shares: its keys in a VKeyContainer_BTree<T>, the copy
// from a controller of the same family, the key block (u64 count, then count records of the
// u32 time and the payload, in ascending time), and the choice of keys around a time.
//
// Payloads are plain runs of f32 fields whose memory image is the record written after the
// time (every build of the engine is little-endian).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "engine/anim/vcontroller.h"
#include "vcore/containers/vkeycontainer_btree.h"
#include "vcore/logs/vlog.h"

namespace VGE {

// Key counts beyond this are refused whatever the block holds.
// clang-format off
constexpr uint64_t			kMaxControllerKeys = 0xFFFFFFFu;
// clang-format on

// The key an evaluation looks up: the low 32 bits of floor(time) as a signed 64-bit integer,
// so that times in [-1, 0) look up key 4294967295. A time outside the 64-bit range (or NaN)
// looks up key 0, as the processor's own conversion answers for it.
inline uint32_t KeyTimeOf( float time ) {
	const double whole = std::floor( static_cast<double>( time ) );
	if ( !( whole >= -9223372036854775808.0 && whole < 9223372036854775808.0 ) ) {
		return 0;
	}
	return static_cast<uint32_t>( static_cast<uint64_t>( static_cast<int64_t>( whole ) ) );
}

// Reads and writes a key block of one payload type.
template <typename T>
struct VKeyBlock {
	static_assert( std::is_trivially_copyable_v<T> && sizeof( T ) % sizeof( float ) == 0, "payloads are runs of f32" );
	static constexpr uint64_t RecordSize = sizeof( uint32_t ) + sizeof( T );

	// clang-format off
	static bool				Save( VKeyContainer_BTree<T> &keys, VDataBlock &block );
	static bool				Load( VKeyContainer_BTree<T> &keys, VDataBlock &block ); // the tree must be empty
};

// The common part of a keyed family: Base is its abstract family base, Self the family class.
template <typename Base, typename T, uint64_t BlockId, typename Self>
class VKeyController : public Base, public VKeyContainer_BTree<T> {
public:
	using Keys = VKeyContainer_BTree<T>;
	using Base::Base;
	~VKeyController() override = default;

	using Base::CopyFrom;
	bool					CopyFrom( VStrongRef<VController> source ) override; // same family only
	bool					Reset() override;                                     // no keys
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					SaveBlocks( VDataBlock &block ) override;

	static constexpr uint64_t FamilyBlock = BlockId;

protected:
	// The keys an evaluation at time uses: a segment from a to b, or one key, or none.
	struct Choice {
		const typename Keys::Slot *a = nullptr;
		const typename Keys::Slot *b = nullptr;   // null: a alone holds
	};
	Choice					Choose( float time ) const;
	// clang-format on

	// The skeleton every family evaluates with: none without keys, value(payload) of a key that
	// holds alone, segment(slot a, slot b) between two keys.
	template <typename R, typename ValueOf, typename Segment>
	R EvaluateWith( float time, R none, ValueOf value, Segment segment ) const {
		const Choice keys = Choose( time );
		if ( keys.a == nullptr ) {
			return none;
		}
		if ( keys.b == nullptr ) {
			return value( keys.a->value );
		}
		return segment( *keys.a, *keys.b );
	}
};

// ---------------------------------------------------------------------------------------------

template <typename T>
bool VKeyBlock<T>::Save( VKeyContainer_BTree<T> &keys, VDataBlock &block ) {
	const uint64_t count = keys.CountEntries();
	if ( !block.WriteU64( count ) || count == 0 ) {
		return block.IsOk();
	}
	std::unique_ptr<uint8_t[]> records;
	if ( count <= SIZE_MAX / RecordSize ) {
		records.reset( new ( std::nothrow ) uint8_t[static_cast<size_t>( count * RecordSize )] );
	}
	if ( !records ) {
		block.Fail();
		return false;
	}
	uint8_t *out = records.get();
	keys.ForEach( [&out]( const uint32_t &time, T &value ) {
		std::memcpy( out, &time, sizeof( time ) );
		std::memcpy( out + sizeof( time ), &value, sizeof( T ) );
		out += RecordSize;
	} );
	return block.WriteRaw( records.get(), count * RecordSize );
}

// Every record is read before any is inserted, so a failed read leaves no keys. The count is
// checked against what is left of the chunk before anything is allocated.
template <typename T>
bool VKeyBlock<T>::Load( VKeyContainer_BTree<T> &keys, VDataBlock &block ) {
	uint64_t count = 0;
	if ( !block.ReadU64( count ) ) {
		return false;
	}
	if ( count == 0 ) {
		return true;
	}
	const uint64_t left = ChunkBytesLeft( block );
	if ( count > kMaxControllerKeys || count > left / RecordSize || count > SIZE_MAX / RecordSize ) {
		VLOG( 3, "Key count %llu does not fit the %llu bytes left of its block in file %s!", static_cast<unsigned long long>( count ),
			static_cast<unsigned long long>( left ), block.GetFileName() );
		block.Fail( VDataBlockFault::ShortRead );
		return false;
	}
	std::unique_ptr<uint8_t[]> records( new ( std::nothrow ) uint8_t[static_cast<size_t>( count * RecordSize )] );
	if ( !records ) {
		VLOG( 3, "Failed to allocate %llu keys from file %s!", static_cast<unsigned long long>( count ), block.GetFileName() );
		block.Fail();
		return false;
	}
	if ( !block.ReadRaw( records.get(), count * RecordSize ) ) {
		return false;
	}
	const uint8_t *in = records.get();
	for ( uint64_t i = 0; i < count; ++i, in += RecordSize ) {
		uint32_t time;
		T value;
		std::memcpy( &time, in, sizeof( time ) );
		std::memcpy( static_cast<void *>( &value ), in + sizeof( time ), sizeof( T ) );
		if ( !keys.Insert( time, value ) ) {
			VLOG( 3, "Failed to allocate keys from file %s!", block.GetFileName() );
			keys.Clear();
			block.Fail();
			return false;
		}
	}
	return true;
}

template <typename Base, typename T, uint64_t BlockId, typename Self>
bool VKeyController<Base, T, BlockId, Self>::CopyFrom( VStrongRef<VController> source ) {
	const Self *family = dynamic_cast<const Self *>( source.Get() );
	if ( family == nullptr || !VController::CopyFrom( source ) ) {
		return false;
	}
	Keys::operator=( *family );
	return true;
}

template <typename Base, typename T, uint64_t BlockId, typename Self>
bool VKeyController<Base, T, BlockId, Self>::Reset() {
	Keys::Clear();
	return true;
}

template <typename Base, typename T, uint64_t BlockId, typename Self>
void VKeyController<Base, T, BlockId, Self>::LoadBlock( uint64_t id, VDataBlock &block ) {
	VController::LoadBlock( id, block );
	if ( block.IsOk() && id == BlockId ) {
		Keys::Clear();
		VKeyBlock<T>::Load( *this, block );
	}
}

template <typename Base, typename T, uint64_t BlockId, typename Self>
void VKeyController<Base, T, BlockId, Self>::SaveBlocks( VDataBlock &block ) {
	VController::SaveBlocks( block );
	if ( block.IsOk() && this->ShouldSaveBlock( BlockId ) && block.BeginChunk( BlockId ) ) {
		VKeyBlock<T>::Save( *this, block );
		block.EndChunk();
	}
}

// At and after: from at; at alone: at; before and after: from before; before or after alone:
// that key; nothing: no key. Before the first key the first holds, after the last the last.
template <typename Base, typename T, uint64_t BlockId, typename Self>
typename VKeyController<Base, T, BlockId, Self>::Choice VKeyController<Base, T, BlockId, Self>::Choose( float time ) const {
	const typename Keys::Around around = Keys::FindAround( KeyTimeOf( time ) );
	Choice choice;
	choice.a = around.at != nullptr ? around.at : around.before;
	if ( choice.a != nullptr ) {
		choice.b = around.after;
	} else {
		choice.a = around.after;
	}
	return choice;
}

// Position of time in the segment from key time t0 to t1, both taken as f32.
inline float SegmentPosition( float time, uint32_t t0, uint32_t t1 ) {
	return ( time - static_cast<float>( t0 ) ) / ( static_cast<float>( t1 ) - static_cast<float>( t0 ) );
}

} // namespace VGE
