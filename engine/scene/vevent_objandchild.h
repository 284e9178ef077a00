#pragma once
// Payload of the child-added object event: the parent and the child it gained.
#include <utility>

#include <new>

#include "engine/scene/vevent_obj.h"
#include "vcore/events/veventdata.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"

namespace VGE {

template <typename T>
class VEvent_ObjAndChild : public VEventData {
public:
	VEvent_ObjAndChild( VWeakRef<T> object, VWeakRef<T> child ) : object( std::move( object ) ), child( std::move( child ) ) {}
	~VEvent_ObjAndChild() override = default;

	VStrongRef<T> GetObj() const { return object.Lock(); }
	VStrongRef<T> GetChild() const { return child.Lock(); }

	// clang-format off
	VWeakRef<T>				object;   // the parent
	VWeakRef<T>				child;
};
// clang-format on

// The payload of an object's child-added event (with the child) or of its other object events
// (without); empty when memory ran out.
template <typename T>
VStrongRef<VEventData> MakeObjEventPayload( bool childAdded, const VWeakRef<T> &object, const VWeakRef<T> &child ) {
	if ( childAdded ) {
		return VStrongRef<VEventData>( new ( std::nothrow ) VEvent_ObjAndChild<T>( object, child ) );
	}
	return VStrongRef<VEventData>( new ( std::nothrow ) VEvent_Obj<T>( object ) );
}

} // namespace VGE
