#include "engine/geometry/vgeometryobj.h"

#include <utility>

#include "vcore/vmutexlock.h"

namespace VGE {

VGeometryObj::VGeometryObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VTransformObj( world ), VMeshObj( world ) {
}

VGeometryObj::~VGeometryObj() = default;

uint32_t VGeometryObj::GetGeometryFlags() {
	return GetLocked( geometryFlags );
}

void VGeometryObj::SetGeometryFlags( uint32_t mask ) {
	VMutexLock hold( GetLock() );
	geometryFlags |= mask;
	NotifyChanged();
}

void VGeometryObj::ClearGeometryFlags( uint32_t mask ) {
	VMutexLock hold( GetLock() );
	geometryFlags &= ~mask;
	NotifyChanged();
}

VVector4nrf VGeometryObj::GetTessellationFactor() {
	return GetLocked( tessellationFactor );
}

void VGeometryObj::SetTessellationFactor( const VVector4nrf &factor ) {
	SetAndNotify( tessellationFactor, factor );
}

void VGeometryObj::UpdateBounds() {
	VMutexLock hold( GetLock() );
	VMeshObj::UpdateBounds();
	localBoundsDirty = 1;
	MarkTransformDirty();
}

void VGeometryObj::ResetBounds() {
	localBounds = GetMeshBoundingBox();
}

bool VGeometryObj::CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) {
	if ( !VTransformObj::CopyFrom( options, source ) ) {
		return false;
	}
	const VStrongRef<VGeometryObj> other( source );
	if ( !other.IsValid() ) {
		return false;
	}
	if ( other.Get() != this ) {
		VMutexLock holdSource( other->GetLock() );
		geometryFlags = other->geometryFlags;
		tessellationFactor = other->tessellationFactor;
	}
	VMutexLock holdMesh( GetMeshLock() );
	const bool copied = CopyMeshFrom( options != nullptr ? ( *options & CopyDuplicateArrays ) : 0, *other );
	localBoundsDirty = 1;
	MarkTransformDirty();
	return copied;
}

bool VGeometryObj::Reset() {
	VTransformObj::Reset();
	geometryFlags = DefaultGeometryFlags;
	tessellationFactor = VVector4nrf( 1.0f, 1.0f, 1.0f, 1.0f );
	GetMeshBlocks().ResetData();
	return true;
}

void VGeometryObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	VTransformObj::LoadBlock( id, block );
	if ( !block.IsOk() ) {
		return;
	}
	if ( id == ChunkGeometryFlags ) {
		block.ReadU32( geometryFlags );
	} else if ( id == ChunkMesh ) {
		if ( !LoadMeshData( block.GetFile() ) ) {
			block.Fail();
		}
	} else if ( id == ChunkTessellation ) {
		block.ReadVector4( tessellationFactor );
	}
}

void VGeometryObj::OnLoadEnd( bool ok ) {
	VTransformObj::OnLoadEnd( ok );
	UpdateStreamFlags();
	RefreshRenderingObjs();
}

void VGeometryObj::SaveBlocks( VDataBlock &block ) {
	VTransformObj::SaveBlocks( block );
	SaveChunk( block, ChunkGeometryFlags, [&] { block.WriteU32( geometryFlags ); } );
	SaveChunk( block, ChunkTessellation, [&] { block.WriteVector4( tessellationFactor ); } );
	SaveChunk( block, ChunkMesh, [&] {
		if ( !SaveMeshData( block.GetFile() ) ) {
			block.Fail();
		}
	} );
}

void BindGeometryBones( VStrongRef<VBasicObj> object ) {
	const VStrongRef<VGeometryObj> geometry( object );
	if ( !geometry.IsValid() ) {
		return;
	}
	geometry->BindBones( std::move( object ) );
}

} // namespace VGE
