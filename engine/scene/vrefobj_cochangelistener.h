#pragma once
// The editor's follower of model edits: on every change of a registered complex object (its
// reload, or a child added, renamed, flagged, changed or removed) it rebuilds every reference
// object of every world map that instances that model, nested instances included. It listens
// on the world's handler, so it runs on the main thread during the world's update.
#include "engine/world/vworld_keeper.h"
#include "vcore/veventconnector.h"
#include "vcore/veventhandler.h"

namespace VGE {

class VComplexObj;

class VRefObj_CoChangeListener : public virtual VGeneralObj,
								 public VWorld_Keeper,
								 public VEventHandler,
								 public VEventConnector {
public:
	explicit				VRefObj_CoChangeListener( VWeakRef<VWorld> world ); // connects to the world's six model events
							~VRefObj_CoChangeListener() override;             // disconnects them

	void					OnComplexObjEvent( const VStrongRef<VComplexObj> &changed );
	// Each map whose load is not running is walked under its lock.
	static void				RebuildReferences( const VStrongRef<VWorld> &world, const VStrongRef<VComplexObj> &changed );
};

} // namespace VGE
