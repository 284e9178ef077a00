// Thinning a node map in place: steep nodes are dropped, and short edges collapse. A collapse
// welds the two ends of an edge into one point, removes the triangles on that edge and moves
// and relinks the triangles around the two ends so that the map stays connected.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "engine/geometry/vpathfindingnodemap.h"
#include "vcore/geometry/vgeometry.h"

namespace VGE {

// The working state of one collapse. removed: the collapsing node, then the nodes across the
// collapsing edge; atFirst and atSecond: the neighbours at the first and at the second end of
// the edge. Each holds a node at most once, in the order first met.
// clang-format off
struct VPathfindingNodeMap::Collapse {
	std::vector<VPathfindingNode *> removed;
	std::vector<VPathfindingNode *> atFirst;
	std::vector<VPathfindingNode *> atSecond;
	VVector3nrf				endA;       // the collapsing edge's first corner
	VVector3nrf				endB;       // its second corner
	VVector3nrf				target;     // where both ends go

	// clang-format on
	static void AddOnce( std::vector<VPathfindingNode *> &list, VPathfindingNode *node ) {
		if ( std::find( list.begin(), list.end(), node ) == list.end() ) {
			list.push_back( node );
		}
	}
	bool IsRemoved( const VPathfindingNode *node ) const { return std::find( removed.begin(), removed.end(), node ) != removed.end(); }
	void Clear() {
		removed.clear();
		atFirst.clear();
		atSecond.clear();
	}
};

namespace {

// The edges of a node with, for the tilt test, the kinds of the neighbours that touch either
// end of the edge: not the node across the edge, not the one at the opposite corner alone.
// clang-format off
struct EdgeScan {
	uint32_t				kind;
	uint32_t				touching[4];
};
// clang-format on
constexpr EdgeScan kEdges[3] = { { 3, { 0, 1, 4, 5 } }, { 4, { 1, 2, 3, 5 } }, { 5, { 0, 2, 3, 4 } } };

bool HasTiltedNeighbour( const VPathfindingNode *node, const EdgeScan &edge, float minCos ) {
	for ( const VPathfindingLink &l : node->GetLinks() ) {
		const uint32_t kind = l.kind;
		if ( std::find( std::begin( edge.touching ), std::end( edge.touching ), kind ) != std::end( edge.touching ) &&
			 l.target->GetNormal().Dot( node->GetNormal() ) < minCos ) {
			return true;
		}
	}
	return false;
}

} // namespace

void VPathfindingNodeMap::SimplifyPass( uint32_t flags, float weldDistance, float errorAngle, float maxSlope ) {
	VWriteLock hold( lock );
	NoteChange();
	if ( ( flags & SimplifyRemoveSteep ) != 0 ) {
		RemoveSteepNodes( maxSlope );
	}
	if ( ( flags & SimplifyEdgeCollapse ) != 0 ) {
		CollapseShortEdges( flags, weldDistance, errorAngle );
	}
}

void VPathfindingNodeMap::RemoveSteepNodes( float maxSlope ) {
	const float minUp = std::cos( maxSlope );
	NodeList::Node *n = nodes.GetFirst();
	while ( n != nullptr ) {
		NodeList::Node *next = n->next;
		VPathfindingNode *node = n->value;
		if ( node->GetNormal().z < minUp ) {
			for ( const VPathfindingLink &l : node->GetLinks() ) {
				l.target->RemoveLinksTo( node );
			}
			DeleteNode( node );
		}
		n = next;
	}
}

// After a collapse the scan goes on from the nearest earlier entry that survived, so the
// neighbours that moved are looked at again without starting over. Every collapse removes at
// least the collapsing node, so the scan ends.
void VPathfindingNodeMap::CollapseShortEdges( uint32_t flags, float weldDistance, float errorAngle ) {
	const bool preserve = ( flags & ( SimplifyPreserveMargins | SimplifyPreserveTopology ) ) != 0;
	const bool topology = ( flags & SimplifyPreserveTopology ) != 0;
	const float minCos = std::cos( errorAngle );
	const float weldSquared = weldDistance * weldDistance;
	Collapse c;
	NodeList::Node *previous = nodes.GetFirst();
	NodeList::Node *e = previous;
	while ( e != nullptr ) {
		VPathfindingNode *node = e->value;
		bool collapsed = false;
		for ( const EdgeScan &edge : kEdges ) {
			const VVector3nrf &a = node->GetCorner( VPathfindingLink::FirstCorner( edge.kind ) );
			const VVector3nrf &b = node->GetCorner( VPathfindingLink::SecondCorner( edge.kind ) );
			if ( !( ( a - b ).LengthSquared() < weldSquared ) ) {
				continue;
			}
			if ( topology && HasTiltedNeighbour( node, edge, minCos ) ) {
				continue;
			}
			if ( CollapseEdge( preserve, node, edge.kind, c ) ) {
				collapsed = true;
				break;
			}
		}
		if ( !collapsed ) {
			previous = e;
			e = e->next;
			continue;
		}
		NodeList::Node *resume = previous;
		while ( resume != nullptr && c.IsRemoved( resume->value ) ) {
			resume = resume->prev;
		}
		for ( VPathfindingNode *removed : c.removed ) {
			DeleteNode( removed );
		}
		c.Clear();
		if ( resume != nullptr ) {
			previous = resume;
			e = resume->next;
		} else {
			previous = nodes.GetFirst();
			e = previous;
		}
	}
}

// Collapses the edge of node named by edgeKind into one point: the edge's midpoint, or with
// preserve the end that is locked. False, with nothing changed, when both ends are locked,
// when a neighbour would turn over, when two neighbours would fold onto each other, or when a
// neighbour has no link back.
bool VPathfindingNodeMap::CollapseEdge( bool preserve, VPathfindingNode *node, uint32_t edgeKind, Collapse &c ) {
	const uint32_t a = VPathfindingLink::FirstCorner( edgeKind );
	const uint32_t b = VPathfindingLink::SecondCorner( edgeKind );
	const uint32_t third = 3 - a - b;
	uint32_t targetIndex = edgeKind;
	if ( preserve ) {
		const bool lockedA = IsCornerLocked( node, a, true );
		const bool lockedB = IsCornerLocked( node, b, true );
		if ( lockedA && lockedB ) {
			return false;
		}
		targetIndex = lockedA ? a : ( lockedB ? b : edgeKind );
	}

	c.Clear();
	c.removed.push_back( node );
	for ( const VPathfindingLink &l : node->GetLinks() ) {
		VPathfindingNode *other = l.target;
		const uint32_t kind = l.kind;
		if ( kind == a ) {
			Collapse::AddOnce( c.atFirst, other );
		} else if ( kind == b ) {
			Collapse::AddOnce( c.atSecond, other );
		} else if ( kind == third ) {
			// touches the opposite corner only: stays where it is
		} else if ( kind == edgeKind ) {
			Collapse::AddOnce( c.removed, other );
		} else if ( VPathfindingLink::EdgeHasCorner( kind, a ) ) {
			Collapse::AddOnce( c.atFirst, other );
		} else if ( VPathfindingLink::EdgeHasCorner( kind, b ) ) {
			Collapse::AddOnce( c.atSecond, other );
		}
	}
	// a neighbour without a link back (possible only in a damaged map) cannot be moved safely
	for ( const std::vector<VPathfindingNode *> *side : { &c.atFirst, &c.atSecond } ) {
		for ( const VPathfindingNode *other : *side ) {
			if ( other->FindLinkTo( node ) == nullptr ) {
				c.Clear();
				return false;
			}
		}
	}
	c.endA = node->GetPoint( a );
	c.endB = node->GetPoint( b );
	c.target = node->GetPoint( targetIndex );

	bool possible =
		KeepsOrientation( c.atFirst.data(), c.atFirst.size(), c ) && KeepsOrientation( c.atSecond.data(), c.atSecond.size(), c );
	// fold test: two neighbours that both share an edge with a removed node must not already
	// share another edge with each other
	for ( size_t h = 0; h < c.removed.size() && possible; ++h ) {
		for ( VPathfindingNode *i : c.atFirst ) {
			const VPathfindingLink *toRemovedI = i->FindLinkTo( c.removed[h] );
			if ( toRemovedI == nullptr || !VPathfindingLink::IsEdge( toRemovedI->kind ) ) {
				continue;
			}
			for ( VPathfindingNode *l : c.atSecond ) {
				const VPathfindingLink *toRemovedL = l->FindLinkTo( c.removed[h] );
				if ( toRemovedL == nullptr || !VPathfindingLink::IsEdge( toRemovedL->kind ) ) {
					continue;
				}
				const VPathfindingLink *il = i->FindLinkTo( l );
				const VPathfindingLink *li = l->FindLinkTo( i );
				if ( ( il != nullptr && VPathfindingLink::IsEdge( il->kind ) && il->kind != toRemovedI->kind ) ||
					 ( li != nullptr && VPathfindingLink::IsEdge( li->kind ) && li->kind != toRemovedL->kind ) ) {
					possible = false;
					break;
				}
			}
			if ( !possible ) {
				break;
			}
		}
	}
	if ( !possible ) {
		c.Clear();
		return false;
	}

	// relink the neighbours of the two ends through every removed node they both touch
	for ( VPathfindingNode *removed : c.removed ) {
		for ( VPathfindingNode *i : c.atFirst ) {
			const VPathfindingLink *toRemovedI = i->FindLinkTo( removed );
			if ( toRemovedI == nullptr ) {
				continue;
			}
			const uint32_t j = toRemovedI->kind;
			for ( VPathfindingNode *l : c.atSecond ) {
				const VPathfindingLink *toRemovedL = l->FindLinkTo( removed );
				if ( toRemovedL == nullptr ) {
					continue;
				}
				const uint32_t m = toRemovedL->kind;
				if ( VPathfindingLink::IsCorner( j ) || VPathfindingLink::IsCorner( m ) ) {
					LinkAcross( i, l, j, c );
					LinkAcross( l, i, m, c );
				} else {
					i->MergeEdgeLink( l, j );
					l->MergeEdgeLink( i, m );
				}
			}
		}
	}
	MoveCollapsedCorners( c.atFirst.data(), c.atFirst.size(), c );
	MoveCollapsedCorners( c.atSecond.data(), c.atSecond.size(), c );
	for ( VPathfindingNode *removed : c.removed ) {
		for ( const VPathfindingLink &l : removed->GetLinks() ) {
			l.target->RemoveLinksTo( removed );
		}
	}
	c.atFirst.clear();
	c.atSecond.clear();
	return true;
}

// A corner is locked when it lies on the border of the map (one of the node's two edges
// through it has no neighbour), when no neighbour touches the node at that corner alone, or,
// following the neighbours that do, when such a neighbour's own corner there is locked.
bool VPathfindingNodeMap::IsCornerLocked( const VPathfindingNode *node, uint32_t corner, bool followCorners ) {
	static const uint32_t kEdgesThrough[3][2] = { { 3, 5 }, { 3, 4 }, { 4, 5 } };
	bool marks[VPathfindingLink::KindCount] = {};
	for ( const VPathfindingLink &l : node->GetLinks() ) {
		const uint32_t kind = l.kind;
		if ( kind < VPathfindingLink::KindCount ) {
			marks[kind] = true;
		}
		if ( followCorners && kind == corner ) {
			const VPathfindingLink *back = l.target->FindLinkTo( node );
			if ( back != nullptr ) {
				// a neighbour that touches this corner with two of its own is degenerate there
				if ( !VPathfindingLink::IsCorner( back->kind ) || IsCornerLocked( l.target, back->kind, false ) ) {
					return true;
				}
			}
		}
	}
	if ( !marks[kEdgesThrough[corner][0]] || !marks[kEdgesThrough[corner][1]] ) {
		return true;
	}
	return !marks[corner];
}

// The corner of a neighbour that lies on the collapsing end, read from its links to the
// removed nodes; NoKind when it links to none of them.
uint32_t VPathfindingNodeMap::FindMovingCorner( const VPathfindingNode *node, const Collapse &c ) {
	uint32_t edge = VPathfindingLink::NoKind;
	for ( const VPathfindingNode *removed : c.removed ) {
		const VPathfindingLink *link = node->FindLinkTo( removed );
		if ( link == nullptr ) {
			continue;
		}
		if ( VPathfindingLink::IsCorner( link->kind ) ) {
			return link->kind;
		}
		if ( edge == VPathfindingLink::NoKind ) {
			edge = link->kind;
		} else if ( link->kind != edge ) {
			return VPathfindingLink::SharedCorner( edge, link->kind );
		}
	}
	if ( edge == VPathfindingLink::NoKind ) {
		return edge;
	}
	const uint32_t first = VPathfindingLink::FirstCorner( edge );
	const VVector3nrf &p = node->GetCorner( first );
	return p == c.endA || p == c.endB ? first : VPathfindingLink::SecondCorner( edge );
}

bool VPathfindingNodeMap::KeepsOrientation( const VPathfindingNode *const *list, uint64_t count, const Collapse &c ) {
	for ( uint64_t i = 0; i < count; ++i ) {
		const VPathfindingNode *node = list[i];
		const uint32_t moving = FindMovingCorner( node, c );
		if ( moving == VPathfindingLink::NoKind ) {
			return false;
		}
		VVector3nrf corners[3] = { node->GetCorner( 0 ), node->GetCorner( 1 ), node->GetCorner( 2 ) };
		corners[moving] = c.target;
		if ( CalcTriangleNormal( corners[0], corners[1], corners[2] ).Dot( node->GetNormal() ) < 0.0f ) {
			return false;
		}
	}
	return true;
}

void VPathfindingNodeMap::MoveCollapsedCorners( VPathfindingNode *const *list, uint64_t count, const Collapse &c ) {
	for ( uint64_t i = 0; i < count; ++i ) {
		const uint32_t moving = FindMovingCorner( list[i], c );
		if ( moving != VPathfindingLink::NoKind ) {
			list[i]->SetCorner( moving, c.target );
		}
	}
}

// from touched a removed node at a corner (or through its moving corner): after the weld it
// touches to at that corner too. A corner link at another corner grows into the edge between.
void VPathfindingNodeMap::LinkAcross( VPathfindingNode *from, VPathfindingNode *to, uint32_t kindToRemoved, const Collapse &c ) {
	const uint32_t corner = VPathfindingLink::IsCorner( kindToRemoved ) ? kindToRemoved : FindMovingCorner( from, c );
	if ( corner == VPathfindingLink::NoKind ) {
		return;
	}
	VPathfindingLink *link = from->FindLinkTo( to );
	if ( link == nullptr ) {
		from->AddLink( to, corner );
	} else if ( link->kind != corner && VPathfindingLink::IsCorner( link->kind ) ) {
		link->kind = VPathfindingLink::EdgeOf( link->kind, corner );
	}
}

} // namespace VGE
