#pragma once
// One float whose keys carry five TCB parameters besides the value. The parameters are kept,
// copied and saved unchanged; the value runs in straight lines between the keys.
#include "engine/anim/vkeycontroller.h"

namespace VGE {

// clang-format off
struct VValuenrfTCB {
	float					TcbParams[5] = {};
	float					Value = 0.0f;
};

class VControllernrfTCB : public VKeyController<VControllernrf, VValuenrfTCB, 40, VControllernrfTCB> {
public:
	VGE_CLASS_ID( VControllernrfTCB )
	using VKeyController::VKeyController;

	float					Evaluate( float time ) const override;
};
// clang-format on

VGE_SUFFIXED_CONTROLLER( VControllernrfTCB_PosX, VControllernrfTCB );
VGE_SUFFIXED_CONTROLLER( VControllernrfTCB_PosY, VControllernrfTCB );
VGE_SUFFIXED_CONTROLLER( VControllernrfTCB_PosZ, VControllernrfTCB );
VGE_SUFFIXED_CONTROLLER( VControllernrfTCB_RotX, VControllernrfTCB );
VGE_SUFFIXED_CONTROLLER( VControllernrfTCB_RotY, VControllernrfTCB );
VGE_SUFFIXED_CONTROLLER( VControllernrfTCB_RotZ, VControllernrfTCB );
VGE_SUFFIXED_CONTROLLER( VControllernrfTCB_ScaleX, VControllernrfTCB );
VGE_SUFFIXED_CONTROLLER( VControllernrfTCB_ScaleY, VControllernrfTCB );
VGE_SUFFIXED_CONTROLLER( VControllernrfTCB_ScaleZ, VControllernrfTCB );

} // namespace VGE
