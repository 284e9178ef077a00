#pragma once
// One link of a navigation node: the node it leads to and what the two triangles share, seen
// from the owner. Kinds 0-2 name one shared corner (c0, c1, c2); kinds 3-5 a shared edge
// (3 = c0-c1, 4 = c1-c2, 5 = c2-c0). A kind is also the index of the owner's point the link
// passes through: the corner itself, or the midpoint of the edge.
#include <cstdint>

namespace VGE {

class VPathfindingNode;

struct VPathfindingLink {
	enum : uint32_t {
		KindCount = 6,
		NoKind = 8
	};

	// clang-format off
	VPathfindingNode *		target;
	uint32_t				kind;
	// clang-format on

	static constexpr bool IsCorner( uint32_t kind ) { return kind < 3; }
	static constexpr bool IsEdge( uint32_t kind ) { return kind >= 3 && kind < 6; }
	static constexpr uint32_t FirstCorner( uint32_t kind ) { return kind < 3 ? kind : kind - 3; }		   // 3: 0, 4: 1, 5: 2
	static constexpr uint32_t SecondCorner( uint32_t kind ) { return kind < 3 ? kind : ( kind - 2 ) % 3; } // 3: 1, 4: 2, 5: 0
	static constexpr bool EdgeHasCorner( uint32_t edge, uint32_t corner ) {
		return FirstCorner( edge ) == corner || SecondCorner( edge ) == corner;
	}
	static constexpr uint32_t EdgeOf( uint32_t cornerA, uint32_t cornerB );	  // the edge through two different corners
	static constexpr uint32_t SharedCorner( uint32_t edgeA, uint32_t edgeB ); // the corner two different edges share
	static constexpr uint32_t MakeKind( bool m0, bool m1, bool m2 );		  // kind from marked corners; NoKind without marks
};

// ---------------------------------------------------------------------------------------------

constexpr uint32_t VPathfindingLink::EdgeOf( uint32_t cornerA, uint32_t cornerB ) {
	const uint32_t sum = cornerA + cornerB; // 0+1, 1+2, 0+2
	return sum == 1 ? 3 : ( sum == 3 ? 4 : 5 );
}

constexpr uint32_t VPathfindingLink::SharedCorner( uint32_t edgeA, uint32_t edgeB ) {
	return EdgeHasCorner( edgeB, FirstCorner( edgeA ) ) ? FirstCorner( edgeA ) : SecondCorner( edgeA );
}

// Two marks make the edge between them; the edge c0-c1 wins when all three corners are marked.
constexpr uint32_t VPathfindingLink::MakeKind( bool m0, bool m1, bool m2 ) {
	if ( m0 ) {
		return m1 ? 3 : ( m2 ? 5 : 0 );
	}
	if ( m1 ) {
		return m2 ? 4 : 1;
	}
	return m2 ? 2u : uint32_t( NoKind );
}

} // namespace VGE
