#pragma once
// The GUI layer's state for one rendering context. The engine only holds it and hands it back
// to the GUI object that made it (VRendererGui); the GUI layer derives its own state from it.
#include "engine/world/vworld_keeper.h"
#include "vcore/containers/vgeneralobj.h"

namespace VGE {

// clang-format off
class VRendererGuiCtx : public virtual VGeneralObj, public VWorld_Keeper {
public:
	explicit				VRendererGuiCtx( VWeakRef<VWorld> world );
							~VRendererGuiCtx() override;                  // releases the world reference
};
// clang-format on

} // namespace VGE
