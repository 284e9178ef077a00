#include "vcore/events/veventhandler.h"

#include <new>
#include <utility>

#include "vcore/logs/vlog.h"

namespace VGE {

// No delivery can run now: every delivery holds a strong reference to its handler.
VEventHandler::~VEventHandler() {
	delete table.load( std::memory_order_acquire );
}

// Two threads that connect at once may both make a table; the one that loses drops its own.
VEventHandler::Table *VEventHandler::MakeTable() {
	Table *current = GetTable();
	if ( current != nullptr ) {
		return current;
	}
	Table *made = new ( std::nothrow ) Table;
	if ( made == nullptr ) {
		VLOG( 3, "Out of memory for an event handler's callbacks." );
		return nullptr;
	}
	if ( !table.compare_exchange_strong( current, made, std::memory_order_acq_rel, std::memory_order_acquire ) ) {
		delete made;
		return current;
	}
	return made;
}

VStrongRef<VEventHandler> VEventHandler::GetParentHandler() {
	return VStrongRef<VEventHandler>();
}

// The handler is kept alive by a strong reference for the length of the delivery; a handler
// that no strong reference owns (or that is dying) gets an empty target and calls nobody.
void VEventHandler::DispatchEvent( uint64_t eventId, VStrongRef<VEventData> data ) {
	VStrongRef<VEventHandler> self( LockSelf() );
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
	Table *const shared = GetTable();
	if ( shared == nullptr ) {
		return data->IsHandled();
	}
	VEventCallbackList pending;
	{
		VReadLock hold( shared->lock );
		bool found = false;
		const VEventCallbackList &list = shared->callbacks.FindValue( eventId, found );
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
	Table *const shared = MakeTable();
	if ( shared == nullptr ) {
		return false;
	}
	VWriteLock hold( shared->lock );
	bool found = false;
	VEventCallbackList *list = &shared->callbacks.FindValue( eventId, found );
	if ( !found ) {
		// a failed insertion must not leave the callback in the tree's shared empty value
		if ( !shared->callbacks.Insert( eventId, VEventCallbackList() ) ) {
			return false;
		}
		list = &shared->callbacks.FindValue( eventId, found );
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
	Table *const shared = GetTable();
	if ( shared == nullptr ) {
		return;
	}
	VEventCallbackList dropped; // the removed callback is released after the hold
	VWriteLock hold( shared->lock );
	bool present = false;
	VEventCallbackList &list = shared->callbacks.FindValue( eventId, present );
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
	Table *const shared = GetTable();
	if ( shared == nullptr ) {
		return 0;
	}
	VReadLock hold( shared->lock );
	bool found = false;
	const VEventCallbackList &list = shared->callbacks.FindValue( eventId, found );
	return found ? list.GetCount() : 0;
}

} // namespace VGE
