#pragma once
// Payload of the object events that concern one scene object: renamed, flags changed, changed,
// removed (then the object is the removed child). The reference is weak: a listener that runs
// after the object died finds it empty.
#include <utility>

#include "vcore/events/veventdata.h"
#include "vcore/refs/vweakref.h"

namespace VGE {

template <typename T>
class VEvent_Obj : public VEventData {
public:
	explicit VEvent_Obj( VWeakRef<T> object ) : object( std::move( object ) ) {}
	~VEvent_Obj() override = default;

	VStrongRef<T> GetObj() const { return object.Lock(); } // empty once the object is gone
	const VWeakRef<T> &GetObjRef() const { return object; }

	VWeakRef<T> object;
};

} // namespace VGE
