#include "engine/scene/vlayerobj.h"

#include "vcore/vmutexlock.h"

namespace VGE {

VLayerObj::VLayerObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VTransformObj( world ) {
}

bool VLayerObj::CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) {
	if ( !VTransformObj::CopyFrom( options, source ) ) {
		return false;
	}
	const VStrongRef<VLayerObj> other( source );
	if ( !other.IsValid() ) {
		return false;
	}
	VMutexLock holdSource( other->GetLock() );
	layerWord = other->layerWord;
	return true;
}

bool VLayerObj::Reset() {
	VTransformObj::Reset();
	layerWord = 0;
	return true;
}

void VLayerObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	VTransformObj::LoadBlock( id, block );
	if ( block.IsOk() && id == ChunkLayer ) {
		block.ReadU32( layerWord );
	}
}

void VLayerObj::SaveBlocks( VDataBlock &block ) {
	VTransformObj::SaveBlocks( block );
	if ( block.IsOk() && ShouldSaveBlock( ChunkLayer ) && block.BeginChunk( ChunkLayer ) ) {
		block.WriteU32( layerWord );
		block.EndChunk();
	}
}

} // namespace VGE
