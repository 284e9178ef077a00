#pragma once
// Triangle records of the pathfinding cut: a doubly linked list that owns its records and moves
// them between lists by relinking, never by copying.
#include <cstdint>

#include "vcore/geometry/vboundingbox.h"

namespace VGE {

// clang-format off
struct VPathTriangle {
	VVector3nrf				p[3];   // corners P0, P1, P2
	VBoundingBox			bounds; // box of the corners, filled by whoever makes the record
	VPathTriangle *			previous = nullptr;
	VPathTriangle *			next = nullptr;

							VPathTriangle() = default;
							VPathTriangle( const VVector3nrf &a, const VVector3nrf &b, const VVector3nrf &c ) : p{ a, b, c } {
		bounds.FromTriangle( a, b, c );
	}
};

class VPathTriangleList {
public:
	uint64_t				count = 0;
	VPathTriangle *			first = nullptr;
	VPathTriangle *			last = nullptr;

							VPathTriangleList() = default;
							VPathTriangleList( const VPathTriangleList & ) = delete;
	VPathTriangleList &		operator=( const VPathTriangleList & ) = delete;
	// clang-format on
	~VPathTriangleList() { Clear(); }

	// clang-format off
	bool					Append( const VPathTriangle &record );                  // appends a copy; false when it cannot be made
	void					Unlink( VPathTriangle *record );                        // takes a record out; the caller owns it then
	void					Free( VPathTriangle *record );                          // unlinks and deletes a record of this list
	void					MoveTo( VPathTriangle *record, VPathTriangleList &to ); // relinks a record at the end of another list
	void					MoveAllTo( VPathTriangleList &to );                     // relinks every record, in order, at the end of another list
	void					Clear();                                                // deletes every record

private:
	void					LinkLast( VPathTriangle *record );
};
// clang-format on

} // namespace VGE
