#pragma once
// The linear rotation keys with a corrected blend that follows the arc between two keys more
// closely (a cubic correction of the segment position, no trigonometry).
#include "engine/anim/vcontrollerrotationlinear.h"

namespace VGE {

// clang-format off
class VControllerRotationBezier : public VKeyController<VControllerRotation, VQuaternion<float>, 60, VControllerRotationBezier> {
public:
	VGE_CLASS_ID( VControllerRotationBezier )
	using VKeyController::VKeyController;

	VQuaternionnrf			Evaluate( float time ) const override;
};
// clang-format on

} // namespace VGE
