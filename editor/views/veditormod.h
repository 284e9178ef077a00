#pragma once
// The base of the editor tools: the objects that turn input in an editor 3D view into camera
// moves, selections, placements or path tests, and that draw the view's world map on every idle
// pass. A tool is a module interface bound to one world map and, after AttachView, to the
// rendering context of one view.
//
// The world forwards the input of every editor view to every registered tool, so a derived tool
// acts on a message only while it is active and only when IsOwnMessage accepts its source. The
// view that owns a tool calls Start, AttachView, SetActive, Update on each idle and Stop when it
// closes (see VMapViewWnd); a plain VEditorMod is the view's drawing-only tool.
#include <vector>

#include "engine/render/vrenderingcontext.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vmodinterface.h"

namespace VGE {

// clang-format off
class VEditorMod : public VModInterface {
public:
	// The frames one idle pass of a view has drawn. Every tool of a view draws the same map
	// through the same camera, and nothing changes between their updates, so a frame already
	// drawn in the pass would only be drawn again over itself.
	class DrawPass {
	public:
							// both where the camera's type is complete: a constructor may destroy its
							// members too, and a copy of their destructor made without that type
							// would delete a last camera without its destructor
							DrawPass();
							~DrawPass();
		bool				Claim( const VStrongRef<VRenderingContext> &view, const VStrongRef<VWorldMap> &map,
								   const VStrongRef<VCameraObj> &camera ); // false when the pass drew this frame already

	private:
		struct Frame {
			VStrongRef<VRenderingContext> view;
			VStrongRef<VWorldMap> map;
			VStrongRef<VCameraObj> camera;
		};
		std::vector<Frame>	drawn;
	};

							VEditorMod( VWeakRef<VWorld> world, VStrongRef<VWorldMap> map );
							~VEditorMod() override;              // the map and the context reference, then the interface part

	void					AttachView( VStrongRef<VRenderingContext> context ) override; // kept weakly
	void					DetachView( VWeakRef<VRenderingContext> context ) override;   // forgets only the same context
	bool					Start() override;                    // true; the derived tools register for input
	void					LoadMap( VString path ) override;    // nothing: the map is the one given at construction
	bool					Update() override;                   // one frame of the map through its active camera, unless the pass drew it; true

	// clang-format on
	void SetDrawPass( DrawPass *pass ) { drawPass = pass; } // the view's idle pass around Update; null outside it

	// clang-format off
	void					Stop() override;                     // nothing
	virtual void			SetActive( bool active );            // stores the flag

	// clang-format on
	// A tool that holds the pointer (captured and pinned in its view) owns every click; the view
	// ends it on Escape, and on a button pressed outside the view, which the tool reports once
	// with the screen point so that the view can hand the click to the window that is there.
	// While the pointer is captured the toolkit sends no window key hook: Escape reaches the tool
	// as a key of its view, and the tool reports it once.
	virtual bool HoldsPointer() const { return false; }
	virtual bool TakeClickOutside( VMsgPoint &screen, int32_t &button );
	virtual bool TakeEscape() { return false; }

	// True when the message comes from this tool's context, alive or not; a live one takes the
	// keyboard focus. False for any other source and whenever no context is held.
	bool IsOwnMessage( const Source &source );
	bool IsActive() const { return active; }
	VStrongRef<VWorldMap> GetWorldMap() const { return worldMap; }
	VStrongRef<VRenderingContext> GetContext() const { return context.Lock(); } // empty once it is gone

	// clang-format off
protected:
	bool					StartInput();                        // the tools' Start: registers with the world; true
	void					StopInput();                         // the tools' Stop: unregisters when the world lives
	VStrongRef<VCameraObj>	GetActiveCamera() const;             // the map's, or empty

	bool					active = false;
	VWeakRef<VRenderingContext> context;
	VStrongRef<VWorldMap>	worldMap;

private:
	DrawPass *				drawPass = nullptr;
};
// clang-format on

} // namespace VGE
