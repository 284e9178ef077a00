// The marker model: its root (a transform object, as every model's is) holds one small
// octahedron around its origin in the editor pack's unlit orange. The tool copies it for every
// point of a path it marks and scales each copy (1 at the start to 3 at the end).
#include "vhelpers_pathfinding.h"

#include <cstdio>
#include <vector>

#include "engine/world/vworld.h"
#include "veditorhelpers.h"

namespace VGE::PathfindingHelpers {

namespace {

constexpr float kMarkerRadius = 0.25f;

bool WritePointModel( const VStrongRef<VWorld> &world ) {
	const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( kPointModelPath ) ) );
	const float r = kMarkerRadius;
	// +X, +Y, -X, -Y around the middle, then the top and bottom poles
	const std::vector<float> positions = { r, 0, 0, 0, r, 0, -r, 0, 0, 0, -r, 0, 0, 0, r, 0, 0, -r };
	std::vector<uint32_t> triangles;
	for ( uint32_t quadrant = 0; quadrant < 4; ++quadrant ) {
		const uint32_t a = quadrant, b = ( quadrant + 1 ) % 4;
		triangles.insert( triangles.end(), { a, b, 4, b, a, 5 } ); // counter-clockwise seen from outside
	}
	if ( !EditorHelpers::AddModelPart( model, "Marker", positions, triangles, "PathfindingPoint" ) ||
		 !model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) ) {
		fprintf( stderr, "vhelpers: cannot write %s\n", kPointModelPath );
		return false;
	}
	return true;
}

} // namespace

bool WritePathfindingHelpers( const std::filesystem::path &root ) {
	std::error_code error;
	std::filesystem::create_directories( root / "data/Helpers", error );
	const VStrongRef<VWorld> world( new VWorld( VString::FromUtf8( root.c_str() ), {}, {} ) );
	const bool ok = WritePointModel( world );
	world->StopTaskProcessors();
	return ok;
}

} // namespace VGE::PathfindingHelpers
