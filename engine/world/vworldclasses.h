#pragma once
// The class tables of a world's factories, one registration function per family of classes.
// The world's constructor calls them in this order: scene objects of the scene graph, scene
// objects of the geometry family, then controllers and controller links.
#include "engine/world/vworld_factory.h"

namespace VGE {

class VBasicObj;

// clang-format off
void						RegisterSceneGraphClasses( VWorld_Factory<VBasicObj> &sceneObjs );
void						RegisterGeometryClasses( VWorld_Factory<VBasicObj> &sceneObjs );
void						RegisterAnimationClasses( VWorld_Factory<VController> &controllers, VWorld_Factory<VControllerLink> &links );
// clang-format on

} // namespace VGE
