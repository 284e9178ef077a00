#pragma once
// The plain child window in which the engine draws a world. It asks the world's renderer for a
// rendering context bound to itself, keeps the context's size equal to its client size and
// hands the context back to the renderer from its destroy event, while the native window still
// exists. It draws nothing and handles no input: the client's view and the editors' views
// derive from it, and whoever holds the context draws the frames.
//
// Destroy such a window with Destroy(): the toolkit sends the destroy event from there while
// the native window exists; from the base destructor it would come too late.
//
// The context goes back to the renderer that made it even when the world went first: the
// render window is a child of this one, so the toolkit deletes it with this window, and an
// entry left in the renderer's list would name a deleted window.
#include <wx/window.h>

#include "engine/render/vrenderingcontext.h"
#include "engine/world/vworld.h"
#include "engine/world/vworld_keeper.h"

namespace VGE {

class VContextWnd : public wxWindow, public VWorld_Keeper {
public:
	VContextWnd( wxWindow *parent, VStrongRef<VWorld> world );
	~VContextWnd() override; // drops the context if the destroy event left it

	VStrongRef<VRenderingContext> GetRenderingContext() const { return context; } // empty when there is none

	// clang-format off
	void					OnSize( wxSizeEvent &event );       // the client size to the context; not passed on
	void					OnDestroy( wxWindowDestroyEvent &event ); // the context back to the renderer; passed on

private:
	VStrongRef<VRenderingContext> context;
	VWeakRef<VRenderer>		contextRenderer;                    // the renderer that made the context
};
// clang-format on

} // namespace VGE
