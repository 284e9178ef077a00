/*
 * Pairs two class ids with their maker functions, so the given factory can create those objects by
 * id.
 */
#include "engine/scene/vmapclasses.h"

#include "engine/scene/vcameraobj.h"
#include "engine/scene/vcomplexobj.h"

namespace VGE {

void RegisterMapObjClasses( VWorld_Factory<VBasicObj> &sceneObjs ) {
	sceneObjs.Register( VCameraObj::ClassId(), &VWorld_Factory<VBasicObj>::Make<VCameraObj> );
	sceneObjs.Register( VComplexObj::ClassId(), &VWorld_Factory<VBasicObj>::Make<VComplexObj> );
}

} // namespace VGE
