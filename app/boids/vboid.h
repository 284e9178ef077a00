#pragma once
// One member of the flock: its kinematic state and the reference object that shows it. The
// flock writes a boid only from the task that owns its range; the reference object is set from
// that task too, under the object's own lock.
#include "engine/scene/vrefobj.h"
#include "vcore/maths/vmathvector.h"
#include "vcore/refs/vtracker.h"
#include "vcore/refs/vweakref.h"

namespace VModBoids {

// clang-format off
class VBoid : public VGE::VTracker<VBoid> {
public:
	explicit				VBoid( VGE::VWeakRef<VGE::VRefObj> refObj );
							~VBoid();                             // the butterfly leaves the scene

	void					UpdateTransform();                    // scale by 2, then move to the position

	// clang-format on
	VGE::VVector3nrf GetVelocity() const { return heading * speed; }

	// clang-format off
	VGE::VVector3nrf		position;
	VGE::VVector3nrf		heading;                              // a unit vector once the boid has moved
	float					speed = 0.0f;
	VGE::VVector3nrf		up{ 0.0f, 0.0f, 1.0f };
	VGE::VVector3nrf		neighbourForce;                       // written by the first pass, read by the second
	VGE::VWeakRef<VGE::VRefObj> refObj;
};
// clang-format on

} // namespace VModBoids
