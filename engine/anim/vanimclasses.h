#pragma once
// The class tables of the animation subsystem: the 49 controller classes by class id, and the
// controller-link base by its class id followed by the 19 link types by type number.
#include "engine/base/vworld_factory.h"

namespace VGE {

void						RegisterControllerClasses( VWorld_Factory<VController> &controllers, VWorld_Factory<VControllerLink> &links );

} // namespace VGE
