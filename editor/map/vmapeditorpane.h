#pragma once
// The editor's first page, "Editor": the world-map editor. A docking layout surrounds a
// notebook of 3D views (the map explorer), one view per open world map: a menu tool bar with
// drop-down menus, the camera-control tool bar (the editor tools), the camera view-mode tool
// bar, the scene tree of the shown map, the property grid of the selection, the tree of
// complex-object files and the log window. The layout and the editor timer's period are kept in
// the settings store.
//
// The pane is the one selection of the map editor (its VMapObjectSelector part): the current
// view's tools, the scene tree and the grid show or change it, and each change is mirrored to
// the others without echoing it back to where it came from. The current view is the map
// explorer's selected page; one editor tool id is current for all views, and each view keeps
// its own tool instances, made through the pane's factory.
//
// Maps are not the pane's: the world's map registry makes or reads them on a worker and hands
// them back through a completion on the main thread; a page's view holds the only long-lived
// reference to its map, so closing the page lets the map go. Completions and world-event
// callbacks hold the pane's liveness token and do nothing once the pane is gone. Main thread
// only.
#include <cstdint>
#include <type_traits> // wx/weakref.h uses std::is_base_of without including it

#include <wx/aui/aui.h>
#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include "editor/grids/vobjectproperties.h"
#include "editor/map/vmapobjcommands.h"
#include "editor/shell/veditorpanes.h"
#include "editor/shell/veditorsubwnd.h"
#include "editor/shell/veditortimer.h"
#include "editor/shell/vlogwindow.h"
#include "editor/trees/vcomplexobjectstreewnd.h"
#include "editor/trees/vrefobjectstreewnd.h"
#include "editor/views/vmapobjectselector.h"
#include "editor/views/vmapviewwnd.h"
#include "engine/base/vevent_worldadd.h"
#include "engine/base/vevent_worldremove.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vevent_worldchildadd.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "engine/scene/vworldmap.h"
#include "vcore/refs/vspecialtracked.h"

namespace VGE {

struct VHandlerPlace;

// clang-format off
class VMapEditorPane : public wxWindow,
					   public VSpecialTracked<VMapEditorPane>,
					   public VEditorSubWnd,
					   public VMapObjectSelector {
public:
	static constexpr const char *kTimerKey = "VEditorPane/editorTimerUpdateInterval";
	static constexpr const char *kLayoutKey = "VEditorPane/editorPaneManager";
	static constexpr const char *kPageCaption = "Editor";
	static constexpr int	kDefaultTimerPeriod = 500;            // milliseconds
	static constexpr int32_t kNoTool = -3;                        // before the constructor picks the default tool
	static constexpr int32_t kDefaultTool = -1;                   // the view camera and selection tool
	// Map requests of New and Open: a live map of the path is used, the completion runs on the
	// main thread, and only for a request that made the map.
	static constexpr uint32_t kMapRequestFlags = 0x34;

	using MapChildAdd = VEvent_WorldChildAdd<VWorldMap, VBasicObj>;
	using MapChildChange = VEvent_WorldChildChange<VWorldMap, VBasicObj>;

							VMapEditorPane( VEditorWnd *frame, VStrongRef<VWorld> world, wxWindow *parent, const wxSize &size );
							~VMapEditorPane() override;          // layout and period saved, child windows destroyed

	// The frame table's maker of the page.
	static VEditorPane		Make( VEditorWnd &frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size );

	// current view and map
	VMapViewWnd *			GetCurrentMapView() const;           // the selected page's view, or null
	VStrongRef<VWorldMap>	GetCurrentWorldMap() const;          // the current view's map, or empty

	// selection mirroring
	void					OnSelectionChanged( void *origin ) override; // the grid shows it, the tree selects it
	// The tree's selected objects become the selection, unless object lives and is not among them.
	void					SyncSelectionFromTree( VWeakRef<VBasicObj> object );

	// menus: each built anew when it opens; the caller owns the menu
	wxMenu *				BuildMenu( int toolId );             // "File", "Edit", "View", "Options" or "Help"; empty for another id
	void					ShowMenu( const wxPoint &point, int toolId ); // pops the tool's menu up on the pane
	void					OnToolDropDown( wxAuiToolBarEvent &event );
	void					OnToolClick( wxCommandEvent &event );
	void					SetAccelerators();

	// file commands
	void					OnFileNew( wxCommandEvent &event );
	void					OnFileOpen( wxCommandEvent &event );
	void					OnFileSave( wxCommandEvent &event );
	void					OnFileSaveAs( wxCommandEvent &event );
	void					OnFileReset( wxCommandEvent &event );
	void					OnFileClose( wxCommandEvent &event );
	void					OnFileExit( wxCommandEvent &event );
	void					DOFileNew( const VString &path );    // an empty map registered under the path
	void					DOFileOpen( const VString &path );   // the map read from its file
	// a page for the delivered map; a box naming the map (or path, when none came) for one that did not read
	void					DOFileOpen_Complete( VStrongRef<VWorldMap> map, const VString &path = VString() );
	bool					IsSaved();                           // no open map has unsaved changes
	void					SaveAll();                           // each open map with changes, into its own file

	// editor tools and views
	VStrongRef<VEditorMod>	CreateEditorMod( uint64_t id, VWeakRef<VWorld> world, VWeakRef<VWorldMap> map ); // the tool factory
	void					SetMapViewWnd( VMapViewWnd *view );  // moves the current tool to the view (null: none)
	void					SetEditorMod( int32_t id );          // the current tool id, active in the current view
	void					OnEditorModTool( wxCommandEvent &event );
	void					OnEditorModToolUI( wxUpdateUIEvent &event );

	// edit, view, options and help
	void					OnWindowEditUndo( wxCommandEvent &event );
	void					OnWindowEditUndoUI( wxUpdateUIEvent &event );
	void					OnWindowEditRedo( wxCommandEvent &event );
	void					OnWindowEditRedoUI( wxUpdateUIEvent &event );
	void					OnViewPane( wxCommandEvent &event );  // shows or hides a docked pane
	void					OnViewPaneUI( wxUpdateUIEvent &event );
	void					OnEatCPU( wxCommandEvent &event );
	void					OnEatCPUUI( wxUpdateUIEvent &event );
	void					OnAbout( wxCommandEvent &event );
	void					OnViewMode( wxCommandEvent &event );  // a view bit of the active camera
	void					OnViewModeUI( wxUpdateUIEvent &event );

	// the scene tree's object menu and its commands (vmapobjcommands.h), on the tree's selection
	void					OnMapObjContextMenu( wxCommandEvent &event ); // builds the menu anew and pops it up

	// clang-format on
	template <class T>
	void OnNewObject( const VString &defaultName ) {
		ShowNewObject( NewMapObj<T>( mapObjectsTree.get(), defaultName ) );
	}
	// clang-format off
	void					ShowNewObject( const VStrongRef<VBasicObj> &object ); // selected and shown in the tree
	void					OnMapObj_NewLayer( wxCommandEvent &event );
	void					OnMapObj_NewCamera( wxCommandEvent &event );
	void					OnMapObj_NewAmbientLight( wxCommandEvent &event );
	void					OnMapObj_NewDirectionalLight( wxCommandEvent &event );
	void					OnMapObj_NewOmniLight( wxCommandEvent &event );
	void					OnMapObj_NewSpotLight( wxCommandEvent &event );
	void					OnMapObj_NewParticleSystem( wxCommandEvent &event );
	void					OnMapObj_NewPathfindingMesh( wxCommandEvent &event );
	void					OnMapObj_SetActiveCamera( wxCommandEvent &event );
	void					OnMapObj_Delete( wxCommandEvent &event );
	void					OnMapObj_UpdatePathfindingMesh( wxCommandEvent &event );
	void					OnMapObj_SimplifyPathfindingMesh( wxCommandEvent &event );
	// clang-format on

	int32_t GetEditorModId() const { return editorModId; }
	int GetTimerPeriod() const { return timerPeriod; }
	VEditorTimer &GetTimer() { return timer; }
	wxAuiManager &GetDockingManager() { return manager; }
	VStrongRef<wxMenu> &GetObjectMenu() { return objectMenu; } // the last scene-tree popup menu
	wxAuiToolBar *GetMenuToolBar() const { return menuToolBar.get(); }
	wxAuiToolBar *GetControlToolBar() const { return controlToolBar.get(); }
	wxAuiToolBar *GetViewModeToolBar() const { return viewModeToolBar.get(); }
	wxAuiNotebook *GetMapExplorer() const { return mapExplorer.get(); }
	VRefObjectsTreeWnd *GetMapObjectsTree() const { return mapObjectsTree.get(); }
	VBasicObjectsProperties *GetMapObjectsProperties() const { return mapObjectsProperties.get(); }
	VComplexObjectsTreeWnd *GetComplexObjectsTree() const { return complexObjectsTree.get(); }
	VLogWindow *GetLogWindow() const { return logWindow.get(); }

	// clang-format off
private:
	void					BuildToolBars();
	void					MakeChildWindows( VEditorWnd *frame, const VStrongRef<VWorld> &world );
	void					AddDockingPanes();
	void					RestoreSettings();
	void					ConnectWindowEvents();
	void					ConnectObjectCommands();
	void					ConnectWorldEvents();
	VMapViewWnd *			MapViewAt( size_t page ) const;      // null for a page that is no view
	VMapViewWnd::ToolFactory MakeToolFactory();    // CreateEditorMod of this pane
	void					SetAllTabTexts();
	VString					GetRootDirectory() const;
	VString					PickMapFile( const wxString &title, bool save ); // below "/data/"; the picker's answer
	bool					CheckPickedMapFile( const VString &picked, const VHandlerPlace &place ) const;
	bool					SaveMap( const VStrongRef<VWorldMap> &map, bool showBox = true ); // into its own file; the failure's log line and box
	void					ReportMapSaveFailure( const VString &path, bool showBox ); // of a save into path
	void					ClosePage( VMapViewWnd *view );
	wxWindow *				ViewPaneWindow( int id ) const;      // the window a "View" item shows and hides
	const char *			ViewPaneName( int id ) const;

	void					OnMapExplorerPageChanging( wxAuiNotebookEvent &event );
	void					OnMapExplorerPageChanged( wxAuiNotebookEvent &event );
	void					OnIdle( wxIdleEvent &event );
	void					OnComplexObjSelected( wxCommandEvent &event );
	void					OnMapObjSelected( wxCommandEvent &event );

	// world events
	void					OnWorldMapAdd( const VEvent_WorldAdd<VWorldMap> &event );
	void					OnWorldMapRemove( const VEvent_WorldRemove<VWorldMap> &event );
	void					OnWorldChildAdd( const MapChildAdd &event );
	void					OnWorldChildFlags( const MapChildChange &event );
	void					OnWorldChildRename( const MapChildChange &event );
	void					OnWorldMapCamera( const MapChildChange &event );
	void					OnWorldChildRemove( const MapChildChange &event );
	void					OnComplexObjAdd( const VEvent_WorldAdd<VComplexObj> &event );
	void					OnComplexObjRemove( const VEvent_WorldRemove<VComplexObj> &event );

	int						timerPeriod = kDefaultTimerPeriod;
	VEditorTimer			timer;
	wxAuiManager			manager;
	VStrongRef<wxMenu>		objectMenu;
	wxWeakRef<wxAuiToolBar>	menuToolBar;
	wxWeakRef<VMapViewWnd>	currentView;
	int32_t					editorModId = kNoTool;
	wxWeakRef<wxAuiToolBar>	controlToolBar;
	wxWeakRef<wxAuiToolBar>	viewModeToolBar;
	wxWeakRef<wxAuiNotebook> mapExplorer;
	wxWeakRef<VRefObjectsTreeWnd> mapObjectsTree;
	wxWeakRef<VBasicObjectsProperties> mapObjectsProperties;
	wxWeakRef<VComplexObjectsTreeWnd> complexObjectsTree;
	wxWeakRef<VLogWindow>	logWindow;
	// The tree's change stamp and the selection's change count when a sync last left the
	// selection equal to the tree's; a sync that finds both still there has nothing to change.
	uint64_t				syncedTreeStamp = 0;
	uint64_t				syncedChangeCount = 0;
	bool					syncedValid = false;
};
// clang-format on

} // namespace VGE
