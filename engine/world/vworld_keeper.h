#pragma once
// Base of every object that belongs to a world: scene objects, resources, physics data, editor
// panes and game modules. It holds the world weakly; once the world is gone GetWorld answers
// empty and events are no longer posted. GetWorld and GetPhysicsInterface are defined with the
// aggregate (engine/world/vworld.cpp), where the types they hand out are whole.
#include <cstdint>

#include "vcore/events/veventdata.h"
#include "vcore/refs/vmemoryallocator.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"

namespace VGE {

class VWorld;
class VWorld_Services;
class VPhysicsInterface;

// clang-format off
class VWorld_Keeper : public VMemoryAllocator {
public:
	explicit				VWorld_Keeper( VWeakRef<VWorld> world );
	virtual					~VWorld_Keeper();

	VStrongRef<VWorld>		GetWorld() const;                                  // empty once the world is gone
	VStrongRef<VWorld_Services> GetWorldServices() const;                     // the same world, for the engine's folders below it

	// clang-format on
	const VWeakRef<VWorld> &GetWorldRef() const { return world; } // to hand on to what the keeper makes

	// clang-format off
	VStrongRef<VPhysicsInterface> GetPhysicsInterface() const;                 // empty once the world is gone
	void					PostWorldEvent( uint64_t eventId, VStrongRef<VEventData> payload ) const; // queued for the next update

private:
	VWeakRef<VWorld>		world;
};
// clang-format on

} // namespace VGE
