#include "engine/world/vworld_keeper.h"

#include <utility>

#include "engine/world/vworld_services.h"

namespace VGE {

VWorld_Keeper::VWorld_Keeper( VWeakRef<VWorld> world ) : world( std::move( world ) ) {
}

VWorld_Keeper::~VWorld_Keeper() = default;

VStrongRef<VWorld_Services> VWorld_Keeper::GetWorldServices() const {
	return VWorld_Services::Of( world );
}

// The world's handler queues the event; nothing is delivered on this thread.
void VWorld_Keeper::PostWorldEvent( uint64_t eventId, VStrongRef<VEventData> payload ) const {
	const VStrongRef<VWorld_Services> alive = GetWorldServices();
	if ( alive.IsValid() ) {
		alive->GetWorldHandler().DispatchEvent( eventId, std::move( payload ) );
	}
}

} // namespace VGE
