/*
 * Runs the map page of the editor: tool bars, an object tree, a property grid and a notebook with
 * one view per open map, docked around each other. Commands arrive as window events, while changes
 * in the world arrive as world events that update tabs and trees. SyncSelectionFromTree copies the
 * tree's selection into the pane, and OnSelectionChanged carries it on to the grid. currentView
 * and editorModId decide which view has a live tool and which tool it is. A switch to another map
 * sets the view, then the tree's map, then syncs the selection.
 */
#include "editor/map/vmapeditorpane.h"

#include <iterator>
#include <optional>
#include <unordered_set>

#include <wx/accel.h>
#include <wx/utils.h>

#include "app/velmorcoreapp.h"
#include "app/vmodalseam.h"
#include "app/vprogramnames.h"
#include "app/vsettings.h"
#include "app/vwxstring.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/shell/veditorevents.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vmenukeys.h"
#include "editor/shell/vpanelayout.h"
#include "editor/shell/vpickdatafile.h"
#include "editor/shell/vsavefailure.h"
#include "editor/views/vcameramod.h"
#include "editor/views/veditorviewcameramod.h"
#include "editor/views/vpathfindingtestmod.h"
#include "editor/views/vplaceobjectsmod.h"
#include "engine/scene/vcameraobj.h"
#include "engine/world/vworld_objectkey.h"
#include "vcore/locks/vmutexlock.h"

namespace VGE {

namespace {

using namespace VEditorId;

// clang-format off
constexpr const char *		kMapWildcard = "Map files (*.vmap)|*.vmap";
constexpr const char *		kDefaultMapName = "Default.vmap";
// Joined to the root directory both when a file is picked and when the pick is checked, so the two
// agree on the folder.
constexpr const char *		kDataFolder = "/data/";
const wxSize				kSidePaneMinSize( 250, 300 );
const wxSize				kLogPaneMinSize( 150, 150 );
const wxSize				kToolBitmapSize( 24, 24 );

// The check tools of the two tool bars: id, bitmap, disabled bitmap (numbers of the editor's
// bitmap table).
struct CheckTool {
	// The ids are also bound as ranges in ConnectWindowEvents, from the first tool to the last, so
	// a new tool needs an id inside its range.
	int						id;
	int						bitmap;
	// Shown while the tool is disabled; the same number as the normal bitmap means one picture
	// serves both states.
	int						disabled;
};
constexpr CheckTool			kControlTools[] = { { kCameraTool, 29, 30 }, { kPlaceObjectsTool, 31, 32 }, { kPathfindingTestTool, 33, 34 } };
constexpr CheckTool			kViewModeTools[] = { { kViewMesh, 35, 35 },         { kViewMeshWireframe, 37, 37 },         { kViewPathfinding, 39, 40 },
												 { kViewPathfindingWireframe, 41, 42 }, { kViewNormal, 43, 44 }, { kViewShadow, 45, 46 } };

// A button of the menu bar. Its id also tells BuildMenu which menu to make.
struct MenuTool {
	int						id;
	const char *			label;
	const char *			help;
};
constexpr MenuTool			kMenuTools[] = { { kFileMenu, "File", "File Menu" },
											 { kEditMenu, "Edit", "Edit Menu" },
											 { kViewMenu, "View", "View Menu" },
											 { kOptionsMenu, "Options", "Options Menu" },
											 { kHelpMenu, "Help", "Help Menu" } };

// The docking panes the "View" menu shows and hides, by command.
struct ViewPane {
	// The command ids are bound as one range, from kViewControlToolbar to kViewComplexObjectsTree.
	int						id;
	// Must equal the name the pane is given in AddDockingPanes, because showing and hiding look
	// the pane up by it.
	const char *			name;
	const char *			label;
};
constexpr ViewPane			kViewPanes[] = { { kViewControlToolbar, "controlToolBar", "&View Control Toolbar" },
											 { kViewViewModeToolbar, "viewModeToolBar", "View View &Mode Toolbar" },
											 { kViewMapObjectsTree, "mapObjectsTree", "&View Map Objects Tree Window" },
											 { kViewMapObjectsProperties, "mapObjectsProperties", "&View Map Objects Properties Window" },
											 { kViewComplexObjectsTree, "complexObjectsTree", "&View Complex Objects Tree Window" } };
// clang-format on

VelmorCoreApp *App() {
	// Null when there is no application object or it is of another class; the callers check for
	// that.
	return dynamic_cast<VelmorCoreApp *>( wxTheApp );
}

// The pane's notices each tell of a file or a window that failed.
void ShowMessage( const wxString &text ) {
	VMessageBox( text, "Message", kFailureBoxStyle, nullptr );
}

// The camera flag bit of a view-mode command.
uint32_t ViewModeBit( int id ) {
	// The bit number is the distance from kViewMesh: that command gives 1, the id one above it 2,
	// the id two above it 4. The ids must therefore stay consecutive and in the order of the
	// camera's flag bits.
	return 1u << ( id - kViewMesh );
}

// Brings a path into the form the world's keys use, so that two spellings of one file compare
// equal. A path that cannot be prepared is compared as it stands.
VString MapKey( const VString &path ) {
	VString key;
	return VWorld_ObjectKey::Prepare( path, key ) ? key : path;
}

} // namespace

VMapEditorPane::VMapEditorPane( VEditorWnd *frame, VStrongRef<VWorld> world, wxWindow *parent, const wxSize &size )
	: wxWindow( parent, wxID_ANY, wxPoint( 0, 0 ), size, 0, "panel" ), VSpecialTracked<VMapEditorPane>( this ),
	  VEditorSubWnd( wxWeakRef<VEditorWnd>( frame ), world ), VMapObjectSelector( world ), timer( this, wxID_ANY ) {
	// The order of these steps matters. The docking panes need the windows made before them, the
	// saved layout needs the panes, the timer needs the restored period, and world events are
	// connected once the windows they update exist. A map named at start is requested last, when
	// the pane can take its completion.
	ConnectWindowEvents();
	manager.SetManagedWindow( this );
	MarkKeyboardPane( manager );
	BuildToolBars();
	MakeChildWindows( frame, world );
	// The page adds itself to a notebook parent; with another kind of parent the window simply
	// stays a child of it.
	if ( wxAuiNotebook *notebook = dynamic_cast<wxAuiNotebook *>( parent ) ) {
		notebook->AddPage( this, kPageCaption, true );
	}
	AddDockingPanes();
	RestoreSettings();
	SetAccelerators();
	timer.Start( timerPeriod, wxTIMER_CONTINUOUS );
	ConnectWorldEvents();
	if ( VelmorCoreApp *app = App(); app != nullptr && !app->GetMapPath().empty() ) {
		const VString named = FromWxString( app->GetMapPath() );
		// A name that counts as misread is reported and not requested, so no map is opened under a
		// wrong path.
		if ( IsMapPathMisread( named ) ) {
			const wxString text = MapLoadFailureText( GetRootDirectory(), named );
			VLOG( 3, "%s", FromWxString( text ) );
			ShowMessage( text );
		} else {
			DOFileOpen( named );
		}
	}
	SetEditorMod( kDefaultTool );
}

VMapEditorPane::~VMapEditorPane() {
	// The layout is written first, while the manager still knows the panes; after UnInit there
	// would be none to describe.
	if ( VSettings settings( VSettings::GetConfig() ); settings.IsValid() ) {
		settings.Write( kLayoutKey, manager.SavePerspective() );
		settings.Write( kTimerKey, timerPeriod );
	}
	wxWindow *const children[] = { logWindow.get(), complexObjectsTree.get(), mapObjectsProperties.get(), mapObjectsTree.get(),
		mapExplorer.get(), viewModeToolBar.get(), controlToolBar.get(), menuToolBar.get() };
	for ( wxWindow *child : children ) {
		if ( child != nullptr ) {
			child->Destroy();
		}
	}
	// A wxAuiManager must be detached from its window before that window is gone, because it has
	// pushed an event handler onto it.
	manager.UnInit();
	// GetCurrentMapView and the tree handlers test these pointers before use, so a late call finds
	// null here and does nothing.
	logWindow = nullptr;
	complexObjectsTree = nullptr;
	mapObjectsProperties = nullptr;
	mapObjectsTree = nullptr;
	mapExplorer = nullptr;
	viewModeToolBar = nullptr;
	controlToolBar = nullptr;
	menuToolBar = nullptr;
	currentView = nullptr;
	objectMenu.Release();
	timer.Stop();
}

// The new window is owned by its parent, the notebook, as usual in wxWidgets; the constructor also
// adds it there as a page, so nobody deletes it by hand.
VEditorPane VMapEditorPane::Make( VEditorWnd &frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size ) {
	return DescribePane( new VMapEditorPane( &frame, std::move( world ), &notebook, size ) );
}

// ---------------------------------------------------------------------------------------------
// Construction

void VMapEditorPane::BuildToolBars() {
	menuToolBar = new wxAuiToolBar( this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT );
	if ( wxAuiToolBar *bar = menuToolBar.get() ) {
		for ( const MenuTool &tool : kMenuTools ) {
			bar->AddTool( tool.id, tool.label, LabelOnlyToolBitmap(), tool.help, wxITEM_NORMAL );
			// The arrow and the button itself send different events. OnToolDropDown and
			// OnToolClick answer them, and both end in ShowMenu.
			bar->SetToolDropDown( tool.id, true );
		}
		bar->Realize();
	}
	// The parameter is generic because the two tables are arrays of different lengths, three and
	// six entries, and so of different types.
	const auto checkBar = [this]( int id, const auto &tools ) {
		wxAuiToolBar *bar = new wxAuiToolBar( this, id, wxDefaultPosition, wxDefaultSize, wxAUI_TB_GRIPPER );
		bar->SetToolBitmapSize( kToolBitmapSize );
		for ( const CheckTool &tool : tools ) {
			bar->AddTool( tool.id, wxString(), GetEditorBitmap( tool.bitmap ), GetEditorBitmap( tool.disabled ), wxITEM_CHECK, wxString(),
				wxString(), nullptr );
		}
		// The bar computes its layout here, so tools have to be added before this call.
		bar->Realize();
		return bar;
	};
	controlToolBar = checkBar( kControlToolBar, kControlTools );
	viewModeToolBar = checkBar( kViewModeToolBar, kViewModeTools );
}

void VMapEditorPane::MakeChildWindows( VEditorWnd *frame, const VStrongRef<VWorld> &world ) {
	const wxWeakRef<VEditorWnd> frameRef( frame );
	// The notebook of open maps: each page is a VMapViewWnd, and MapViewAt relies on that type to
	// recognise one.
	mapExplorer = new wxAuiNotebook( this, kMapExplorer, wxDefaultPosition, wxDefaultSize, wxAUI_NB_TOP | wxAUI_NB_SCROLL_BUTTONS );
	mapObjectsTree = new VRefObjectsTreeWnd( frameRef, world, this );
	mapObjectsProperties = new VBasicObjectsProperties( frameRef, world, this, kMapObjectsProperties );
	complexObjectsTree = new VComplexObjectsTreeWnd( frameRef, world, this, kMapComplexObjectsTree, false );
	logWindow = new VLogWindow( this );
}

void VMapEditorPane::AddDockingPanes() {
	// The names given here are the keys of the saved layout and of kViewPanes. Renaming a pane
	// loses its stored place, and its entry in the View menu stops finding it.
	if ( menuToolBar ) {
		manager.AddPane( menuToolBar.get(), ToolBarPaneInfo( "menuToolBar", "Menu", 10, 0 ) );
	}
	if ( controlToolBar ) {
		manager.AddPane( controlToolBar.get(), ToolBarPaneInfo( "controlToolBar", "Camera Control", 9, 0 ) );
	}
	if ( viewModeToolBar ) {
		manager.AddPane( viewModeToolBar.get(), ToolBarPaneInfo( "viewModeToolBar", "Camera View Mode", 9, 1 ) );
	}
	if ( mapObjectsTree ) {
		manager.AddPane( mapObjectsTree.get(), SidePaneInfo( "mapObjectsTree", "Map objects", kSidePaneMinSize ).Left() );
	}
	if ( mapObjectsProperties ) {
		manager.AddPane(
			mapObjectsProperties.get(), SidePaneInfo( "mapObjectsProperties", "Map objects properties", kSidePaneMinSize ).Left() );
	}
	if ( complexObjectsTree ) {
		manager.AddPane( complexObjectsTree.get(), SidePaneInfo( "complexObjectsTree", "Complex objects", kSidePaneMinSize ).Right() );
	}
	if ( mapExplorer ) {
		// The centre pane takes the space the docked panes leave. It has no caption or close
		// button, so the user cannot close the map area as a whole.
		manager.AddPane(
			mapExplorer.get(), wxAuiPaneInfo().Name( "mapExplorer" ).CenterPane().Layer( 0 ).CaptionVisible( false ).CloseButton( false ) );
	}
	if ( logWindow ) {
		manager.AddPane( logWindow.get(), SidePaneInfo( "logWindow", "", kLogPaneMinSize ).Bottom().Layer( 0 ) );
	}
	// The manager lays nothing out until this call; the panes above are just registered.
	manager.Update();
}

// Without a settings store the table's layout and the default period stay.
void VMapEditorPane::RestoreSettings() {
	VSettings settings( VSettings::GetConfig() );
	if ( !settings.IsValid() ) {
		return;
	}
	const long period = settings.ReadLong( kTimerKey, kDefaultTimerPeriod );
	// Accepts 1 to 60000 and falls back to the default otherwise: 0 or 70000 gives
	// kDefaultTimerPeriod. The test is made on the long, before the narrowing to int.
	timerPeriod = period > 0 && period <= 60000 ? static_cast<int>( period ) : kDefaultTimerPeriod;
	// Needs the panes already registered, since a stored layout is matched to them by name.
	LoadPanePerspective( manager, kLayoutKey );
}

void VMapEditorPane::ConnectWindowEvents() {
	// Connects commands to their handlers by id, so a menu item, a tool button and a key with the
	// same id end in the same method.
	for ( const MenuTool &tool : kMenuTools ) {
		Bind( wxEVT_AUITOOLBAR_TOOL_DROPDOWN, &VMapEditorPane::OnToolDropDown, this, tool.id );
		Bind( wxEVT_MENU, &VMapEditorPane::OnToolClick, this, tool.id );
	}
	Bind( wxEVT_MENU, &VMapEditorPane::OnFileNew, this, kFileNew );
	Bind( wxEVT_MENU, &VMapEditorPane::OnFileOpen, this, kFileOpen );
	Bind( wxEVT_MENU, &VMapEditorPane::OnFileSave, this, kFileSave );
	Bind( wxEVT_MENU, &VMapEditorPane::OnFileSaveAs, this, kFileSaveAs );
	Bind( wxEVT_MENU, &VMapEditorPane::OnFileReset, this, kFileReset );
	Bind( wxEVT_MENU, &VMapEditorPane::OnFileClose, this, kFileClose );
	Bind( wxEVT_MENU, &VMapEditorPane::OnFileExit, this, kFileExit );
	Bind( wxEVT_MENU, &VMapEditorPane::OnWindowEditUndo, this, kEditUndo );
	Bind( wxEVT_UPDATE_UI, &VMapEditorPane::OnWindowEditUndoUI, this, kEditUndo );
	Bind( wxEVT_MENU, &VMapEditorPane::OnWindowEditRedo, this, kEditRedo );
	Bind( wxEVT_UPDATE_UI, &VMapEditorPane::OnWindowEditRedoUI, this, kEditRedo );
	// Both ends of an id range are included, and one handler serves them all by reading the id
	// from the event.
	Bind( wxEVT_MENU, &VMapEditorPane::OnViewPane, this, kViewControlToolbar, kViewComplexObjectsTree );
	Bind( wxEVT_UPDATE_UI, &VMapEditorPane::OnViewPaneUI, this, kViewControlToolbar, kViewComplexObjectsTree );
	Bind( wxEVT_MENU, &VMapEditorPane::OnEatCPU, this, kOptionsEatCpu );
	Bind( wxEVT_UPDATE_UI, &VMapEditorPane::OnEatCPUUI, this, kOptionsEatCpu );
	// The period is a setting of the store only: the command is there and does nothing.
	Bind(
		wxEVT_MENU, []( wxCommandEvent & ) {}, kOptionsUpdateTimer );
	Bind( wxEVT_MENU, &VMapEditorPane::OnAbout, this, kHelpAbout );
	Bind( wxEVT_MENU, &VMapEditorPane::OnEditorModTool, this, kCameraTool, kPathfindingTestTool );
	Bind( wxEVT_UPDATE_UI, &VMapEditorPane::OnEditorModToolUI, this, kCameraTool, kPathfindingTestTool );
	Bind( wxEVT_MENU, &VMapEditorPane::OnViewMode, this, kViewMesh, kViewShadow );
	Bind( wxEVT_UPDATE_UI, &VMapEditorPane::OnViewModeUI, this, kViewMesh, kViewShadow );
	Bind( wxEVT_COMPLEXOBJECTS_SEL_CHANGED, &VMapEditorPane::OnComplexObjSelected, this, kMapComplexObjectsTree );
	Bind( wxEVT_REFOBJECTS_ITEM_MENU, &VMapEditorPane::OnMapObjContextMenu, this );
	ConnectObjectCommands();
	Bind( wxEVT_REFOBJECTS_SEL_CHANGED, &VMapEditorPane::OnMapObjSelected, this );
	Bind( wxEVT_AUINOTEBOOK_PAGE_CHANGING, &VMapEditorPane::OnMapExplorerPageChanging, this, kMapExplorer );
	Bind( wxEVT_AUINOTEBOOK_PAGE_CHANGED, &VMapEditorPane::OnMapExplorerPageChanged, this, kMapExplorer );
	Bind( wxEVT_IDLE, &VMapEditorPane::OnIdle, this );
}

// Subscribes to maps and complex objects of the world. Without a world there is nothing to listen
// to, and the pane's windows stay as they are.
void VMapEditorPane::ConnectWorldEvents() {
	const VStrongRef<VEventHandler> handler( GetWorld() );
	if ( !handler.IsValid() ) {
		return;
	}
	ConnectPaneWorldEvent( *this, handler, VWorldMap::EventWorldAdd, &VMapEditorPane::OnWorldMapAdd );
	ConnectPaneWorldEvent( *this, handler, VWorldMap::EventWorldRemove, &VMapEditorPane::OnWorldMapRemove );
	ConnectPaneWorldEvent( *this, handler, VWorldMap::EventChildAdd, &VMapEditorPane::OnWorldChildAdd );
	ConnectPaneWorldEvent( *this, handler, VWorldMap::EventChildFlags, &VMapEditorPane::OnWorldChildFlags );
	ConnectPaneWorldEvent( *this, handler, VWorldMap::EventChildRename, &VMapEditorPane::OnWorldChildRename );
	ConnectPaneWorldEvent( *this, handler, VWorldMap::EventActiveCamera, &VMapEditorPane::OnWorldMapCamera );
	ConnectPaneWorldEvent( *this, handler, VWorldMap::EventChildRemove, &VMapEditorPane::OnWorldChildRemove );
	ConnectPaneWorldEvent( *this, handler, VComplexObj::EventWorldAdd, &VMapEditorPane::OnComplexObjAdd );
	ConnectPaneWorldEvent( *this, handler, VComplexObj::EventWorldRemove, &VMapEditorPane::OnComplexObjRemove );
}

void VMapEditorPane::SetAccelerators() {
	// The Undo and Redo items show no key in their labels, so their keys are defined just here.
	// Ctrl+Space sends the camera tool command, which OnEditorModTool treats as a switch between a
	// tool and the default one.
	wxAcceleratorEntry keys[] = {
		wxAcceleratorEntry( wxACCEL_CTRL, 'N', kFileNew ),
		wxAcceleratorEntry( wxACCEL_CTRL, 'O', kFileOpen ),
		wxAcceleratorEntry( wxACCEL_CTRL, 'S', kFileSave ),
		wxAcceleratorEntry( wxACCEL_CTRL, 'A', kFileSaveAs ),
		wxAcceleratorEntry( wxACCEL_CTRL, 'R', kFileReset ),
		wxAcceleratorEntry( wxACCEL_CTRL, WXK_F4, kFileClose ),
		wxAcceleratorEntry( wxACCEL_ALT, WXK_F4, kFileExit ),
		wxAcceleratorEntry( wxACCEL_CTRL, 'Z', kEditUndo ),
		wxAcceleratorEntry( wxACCEL_CTRL, 'Y', kEditRedo ),
		wxAcceleratorEntry( wxACCEL_CTRL, WXK_SPACE, kCameraTool ),
		wxAcceleratorEntry( wxACCEL_NORMAL, WXK_F1, kHelpAbout ),
	};
	VSetMenuKeys( *this, wxAcceleratorTable( static_cast<int>( std::size( keys ) ), keys ) );
}

// ---------------------------------------------------------------------------------------------
// Current view and selection

VMapViewWnd *VMapEditorPane::MapViewAt( size_t page ) const {
	// Returns null for an index past the last page, for a page of another class and after the
	// explorer is gone, so callers need one check.
	wxAuiNotebook *explorer = mapExplorer.get();
	if ( explorer == nullptr || page >= explorer->GetPageCount() ) {
		return nullptr;
	}
	return dynamic_cast<VMapViewWnd *>( explorer->GetPage( page ) );
}

VMapViewWnd *VMapEditorPane::GetCurrentMapView() const {
	wxAuiNotebook *explorer = mapExplorer.get();
	// With no page selected GetSelection gives -1, which turns into the largest size_t and is
	// refused by the range check of MapViewAt.
	return explorer != nullptr ? MapViewAt( static_cast<size_t>( explorer->GetSelection() ) ) : nullptr;
}

// An invalid reference stands for no current map; the commands and update handlers below rely on
// that to disable themselves or return.
VStrongRef<VWorldMap> VMapEditorPane::GetCurrentWorldMap() const {
	const VMapViewWnd *view = GetCurrentMapView();
	return view != nullptr ? view->GetWorldMap() : VStrongRef<VWorldMap>();
}

void VMapEditorPane::OnSelectionChanged( void *origin ) {
	// The grid takes its map from the tree and not from the current view, because the selected
	// objects are listed in the tree. The complex object is left empty: this grid edits objects of
	// a map.
	if ( VBasicObjectsProperties *grid = mapObjectsProperties.get() ) {
		const VStrongRef<VWorldMap> shown = mapObjectsTree ? mapObjectsTree->GetWorldMap() : VStrongRef<VWorldMap>();
		grid->SetObjects( VWeakRef<VWorldMap>( shown ), VWeakRef<VComplexObj>(), GetSelectedObjects() );
	}
	// The tree is told of a selection made elsewhere, but not of one it started itself, which
	// would send its own choice back to it.
	if ( VRefObjectsTreeWnd *tree = mapObjectsTree.get(); tree != nullptr && origin != static_cast<void *>( tree ) ) {
		tree->SelectObjs( GetSelectedObjects() );
	}
}

// Each editor-only helper of a large selection brings a world event that ends here: reading the
// tree's selection walks every item, so a sync that would find the tree and the selection as the
// last one left them only refreshes the helpers, as setting the same selection again would.
void VMapEditorPane::SyncSelectionFromTree( VWeakRef<VBasicObj> object ) {
	// Makes the pane's selection equal to the tree's. A named object limits the work: unless it is
	// among the selected ones nothing happens. An expired reference, as the callers pass for a
	// general sync, means no such limit.
	VRefObjectsTreeWnd *tree = mapObjectsTree.get();
	// Skips the costly walk when neither side has moved since the last full sync: the tree's stamp
	// and the pane's change count must both equal the stored ones.
	if ( tree != nullptr && syncedValid && syncedTreeStamp == tree->GetChangeStamp() && syncedChangeCount == GetChangeCount() ) {
		// the tree's selection is the pane's: a named object is among it when it is selected
		if ( ( object.IsExpired() || Lists( GetSelectedObjects(), object.GetCounts() ) ) && !IsSelectionEmpty() ) {
			UpdateHelpers();
		}
		return;
	}
	// The stamp is taken before the selection is read. If the tree changes during the steps below,
	// the stored stamp is older than the tree's and the next call does a full sync.
	const uint64_t treeStamp = tree != nullptr ? tree->GetChangeStamp() : 0;
	const VObjList selected = tree != nullptr ? tree->GetSelectedObjs() : VObjList();
	if ( !object.IsExpired() && !Lists( selected, object.GetCounts() ) ) {
		return;
	}
	// The tree is named as the source of the change, so that OnSelectionChanged need not write the
	// selection back into it.
	SetSelection( GetCurrentWorldMap(), selected, tree );
	// The list may hold one object more than once, so objects are counted by their count block. A
	// list of A, B, A has three nodes but two objects, and a selection of two then counts as
	// complete.
	std::unordered_set<const VRefCountBlock *> distinct;
	for ( const auto *node = selected.GetFirst(); node != nullptr; node = node->next ) {
		distinct.insert( node->value.GetCounts() );
	}
	// Without the box model the selection stays empty whatever the tree holds: no fixed point.
	syncedValid = tree != nullptr && tree->GetChangeStamp() == treeStamp && GetSelectedObjects().GetCount() == distinct.size();
	syncedTreeStamp = treeStamp;
	// Read after SetSelection, so the change made by this sync itself is not taken for a new one
	// next time.
	syncedChangeCount = GetChangeCount();
}

// ---------------------------------------------------------------------------------------------
// Menus

wxMenu *VMapEditorPane::BuildMenu( int toolId ) {
	// Builds the menu afresh for each showing, with its disabled items as they stand at that
	// moment. The caller owns the result; an unknown tool id gives an empty menu.
	wxMenu *menu = new wxMenu();
	switch ( toolId ) {
	case kFileMenu:
		menu->Append( kFileNew, "&New\tCtrl+N", wxString() );
		menu->Append( kFileOpen, "&Open\tCtrl+O", wxString() );
		menu->AppendSeparator();
		menu->Append( kFileSave, "&Save\tCtrl+S", wxString() );
		menu->Append( kFileSaveAs, "Save &As\tCtrl+A", wxString() );
		menu->AppendSeparator();
		menu->Append( kFileReset, "&Reset\tCtrl+R", wxString() );
		menu->Append( kFileClose, "&Close\tCtrl+F4", wxString() );
		menu->AppendSeparator();
		menu->Append( kFileExit, "E&xit\tAlt+F4", wxString() );
		// These four commands work on the current map, so they are greyed without one; New, Open
		// and Exit stay usable.
		if ( !GetCurrentWorldMap().IsValid() ) {
			for ( const int id : { kFileSave, kFileSaveAs, kFileReset, kFileClose } ) {
				menu->Enable( id, false );
			}
		}
		break;
	case kEditMenu:
		menu->Append( kEditUndo, "&Undo", wxString() );
		menu->Append( kEditRedo, "&Redo", wxString() );
		break;
	case kViewMenu:
		// The items are added unchecked; OnViewPaneUI sets the marks from the state of the docked
		// panes.
		for ( const ViewPane &pane : kViewPanes ) {
			menu->AppendCheckItem( pane.id, pane.label, wxString() );
		}
		break;
	case kOptionsMenu:
		menu->AppendCheckItem( kOptionsEatCpu, "&Eat CPU", wxString() );
		menu->Append( kOptionsUpdateTimer, "Set Editor &Update Timer", wxString() );
		break;
	case kHelpMenu:
		menu->Append( kHelpAbout, "&About\tF1", wxString() );
		break;
	default:
		break;
	}
	return menu;
}

void VMapEditorPane::ShowMenu( const wxPoint &point, int toolId ) {
	wxMenu *menu = BuildMenu( toolId );
	VPopupMenu( *this, *menu, point );
	// The menu belongs to no menu bar, so nothing else would free it.
	delete menu;
}

void VMapEditorPane::OnToolDropDown( wxAuiToolBarEvent &event ) {
	ShowDropDownMenu( *this, event, [this]( const wxPoint &point, int id ) { ShowMenu( point, id ); } );
}

void VMapEditorPane::OnToolClick( wxCommandEvent &event ) {
	// A plain click carries no place for the menu, so it opens at the mouse, converted from screen
	// to pane coordinates.
	ShowMenu( ScreenToClient( wxGetMousePosition() ), event.GetId() );
}

// ---------------------------------------------------------------------------------------------
// Notebook, idle and tree events

void VMapEditorPane::OnMapExplorerPageChanging( wxAuiNotebookEvent &event ) {
	// The notebook still has the old page selected here. The view being left is made current
	// again, so that currentView names it before OnMapExplorerPageChanged moves on and ends its
	// tool.
	if ( VMapViewWnd *leaving = GetCurrentMapView() ) {
		SetMapViewWnd( leaving );
	}
	event.Skip();
}

void VMapEditorPane::OnMapExplorerPageChanged( wxAuiNotebookEvent &event ) {
	if ( VMapViewWnd *view = GetCurrentMapView() ) {
		// The view comes first and the tree's map second, since the sync takes the current map
		// from the page and the objects from the tree; both must belong to the same map by then.
		SetMapViewWnd( view );
		if ( VRefObjectsTreeWnd *tree = mapObjectsTree.get() ) {
			tree->SetWorldMap( view->GetWorldMap() );
		}
		SyncSelectionFromTree( VWeakRef<VBasicObj>() );
	}
	// Skipping lets other handlers of the notebook event run too.
	event.Skip();
}

// Every tab's mark follows its own map: a save of all maps changes those behind the selected one.
void VMapEditorPane::OnIdle( wxIdleEvent &event ) {
	wxAuiNotebook *explorer = mapExplorer.get();
	for ( size_t page = 0; explorer != nullptr && page < explorer->GetPageCount(); ++page ) {
		VMapViewWnd *view = MapViewAt( page );
		const VStrongRef<VWorldMap> map = view != nullptr ? view->GetWorldMap() : VStrongRef<VWorldMap>();
		// The text is set only when the leading star disagrees with the map's state. Idle events
		// come often, and setting an unchanged text each time would redraw the tabs for nothing.
		if ( map.IsValid() && map->IsModified() != explorer->GetPageText( page ).StartsWith( "*" ) ) {
			explorer->SetPageText( page, view->GetTitle() );
		}
	}
	UpdateHelpers();
	event.Skip();
}

void VMapEditorPane::OnComplexObjSelected( wxCommandEvent & ) {
	// Choosing a complex object means placing it, so the place tool is switched on; with that tool
	// already active the choice restarts nothing.
	if ( editorModId != kPlaceObjectsTool ) {
		SetEditorMod( kPlaceObjectsTool );
	}
}

void VMapEditorPane::OnMapObjSelected( wxCommandEvent & ) {
	SyncSelectionFromTree( VWeakRef<VBasicObj>() );
}

// ---------------------------------------------------------------------------------------------
// World events

void VMapEditorPane::SetAllTabTexts() {
	// Rewrites the title of each map page, used when a map joins or leaves the world.
	wxAuiNotebook *explorer = mapExplorer.get();
	if ( explorer == nullptr ) {
		return;
	}
	for ( size_t page = 0; page < explorer->GetPageCount(); ++page ) {
		if ( VMapViewWnd *view = MapViewAt( page ) ) {
			explorer->SetPageText( page, view->GetTitle() );
		}
	}
}

void VMapEditorPane::OnWorldMapAdd( const VEvent_WorldAdd<VWorldMap> &event ) {
	if ( event.GetObject().GetCounts() != nullptr ) {
		SetAllTabTexts();
	}
}

void VMapEditorPane::OnWorldMapRemove( const VEvent_WorldRemove<VWorldMap> & ) {
	// The tabs are renamed first, then the selection is synced, so that objects of the removed map
	// do not linger in the grid.
	SetAllTabTexts();
	SyncSelectionFromTree( VWeakRef<VBasicObj>() );
}

void VMapEditorPane::OnWorldChildAdd( const MapChildAdd &event ) {
	if ( event.child.GetCounts() == nullptr ) {
		return;
	}
	if ( VRefObjectsTreeWnd *tree = mapObjectsTree.get() ) {
		// The owner goes along because the event may come from any map of the world, not just the
		// one the tree shows.
		tree->OnWorldChildAdd( event.owner.Lock(), event.object, event.child );
	}
}

// Editor-only objects (selection helpers, pathfinding points) never show in the tree: the flag
// takes an object's item away and clearing it puts the item back below its parent.
void VMapEditorPane::OnWorldChildFlags( const MapChildChange &event ) {
	// The event holds the object weakly; it may have gone before the event is handled, and then
	// there is no item to move.
	const VStrongRef<VBasicObj> object = event.object.Lock();
	if ( !object.IsValid() ) {
		return;
	}
	uint32_t flags;
	VStrongRef<VBasicObj> parent;
	{
		// Flags and parent are read under one lock, so they describe the same moment. The unlocked
		// getter requires the lock to be held already. The block ends before the tree is called,
		// so the lock is not held while windows are updated.
		VMutexLock hold( object->GetLock() );
		flags = object->GetFlags();
		parent = object->GetParentObjUnlocked();
	}
	VRefObjectsTreeWnd *tree = mapObjectsTree.get();
	if ( ( flags & VBasicObj::EditorOnly ) != 0 ) {
		if ( tree != nullptr ) {
			tree->OnWorldChildRemove( event.owner.Lock(), event.object );
		}
		// The object may have been selected, and taking its item away changes the tree's
		// selection, so the pane follows. Putting an item back needs no sync.
		SyncSelectionFromTree( VWeakRef<VBasicObj>() );
	} else if ( tree != nullptr ) {
		tree->OnWorldChildAdd( event.owner.Lock(), VWeakRef<VBasicObj>( parent ), event.object );
	}
}

void VMapEditorPane::OnWorldChildRename( const MapChildChange &event ) {
	if ( event.object.GetCounts() == nullptr ) {
		return;
	}
	if ( VRefObjectsTreeWnd *tree = mapObjectsTree.get() ) {
		tree->OnWorldChildChange( event.owner.Lock(), event.object );
	}
	// Passing the renamed object keeps this cheap in effect: the selection is set again only if
	// that object is part of it, so that the grid shows the new name.
	SyncSelectionFromTree( event.object );
}

void VMapEditorPane::OnWorldMapCamera( const MapChildChange &event ) {
	VRefObjectsTreeWnd *tree = mapObjectsTree.get();
	// The event may concern a map behind the current page; its camera is marked only when that map
	// is the one in the tree. The test for a null count block keeps two empty references from
	// comparing equal.
	if ( tree != nullptr && event.owner.GetCounts() != nullptr && event.owner.GetCounts() == tree->GetWorldMap().GetCounts() ) {
		tree->MarkObjItem( event.object );
	}
}

void VMapEditorPane::OnWorldChildRemove( const MapChildChange &event ) {
	if ( event.object.GetCounts() == nullptr ) {
		return;
	}
	if ( VRefObjectsTreeWnd *tree = mapObjectsTree.get() ) {
		// The item goes first and the sync second, because the sync reads the selection from what
		// is left in the tree.
		tree->OnWorldChildRemove( event.owner.Lock(), event.object );
	}
	SyncSelectionFromTree( VWeakRef<VBasicObj>() );
}

void VMapEditorPane::OnComplexObjAdd( const VEvent_WorldAdd<VComplexObj> &event ) {
	// The weak reference is locked for the length of the call, so the object cannot vanish while
	// its item is made.
	const VStrongRef<VComplexObj> object = event.GetObject().Lock();
	if ( object.IsValid() && complexObjectsTree ) {
		complexObjectsTree->AddPathItem( event.GetKey(), object );
	}
}

void VMapEditorPane::OnComplexObjRemove( const VEvent_WorldRemove<VComplexObj> &event ) {
	// Removal works by key alone, since the object itself may no longer exist.
	if ( complexObjectsTree ) {
		complexObjectsTree->RemovePathItem( event.GetKey() );
	}
}

// ---------------------------------------------------------------------------------------------
// File commands

// The world's root is the application's (the world is made on it); without a world the
// application's is taken.
VString VMapEditorPane::GetRootDirectory() const {
	const VStrongRef<VWorld> world = GetWorld();
	const VelmorCoreApp *app = App();
	return world.IsValid() ? world->GetRootDirectory() : app != nullptr ? app->GetRootDirectory() : VString();
}

VString VMapEditorPane::PickMapFile( const wxString &title, bool save ) {
	return PickDataFile( this, GetRootDirectory(), VString( kDataFolder ), kDefaultMapName, title, kMapWildcard, save );
}

bool VMapEditorPane::CheckPickedMapFile( const VString &picked, const VHandlerPlace &place ) const {
	// The folder checked is the one PickMapFile started in. The place names the calling handler,
	// so the log line points at the command and not at this helper.
	return CheckPickedFile(
		picked, PickFolderOnDisk( GetRootDirectory(), VString( kDataFolder ) ), place.file, place.line, place.function.text );
}

void VMapEditorPane::OnFileNew( wxCommandEvent & ) {
	VLOG( 0, "" );
	// The save form of the file dialog is asked for, since a new map's file need not exist yet.
	const VString picked = PickMapFile( "Create new map file.", true );
	if ( CheckPickedMapFile( picked, VEDITOR_HANDLER_PLACE() ) ) {
		DOFileNew( picked );
	}
}

void VMapEditorPane::OnFileOpen( wxCommandEvent & ) {
	VLOG( 0, "" );
	const VString picked = PickMapFile( "Open map file.", false );
	if ( CheckPickedMapFile( picked, VEDITOR_HANDLER_PLACE() ) ) {
		DOFileOpen( picked );
	}
}

// The new map never read its file: one that another program makes at its path before the first
// save is asked about before that save replaces it.
void VMapEditorPane::DOFileNew( const VString &path ) {
	const VStrongRef<VWorld> world = GetWorld();
	if ( !world.IsValid() ) {
		VLOG( 3, "World is NULL." );
		return;
	}
	// The completion may run after the pane is closed. It therefore captures a tracked reference
	// and a copy of the path, not the pane's pointer, and does nothing when the pane is gone.
	const VSpecialTrackedRef<VMapEditorPane> self = GetRef();
	world->LoadWorldMap( path, kMapRequestFlags, VWorld::MapCompletion( [self, path]( VStrongRef<VWorldMap> map ) {
		if ( VMapEditorPane *pane = self.GetIfAlive() ) {
			if ( map.IsValid() ) {
				// Set before the page is made, so the map is already known as new by the first
				// moment it can be saved.
				map->MarkNewFile();
			}
			pane->DOFileOpen_Complete( std::move( map ), path );
		}
	} ),
		WorldMapSource_Empty );
}

// Requests the map and returns; the page appears later in DOFileOpen_Complete. Unlike DOFileNew it
// names no source, so the world's default one is used.
void VMapEditorPane::DOFileOpen( const VString &path ) {
	const VStrongRef<VWorld> world = GetWorld();
	if ( !world.IsValid() ) {
		return;
	}
	const VSpecialTrackedRef<VMapEditorPane> self = GetRef();
	world->LoadWorldMap( path, kMapRequestFlags, VWorld::MapCompletion( [self, path]( VStrongRef<VWorldMap> map ) {
		if ( VMapEditorPane *pane = self.GetIfAlive() ) {
			pane->DOFileOpen_Complete( std::move( map ), path );
		}
	} ) );
}

// A map whose file did not read is empty: no page is made for it, so that no save can put an
// empty scene over the damaged file. The box names the file.
void VMapEditorPane::DOFileOpen_Complete( VStrongRef<VWorldMap> map, const VString &path ) {
	const VStrongRef<VWorld> world = GetWorld();
	// One message covers three cases: no world, no map, or a map whose file did not read. The
	// map's own path is preferred in the text, and the requested one is used when there is no map
	// to ask.
	if ( !world.IsValid() || !map.IsValid() || map->HasLoadFailed() ) {
		const wxString text =
			MapLoadFailureText( world.IsValid() ? world->GetRootDirectory() : VString(), map.IsValid() ? map->GetMapPath() : path );
		VLOG( 3, "%s", FromWxString( text ) );
		ShowMessage( text );
		return;
	}
	// a big map's page and tree hold the loop for seconds
	std::optional<wxBusyCursor> busy( std::in_place );
	wxAuiNotebook *explorer = mapExplorer.get();
	VMapViewWnd *view = explorer != nullptr ? new VMapViewWnd( explorer, world, map ) : nullptr;
	if ( view == nullptr ) {
		// The busy cursor ends before the box opens, so the user does not meet a waiting cursor
		// over a box that wants an answer.
		busy.reset();
		VLOG( 3, "Failed to add new world map window." );
		ShowMessage( "Failed to create a new world map window." );
		return;
	}
	VLOG( 0, "World map loaded." );
	// Adding the page as selected may run the page handlers inside this call, so currentView and
	// the tree may or may not be up to date afterwards.
	explorer->AddPage( view, view->GetTitle(), true );
	// Whether the toolkit announced the selection of the new page (it does not for every first
	// page) must not matter: the page is made current here when the announcements did not.
	VRefObjectsTreeWnd *tree = mapObjectsTree.get();
	// Both are compared, the view by pointer and the tree's map by count block, because one may
	// have been set without the other. When both fit, the work is not done twice.
	if ( currentView.get() != view || ( tree != nullptr && tree->GetWorldMap().GetCounts() != map.GetCounts() ) ) {
		SetMapViewWnd( view );
		if ( tree != nullptr ) {
			tree->SetWorldMap( map );
		}
		SyncSelectionFromTree( VWeakRef<VBasicObj>() );
	}
	// The tree tells of the user's choices only after a first mirror of the selection. The view
	// tool's first clear, which would make it, waits for the world's next tasks: behind a big
	// map's events that is seconds, in which a layer chosen in the tree would reach neither the
	// selection nor the grid. The tree is given the selection now.
	if ( tree != nullptr ) {
		tree->SelectObjs( GetSelectedObjects() );
	}
}

// A map whose file another program changed is saved over it only when the user says so; a No
// writes nothing and keeps the map unsaved, without a failure box.
bool VMapEditorPane::SaveMap( const VStrongRef<VWorldMap> &map, bool showBox ) {
	// False means not saved, whether the user refused or the write failed. Only the failed write
	// is reported here, so callers can stop on false without a message of their own.
	if ( !MaySaveOver( map->GetMapPath(), map->IsFileAsLeft(), map->HasUnreadParts() ) ) {
		return false;
	}
	if ( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) ) {
		return true;
	}
	ReportMapSaveFailure( map->GetMapPath(), showBox );
	return false;
}

// The line and the box name the map, so that each of several failed saves tells its own; the
// system's reason, when it refused the file, ends them.
void VMapEditorPane::ReportMapSaveFailure( const VString &path, bool showBox ) {
	const VStrongRef<VWorld> world = GetWorld();
	// The reason is looked up under the world's root; without a world the message ends with the
	// path.
	const VString reason = world.IsValid() ? SaveFailureReason( world->GetRootDirectory(), path ) : VString();
	ReportSaveFailure( VString( "Failed to save map " ).Append( path ).Append( reason ), showBox );
}

void VMapEditorPane::OnFileSave( wxCommandEvent & ) {
	VLOG( 0, "" );
	const VStrongRef<VWorldMap> map = GetCurrentWorldMap();
	if ( !map.IsValid() ) {
		VLOG( 3, "No active map present." );
		return;
	}
	SaveMap( map );
}

// A save under the map's own path is a plain save; a path another map is registered under, a file
// the world holds otherwise (a model, a script, a pack), or a failed save, changes nothing and is
// reported as a failed save.
void VMapEditorPane::OnFileSaveAs( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() ) {
		return;
	}
	VMapViewWnd *view = GetCurrentMapView();
	const VStrongRef<VWorldMap> map = view != nullptr ? view->GetWorldMap() : VStrongRef<VWorldMap>();
	if ( !map.IsValid() ) {
		VLOG( 3, "No active map present." );
		return;
	}
	const VString picked = PickMapFile( "Save map file.", true );
	if ( !CheckPickedMapFile( picked, VEDITOR_HANDLER_PLACE() ) ) {
		return;
	}
	// Compared by key, so another spelling of the map's own path is still a plain save, with the
	// questions SaveMap asks.
	if ( MapKey( picked ) == MapKey( map->GetMapPath() ) ) {
		SaveMap( map );
		return;
	}
	// Entries of maps nobody holds any more must not keep their paths from being taken.
	world->GetRegistry<VWorldMap>().RemoveExpired();
	// The write is handed to AddWorldMap as a predicate and not done beforehand, so a path the
	// world refuses is not written first.
	const VWorld::MapPredicate saveAs( []( VStrongRef<VWorldMap> target, VString path ) { return target->SaveAs( path ); } );
	// HoldsFile is asked first: when it is true the rest is not evaluated, and nothing is written
	// over a file held as something else.
	if ( world->HoldsFile( picked ) || !world->AddWorldMap( picked, map, saveAs ) ) {
		ReportMapSaveFailure( picked, true );
	}
}

namespace {

// What Reset asks before it throws away what undo cannot bring back (it empties the undo history
// too): the map's objects, or its unsaved changes. Nothing to ask for an empty, unchanged map.
wxString ResetQuestion( const VStrongRef<VWorldMap> &map ) {
	const wxString path = ToWxString( map->GetMapPath() );
	const bool modified = map->IsModified();
	// Objects come first because losing them is the greater loss. A changed map with objects is
	// told of both, an unchanged one with objects just of them, a changed one without objects of
	// its changes, and otherwise the text is empty.
	if ( map->GetChildCount() != 0 ) {
		return wxString::Format( "Reset removes every object from %s%s; undo cannot bring them back. Reset?", path,
			modified ? " and discards its unsaved changes" : "" );
	}
	return modified ? wxString::Format( "Reset discards the unsaved changes to %s. Reset?", path ) : wxString();
}

} // namespace

// The file keeps the objects until the next save, so the emptied map counts as changed until
// then: its tab is marked and closing it asks.
void VMapEditorPane::OnFileReset( wxCommandEvent & ) {
	VLOG( 0, "" );
	VMapViewWnd *view = GetCurrentMapView();
	const VStrongRef<VWorldMap> map = view != nullptr ? view->GetWorldMap() : VStrongRef<VWorldMap>();
	if ( !map.IsValid() ) {
		VLOG( 3, "No active map present." );
		return;
	}
	// An empty question means there is nothing to lose, so the box is skipped and the reset goes
	// ahead.
	if ( const wxString question = ResetQuestion( map ); !question.empty() && !VAskBeforeDestroying( question ) ) {
		return;
	}
	// Takes the tool off the view before the objects go, so that no tool works on a map being
	// emptied. The last line of this method gives the view its tool back.
	SetMapViewWnd( nullptr );
	// A failure is reported but does not end the method: the mark, the tree and the tool are still
	// brought in line with whatever the map now holds.
	if ( !map->VDataBlock_Obj<VBasicObj>::ResetData() ) {
		VLOG( 3, "Failed to reset world map." );
		ShowMessage( "Failed to reset world map!" );
	}
	map->MarkModified();
	if ( VRefObjectsTreeWnd *tree = mapObjectsTree.get() ) {
		// Given the same map again, so that the tree is set up anew after the reset.
		tree->SetWorldMap( map );
	}
	SyncSelectionFromTree( VWeakRef<VBasicObj>() );
	SetMapViewWnd( view );
}

// A map with unsaved changes is only let go after the user chose: saved (a failed save keeps
// the page), dropped, or kept open.
void VMapEditorPane::OnFileClose( wxCommandEvent & ) {
	VLOG( 0, "" );
	VMapViewWnd *view = GetCurrentMapView();
	if ( view == nullptr ) {
		VLOG( 3, "No active map present." );
		return;
	}
	if ( const VStrongRef<VWorldMap> map = view->GetWorldMap(); map.IsValid() && map->IsModified() ) {
		const int answer = VMessageBox( "The map has unsaved changes. Do you want to save it before closing?", "Question!",
			wxYES_NO | wxCANCEL | wxICON_QUESTION, nullptr );
		// Yes goes on only if the save worked, No goes on at once, and Cancel or a closed box
		// keeps the page. SaveMap runs only for Yes.
		if ( answer == wxYES ? !SaveMap( map ) : answer != wxNO ) {
			return;
		}
	}
	ClosePage( view );
}

void VMapEditorPane::ClosePage( VMapViewWnd *view ) {
	// Used without a null check: the view handed in was just obtained from this explorer. Call it
	// only with such a view.
	wxAuiNotebook *explorer = mapExplorer.get();
	const int page = explorer->GetPageIndex( view );
	if ( page == wxNOT_FOUND ) {
		return;
	}
	// This destroys the view, so the pointer passed in must not be used below this line.
	explorer->DeletePage( static_cast<size_t>( page ) );
	VRefObjectsTreeWnd *tree = mapObjectsTree.get();
	if ( VMapViewWnd *next = GetCurrentMapView() ) {
		// As with a new page, the toolkit's announcement of the page now selected is not relied on.
		if ( currentView.get() != next || ( tree != nullptr && tree->GetWorldMap().GetCounts() != next->GetWorldMap().GetCounts() ) ) {
			SetMapViewWnd( next );
			if ( tree != nullptr ) {
				tree->SetWorldMap( next->GetWorldMap() );
			}
			SyncSelectionFromTree( VWeakRef<VBasicObj>() );
		}
		return;
	}
	// No map page is left: the tree is emptied before the sync, so the pane's selection and the
	// grid become empty as well.
	if ( tree != nullptr ) {
		tree->SetWorldMap( VStrongRef<VWorldMap>() );
	}
	SyncSelectionFromTree( VWeakRef<VBasicObj>() );
	SetMapViewWnd( nullptr );
}

void VMapEditorPane::OnFileExit( wxCommandEvent & ) {
	if ( wxWindow *top = wxGetTopLevelParent( this ) ) {
		// False allows the frame's close handler to veto, which leaves room for it to ask about
		// unsaved maps.
		top->Close( false );
	}
}

// Looks at the maps of all pages, not just the selected one. Pages without a map do not count, and
// with no pages at all the answer is true.
bool VMapEditorPane::IsSaved() {
	wxAuiNotebook *explorer = mapExplorer.get();
	for ( size_t page = 0; explorer != nullptr && page < explorer->GetPageCount(); ++page ) {
		const VMapViewWnd *view = MapViewAt( page );
		const VStrongRef<VWorldMap> map = view != nullptr ? view->GetWorldMap() : VStrongRef<VWorldMap>();
		if ( map.IsValid() && map->IsModified() ) {
			return false;
		}
	}
	return true;
}

// No box here: the frame asks again when something stayed unsaved.
void VMapEditorPane::SaveAll() {
	// Goes on after a failed or refused save, so one bad file does not keep the other maps from
	// being written. Unchanged maps are not touched.
	wxAuiNotebook *explorer = mapExplorer.get();
	for ( size_t page = 0; explorer != nullptr && page < explorer->GetPageCount(); ++page ) {
		const VMapViewWnd *view = MapViewAt( page );
		const VStrongRef<VWorldMap> map = view != nullptr ? view->GetWorldMap() : VStrongRef<VWorldMap>();
		if ( map.IsValid() && map->IsModified() ) {
			SaveMap( map, false );
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Editor tools

VStrongRef<VEditorMod> VMapEditorPane::CreateEditorMod( uint64_t id, VWeakRef<VWorld> world, VWeakRef<VWorldMap> map ) {
	// Makes the tool for an id. An unknown id, or memory running out under the nothrow form of
	// new, gives an empty reference, which the caller has to expect.
	VEditorMod *made = nullptr;
	if ( id == uint64_t( kCameraTool ) ) {
		made = new ( std::nothrow ) VCameraMod( std::move( world ), map.Lock() );
	} else if ( id == uint64_t( kPlaceObjectsTool ) ) {
		// Besides the map this tool gets both trees. They are passed as plain pointers and may be
		// null once the windows are gone.
		made = new ( std::nothrow ) VPlaceObjectsMod( std::move( world ), map.Lock(), complexObjectsTree.get(), mapObjectsTree.get() );
	} else if ( id == uint64_t( kPathfindingTestTool ) ) {
		made = new ( std::nothrow ) VPathfindingTestMod( std::move( world ), map.Lock() );
	} else if ( id == VMapViewWnd::DefaultToolId ) {
		made = new ( std::nothrow ) VEditorViewCameraMod( std::move( world ), map.Lock(), this );
	}
	return VStrongRef<VEditorMod>( made );
}

VMapViewWnd::ToolFactory VMapEditorPane::MakeToolFactory() {
	// The function holds the pane's plain pointer, so a view may use it only while the pane lives.
	// SetMapViewWnd gives a view it leaves an empty factory instead.
	return VMapViewWnd::ToolFactory( [this]( uint64_t id, VWeakRef<VWorld> world, VWeakRef<VWorldMap> map ) {
		return CreateEditorMod( id, std::move( world ), std::move( map ) );
	} );
}

void VMapEditorPane::SetMapViewWnd( VMapViewWnd *view ) {
	// The old view is stopped even when it is the same as the new one, so calling this with the
	// current view restarts its tool. Null just stops the old one.
	if ( VMapViewWnd *old = currentView.get() ) {
		old->SetActiveMod( false, 0, VMapViewWnd::ToolFactory() );
	}
	currentView = view;
	if ( view != nullptr ) {
		// The id goes through int64_t so that the sign is kept: -1 becomes the largest 64-bit
		// number, not 4294967295.
		view->SetActiveMod( true, uint64_t( int64_t( editorModId ) ), MakeToolFactory() );
	}
}

void VMapEditorPane::SetEditorMod( int32_t id ) {
	if ( id == editorModId ) {
		return;
	}
	// Stored before the views are told, because SetMapViewWnd reads it to choose the tool.
	editorModId = id;
	if ( VMapViewWnd *view = currentView.get() ) {
		view->SetActiveMod( view->IsShownOnScreen(), uint64_t( int64_t( id ) ), MakeToolFactory() );
	}
	// Runs the stop and start of SetMapViewWnd on the same view, which leaves it active with the
	// new tool. Without a current view just the id is kept, for the next map opened.
	SetMapViewWnd( currentView.get() );
}

void VMapEditorPane::OnEditorModTool( wxCommandEvent &event ) {
	// The buttons work as a switch: from the default tool a click turns the clicked one on, and
	// with any other tool active a click on whichever button returns to the default.
	SetEditorMod( editorModId == kDefaultTool ? event.GetId() : kDefaultTool );
}

void VMapEditorPane::OnEditorModToolUI( wxUpdateUIEvent &event ) {
	event.Enable( GetCurrentWorldMap().IsValid() );
	// The mark follows the pane's tool id, not the click, so it is right also when code changed
	// the tool.
	event.Check( event.GetId() == editorModId );
}

// ---------------------------------------------------------------------------------------------
// Edit, view, options and help

void VMapEditorPane::OnWindowEditUndo( wxCommandEvent & ) {
	VLOG( 0, "" );
	const VStrongRef<VWorldMap> map = GetCurrentWorldMap();
	if ( !map.IsValid() ) {
		VLOG( 3, "No active map present." );
		return;
	}
	// The key can arrive while nothing is left to undo. Returning here also keeps the current
	// tool, which would otherwise be dropped for no step.
	if ( !map->CanUndo() ) {
		return;
	}
	// The place and pathfinding tools are ended before the step runs, so they are not at work
	// while objects change under them. The camera tool may stay.
	if ( editorModId == kPlaceObjectsTool || editorModId == kPathfindingTestTool ) {
		SetEditorMod( kDefaultTool );
	}
	map->Undo();
	// The step can remove or bring back objects, so the selection is read again from the tree.
	SyncSelectionFromTree( VWeakRef<VBasicObj>() );
}

void VMapEditorPane::OnWindowEditRedo( wxCommandEvent & ) {
	VLOG( 0, "" );
	const VStrongRef<VWorldMap> map = GetCurrentWorldMap();
	if ( !map.IsValid() ) {
		VLOG( 3, "No active map present." );
		return;
	}
	if ( !map->CanRedo() ) {
		return;
	}
	// Same precaution as for undo, and likewise after the test, so that an empty redo list does
	// not end the tool.
	if ( editorModId == kPlaceObjectsTool || editorModId == kPathfindingTestTool ) {
		SetEditorMod( kDefaultTool );
	}
	map->Redo();
	SyncSelectionFromTree( VWeakRef<VBasicObj>() );
}

void VMapEditorPane::OnWindowEditUndoUI( wxUpdateUIEvent &event ) {
	const VStrongRef<VWorldMap> map = GetCurrentWorldMap();
	// CanUndo is asked only after the map is known to be valid; without a map the command is
	// disabled.
	event.Enable( map.IsValid() && map->CanUndo() );
}

void VMapEditorPane::OnWindowEditRedoUI( wxUpdateUIEvent &event ) {
	const VStrongRef<VWorldMap> map = GetCurrentWorldMap();
	event.Enable( map.IsValid() && map->CanRedo() );
}

// An id outside the table gives an empty name, never null, so the result can be passed on as a
// string.
const char *VMapEditorPane::ViewPaneName( int id ) const {
	for ( const ViewPane &pane : kViewPanes ) {
		if ( pane.id == id ) {
			return pane.name;
		}
	}
	return "";
}

void VMapEditorPane::OnViewPane( wxCommandEvent &event ) {
	ToggleDockedPane( manager, ViewPaneName( event.GetId() ) );
}

void VMapEditorPane::OnViewPaneUI( wxUpdateUIEvent &event ) {
	// Read from the manager each time, so the mark is right also after the user closed a pane by
	// its own button.
	event.Check( IsDockedPaneShown( manager, ViewPaneName( event.GetId() ) ) );
}

void VMapEditorPane::OnEatCPU( wxCommandEvent & ) {
	if ( VelmorCoreApp *app = App() ) {
		// The switch is held by the application, not by this pane, so OnEatCPUUI reads it back
		// from there.
		app->SetEatCpu( !app->GetEatCpu() );
	}
}

void VMapEditorPane::OnEatCPUUI( wxUpdateUIEvent &event ) {
	const VelmorCoreApp *app = App();
	event.Check( app != nullptr && app->GetEatCpu() );
}

void VMapEditorPane::OnAbout( wxCommandEvent & ) {
	VMessageBox( wxString( kProgramProductName ) + "\n" + kProgramFileName, "Message", wxOK | wxCENTRE | wxICON_INFORMATION, nullptr );
}

// A view bit is how the map is looked at, not part of its content: no undo step, no change mark.
void VMapEditorPane::OnViewMode( wxCommandEvent &event ) {
	const VStrongRef<VWorldMap> map = GetCurrentWorldMap();
	const VStrongRef<VCameraObj> camera = map.IsValid() ? map->GetActiveCamera() : VStrongRef<VCameraObj>();
	if ( camera.IsValid() ) {
		// Flips one bit and leaves the others, so several view modes can be on together and a
		// second click turns a mode off.
		camera->ToggleCameraFlags( ViewModeBit( event.GetId() ) );
	}
}

void VMapEditorPane::OnViewModeUI( wxUpdateUIEvent &event ) {
	const VStrongRef<VWorldMap> map = GetCurrentWorldMap();
	const VStrongRef<VCameraObj> camera = map.IsValid() ? map->GetActiveCamera() : VStrongRef<VCameraObj>();
	// Without an active camera there are no flags to show: the tool is disabled and, by the test
	// below, unchecked.
	event.Enable( camera.IsValid() );
	event.Check( camera.IsValid() && ( camera->GetCameraFlags() & ViewModeBit( event.GetId() ) ) != 0 );
}

} // namespace VGE
