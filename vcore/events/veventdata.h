#pragma once
// Base of every event payload. Events travel as VStrongRef<VEventData>; a callback that sets
// the handled flag stops further delivery of that event.
#include "vcore/refs/vmemoryallocator.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vtracker.h"

namespace VGE {

class VEventData : public VTracker<VEventData>, public VMemoryAllocator {
public:
	VEventData() = default;
	virtual ~VEventData() = default;

	bool IsHandled() const { return handled; }
	void SetHandled( bool value = true ) { handled = value; }

private:
	bool handled = false;
};

} // namespace VGE
