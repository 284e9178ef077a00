#pragma once
// The Euler rotation link (type 12) under the transform link, and its axis children (13-15).
// It sums its children's angles and takes the sum away from the rotation accumulator: stored
// animations were made with that sign, so it stays.
#include "engine/anim/vcontrollerlink_static.h"

namespace VGE {

VGE_TRANSFORM_CHILD_LINK( VControllerLink_EulerRotation, TypeEulerRotation ); // rotation = Euler difference of rotation and children
// clang-format off
VGE_EULER_CHILD_LINK( VControllerLink_EulerRotationX, TypeEulerRotationX );   // angle x += value
// clang-format on
VGE_EULER_CHILD_LINK( VControllerLink_EulerRotationY, TypeEulerRotationY );
VGE_EULER_CHILD_LINK( VControllerLink_EulerRotationZ, TypeEulerRotationZ );

} // namespace VGE
