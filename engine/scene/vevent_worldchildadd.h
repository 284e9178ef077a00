#pragma once
// Payload of the world event that a world map or complex object posts when an object of its tree
// received a child: the owner's registry key, the owner, the parent and the child, all weak.
#include <utility>

#include "vcore/events/veventdata.h"
#include "vcore/refs/vweakref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

// clang-format off
template <typename M, typename O>
class VEvent_WorldChildAdd : public VEventData {
public:
							VEvent_WorldChildAdd( VString key, VWeakRef<M> owner, VWeakRef<O> object, VWeakRef<O> child )
								: key( std::move( key ) ), owner( std::move( owner ) ), object( std::move( object ) ), child( std::move( child ) ) {}
							~VEvent_WorldChildAdd() override = default;

	VString					key;
	VWeakRef<M>				owner;
	VWeakRef<O>				object;
	VWeakRef<O>				child;
};
// clang-format on

} // namespace VGE
