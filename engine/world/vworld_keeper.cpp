#include "engine/world/vworld_keeper.h"

#include <utility>

#include "engine/physics/vphysicsinterface.h"
#include "engine/world/vworld.h"

namespace VGE {

VWorld_Keeper::VWorld_Keeper( VWeakRef<VWorld> world ) : world( std::move( world ) ) {
}

VWorld_Keeper::~VWorld_Keeper() = default;

VStrongRef<VWorld> VWorld_Keeper::GetWorld() const {
	return world.Lock();
}

VStrongRef<VPhysicsInterface> VWorld_Keeper::GetPhysicsInterface() const {
	const VStrongRef<VWorld> alive = world.Lock();
	if ( !alive.IsValid() ) {
		return VStrongRef<VPhysicsInterface>();
	}
	return alive->GetPhysicsInterface();
}

// The world's handler queues the event; nothing is delivered on this thread.
void VWorld_Keeper::PostWorldEvent( uint64_t eventId, VStrongRef<VEventData> payload ) const {
	const VStrongRef<VWorld> alive = world.Lock();
	if ( alive.IsValid() ) {
		alive->DispatchEvent( eventId, std::move( payload ) );
	}
}

} // namespace VGE
