#pragma once
// The engine's view of the in-game GUI: a message handler of the world that keeps one GUI state
// per rendering context and draws it. The GUI layer overrides what it serves; every operation
// here is a harmless default, so a world can run with a GUI that does nothing. Each operation
// owns the references and callbacks it is given and releases them before it returns; the
// defaults never call a callback.
#include "engine/base/vmsghandler.h"
#include "engine/render/vrendererguictx.h"
#include "engine/world/vworld_keeper.h"
#include "vcore/delegates/vdelegate.h"

namespace VGE {

class VRenderingContext;

// clang-format off
class VRendererGui : public VMsgHandler, public VWorld_Keeper {
public:
	using ContextRef = VWeakRef<VRenderingContext>;
	using StateRef = VStrongRef<VRendererGuiCtx>;
	using Callback = VDelegate<void()>;

	explicit				VRendererGui( VWeakRef<VWorld> world );
							~VRendererGui() override;                      // releases the world reference

	virtual void			Shutdown();                                      // ends the use of every context
	virtual void			ClearContexts();                                 // tears down and forgets every state
	virtual StateRef		FindContext( ContextRef context );               // the state kept for the context, or empty
	virtual StateRef		CreateContext( ContextRef context );             // a new state, kept when it initialised
	virtual void			RunInContext( StateRef state, Callback callback ); // the callback once, with the state current
	virtual void			Render( StateRef state, double seconds );        // advances the clock, draws into the context
	virtual void			RemoveContext( ContextRef context );             // tears down and forgets the context's state
	virtual void			PostGuiTask( Callback callback );                // later, once for every state kept
	virtual void			PostContextTask( ContextRef context, Callback callback ); // later, for the context's state
};
// clang-format on

} // namespace VGE
