#pragma once
// The keyed channels under the transform link: a whole position (7), one position axis (8-10),
// a rotation (11), a whole scale (16) and one scale axis (17-19). Each evaluates its controller
// at the controller's TimeScale times the link time; a missing controller, or one of another
// class than the channel expects, leaves the accumulators as they are.
#include "engine/anim/vcontrollerlink_static.h"

namespace VGE {

// clang-format off
VGE_TRANSFORM_CHILD_LINK( VControllerLink_Pos, TypePos );              // position += vector value
VGE_TRANSFORM_CHILD_LINK( VControllerLink_PosX, TypePosX );            // position.x += value
// clang-format on
VGE_TRANSFORM_CHILD_LINK( VControllerLink_PosY, TypePosY );
VGE_TRANSFORM_CHILD_LINK( VControllerLink_PosZ, TypePosZ );
// clang-format off
VGE_TRANSFORM_CHILD_LINK( VControllerLink_Rotation, TypeRotation );    // rotation = Euler sum of rotation and value
VGE_TRANSFORM_CHILD_LINK( VControllerLink_Scale, TypeScale );          // scale *= vector value, per component
VGE_TRANSFORM_CHILD_LINK( VControllerLink_ScaleX, TypeScaleX );        // scale.x *= value
// clang-format on
VGE_TRANSFORM_CHILD_LINK( VControllerLink_ScaleY, TypeScaleY );
VGE_TRANSFORM_CHILD_LINK( VControllerLink_ScaleZ, TypeScaleZ );

} // namespace VGE
