/*
 * Copies, resets, loads and saves one fixed vector. Copying, loading and saving run the
 * VController part first and go on to the vector only if that part succeeded.
 */
#include "engine/anim/vcontrollerstatictransform.h"

#include <utility>

namespace VGE {

VControllerStaticTransform::VControllerStaticTransform( VWeakRef<VWorld> world ) : VController( std::move( world ) ) {
}

bool VControllerStaticTransform::CopyFrom( VStrongRef<VController> source ) {
	const VControllerStaticTransform *other = dynamic_cast<const VControllerStaticTransform *>( source.Get() );
	// The cast is tested first, so a source of another class is refused before the base part is
	// copied.
	if ( other == nullptr || !VController::CopyFrom( source ) ) {
		return false;
	}
	vector = other->vector;
	return true;
}

bool VControllerStaticTransform::Reset() {
	vector = VVector3nrf();
	return true;
}

void VControllerStaticTransform::LoadBlock( uint64_t id, VDataBlock &block ) {
	VController::LoadBlock( id, block );
	if ( block.IsOk() && id == BlockStatic ) {
		// The size check leads the chain, so a chunk that ChunkHolds refuses leaves the vector as
		// it was.
		ChunkHolds( block, sizeof( vector ) ) && block.ReadF32( vector.x ) && block.ReadF32( vector.y ) && block.ReadF32( vector.z );
	}
}

void VControllerStaticTransform::SaveBlocks( VDataBlock &block ) {
	VController::SaveBlocks( block );
	if ( block.IsOk() && ShouldSaveBlock( BlockStatic ) && block.BeginChunk( BlockStatic ) ) {
		block.WriteF32( vector.x );
		block.WriteF32( vector.y );
		block.WriteF32( vector.z );
		block.EndChunk();
	}
}

} // namespace VGE
