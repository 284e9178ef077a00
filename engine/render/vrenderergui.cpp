/*
 * Implements a GUI that does nothing: lookup and creation return an empty state, so callers must
 * check it, and the other operations have no effect.
 */
#include "engine/render/vrenderergui.h"

#include <utility>

namespace VGE {

VRendererGui::VRendererGui( VWeakRef<VWorld> world ) : VWorld_Keeper( std::move( world ) ) {
}

VRendererGui::~VRendererGui() = default;

void VRendererGui::Shutdown() {
}

void VRendererGui::ClearContexts() {
}

VRendererGui::StateRef VRendererGui::FindContext( ContextRef ) {
	return StateRef();
}

VRendererGui::StateRef VRendererGui::CreateContext( ContextRef ) {
	return StateRef();
}

// The by-value parameters release their references when destroyed, so the empty body suffices.
void VRendererGui::RunInContext( StateRef, Callback ) {
}

void VRendererGui::Render( StateRef, double ) {
}

void VRendererGui::RemoveContext( ContextRef ) {
}

void VRendererGui::PostGuiTask( Callback ) {
}

void VRendererGui::PostContextTask( ContextRef, Callback ) {
}

} // namespace VGE
