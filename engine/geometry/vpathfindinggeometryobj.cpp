/*
 * Builds a navigation mesh from the geometry below an object and keeps the object's mesh and node
 * map in step. An update reads each source into a triangle list in the object's own space, cuts
 * copies of those lists against each other, collects the pieces in one result list and flattens it
 * into a position array that feeds both the mesh and the node map. Simplification goes the other
 * way: it works on the node map and then rewrites the mesh from it, so it does nothing until a
 * node map exists. Copying, loading and saving extend the base class's steps with the node map.
 */
#include "engine/geometry/vpathfindinggeometryobj.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "vcore/geometry/vgeometry.h"
#include "vcore/geometry/vpathtriangle.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

// ReadSource views a float array as vectors and SimplifyPathfindingMesh copies vectors into floats
// with memcpy; padding in the vector type would break both.
static_assert( sizeof( VVector3nrf ) == 3 * sizeof( float ), "mesh positions are read as vectors" );

// One descendant that contributes its triangles. It is read once, on first use, under its own
// two locks alone; its list is in the pathfinding object's space and needs no lock afterwards.
// clang-format off
struct UnionSource {
	VStrongRef<VGeometryObj> object;
	bool					read = false;
	VBoundingBox			box;                // the mesh's box, transformed like the triangles
	VPathTriangleList		triangles;          // as the mesh holds them, never cut
};
// clang-format on

void ReadSource( const VMatrixT4nrf &inverse, UnionSource &source ) {
	// Set before the early return below, so a source that yields no triangles is not read again
	// for every later pair.
	source.read = true;
	VGeometryObj &object = *source.object;
	VMutexLock holdObject( object.GetLock() );
	VMutexLock holdMesh( object.GetMeshLock() );
	VMatrixT4nrf toObject;
	// Takes a point from the source's own space to world space, then through the inverse into the
	// pathfinding object's space, where all sources can be compared.
	inverse.Multiply( toObject, object.GetWorldMatrix() );
	source.box = object.GetMeshBoundingBox();
	source.box.Transform( toObject );
	const uint64_t vertices = object.GetVertexCount();
	const uint64_t triangles = object.GetTriangleCount();
	const VMeshObj::FloatArray positions = object.GetPositions();
	const VMeshObj::IndexArray indices = object.GetTriangles();
	// the mesh's arrays never reach these counts (their byte limit is far lower)
	if ( vertices > UINT32_MAX || triangles > UINT32_MAX ) {
		return;
	}
	// Without an index array the triangle count is passed as 0, so no index is promised that does
	// not exist.
	AppendTransformedTriangles( toObject, uint32_t( indices.IsValid() ? triangles : 0 ), indices.Get(), uint32_t( vertices ),
		reinterpret_cast<const VVector3nrf *>( positions.Get() ), source.triangles );
}

// A copy of a list, record by record, for a cut that changes it.
void CopyTriangles( const VPathTriangleList &from, VPathTriangleList &to ) {
	for ( const VPathTriangle *t = from.first; t != nullptr; t = t->next ) {
		to.Append( *t );
	}
}

void SetUnionText( VProgressInterface *progress, uint64_t step, uint64_t steps ) {
	if ( progress == nullptr ) {
		return;
	}
	VString text;
	text.FormatWide( u"Union step %llu/%llu.", static_cast<unsigned long long>( step ), static_cast<unsigned long long>( steps ) );
	progress->SetText( text );
}

// The result as a non-indexed position array, three corners a triangle in list order; empty
// when the array would pass the mesh's limit or cannot be made.
VMeshObj::FloatArray MakePositions( const VPathTriangleList &result ) {
	const uint64_t count = result.count;
	if ( count == 0 ) {
		return VMeshObj::FloatArray();
	}
	// Dividing the limit keeps the test itself from overflowing; a triangle takes 9 floats, 36
	// bytes.
	if ( count > VMeshObj::kMaxArrayBytes / ( 9 * sizeof( float ) ) ) {
		VLOG( 3, "%llu triangles are too many for the positions of one mesh.", static_cast<unsigned long long>( count ) );
		return VMeshObj::FloatArray();
	}
	VMeshObj::FloatArray array( new ( std::nothrow ) float[count * 9]() );
	if ( !array.IsValid() ) {
		VLOG( 3, "Out of memory for the positions of %llu triangles.", static_cast<unsigned long long>( count ) );
		return array;
	}
	float *out = array.Get();
	// The array was sized from result.count, so that count must match the chain's real length or
	// the writes run past the end.
	for ( const VPathTriangle *t = result.first; t != nullptr; t = t->next ) {
		for ( const VVector3nrf &p : t->p ) {
			*out++ = p.x;
			*out++ = p.y;
			*out++ = p.z;
		}
	}
	return array;
}

} // namespace

// ---- lifetime -------------------------------------------------------------------------------

VPathfindingGeometryObj::VPathfindingGeometryObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VMGeometryObj( world ) {
	SetHelperMaterial();
}

VPathfindingGeometryObj::~VPathfindingGeometryObj() {
	nodeMap.Release();
}

void VPathfindingGeometryObj::SetHelperMaterial() {
	SetMaterialPath( VString( "/data/Helpers/Helpers.mtp" ), VString( "pathfinding_object" ) );
	UpdateMaterial();
}

// ---- node map -------------------------------------------------------------------------------

VStrongRef<VPathfindingNodeMap> VPathfindingGeometryObj::GetNodeMap() {
	VMutexLock hold( GetLock() );
	return nodeMap;
}

VStrongRef<VPathfindingNodeMap> VPathfindingGeometryObj::ResetNodeMap() {
	VMutexLock hold( GetLock() );
	// An existing map is emptied in place, not replaced, so references handed out earlier still
	// lead to this object's current map.
	if ( nodeMap.IsValid() ) {
		nodeMap->Build( nullptr, 0, 0, nullptr, 0.0001f, 0.0f );
	} else {
		nodeMap.Reset( new ( std::nothrow ) VPathfindingNodeMap );
	}
	return nodeMap;
}

// ---- update ---------------------------------------------------------------------------------

// Every pair of sources is a step of the union (N x N, each source against itself skipped).
// A pair whose boxes overlap, touching included, has the first source's triangles cut along
// their crossings with the second's.
void VPathfindingGeometryObj::UpdatePathfindingMesh( VProgressInterface *progress, uint32_t buildFlags, float maxSlope ) {
	VMutexLock holdObject( GetLock() );
	VMutexLock holdMesh( GetMeshLock() );
	GetMeshBlocks().ResetData();
	VMatrixT4nrf inverse;
	GetWorldMatrix().Inverse( inverse );

	// union sources: geometry below this object that is not left out of the navigation mesh
	std::vector<VStrongRef<VGeometryObj>> found;
	ForEachDescendant( [&found]( const VStrongRef<VBasicObj> &object ) {
		const VStrongRef<VGeometryObj> geometry( object );
		// One of the three flags is enough to leave a geometry out.
		if ( geometry.IsValid() &&
			 ( geometry->GetGeometryFlags() & ( PathfindingIgnore | PathfindingRemoveBB | PathfindingRemove ) ) == 0 ) {
			found.push_back( geometry );
		}
	} );
	const uint64_t count = found.size();
	// One spare element keeps the array non-empty when nothing was found; the loops stop at count
	// and never use it.
	std::unique_ptr<UnionSource[]> sources( new ( std::nothrow ) UnionSource[count + 1] );
	if ( !sources ) {
		VLOG( 3, "Out of memory for %llu pathfinding sources.", static_cast<unsigned long long>( count ) );
		return;
	}
	for ( uint64_t i = 0; i < count; ++i ) {
		sources[i].object = std::move( found[i] );
	}
	found.clear();

	const uint64_t t0 = GetMonotonicMilliseconds();
	if ( progress != nullptr ) {
		progress->SetDeterminate( true );
	}
	VLOG( 1, "Intersect objects." );
	VPathTriangleList result;
	for ( uint64_t c = 0; c < count && !IsCancelled( progress ); ++c ) {
		SetUnionText( progress, c * count, count * count );
		UnionSource &a = sources[c];
		if ( !a.read ) {
			ReadSource( inverse, a );
		}
		// The copy collects the cuts of all partners in turn, while a.triangles stays uncut
		// because this source is still the partner in other rounds.
		VPathTriangleList listA;
		CopyTriangles( a.triangles, listA );
		for ( uint64_t k = 0; k < count && !IsCancelled( progress ); ++k ) {
			// With 3 sources, c = 1 and k = 2 show step 5 of 9.
			SetUnionText( progress, k + count * c, count * count );
			if ( k == c ) {
				continue;
			}
			UnionSource &b = sources[k];
			// The first round already reads every source unless it is cancelled, so later rounds
			// take no more source locks.
			if ( !b.read ) {
				ReadSource( inverse, b );
			}
			if ( BoxesOverlap( a.box, b.box ) ) {
				// A fresh copy for this pair alone, dropped afterwards: the second source's own
				// pieces are collected when its turn as c comes.
				VPathTriangleList listB;
				CopyTriangles( b.triangles, listB );
				CutTriangles( progress, kCutMinimumLength, listA, listB );
			}
		}
		// Also reached when a cancel ends the inner loop, so the source in work is kept with the
		// cuts made so far.
		listA.MoveAllTo( result );
	}
	if ( progress != nullptr ) {
		progress->SetFraction( 0.0f );
		progress->SetDeterminate( true );
	}
	VLOG( 1, "Subtract objects." );
	VLOG( 1, "Intersect time %llu.", static_cast<unsigned long long>( GetMonotonicMilliseconds() - t0 ) );
	// Frees the source lists and object references before the position array is allocated.
	sources.reset();

	// Taken now because the list is cleared before the mesh and the node map need the number.
	const uint64_t triangles = result.count;
	if ( progress != nullptr ) {
		VString text;
		text.FormatWide( u"Converting %llu triangles.", static_cast<unsigned long long>( triangles ) );
		progress->SetText( text );
	}
	VLOG( 1, "Converting %llu triangles.", static_cast<unsigned long long>( triangles ) );
	const uint64_t t1 = GetMonotonicMilliseconds();
	const VMeshObj::FloatArray positions = MakePositions( result );
	result.Clear();
	VLOG( 1, "VPolygonToVertices process time is %llu.", static_cast<unsigned long long>( GetMonotonicMilliseconds() - t1 ) );
	// The array is not moved into the mesh, since the node map build below still reads it.
	SetVertices( triangles * 3, positions );

	if ( !nodeMap.IsValid() ) {
		nodeMap.Reset( new ( std::nothrow ) VPathfindingNodeMap );
	}
	if ( nodeMap.IsValid() ) {
		nodeMap->Build( progress, buildFlags, triangles * 3, positions.Get(), kLinkTolerance, maxSlope );
	} else {
		VLOG( 3, "Out of memory for the node map of %llu triangles.", static_cast<unsigned long long>( triangles ) );
	}
	UpdateBounds();
}

// ---- simplification -------------------------------------------------------------------------

void VPathfindingGeometryObj::SimplifyPathfindingMesh(
	uint32_t flags, float start, float step, float end, float errorAngle, float maxSlope ) {
	// The passes run under the object lock alone; the mesh lock follows only when the new
	// positions are ready, keeping the order object, then mesh.
	VMutexLock hold( GetLock() );
	if ( !nodeMap.IsValid() ) {
		return;
	}
	uint32_t passes = 0;
	// Start 0.25, step 0.25 and end 1 give passes at 0.25, 0.5 and 0.75. A start at or above end
	// runs none, yet the mesh is still rewritten from the map.
	for ( float weld = start; end > weld && passes < kMaxSimplifyPasses; ++passes ) {
		nodeMap->SimplifyPass( flags, weld, errorAngle, maxSlope );
		const float next = weld + step;
		// The negated test also catches NaN and a step too small to change the float, such as 1 +
		// 1e-9, besides zero and negative steps.
		if ( !( next > weld ) ) {
			break; // a step that cannot advance the distance runs one pass
		}
		weld = next;
	}

	// Counts corners, three a node: 2 nodes give 6 corners and 18 floats.
	uint64_t count = 0;
	VSharedArray<VVector3nrf> corners;
	if ( !nodeMap->GetPositions( count, corners ) ) {
		return;
	}
	VMeshObj::FloatArray positions;
	if ( count != 0 ) {
		positions.Reset( new ( std::nothrow ) float[count * 3] );
		if ( !positions.IsValid() ) {
			VLOG( 3, "Out of memory for the positions of %llu nodes.", static_cast<unsigned long long>( count / 3 ) );
			return;
		}
		std::memcpy( positions.Get(), corners.Get(), count * sizeof( VVector3nrf ) );
	}
	// a map left without nodes leaves the mesh empty, not as it was
	VMutexLock holdMesh( GetMeshLock() );
	if ( count == 0 ) {
		GetMeshBlocks().ResetData();
	} else {
		SetVertices( count, std::move( positions ) );
	}
	UpdateBounds();
}

// ---- persistence ----------------------------------------------------------------------------

bool VPathfindingGeometryObj::CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) {
	// Held aside until the base copy and any clone have succeeded, so a failure leaves this
	// object's node map as it was. A source without a map leaves this object without one.
	VStrongRef<VPathfindingNodeMap> shared;
	if ( !VMGeometryObj::CopyFrom( options, source ) ||
		 !CopyLevel<VPathfindingGeometryObj>( source, [&]( VPathfindingGeometryObj &other ) { shared = other.nodeMap; } ) ) {
		return false;
	}
	if ( shared.IsValid() && options != nullptr && ( *options & CopyDuplicateNodeMap ) != 0 ) {
		shared = shared->Clone();
		if ( !shared.IsValid() ) {
			VLOG( 3, "The node map of %s could not be copied.", GetName() );
			return false;
		}
	}
	nodeMap = std::move( shared );
	return true;
}

bool VPathfindingGeometryObj::Reset() {
	// The base resets first, so it cannot undo the helper material set next.
	VMGeometryObj::Reset();
	SetHelperMaterial();
	ResetNodeMap();
	return true;
}

void VPathfindingGeometryObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	VMGeometryObj::LoadBlock( id, block );
	if ( !block.IsOk() || id != ChunkNodeMap ) {
		return;
	}
	if ( !nodeMap.IsValid() ) {
		nodeMap.Reset( new ( std::nothrow ) VPathfindingNodeMap );
	}
	// A map that cannot be made or read marks the block as failed, the only way to report it from
	// here.
	if ( !nodeMap.IsValid() || !nodeMap->Load( block.GetFile(), block.GetChunkEnd() ) ) {
		block.Fail();
	}
}

void VPathfindingGeometryObj::SaveBlocks( VDataBlock &block ) {
	VMGeometryObj::SaveBlocks( block );
	if ( !nodeMap.IsValid() ) {
		return;
	}
	SaveChunk( block, ChunkNodeMap, [&] {
		if ( !nodeMap->Save( block.GetFile() ) ) {
			block.Fail();
		}
	} );
}

} // namespace VGE
