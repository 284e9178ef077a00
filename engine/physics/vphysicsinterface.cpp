#include "engine/physics/vphysicsinterface.h"

namespace VGE {

VPhysicsInterface::~VPhysicsInterface() = default;

} // namespace VGE
