#pragma once
// The scene-object classes of world maps' own files: the camera and the complex object (a copy
// when the factory makes it), each keyed by its class id.
#include "engine/world/vworld_factory.h"

namespace VGE {

class VBasicObj;

// clang-format off
void						RegisterMapObjClasses( VWorld_Factory<VBasicObj> &sceneObjs );
// clang-format on

} // namespace VGE
