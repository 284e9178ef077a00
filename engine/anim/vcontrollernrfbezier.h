#pragma once
// One float by cubic Bezier segments whose handles each key stores: the outgoing handle of the
// segment's first key and the incoming handle of its second, each as a slope and a length that
// is a fraction of the segment's span. No tangent is derived from neighbouring keys.
#include "engine/anim/vkeycontroller.h"

namespace VGE {

// clang-format off
struct VValuenrfBezier {
	float					InSlope = 0.0f;     // added: a curve smooth through the key with slope m has InSlope -m
	float					OutSlope = 0.0f;
	float					InLength = 0.0f;
	float					OutLength = 0.0f;
	float					Value = 0.0f;
};

// The segment from (t0, va) to (t1, vb) at time: the time curve is inverted by 20 fixed
// Newton-like steps from s = 0 (a step with a zero slope leaves s as it is), and the value
// curve is read at the s they reach. All arithmetic in f32.
float						EvaluateBezierSegment( float t0, float t1, float time, float va, float vb,
												   float outSlope, float outLength, float inSlope, float inLength );

class VControllernrfBezier : public VKeyController<VControllernrf, VValuenrfBezier, 30, VControllernrfBezier> {
public:
	VGE_CLASS_ID( VControllernrfBezier )
	using VKeyController::VKeyController;

	float					Evaluate( float time ) const override;
};
// clang-format on

VGE_SUFFIXED_CONTROLLER( VControllernrfBezier_PosX, VControllernrfBezier );
VGE_SUFFIXED_CONTROLLER( VControllernrfBezier_PosY, VControllernrfBezier );
VGE_SUFFIXED_CONTROLLER( VControllernrfBezier_PosZ, VControllernrfBezier );
VGE_SUFFIXED_CONTROLLER( VControllernrfBezier_RotX, VControllernrfBezier );
VGE_SUFFIXED_CONTROLLER( VControllernrfBezier_RotY, VControllernrfBezier );
VGE_SUFFIXED_CONTROLLER( VControllernrfBezier_RotZ, VControllernrfBezier );
VGE_SUFFIXED_CONTROLLER( VControllernrfBezier_ScaleX, VControllernrfBezier );
VGE_SUFFIXED_CONTROLLER( VControllernrfBezier_ScaleY, VControllernrfBezier );
VGE_SUFFIXED_CONTROLLER( VControllernrfBezier_ScaleZ, VControllernrfBezier );

} // namespace VGE
