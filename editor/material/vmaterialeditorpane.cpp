/*
 * Runs the material editor's page in the notebook: a menu tool bar, a model preview, a tree of
 * packs and entries and a property grid, docked by one wxAuiManager. Commands take their pack and
 * entry from the tree's selection or from the preview; changes to packs and entries come back as
 * world events, whose handlers bring preview, tree and grid up to date. The preview decides which
 * material the grid shows and is asked first for the history that Undo and Redo step through. A
 * material with unsaved edits that leaves the preview is held in the edited list until its pack
 * goes.
 */
#include "editor/material/vmaterialeditorpane.h"

#include <wx/accel.h>

#include "app/vmodalseam.h"
#include "editor/shell/veditorevents.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vmenukeys.h"
#include "editor/shell/vpanelayout.h"
#include "editor/shell/vpickdatafile.h"
#include "editor/shell/vsavefailure.h"
#include "engine/base/vevent_worldadd.h"
#include "engine/base/vevent_worldremove.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/scene/vevent_worldchildadd.h"
#include "engine/scene/vevent_worldchildchange.h"

namespace VGE {

namespace {

using namespace VEditorId;

using PackAdd = VEvent_WorldAdd<VMaterialObjPack>;
using PackRemove = VEvent_WorldRemove<VMaterialObjPack>;
using EntryAdd = VEvent_WorldChildAdd<VMaterialObjPack, VMaterialObjFile>;
using EntryChange = VEvent_WorldChildChange<VMaterialObjPack, VMaterialObjFile>;

// clang-format off
const wxSize				kSidePaneMinSize( 250, 300 );

// The drop-down tools of the menu tool bar, in their order.
const struct {
	// Links three places: the tool in the bar, the handlers bound to it and the case in
	// BuildToolMenu that fills its menu. An id without a case there opens an empty menu.
	int						id;
	const char *			label;
} kMenuTools[] = { { kMaterialEditMenu, "Edit" },
				   { kMaterialObjectsMenu, "Material Objects" },
				   { kDisplayedObjectMenu, "Displayed Object" },
				   { kMaterialViewMenu, "View" } };

// The helper models of the "Displayed Object" menu.
const struct {
	// Must lie between kDisplayCube and kDisplayTeapot: the handlers are bound to that range of
	// ids, so a model with an id outside it would be listed but not answer.
	int						id;
	const char *			label;
	// Passed to the preview as it stands when the item is chosen.
	const char *			path;
} kDisplayedObjects[] = { { kDisplayCube, "Cube", "/data/Helpers/cube.mdl" },
						  { kDisplaySphere, "Sphere", "/data/Helpers/sphere.mdl" },
						  { kDisplayTeapot, "Teapot", "/data/Helpers/teapot.mdl" } };
// clang-format on

bool CanStep( const VStrongRef<VATDataPackFile> &history, bool back ) {
	// An empty reference answers false, so callers may pass the result of GetUndoTarget untested.
	// The menu state and the step itself both ask here and cannot disagree.
	return history.IsValid() && ( back ? history->CanUndo() : history->CanRedo() );
}

// The names are the keys under which AddDockingPanes registers the panes, so both places must
// change together. Any id other than kViewMaterialsTree means the property pane; that holds
// because the callers are bound to just the two view ids.
const char *DockedPaneOf( int viewItem ) {
	return viewItem == kViewMaterialsTree ? "materialEditorTreeWnd" : "materialProperties";
}

// The removal and restore of a material entry as history steps: one the pack could not write
// leaves the entry where the file has it, and the user hears why.
bool RemoveMaterialEntry( const VWeakRef<VATDataPack> &weakPack, const VStrongRef<VATDataPackFile> &node ) {
	// The pack is held weakly because these steps are stored in the pack's own history: a strong
	// reference would let the pack keep itself alive. With the pack gone the result is false and
	// nothing is reported.
	const VStrongRef<VATDataPack> pack = weakPack.Lock();
	return pack.IsValid() && ReportPackEntryChange( pack->RemoveEntry( node ), "delete", "material", node->GetName(), pack );
}

bool RestoreMaterialEntry(
	const VWeakRef<VATDataPack> &weakPack, const VStrongRef<VATDataPackFile> &node, const VStrongRef<VATDataPackFile> &parent ) {
	// An empty parent stands for the root of the pack. As in the removal, a pack that no longer
	// lives makes this a silent false.
	const VStrongRef<VATDataPack> pack = weakPack.Lock();
	return pack.IsValid() && ReportPackEntryChange( pack->RestoreEntry( node, parent ), "restore", "material", node->GetName(), pack );
}

// The step holds the entry strongly, so an entry taken out of the pack lives on for as long as the
// history can bring it back. The result is dropped here, as the user has been told of a refusal by
// then.
VDelegate<> RemoveStep( const VWeakRef<VATDataPack> &weakPack, const VStrongRef<VATDataPackFile> &node ) {
	return VDelegate<>( [weakPack, node] { RemoveMaterialEntry( weakPack, node ); } );
}

// The parent is captured when the step is made, since the entry has to return to the place it had
// before its removal.
VDelegate<> RestoreStep(
	const VWeakRef<VATDataPack> &weakPack, const VStrongRef<VATDataPackFile> &node, const VStrongRef<VATDataPackFile> &parent ) {
	return VDelegate<>( [weakPack, node, parent] { RestoreMaterialEntry( weakPack, node, parent ); } );
}

} // namespace

// Builds the page in a fixed order: child windows first, then their panes, then the stored layout,
// then the handlers, and the world's events last, so that a pack or entry event finds the windows
// it updates.
VMaterialEditorPane::VMaterialEditorPane( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxAuiNotebook *parent, const wxSize &size )
	: wxWindow( parent, wxID_ANY, wxPoint( 0, 0 ), size, 0, "panel" ), VSpecialTracked<VMaterialEditorPane>( this ),
	  VEditorSubWnd( frame, world ) {
	manager.SetManagedWindow( this );
	MarkKeyboardPane( manager );

	// The tools carry text alone. Each is a plain tool with a drop-down arrow, and a click on
	// either part opens the same menu through two different events.
	wxAuiToolBar *menuBar = new wxAuiToolBar( this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT );
	for ( const auto &tool : kMenuTools ) {
		menuBar->AddTool( tool.id, tool.label, LabelOnlyToolBitmap(), tool.label, wxITEM_NORMAL );
		menuBar->SetToolDropDown( tool.id, true );
	}
	// wxAuiToolBar works out its layout here, so it has to follow the last AddTool.
	menuBar->Realize();
	menuToolBar = menuBar;

	materialEditorMapWnd = new VMaterialViewWnd( this, world, VString( VMaterialEditorViewWnd::kPreviewMapPath ) );
	materialEditorTreeWnd = new VMaterialObjectsTreeWnd( frame, world, this, kMaterialObjectsTree );
	materialProperties = new VMaterialProperties( frame, world, this );

	parent->AddPage( this, kPageCaption, true );
	AddDockingPanes();
	// Has to come after AddDockingPanes: a stored wxAUI layout is applied by name to panes the
	// manager already knows.
	LoadPanePerspective( manager, kLayoutKey );

	SetupAccelerators();
	BindToolkitEvents();
	ConnectWorld( world );

	// The first model shown is the teapot, once the event loop gets to it.
	wxCommandEvent teapot( wxEVT_MENU, kDisplayTeapot );
	// Sent as an ordinary menu event, so the first model goes through OnDisplayedObject like a
	// choice by the user, and the check mark in the menu agrees with the preview.
	teapot.SetEventObject( this );
	// The queue keeps its own copy of the event, so the local one may go out of scope.
	GetEventHandler()->AddPendingEvent( teapot );
}

// Order matters: the layout is saved while the panes are still there and managed, then the child
// windows go, and the manager is shut down last, before the base class takes the window apart.
VMaterialEditorPane::~VMaterialEditorPane() {
	// Lets go of the materials kept for their edits. Whether to save them has to be settled before
	// this point, as nothing here writes.
	edited.Clear();
	SavePanePerspective( manager, kLayoutKey );
	for ( wxWindow *window : std::initializer_list<wxWindow *>{
			  materialProperties.get(), materialEditorTreeWnd.get(), materialEditorMapWnd.get(), menuToolBar.get() } ) {
		// A child that was destroyed earlier reads as null and is passed over.
		if ( window != nullptr ) {
			window->Destroy();
		}
	}
	// wxAUI requires this before the managed window dies, because the manager has hooked itself
	// into that window's event handling.
	manager.UnInit();
	materialProperties = nullptr;
	materialEditorTreeWnd = nullptr;
	materialEditorMapWnd = nullptr;
	menuToolBar = nullptr;
}

// A pane or a preview that is gone has nothing unsaved.
VEditorPane VMaterialEditorPane::Make( VEditorWnd &frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size ) {
	// The notebook is the parent and so owns the pane as a window; the raw pointer needs no delete
	// here.
	VMaterialEditorPane *pane = new VMaterialEditorPane( wxWeakRef<VEditorWnd>( &frame ), std::move( world ), &notebook, size );
	const VSpecialTrackedRef<VMaterialEditorPane> self = pane->GetRef();
	VEditorPane made;
	made.window = pane;
	// The frame may call these delegates after the page was closed, so they capture a tracked
	// reference, which yields null by then, instead of the pane's address.
	made.isSaved = VDelegate<bool()>( [self] {
		const VMaterialEditorPane *live = self.GetIfAlive();
		VMaterialViewWnd *view = live != nullptr ? live->GetMaterialView() : nullptr;
		return view == nullptr || view->IsSaved();
	} );
	made.saveAll = VDelegate<void()>( [self] {
		const VMaterialEditorPane *live = self.GetIfAlive();
		if ( VMaterialViewWnd *view = live != nullptr ? live->GetMaterialView() : nullptr ) {
			view->SaveAll(); // the frame says what stayed unsaved
		}
	} );
	return made;
}

void VMaterialEditorPane::AddDockingPanes() {
	// The pane names serve as keys, for the stored layout as well as for the View menu. Renaming
	// one detaches it from layouts saved earlier and, for the two side panes, from DockedPaneOf.
	if ( menuToolBar.get() != nullptr ) {
		manager.AddPane( menuToolBar.get(),
			wxAuiPaneInfo().Name( "menuToolBar" ).Caption( "Menu" ).ToolbarPane().Top().Layer( 10 ).Position( 0 ).Floatable( true ) );
	}
	if ( materialEditorMapWnd.get() != nullptr ) {
		manager.AddPane( materialEditorMapWnd.get(),
			wxAuiPaneInfo().Name( "materialEditorMapWnd" ).CenterPane().Layer( 0 ).CaptionVisible( false ).CloseButton( false ) );
	}
	// Shared settings of the two side panes. DestroyOnClose( false ) makes the close button hide
	// the pane only, so that the View menu can show the same window again.
	const auto side = []( const char *name, const char *caption ) {
		return wxAuiPaneInfo()
			.Name( name )
			.Caption( caption )
			.Right()
			.Layer( 1 )
			.CaptionVisible( true )
			.CloseButton( true )
			.DestroyOnClose( false )
			.MinSize( kSidePaneMinSize );
	};
	if ( materialEditorTreeWnd.get() != nullptr ) {
		manager.AddPane( materialEditorTreeWnd.get(), side( "materialEditorTreeWnd", "Material objects" ) );
	}
	if ( materialProperties.get() != nullptr ) {
		manager.AddPane( materialProperties.get(), side( "materialProperties", "Material properties" ) );
	}
	// AddPane only records the panes; nothing is laid out until this call.
	manager.Update();
}

// Command events of the tree's accelerator travel up to the pane.
void VMaterialEditorPane::SetupAccelerators() {
	// Undo and Redo share their ids with the Edit menu, so key and menu item end in the same
	// handler.
	wxAcceleratorEntry pane[3];
	pane[0].Set( wxACCEL_CTRL, 'Z', kMaterialEditUndo );
	pane[1].Set( wxACCEL_CTRL, 'Y', kMaterialEditRedo );
	pane[2].Set( wxACCEL_CTRL, 'S', kSaveActiveMaterial );
	VSetMenuKeys( *this, wxAcceleratorTable( 3, pane ) );
	if ( VMaterialObjectsTreeWnd *tree = materialEditorTreeWnd.get() ) {
		// Set on the tree and not on the pane, so that Ctrl+Delete belongs to the list of
		// materials and not to typing in the property grid.
		wxAcceleratorEntry remove( wxACCEL_CTRL, WXK_DELETE, kDeleteMaterial );
		VSetMenuKeys( *tree, wxAcceleratorTable( 1, &remove ) );
	}
}

// Two id ranges are bound as a whole, the view items and the displayed models. The ids inside each
// must stay consecutive, with no foreign id between their ends, or that command would land in the
// wrong handler.
void VMaterialEditorPane::BindToolkitEvents() {
	for ( const auto &tool : kMenuTools ) {
		Bind( wxEVT_AUITOOLBAR_TOOL_DROPDOWN, &VMaterialEditorPane::OnToolDropDown, this, tool.id );
		Bind( wxEVT_MENU, &VMaterialEditorPane::OnToolClicked, this, tool.id );
	}
	Bind( wxEVT_MENU, &VMaterialEditorPane::OnViewPane, this, kViewMaterialsTree, kViewMaterialProperties );
	Bind( wxEVT_UPDATE_UI, &VMaterialEditorPane::OnUpdateViewPane, this, kViewMaterialsTree, kViewMaterialProperties );
	Bind( wxEVT_MENU, &VMaterialEditorPane::OnEditUndo, this, kMaterialEditUndo );
	Bind( wxEVT_UPDATE_UI, &VMaterialEditorPane::OnUpdateEditUndo, this, kMaterialEditUndo );
	Bind( wxEVT_MENU, &VMaterialEditorPane::OnEditRedo, this, kMaterialEditRedo );
	Bind( wxEVT_UPDATE_UI, &VMaterialEditorPane::OnUpdateEditRedo, this, kMaterialEditRedo );
	Bind( wxEVT_MATERIALOBJECTS_SEL_CHANGED, &VMaterialEditorPane::OnOpenMaterialObject, this, kMaterialObjectsTree );
	Bind( wxEVT_MATERIALOBJECTS_ITEM_MENU, &VMaterialEditorPane::OnTreeMenu, this, kMaterialObjectsTree );
	// Saving the active material has two ids, one for a tool and one for Ctrl+S. Only the tool has
	// an update handler to grey it out, so the command handler has to check for a missing material
	// itself.
	Bind( wxEVT_MENU, &VMaterialEditorPane::OnSaveActiveMaterial, this, kSaveActiveMaterialTool );
	Bind( wxEVT_UPDATE_UI, &VMaterialEditorPane::OnUpdateActiveMaterial, this, kSaveActiveMaterialTool );
	Bind( wxEVT_MENU, &VMaterialEditorPane::OnSaveAllMaterials, this, kSaveAllMaterialsTool );
	Bind( wxEVT_UPDATE_UI, &VMaterialEditorPane::OnUpdateActiveMaterial, this, kSaveAllMaterialsTool );
	Bind( wxEVT_MENU, &VMaterialEditorPane::OnNewMaterialPack, this, kNewMaterialPack );
	Bind( wxEVT_MENU, &VMaterialEditorPane::OnOptimizeMaterialPack, this, kOptimizeMaterialPack );
	Bind( wxEVT_MENU, &VMaterialEditorPane::OnDeleteMaterialPack, this, kDeleteMaterialPack );
	Bind( wxEVT_MENU, &VMaterialEditorPane::OnNewMaterial, this, kNewMaterial );
	Bind( wxEVT_MENU, &VMaterialEditorPane::OnOpenMaterial, this, kOpenMaterial );
	Bind( wxEVT_MENU, &VMaterialEditorPane::OnSaveMaterial, this, kSaveMaterial );
	Bind( wxEVT_MENU, &VMaterialEditorPane::OnSaveActiveMaterial, this, kSaveActiveMaterial );
	Bind( wxEVT_MENU, &VMaterialEditorPane::OnDeleteMaterial, this, kDeleteMaterial );
	Bind( wxEVT_MENU, &VMaterialEditorPane::OnDisplayedObject, this, kDisplayCube, kDisplayTeapot );
	Bind( wxEVT_UPDATE_UI, &VMaterialEditorPane::OnUpdateDisplayedObject, this, kDisplayCube, kDisplayTeapot );
}

// Without a world nothing is connected, and the page stays a shell whose tree hears of no pack.
void VMaterialEditorPane::ConnectWorld( const VStrongRef<VWorld> &world ) {
	if ( !world.IsValid() ) {
		return;
	}
	const VStrongRef<VEventHandler> handler( world );
	// The callbacks hold the pane through this tracked reference, so an event that arrives after
	// the pane is gone does not reach a dead object.
	const VSpecialTrackedRef<VMaterialEditorPane> self = GetRef();
	ConnectWorldEvent(
		handler, VMaterialObjPack::EventWorldAdd, VEventCallback::FromMethod( &VMaterialEditorPane::OnMaterialPackAdded, self ) );
	ConnectWorldEvent(
		handler, VMaterialObjPack::EventWorldRemove, VEventCallback::FromMethod( &VMaterialEditorPane::OnMaterialPackRemoved, self ) );
	ConnectWorldEvent(
		handler, VMaterialObjPack::EventEntryAdd, VEventCallback::FromMethod( &VMaterialEditorPane::OnMaterialFileAdded, self ) );
	ConnectWorldEvent(
		handler, VMaterialObjPack::EventEntryRename, VEventCallback::FromMethod( &VMaterialEditorPane::OnMaterialFileChanged, self ) );
	ConnectWorldEvent(
		handler, VMaterialObjPack::EventEntryRemove, VEventCallback::FromMethod( &VMaterialEditorPane::OnMaterialFileRemoved, self ) );
}

// ---------------------------------------------------------------------------------------------
// Menus

wxMenu *VMaterialEditorPane::BuildToolMenu( int toolId ) {
	// The caller owns the menu and deletes it. It is built anew for each showing, because the
	// entries of the materials menu depend on what is selected at that moment. An unknown id gives
	// an empty menu, never null.
	wxMenu *menu = new wxMenu();
	switch ( toolId ) {
	case kMaterialEditMenu:
		menu->Append( kMaterialEditUndo, "&Undo", wxString() );
		menu->Append( kMaterialEditRedo, "&Redo", wxString() );
		break;
	case kMaterialObjectsMenu:
		AppendMaterialMenuItems( *menu );
		break;
	case kDisplayedObjectMenu:
		AppendDisplayedObjectMenuItems( *menu );
		break;
	case kMaterialViewMenu:
		// No check mark is set here: OnUpdateViewPane supplies it from the pane's real state,
		// which also covers a pane closed by its own button.
		menu->AppendCheckItem( kViewMaterialsTree, "View &Materials Tree", wxString() );
		menu->AppendCheckItem( kViewMaterialProperties, "View Material &Properties", wxString() );
		break;
	default:
		break;
	}
	return menu;
}

void VMaterialEditorPane::AppendMaterialMenuItems( wxMenu &menu ) {
	// Three cases by selection: no pack offers a new package; a pack with an entry offers what can
	// be done to that entry; a pack alone offers work on the package and a new material in it. A
	// missing tree counts as no selection.
	VStrongRef<VMaterialObjPack> pack;
	VStrongRef<VMaterialObjFile> entry;
	if ( const VMaterialObjectsTreeWnd *tree = materialEditorTreeWnd.get() ) {
		pack = tree->GetSelectedPack();
		entry = tree->GetSelectedFile();
	}
	menu.AppendSeparator();
	if ( !pack.IsValid() ) {
		menu.Append( kNewMaterialPack, "&New Material Package", wxString() );
	} else if ( entry.IsValid() ) {
		menu.Append( kOpenMaterial, "&Open Material", wxString() );
		// Save is left out for an entry without changes. With one unedited material selected, for
		// example, the menu holds just Open and Delete.
		if ( entry->IsModified() ) {
			menu.Append( kSaveMaterial, "&Save Material", wxString() );
		}
		menu.Append( kDeleteMaterial, "&Delete Material", wxString() );
	} else {
		menu.Append( kOptimizeMaterialPack, "&Optimize Package", wxString() );
		// What deleting a whole pack should do is not decided: offered, never enabled.
		menu.Append( kDeleteMaterialPack, "&Delete Material Package", wxString() );
		menu.Enable( kDeleteMaterialPack, false );
		menu.AppendSeparator();
		menu.Append( kNewMaterial, "&New Material", wxString() );
	}
	menu.AppendSeparator();
}

void VMaterialEditorPane::AppendDisplayedObjectMenuItems( wxMenu &menu ) {
	for ( const auto &model : kDisplayedObjects ) {
		// OnUpdateDisplayedObject sets the marks, so the items need no initial state.
		menu.AppendCheckItem( model.id, model.label, wxString() );
	}
}

void VMaterialEditorPane::ShowToolMenu( const wxPoint &point, int toolId ) {
	// wxWidgets does not take ownership of a popup menu, so it is deleted here once the popup has
	// returned.
	wxMenu *menu = BuildToolMenu( toolId );
	VPopupMenu( *this, *menu, point );
	delete menu;
}

void VMaterialEditorPane::OnToolDropDown( wxAuiToolBarEvent &event ) {
	ShowDropDownMenu( *this, event, [this]( const wxPoint &point, int id ) { ShowToolMenu( point, id ); } );
}

void VMaterialEditorPane::OnToolClicked( wxCommandEvent &event ) {
	// A click on the label carries no place for the menu, unlike the drop-down event, so the mouse
	// position serves. It is in screen coordinates and the popup wants them relative to this
	// window.
	ShowToolMenu( ScreenToClient( wxGetMousePosition() ), event.GetId() );
}

void VMaterialEditorPane::OnTreeMenu( wxCommandEvent & ) {
	// The tree's context menu is the "Material Objects" menu of the tool bar, so both offer the
	// same commands for the same selection.
	ShowToolMenu( ScreenToClient( wxGetMousePosition() ), kMaterialObjectsMenu );
}

void VMaterialEditorPane::OnViewPane( wxCommandEvent &event ) {
	ToggleDockedPane( manager, DockedPaneOf( event.GetId() ) );
}

void VMaterialEditorPane::OnUpdateViewPane( wxUpdateUIEvent &event ) {
	event.Check( IsDockedPaneShown( manager, DockedPaneOf( event.GetId() ) ) );
}

// ---------------------------------------------------------------------------------------------
// Property grid, undo and redo

void VMaterialEditorPane::UpdateMaterialProperties() {
	// The grid is given the preview's material or, with none shown, an empty list. Handlers that
	// may change the preview call this last, or the grid would go on showing the material that
	// just left.
	VMaterialProperties *grid = materialProperties.get();
	if ( grid == nullptr ) {
		return;
	}
	VMaterialList shown;
	if ( const VMaterialViewWnd *view = materialEditorMapWnd.get() ) {
		if ( VStrongRef<VMaterialObj> material = view->GetMaterial(); material.IsValid() ) {
			shown.PushBack( std::move( material ) );
		}
	}
	grid->SetMaterials( shown );
}

// An entry in the preview owns Undo and Redo even while its own history is empty: the pack's
// steps are reached only with no entry previewed.
VStrongRef<VATDataPackFile> VMaterialEditorPane::GetUndoTarget() const {
	// Looks in three places in turn: the previewed entry, the pack in the preview, and the pack
	// selected in the tree. If all are empty the result is empty too, which CanStep turns into
	// disabled commands.
	VStrongRef<VMaterialObjPack> pack;
	if ( const VMaterialViewWnd *view = materialEditorMapWnd.get() ) {
		if ( const VStrongRef<VMaterialObjFile> entry = view->GetMaterialFile(); entry.IsValid() ) {
			return VStrongRef<VATDataPackFile>( entry );
		}
		pack = view->GetMaterialPack();
	}
	if ( !pack.IsValid() ) {
		if ( const VMaterialObjectsTreeWnd *tree = materialEditorTreeWnd.get() ) {
			pack = tree->GetSelectedPack();
		}
	}
	return VStrongRef<VATDataPackFile>( pack );
}

// One step back or forward through the target's history; the grid follows.
void VMaterialEditorPane::StepHistory( bool back ) {
	// The step is tested again although the menu items are greyed out, because a shortcut can
	// arrive before their state was refreshed. The grid is refilled since the step may have
	// changed the values it shows.
	const VStrongRef<VATDataPackFile> target = GetUndoTarget();
	if ( CanStep( target, back ) ) {
		back ? target->Undo() : target->Redo();
		UpdateMaterialProperties();
	}
}

void VMaterialEditorPane::OnEditUndo( wxCommandEvent & ) {
	VLOG( 0, "" );
	StepHistory( true );
}

void VMaterialEditorPane::OnUpdateEditUndo( wxUpdateUIEvent &event ) {
	event.Enable( CanStep( GetUndoTarget(), true ) );
}

void VMaterialEditorPane::OnEditRedo( wxCommandEvent & ) {
	VLOG( 0, "" );
	StepHistory( false );
}

void VMaterialEditorPane::OnUpdateEditRedo( wxUpdateUIEvent &event ) {
	event.Enable( CanStep( GetUndoTarget(), false ) );
}

// ---------------------------------------------------------------------------------------------
// Commands

void VMaterialEditorPane::RememberChangedPack( const VStrongRef<VMaterialObjPack> &pack ) {
	// Accepts an empty pack, as the event handlers pass on whatever their weak owner reference
	// still yields.
	if ( VMaterialViewWnd *view = materialEditorMapWnd.get(); view != nullptr && pack.IsValid() ) {
		view->RememberPack( pack );
	}
}

// An entry holds its material weakly and its history holds it weakly too: without this the
// edits of a material that left the preview would die with it, its entry still reporting them.
void VMaterialEditorPane::KeepEditedMaterial() {
	// Has to run before the preview lets go of its material, as it reads that material from the
	// preview. Both callers therefore call it ahead of the view.
	const VMaterialViewWnd *view = materialEditorMapWnd.get();
	VStrongRef<VMaterialObj> material = view != nullptr ? view->GetMaterial() : VStrongRef<VMaterialObj>();
	const VStrongRef<VATDataPackFile> entry = material.IsValid() ? material->GetEntry() : VStrongRef<VATDataPackFile>();
	// Kept only if its entry is modified and it is not listed yet, so opening the same edited
	// material five times still leaves one reference. Only valid materials get in, which lets
	// OnMaterialPackRemoved use them without a test.
	if ( entry.IsValid() && entry->IsModified() && edited.Find( material ).node == nullptr ) {
		edited.PushBack( std::move( material ) );
	}
}

// The first selected item with data: an entry's material, loaded when it is not cached.
void VMaterialEditorPane::OpenSelectedMaterial() {
	// Both windows are used untested: the callers have checked them.
	const VStrongRef<VMaterialObjPack> pack = materialEditorTreeWnd->GetSelectedPack();
	if ( !pack.IsValid() ) {
		return;
	}
	KeepEditedMaterial();
	const VStrongRef<VMaterialObjFile> entry = materialEditorTreeWnd->GetSelectedFile();
	// With just a pack selected, entry and material stay empty and the preview takes the pack
	// alone. That is also the state in which Undo and Redo reach the pack's own steps.
	const VStrongRef<VMaterialObj> material = entry.IsValid() ? VStrongRef<VMaterialObj>( entry->GetObject() ) : VStrongRef<VMaterialObj>();
	materialEditorMapWnd->SetMaterial( pack, entry, material );
	UpdateMaterialProperties();
}

void VMaterialEditorPane::OnOpenMaterialObject( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( world.IsValid() && VEDITOR_NEED_WINDOW( materialEditorTreeWnd ) && VEDITOR_NEED_WINDOW( materialEditorMapWnd ) ) {
		OpenSelectedMaterial();
	}
}

void VMaterialEditorPane::OnOpenMaterial( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( world.IsValid() && VEDITOR_NEED_WINDOW( materialEditorTreeWnd ) && VEDITOR_NEED_WINDOW( materialEditorMapWnd ) ) {
		OpenSelectedMaterial();
	}
}

// Only a material that lives is written: one never loaded has nothing unsaved. The pack may
// refuse the write (a read-only file, or one another program changed); the user hears why.
void VMaterialEditorPane::OnSaveMaterial( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() || !VEDITOR_NEED_WINDOW( materialEditorTreeWnd ) || !VEDITOR_NEED_WINDOW( materialEditorMapWnd ) ) {
		return;
	}
	const VStrongRef<VMaterialObjPack> pack = materialEditorTreeWnd->GetSelectedPack();
	const VStrongRef<VMaterialObjFile> entry = materialEditorTreeWnd->GetSelectedFile();
	if ( !pack.IsValid() || !entry.IsValid() ) {
		return;
	}
	// GetCachedObject is used, not GetObject as for opening: loading a material merely to write it
	// back would be pointless. An empty result is passed over by SaveMaterial.
	SaveMaterial( VStrongRef<VMaterialObj>( entry->GetCachedObject() ) );
}

void VMaterialEditorPane::OnSaveActiveMaterial( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() || !VEDITOR_NEED_WINDOW( materialEditorMapWnd ) ) {
		return;
	}
	SaveMaterial( materialEditorMapWnd->GetMaterial() );
}

// A No to the question about parts the entry's read passed over writes nothing: the material
// stays unsaved.
void VMaterialEditorPane::SaveMaterial( const VStrongRef<VMaterialObj> &material ) {
	// The order of the tests matters: the question comes before the write, and the report follows
	// only a write that was tried and failed. After a No, or for a material without an entry, the
	// function ends without a message.
	if ( material.IsValid() && material->GetEntry().IsValid() && MaySaveOverEntry( "material", material ) && !material->SaveToPack() ) {
		ReportSaveFailure( PackEntrySaveFailure( "material", material ), true );
	}
}

void VMaterialEditorPane::OnSaveAllMaterials( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( world.IsValid() && VEDITOR_NEED_WINDOW( materialEditorMapWnd ) ) {
		materialEditorMapWnd->SaveAll( true );
	}
}

void VMaterialEditorPane::OnUpdateActiveMaterial( wxUpdateUIEvent &event ) {
	const VMaterialViewWnd *view = materialEditorMapWnd.get();
	// Serves both save tools, which are therefore enabled and greyed out together, according to
	// whether the preview holds a material.
	event.Enable( GetWorld().IsValid() && view != nullptr && view->GetMaterial().IsValid() );
}

// The compaction writes every living material first and only then clears the histories, so a
// pack that refuses keeps its edits counted as unsaved. A changed material whose entry held parts
// its read passed over is asked about first: a No leaves the pack as it is.
void VMaterialEditorPane::OnOptimizeMaterialPack( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() || !VEDITOR_NEED_WINDOW( materialEditorTreeWnd ) ) {
		return;
	}
	const VStrongRef<VMaterialObjPack> pack = materialEditorTreeWnd->GetSelectedPack();
	// The last chance to stop: an empty pack or a No ends the command before the file is
	// compacted.
	if ( !pack.IsValid() || !SaveEntriesWithUnreadParts( "material", VStrongRef<VATDataPack>( pack ), true ) ) {
		return;
	}
	if ( !pack->Compact() ) {
		ReportSaveFailure( PackWriteFailure( VString( "Failed to optimize the material pack" ), VStrongRef<VATDataPack>( pack ) ), true );
	}
}

void VMaterialEditorPane::OnDeleteMaterialPack( wxCommandEvent & ) {
}

// The entry exists already: its step records the removal to undo and the insertion to redo.
void VMaterialEditorPane::OnNewMaterial( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() || !VEDITOR_NEED_WINDOW( materialEditorTreeWnd ) || !VEDITOR_NEED_WINDOW( materialEditorMapWnd ) ) {
		return;
	}
	const VStrongRef<VMaterialObjPack> pack = materialEditorTreeWnd->GetSelectedPack();
	if ( !pack.IsValid() ) {
		return;
	}
	// CreatePackEntry hands back the material of the new entry, or nothing if none was made; then
	// no step is recorded.
	const VStrongRef<VMaterialObj> material( CreatePackEntry( VStrongRef<VATDataPack>( pack ), VString( "New Material" ), "material" ) );
	if ( !material.IsValid() ) {
		return;
	}
	if ( const VStrongRef<VATDataPackFile> node( VStrongRef<VMaterialObjFile>( material->GetEntry() ) ); node.IsValid() ) {
		const VWeakRef<VATDataPack> weakPack( pack );
		// The first delegate undoes, the second redoes. The empty parent puts a restored entry at
		// the root of the pack.
		pack->AddTask( RemoveStep( weakPack, node ), RestoreStep( weakPack, node, VStrongRef<VATDataPackFile>() ) );
		pack->ResetModified(); // the file holds the new entry already
		// The entry's tree item is made by OnMaterialFileAdded when the world announces it, so the
		// tree is asked to wait for that. It gets a weak reference, as the entry may be gone again
		// by then.
		materialEditorTreeWnd->ShowNewItemOnceAnnounced( *world, VWeakRef<VATDataPackFile>( node ) );
	}
	RememberChangedPack( pack );
	UpdateMaterialProperties();
}

// One question for the whole selection and one step for all its removals.
void VMaterialEditorPane::OnDeleteMaterial( wxCommandEvent & ) {
	// The checks that can end the command all come before the first removal: selection,
	// confirmation, memory for the step and the question about the pack. Past them, entries are
	// removed one by one.
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( !world.IsValid() || !VEDITOR_NEED_WINDOW( materialEditorTreeWnd ) ) {
		return;
	}
	const VStrongRef<VMaterialObjPack> pack = materialEditorTreeWnd->GetSelectedPack();
	if ( !pack.IsValid() ) {
		return;
	}
	const VList<VStrongRef<VMaterialObj>> materials = materialEditorTreeWnd->GetSelectedMaterials();
	if ( materials.GetCount() == 0 ) {
		return;
	}
	if ( !VAskBeforeDestroying( "Are you sure you want to delete the selected materials?" ) ) {
		return;
	}
	// Allocated before anything is deleted: if it fails, the pack is untouched. Allocated later, a
	// failure would leave deletions that could not be undone.
	const VStrongRef<VTaskPairList> pairs( new ( std::nothrow ) VTaskPairList() );
	if ( !pairs.IsValid() ) {
		return;
	}
	// The materials are held strongly in the list, so they survive even if this call has the
	// pack's file read again and entries drop out of the pack.
	if ( !MaySaveIntoPack( "material", VStrongRef<VATDataPack>( pack ), EntriesOf( materials ), VPackWrite::Delete ) ) {
		return;
	}
	const VWeakRef<VATDataPack> weakPack( pack );
	for ( const VList<VStrongRef<VMaterialObj>>::Node *item = materials.GetFirst(); item != nullptr; item = item->next ) {
		const VStrongRef<VMaterialObjFile> entry =
			item->value.IsValid() ? VStrongRef<VMaterialObjFile>( item->value->GetEntry() ) : VStrongRef<VMaterialObjFile>();
		// one the other program deleted as well left the pack as its file was read again
		if ( !entry.IsValid() || !entry->LockPack().IsValid() ) {
			continue;
		}
		const VStrongRef<VATDataPackFile> node( entry );
		// A parent that is the pack itself is no material entry: the root.
		const VStrongRef<VATDataPackFile> parent( VStrongRef<VMaterialObjFile>( entry->GetParent() ) );
		// A removal is recorded only if it succeeded, undo first and redo second. If three
		// materials are selected and the pack refuses one, the step holds two pairs and Undo
		// brings back just those two. The parent is read above, while the entry is still in its
		// place.
		if ( RemoveMaterialEntry( weakPack, node ) ) {
			pairs->PushBack( RestoreStep( weakPack, node, parent ), RemoveStep( weakPack, node ) );
		}
	}
	// If every removal failed or was passed over, no empty step is added and the pack's state
	// stays as it was. The tree items are not touched here: OnMaterialFileRemoved takes them out.
	if ( pairs->GetCount() != 0 ) {
		pack->AddObjectTask( pairs );
		pack->ResetModified(); // the file holds the deletions already
		RememberChangedPack( pack );
	}
}

void VMaterialEditorPane::OnNewMaterialPack( wxCommandEvent & ) {
	const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
	if ( world.IsValid() ) {
		// Gathers what differs for material packs: the proposed file name, the dialog's title and
		// filter, the failure message and the world's function that creates the pack.
		CreatePickedPack( *this, world, materialEditorTreeWnd.get(),
			VNewPackTexts{ "Default.mtp", "Create new material pack file file.", "Material pack files (*.mtp)|*.mtp",
				"Failed to create a new material pack" },
			&VWorld::CreateMaterialObjPack, VEDITOR_HANDLER_PLACE() );
	}
}

// The choice shows at once; the model follows when the registry hands it over.
void VMaterialEditorPane::OnDisplayedObject( wxCommandEvent &event ) {
	const VStrongRef<VWorld> world = GetWorld();
	VMaterialViewWnd *view = materialEditorMapWnd.get();
	if ( !world.IsValid() || view == nullptr ) {
		return;
	}
	// Finds the model by its id. Choosing "Sphere", for example, requests /data/Helpers/sphere.mdl
	// and moves the check mark there; an id not in the table changes nothing.
	for ( const auto &model : kDisplayedObjects ) {
		if ( model.id != event.GetId() ) {
			continue;
		}
		view->RequestDisplayedComplexObj( VString( model.path ) );
		displayedObject = model.id;
	}
}

void VMaterialEditorPane::OnUpdateDisplayedObject( wxUpdateUIEvent &event ) {
	// Compares with the one remembered id, so at most one of the check items is marked and they
	// behave like a radio group.
	event.Check( event.GetId() == displayedObject );
}

// ---------------------------------------------------------------------------------------------
// World events

void VMaterialEditorPane::OnMaterialPackAdded( VStrongRef<VEventData> data ) {
	// A pack that is gone by the time its addition arrives is no pack to list: taking it would
	// drop the tree's hold on the pack listed under its path now.
	const VStrongRef<PackAdd> added( data );
	const VStrongRef<VMaterialObjPack> pack = added.IsValid() ? added->GetObject().Lock() : VStrongRef<VMaterialObjPack>();
	if ( pack.IsValid() && materialEditorTreeWnd.get() != nullptr ) {
		// The key comes from the event itself, so the tree lists the pack under the path it was
		// announced with.
		materialEditorTreeWnd->AddPackItem( added->GetKey(), pack );
	}
}

void VMaterialEditorPane::OnMaterialPackRemoved( VStrongRef<VEventData> data ) {
	const VStrongRef<PackRemove> removed( data );
	if ( !removed.IsValid() ) {
		return;
	}
	// The successor is read before the erase, since the node cannot be used after it.
	for ( VList<VStrongRef<VMaterialObj>>::Node *kept = edited.GetFirst(); kept != nullptr; ) {
		VList<VStrongRef<VMaterialObj>>::Node *next = kept->next;
		const VString packPath = kept->value->GetPackPath();
		// A kept material goes if it no longer belongs to a pack path or if its pack is the one
		// removed. The path is not enough to tell: the removed object is compared as well.
		if ( packPath.IsEmpty() || IsRemovalOf( removed->GetKey(), removed->GetObject(), packPath, kept->value->GetPack().GetCounts() ) ) {
			edited.Erase( kept );
		}
		kept = next;
	}
	if ( VMaterialViewWnd *view = materialEditorMapWnd.get() ) {
		view->OnMaterialPackRemoved( removed->GetKey(), removed->GetObject() );
	}
	if ( materialEditorTreeWnd.get() != nullptr ) {
		materialEditorTreeWnd->RemovePackItem( removed->GetKey(), removed->GetObject() );
	}
	// Comes after the view was told, so that the grid follows what the preview has left.
	UpdateMaterialProperties();
}

void VMaterialEditorPane::OnMaterialFileAdded( VStrongRef<VEventData> data ) {
	// Data of another event type converts to an empty reference, and the event is then ignored.
	// The other world handlers test their data in the same way.
	const VStrongRef<EntryAdd> added( data );
	if ( !added.IsValid() ) {
		return;
	}
	// The owner is held weakly by the event and may be gone on arrival; RememberChangedPack passes
	// over an empty pack.
	const VStrongRef<VMaterialObjPack> pack = added->owner.Lock();
	RememberChangedPack( pack );
	if ( materialEditorTreeWnd.get() != nullptr ) {
		materialEditorTreeWnd->AddMaterialItem( added->key, pack, added->child );
	}
}

void VMaterialEditorPane::OnMaterialFileChanged( VStrongRef<VEventData> data ) {
	const VStrongRef<EntryChange> changed( data );
	if ( !changed.IsValid() ) {
		return;
	}
	const VStrongRef<VMaterialObjPack> pack = changed->owner.Lock();
	RememberChangedPack( pack );
	if ( materialEditorTreeWnd.get() != nullptr ) {
		materialEditorTreeWnd->UpdateMaterialItem( changed->key, pack, changed->object );
	}
	// The changed entry may belong to the previewed material, so the grid is filled again.
	UpdateMaterialProperties();
}

void VMaterialEditorPane::OnMaterialFileRemoved( VStrongRef<VEventData> data ) {
	// Removal arrives with the same event type as a rename, so the type does not tell them apart:
	// only the connection made in ConnectWorld does.
	const VStrongRef<EntryChange> removed( data );
	if ( !removed.IsValid() ) {
		return;
	}
	const VStrongRef<VMaterialObjPack> pack = removed->owner.Lock();
	RememberChangedPack( pack );
	KeepEditedMaterial(); // an Undo brings the entry back with its edits
	// The preview is told after the edits were secured above and before the tree and the grid,
	// which is filled last from whatever the preview still holds.
	if ( VMaterialViewWnd *view = materialEditorMapWnd.get() ) {
		view->OnMaterialFileRemoved( removed->object );
	}
	if ( materialEditorTreeWnd.get() != nullptr ) {
		materialEditorTreeWnd->RemoveMaterialItem( removed->key, pack, removed->object );
	}
	UpdateMaterialProperties();
}

} // namespace VGE
