/*
 * Registers a maker for each scene-graph class listed here, so that the factory can build an
 * object from its class id.
 */
#include "engine/scene/vsceneclasses.h"

#include "engine/scene/vbasicobj.h"
#include "engine/scene/vboneobj.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vrefobj.h"
#include "engine/scene/vspotlightobj.h"

namespace VGE {

namespace {

// Takes the id and the maker from the same type, so the two cannot be paired wrongly.
template <typename C>
void Add( VWorld_Factory<VBasicObj> &sceneObjs ) {
	sceneObjs.Register( C::ClassId(), &VWorld_Factory<VBasicObj>::Make<C> );
}

} // namespace

void RegisterSceneObjClasses( VWorld_Factory<VBasicObj> &sceneObjs ) {
	Add<VBasicObj>( sceneObjs );
	Add<VTransformObj>( sceneObjs );
	Add<VBoneObj>( sceneObjs );
	Add<VLayerObj>( sceneObjs );
	Add<VRefObj>( sceneObjs );
	Add<VLightObj>( sceneObjs );
	Add<VAmbientLightObj>( sceneObjs );
	Add<VDirectionalLightObj>( sceneObjs );
	Add<VOmniLightObj>( sceneObjs );
	Add<VSpotLightObj>( sceneObjs );
}

} // namespace VGE
