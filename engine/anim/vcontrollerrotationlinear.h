#pragma once
// Orientation keys as quaternions (x, y, z, w), blended linearly and normalised. No sign test
// is made: keys whose dot product is negative blend along the longer arc, and two opposite
// keys blend to the zero quaternion half-way, which is returned as it is.
#include "engine/anim/vkeycontroller.h"

namespace VGE {

// clang-format off
class VControllerRotationLinear : public VKeyController<VControllerRotation, VQuaternion<float>, 50, VControllerRotationLinear> {
public:
	VGE_CLASS_ID( VControllerRotationLinear )
	using VKeyController::VKeyController;

	VQuaternionnrf			Evaluate( float time ) const override;
};
// clang-format on

// Position of time between two key times; the span is taken as an unsigned difference.
inline float RotationSegmentPosition( float time, uint32_t t0, uint32_t t1 ) {
	return ( time - static_cast<float>( t0 ) ) / static_cast<float>( t1 - t0 );
}

} // namespace VGE
