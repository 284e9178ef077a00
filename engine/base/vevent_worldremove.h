#pragma once
// Payload of a registry key whose object was replaced, moved away or destroyed. When the
// registry still knew the object, the payload carries its identity too: a listener can then
// tell the removed object from a new one made under the same key before the event arrived.
#include <utility>

#include "vcore/events/veventdata.h"
#include "vcore/refs/vweakref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

template <typename T>
class VEvent_WorldRemove : public VEventData {
public:
	explicit VEvent_WorldRemove( VString key, VWeakRef<T> object = VWeakRef<T>() )
		: key( std::move( key ) ), object( std::move( object ) ) {}
	~VEvent_WorldRemove() override = default;

	const VString &GetKey() const { return key; }
	const VWeakRef<T> &GetObject() const { return object; } // empty when the identity is not known

	// clang-format off
private:
	VString					key;
	VWeakRef<T>				object;     // keeps the identity's count block, never the object
};
// clang-format on

// Whether a removal under key, naming the removed object when it knows it, removes the object
// whose count block is held and that its holder keeps under heldKey: by identity when the
// removal names its object (one made again under the key meanwhile is another object), else by
// key.
template <typename T>
bool IsRemovalOf( const VString &key, const VWeakRef<T> &removed, const VString &heldKey, const VRefCountBlock *held ) {
	if ( removed.GetCounts() != nullptr ) {
		return removed.GetCounts() == held;
	}
	return !key.IsEmpty() && heldKey == key;
}

} // namespace VGE
