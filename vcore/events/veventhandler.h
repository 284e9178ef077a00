#pragma once
// Maps event ids to lists of callbacks and delivers an event to them in connection order until
// one marks it handled. Delivery copies the id's callbacks under the read side of the handler's
// lock and calls the copies after releasing it, so a callback may connect, disconnect or
// destroy listeners of this very handler; a callback disconnected meanwhile may still get the
// event in flight. Connection changes take the write side.
//
// Most handlers (every scene object is one) never get a callback, so the table and its lock
// are made by the first connection and live until the handler dies.
#include <atomic>
#include <cstdint>

#include "vcore/containers/vgeneralobj.h"
#include "vcore/containers/vlist.h"
#include "vcore/containers/vobjbtree.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/events/veventdata.h"
#include "vcore/locks/vreadwritelock.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"

namespace VGE {

using VEventCallback = VDelegate<void( VStrongRef<VEventData> )>;
using VEventCallbackList = VList<VEventCallback>;

class VEventHandler : public virtual VGeneralObj {
public:
	VEventHandler() = default;
	~VEventHandler() override;

	// clang-format off
	// Where an event this handler left unhandled goes next; the base has none.
	virtual VStrongRef<VEventHandler> GetParentHandler();
	// Delivers to the target's callbacks and returns the handled flag. The world and scene
	// objects override it to queue the event instead.
	virtual bool			OnEvent( VWeakRef<VEventHandler> target, uint64_t eventId, VStrongRef<VEventData> data );

	void					DispatchEvent( uint64_t eventId, VStrongRef<VEventData> data ); // the way to send an event here
	bool					Connect( uint64_t eventId, VEventCallback callback );    // appends; false for an empty callback
	void					Disconnect( uint64_t eventId, VEventCallback callback ); // removes the first copy of this callback

	uint64_t				GetCallbackCount( uint64_t eventId );

protected:
	bool					CallCallbacks( uint64_t eventId, const VStrongRef<VEventData> &data ); // this handler's callbacks, in order, until handled

private:
	struct Table {
		VReadWriteLock		lock;
		VObjBTree<uint64_t, VEventCallbackList, 8> callbacks;
	};
	// clang-format on

	Table *GetTable() const { return table.load( std::memory_order_acquire ); } // null before the first connection

	// clang-format off
	Table *					MakeTable();                                        // null when out of memory

	std::atomic<Table *>	table{ nullptr };
};
// clang-format on

} // namespace VGE
