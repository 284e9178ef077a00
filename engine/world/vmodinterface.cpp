/*
 * Adds a module to its world's message handlers and takes it out again, doing nothing once the
 * world is gone.
 */
#include "engine/world/vmodinterface.h"

#include "engine/world/vworld.h"

namespace VGE {

VModInterface::VModInterface( VWeakRef<VWorld> world ) : VWorld_Keeper( std::move( world ) ) {
}

VModInterface::~VModInterface() = default;

void VModInterface::LoadMap( VString ) {
}

bool VModInterface::RegisterWithWorld() {
	// Held strongly so the world cannot be destroyed between the check and the call.
	const VStrongRef<VWorld> world = GetWorld();
	if ( !world.IsValid() ) {
		return false;
	}
	world->AddMsgHandler( VWeakRef<VMsgHandler>( GetSelfRef<VMsgHandler>( this ) ) );
	return true;
}

void VModInterface::UnregisterFromWorld() {
	const VStrongRef<VWorld> world = GetWorld();
	if ( world.IsValid() ) {
		// Registration stored no handle, so the module names itself again here.
		world->RemoveMsgHandler( VWeakRef<VMsgHandler>( GetSelfRef<VMsgHandler>( this ) ) );
	}
}

} // namespace VGE
