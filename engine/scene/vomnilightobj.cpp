/*
 * Adds an attenuation vector and a range to the directional light and carries both through access,
 * copying, reset, loading and saving. Copy, reset, load and save each run the base class's step
 * first, then handle the two fields of this level. The setters notify; the other steps assign the
 * fields directly.
 */
#include "engine/scene/vomnilightobj.h"

namespace VGE {

VOmniLightObj::VOmniLightObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VDirectionalLightObj( world ) {
}

VVector3nrf VOmniLightObj::GetAttenuation() {
	return GetLocked( attenuation );
}

void VOmniLightObj::SetAttenuation( const VVector3nrf &value ) {
	SetAndNotify( attenuation, value );
}

float VOmniLightObj::GetRange() {
	return GetLocked( range );
}

void VOmniLightObj::SetRange( float value ) {
	SetAndNotify( range, value );
}

bool VOmniLightObj::CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) {
	if ( !VDirectionalLightObj::CopyFrom( options, source ) ) {
		return false;
	}
	return CopyLevel<VOmniLightObj>( source, [this]( const VOmniLightObj &other ) {
		attenuation = other.attenuation;
		range = other.range;
	} );
}

bool VOmniLightObj::Reset() {
	VDirectionalLightObj::Reset();
	attenuation = kDefaultAttenuation;
	range = kDefaultRange;
	return true;
}

void VOmniLightObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	VDirectionalLightObj::LoadBlock( id, block );
	// The reads must follow the write order in SaveBlocks: the vector, then the range. A block
	// that the base step failed is not read further.
	if ( block.IsOk() && id == ChunkAttenuation ) {
		block.ReadVector3( attenuation );
		block.ReadF32( range );
	}
}

void VOmniLightObj::SaveBlocks( VDataBlock &block ) {
	VDirectionalLightObj::SaveBlocks( block );
	SaveChunk( block, ChunkAttenuation, [&] {
		block.WriteVector3( attenuation );
		block.WriteF32( range );
	} );
}

} // namespace VGE
