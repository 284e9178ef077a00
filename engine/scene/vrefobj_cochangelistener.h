#pragma once
// The editor's follower of model edits: after a change of a registered complex object (its
// reload, or a child added, renamed, flagged, changed or removed) it rebuilds every reference
// object of every world map that instances that model, nested instances included. It listens
// on the world's handler, so it runs on the main thread during the world's update.
//
// An edit of many children (a delete of a thousand objects, its undo) sends one event per child;
// each changed model is rebuilt once, in a step queued behind the events of its batch, so every
// reference ends as after the last of them without being cloned once per event.
#include <vector>

#include "engine/world/vworld_keeper.h"
#include "vcore/events/veventconnector.h"
#include "vcore/events/veventhandler.h"

namespace VGE {

class VComplexObj;

// clang-format off
class VRefObj_CoChangeListener : public virtual VGeneralObj,
								 public VWorld_Keeper,
								 public VEventHandler,
								 public VEventConnector {
public:
	explicit				VRefObj_CoChangeListener( VWeakRef<VWorld> world ); // connects to the world's six model events
							~VRefObj_CoChangeListener() override;             // disconnects them

	void					OnComplexObjEvent( const VStrongRef<VComplexObj> &changed ); // marks it; the rebuild step queued once
	void					RebuildPending();                                 // every marked model, in the order first marked
	// Each map whose load is not running is walked under its lock.
	static void				RebuildReferences( const VStrongRef<VWorld_Services> &world, const VStrongRef<VComplexObj> &changed );

private:
	std::vector<VWeakRef<VComplexObj>> pending;    // main thread only
	bool					rebuildQueued = false;
};
// clang-format on

} // namespace VGE
