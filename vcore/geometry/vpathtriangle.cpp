/*
 * Keeps first, last and count in step with the records' links: additions go through LinkLast,
 * single removals through Unlink. A record passed in must belong to this list, as Unlink does not
 * check.
 */
#include "vcore/geometry/vpathtriangle.h"

#include <new>

namespace VGE {

bool VPathTriangleList::Append( const VPathTriangle &record ) {
	VPathTriangle *copy = new ( std::nothrow ) VPathTriangle( record );
	if ( !copy )
		return false;
	LinkLast( copy );
	return true;
}

void VPathTriangleList::LinkLast( VPathTriangle *record ) {
	// A copy made by Append carries its source's links, so both are overwritten here.
	record->next = nullptr;
	record->previous = last;
	if ( last )
		last->next = record;
	else
		first = record;
	last = record;
	++count;
}

void VPathTriangleList::Unlink( VPathTriangle *record ) {
	if ( record->previous )
		record->previous->next = record->next;
	else
		first = record->next;
	if ( record->next )
		record->next->previous = record->previous;
	else
		last = record->previous;
	record->previous = record->next = nullptr;
	--count;
}

void VPathTriangleList::Free( VPathTriangle *record ) {
	Unlink( record );
	delete record;
}

void VPathTriangleList::MoveTo( VPathTriangle *record, VPathTriangleList &to ) {
	Unlink( record );
	to.LinkLast( record );
}

void VPathTriangleList::MoveAllTo( VPathTriangleList &to ) {
	// Joined to itself, the list would become a ring and then lose its first and last.
	if ( !first || &to == this )
		return;
	if ( to.last ) {
		to.last->next = first;
		first->previous = to.last;
	} else {
		to.first = first;
	}
	to.last = last;
	to.count += count;
	first = last = nullptr;
	count = 0;
}

void VPathTriangleList::Clear() {
	VPathTriangle *r = first;
	while ( r ) {
		// Read before the delete, which frees the link.
		VPathTriangle *n = r->next;
		delete r;
		r = n;
	}
	first = last = nullptr;
	count = 0;
}

} // namespace VGE
