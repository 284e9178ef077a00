/*
 * Moves the weak world reference into the keeper base, adding no state.
 */
#include "engine/render/vrendererguictx.h"

#include <utility>

namespace VGE {

VRendererGuiCtx::VRendererGuiCtx( VWeakRef<VWorld> world ) : VWorld_Keeper( std::move( world ) ) {
}

VRendererGuiCtx::~VRendererGuiCtx() = default;

} // namespace VGE
