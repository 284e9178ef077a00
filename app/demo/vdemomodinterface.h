#pragma once
// The "Demo" game module, the client's default: it draws the loaded map through its active
// camera once per update, lets the user fly that camera (Space toggles mouse look; arrows and
// W/A/S/D move and turn, Shift speeds up), toggles the camera's view and post-effect flags with
// F1-F6, reloads the map with F9, asks for a screenshot with Print Screen and ends the client on
// Escape. It shows a CEGUI GUI in its view (TaharezLook scheme and cursor, a FreeType font, an
// empty root window) with an overlay that writes the view's statistics line in the top-left
// corner, and forwards the input of its own view to that GUI. Main thread only.
#include <cstdint>

#include "app/vmodcontrols.h"
#include "engine/render/vrenderergui.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vmodinterface.h"
#include "vcore/strings/vstring.h"

namespace CEGUI {
class EventArgs;
class GeometryBuffer;
class Window;
} // namespace CEGUI

namespace VGE {
class VWorldMap;
} // namespace VGE

namespace VModDemo {

class VDemoModInterface : public VGE::VModInterface {
public:
	VGE_CLASS_ID( VDemoModInterface )

	// the modules table's create function; the client wraps the result in a strong reference
	static VGE::VModInterface *Create( VGE::VWeakRef<VGE::VWorld> world );

	// clang-format off
	explicit				VDemoModInterface( VGE::VWeakRef<VGE::VWorld> world );
							~VDemoModInterface() override;

	// messages: only those of the attached view reach the GUI and the camera
	void					OnRender( Source source, const VGE::VString &frameStats, float seconds ) override; // GUI and overlay
	void					OnFocus( Source source ) override;
	void					OnKillFocus( Source source ) override;                        // forwarded from any source
	void					OnMouseDown( Source source, int32_t button, VGE::VMsgPoint position, VGE::VMsgPoint origin, VGE::VMsgPoint size ) override;
	void					OnMouseUp( Source source, int32_t button, VGE::VMsgPoint position, VGE::VMsgPoint origin, VGE::VMsgPoint size ) override;
	void					OnMouseDoubleClick( Source source, int32_t button, VGE::VMsgPoint position, VGE::VMsgPoint origin, VGE::VMsgPoint size ) override;
	void					OnMouseWheel( Source source, int32_t delta, int32_t rotation ) override;
	void					OnMouseMove( Source source, VGE::VMsgPoint position, VGE::VMsgPoint origin, VGE::VMsgPoint size ) override; // mouse look
	void					OnKeyDown( Source source, uint16_t key ) override;            // times the flight keys
	void					OnKeyUp( Source source, uint16_t key ) override;              // times the flight keys; the module's keys
	bool					OnUpdate( UpdateSource source, float seconds ) override;      // held keys fly the camera
	void					SetClock( VGE::ModControls::VFlightKeys::Clock clock );     // tests step the keys' time

	void					AttachView( VGE::VStrongRef<VGE::VRenderingContext> context ) override;
	void					DetachView( VGE::VWeakRef<VGE::VRenderingContext> context ) override;
	bool					Start() override;
	void					LoadMap( VGE::VString path ) override;
	bool					Update() override;                                          // false once Escape asked to quit
	void					Stop() override;

	void					OnWorldMapLoaded( VGE::VStrongRef<VGE::VWorldMap> map );    // the load completion
	bool					OnRenderQueueStarted( const CEGUI::EventArgs &args );       // draws the overlay; handled

	// clang-format on
	// state, for the client and its tests
	bool IsQuitRequested() const { return quitRequested; }
	bool IsMouseLook() const { return mouseLook; }
	VGE::VMsgPoint GetLookCentre() const { return lookCentre; }
	VGE::VStrongRef<VGE::VRendererGui> GetGui() const { return gui; }
	VGE::VStrongRef<VGE::VRendererGuiCtx> GetGuiContext() const { return guiContext; }
	CEGUI::Window *GetRootWindow() const { return rootWindow; }
	CEGUI::GeometryBuffer *GetOverlayBuffer() const { return overlayBuffer; }
	VGE::VStrongRef<VGE::VWorldMap> GetWorldMap() const { return worldMap; }

	static constexpr uint32_t kLoadFlags = 0x54;   // reuse a loaded map, completion on the main queue, passed to the loader
	static constexpr uint32_t kReloadFlags = 0x50; // the same, always read again
	static constexpr VGE::VMsgPoint kLookCentre = VGE::ModControls::kLookCentre;

	// clang-format off
private:
	bool					AcceptInput( const Source &source );
	void					MakeGui( const VGE::VStrongRef<VGE::VRenderingContext> &view );  // a GUI context and its windows
	void					DropGui();                                                       // windows, then the GUI context
	void					LoadWorldMap( const VGE::VString &path, uint32_t flags );

	// GUI steps, run in the view's GUI context; CEGUI exceptions are logged
	void					DoCreateGUI();
	void					CreateGUIRootWindow();
	void					DestroyGUIRootWindow();
	void					DrawOverlayText( VGE::VString text );

	bool					quitRequested = false;
	bool					mouseLook = false;
	VGE::VStrongRef<VGE::VRendererGui> gui;
	VGE::VStrongRef<VGE::VRendererGuiCtx> guiContext;
	CEGUI::Window *			rootWindow = nullptr;      // owned by CEGUI
	CEGUI::GeometryBuffer *	overlayBuffer = nullptr;   // made by CEGUI's renderer
	VGE::VWeakRef<VGE::VRenderingContext> view;
	VGE::VMsgPoint			lookCentre{ 0, 0 };
	VGE::VStrongRef<VGE::VWorldMap> worldMap;
	VGE::ModControls::VFlightKeys flightKeys;
};
// clang-format on

} // namespace VModDemo
