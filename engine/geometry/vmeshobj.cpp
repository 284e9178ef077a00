/*
 * Holds mesh geometry as counted arrays, one per vertex stream plus a triangle array, and builds,
 * loads, saves, copies, converts and shades it. Two locks guard it: the mesh lock covers counts,
 * flags and whole operations, while the inner array lock covers just the moment an array reference
 * is swapped or taken. Setters and loads install new arrays, then refresh the stream flags where a
 * flag depends on them, then the rendering objects. Expand and Weld switch between indexed and
 * unindexed form, and the normal and tangent steps accept either within their limits. Nested
 * Blocks forwards the persistence steps to the owner.
 */
#include "engine/geometry/vmeshobj.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "engine/geometry/vvertexkeytable.h"
#include "engine/render/vrenderer.h"
#include "engine/scene/vbasicobj.h"
#include "engine/world/vworld_services.h"
#include "vcore/geometry/vgeometry.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"
#include "vcore/tasks/vtaskman.h"

namespace VGE {

// ---------------------------------------------------------------------------------------------
// Arrays

// One allocation function for every array: the byte limit (or the element limit, for the
// smoothing groups) is applied before the size is multiplied out, and the elements are zeroed
// unless the caller overwrites every one of them at once (a load).
template <typename T>
VMeshObj::Stream<T> VMeshObj::MakeStream( uint64_t elements, uint32_t components, uint64_t elementLimit, bool zeroed ) {
	Stream<T> stream;
	// The limit is counted in elements, not bytes: a stream of 3 floats is 12 bytes an element, so
	// the byte limit is divided by 12. Comparing before the allocation also keeps elements *
	// components from wrapping under the byte limit.
	const uint64_t limit = elementLimit != 0 ? elementLimit : kMaxArrayBytes / ( sizeof( T ) * components );
	if ( elements == 0 || elements > limit ) {
		return stream;
	}
	T *values = zeroed ? new ( std::nothrow ) T[elements * components]() : new ( std::nothrow ) T[elements * components];
	if ( values == nullptr ) {
		return stream;
	}
	// The element count is set only once the reference really holds the array, so a stream that
	// could not be made reports no elements and callers need just one presence test.
	stream.data.Reset( values );
	if ( stream.data.IsValid() ) {
		stream.elements = elements;
	}
	return stream;
}

// The vertex streams with their components and element limits (0: the byte limit), in the
// order their bytes enter a weld key.
template <typename F>
void VMeshObj::ForEachVertexStream( F visit ) {
	// Nine streams are visited, and Expand and Weld size their move tables for exactly that many.
	// A stream added here needs larger tables there, room in Weld's gather buffer, and its own
	// chunk and stream flag.
	visit( &Arrays::positions, 3u, uint64_t( 0 ) );
	visit( &Arrays::smoothingGroups, 1u, kMaxSmoothingGroups );
	visit( &Arrays::normals, 3u, uint64_t( 0 ) );
	visit( &Arrays::texCoords, 2u, uint64_t( 0 ) );
	visit( &Arrays::colors, 3u, uint64_t( 0 ) );
	visit( &Arrays::tangents, 3u, uint64_t( 0 ) );
	visit( &Arrays::binormals, 3u, uint64_t( 0 ) );
	visit( &Arrays::boneIndices, 4u, uint64_t( 0 ) );
	visit( &Arrays::boneWeights, 4u, uint64_t( 0 ) );
}

// The old array is released after the array lock: it may be the last reference.
template <typename T>
void VMeshObj::Install( Stream<T> Arrays::*member, Stream<T> value ) {
	VMutexLock hold( arrayLock );
	std::swap( arrays.*member, value );
	hold.Release();
}

// Hands out a counted reference under the array lock alone, so an accessor does not wait for a
// long operation that holds the mesh lock. The caller's array stays alive even when another one is
// installed right after.
template <typename T>
VStrongRef<T[]> VMeshObj::Take( Stream<T> Arrays::*member ) {
	VMutexLock hold( arrayLock );
	return ( arrays.*member ).data;
}

void VMeshObj::ReleaseArrays() {
	// Declared before the lock so that the old arrays outlive it: the swap leaves empty streams in
	// the mesh, and the references are dropped when this local goes, after the array lock is free.
	Arrays released;
	VMutexLock hold( arrayLock );
	std::swap( arrays, released );
	hold.Release();
}

// The logged method name and source position are the same for each caller, so the text passed in
// is what tells one fault from another.
void VMeshObj::LogMeshFault( const char *what ) {
	LogWrite(
		3, FormatLogLine( u"%s:%d %s Bad mesh data: %S!", LogSourceName( __FILE__ ), __LINE__, "VGE::VMeshObj::LoadMeshBlock", what ) );
}

// ---------------------------------------------------------------------------------------------
// Construction and accessors

VMeshObj::VMeshObj( VWeakRef<VWorld> world )
	: VWorld_Keeper( world ), VRenderingInterface<VMeshObj>( world, RenderingKind_Mesh ), blocks( *this ) {
}

VMeshObj::~VMeshObj() {
	UpdateRenderingObjs();
}

// Returns the flags as the last UpdateStreamFlags left them; installing an array does not change
// them by itself.
uint32_t VMeshObj::GetStreamFlags() {
	VMutexLock hold( GetMeshLock() );
	return streamFlags;
}

VBoundingBox VMeshObj::GetMeshBoundingBox() {
	VMutexLock hold( GetMeshLock() );
	return bounds;
}

// Decided by the triangle array, not by the triangle count. The normal and tangent steps ask for
// both before they read indices.
bool VMeshObj::IsIndexed() {
	VMutexLock hold( GetMeshLock() );
	return arrays.triangles.IsPresent();
}

bool VMeshObj::IsDynamic() {
	VMutexLock hold( GetMeshLock() );
	return dynamic;
}

// This is the count of indexed triangles. After Expand it is 0 although the mesh still has
// triangles, which are then implied by every three vertices in a row.
uint64_t VMeshObj::GetTriangleCount() {
	VMutexLock hold( GetMeshLock() );
	return triangleCount;
}

uint64_t VMeshObj::GetVertexCount() {
	VMutexLock hold( GetMeshLock() );
	return vertexCount;
}

VMeshObj::IndexArray VMeshObj::GetTriangles() {
	return Take( &Arrays::triangles );
}
VMeshObj::IndexArray VMeshObj::GetSmoothingGroups() {
	return Take( &Arrays::smoothingGroups );
}
VMeshObj::FloatArray VMeshObj::GetPositions() {
	return Take( &Arrays::positions );
}
VMeshObj::FloatArray VMeshObj::GetNormals() {
	return Take( &Arrays::normals );
}
VMeshObj::FloatArray VMeshObj::GetTexCoords() {
	return Take( &Arrays::texCoords );
}
VMeshObj::FloatArray VMeshObj::GetColors() {
	return Take( &Arrays::colors );
}
VMeshObj::FloatArray VMeshObj::GetTangents() {
	return Take( &Arrays::tangents );
}
VMeshObj::FloatArray VMeshObj::GetBinormals() {
	return Take( &Arrays::binormals );
}
VMeshObj::IndexArray VMeshObj::GetBoneIndices() {
	return Take( &Arrays::boneIndices );
}
VMeshObj::FloatArray VMeshObj::GetBoneWeights() {
	return Take( &Arrays::boneWeights );
}

uint64_t VMeshObj::GetBoneOffsetCount() {
	VMutexLock hold( GetMeshLock() );
	return boneOffsets.CountEntries();
}

// The matrix is copied out under the lock because the slot points into the map. When the name is
// not found, the caller's matrix is left as it was.
bool VMeshObj::FindBoneOffset( const VString &name, VMatrixT4nrf &offset ) {
	VMutexLock hold( GetMeshLock() );
	const VBoneOffsetMap::Slot *slot = boneOffsets.Search( name );
	if ( slot == nullptr ) {
		return false;
	}
	offset = slot->value;
	return true;
}

uint64_t VMeshObj::CountBatches( uint64_t triangles ) {
	// Rounds up, so a last partial batch counts as one: with a batch size of B, 0 triangles give 0
	// batches, 1 and B give 1, and B + 1 gives 2.
	return ( triangles + kTrianglesPerBatch - 1 ) / kTrianglesPerBatch;
}

// ---------------------------------------------------------------------------------------------
// Building

void VMeshObj::UpdateBounds() {
	// Callers such as SetVertices already hold this lock, so it has to let the same thread in
	// again. The same holds for UpdateStreamFlags and ResetMesh.
	VMutexLock hold( GetMeshLock() );
	if ( vertexCount == 0 || !arrays.positions.IsPresent() ) {
		bounds = VBoundingBox();
		return;
	}
	const float *p = arrays.positions.Get();
	// The box starts at vertex 0 and not at the origin, which would otherwise be drawn into it.
	// Vertices (1,5,0) and (3,2,0) give low (1,2,0) and high (3,5,0).
	VVector3nrf low( p[0], p[1], p[2] ), high = low;
	for ( uint64_t v = 1; v < vertexCount; ++v ) {
		const float *q = p + v * 3;
		low = VVector3nrf( std::min( low.x, q[0] ), std::min( low.y, q[1] ), std::min( low.z, q[2] ) );
		high = VVector3nrf( std::max( high.x, q[0] ), std::max( high.y, q[1] ), std::max( high.z, q[2] ) );
	}
	bounds.SetMinMax( low, high );
}

// The layout cache is dropped outside the hold: the layouts' destructors reach the renderer.
void VMeshObj::UpdateStreamFlags() {
	bool changed = false;
	{
		VMutexLock hold( GetMeshLock() );
		// The flags are rebuilt from nothing each time, so a removed stream loses its bit.
		// Triangles and smoothing groups have no bit here, which is why their setters skip this
		// step.
		uint32_t flags = 0;
		flags |= arrays.positions.IsPresent() ? uint32_t( Stream_Positions ) : 0u;
		flags |= arrays.normals.IsPresent() ? uint32_t( Stream_Normals ) : 0u;
		flags |= arrays.texCoords.IsPresent() ? uint32_t( Stream_TexCoords ) : 0u;
		flags |= arrays.colors.IsPresent() ? uint32_t( Stream_Colors ) : 0u;
		flags |= arrays.tangents.IsPresent() ? uint32_t( Stream_Tangents ) : 0u;
		flags |= arrays.binormals.IsPresent() ? uint32_t( Stream_Binormals ) : 0u;
		flags |= dynamic ? uint32_t( Stream_Dynamic ) : 0u;
		flags |= arrays.boneIndices.IsPresent() ? uint32_t( Stream_BoneIndices ) : 0u;
		flags |= arrays.boneWeights.IsPresent() ? uint32_t( Stream_BoneWeights ) : 0u;
		changed = flags != streamFlags;
		streamFlags = flags;
	}
	if ( changed ) {
		DropLayouts();
	}
}

void VMeshObj::RefreshRenderingObjs() {
	// The walk is given a strong reference to the mesh, so the mesh cannot go away while the walk
	// works on it.
	VWorld_Services::RunRendererWalk( GetWorldServices(), VStrongRef<VMeshObj>( LockSelf() ), &VRenderer::PrepareRenderingObjs<VMeshObj> );
}

void VMeshObj::SetVertexCount( uint64_t count ) {
	VMutexLock hold( GetMeshLock() );
	blocks.ResetData();
	// The positions start as zeros for the caller to fill. A count of 0, a count over the byte
	// limit and a failed allocation all come back as an absent stream, and the method then ends
	// without setting a count or the dynamic flag.
	Stream<float> positions = MakeStream<float>( count, 3 );
	if ( !positions.IsPresent() ) {
		blocks.ResetData();
		return;
	}
	// Set after the reset, because ResetMesh clears this flag.
	dynamic = true;
	vertexCount = count;
	Install( &Arrays::positions, std::move( positions ) );
	UpdateStreamFlags();
	RefreshRenderingObjs();
}

// The array must hold 3 * count floats, for example 12 for 4 vertices; the reference brings no
// length that could be checked here. A count of 0 or an invalid array leaves the mesh as it was.
void VMeshObj::SetVertices( uint64_t count, FloatArray positions ) {
	if ( count == 0 || !positions.IsValid() ) {
		return;
	}
	VMutexLock hold( GetMeshLock() );
	blocks.ResetData();
	// The count has to be in place before UpdateBounds below, which walks that many positions.
	vertexCount = count;
	Stream<float> stream;
	stream.data = std::move( positions );
	stream.elements = count;
	Install( &Arrays::positions, std::move( stream ) );
	UpdateBounds();
	UpdateStreamFlags();
	RefreshRenderingObjs();
}

// The vertices must be set first, since each index is compared with the current vertex count: with
// 4 vertices, 2 triangles need six indices from 0 to 3. The checks run before anything is changed,
// so a refusal keeps the old triangles. A count of 0 removes the array and makes the mesh
// unindexed.
bool VMeshObj::SetTriangles( uint64_t count, IndexArray triangles ) {
	VMutexLock hold( GetMeshLock() );
	if ( count != 0 && !triangles.IsValid() ) {
		return false;
	}
	for ( uint64_t i = 0; i < count * 3; ++i ) {
		if ( triangles.Get()[i] >= vertexCount ) {
			return false;
		}
	}
	Stream<uint32_t> stream;
	if ( count != 0 ) {
		stream.data = std::move( triangles );
		stream.elements = count;
	}
	triangleCount = count;
	Install( &Arrays::triangles, std::move( stream ) );
	RefreshRenderingObjs();
	return true;
}

// Picks the target by a pointer to member, so the streams share one install path. Positions are
// refused because they define the vertex count and belong to SetVertices. The array must hold
// vertexCount elements of the stream's own width, for example 2 floats each for texture
// coordinates and 4 for bone weights.
bool VMeshObj::SetStream( StreamFlag which, FloatArray values ) {
	Stream<float> Arrays::*member = nullptr;
	switch ( which ) {
	case Stream_Normals:
		member = &Arrays::normals;
		break;
	case Stream_TexCoords:
		member = &Arrays::texCoords;
		break;
	case Stream_Colors:
		member = &Arrays::colors;
		break;
	case Stream_Tangents:
		member = &Arrays::tangents;
		break;
	case Stream_Binormals:
		member = &Arrays::binormals;
		break;
	case Stream_BoneWeights:
		member = &Arrays::boneWeights;
		break;
	default:
		return false;
	}
	VMutexLock hold( GetMeshLock() );
	// An invalid array, or a mesh without vertices, leaves this stream empty; installing it
	// removes the old one, and that still counts as success.
	Stream<float> stream;
	if ( values.IsValid() && vertexCount != 0 ) {
		stream.data = std::move( values );
		stream.elements = vertexCount;
	}
	Install( member, std::move( stream ) );
	UpdateStreamFlags();
	RefreshRenderingObjs();
	return true;
}

bool VMeshObj::SetIndexStream( StreamFlag which, IndexArray values ) {
	// Bone indices are the one stream of integers with a stream flag, four to a vertex; smoothing
	// groups have a setter of their own.
	if ( which != Stream_BoneIndices ) {
		return false;
	}
	VMutexLock hold( GetMeshLock() );
	Stream<uint32_t> stream;
	if ( values.IsValid() && vertexCount != 0 ) {
		stream.data = std::move( values );
		stream.elements = vertexCount;
	}
	Install( &Arrays::boneIndices, std::move( stream ) );
	UpdateStreamFlags();
	RefreshRenderingObjs();
	return true;
}

// Takes one group number per vertex. Group 0 means flat to SpreadFaceVectors. Normals already in
// the mesh do not follow the new groups until ComputeNormals or ComputeTBN runs again.
void VMeshObj::SetSmoothingGroups( IndexArray groups ) {
	VMutexLock hold( GetMeshLock() );
	Stream<uint32_t> stream;
	if ( groups.IsValid() && vertexCount != 0 ) {
		stream.data = std::move( groups );
		stream.elements = vertexCount;
	}
	Install( &Arrays::smoothingGroups, std::move( stream ) );
	RefreshRenderingObjs();
}

void VMeshObj::SetBoneOffset( const VString &name, const VMatrixT4nrf &offset ) {
	// Changes the offsets alone; the bindings keep the matrices they were made with until
	// BindBones runs again.
	VMutexLock hold( GetMeshLock() );
	boneOffsets.Insert( name, offset );
}

// ---------------------------------------------------------------------------------------------
// Persistence

bool VMeshObj::ResetMesh() {
	VMutexLock hold( GetMeshLock() );
	dynamic = false;
	bounds = VBoundingBox();
	triangleCount = 0;
	vertexCount = 0;
	// The arrays go before the flags are rebuilt, since UpdateStreamFlags looks at which arrays
	// are present. The mesh lock is held throughout, so a reader that takes it never meets zero
	// counts beside old arrays.
	ReleaseArrays();
	boneBindings.Clear();
	UpdateStreamFlags();
	RefreshRenderingObjs();
	return true;
}

// The source's values are taken under its lock, then the arrays are shared or duplicated.
bool VMeshObj::CopyMeshFrom( uint32_t flags, VMeshObj &source ) {
	VMutexLock hold( GetMeshLock() );
	// Copying a mesh onto itself skips the transfer and just refreshes the flags and rendering
	// objects.
	if ( &source != this ) {
		Arrays from;
		{
			VMutexLock holdSource( source.GetMeshLock() );
			dynamic = source.dynamic;
			bounds = source.bounds;
			triangleCount = source.triangleCount;
			vertexCount = source.vertexCount;
			boneOffsets = source.boneOffsets;
			// Only references are copied under the source's lock. They keep the arrays alive, so
			// any duplication below can run after that lock is released.
			from = source.arrays;
		}
		// The bindings belong to the bones found for the old content, so they are dropped;
		// BindBones has to run again to resolve the copied offsets.
		boneBindings.Clear();
		if ( ( flags & CopyDuplicateArrays ) != 0 ) {
			Arrays copy;
			// Copies just the elements in use, so a source array longer than its count is trimmed.
			// A stream that is absent, shorter than the count or impossible to allocate stays
			// absent in the copy. The memory is not zeroed first, because the memcpy fills it all.
			const auto duplicate = [&]( auto member, uint32_t components, uint64_t count, uint64_t limit ) {
				const auto &original = from.*member;
				if ( !original.IsPresent() || count == 0 || original.elements < count ) {
					return;
				}
				auto made = MakeStream<std::remove_reference_t<decltype( *original.Get() )>>( count, components, limit, false );
				if ( made.IsPresent() ) {
					memcpy( made.Get(), original.Get(), count * components * sizeof( *original.Get() ) );
					copy.*member = std::move( made );
				}
			};
			// The triangle array is handled on its own because it follows the triangle count,
			// while the visited streams follow the vertex count.
			duplicate( &Arrays::triangles, 3u, triangleCount, 0 );
			ForEachVertexStream(
				[&]( auto member, uint32_t components, uint64_t limit ) { duplicate( member, components, vertexCount, limit ); } );
			from = std::move( copy );
		}
		VMutexLock holdArrays( arrayLock );
		// Without the duplicate flag this installs the source's own arrays, which both meshes then
		// share. The mesh's former arrays end up in the local and are released after the array
		// lock.
		std::swap( arrays, from );
		holdArrays.Release();
	}
	UpdateStreamFlags();
	RefreshRenderingObjs();
	return true;
}

// Reads a 64-bit count and then count * components values. The count goes straight into the
// caller's triangleCount or vertexCount, so among the vertex streams the last chunk read decides,
// and CheckLoadedData compares the lengths at the end. A stream is installed only after its read
// has succeeded.
template <typename T>
bool VMeshObj::ReadStream( VDataBlock &block, Stream<T> Arrays::*member, uint32_t components, uint64_t elementLimit, uint64_t &count ) {
	const uint64_t start = block.GetFile()->Tell();
	if ( block.GetChunkEnd() < start + 8 ) {
		LogMeshFault( "a chunk too short for its count" );
		block.Fail();
		return false;
	}
	if ( !block.ReadU64( count ) ) {
		return false;
	}
	// An empty array is valid data: it removes the stream and needs no allocation.
	if ( count == 0 ) {
		Install( member, Stream<T>() );
		return true;
	}
	const uint64_t elementBytes = sizeof( T ) * components;
	const uint64_t limit = elementLimit != 0 ? elementLimit : kMaxArrayBytes / elementBytes;
	// The limit is tested before the count is multiplied below, so that a corrupt count cannot
	// wrap round the byte limit to a small size.
	if ( count > limit ) {
		LogMeshFault( "an array larger than the limit" );
		block.Fail();
		return false;
	}
	const uint64_t position = block.GetFile()->Tell();
	// A position at or past the chunk's end gives 0 instead of an unsigned wrap. With 100 bytes
	// left, 10 elements of 12 bytes need 120 and are refused before any memory is taken.
	const uint64_t left = block.GetChunkEnd() > position ? block.GetChunkEnd() - position : 0;
	if ( count * elementBytes > left ) {
		LogMeshFault( "an array longer than its chunk" );
		block.Fail();
		return false;
	}
	Stream<T> stream = MakeStream<T>( count, components, elementLimit, false );
	if ( !stream.IsPresent() ) {
		LogMeshFault( "no memory for an array" );
		block.Fail();
		return false;
	}
	if ( !block.ReadRaw( stream.Get(), count * elementBytes ) ) {
		return false;
	}
	Install( member, std::move( stream ) );
	return true;
}

void VMeshObj::LoadMeshBlock( uint64_t id, VDataBlock &block ) {
	if ( !block.IsOk() ) {
		return;
	}
	// A repeated chunk replaces what the earlier one installed, and nothing is compared between
	// chunks at this stage, so they may come in any order.
	switch ( id ) {
	case ChunkBounds:
		if ( !bounds.Load( block.GetFile() ) ) {
			block.Fail();
		}
		break;
	case ChunkTriangles:
		ReadStream( block, &Arrays::triangles, 3, 0, triangleCount );
		break;
	case ChunkSmoothingGroups:
		ReadStream( block, &Arrays::smoothingGroups, 1, kMaxSmoothingGroups, vertexCount );
		break;
	case ChunkPositions:
		ReadStream( block, &Arrays::positions, 3, 0, vertexCount );
		break;
	case ChunkNormals:
		ReadStream( block, &Arrays::normals, 3, 0, vertexCount );
		break;
	case ChunkTexCoords:
		ReadStream( block, &Arrays::texCoords, 2, 0, vertexCount );
		break;
	case ChunkColors:
		ReadStream( block, &Arrays::colors, 3, 0, vertexCount );
		break;
	case ChunkTangentFrames:
		// This chunk holds two counted arrays one after the other. The binormals are read only if
		// the tangents were, since otherwise the file would not stand at their count.
		if ( ReadStream( block, &Arrays::tangents, 3, 0, vertexCount ) ) {
			ReadStream( block, &Arrays::binormals, 3, 0, vertexCount );
		}
		break;
	case ChunkBoneOffsets: {
		// The old bindings carry matrices from the offsets about to be replaced, so both maps are
		// emptied together.
		boneBindings.Clear();
		boneOffsets.Clear();
		uint64_t entries = 0;
		if ( block.ReadU64( entries ) ) {
			// The state of the block is tested on each round, so a failed block ends the loop
			// whatever the stored count says.
			for ( uint64_t i = 0; i < entries && block.IsOk(); ++i ) {
				VString name;
				VMatrixT4nrf offset;
				if ( block.ReadString( name ) && block.ReadMatrix( offset ) ) {
					boneOffsets.Insert( name, offset );
				}
			}
		}
		// A partly read map is thrown away as a whole, so no skeleton is left with only some of
		// its bones.
		if ( !block.IsOk() ) {
			boneBindings.Clear();
			boneOffsets.Clear();
		}
		break;
	}
	case ChunkBoneIndices:
		ReadStream( block, &Arrays::boneIndices, 4, 0, vertexCount );
		break;
	case ChunkBoneWeights:
		ReadStream( block, &Arrays::boneWeights, 4, 0, vertexCount );
		break;
	default:
		// An unknown chunk is passed over without failing the load.
		block.SkipChunk();
		break;
	}
}

// What the blocks left must hang together before anyone reads it: positions for a non-zero
// vertex count, every present stream as long as the vertex count, the triangle array as long
// as the triangle count and every index below the vertex count.
bool VMeshObj::CheckLoadedData() {
	if ( vertexCount != 0 && !arrays.positions.IsPresent() ) {
		LogMeshFault( "vertices without positions" );
		return false;
	}
	// The visit cannot be left early, so the result is gathered over all streams. Longer streams
	// pass: normals read with 100 elements followed by positions with 80 leave a vertex count of
	// 80, and the 20 extra normals are not used.
	bool streamsFit = true;
	ForEachVertexStream( [&]( auto member, uint32_t, uint64_t ) {
		const auto &stream = arrays.*member;
		streamsFit = streamsFit && ( !stream.IsPresent() || stream.elements >= vertexCount );
	} );
	if ( !streamsFit ) {
		LogMeshFault( "a stream shorter than the vertex count" );
		return false;
	}
	// Without a triangle array there are no indices to test.
	if ( !arrays.triangles.IsPresent() ) {
		return true;
	}
	// This comes before the index loop, which reads 3 * triangleCount values from the array.
	if ( arrays.triangles.elements < triangleCount ) {
		LogMeshFault( "a triangle array shorter than the triangle count" );
		return false;
	}
	const uint32_t *indices = arrays.triangles.Get();
	for ( uint64_t i = 0; i < triangleCount * 3; ++i ) {
		if ( indices[i] >= vertexCount ) {
			LogMeshFault( "a triangle index beyond the vertices" );
			return false;
		}
	}
	return true;
}

void VMeshObj::OnMeshLoadEnd( bool ok ) {
	VMutexLock hold( GetMeshLock() );
	if ( ok && !CheckLoadedData() ) {
		// This step returns nothing, so the refusal is left in a member for LoadMeshData to find.
		loadRejected = true;
		ok = false;
	}
	if ( !ok ) {
		// A failed or refused load leaves a reset mesh and not the chunks that happened to be
		// read.
		ResetMesh();
		return;
	}
	// a count of 0 read after a stream leaves that stream without a meaningful element
	if ( vertexCount == 0 ) {
		// With no vertices, CheckLoadedData lets a triangle array through only when the triangle
		// count is 0, since any index would be out of range. The array kept here is therefore
		// removed by the next step.
		Arrays kept;
		kept.triangles = arrays.triangles;
		VMutexLock holdArrays( arrayLock );
		std::swap( arrays, kept );
		holdArrays.Release();
	}
	if ( triangleCount == 0 ) {
		Install( &Arrays::triangles, Stream<uint32_t>() );
	}
	UpdateStreamFlags();
	RefreshRenderingObjs();
}

bool VMeshObj::LoadMeshData( VStrongRef<VFile> file ) {
	// Held for the whole load, so that others who take the mesh lock see the mesh before or after
	// it, not between two chunks.
	VMutexLock hold( GetMeshLock() );
	loadRejected = false;
	const bool ok = blocks.Load( std::move( file ), false );
	// Both must hold: the chunks were read, and their contents passed the check in OnMeshLoadEnd.
	return ok && !loadRejected;
}

bool VMeshObj::SaveMeshData( VStrongRef<VFile> file ) {
	return blocks.Save( std::move( file ), false );
}

// Writes the layout that ReadStream expects, the count and then the raw values: 10 vertices of 3
// floats take 8 + 120 bytes. A stream shorter than the count fails the block, as the write would
// otherwise run past the array.
template <typename T>
void VMeshObj::WriteStream( VDataBlock &block, const Stream<T> &stream, uint32_t components, uint64_t count ) {
	if ( stream.elements < count ) {
		block.Fail();
		return;
	}
	block.WriteU64( count );
	block.WriteRaw( stream.Get(), count * components * sizeof( T ) );
}

void VMeshObj::SaveMeshBlocks( VDataBlock &block ) {
	VMutexLock hold( GetMeshLock() );
	// The tests run from left to right, so a chunk is begun only when all the others have passed,
	// and a begun chunk is always ended. Once the block has failed, no further chunk is started.
	const auto chunk = [&]( uint64_t id, bool condition, auto writePayload ) {
		if ( condition && block.IsOk() && blocks.ShouldSaveBlock( id ) && block.BeginChunk( id ) ) {
			writePayload();
			block.EndChunk();
		}
	};
	chunk( ChunkBounds, true, [&] {
		if ( !bounds.Save( block.GetFile() ) ) {
			block.Fail();
		}
	} );
	chunk( ChunkTriangles, triangleCount != 0 && arrays.triangles.IsPresent(),
		[&] { WriteStream( block, arrays.triangles, 3, triangleCount ); } );
	// The vertex chunks are written only along with positions, because CheckLoadedData refuses
	// vertices without them.
	if ( vertexCount == 0 || !arrays.positions.IsPresent() ) {
		return;
	}
	const Arrays &a = arrays;
	chunk( ChunkSmoothingGroups, a.smoothingGroups.IsPresent(), [&] { WriteStream( block, a.smoothingGroups, 1, vertexCount ); } );
	chunk( ChunkPositions, true, [&] { WriteStream( block, a.positions, 3, vertexCount ); } );
	chunk( ChunkNormals, a.normals.IsPresent(), [&] { WriteStream( block, a.normals, 3, vertexCount ); } );
	chunk( ChunkTexCoords, a.texCoords.IsPresent(), [&] { WriteStream( block, a.texCoords, 2, vertexCount ); } );
	chunk( ChunkColors, a.colors.IsPresent(), [&] { WriteStream( block, a.colors, 3, vertexCount ); } );
	// The two streams share a chunk that is read as a pair, so one without the other is not saved.
	chunk( ChunkTangentFrames, a.tangents.IsPresent() && a.binormals.IsPresent(), [&] {
		WriteStream( block, a.tangents, 3, vertexCount );
		WriteStream( block, a.binormals, 3, vertexCount );
	} );
	// Bone offsets, indices and weights are saved together or not at all, since skinning needs
	// both the influences of a vertex and the matrices of the bones.
	const bool skinned = a.boneIndices.IsPresent() && a.boneWeights.IsPresent();
	chunk( ChunkBoneOffsets, skinned, [&] {
		block.WriteU64( boneOffsets.CountEntries() );
		boneOffsets.ForEach( [&]( const VString &name, VMatrixT4nrf &offset ) {
			block.WriteString( name );
			block.WriteMatrix( offset );
		} );
	} );
	chunk( ChunkBoneIndices, skinned, [&] { WriteStream( block, a.boneIndices, 4, vertexCount ); } );
	chunk( ChunkBoneWeights, skinned, [&] { WriteStream( block, a.boneWeights, 4, vertexCount ); } );
}

// ---------------------------------------------------------------------------------------------
// Bones

void VMeshObj_AttachToBones( VBoneBindingMap &bindings, VStrongRef<VBasicObj> owner, const VString &name, const VMatrixT4nrf &offset ) {
	if ( !owner.IsValid() ) {
		return;
	}
	VStrongRef<VBasicObj> bone = owner->FindInComplexOwner( name );
	// A missing bone is only logged. The binding is still inserted, with its offset and an empty
	// bone reference, so whoever walks the bindings must expect a bone that cannot be reached.
	if ( !bone.IsValid() ) {
		LogWrite(
			2, FormatLogLine( u"%s:%d %s Failed to find bone %s", LogSourceName( __FILE__ ), __LINE__, "VMeshObj_AttachToBones", name ) );
	}
	VBoneBinding binding;
	binding.offset = offset;
	// The reference is weak, so a binding does not keep its bone alive.
	binding.bone = VWeakRef<VBasicObj>( bone );
	bindings.Insert( name, std::move( binding ) );
}

// The names are resolved without the mesh's lock: the look-up takes the scene objects' locks,
// and a GPU mesh's pre-registration takes its owner's lock before the mesh's. The new bindings
// replace the old ones whole, so a walk never sees a half-built map.
void VMeshObj::BindBones( VStrongRef<VBasicObj> owner ) {
	if ( !owner.IsValid() ) {
		return;
	}
	// Works on a copy of the offsets, so the mesh lock is free during the look-ups. An invalid
	// owner has already returned by now, leaving the old bindings in place.
	VBoneOffsetMap offsets;
	{
		VMutexLock hold( GetMeshLock() );
		offsets = boneOffsets;
	}
	VBoneBindingMap bindings;
	offsets.ForEach( [&]( const VString &name, VMatrixT4nrf &offset ) { VMeshObj_AttachToBones( bindings, owner, name, offset ); } );
	VMutexLock hold( GetMeshLock() );
	std::swap( boneBindings, bindings );
	// Released before the local map is destroyed, so the old bindings go away outside the mesh
	// lock.
	hold.Release();
}

void VMeshObj::ForEachBoneBinding( const BoneVisitor &visitor ) {
	// The visitor runs under the mesh lock. It should not take a scene object's lock, as the order
	// is the object's lock first and then the mesh's.
	VMutexLock hold( GetMeshLock() );
	if ( !visitor.IsSet() ) {
		return;
	}
	boneBindings.ForEach( [&]( const VString &name, VBoneBinding &binding ) { visitor( name, binding ); } );
}

// ---------------------------------------------------------------------------------------------
// Normals and tangent frames

namespace {

// The vertex of corner j of triangle t: from the triangle array of an indexed mesh, or 3t + j.
struct CornerReader {
	// Null stands for an unindexed mesh. Corner 1 of triangle 2 is then vertex 7; otherwise it is
	// the value stored at indices[7].
	const uint32_t *indices;
	uint64_t operator()( uint64_t t, uint64_t j ) const { return indices != nullptr ? indices[t * 3 + j] : t * 3 + j; }
};

VVector3nrf LoadVector( const float *values, uint64_t index ) {
	return VVector3nrf( values[index * 3], values[index * 3 + 1], values[index * 3 + 2] );
}

void StoreVector( float *values, uint64_t index, const VVector3nrf &v ) {
	values[index * 3] = v.x;
	values[index * 3 + 1] = v.y;
	values[index * 3 + 2] = v.z;
}

void AddVector( float *values, uint64_t index, const float *add ) {
	values[index * 3] += add[0];
	values[index * 3 + 1] += add[1];
	values[index * 3 + 2] += add[2];
}

// Work in batches: per-triangle work in batches of kTrianglesPerBatch, per-vertex work in
// batches of three times that. Each batch is a worker task when there is a task manager (the
// calling thread runs queued worker tasks itself until every batch is done), otherwise all run
// at once here. Batches write disjoint ranges; the done counter is all they share.
template <typename F>
void RunInBatches( const VStrongRef<VTaskMan> &tasks, uint64_t items, uint64_t batchSize, F &batch ) {
	// Rounds up, and the last batch is cut at the item count: 10 items in batches of 4 give the
	// ranges 0 to 4, 4 to 8 and 8 to 10, each without its end. With no items nothing runs.
	const uint64_t batches = ( items + batchSize - 1 ) / batchSize;
	std::atomic<int32_t> done{ 0 };
	for ( uint64_t k = 0; k < batches; ++k ) {
		const uint64_t first = k * batchSize;
		const uint64_t end = std::min( first + batchSize, items );
		// The task refers to the batch function and the counter in the caller's frames, so this
		// function must not return before every task has finished. The counter is raised last,
		// after the batch's writes, so that the waiting thread sees them.
		VTask task( [&batch, &done, first, end]() {
			batch( first, end );
			done.fetch_add( 1 );
		} );
		if ( tasks.IsValid() ) {
			tasks->AddWorkerTask( std::move( task ) );
		} else {
			task();
		}
	}
	// Running queued tasks while waiting lets the work finish even when no worker is free; the
	// thread yields only when there was nothing to run.
	while ( tasks.IsValid() && done.load() < static_cast<int32_t>( batches ) ) {
		if ( !tasks->RunWorkerTask() ) {
			std::this_thread::yield();
		}
	}
}

constexpr uint64_t kVerticesPerBatch = VMeshObj::kTrianglesPerBatch * 3;
// clang-format off
constexpr uint64_t kKeyPartitions = 8;            // by the top three bits of a key
// clang-format on
constexpr int kPartitionShift = 61;

} // namespace

// Called even after a cancelled run or a lack of memory, because a new normal or tangent array may
// already be installed and the flags must show it.
void VMeshObj::FinishProcessing() {
	UpdateStreamFlags();
	RefreshRenderingObjs();
}

// Vertices with one key (the position's bytes, and the smoothing group when the mesh has them)
// share one smoothing site; a vertex of group 0 is flat and keeps to its own triangles. Each
// corner adds its triangle's vector to its site (or to its flat vertex) in visiting order, so
// every vertex of a site ends with the same sum the same additions give. Keys and the final
// normalisation are per-vertex work for the batches; numbering the sites and the visit run
// here. The caller holds the lock and has made the output streams.
bool VMeshObj::SpreadFaceVectors( VProgressInterface &progress, const VStrongRef<VTaskMan> &tasks, uint64_t triangles,
	const float *faceNormals, const float *faceTangents, const float *faceBinormals ) {
	// Without face tangents this spreads normals only, and the tangent and binormal arrays are not
	// touched.
	const bool tbn = faceTangents != nullptr;
	const uint64_t count = vertexCount;
	const float *positions = arrays.positions.Get();
	const uint32_t *groups = arrays.smoothingGroups.Get();
	float *normals = arrays.normals.Get();
	float *tangents = tbn ? arrays.tangents.Get() : nullptr;
	float *binormals = tbn ? arrays.binormals.Get() : nullptr;
	const CornerReader corner{ arrays.triangles.IsPresent() && triangleCount != 0 ? arrays.triangles.Get() : nullptr };

	if ( positions == nullptr ) {
		return true; // nothing to key: a mesh keeps positions whenever it has vertices
	}
	std::unique_ptr<uint64_t[]> keys( new ( std::nothrow ) uint64_t[count] );
	std::unique_ptr<uint32_t[]> siteOf( new ( std::nothrow ) uint32_t[count] );
	if ( keys == nullptr || siteOf == nullptr ) {
		return false;
	}
	const VVector3nrf zero;
	auto keyBatch = [&]( uint64_t first, uint64_t end ) {
		for ( uint64_t v = first; v < end; ++v ) {
			if ( tbn && progress.IsCancelRequested() ) {
				break;
			}
			// Flat vertices add straight into this array, so it has to start from zero even when
			// it still holds the normals of an earlier run.
			StoreVector( normals, v, zero );
			if ( tbn ) {
				StoreVector( tangents, v, zero );
				StoreVector( binormals, v, zero );
			}
			// Positions are matched byte for byte, without a tolerance: 0.0 and -0.0 compare equal
			// as floats but lead to different sites. The group enters the key too, so vertices at
			// one place but in two groups keep a hard edge between them.
			uint64_t key = VString::Crc64Update( 0, positions + v * 3, 12 );
			if ( groups != nullptr ) {
				key = VString::Crc64Update( key, groups + v, 4 );
			}
			keys[v] = ~key;
		}
	};
	RunInBatches( tasks, count, kVerticesPerBatch, keyBatch );
	// Some keys may be unset after a cancel, so the run stops before they are read. It returns
	// true because false is kept for a lack of memory.
	if ( tbn && progress.IsCancelRequested() ) {
		progress.SetDeterminate( false );
		return true;
	}
	// The sites are numbered by partitions of the key space at once, each partition a table of
	// its own; a site's number is its partition's base plus its number there.
	uint32_t partitionSites[kKeyPartitions] = {};
	std::atomic<bool> tableFull{ false };
	// Each partition scans all the vertices but handles only those whose key falls in it. As a key
	// has one partition, no two tasks write the same siteOf entry, and the tables need no lock.
	auto numberPartition = [&]( uint64_t first, uint64_t end ) {
		for ( uint64_t part = first; part < end; ++part ) {
			VVertexKeyTable sites;
			sites.Reserve( count / kKeyPartitions / 2 );
			uint32_t local = 0;
			for ( uint64_t v = 0; v < count; ++v ) {
				if ( keys[v] >> kPartitionShift != part ) {
					continue;
				}
				bool added = false;
				// The next free number is offered and used only if the key is new, so the sites of
				// a partition are numbered 0, 1, 2 and so on without gaps.
				const uint32_t site = sites.FindOrAdd( keys[v], local, added );
				if ( site == VVertexKeyTable::kNotFound ) {
					tableFull = true;
					return;
				}
				local += added ? 1 : 0;
				siteOf[v] = site;
			}
			partitionSites[part] = local;
		}
	};
	RunInBatches( tasks, kKeyPartitions, 1, numberPartition );
	if ( tableFull ) {
		return false;
	}
	uint32_t partitionBase[kKeyPartitions];
	uint64_t siteCount = 0;
	for ( uint64_t part = 0; part < kKeyPartitions; ++part ) {
		// A running sum: partitions with 3, 0 and 2 sites get the bases 0, 3 and 3, so local site
		// 1 of the third partition becomes site 4.
		partitionBase[part] = static_cast<uint32_t>( siteCount );
		siteCount += partitionSites[part];
	}
	auto globalise = [&]( uint64_t first, uint64_t end ) {
		for ( uint64_t v = first; v < end; ++v ) {
			siteOf[v] += partitionBase[keys[v] >> kPartitionShift];
		}
	};
	RunInBatches( tasks, count, kVerticesPerBatch, globalise );
	// The keys are not needed once the numbers are global, so their memory is given back before
	// the sums are allocated.
	keys.reset();
	// The sums must start at zero, since the visit below only adds to them.
	std::unique_ptr<float[]> sums( new ( std::nothrow ) float[siteCount * 3 + 3]() );
	if ( sums == nullptr ) {
		return false;
	}

	progress.SetDeterminate( true );
	const bool indexed = corner.indices != nullptr;
	// This loop stays on one thread because several triangles add to the same site. Split into
	// batches, the additions would race and their order, and with it the rounding, could change
	// from run to run.
	for ( uint64_t t = 0; t < triangles; ++t ) {
		if ( progress.IsCancelRequested() ) {
			break;
		}
		progress.SetFraction( indexed ? t : t * 3, indexed ? triangles : count );
		for ( uint64_t j = 0; j < 3; ++j ) {
			const uint64_t v = corner( t, j );
			// An index beyond the vertices has no site and no place in the streams, so that corner
			// is passed over.
			if ( v >= count ) {
				continue;
			}
			if ( tbn ) {
				// Tangents and binormals are copied and not summed: ComputeTBN demands three
				// vertices per triangle, so a vertex is expected to serve one corner.
				memcpy( tangents + v * 3, faceTangents + t * 3, 12 );
				memcpy( binormals + v * 3, faceBinormals + t * 3, 12 );
			}
			// Face vectors (1,0,0) and (0,1,0) meeting at one site sum to (1,1,0), and both
			// vertices end near (0.707, 0.707, 0). In group 0 each vertex keeps the vector of its
			// own triangle.
			if ( groups != nullptr && groups[v] == 0 ) {
				AddVector( normals, v, faceNormals + t * 3 );
			} else {
				AddVector( sums.get(), siteOf[v], faceNormals + t * 3 );
			}
		}
	}
	if ( !tbn ) {
		progress.SetDeterminate( false );
	}
	// every vertex of a site takes the site's sum, then each vector is made unit length (a
	// cancelled run leaves the sums as they are)
	const bool normalise = !progress.IsCancelRequested();
	auto finishBatch = [&]( uint64_t first, uint64_t end ) {
		for ( uint64_t v = first; v < end; ++v ) {
			// Flat vertices already hold their own sum in the normal array, so the site's sum must
			// not overwrite it.
			if ( groups == nullptr || groups[v] != 0 ) {
				memcpy( normals + v * 3, sums.get() + static_cast<uint64_t>( siteOf[v] ) * 3, 12 );
			}
			if ( !normalise || progress.IsCancelRequested() ) {
				continue;
			}
			StoreVector( normals, v, LoadVector( normals, v ).Normalized() );
			if ( tbn ) {
				StoreVector( tangents, v, LoadVector( tangents, v ).Normalized() );
				StoreVector( binormals, v, LoadVector( binormals, v ).Normalized() );
			}
		}
	};
	RunInBatches( tasks, count, kVerticesPerBatch, finishBatch );
	progress.SetDeterminate( false );
	return true;
}

void VMeshObj::ComputeNormals( VProgressInterface &progress, VStrongRef<VTaskMan> tasks ) {
	// The mesh lock is held until the end. The batches read the arrays through plain pointers and
	// take no lock themselves, so this is what keeps the counts and arrays in place for them.
	VMutexLock hold( GetMeshLock() );
	if ( vertexCount == 0 ) {
		return;
	}
	const bool indexed = arrays.triangles.IsPresent() && triangleCount != 0;
	// An unindexed mesh takes its vertices three at a time, and leftover ones form no triangle: 8
	// vertices give 2.
	const uint64_t triangles = indexed ? triangleCount : vertexCount / 3;
	if ( !arrays.normals.IsPresent() ) {
		Install( &Arrays::normals, MakeStream<float>( vertexCount, 3 ) );
	}
	// One vector per triangle, so the batches write separate ranges. The array is zeroed, and
	// triangles that a cancel leaves out keep a zero vector.
	Stream<float> faceNormals = MakeStream<float>( triangles, 3 );
	if ( arrays.normals.IsPresent() && faceNormals.IsPresent() ) {
		const float *positions = arrays.positions.Get();
		const CornerReader corner{ indexed ? arrays.triangles.Get() : nullptr };
		float *faces = faceNormals.Get();
		auto batch = [&]( uint64_t first, uint64_t end ) {
			for ( uint64_t t = first; t < end && positions != nullptr; ++t ) {
				if ( progress.IsCancelRequested() ) {
					break;
				}
				const VVector3nrf n = CalcTriangleNormal( LoadVector( positions, corner( t, 0 ) ), LoadVector( positions, corner( t, 1 ) ),
					LoadVector( positions, corner( t, 2 ) ) );
				StoreVector( faces, t, n );
			}
		};
		RunInBatches( tasks, triangles, kTrianglesPerBatch, batch );
		// The spreading starts only when all face batches are done, since RunInBatches waits for
		// them.
		if ( !SpreadFaceVectors( progress, tasks, triangles, faces, nullptr, nullptr ) ) {
			LogWrite( 3, VLOG_TEXT( "Not enough memory to spread normals!" ) );
		}
	}
	FinishProcessing();
}

void VMeshObj::ComputeTBN( VProgressInterface &progress, VStrongRef<VTaskMan> tasks ) {
	VMutexLock hold( GetMeshLock() );
	if ( vertexCount == 0 ) {
		return;
	}
	// A tangent frame belongs to a triangle corner, so shared vertices are refused. A cube of 8
	// vertices and 12 triangles fails, as 8 is not 36; after Expand it has 36 vertices and no
	// triangle array, and passes.
	if ( arrays.triangles.IsPresent() && vertexCount != triangleCount * 3 ) {
		VLOG( 3, "Can only compute tangents/binormals for expanded objects!" );
		return;
	}
	// The tangent directions are derived from how the texture coordinates run across the triangle,
	// so there is nothing to compute without them.
	if ( !arrays.texCoords.IsPresent() ) {
		VLOG( 3, "Can only compute tangents/binormals for object with 2D Texcoords!" );
		return;
	}
	const bool indexed = arrays.triangles.IsPresent() && triangleCount != 0;
	const uint64_t triangles = indexed ? triangleCount : vertexCount / 3;
	if ( !arrays.tangents.IsPresent() ) {
		Install( &Arrays::tangents, MakeStream<float>( vertexCount, 3 ) );
	}
	if ( !arrays.binormals.IsPresent() ) {
		Install( &Arrays::binormals, MakeStream<float>( vertexCount, 3 ) );
	}
	// The normals are recomputed along with the tangents, so an array is made for them if there is
	// none yet.
	if ( !arrays.normals.IsPresent() ) {
		Install( &Arrays::normals, MakeStream<float>( vertexCount, 3 ) );
	}
	Stream<float> faceTangents = MakeStream<float>( triangles, 3 );
	Stream<float> faceBinormals = MakeStream<float>( triangles, 3 );
	Stream<float> faceNormals = MakeStream<float>( triangles, 3 );
	if ( arrays.tangents.IsPresent() && arrays.binormals.IsPresent() && arrays.normals.IsPresent() && faceTangents.IsPresent() &&
		 faceBinormals.IsPresent() && faceNormals.IsPresent() ) {
		const float *positions = arrays.positions.Get();
		const float *uvs = arrays.texCoords.Get();
		const CornerReader corner{ indexed ? arrays.triangles.Get() : nullptr };
		float *tangents = faceTangents.Get(), *binormals = faceBinormals.Get(), *normals = faceNormals.Get();
		auto batch = [&]( uint64_t first, uint64_t end ) {
			for ( uint64_t t = first; t < end && positions != nullptr; ++t ) {
				if ( progress.IsCancelRequested() ) {
					break;
				}
				// These are vertex numbers; they are scaled by 3 for positions and by 2 for
				// texture coordinates.
				const uint64_t a = corner( t, 0 ), b = corner( t, 1 ), c = corner( t, 2 );
				VVector3nrf tangent, binormal, normal;
				CalcTriangleTangentBasis( LoadVector( positions, a ), LoadVector( positions, b ), LoadVector( positions, c ),
					VVector2nrf( uvs[a * 2], uvs[a * 2 + 1] ), VVector2nrf( uvs[b * 2], uvs[b * 2 + 1] ),
					VVector2nrf( uvs[c * 2], uvs[c * 2 + 1] ), tangent, binormal, normal );
				StoreVector( tangents, t, tangent );
				StoreVector( binormals, t, binormal );
				StoreVector( normals, t, normal );
			}
		};
		RunInBatches( tasks, triangles, kTrianglesPerBatch, batch );
		if ( !SpreadFaceVectors( progress, tasks, triangles, normals, tangents, binormals ) ) {
			LogWrite( 3, VLOG_TEXT( "Not enough memory to spread tangent frames!" ) );
		}
	}
	FinishProcessing();
}

// ---------------------------------------------------------------------------------------------
// Expand and weld

namespace {

// One present vertex stream of a conversion: where its old elements are and where they go.
// clang-format off
struct StreamMove {
	const uint8_t *			from;
	uint8_t *				to;
	uint32_t				bytes;        // of one vertex
};
// clang-format on

} // namespace

// Gives each triangle corner a vertex of its own and drops the indices. Indices 0,1,2 and 2,1,3
// over 4 vertices become 6 vertices, with old vertices 1 and 2 stored twice. Returns false when
// the mesh has no triangle array.
bool VMeshObj::Expand( VProgressInterface &progress ) {
	VMutexLock hold( GetMeshLock() );
	if ( !arrays.triangles.IsPresent() ) {
		return false;
	}
	// These references keep the source arrays alive while their elements are copied and beyond the
	// swap.
	const Arrays old = arrays;
	const uint64_t corners = triangleCount * 3;
	if ( triangleCount != 0 ) {
		Arrays fresh;
		// One entry for each stream that ForEachVertexStream visits.
		StreamMove moves[9];
		uint32_t moveCount = 0;
		ForEachVertexStream( [&]( auto member, uint32_t components, uint64_t limit ) {
			const auto &source = old.*member;
			if ( !source.IsPresent() ) {
				return;
			}
			using Element = std::remove_reference_t<decltype( *source.Get() )>;
			fresh.*member = MakeStream<Element>( corners, components, limit );
			if ( ( fresh.*member ).IsPresent() ) {
				moves[moveCount++] = { reinterpret_cast<const uint8_t *>( source.Get() ),
					reinterpret_cast<uint8_t *>( ( fresh.*member ).Get() ), static_cast<uint32_t>( components * sizeof( Element ) ) };
			}
		} );
		// Positions are the one stream the result cannot do without; another stream that cannot be
		// allocated at the new size is missing from the result.
		if ( !fresh.positions.IsPresent() ) {
			VLOG( 3, "The expanded mesh of %llu triangles would be too large!", static_cast<unsigned long long>( triangleCount ) );
			return false;
		}
		const uint32_t *indices = old.triangles.Get();
		progress.SetDeterminate( true );
		for ( uint64_t i = 0; i < corners; ++i ) {
			if ( progress.IsCancelRequested() ) {
				break;
			}
			progress.SetFraction( i, corners );
			const uint64_t v = indices[i];
			// The corner of an index out of range keeps the zeros its streams were made with. The
			// test needs the old vertex count, which is why the new one is stored only after the
			// loop.
			if ( v >= vertexCount ) {
				continue;
			}
			for ( uint32_t s = 0; s < moveCount; ++s ) {
				memcpy( moves[s].to + i * moves[s].bytes, moves[s].from + v * moves[s].bytes, moves[s].bytes );
			}
		}
		progress.SetDeterminate( false );
		fresh.triangles = Stream<uint32_t>();
		VMutexLock holdArrays( arrayLock );
		std::swap( arrays, fresh );
		holdArrays.Release();
	}
	vertexCount = corners;
	triangleCount = 0;
	Install( &Arrays::triangles, Stream<uint32_t>() );
	UpdateStreamFlags();
	UpdateRenderingObjs();
	RefreshRenderingObjs();
	return true;
}

// The weld key of a vertex is the CRC of its bytes in every present stream, in stream order;
// vertices with one key become one, numbered in the order they first occur. Vertices after the
// last whole triangle belong to no triangle and are left out.
bool VMeshObj::Weld( VProgressInterface &progress ) {
	VMutexLock hold( GetMeshLock() );
	// A mesh that already has a triangle array is not welded again.
	if ( arrays.triangles.IsPresent() ) {
		return false;
	}
	const Arrays old = arrays;
	const uint64_t count = vertexCount;
	const uint64_t triangles = count / 3;
	if ( triangles != 0 ) {
		Arrays fresh;
		StreamMove moves[9];
		uint32_t moveCount = 0;
		uint32_t keyBytes = 0;
		ForEachVertexStream( [&]( auto member, uint32_t components, uint64_t limit ) {
			const auto &source = old.*member;
			if ( !source.IsPresent() ) {
				return;
			}
			using Element = std::remove_reference_t<decltype( *source.Get() )>;
			const uint32_t bytes = static_cast<uint32_t>( components * sizeof( Element ) );
			keyBytes += bytes;
			// Sized for the case that no two vertices match. After the weld the streams may
			// therefore be longer than the vertex count, which is why the length checks elsewhere
			// accept longer ones.
			fresh.*member = MakeStream<Element>( count, components, limit );
			if ( ( fresh.*member ).IsPresent() ) {
				moves[moveCount++] = { reinterpret_cast<const uint8_t *>( source.Get() ),
					reinterpret_cast<uint8_t *>( ( fresh.*member ).Get() ), bytes };
			}
		} );
		fresh.triangles = MakeStream<uint32_t>( triangles, 3 );
		if ( !fresh.positions.IsPresent() || !fresh.triangles.IsPresent() ) {
			VLOG( 3, "No memory to weld a mesh of %llu vertices!", static_cast<unsigned long long>( count ) );
			return false;
		}
		// every present stream's bytes, gathered for one CRC run (a vertex holds at most 104)
		uint8_t gathered[128];
		// The key parts are listed apart from the moves: a stream that got no new array still
		// takes part in the key, and the gathered bytes always add up to keyBytes.
		uint32_t gatherCount = 0;
		StreamMove keyParts[9];
		ForEachVertexStream( [&]( auto member, uint32_t components, uint64_t ) {
			const auto &source = old.*member;
			if ( source.IsPresent() ) {
				keyParts[gatherCount++] = { reinterpret_cast<const uint8_t *>( source.Get() ), nullptr,
					static_cast<uint32_t>( components * sizeof( *source.Get() ) ) };
			}
		} );
		uint32_t *indices = fresh.triangles.Get();
		VVertexKeyTable welded;
		welded.Reserve( count / 2 );
		// From here the member counts the welded vertices found so far, while the local count
		// keeps the old number.
		vertexCount = 0;
		progress.SetDeterminate( true );
		for ( uint64_t i = 0; i < triangles * 3; ++i ) {
			if ( progress.IsCancelRequested() ) {
				break;
			}
			progress.SetFraction( i, count );
			uint8_t *at = gathered;
			for ( uint32_t p = 0; p < gatherCount; ++p ) {
				memcpy( at, keyParts[p].from + i * keyParts[p].bytes, keyParts[p].bytes );
				at += keyParts[p].bytes;
			}
			const uint64_t key = ~VString::Crc64Update( 0, gathered, keyBytes );
			bool added = false;
			// Corners with the keys A, B, C, C, B, D get the indices 0, 1, 2, 2, 1, 3 and leave 4
			// vertices. The current vertex count is offered as the number of a new key, so it is
			// also the slot the new vertex is copied to.
			const uint32_t index = welded.FindOrAdd( key, static_cast<uint32_t>( vertexCount ), added );
			if ( index == VVertexKeyTable::kNotFound ) {
				VLOG( 3, "No memory to weld a mesh of %llu vertices!", static_cast<unsigned long long>( count ) );
				break;
			}
			if ( added ) {
				for ( uint32_t s = 0; s < moveCount; ++s ) {
					// Only the first vertex with a key is copied; later ones have the same bytes
					// and need just the index.
					memcpy( moves[s].to + vertexCount * moves[s].bytes, moves[s].from + i * moves[s].bytes, moves[s].bytes );
				}
				++vertexCount;
			}
			indices[i] = index;
		}
		progress.SetDeterminate( false );
		VMutexLock holdArrays( arrayLock );
		std::swap( arrays, fresh );
		holdArrays.Release();
	}
	triangleCount = triangles;
	UpdateStreamFlags();
	UpdateRenderingObjs();
	RefreshRenderingObjs();
	return true;
}

// ---------------------------------------------------------------------------------------------
// The persistence steps

bool VMeshObj::Blocks::CopyFrom( uint32_t *options, const VStrongRef<VMeshObj> &source ) {
	// Null options count as no flags, so the arrays are shared rather than duplicated. An invalid
	// source gives false and leaves the owner unchanged.
	return source.IsValid() && owner.CopyMeshFrom( options != nullptr ? *options : 0, *source );
}

bool VMeshObj::Blocks::Reset() {
	return owner.ResetMesh();
}

void VMeshObj::Blocks::LoadBlock( uint64_t id, VDataBlock &block ) {
	owner.LoadMeshBlock( id, block );
}

void VMeshObj::Blocks::OnLoadEnd( bool ok ) {
	owner.OnMeshLoadEnd( ok );
}

bool VMeshObj::Blocks::WriteClassId( VDataBlock &block ) {
	// The class id written is the owner's, as Blocks is only the adapter through which the owner
	// is stored.
	return block.WriteU64( owner.GetClassId() );
}

void VMeshObj::Blocks::SaveBlocks( VDataBlock &block ) {
	owner.SaveMeshBlocks( block );
}

} // namespace VGE
