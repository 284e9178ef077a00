#pragma once
// Orientation keys as an axis (x, y, z) and an angle in radians (w), with five TCB parameters
// that are kept, copied and saved unchanged. Between two keys both are turned into quaternions
// and blended as the linear rotation family blends its keys.
#include "engine/anim/vcontrollerrotationlinear.h"
#include "vcore/maths/vmathvector.h"

namespace VGE {

// clang-format off
struct VValueRotationTCB {
	float					TcbParams[5] = {};
	VVector4nrf				Value{ 0.0f, 0.0f, 0.0f, 1.0f };
};

class VControllerRotationTCB : public VKeyController<VControllerRotation, VValueRotationTCB, 70, VControllerRotationTCB> {
public:
	VGE_CLASS_ID( VControllerRotationTCB )
	using VKeyController::VKeyController;

	VQuaternionnrf			Evaluate( float time ) const override;
};
// clang-format on

} // namespace VGE
