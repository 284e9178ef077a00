/*
 * Turns model change events into one deferred rebuild of the references that use the changed
 * models. Each event callback pulls the model out of its payload and passes it to
 * OnComplexObjEvent, which marks it in pending and queues a step unless one is already waiting.
 * When that step runs, RebuildPending empties the list and walks the world's maps once per model
 * still alive.
 */
#include "engine/scene/vrefobj_cochangelistener.h"

#include <utility>

#include "engine/base/vevent_worldadd.h"
#include "engine/scene/vevent_worldchildadd.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "engine/scene/vrefobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld_services.h"

namespace VGE {

VRefObj_CoChangeListener::VRefObj_CoChangeListener( VWeakRef<VWorld> world ) : VWorld_Keeper( std::move( world ) ) {
	const VStrongRef<VEventHandler> handler( GetWorldServices() );
	if ( !handler.IsValid() ) {
		return;
	}
	// The callbacks capture a bare this, so the connections must not outlive the listener. A
	// payload of another type, or one whose model is gone, yields an empty reference, which
	// OnComplexObjEvent ignores.
	VEventConnector::Connect( handler, VComplexObj::EventChange, VEventCallback( [this]( VStrongRef<VEventData> data ) {
		const VStrongRef<VEvent_WorldAdd<VComplexObj>> reloaded( data );
		OnComplexObjEvent( reloaded.IsValid() ? reloaded->GetObject().Lock() : VStrongRef<VComplexObj>() );
	} ) );
	VEventConnector::Connect( handler, VComplexObj::EventChildAdd, VEventCallback( [this]( VStrongRef<VEventData> data ) {
		const VStrongRef<VEvent_WorldChildAdd<VComplexObj, VBasicObj>> added( data );
		OnComplexObjEvent( added.IsValid() ? added->owner.Lock() : VStrongRef<VComplexObj>() );
	} ) );
	const uint64_t childChanges[] = { VComplexObj::EventChildFlags, VComplexObj::EventChildChange, VComplexObj::EventChildRename,
		VComplexObj::EventChildRemove };
	for ( const uint64_t eventId : childChanges ) {
		VEventConnector::Connect( handler, eventId, VEventCallback( [this]( VStrongRef<VEventData> data ) {
			const VStrongRef<VEvent_WorldChildChange<VComplexObj, VBasicObj>> changed( data );
			OnComplexObjEvent( changed.IsValid() ? changed->owner.Lock() : VStrongRef<VComplexObj>() );
		} ) );
	}
}

VRefObj_CoChangeListener::~VRefObj_CoChangeListener() = default;

// A model dropped before the step runs has no reference left to rebuild, so it is held weakly.
void VRefObj_CoChangeListener::OnComplexObjEvent( const VStrongRef<VComplexObj> &changed ) {
	const VStrongRef<VWorld_Services> world = GetWorldServices();
	if ( !world.IsValid() || !changed.IsValid() ) {
		return;
	}
	// Models are compared through GetCounts, so no weak reference has to be locked. Events for A,
	// B and A again leave A and B in pending, with one queued step.
	for ( const VWeakRef<VComplexObj> &marked : pending ) {
		if ( marked.GetCounts() == changed.GetCounts() ) {
			return;
		}
	}
	pending.emplace_back( changed );
	if ( rebuildQueued ) {
		return;
	}
	rebuildQueued = true;
	// The step holds the listener weakly: if the listener is destroyed before delivery, nothing is
	// rebuilt.
	const VWeakRef<VGeneralObj> self = GetSelfWeakRef();
	world->QueueDelivery( VWeakRef<VEventHandler>(), VDeferredEvent::Delivery( [self]( VWeakRef<VEventHandler> & ) {
		const VStrongRef<VRefObj_CoChangeListener> live( self.Lock() );
		if ( live.IsValid() ) {
			live->RebuildPending();
		}
		return true;
	} ) );
}

void VRefObj_CoChangeListener::RebuildPending() {
	std::vector<VWeakRef<VComplexObj>> models;
	// List and flag are cleared before the first rebuild, so a change reported while references
	// are being rebuilt is marked afresh and queues another step instead of altering the list
	// being walked.
	models.swap( pending );
	rebuildQueued = false;
	const VStrongRef<VWorld_Services> world = GetWorldServices();
	for ( const VWeakRef<VComplexObj> &model : models ) {
		RebuildReferences( world, model.Lock() );
	}
}

// A map being loaded is held by its worker; the frame leaves it out, and so does this walk.
void VRefObj_CoChangeListener::RebuildReferences( const VStrongRef<VWorld_Services> &world, const VStrongRef<VComplexObj> &changed ) {
	if ( !world.IsValid() || !changed.IsValid() ) {
		return;
	}
	world->GetRegistry<VWorldMap>().ForEach( VWorld_Services::MapStep( [&changed]( VWeakRef<VWorldMap> map ) {
		const VStrongRef<VWorldMap> live = map.Lock();
		if ( live.IsValid() ) {
			live->ForEachRefObj( [&changed]( const VStrongRef<VRefObj> &reference ) { reference->OnComplexObjChanged( changed ); } );
		}
	} ),
		true );
}

} // namespace VGE
