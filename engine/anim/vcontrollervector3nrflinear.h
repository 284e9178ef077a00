#pragma once
// A three-float vector (a whole translation or scale) by straight lines between vector keys,
// one segment position for all three components.
#include "engine/anim/vkeycontroller.h"

namespace VGE {

// clang-format off
class VControllerVector3nrfLinear : public VKeyController<VControllerVector3nrf, VVector3<float>, 80, VControllerVector3nrfLinear> {
public:
	VGE_CLASS_ID( VControllerVector3nrfLinear )
	using VKeyController::VKeyController;

	VVector3nrf				Evaluate( float time ) const override;
};
// clang-format on

VGE_SUFFIXED_CONTROLLER( VControllerVector3nrfLinear_Translate, VControllerVector3nrfLinear );
VGE_SUFFIXED_CONTROLLER( VControllerVector3nrfLinear_Scale, VControllerVector3nrfLinear );

// (1 - u) * a + u * b for each component, with u the position of time between ta and tb.
// clang-format off
VVector3nrf					LerpVector3( float time, uint32_t ta, const VVector3nrf &a, uint32_t tb, const VVector3nrf &b );
// clang-format on

} // namespace VGE
