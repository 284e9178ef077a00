#include "vcore/events/veventid.h"

#include <atomic>

namespace VGE {

namespace {

// A function-local static is built before its first use on any thread, so the counter exists
// even when an id is first asked for during another unit's static construction.
std::atomic<int32_t> &EventIdCounter() {
	static std::atomic<int32_t> counter{ 0 };
	return counter;
}

} // namespace

uint64_t NewEventId() {
	return NewEventIds( 1 );
}

// Ids that must follow each other are taken in one step, so no other id can land between them.
uint64_t NewEventIds( uint32_t count ) {
	if ( count == 0 ) {
		return 0;
	}
	const int32_t first = EventIdCounter().fetch_add( static_cast<int32_t>( count ) ) + 1;
	return static_cast<uint64_t>( static_cast<uint32_t>( first ) );
}

} // namespace VGE
