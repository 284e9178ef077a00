#pragma once
// Posted when a transform object leaves its parent. The body leaves its physics scene when the
// world is done with the event and the payload goes, at the start of the next update, not at
// the moment of removal.
#include "vcore/events/veventdata.h"
#include "vcore/refs/vweakref.h"

namespace VGE {

class VTransformObj;

// clang-format off
class VEvent_TransformPhysicsRemove : public VEventData {
public:
	explicit				VEvent_TransformPhysicsRemove( VWeakRef<VTransformObj> object );
							~VEvent_TransformPhysicsRemove() override;  // RemoveFromScene of a live object still out of any tree

	VWeakRef<VTransformObj>	object;
};
// clang-format on

} // namespace VGE
