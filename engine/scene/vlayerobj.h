#pragma once
// Groups other objects under one transform; the base of complex and reference objects. Its
// layer word has no meaning of its own: it is kept, copied, saved and loaded.
#include "engine/scene/vtransformobj.h"

namespace VGE {

// clang-format off
class VLayerObj : public VTransformObj {
public:
	VGE_CLASS_ID( VLayerObj )

	enum : uint64_t { ChunkLayer = 30 };

	explicit				VLayerObj( VWeakRef<VWorld> world );

	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override;
	bool					Reset() override;
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					SaveBlocks( VDataBlock &block ) override;

protected:
	uint32_t				layerWord = 0;
};
// clang-format on

} // namespace VGE
