#pragma once
// The PhysX back end's entry of the application's physics table: the test that the SDK's
// libraries load on this machine, and the function that makes the back end.
#include <PxPhysicsAPI.h>

namespace VGE {
class VPhysicsInterface;
}

namespace VPhysX {

// clang-format off
bool						TestPInterface();          // the SDK's libraries load; each is loaded once per process
VGE::VPhysicsInterface *	CreatePInterface();        // a new back end; null when memory is exhausted

// Replaces how the test loads a library (null: the layer's loader); libraries count as not
// loaded again.
void						SetRuntimeLibraryLoader( physx::PxRuntimeLibraryLoader loader );
// clang-format on

} // namespace VPhysX
