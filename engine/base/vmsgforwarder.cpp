/*
 * Fans each message out to the listed handlers. The message methods wrap their arguments in a
 * lambda and give it to ForwardToAll, which locks each weak entry, calls the live ones and unlinks
 * the dead ones. Handlers take the source by value, so each call gets its own copy and releasing
 * it does not affect the next handler. Only OnUpdate lets the handlers' answers through; the other
 * lambdas return false and the result is dropped.
 */
#include "engine/base/vmsgforwarder.h"

#include <utility>

#include "engine/base/vinputobj.h"

namespace VGE {

// A handler that is already gone is ignored. One added twice gets every message twice and needs
// two removals.
void VMsgForwarder::AddMsgHandler( VWeakRef<VMsgHandler> handler ) {
	if ( !handler.IsExpired() ) {
		handlers.PushBack( std::move( handler ) );
	}
}

void VMsgForwarder::RemoveMsgHandler( VWeakRef<VMsgHandler> handler ) {
	handlers.Remove( handler );
}

uint64_t VMsgForwarder::GetHandlerCount() const {
	return handlers.GetCount();
}

// The lock keeps each handler alive for the length of its call; the next node is read only
// after the call, so a dead entry can be unlinked wherever it stands.
template <typename Send>
bool VMsgForwarder::ForwardToAll( Send send ) {
	bool answer = false;
	HandlerList::Node *node = handlers.GetFirst();
	while ( node != nullptr ) {
		VStrongRef<VMsgHandler> handler = node->value.Lock();
		if ( !handler.IsValid() ) {
			// The walk steps on before the erase, because the dead node's next pointer must not be
			// read afterwards.
			HandlerList::Node *dead = node;
			node = node->next;
			handlers.Erase( dead );
			continue;
		}
		// The call stands left of the ||, so it runs even when answer is already true; the other
		// way round, the first true would keep the message from the remaining handlers.
		answer = send( *handler ) || answer;
		node = node->next;
	}
	return answer;
}

// Capturing by reference works here because ForwardToAll runs the lambda before it returns and
// does not keep it.
void VMsgForwarder::OnMsg0( Source source ) {
	ForwardToAll( [&]( VMsgHandler &h ) {
		h.OnMsg0( source );
		return false;
	} );
}

void VMsgForwarder::OnRender( Source source, const VString &frameStats, float seconds ) {
	ForwardToAll( [&]( VMsgHandler &h ) {
		h.OnRender( source, frameStats, seconds );
		return false;
	} );
}

void VMsgForwarder::OnMsg2( Source source ) {
	ForwardToAll( [&]( VMsgHandler &h ) {
		h.OnMsg2( source );
		return false;
	} );
}

void VMsgForwarder::OnFocus( Source source ) {
	ForwardToAll( [&]( VMsgHandler &h ) {
		h.OnFocus( source );
		return false;
	} );
}

void VMsgForwarder::OnKillFocus( Source source ) {
	ForwardToAll( [&]( VMsgHandler &h ) {
		h.OnKillFocus( source );
		return false;
	} );
}

void VMsgForwarder::OnMouseDown( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) {
	ForwardToAll( [&]( VMsgHandler &h ) {
		h.OnMouseDown( source, button, position, origin, size );
		return false;
	} );
}

void VMsgForwarder::OnMouseUp( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) {
	ForwardToAll( [&]( VMsgHandler &h ) {
		h.OnMouseUp( source, button, position, origin, size );
		return false;
	} );
}

void VMsgForwarder::OnMouseDoubleClick( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) {
	ForwardToAll( [&]( VMsgHandler &h ) {
		h.OnMouseDoubleClick( source, button, position, origin, size );
		return false;
	} );
}

// VInputObj does not override this message, so wheel turns reach the handlers without being
// recorded.
void VMsgForwarder::OnMouseWheel( Source source, int32_t delta, int32_t rotation ) {
	ForwardToAll( [&]( VMsgHandler &h ) {
		h.OnMouseWheel( source, delta, rotation );
		return false;
	} );
}

void VMsgForwarder::OnMouseMove( Source source, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) {
	ForwardToAll( [&]( VMsgHandler &h ) {
		h.OnMouseMove( source, position, origin, size );
		return false;
	} );
}

void VMsgForwarder::OnKeyDown( Source source, uint16_t key ) {
	ForwardToAll( [&]( VMsgHandler &h ) {
		h.OnKeyDown( source, key );
		return false;
	} );
}

void VMsgForwarder::OnKeyUp( Source source, uint16_t key ) {
	ForwardToAll( [&]( VMsgHandler &h ) {
		h.OnKeyUp( source, key );
		return false;
	} );
}

// Answers of false, true, false still mean three calls, and the result is true.
bool VMsgForwarder::OnUpdate( UpdateSource source, float seconds ) {
	return ForwardToAll( [&]( VMsgHandler &h ) { return h.OnUpdate( source, seconds ); } );
}

} // namespace VGE
