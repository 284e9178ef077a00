#pragma once
// Payload of the world events that a world map or complex object posts about one object of its
// tree (renamed, flags changed, changed, removed, the active camera): key, owner, object, weak.
#include <utility>

#include "vcore/events/veventdata.h"
#include "vcore/refs/vweakref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

// clang-format off
template <typename M, typename O>
class VEvent_WorldChildChange : public VEventData {
public:
							VEvent_WorldChildChange( VString key, VWeakRef<M> owner, VWeakRef<O> object )
								: key( std::move( key ) ), owner( std::move( owner ) ), object( std::move( object ) ) {}
							~VEvent_WorldChildChange() override = default;

	VString					key;
	VWeakRef<M>				owner;
	VWeakRef<O>				object;
};
// clang-format on

} // namespace VGE
