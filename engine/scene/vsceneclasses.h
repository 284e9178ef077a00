#pragma once
// The scene-graph classes of the world's scene-object factory: the basic object, transform,
// bone, layer and reference objects and the light chain, each keyed by its class id.
#include "engine/world/vworld_factory.h"

namespace VGE {

class VBasicObj;

// clang-format off
void						RegisterSceneObjClasses( VWorld_Factory<VBasicObj> &sceneObjs );
// clang-format on

} // namespace VGE
