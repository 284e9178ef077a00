#pragma once
// The listener's side of event connections: it remembers every connection it made and undoes
// them all when the listener is destroyed. Connections whose handler is already gone are simply
// dropped. Most listeners of a map (its scene objects) never connect to anything, so the list
// is made by the first connection. No lock: it belongs to its listener.
#include <cstdint>
#include <memory>

#include "vcore/containers/vlist.h"
#include "vcore/events/veventhandler.h"
#include "vcore/refs/vmemoryallocator.h"

namespace VGE {

// clang-format off
struct VEventConnection {
	VWeakRef<VEventHandler>	handler;
	uint64_t				eventId;
	VEventCallback			callback;   // a copy sharing the connected delegate's functor
};

class VEventConnector : public VMemoryAllocator {
public:
							VEventConnector() = default;
	virtual					~VEventConnector();     // DisconnectAll, then ClearConnections
							VEventConnector( const VEventConnector & ) = delete;
	VEventConnector &		operator=( const VEventConnector & ) = delete;

	bool					Connect( VStrongRef<VEventHandler> handler, uint64_t eventId, VEventCallback callback );
	void					DisconnectAll();        // disconnects from every handler still alive
	void					ClearConnections();     // forgets every record without disconnecting

	// clang-format on
	uint64_t GetConnectionCount() const { return connections ? connections->GetCount() : 0; }

private:
	std::unique_ptr<VList<VEventConnection>> connections; // null: none
};

} // namespace VGE
