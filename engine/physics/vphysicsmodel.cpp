#include "engine/physics/vphysicsmodel.h"

namespace VGE {

void VPhysicsModel::Write( VDataBlock &block ) const {
	block.WriteU32( type );
	block.WriteMatrix( localMatrix );
	block.WriteF32( size.x );
	block.WriteF32( size.y );
	block.WriteF32( size.z );
	block.WriteF32( skinWidth );
	block.WriteF32( spareValue );
	block.WriteU64( meshes.GetCount() );
	for ( VList<VString>::Node *node = meshes.GetFirst(); node != nullptr; node = node->next ) {
		block.WriteString( node->value );
	}
}

// Paths are read one at a time against what is left of the chunk, so an absurd count ends
// with the block failing, not with a huge allocation.
void VPhysicsModel::Read( VDataBlock &block ) {
	meshes.Clear();
	block.ReadU32( type );
	block.ReadMatrix( localMatrix );
	block.ReadF32( size.x );
	block.ReadF32( size.y );
	block.ReadF32( size.z );
	block.ReadF32( skinWidth );
	block.ReadF32( spareValue );
	uint64_t count = 0;
	if ( !block.ReadU64( count ) || count == 0 ) {
		return;
	}
	for ( uint64_t i = 0; i < count && block.IsOk(); ++i ) {
		VString path;
		if ( block.ReadString( path ) ) {
			meshes.PushBack( path );
		}
	}
}

} // namespace VGE
