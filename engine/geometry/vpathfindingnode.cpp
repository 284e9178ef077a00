#include "engine/geometry/vpathfindingnode.h"

#include <cassert>

#include "vcore/vgeometry.h"

namespace VGE {

VPathfindingNode::VPathfindingNode( const VVector3nrf &c0, const VVector3nrf &c1, const VVector3nrf &c2 ) {
	points[Corner0] = c0;
	points[Corner1] = c1;
	points[Corner2] = c2;
	UpdateDerived();
}

VPathfindingNode::~VPathfindingNode() {
	ClearLinks();
}

void VPathfindingNode::UpdateDerived() {
	const VVector3nrf &c0 = points[Corner0];
	const VVector3nrf &c1 = points[Corner1];
	const VVector3nrf &c2 = points[Corner2];
	points[Mid01] = ( c0 + c1 ) * 0.5f;
	points[Mid12] = ( c1 + c2 ) * 0.5f;
	points[Mid20] = ( c2 + c0 ) * 0.5f;
	points[Centroid] = ( c0 + c1 + c2 ) / 3.0f;
	normal = CalcTriangleNormal( c0, c1, c2 );
}

void VPathfindingNode::SetCorner( uint32_t index, const VVector3nrf &position ) {
	assert( index < 3 );
	points[index] = position;
	UpdateDerived();
}

VPathfindingLink *VPathfindingNode::FindLinkTo( const VPathfindingNode *target ) {
	for ( VList<VPathfindingLink>::Node *n = links.GetFirst(); n != nullptr; n = n->next ) {
		if ( n->value.target == target ) {
			return &n->value;
		}
	}
	return nullptr;
}

const VPathfindingLink *VPathfindingNode::FindLinkTo( const VPathfindingNode *target ) const {
	return const_cast<VPathfindingNode *>( this )->FindLinkTo( target );
}

bool VPathfindingNode::AddLink( VPathfindingNode *target, uint32_t kind ) {
	assert( kind < VPathfindingLink::KindCount );
	return links.PushBack( VPathfindingLink{ target, kind } );
}

void VPathfindingNode::RemoveLinksTo( const VPathfindingNode *target ) {
	VList<VPathfindingLink>::Node *n = links.GetFirst();
	while ( n != nullptr ) {
		VList<VPathfindingLink>::Node *next = n->next;
		if ( n->value.target == target ) {
			links.Erase( n );
		}
		n = next;
	}
}

void VPathfindingNode::ClearLinks() {
	links.Clear();
}

// A corner link becomes the edge link; an edge link already names the shared edge.
void VPathfindingNode::MergeEdgeLink( VPathfindingNode *other, uint32_t edgeKind ) {
	assert( VPathfindingLink::IsEdge( edgeKind ) );
	VPathfindingLink *link = FindLinkTo( other );
	if ( link == nullptr ) {
		AddLink( other, edgeKind );
	} else if ( VPathfindingLink::IsCorner( link->kind ) ) {
		link->kind = edgeKind;
	}
}

} // namespace VGE
