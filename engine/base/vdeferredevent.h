#pragma once
// One event waiting in the world's queue: the handler whose callbacks get it next, the event's
// id and its payload. Each delivery step offers it to the source's callbacks; unhandled, the
// source moves one level up and the entry waits for another step. An entry with a delivery of
// its own runs that step instead: it answers true when the entry is finished, false when it
// wants another step.
#include <cstdint>
#include <memory>

#include "vcore/delegates/vdelegate.h"
#include "vcore/events/veventdata.h"
#include "vcore/events/veventhandler.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"

namespace VGE {

// clang-format off
struct VDeferredEvent {
	using Delivery = VDelegate<bool( VWeakRef<VEventHandler> & )>;

	VWeakRef<VEventHandler>	source;
	uint64_t				eventId = 0;
	VStrongRef<VEventData>	payload;
	std::unique_ptr<Delivery> delivery;        // set only for a step queued by QueueDelivery
};
// clang-format on

// Every object event waits in one of these, so an entry stays small: the rare delivery of its
// own lives on the heap.
static_assert( sizeof( VDeferredEvent ) <= 48, "a queued event should fit in 48 bytes" );

} // namespace VGE
