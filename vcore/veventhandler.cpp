#include "vcore/veventhandler.h"

#include <utility>

namespace VGE {

// No delivery can run now: every delivery holds a strong reference to its handler.
VEventHandler::~VEventHandler() = default;

VStrongRef<VEventHandler> VEventHandler::GetParentHandler() {
	return VStrongRef<VEventHandler>();
}

// The handler is kept alive by a strong reference for the length of the delivery; a handler
// that no strong reference owns (or that is dying) gets an empty target and calls nobody.
void VEventHandler::DispatchEvent( uint64_t eventId, VStrongRef<VEventData> data ) {
	VStrongRef<VEventHandler>	  self( LockSelf() );
	const VWeakRef<VEventHandler> target( self );
	OnEvent( target, eventId, std::move( data ) );
}

bool VEventHandler::OnEvent( VWeakRef<VEventHandler> target, uint64_t eventId, VStrongRef<VEventData> data ) {
	if ( !data.IsValid() ) {
		return false;
	}
	VStrongRef<VEventHandler> handler = target.Lock();
	if ( handler.IsValid() ) {
		handler->CallCallbacks( eventId, data );
	}
	return data->IsHandled();
}

bool VEventHandler::CallCallbacks( uint64_t eventId, const VStrongRef<VEventData> &data ) {
	VEventCallbackList pending;
	{
		VReadLock				  hold( lock );
		bool					  found = false;
		const VEventCallbackList &list = callbacks.FindValue( eventId, found );
		if ( found ) {
			pending = list;
		}
	}
	for ( VEventCallbackList::Node *node = pending.GetFirst(); node != nullptr; node = node->next ) {
		if ( data->IsHandled() ) {
			break;
		}
		node->value( data );
	}
	return data->IsHandled();
}

bool VEventHandler::Connect( uint64_t eventId, VEventCallback callback ) {
	if ( !callback.IsSet() ) {
		return false;
	}
	VWriteLock			hold( lock );
	bool				found = false;
	VEventCallbackList *list = &callbacks.FindValue( eventId, found );
	if ( !found ) {
		// a failed insertion must not leave the callback in the tree's shared empty value
		if ( !callbacks.Insert( eventId, VEventCallbackList() ) ) {
			return false;
		}
		list = &callbacks.FindValue( eventId, found );
		if ( !found ) {
			return false;
		}
	}
	return list->PushBack( std::move( callback ) );
}

void VEventHandler::Disconnect( uint64_t eventId, VEventCallback callback ) {
	if ( !callback.IsSet() ) {
		return;
	}
	VEventCallbackList	dropped; // the removed callback is released after the hold
	VWriteLock			hold( lock );
	bool				present = false;
	VEventCallbackList &list = callbacks.FindValue( eventId, present );
	if ( !present ) {
		return;
	}
	VEventCallbackList::Iterator found = list.Find( callback );
	if ( found.node != nullptr ) {
		dropped.PushBack( found.node->value );
		list.Erase( found.node );
	}
	hold.Release();
}

uint64_t VEventHandler::GetCallbackCount( uint64_t eventId ) {
	VReadLock				  hold( lock );
	bool					  found = false;
	const VEventCallbackList &list = callbacks.FindValue( eventId, found );
	return found ? list.GetCount() : 0;
}

} // namespace VGE
