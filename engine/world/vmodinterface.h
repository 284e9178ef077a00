#pragma once
// A game module or an editor tool: a message forwarder that belongs to a world. The client
// calls Start (the module registers itself with the world's input object), AttachView with its
// view's rendering context, LoadMap, then Update on every idle pass, and Stop at shut-down
// (the module unregisters). The editor's views call DetachView when they close.
#include "engine/base/vmsgforwarder.h"
#include "engine/world/vworld_keeper.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VRenderingContext;

// clang-format off
class VModInterface : public VMsgForwarder, public VWorld_Keeper {
public:
	explicit				VModInterface( VWeakRef<VWorld> world );
							~VModInterface() override;

	// Implementations keep the context weakly and act only on messages whose source it is.
	virtual void			AttachView( VStrongRef<VRenderingContext> context ) = 0;
	virtual void			DetachView( VWeakRef<VRenderingContext> context ) = 0;   // forgets it when it is the one held
	virtual bool			Start() = 0;                                             // registers with the world's input object
	virtual void			LoadMap( VString path );                                 // nothing here
	virtual bool			Update() = 0;                                            // false ends the client
	virtual void			Stop() = 0;                                              // unregisters

protected:
	bool					RegisterWithWorld();      // AddMsgHandler on the world with this module; false when the world is gone
	void					UnregisterFromWorld();    // RemoveMsgHandler on the world, when it lives
};
// clang-format on

} // namespace VGE
