#include "engine/scene/vspotlightobj.h"

namespace VGE {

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
	const VStrongRef<VSpotLightObj> other( source );
	if ( !other.IsValid() ) {
		return false;
	}
	spotPower = other->GetSpotPower();
	return true;
}

bool VSpotLightObj::Reset() {
	VOmniLightObj::Reset();
	spotPower = kDefaultSpotPower;
	return true;
}

void VSpotLightObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	VOmniLightObj::LoadBlock( id, block );
	if ( block.IsOk() && id == ChunkSpotPower ) {
		block.ReadF32( spotPower );
	}
}

void VSpotLightObj::SaveBlocks( VDataBlock &block ) {
	VOmniLightObj::SaveBlocks( block );
	if ( block.IsOk() && ShouldSaveBlock( ChunkSpotPower ) && block.BeginChunk( ChunkSpotPower ) ) {
		block.WriteF32( spotPower );
		block.EndChunk();
	}
}

} // namespace VGE
