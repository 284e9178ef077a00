#pragma once
// Payload of a resource that a registry added (loaded, reloaded or moved to a new key). It holds
// the object weakly: the object may be gone by the time a listener gets the event.
#include <utility>

#include "vcore/events/veventdata.h"
#include "vcore/refs/vweakref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

template <typename T>
class VEvent_WorldAdd : public VEventData {
public:
	VEvent_WorldAdd( VString key, VWeakRef<T> object ) : key( std::move( key ) ), object( std::move( object ) ) {}
	~VEvent_WorldAdd() override = default;

	const VString &GetKey() const { return key; }
	VWeakRef<T> GetObject() const { return object; }

	// clang-format off
private:
	VString					key;      // the registry key: the resource's path
	VWeakRef<T>				object;
};
// clang-format on

} // namespace VGE
