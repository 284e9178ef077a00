#pragma once
// Payload of the child-added object event: the parent and the child it gained.
#include <utility>

#include "vcore/veventdata.h"
#include "vcore/vweakref.h"

namespace VGE {

template <typename T>
class VEvent_ObjAndChild : public VEventData {
public:
							VEvent_ObjAndChild( VWeakRef<T> object, VWeakRef<T> child )
								: object( std::move( object ) ), child( std::move( child ) ) {}
							~VEvent_ObjAndChild() override = default;

	VStrongRef<T>			GetObj() const { return object.Lock(); }
	VStrongRef<T>			GetChild() const { return child.Lock(); }

	VWeakRef<T>				object;   // the parent
	VWeakRef<T>				child;
};

} // namespace VGE
