#pragma once
// One triangle of a navigation node map: its corners in the order of the source triangle, the
// points derived from them and the links to the nodes it touches. The node owns its links; the
// map owns the node. Nothing here locks: the map's lock guards every node reachable from it.
//
// The links are one contiguous array: they are few, scanned linearly, and a build makes a
// quarter of a million of them for a 20,000-triangle terrain. A link pointer stays valid until
// the node's links change.
#include <cstdint>
#include <vector>

#include "engine/geometry/vpathfindinglink.h"
#include "vcore/containers/vlist.h"
#include "vcore/maths/vmathvector.h"
#include "vcore/refs/vmemoryallocator.h"

namespace VGE {

class VPathfindingNode : public VMemoryAllocator {
public:
	// The seven points a link kind or a simplification target can name.
	enum : uint32_t {
		Corner0 = 0,
		Corner1 = 1,
		Corner2 = 2,
		Mid01 = 3,
		Mid12 = 4,
		Mid20 = 5,
		Centroid = 6,
		PointCount = 7
	};

	// clang-format off
							VPathfindingNode( const VVector3nrf &c0, const VVector3nrf &c1, const VVector3nrf &c2 );
							~VPathfindingNode();                          // ClearLinks
							VPathfindingNode( const VPathfindingNode & ) = delete;
	VPathfindingNode &		operator=( const VPathfindingNode & ) = delete;

	void					UpdateDerived();                              // midpoints, centroid and normal from the corners
	void					SetCorner( uint32_t index, const VVector3nrf &position ); // moves one corner, then UpdateDerived

	// clang-format on
	const VVector3nrf &GetPoint( uint32_t index ) const { return points[index]; }  // 0-6, see the enum
	const VVector3nrf &GetCorner( uint32_t index ) const { return points[index]; } // 0-2
	const VVector3nrf &GetCentroid() const { return points[Centroid]; }
	const VVector3nrf &GetNormal() const { return normal; } // unit, or 0 for a degenerate triangle

	using LinkList = std::vector<VPathfindingLink>;

	const LinkList &GetLinks() const { return links; }
	// clang-format off
	VPathfindingLink *		FindLinkTo( const VPathfindingNode *target ); // the link to target, or null
	const VPathfindingLink *FindLinkTo( const VPathfindingNode *target ) const;
	void					AddLink( VPathfindingNode *target, uint32_t kind ); // appends
	void					RemoveLinksTo( const VPathfindingNode *target ); // the caller holds the map's write lock
	void					ClearLinks();                                 // deletes every link record
	void					MergeEdgeLink( VPathfindingNode *other, uint32_t edgeKind ); // after a collapse: the edge now shared with other

private:
	friend class VPathfindingNodeMap;

	LinkList				links;
	VVector3nrf				points[PointCount];
	VVector3nrf				normal;
	VList<VPathfindingNode *>::Node *entry = nullptr; // this node's entry in its map's node list
};
// clang-format on

} // namespace VGE
