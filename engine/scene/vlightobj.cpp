/*
 * Adds a flag word to the transform object. The setters change only the masked bits and notify
 * while still holding the object's lock; copy, reset, load and save extend the base steps.
 */
#include "engine/scene/vlightobj.h"

#include "vcore/locks/vmutexlock.h"

namespace VGE {

VLightObj::VLightObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VTransformObj( world ) {
}

uint32_t VLightObj::GetLightFlags() {
	return GetLocked( lightFlags );
}

void VLightObj::SetLightFlags( uint32_t mask ) {
	VMutexLock hold( GetLock() );
	// Bits outside the mask survive: 0x4 with mask 0x1 gives 0x5.
	lightFlags |= mask;
	NotifyChanged();
}

void VLightObj::ClearLightFlags( uint32_t mask ) {
	VMutexLock hold( GetLock() );
	// 0x5 with mask 0x1 gives 0x4; clearing an unset bit changes nothing.
	lightFlags &= ~mask;
	NotifyChanged();
}

bool VLightObj::CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) {
	if ( !VTransformObj::CopyFrom( options, source ) ) {
		return false;
	}
	return CopyLevel<VLightObj>( source, [this]( const VLightObj &other ) { lightFlags = other.lightFlags; } );
}

bool VLightObj::Reset() {
	VTransformObj::Reset();
	lightFlags = 0;
	return true;
}

void VLightObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	VTransformObj::LoadBlock( id, block );
	if ( block.IsOk() && id == ChunkLightFlags ) {
		block.ReadU32( lightFlags );
	}
}

void VLightObj::SaveBlocks( VDataBlock &block ) {
	VTransformObj::SaveBlocks( block );
	SaveChunk( block, ChunkLightFlags, [&] { block.WriteU32( lightFlags ); } );
}

} // namespace VGE
