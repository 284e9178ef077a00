#include "engine/base/veventids.h"

#include "vcore/events/veventid.h"

namespace VGE {

// The block is taken during static construction, before any other thread exists; the
// function-local static makes it safe whichever unit asks first.
uint64_t GetEventId( VEventIdSlot slot ) {
	static const uint64_t first = NewEventIds( static_cast<uint32_t>( VEventIdSlot::Count ) );
	const uint32_t index = static_cast<uint32_t>( slot );
	if ( index >= static_cast<uint32_t>( VEventIdSlot::Count ) ) {
		return 0;
	}
	return first + index;
}

} // namespace VGE
