#pragma once
// A three-float vector whose keys carry five TCB parameters shared by the components; the
// parameters are kept unchanged and the value runs in straight lines, as in the linear family.
#include "engine/anim/vkeycontroller.h"

namespace VGE {

// clang-format off
struct VValueVector3nrfTCB {
	float					TcbParams[5] = {};
	VVector3nrf				Value;
};

class VControllerVector3nrfTCB : public VKeyController<VControllerVector3nrf, VValueVector3nrfTCB, 100, VControllerVector3nrfTCB> {
public:
	VGE_CLASS_ID( VControllerVector3nrfTCB )
	using VKeyController::VKeyController;

	VVector3nrf				Evaluate( float time ) const override;
};
// clang-format on

VGE_SUFFIXED_CONTROLLER( VControllerVector3nrfTCB_Translate, VControllerVector3nrfTCB );
VGE_SUFFIXED_CONTROLLER( VControllerVector3nrfTCB_Scale, VControllerVector3nrfTCB );

} // namespace VGE
