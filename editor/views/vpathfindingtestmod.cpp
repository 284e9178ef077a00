/*
 * Turns pairs of left clicks in the map view into a path search over a pathfinding mesh, and shows
 * the result as marker objects in the map. A click becomes a world-space ray, which is taken into
 * a mesh's local space to find a node, and the hit goes back to world space for the markers. The
 * first click of a pair fills the node map, matrices and start node that the second click relies
 * on. The second click uses them up: whatever its outcome, the start is dropped while the markers
 * stay.
 */
#include "editor/views/vpathfindingtestmod.h"

#include <optional>

#include "app/vmodalseam.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/geometry/vpathfindingsearch.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vtransformobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "vcore/logs/vlog.h"

namespace VGE {

// Every line of the tool carries the function of the click that caused it.
#define VPATH_LOG( function, format, ... ) \
	::VGE::LogWrite( \
		1, ::VGE::FormatLogLine( u"%s:%d %s " format, ::VGE::LogSourceName( __FILE__ ), __LINE__, (function)__VA_OPT__(, ) __VA_ARGS__ ) )

namespace {

// The upper-left 3 x 3 part of m applied to a direction, without renormalising.
VVector3nrf TransformDirection( const VMatrixT4nrf &m, const VVector3nrf &d ) {
	// The translation in m[12] to m[14] is left out, since a direction has no position. The
	// inverse of a mesh scaled by 2 turns (0, 0, 1) into (0, 0, 0.5), so the local direction need
	// not have unit length.
	return VVector3nrf( d.x * m[0] + d.y * m[4] + d.z * m[8], d.x * m[1] + d.y * m[5] + d.z * m[9], d.x * m[2] + d.y * m[6] + d.z * m[10] );
}

VVector3nrf TransformPoint( const VMatrixT4nrf &m, const VVector3nrf &p ) {
	VVector3nrf out;
	m.TransformCoord( out, p );
	return out;
}

} // namespace

VPathfindingTestMod::PathPoint::~PathPoint() {
	// The record holds its marker weakly, so one that is already gone is simply skipped. Erasing
	// records from pathPoints is how the tool takes its markers out of the map.
	const VStrongRef<VBasicObj> object = marker.Lock();
	if ( object.IsValid() ) {
		object->RemoveFromParent();
	}
}

VPathfindingTestMod::VPathfindingTestMod( VWeakRef<VWorld> world, VStrongRef<VWorldMap> worldMap ) : VEditorMod( world, worldMap ) {
	const VStrongRef<VWorld> owner = GetWorld();
	if ( owner.IsValid() ) {
		pointModel = VComplexObj::LoadFromWorld( owner, VString( kPointModelPath ), 4 );
		// A failed load can still return an object. Releasing it leaves pointModel empty, the one
		// state PlaceMarker tests before cloning.
		if ( pointModel.IsValid() && pointModel->HasLoadFailed() ) {
			pointModel.Release();
		}
		if ( !pointModel.IsValid() ) {
			VLOG( 3, "The pathfinding marker model %s could not be loaded: paths are logged, not marked.", VString( kPointModelPath ) );
		}
	}
}

VPathfindingTestMod::~VPathfindingTestMod() {
	pathPoints.clear();
	DropStart();
	pointModel.Release();
}

bool VPathfindingTestMod::Start() {
	return VEditorMod::StartInput();
}

void VPathfindingTestMod::Stop() {
	DropStart();
	pathPoints.clear();
	VEditorMod::StopInput();
}

// Both node pointers point into nodeMap, so all three go together. A null startNode also makes the
// next left click a start pick. The markers are left alone, so a finished path stays visible.
void VPathfindingTestMod::DropStart() {
	nodeMap.Release();
	startNode = nullptr;
	endNode = nullptr;
}

void VPathfindingTestMod::PickRay(
	const VMatrixT4nrf &viewProjection, VMsgPoint position, VMsgPoint size, VVector3nrf &origin, VVector3nrf &direction ) {
	VMatrixT4nrf inverse;
	viewProjection.Inverse( inverse );
	// Pixels map to -1..1 on both axes, with y flipped because client rows count downward. In an
	// 800 x 600 view, pixel (400, 299) gives nx = 800 / 800 - 1 = 0 and ny = 300 * 2 / 600 - 1 =
	// 0, the centre.
	const float nx = float( position.x ) * 2.0f / float( size.x ) - 1.0f;
	const float ny = float( size.y - position.y - 1 ) * 2.0f / float( size.y ) - 1.0f;
	const VVector3nrf nearPoint = TransformPoint( inverse, VVector3nrf( nx, ny, -1.0f ) );
	const VVector3nrf farPoint = TransformPoint( inverse, VVector3nrf( nx, ny, 1.0f ) );
	origin = nearPoint;
	direction = ( farPoint - nearPoint ).Normalized();
}

void VPathfindingTestMod::OnMouseUp( Source source, int32_t button, VMsgPoint position, VMsgPoint, VMsgPoint size ) {
	const VStrongRef<VWorldMap> map = GetWorldMap();
	if ( !map.IsValid() || !IsActive() || !IsOwnMessage( source ) ) {
		return;
	}
	if ( button == VMouseButton_Right ) {
		VShowModal( configure );
		return;
	}
	if ( button != VMouseButton_Left ) {
		return;
	}
	const VStrongRef<VCameraObj> camera = map->GetActiveCamera();
	// PickRay divides by both sizes, so an empty view must be turned away here.
	if ( !camera.IsValid() || size.x <= 0 || size.y <= 0 ) {
		return;
	}
	VMatrixT4nrf viewProjection;
	// Multiply applies its argument first, so this is view times projection, the order PickRay
	// inverts.
	camera->GetProjectionMatrix().Multiply( viewProjection, camera->GetWorldMatrix() );
	VVector3nrf origin, direction;
	PickRay( viewProjection, position, size, origin, direction );

	const VLogFunctionName function = LogFunctionName( __PRETTY_FUNCTION__ );
	// PickEnd drops the start on success and failure alike, so a failed end pick also needs a new
	// start click.
	if ( startNode == nullptr || endNode != nullptr ) {
		PickStart( origin, direction, function.text );
	} else {
		PickEnd( origin, direction, function.text );
	}
}

// The nearest hit over every pathfinding object of the map, root first, each child's subtree
// before the child; on equal distances the earlier object keeps the start.
void VPathfindingTestMod::PickStart( const VVector3nrf &origin, const VVector3nrf &direction, const char *function ) {
	DropStart();
	pathPoints.clear();
	GetWorldMap()->ForEachInTree( [&]( const VStrongRef<VBasicObj> &object ) {
		const VStrongRef<VPathfindingGeometryObj> mesh( object );
		if ( !mesh.IsValid() ) {
			return;
		}
		const VStrongRef<VPathfindingNodeMap> candidate = mesh->GetNodeMap();
		if ( !candidate.IsValid() ) {
			return;
		}
		const VMatrixT4nrf world = mesh->GetWorldMatrix();
		VMatrixT4nrf inverse;
		world.Inverse( inverse );
		const uint64_t changes = candidate->GetChangeCount(); // before the cast: a rebuild after it shows
		VVector3nrf hit;
		VPathfindingNode *node = candidate->RayCast( TransformPoint( inverse, origin ), TransformDirection( inverse, direction ), hit );
		if ( node == nullptr ) {
			return;
		}
		// Distances are compared in world space because meshes may be scaled differently: a hit 5
		// units away in a mesh scaled by 10 is 50 away in the world and loses to one at 20 in an
		// unscaled mesh.
		const VVector3nrf worldHit = TransformPoint( world, hit );
		if ( nodeMap.IsValid() && !( ( worldHit - origin ).LengthSquared() < ( worldStart - origin ).LengthSquared() ) ) {
			return;
		}
		// These values belong to one hit and must be replaced together. PickEnd casts with the
		// matrices kept here, not with the mesh's current ones.
		nodeMap = candidate;
		nodeMapChanges = changes;
		worldMatrix = world;
		inverseMatrix = inverse;
		startNode = node;
		mapStart = hit;
		worldStart = worldHit;
	} );
	if ( startNode != nullptr ) {
		VPATH_LOG( function, "Pathfinding start point set." );
	} else {
		nodeMap.Release();
		VPATH_LOG( function, "Failed to set pathfinding start point." );
	}
}

void VPathfindingTestMod::PickEnd( const VVector3nrf &origin, const VVector3nrf &direction, const char *function ) {
	// The hold keeps the nodes alive from the cast to the copy of the markers; a build, load or
	// simplification since the start pick (the count moved) has freed the start node.
	std::optional<VPathfindingNodeMap::Reader> hold;
	if ( nodeMap.IsValid() && nodeMap->GetChangeCount() == nodeMapChanges ) {
		VVector3nrf hit;
		const VPathfindingNode *node =
			nodeMap->RayCast( TransformPoint( inverseMatrix, origin ), TransformDirection( inverseMatrix, direction ), hit );
		hold.emplace( *nodeMap );
		// The count is compared again under the hold, because the nodes could have been freed
		// between the first check and the hold. On a mismatch endNode stays null and the pick
		// fails.
		if ( node != nullptr && nodeMap->GetChangeCount() == nodeMapChanges ) {
			endNode = node;
			mapEnd = hit;
			worldEnd = TransformPoint( worldMatrix, hit );
		}
	}
	if ( endNode == nullptr ) {
		VPATH_LOG( function, "Failed to set pathfinding end point." );
	} else {
		VPATH_LOG( function, "Pathfinding end point set." );
		VPATH_LOG( function, "Start computing pathfinding points." );
		SearchAndMark( hold, function );
	}
	// SearchAndMark returns with the hold still taken when there is no path. It must end before
	// DropStart releases the node map it reads.
	hold.reset();
	DropStart();
}

void VPathfindingTestMod::SearchAndMark( std::optional<VPathfindingNodeMap::Reader> &hold, const char *function ) {
	VPathfindingSearch search;
	search.Begin( startNode, endNode );
	if ( ( configure.flags & VPathfindingConfigure::LimitedSearch ) != 0 ) {
		search.Run( configure.maxSteps );
	} else {
		search.RunToEnd();
	}
	search.ExtractPath();
	const bool reached = search.IsGoalReached();
	const std::vector<VPathfindingSearch::Record> &path = search.GetPath();
	const uint64_t count = path.size();
	if ( reached ) {
		VPATH_LOG( function, "A path has been found!" );
	} else if ( count != 0 ) {
		VPATH_LOG( function, "A partial path has been found!" );
	} else {
		VPATH_LOG( function, "No path has been found!" );
		return;
	}
	// What the markers need is copied out while the hold keeps the nodes alive.
	std::vector<Marker> markers;
	markers.push_back( Marker{ worldStart, 1.0f } );
	// Record 0 is the start, already marked at the exact hit point. With count 4 the scales for k
	// = 1 to 3 are 1.5, 2 and 2.5, leaving 3 for the end marker. A record without an entry gets no
	// marker.
	for ( uint64_t k = 1; k < count; ++k ) {
		if ( path[k].entry != nullptr ) {
			const VVector3nrf point = TransformPoint( worldMatrix, VPathfindingSearch::EntryPoint( path[k] ) );
			markers.push_back( Marker{ point, 1.0f + 2.0f * float( k ) / float( count ) } );
		}
	}
	// From here the path's node pointers may dangle; only the copied markers, count and worldEnd
	// may be used.
	hold.reset();
	VPATH_LOG( function, "Start placing %llu pathfinding points.", static_cast<unsigned long long>( count ) );
	for ( const Marker &marker : markers ) {
		PlaceMarker( marker );
	}
	// A partial path stops short of the clicked end, so it gets no end marker.
	if ( reached ) {
		PlaceMarker( Marker{ worldEnd, 3.0f } );
		VPATH_LOG( function, "End placing %llu pathfinding points.", static_cast<unsigned long long>( count ) );
	}
}

void VPathfindingTestMod::PlaceMarker( const Marker &marker ) {
	if ( !pointModel.IsValid() ) {
		return;
	}
	const VStrongRef<VTransformObj> copy( pointModel->CloneTree( 0 ) );
	if ( !copy.IsValid() ) {
		return;
	}
	copy->SetName( VString( kMarkerName ) );
	copy->ForEachInTree( []( const VStrongRef<VBasicObj> &object ) { object->SetFlags( kMarkerFlags ); } );
	VMatrixT4nrf matrix;
	matrix.Translate( marker.point );
	matrix.Scale( VVector3nrf( marker.scale, marker.scale, marker.scale ) );
	copy->SetTransformMatrix( matrix );
	const VStrongRef<VBasicObj> placed( copy );
	// A record is kept only for a copy the map accepted, so GetMarkerCount leaves out failed
	// placements.
	if ( GetWorldMap()->AddChildObj( placed ) ) {
		pathPoints.push_back( std::make_unique<PathPoint>( placed ) );
	}
}

} // namespace VGE
