#pragma once
// The class tables of the animation subsystem: the 49 controller classes by class id, and the
// controller-link base by its class id followed by the link types by type number: all but the
// root transform link (type 1), which sets a scene object's matrix and is registered with the
// scene's classes by the world.
#include "engine/world/vworld_factory.h"

namespace VGE {

// clang-format off
void						RegisterControllerClasses( VWorld_Factory<VController> &controllers, VWorld_Factory<VControllerLink> &links );
// clang-format on

} // namespace VGE
