#pragma once
// The head of the light chain: a transform object with light flags (0x1: casts shadows, read by
// the renderer). Every setter posts the change, whether the value changed or not.
#include "engine/scene/vtransformobj.h"

namespace VGE {

// clang-format off
class VLightObj : public VTransformObj {
public:
	VGE_CLASS_ID( VLightObj )

	enum : uint32_t { CastsShadows = 0x1 };
	enum : uint64_t { ChunkLightFlags = 100 };

	explicit				VLightObj( VWeakRef<VWorld> world );

	uint32_t				GetLightFlags();
	void					SetLightFlags( uint32_t mask );     // ORed in
	void					ClearLightFlags( uint32_t mask );   // cleared

	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override;
	bool					Reset() override;
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					SaveBlocks( VDataBlock &block ) override;

protected:
	uint32_t				lightFlags = 0;
};
// clang-format on

} // namespace VGE
