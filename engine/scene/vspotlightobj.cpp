/*
 * Each copy, reset, load and save step runs the omni light's version first, then handles the one
 * float added here, stored in its own chunk.
 */
#include "engine/scene/vspotlightobj.h"

namespace VGE {

// VWorld_Keeper is a virtual base, so the most derived class constructs it; initializers for it in
// base classes are then ignored.
VSpotLightObj::VSpotLightObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VOmniLightObj( world ) {
}

float VSpotLightObj::GetSpotPower() {
	return GetLocked( spotPower );
}

void VSpotLightObj::SetSpotPower( float power ) {
	SetAndNotify( spotPower, power );
}

bool VSpotLightObj::CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) {
	if ( !VOmniLightObj::CopyFrom( options, source ) ) {
		return false;
	}
	return CopyLevel<VSpotLightObj>( source, [this]( const VSpotLightObj &other ) { spotPower = other.spotPower; } );
}

bool VSpotLightObj::Reset() {
	VOmniLightObj::Reset();
	spotPower = kDefaultSpotPower;
	return true;
}

void VSpotLightObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	VOmniLightObj::LoadBlock( id, block );
	// Without this chunk nothing here touches the power, which keeps its earlier value.
	if ( block.IsOk() && id == ChunkSpotPower ) {
		block.ReadF32( spotPower );
	}
}

void VSpotLightObj::SaveBlocks( VDataBlock &block ) {
	VOmniLightObj::SaveBlocks( block );
	SaveChunk( block, ChunkSpotPower, [&] { block.WriteF32( spotPower ); } );
}

} // namespace VGE
