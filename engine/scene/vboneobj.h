#pragma once
// A transform object that a skinned mesh binds by name; it adds nothing but its class.
#include "engine/scene/vtransformobj.h"

namespace VGE {

// clang-format off
class VBoneObj : public VTransformObj {
public:
	VGE_CLASS_ID( VBoneObj )

	explicit				VBoneObj( VWeakRef<VWorld> world );

	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override; // false unless the source is a bone
};
// clang-format on

} // namespace VGE
