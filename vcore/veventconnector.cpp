/*
 * Remembers every connection made through it, so that its end takes back those whose handlers
 * still live; the handlers are held only weakly.
 */
#include "vcore/veventconnector.h"

#include <utility>

namespace VGE {

VEventConnector::~VEventConnector() {
	DisconnectAll();
	ClearConnections();
}

bool VEventConnector::Connect( VStrongRef<VEventHandler> handler, uint64_t eventId, VEventCallback callback ) {
	if ( !handler.IsValid() || !handler->Connect( eventId, callback ) ) {
		return false;
	}
	// Recorded only after the handler accepted it; Disconnect later searches by this callback.
	connections.PushBack( VEventConnection{ VWeakRef<VEventHandler>( handler ), eventId, std::move( callback ) } );
	return true;
}

void VEventConnector::DisconnectAll() {
	// Each record leaves the list before its handler is called, so the loop always advances.
	while ( VList<VEventConnection>::Node *node = connections.GetFirst() ) {
		VEventConnection record = std::move( node->value );
		connections.Erase( node );
		VStrongRef<VEventHandler> handler = record.handler.Lock();
		if ( handler.IsValid() ) {
			handler->Disconnect( record.eventId, record.callback );
		}
	}
}

void VEventConnector::ClearConnections() {
	connections.Clear();
}

} // namespace VGE
