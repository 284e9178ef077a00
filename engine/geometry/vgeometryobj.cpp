/*
 * Joins a transform object and a mesh into one scene object, adding geometry flags and a
 * tessellation factor. Copying, resetting, loading and saving run the transform base first and
 * then treat the geometry's own data. Mesh changes reach the transform side as a stale mark on the
 * local box, which ResetBounds fills from the mesh. Where the object's lock and the mesh's lock
 * are held together, as in picking, the object's is taken first.
 */
#include "engine/geometry/vgeometryobj.h"

#include <utility>

#include "vcore/geometry/vgeometry.h"
#include "vcore/locks/vmutexlock.h"

namespace VGE {

VGeometryObj::VGeometryObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VTransformObj( world ), VMeshObj( world ) {
}

VGeometryObj::~VGeometryObj() = default;

uint32_t VGeometryObj::GetGeometryFlags() {
	return GetLocked( geometryFlags );
}

// Adds bits to those already set: 0x5 with mask 0x2 gives 0x7. The notification goes out under the
// lock, even when no bit changed.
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

// Marks the object's box stale without computing it; localBounds keeps its old value until
// ResetBounds runs.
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
	// A source that is no geometry is noticed only here, after the transform part has been copied,
	// so false does not mean that nothing changed.
	if ( !other.IsValid() ) {
		return false;
	}
	if ( other.Get() != this ) {
		VMutexLock holdSource( other->GetLock() );
		geometryFlags = other->geometryFlags;
		tessellationFactor = other->tessellationFactor;
	}
	VMutexLock holdMesh( GetMeshLock() );
	// Null options count as no flags; otherwise only the CopyDuplicateArrays bit is passed on.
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
		// The mesh is read from the file directly rather than through the block, so a failure has
		// to be reported to the block by hand.
		if ( !LoadMeshData( block.GetFile() ) ) {
			block.Fail();
		}
	} else if ( id == ChunkTessellation ) {
		block.ReadVector4( tessellationFactor );
	}
}

// LoadBlock picks chunks by id and may meet them in any order, so work that needs the finished
// mesh waits until the end.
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

VSceneGeometry *VGeometryObj::GetSceneGeometry() {
	return this;
}

bool VGeometryObj::IsListed() {
	return false;
}

bool VGeometryObj::IsTransparent() {
	return false;
}

// The mesh's triangles carried into the pick's clip space, where the rectangle is the cube from
// -1 to 1; without a triangle array the vertices are taken three by three.
bool VGeometryObj::HitsPickCube( const VMatrixT4nrf &viewProjection ) {
	VMatrixT4nrf combined;
	// Combining the matrices once takes each vertex from object space to clip space in a single
	// transform.
	viewProjection.Multiply( combined, GetWorldMatrix() );
	VMutexLock holdObject( GetLock() );
	VMutexLock holdMesh( GetMeshLock() );
	const VMeshObj::FloatArray positions = GetPositions();
	if ( !positions.IsValid() ) {
		return false;
	}
	const uint64_t vertexCount = GetVertexCount();
	const VMeshObj::IndexArray triangles = GetTriangles();
	// Without indices, 10 vertices make 3 triangles and the last vertex is left over.
	const uint64_t triangleCount = triangles.IsValid() ? GetTriangleCount() : vertexCount / 3;
	// Reads the floats as packed x, y, z, so point i starts at float 3 * i; this relies on
	// VVector3nrf being exactly three floats.
	const VVector3nrf *points = reinterpret_cast<const VVector3nrf *>( positions.Get() );
	const VVector3nrf centre( 0.0f, 0.0f, 0.0f ), half( 1.0f, 1.0f, 1.0f );
	for ( uint64_t t = 0; t < triangleCount; ++t ) {
		VVector3nrf corners[3];
		bool valid = true;
		for ( uint64_t k = 0; k < 3; ++k ) {
			const uint64_t index = triangles.IsValid() ? triangles.Get()[t * 3 + k] : t * 3 + k;
			// One index at or past the vertex count rules out the whole triangle: valid stays
			// false for its remaining corners, and the loop goes on to the next triangle.
			valid = valid && index < vertexCount;
			if ( valid ) {
				combined.TransformCoord( corners[k], points[index] );
			}
		}
		if ( valid && TriangleOverlapsBox( centre, half, corners[0], corners[1], corners[2] ) ) {
			return true;
		}
	}
	return false;
}

void VGeometryObj::BindInstanceBones() {
	BindBones( Self() );
}

void BindGeometryBones( VStrongRef<VBasicObj> object ) {
	const VStrongRef<VGeometryObj> geometry( object );
	if ( !geometry.IsValid() ) {
		return;
	}
	// The object reference is given away here, while geometry still holds its own and keeps the
	// object alive during the call.
	geometry->BindBones( std::move( object ) );
}

} // namespace VGE
