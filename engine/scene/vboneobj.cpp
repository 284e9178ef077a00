#include "engine/scene/vboneobj.h"

namespace VGE {

VBoneObj::VBoneObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VTransformObj( world ) {
}

// A plain transform copied into a bone leaves its data in the bone, yet reports failure.
bool VBoneObj::CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) {
	const bool copied = VTransformObj::CopyFrom( options, source );
	return copied && VStrongRef<VBoneObj>( source ).IsValid();
}

} // namespace VGE
