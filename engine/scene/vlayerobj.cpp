/*
 * Carries one extra word through the transform object's copy, reset, load and save; each override
 * runs the base step first and then handles layerWord.
 */
#include "engine/scene/vlayerobj.h"

namespace VGE {

VLayerObj::VLayerObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VTransformObj( world ) {
}

bool VLayerObj::CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) {
	if ( !VTransformObj::CopyFrom( options, source ) ) {
		return false;
	}
	return CopyLevel<VLayerObj>( source, [this]( const VLayerObj &other ) { layerWord = other.layerWord; } );
}

bool VLayerObj::Reset() {
	VTransformObj::Reset();
	layerWord = 0;
	return true;
}

void VLayerObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	VTransformObj::LoadBlock( id, block );
	// Other chunk ids leave the word as it was, so a file without this chunk keeps the current
	// value.
	if ( block.IsOk() && id == ChunkLayer ) {
		block.ReadU32( layerWord );
	}
}

void VLayerObj::SaveBlocks( VDataBlock &block ) {
	VTransformObj::SaveBlocks( block );
	SaveValueChunk( block, ChunkLayer, layerWord );
}

} // namespace VGE
