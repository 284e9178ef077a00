#pragma once
// A three-float vector by Bezier segments: every field of the scalar Bezier key is a vector
// here, and each component follows its own curve with its own handles.
#include "engine/anim/vkeycontroller.h"

namespace VGE {

// clang-format off
struct VValueVector3nrfBezier {
	VVector3nrf				InSlope;
	VVector3nrf				OutSlope;
	VVector3nrf				InLength;
	VVector3nrf				OutLength;
	VVector3nrf				Value;
};

class VControllerVector3nrfBezier : public VKeyController<VControllerVector3nrf, VValueVector3nrfBezier, 90, VControllerVector3nrfBezier> {
public:
	VGE_CLASS_ID( VControllerVector3nrfBezier )
	using VKeyController::VKeyController;

	VVector3nrf				Evaluate( float time ) const override;
};
// clang-format on

VGE_SUFFIXED_CONTROLLER( VControllerVector3nrfBezier_Translate, VControllerVector3nrfBezier );
VGE_SUFFIXED_CONTROLLER( VControllerVector3nrfBezier_Scale, VControllerVector3nrfBezier );

} // namespace VGE
