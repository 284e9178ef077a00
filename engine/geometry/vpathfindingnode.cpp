/*
 * Holds the geometry and the outgoing links of one triangle. The three corners are the source
 * data; the constructor and SetCorner both finish with UpdateDerived, so the midpoints, centroid
 * and normal follow every corner they store. Links are one-way records: adding, removing or
 * merging one here changes this node only, and the caller must treat the partner's side itself.
 */
#include "engine/geometry/vpathfindingnode.h"

#include <algorithm>
#include <cassert>

#include "vcore/geometry/vgeometry.h"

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
	for ( VPathfindingLink &link : links ) {
		if ( link.target == target ) {
			return &link;
		}
	}
	return nullptr;
}

const VPathfindingLink *VPathfindingNode::FindLinkTo( const VPathfindingNode *target ) const {
	// The cast only borrows the search of the other overload, which writes nothing; the result is
	// const again on return.
	return const_cast<VPathfindingNode *>( this )->FindLinkTo( target );
}

void VPathfindingNode::AddLink( VPathfindingNode *target, uint32_t kind ) {
	assert( kind < VPathfindingLink::KindCount );
	links.push_back( VPathfindingLink{ target, kind } );
}

void VPathfindingNode::RemoveLinksTo( const VPathfindingNode *target ) {
	// The links that stay keep their order but move down, so link pointers taken earlier no longer
	// name the same records.
	links.erase(
		std::remove_if( links.begin(), links.end(), [target]( const VPathfindingLink &l ) { return l.target == target; } ), links.end() );
}

void VPathfindingNode::ClearLinks() {
	// Swapping with an empty temporary also gives back the array's storage, which clear() would
	// keep.
	LinkList().swap( links );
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
