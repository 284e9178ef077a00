/*
 * Adds an ambient colour to the base light: copying, reset, loading and saving each run the base
 * step first and then handle the colour.
 */
#include "engine/scene/vambientlightobj.h"

namespace VGE {

VAmbientLightObj::VAmbientLightObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VLightObj( world ) {
}

VVector4nrf VAmbientLightObj::GetAmbientColor() {
	return GetLocked( ambientColor );
}

void VAmbientLightObj::SetAmbientColor( const VVector4nrf &color ) {
	SetAndNotify( ambientColor, color );
}

bool VAmbientLightObj::CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) {
	// When the base copy fails, this returns before the colour is touched.
	if ( !VLightObj::CopyFrom( options, source ) ) {
		return false;
	}
	return CopyLevel<VAmbientLightObj>( source, [this]( const VAmbientLightObj &other ) { ambientColor = other.ambientColor; } );
}

bool VAmbientLightObj::Reset() {
	VLightObj::Reset();
	ambientColor = kDefaultAmbient;
	return true;
}

void VAmbientLightObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	VLightObj::LoadBlock( id, block );
	// The base class sees each chunk first; only id 101, with the block still ok, reads the
	// colour.
	if ( block.IsOk() && id == ChunkAmbient ) {
		block.ReadVector4( ambientColor );
	}
}

void VAmbientLightObj::SaveBlocks( VDataBlock &block ) {
	VLightObj::SaveBlocks( block );
	SaveChunk( block, ChunkAmbient, [&] { block.WriteVector4( ambientColor ); } );
}

} // namespace VGE
