#pragma once
// The change notices of the objects whose simulated poses one frame of a world map wrote back.
// Instead of one queued entry, payload and relay per object, the frame queues the batch once
// and the world delivers it at its next update: each notice climbs from its object through the
// parent handlers as a queued change event would, a payload is made only for a handler that has
// callbacks for it, and at the map the notices become the map's changed-child world events,
// themselves queued as one entry. Listeners see the same events in the same order.
//
// Filled on the thread that updates the map, under each object's lock; delivered on the main
// thread, like every queued event.
#include <memory>
#include <vector>

#include "vcore/refs/vweakref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VBasicObj;
class VWorld_Services;
class VWorldMap;

class VObjChangeBatch {
public:
	void Add( VBasicObj &object ); // the object changed; its lock is held
	bool IsEmpty() const { return objects.empty(); }
	// clang-format off
	// Delivers every notice in the order added, through the world's queue for what the map
	// relays; the batch ends empty, its storage kept for the next frame.
	void					Deliver( const VStrongRef<VWorld_Services> &world, const VStrongRef<VWorldMap> &map );

private:
	// The map's changed-child events of a run of notices, delivered on the world's handler.
	struct Relays {
		VString				mapPath;
		VWeakRef<VWorldMap>	map;
		std::vector<VWeakRef<VBasicObj>> objects;
		void				Deliver( const VStrongRef<VWorld_Services> &world );
	};
	// clang-format on

	std::vector<VWeakRef<VBasicObj>> objects;
};

} // namespace VGE
