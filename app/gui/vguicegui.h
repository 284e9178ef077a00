#pragma once
// The engine's GUI renderer on CEGUI: one GUI context (VCeguiContext) per rendering context,
// kept in a map by the rendering context's count block, so an entry can still be found and
// removed after its rendering context died. The game module registers the layer with its own
// forwarder: the layer sees exactly the input the module accepted and injects it into the GUI
// context of the rendering context that reported it. Callbacks run at once with their context
// made current; nothing is queued. A context whose CEGUI system failed, or that ClearContexts
// shut down, stays in the map and every operation skips it. Main thread only.
#include <cstdint>

#include "app/gui/vceguicontext.h"
#include "engine/render/vrenderergui.h"
#include "vcore/containers/vobjbtree.h"

namespace VRendererCegui {

// CEGUI's key scan code of a GUI toolkit key code (as the render window reports it); 0 for a
// code without one.
// clang-format off
uint32_t					ToCeguiScanCode( uint16_t key );

class VGuiCegui : public VGE::VRendererGui {
public:
	using ContextMap = VGE::VObjBTree<ContextRef, VGE::VStrongRef<VCeguiContext>, 8>;

	explicit				VGuiCegui( VGE::VWeakRef<VGE::VWorld> world );
							~VGuiCegui() override;                  // shuts every context down, then drops them

	// input injection
	void					OnMouseDown( Source source, int32_t button, VGE::VMsgPoint position, VGE::VMsgPoint origin, VGE::VMsgPoint size ) override;
	void					OnMouseUp( Source source, int32_t button, VGE::VMsgPoint position, VGE::VMsgPoint origin, VGE::VMsgPoint size ) override;
	void					OnMouseDoubleClick( Source source, int32_t button, VGE::VMsgPoint position, VGE::VMsgPoint origin, VGE::VMsgPoint size ) override;
	void					OnMouseWheel( Source source, int32_t delta, int32_t rotation ) override;   // whole notches; nothing for a zero notch
	void					OnMouseMove( Source source, VGE::VMsgPoint position, VGE::VMsgPoint origin, VGE::VMsgPoint size ) override;
	void					OnKeyDown( Source source, uint16_t key ) override;
	void					OnKeyUp( Source source, uint16_t key ) override;

	void					Shutdown() override;                     // the same as ClearContexts
	void					ClearContexts() override;                // every context shut down; the entries stay
	StateRef				FindContext( ContextRef context ) override;
	StateRef				CreateContext( ContextRef context ) override;   // kept also when its system failed; replaces (shut down) an earlier one
	void					RunInContext( StateRef state, Callback callback ) override;
	void					Render( StateRef state, double seconds ) override;   // time pulses, then every GUI context drawn
	void					RemoveContext( ContextRef context ) override;
	void					PostGuiTask( Callback callback ) override;       // at once, in every live context
	void					PostContextTask( ContextRef context, Callback callback ) override; // at once, in that context's

private:
	// The live context of a message's source, made current; null when there is none.
	VCeguiContext *			CurrentFor( const Source &source );
	void					RunIn( VCeguiContext &context, const Callback &callback );

	ContextMap				contexts;
};
// clang-format on

} // namespace VRendererCegui
