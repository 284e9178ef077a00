#pragma once
// One event waiting in the world's queue: the handler whose callbacks get it next, and the step
// that delivers it there (bound to the event's id and payload). The step answers true when the
// entry is finished, false when it moved its source one level up and wants another step.
#include "vcore/vdelegate.h"
#include "vcore/veventhandler.h"
#include "vcore/vweakref.h"

namespace VGE {

struct VDeferredEvent {
	using Delivery = VDelegate<bool( VWeakRef<VEventHandler> & )>;

	VWeakRef<VEventHandler>	source;
	Delivery				delivery;
};

} // namespace VGE
