#pragma once
// The client mode's top-level window. It creates the client's world with the selected renderer
// and physics back end, starts the world's workers, creates the game module named on the
// command line, the view the module draws into, and asks the module to load the map. Its idle
// handler is the main loop: main-thread tasks, the world's frame, the module's step, and at
// once a request for the next idle event. It can start full screen at an exact display mode.
//
// Closing (Alt+F4, the close box, a module step that answers false) stops the module, destroys
// the view, joins the workers, releases the world and restores the display mode. A failed
// start (display mode, world, view) or a failed map load logs, says so in a message box and
// destroys the frame.
#include <span>
#include <type_traits> // wx/weakref.h uses std::is_base_of without including it

#include <wx/frame.h>
#include <wx/weakref.h>

#include "app/vbackendtables.h"
#include "app/vclientviewwnd.h"
#include "app/vdisplaymode.h"
#include "engine/physics/vphysicsinterface.h"
#include "engine/render/vrenderer.h"
#include "engine/world/vmodinterface.h"
#include "engine/world/vworld.h"
#include "vcore/events/veventconnector.h"
#include "vcore/refs/vspecialtracked.h"

namespace VGE {

// clang-format off
class VClientWnd : public wxFrame, public VSpecialTracked<VClientWnd>, public VEventConnector {
public:
	static constexpr int	kExitCommand = 5006;                // what Alt+F4 sends
	static constexpr char	kDefaultMapPath[] = "/data/Maps/Default.vmap";

	// The module table and the displays the frames use (the program's, unless others are set).
	static void				SetModuleTable( std::span<const VModuleEntry> table );
	static void				SetDisplays( VDisplays *displays );  // null: the toolkit's

	// clang-format on
	VClientWnd( wxString title, VString moduleName, bool fullScreen, wxString mapPath, VStrongRef<VRenderer> renderer,
		VStrongRef<VPhysicsInterface> physics );
	~VClientWnd() override;

	const VStrongRef<VWorld> &GetWorld() const { return world; }
	const VStrongRef<VModInterface> &GetModule() const { return module; }
	ClientViewWnd *GetView() const { return view.get(); }
	bool IsDisplayHeld() const { return display.IsHeld(); }

	// clang-format off
	void					OnShow( wxShowEvent &event );
	void					OnSize( wxSizeEvent &event );
	void					OnIdle( wxIdleEvent &event );
	void					OnExitCommand( wxCommandEvent &event );
	void					OnClose( wxCloseEvent &event );
	void					Shutdown();                         // safe to run twice
	void					WorldMap_OnLoad( VStrongRef<VEventData> data );

private:
	void					Fail( const wxString &message );   // message box, then Destroy
	void					FailOnceShown( const wxString &message ); // Fail once the frame is on screen and placed

	VDisplaySlot			display;
	VStrongRef<VWorld>		world;
	wxWeakRef<ClientViewWnd> view;
	VModuleCreate			moduleCreate = nullptr;
	VStrongRef<VModInterface> module;
	wxSize					windowedSize;                      // the frame's size, decoration included, when not full screen
	bool					inIdle = false;                    // a nested loop's idle event does not re-enter the loop
	bool					awaitingShow = false;              // a windowed frame not yet on screen and placed
	wxString				failureOnceShown;                  // the message Fail shows once it is
};

// The application's client hook.
wxFrame *					MakeClientFrame( const wxString &title, const VString &moduleName, bool fullScreen, const wxString &mapPath,
											 VStrongRef<VRenderer> renderer, VStrongRef<VPhysicsInterface> physics );
// clang-format on

} // namespace VGE
