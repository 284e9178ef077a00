#pragma once
// The scene object that holds a navigation mesh. The geometry placed below it in the scene tree
// is gathered into its own space, cut along the lines where overlapping objects cross, and
// written into the object's own mesh as one triangle soup; the node map built from that soup
// answers ray picks and path searches. The editor runs the update and the simplification as
// worker tasks under a progress dialog; nothing rebuilds them when the descendants change.
//
// Locks: the update holds this object's lock and its mesh's persistence lock for its whole
// length, and takes one source at a time (its object lock, then its mesh lock) only long
// enough to copy its transformed triangles, so the frame's parent-before-child walks never
// meet a source held while another is locked. The simplification holds the object lock; the
// node map guards its graph with its own read/write lock, and GetNodeMap hands the map out
// for readers that take that lock themselves.
//
// It is drawn with the helpers' pathfinding material, which construction and Reset set.
//
// Block 70 carries the node map (see VPathfindingNodeMap::Save); it is written when the object
// has a node map.
#include <cstdint>

#include "engine/geometry/vmgeometryobj.h"
#include "engine/geometry/vpathfindingnodemap.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/tasks/vprogressinterface.h"

namespace VGE {

// clang-format off
class VPathfindingGeometryObj : public VMGeometryObj {
public:
	VGE_CLASS_ID( VPathfindingGeometryObj )

	enum : uint64_t { ChunkNodeMap = 70 };
	enum : uint32_t { CopyDuplicateNodeMap = 0x1 };              // copy flag: the copy gets a clone instead of the shared map

	static constexpr float		kLinkTolerance = 0.00001f;      // corner distance that links two nodes of an update
	static constexpr float		kCutMinimumLength = 0.1f;       // the cut leaves triangles with a shorter edge whole
	static constexpr uint32_t	kMaxSimplifyPasses = 10000;

	explicit				VPathfindingGeometryObj( VWeakRef<VWorld> world );
							~VPathfindingGeometryObj() override;

	VStrongRef<VPathfindingNodeMap> GetNodeMap();                 // the reference, copied under the object lock
	VStrongRef<VPathfindingNodeMap> ResetNodeMap();               // emptied, or made empty; empty only when it cannot be made

	// Gathers the descendants' triangles, cuts them against each other, writes them into the mesh
	// and builds the node map (build flags of VPathfindingNodeMap). A cancel stops the gathering;
	// the mesh and the node map are then built from the sources finished so far.
	void					UpdatePathfindingMesh( VProgressInterface *progress, uint32_t buildFlags, float maxSlope );
	// Simplification passes at weld distances start, start + step, ... below end, then the node
	// map's triangles written into the mesh. A step that does not advance runs one pass.
	void					SimplifyPathfindingMesh( uint32_t flags, float start, float step, float end, float errorAngle, float maxSlope );

	// persistence steps
	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override;
	bool					Reset() override;
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					SaveBlocks( VDataBlock &block ) override;

private:
	void					SetHelperMaterial();                   // the helpers' pathfinding material, looked up

	VStrongRef<VPathfindingNodeMap> nodeMap;
};
// clang-format on

} // namespace VGE
