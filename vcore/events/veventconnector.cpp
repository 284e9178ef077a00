/*
 * Records a connection only once the handler has accepted it; teardown takes the records off one
 * by one and disconnects those whose handler can still be locked.
 */
#include "vcore/events/veventconnector.h"

#include <utility>

#include "vcore/logs/vlog.h"
#include "vcore/refs/vmadeonwrite.h"

namespace VGE {

VEventConnector::~VEventConnector() {
	DisconnectAll();
	ClearConnections();
}

bool VEventConnector::Connect( VStrongRef<VEventHandler> handler, uint64_t eventId, VEventCallback callback ) {
	if ( !handler.IsValid() ) {
		return false;
	}
	if ( MakeOnFirstWrite( connections ) == nullptr ) {
		VLOG( 3, "Out of memory for the event connections of a listener." );
		return false;
	}
	// Passes a copy, so the handler's callback and the one recorded below share one functor.
	if ( !handler->Connect( eventId, callback ) ) {
		return false;
	}
	connections->PushBack( VEventConnection{ VWeakRef<VEventHandler>( handler ), eventId, std::move( callback ) } );
	return true;
}

void VEventConnector::DisconnectAll() {
	// a disconnection may clear the list under this loop
	while ( VList<VEventConnection>::Node *node = connections ? connections->GetFirst() : nullptr ) {
		// Moved out and erased before Disconnect runs, so no node pointer is held across that
		// call.
		VEventConnection record = std::move( node->value );
		connections->Erase( node );
		VStrongRef<VEventHandler> handler = record.handler.Lock();
		if ( handler.IsValid() ) {
			handler->Disconnect( record.eventId, record.callback );
		}
	}
}

void VEventConnector::ClearConnections() {
	// The next Connect makes a new list.
	connections.reset();
}

} // namespace VGE
