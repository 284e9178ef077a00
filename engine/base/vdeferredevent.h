#pragma once
// One event waiting in the world's queue: the handler whose callbacks get it next, the event's
// id and its payload. Each delivery step offers it to the source's callbacks; unhandled, the
// source moves one level up and the entry waits for another step. An entry with a delivery of
// its own runs that step instead: it answers true when the entry is finished, false when it
// wants another step.
#include <cstdint>

#include "vcore/vdelegate.h"
#include "vcore/veventdata.h"
#include "vcore/veventhandler.h"
#include "vcore/vstrongref.h"
#include "vcore/vweakref.h"

namespace VGE {

struct VDeferredEvent {
	using Delivery = VDelegate<bool( VWeakRef<VEventHandler> & )>;

	VWeakRef<VEventHandler>	source;
	uint64_t				eventId = 0;
	VStrongRef<VEventData>	payload;
	Delivery				delivery;          // set only for a step queued by QueueDelivery
};

} // namespace VGE
