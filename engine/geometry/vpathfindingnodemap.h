#pragma once
// The navigation structure of a pathfinding object: one node for every triangle of its
// navigation mesh that a build keeps, linked to the nodes whose triangles share a corner or an
// edge with it. +Z is up: a triangle is walkable when its unit normal's z is at least the cosine
// of the maximum slope.
//
// A VReadWriteLock guards the node list and everything reachable from it. Build, Load and
// SimplifyPass write; RayCast, GetPositions, Save and Clone read, so several of them may run at
// once. Code that walks the graph itself (path searches, tools, tests) keeps a Reader alive for
// as long as it holds a node or link pointer: a build or a simplification on a worker deletes
// nodes and links.
#include <atomic>
#include <cstdint>

#include "engine/geometry/vpathfindingnode.h"
#include "vcore/files/vfile.h"
#include "vcore/locks/vreadwritelock.h"
#include "vcore/refs/vmemoryallocator.h"
#include "vcore/refs/vsharedarray.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vtracker.h"
#include "vcore/tasks/vprogressinterface.h"

namespace VGE {

class VPathfindingNodeMap : public VTracker<VPathfindingNodeMap>, public VMemoryAllocator {
public:
	using NodeList = VList<VPathfindingNode *>;

	// clang-format off
	// Build flags.
	enum : uint32_t { BuildWalkableOnly = 0x2 };
	// Simplification flags (the editor's option names in the comments).
	enum : uint32_t {
		SimplifyEdgeCollapse		= 0x1,	// "Edge Collapse": collapse edges shorter than the weld distance
		SimplifyPreserveMargins		= 0x2,	// "Weld Preserve margins": corners on the border stay
		SimplifyPreserveTopology	= 0x4,	// "Weld Preserve topology": as 0x2, and no collapse beside a tilted neighbour
		SimplifyRemoveSteep			= 0x8	// "Remove non-walkable Vertices": drop the steep nodes first
	};

	static constexpr uint32_t	kTiles = 32;                  // tiles along x and along y during a build
	static constexpr uint64_t	kMaxArrayBytes = 0xFFFFFFF;   // largest position array or link buffer made

	// A scoped read hold that hands out the node list. Node and link pointers taken through it
	// stay valid while it lives; the thread holding it must not write to the map.
	class Reader {
	public:
		explicit			Reader( const VPathfindingNodeMap &map );
		// clang-format on
		const NodeList &GetNodes() const { return map->nodes; }
		uint64_t GetNodeCount() const { return map->nodes.GetCount(); }

		// clang-format off
	private:
		VReadLock			hold;
		const VPathfindingNodeMap *map;
	};

							VPathfindingNodeMap();
							~VPathfindingNodeMap();
							VPathfindingNodeMap( const VPathfindingNodeMap & ) = delete;
	VPathfindingNodeMap &	operator=( const VPathfindingNodeMap & ) = delete;

	// Rebuilds the map from a triangle soup (three positions a triangle; trailing vertices are
	// ignored). Corners within tolerance of each other link their triangles.
	void					Build( VProgressInterface *progress, uint32_t flags, uint64_t vertexCount,
								   const float *positions, float tolerance, float maxSlope );
	VPathfindingNode *		RayCast( const VVector3nrf &origin, const VVector3nrf &direction, VVector3nrf &hit ); // nearest node in front, or null
	bool					GetPositions( uint64_t &count, VSharedArray<VVector3nrf> &positions ); // three corners a node, in list order
	uint64_t				GetNodeCount() const;

	// The length of one path-search step across node: from the point the entry link names
	// (node's centroid without one) to the point the exit link names (other's centroid without
	// one). The caller holds a Reader.
	static float			GetLinkPointDistance( const VPathfindingLink *entry, const VPathfindingNode *node,
												  const VPathfindingLink *exit, const VPathfindingNode *other );

	// Persistence of the scene block: vertex count, corner positions, link data size, link data.
	// Load reads no further than end, the file position where the block's payload ends; after
	// a failure it keeps the nodes and the paired links it read.
	bool					Save( VStrongRef<VFile> file );
	bool					Load( VStrongRef<VFile> file, uint64_t end );
	VStrongRef<VPathfindingNodeMap> Clone();                  // same order, corners and kinds; empty on failure

	// One thinning pass: steep nodes out (0x8), then short edges collapsed (0x1).
	void					SimplifyPass( uint32_t flags, float weldDistance, float errorAngle, float maxSlope );
	// clang-format on

	VReadWriteLock &GetLock() const { return lock; }

	// Raised by every Build (a reset too), Load and SimplifyPass, before it frees a node: a
	// node pointer kept across a Reader's release is valid only while the count is the same.
	uint64_t GetChangeCount() const { return changes.load( std::memory_order_acquire ); }

private:
	struct Collapse;

	// clang-format off
	void					ClearNodes();                             // the caller holds the write lock
	bool					AppendNode( VPathfindingNode *node );     // false when the entry cannot be made (node untouched)
	void					DeleteNode( VPathfindingNode *node );     // its entry, its links and itself; links to it stay
	static void				LinkNodes( float tolerance, VPathfindingNode *a, VPathfindingNode *b );
	uint64_t				DropUnpairedLinks();                      // removes every link without one back; how many went

	void					RemoveSteepNodes( float maxSlope );
	void					CollapseShortEdges( uint32_t flags, float weldDistance, float errorAngle );
	bool					CollapseEdge( bool preserve, VPathfindingNode *node, uint32_t edgeKind, Collapse &c );
	static bool				IsCornerLocked( const VPathfindingNode *node, uint32_t corner, bool followCorners );
	static uint32_t			FindMovingCorner( const VPathfindingNode *node, const Collapse &c );
	static bool				KeepsOrientation( const VPathfindingNode *const *list, uint64_t count, const Collapse &c );
	static void				MoveCollapsedCorners( VPathfindingNode *const *list, uint64_t count, const Collapse &c );
	static void				LinkAcross( VPathfindingNode *from, VPathfindingNode *to, uint32_t kindToRemoved, const Collapse &c );
	// clang-format on

	void NoteChange() { changes.fetch_add( 1, std::memory_order_acq_rel ); }

	// clang-format off
	mutable VReadWriteLock	lock;
	NodeList				nodes;
	std::atomic<uint64_t>	changes{ 0 };
};
// clang-format on

} // namespace VGE
