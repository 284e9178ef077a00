/*
 * Keeps a light's two colours and derives its world position and direction from the world matrix.
 * UpdateWorldMatrix refreshes the derived pair; until it first runs they hold their defaults.
 * Colours are saved and loaded as one chunk, while copying takes all four fields.
 */
#include "engine/scene/vdirectionallightobj.h"

#include <cmath>

namespace VGE {

VDirectionalLightObj::VDirectionalLightObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VAmbientLightObj( world ) {
}

VVector4nrf VDirectionalLightObj::GetWorldPosition() {
	return GetLocked( worldPosition );
}

VVector3nrf VDirectionalLightObj::GetWorldDirection() {
	return GetLocked( worldDirection );
}

VVector4nrf VDirectionalLightObj::GetDiffuseColor() {
	return GetLocked( diffuseColor );
}

void VDirectionalLightObj::SetDiffuseColor( const VVector4nrf &color ) {
	SetAndNotify( diffuseColor, color );
}

VVector4nrf VDirectionalLightObj::GetSpecularColor() {
	return GetLocked( specularColor );
}

void VDirectionalLightObj::SetSpecularColor( const VVector4nrf &color ) {
	SetAndNotify( specularColor, color );
}

// The position is the world translation made homogeneous; the direction is local -Z through the
// world matrix's 3x3 part (row vectors), normalised; a degenerate matrix leaves it zero.
void VDirectionalLightObj::UpdateWorldMatrix( const VMatrixT4nrf &parentMatrix ) {
	// The base must run first, because everything below reads the worldMatrix it updates.
	VBasicObj::UpdateWorldMatrix( parentMatrix );
	const VMatrixT4nrf &w = worldMatrix;
	worldPosition = VVector4nrf( w[12], w[13], w[14], w[15] );
	// A translation row of (2, 4, 6, 2) becomes (1, 2, 3, 1); with a zero w the coordinates stay
	// undivided.
	if ( w[15] != 0.0f ) {
		worldPosition.x /= w[15];
		worldPosition.y /= w[15];
		worldPosition.z /= w[15];
		worldPosition.w = 1.0f;
	} else {
		worldPosition.w = 1.0f;
	}
	// Row 2 is the image of local +Z, so its negation is the light's axis: an identity matrix
	// gives (0, 0, -1).
	VVector3nrf direction( -w[8], -w[9], -w[10] );
	const float length = direction.Length();
	// Guards the division against a zero-length axis.
	if ( length > 0.0f ) {
		direction /= length;
	}
	worldDirection = direction;
}

bool VDirectionalLightObj::CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) {
	// If the base copy fails, this level's fields stay untouched.
	if ( !VAmbientLightObj::CopyFrom( options, source ) ) {
		return false;
	}
	return CopyLevel<VDirectionalLightObj>( source, [this]( const VDirectionalLightObj &other ) {
		worldPosition = other.worldPosition;
		worldDirection = other.worldDirection;
		diffuseColor = other.diffuseColor;
		specularColor = other.specularColor;
	} );
}

bool VDirectionalLightObj::Reset() {
	VAmbientLightObj::Reset();
	worldPosition = kDefaultPosition;
	worldDirection = kDefaultDirection;
	diffuseColor = kDefaultColor;
	specularColor = kDefaultColor;
	return true;
}

void VDirectionalLightObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	VAmbientLightObj::LoadBlock( id, block );
	// The base may have failed the block, so its state is checked before reading. The read order
	// must match SaveBlocks: diffuse, then specular.
	if ( block.IsOk() && id == ChunkColors ) {
		block.ReadVector4( diffuseColor );
		block.ReadVector4( specularColor );
	}
}

void VDirectionalLightObj::SaveBlocks( VDataBlock &block ) {
	VAmbientLightObj::SaveBlocks( block );
	SaveChunk( block, ChunkColors, [&] {
		block.WriteVector4( diffuseColor );
		block.WriteVector4( specularColor );
	} );
}

} // namespace VGE
