#pragma once
// The named animations of one scene object, in the order of their names as the engine orders
// string keys (hash, then length; equal hash and length are the same name). An object plays one
// animation or a few, so they sit in one small array: a tree would spend a whole node, larger
// than the rest of the object, on the self animation of every loaded object. No lock: the
// owning object's lock guards it.
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/anim/vanimation.h"
#include "vcore/containers/vobjbtree.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VAnimationTable {
public:
	bool Contains( const VString &name ) const { return At( name ) != nullptr; }
	// clang-format off
	VStrongRef<VAnimation>	Find( const VString &name ) const;                  // empty when absent
	bool					Insert( const VString &name, VStrongRef<VAnimation> record ); // a present name gets the new record
	bool					Remove( const VString &name );                      // false when absent

	// clang-format on
	void Clear() { entries.clear(); }
	bool IsEmpty() const { return entries.empty(); }
	// clang-format off
	template <typename F>
	void					ForEach( F visitor );                               // (record) in name order

private:
	using Order = VBTreeKeyOrder<VString>;

	struct Entry {
		VString				name;
		VStrongRef<VAnimation> record;
	};

	size_t					LowerBound( const VString &name ) const;
	const Entry *			At( const VString &name ) const;

	std::vector<Entry>		entries;
};
// clang-format on

// ---------------------------------------------------------------------------------------------

inline size_t VAnimationTable::LowerBound( const VString &name ) const {
	size_t index = 0;
	while ( index < entries.size() && Order::Less( entries[index].name, name ) ) {
		++index;
	}
	return index;
}

inline const VAnimationTable::Entry *VAnimationTable::At( const VString &name ) const {
	const size_t index = LowerBound( name );
	return index < entries.size() && Order::Equal( entries[index].name, name ) ? &entries[index] : nullptr;
}

inline VStrongRef<VAnimation> VAnimationTable::Find( const VString &name ) const {
	const Entry *entry = At( name );
	return entry != nullptr ? entry->record : VStrongRef<VAnimation>();
}

inline bool VAnimationTable::Insert( const VString &name, VStrongRef<VAnimation> record ) {
	const size_t index = LowerBound( name );
	if ( index < entries.size() && Order::Equal( entries[index].name, name ) ) {
		entries[index].record = std::move( record );
		return true;
	}
	entries.insert( entries.begin() + static_cast<std::ptrdiff_t>( index ), Entry{ name, std::move( record ) } );
	return true;
}

inline bool VAnimationTable::Remove( const VString &name ) {
	const size_t index = LowerBound( name );
	if ( index >= entries.size() || !Order::Equal( entries[index].name, name ) ) {
		return false;
	}
	entries.erase( entries.begin() + static_cast<std::ptrdiff_t>( index ) );
	return true;
}

// By index, so that a step which adds an animation to this object cannot leave an iterator
// pointing into a moved array.
template <typename F>
void VAnimationTable::ForEach( F visitor ) {
	for ( size_t index = 0; index < entries.size(); ++index ) {
		visitor( entries[index].record );
	}
}

} // namespace VGE
