#pragma once
// A message handler that passes every message on to a list of handlers it holds weakly, in
// registration order. The list may name a handler twice and keeps dead entries until the next
// message walks over them. Main thread only: no lock, and a handler must not change the list
// while a message is being forwarded to it.
#include "engine/base/vmsghandler.h"
#include "vcore/containers/vlist.h"

namespace VGE {

// clang-format off
class VMsgForwarder : public VMsgHandler {
public:
							VMsgForwarder() = default;
							~VMsgForwarder() override = default;  // frees every node

	void					AddMsgHandler( VWeakRef<VMsgHandler> handler );     // appends a live handler; no duplicate test
	void					RemoveMsgHandler( VWeakRef<VMsgHandler> handler );  // first entry with the same count block
	uint64_t				GetHandlerCount() const;                            // entries, dead ones included

	void					OnMsg0( Source source ) override;
	void					OnRender( Source source, const VString &frameStats, float seconds ) override;
	void					OnMsg2( Source source ) override;
	void					OnFocus( Source source ) override;
	void					OnKillFocus( Source source ) override;
	void					OnMouseDown( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override;
	void					OnMouseUp( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override;
	void					OnMouseDoubleClick( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override;
	void					OnMouseWheel( Source source, int32_t delta, int32_t rotation ) override;
	void					OnMouseMove( Source source, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override;
	void					OnKeyDown( Source source, uint16_t key ) override;
	void					OnKeyUp( Source source, uint16_t key ) override;
	bool					OnUpdate( UpdateSource source, float seconds ) override;  // OR of every handler's answer

private:
	using HandlerList = VList<VWeakRef<VMsgHandler>>;

	// Calls send(handler) for every live handler in list order and unlinks the dead entries it
	// passes; answers the OR of what send returned.
	template <typename Send>
	bool					ForwardToAll( Send send );

	HandlerList				handlers;   // registration order
};
// clang-format on

} // namespace VGE
