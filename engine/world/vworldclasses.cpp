#include "engine/world/vworldclasses.h"

#include "engine/anim/vanimclasses.h"
#include "engine/geometry/vgeometryobj.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/geometry/vparticlegeometryobj.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/scene/vcontrollerlink_transform.h"
#include "engine/scene/vmapclasses.h"
#include "engine/scene/vsceneclasses.h"

namespace VGE {

// Each table lists the classes of its family that the engine has; a class is registered here
// when it is written (scene objects and controllers by class id, links by type number).

void RegisterSceneGraphClasses( VWorld_Factory<VBasicObj> &sceneObjs ) {
	RegisterSceneObjClasses( sceneObjs );
	RegisterMapObjClasses( sceneObjs );
}

void RegisterGeometryClasses( VWorld_Factory<VBasicObj> &sceneObjs ) {
	sceneObjs.Register( VGeometryObj::ClassId(), &VWorld_Factory<VBasicObj>::Make<VGeometryObj> );
	sceneObjs.Register( VMGeometryObj::ClassId(), &VWorld_Factory<VBasicObj>::Make<VMGeometryObj> );
	sceneObjs.Register( VParticleGeometryObj::ClassId(), &VWorld_Factory<VBasicObj>::Make<VParticleGeometryObj> );
	sceneObjs.Register( VPathfindingGeometryObj::ClassId(), &VWorld_Factory<VBasicObj>::Make<VPathfindingGeometryObj> );
}

void RegisterAnimationClasses( VWorld_Factory<VController> &controllers, VWorld_Factory<VControllerLink> &links ) {
	RegisterControllerClasses( controllers, links );
	// the root link sets a scene transform object's matrix, so it lives with the scene objects
	links.Register(
		VControllerLink_Transform::TypeId, &VWorld_Factory<VControllerLink>::Make<VControllerLink_Transform, VStrongRef<VController>> );
}

} // namespace VGE
