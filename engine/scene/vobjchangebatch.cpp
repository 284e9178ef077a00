#include "engine/scene/vobjchangebatch.h"

#include <new>
#include <utility>

#include "engine/base/veventids.h"
#include "engine/scene/vbasicobj.h"
#include "engine/scene/vevent_obj.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld_services.h"

namespace VGE {

void VObjChangeBatch::Add( VBasicObj &object ) {
	objects.push_back( VWeakRef<VBasicObj>( object.LockSelfAs( &object ) ) );
}

// The map's relay is its first callback of the change event and handles every one, so a
// notice that reaches the map becomes its changed-child event there. Callbacks met on the way
// may queue events of their own: the map's events of later notices then go behind those, in a
// new run.
void VObjChangeBatch::Deliver( const VStrongRef<VWorld_Services> &world, const VStrongRef<VWorldMap> &map ) {
	if ( !world.IsValid() ) {
		objects.clear();
		return;
	}
	const VEventHandler *relayingMap = map.IsValid() ? static_cast<VEventHandler *>( map.Get() ) : nullptr;
	std::shared_ptr<Relays> run;
	for ( const VWeakRef<VBasicObj> &changed : objects ) {
		const VStrongRef<VBasicObj> object = changed.Lock();
		if ( !object.IsValid() ) {
			continue; // a gone object's handler calls nobody
		}
		VStrongRef<VEventData> payload;
		for ( VStrongRef<VEventHandler> handler( object ); handler.IsValid(); handler = handler->GetParentHandler() ) {
			if ( handler.Get() == relayingMap ) {
				if ( run == nullptr ) {
					run = std::make_shared<Relays>();
					run->mapPath = map->GetMapPath();
					run->objects.reserve( objects.size() );
					run->map = VWeakRef<VWorldMap>( map );
					const VWeakRef<VWorld_Services> owner( world );
					world->QueueDelivery( VWeakRef<VEventHandler>(), VDeferredEvent::Delivery( [run, owner]( VWeakRef<VEventHandler> & ) {
						run->Deliver( owner.Lock() );
						return true;
					} ) );
				}
				run->objects.push_back( changed );
				break;
			}
			if ( handler->GetCallbackCount( EventId_ObjChanged ) == 0 ) {
				continue;
			}
			if ( !payload.IsValid() ) {
				payload.Reset( new ( std::nothrow ) VEvent_Obj<VBasicObj>( changed ) );
				if ( !payload.IsValid() ) {
					break;
				}
			}
			run.reset();
			if ( handler->VEventHandler::OnEvent( VWeakRef<VEventHandler>( handler ), EventId_ObjChanged, payload ) ) {
				break;
			}
		}
	}
	objects.clear();
}

void VObjChangeBatch::Relays::Deliver( const VStrongRef<VWorld_Services> &world ) {
	if ( !world.IsValid() ) {
		return;
	}
	const VWeakRef<VEventHandler> target{ VStrongRef<VEventHandler>( world ) };
	for ( const VWeakRef<VBasicObj> &object : objects ) {
		if ( world->GetWorldHandler().GetCallbackCount( EventId_WorldMapChildChanged ) == 0 ) {
			continue;
		}
		using ChildChange = VEvent_WorldChildChange<VWorldMap, VBasicObj>;
		const VStrongRef<VEventData> payload( new ( std::nothrow ) ChildChange( mapPath, map, object ) );
		if ( payload.IsValid() ) {
			world->GetWorldHandler().VEventHandler::OnEvent( target, EventId_WorldMapChildChanged, payload );
		}
	}
}

} // namespace VGE
