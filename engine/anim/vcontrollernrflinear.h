/*
 * Declares a float track that takes its key storage, copying, loading and saving from
 * VKeyController, with key block 20, and adds the interpolation itself.
 */
#pragma once
// One float by straight lines between key values.
#include "engine/anim/vkeycontroller.h"

namespace VGE {

// clang-format off
class VControllernrfLinear : public VKeyController<VControllernrf, float, 20, VControllernrfLinear> {
public:
	VGE_CLASS_ID( VControllernrfLinear )
	using VKeyController::VKeyController;

	// Between keys at 10 and 20, time 12.5 gives 0.75 of the first value plus 0.25 of the second.
	// Time -0.5 is looked up as 4294967295, so it gets the last key's value, not the first's.
	float					Evaluate( float time ) const override;
};
// clang-format on

VGE_SUFFIXED_CONTROLLER( VControllernrfLinear_PosX, VControllernrfLinear );
VGE_SUFFIXED_CONTROLLER( VControllernrfLinear_PosY, VControllernrfLinear );
VGE_SUFFIXED_CONTROLLER( VControllernrfLinear_PosZ, VControllernrfLinear );
VGE_SUFFIXED_CONTROLLER( VControllernrfLinear_RotX, VControllernrfLinear );
VGE_SUFFIXED_CONTROLLER( VControllernrfLinear_RotY, VControllernrfLinear );
VGE_SUFFIXED_CONTROLLER( VControllernrfLinear_RotZ, VControllernrfLinear );
VGE_SUFFIXED_CONTROLLER( VControllernrfLinear_ScaleX, VControllernrfLinear );
VGE_SUFFIXED_CONTROLLER( VControllernrfLinear_ScaleY, VControllernrfLinear );
VGE_SUFFIXED_CONTROLLER( VControllernrfLinear_ScaleZ, VControllernrfLinear );

} // namespace VGE
