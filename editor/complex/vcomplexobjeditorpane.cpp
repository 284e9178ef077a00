/*
 * Assembles the complex-object editor from docked windows and keeps them on the same model. The
 * tree's choice leads: RefreshFromTree reads its path, the world loads that model asynchronously,
 * and the completion enters ShowComplexObj, which hands it to the view, the animation panel, the
 * selection and the property grid. World events update the tree, and several of them start the
 * same refresh again. Models with unsaved work are held in one list and a model that failed to
 * load in a separate reference, so neither is dropped when the view moves on.
 */
#include "editor/complex/vcomplexobjeditorpane.h"

#include <wx/accel.h>
#include <wx/aui/auibar.h>

#include "app/vmodalseam.h"
#include "app/vsettings.h"
#include "app/vwxstring.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/shell/veditorevents.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vmenukeys.h"
#include "editor/shell/vpanelayout.h"
#include "editor/shell/vsavefailure.h"
#include "engine/scene/vevent_worldchildadd.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

constexpr int kNormalBitmap = 47;
constexpr int kProceduralBitmap = 48;
const wxSize kSidePaneMinSize( 250, 300 );
const wxSize kAnimationPaneMinSize( 250, 200 );

// Undo and redo steps count as work even on an unmodified model, because they exist only in memory
// and would be lost if the model were let go.
bool HasWorkToSave( const VStrongRef<VComplexObj> &object ) {
	VMutexLock hold( object->GetLock() );
	return object->IsModified() || object->GetUndoCount() != 0 || object->GetRedoCount() != 0;
}

// The lock covers just this read, so the answer can be out of date once it returns. The handle
// must be valid.
bool IsModifiedLocked( const VStrongRef<VComplexObj> &object ) {
	VMutexLock hold( object->GetLock() );
	return object->IsModified();
}

} // namespace

// A successful save makes it the saved state.
void VComplexObjEditorPane::SaveModel( const VStrongRef<VComplexObj> &object, bool showBox ) {
	// The order matters: when MaySaveOver declines, Save is not called and no failure is reported
	// from here. The qualified name picks the base's Save directly, without virtual dispatch.
	if ( !MaySaveOver( object->GetComplexPath(), object->IsFileAsLeft(), object->HasUnreadParts() ) ||
		 object->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) ) {
		return;
	}
	// Without a world there is no root directory to examine, so the message carries no reason.
	const VStrongRef<VWorld> world = GetWorld();
	const VString reason = world.IsValid() ? SaveFailureReason( world->GetRootDirectory(), object->GetComplexPath() ) : VString();
	ReportSaveFailure( VString( "Failed to save complex object " ).Append( object->GetComplexPath() ).Append( reason ), showBox );
}

VComplexObjEditorPane::VComplexObjEditorPane( VEditorWnd *frame, VStrongRef<VWorld> world, wxWindow *parent, const wxSize &size )
	: wxWindow( parent, wxID_ANY, wxPoint( 0, 0 ), size, 0, "panel" ), VSpecialTracked<VComplexObjEditorPane>( this ),
	  VEditorSubWnd( wxWeakRef<VEditorWnd>( frame ), world ), VMapObjectSelector( world ),
	  changeListener( new ( std::nothrow ) VRefObj_CoChangeListener( VWeakRef<VWorld>( world ) ) ),
	  viewMode( VEditorId::kComplexModeNormal ) {
	// The manager needs its window before panes are added or a layout is applied.
	manager.SetManagedWindow( this );
	MarkKeyboardPane( manager );
	BuildMenuToolBar();
	BuildViewModeToolBar();
	view = new VComplexObjEditorViewWnd( this, world, VString( VComplexObjEditorViewWnd::kPreviewMapPath ) );
	tree = new VComplexObjectsTreeWnd( wxWeakRef<VEditorWnd>( frame ), world, this, VEditorId::kComplexObjectsTree, true );
	complexGrid = new VComplexObjectsProperties( wxWeakRef<VEditorWnd>( frame ), world, this );
	basicGrid = new VBasicObjectsProperties( wxWeakRef<VEditorWnd>( frame ), world, this, VEditorId::kBasicObjectsProperties );
	animationPanel = new VComplexObjAnimationPanel( frame, world, this );
	// The constructor adds its own page, already selected, but only when the parent is a notebook;
	// under another parent it stays a plain child window.
	if ( wxAuiNotebook *notebook = dynamic_cast<wxAuiNotebook *>( parent ) ) {
		notebook->AddPage( this, kPageCaption, true );
	}
	// The order from here on is needed: wxAUI matches a stored layout to panes by name, so the
	// panes must be registered before the layout is restored. Events follow once all the windows
	// they touch exist.
	AddDockingPanes();
	RestoreLayout();
	ConnectWindowEvents();
	ConnectWorldEvents();
	SetAccelerators();
	// The first tool is made under the default id, not a view-mode id. CreateEditorMod accepts
	// that id too and returns the same kind of camera tool.
	if ( view ) {
		activeTool = VStrongRef<VEditorViewCameraMod>( view->SetActiveMod( true, VMapViewWnd::DefaultToolId,
			VMapViewWnd::ToolFactory(
				[this]( uint64_t id, VWeakRef<VWorld> w, VWeakRef<VWorldMap> m ) { return CreateEditorMod( id, w, m ); } ) ) );
	}
}

// The layout is written first, while the manager still knows its panes. UnInit must run before the
// managed window is gone, because it takes the manager's event handler off that window. The
// animation panel is not destroyed explicitly; as a child window it goes with the wx base class.
VComplexObjEditorPane::~VComplexObjEditorPane() {
	edited.Clear();
	refused.Release();
	if ( VSettings settings; settings.IsValid() ) {
		settings.Write( kLayoutKey, manager.SavePerspective() );
	}
	wxWindow *const children[] = { basicGrid.get(), complexGrid.get(), tree.get(), view.get(), viewModeToolBar.get(), menuToolBar.get() };
	for ( wxWindow *child : children ) {
		if ( child != nullptr ) {
			child->Destroy();
		}
	}
	manager.UnInit();
	animationPanel = nullptr;
	basicGrid = nullptr;
	complexGrid = nullptr;
	tree = nullptr;
	view = nullptr;
	viewModeToolBar = nullptr;
	menuToolBar = nullptr;
	activeTool.Release();
	changeListener.Release();
}

// The notebook owns the pane as its child. Both delegates capture a bare pointer, so they may be
// called only while the pane exists.
VEditorPane VComplexObjEditorPane::Make( VEditorWnd &frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size ) {
	VComplexObjEditorPane *pane = new VComplexObjEditorPane( &frame, std::move( world ), &notebook, size );
	VEditorPane made;
	made.window = pane;
	made.isSaved = VDelegate<bool()>( [pane] { return pane->IsSaved(); } );
	made.saveAll = VDelegate<void()>( [pane] { pane->SaveAll(); } );
	return made;
}

void VComplexObjEditorPane::BuildMenuToolBar() {
	menuToolBar = new wxAuiToolBar( this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_TEXT );
	if ( !menuToolBar ) {
		return;
	}
	// The toolkit's tool-bar art measures every tool's bitmap: the text tools get the smallest
	// valid one, fully transparent.
	wxImage blank( 1, 1 );
	// A new image has no alpha channel, and SetAlpha on a pixel needs one.
	blank.InitAlpha();
	blank.SetAlpha( 0, 0, wxIMAGE_ALPHA_TRANSPARENT );
	const wxBitmap empty( blank );
	const struct {
		int id;
		const char *label;
	} menus[] = { { VEditorId::kComplexEditMenu, "Edit" }, { VEditorId::kComplexObjectsMenu, "Complex Objects" },
		{ VEditorId::kComplexViewMenu, "View" } };
	for ( const auto &menu : menus ) {
		menuToolBar->AddTool( menu.id, menu.label, empty, menu.label, wxITEM_NORMAL );
		// With a drop-down arrow a tool can send its own drop-down event as well as the plain
		// click, which is why ConnectWindowEvents binds two handlers for each menu id.
		menuToolBar->SetToolDropDown( menu.id, true );
	}
	// Realize computes the tool layout, so it must follow the last AddTool.
	menuToolBar->Realize();
}

void VComplexObjEditorPane::BuildViewModeToolBar() {
	viewModeToolBar = new wxAuiToolBar( this, VEditorId::kComplexControlToolBar, wxDefaultPosition, wxDefaultSize, wxAUI_TB_GRIPPER );
	if ( !viewModeToolBar ) {
		return;
	}
	const wxBitmap &normal = GetEditorBitmap( kNormalBitmap );
	const wxBitmap &procedural = GetEditorBitmap( kProceduralBitmap );
	// These are check items, not a radio group: OnViewModeUI keeps exactly the current mode
	// checked. The same bitmap serves for the enabled and the disabled look.
	viewModeToolBar->AddTool( VEditorId::kComplexModeNormal, wxString(), normal, normal, wxITEM_CHECK, wxString(), wxString(), nullptr );
	viewModeToolBar->AddTool(
		VEditorId::kComplexModeProcedural, wxString(), procedural, procedural, wxITEM_CHECK, wxString(), wxString(), nullptr );
	viewModeToolBar->Realize();
}

// The pane names are the keys of the stored layout, so a renamed pane no longer finds its saved
// place. Nothing added here is laid out until the Update at the end.
void VComplexObjEditorPane::AddDockingPanes() {
	if ( menuToolBar ) {
		// Layer 10 puts both tool bars outside the panes on layer 0, and positions 0 and 1 set
		// their order within the row.
		manager.AddPane( menuToolBar.get(),
			wxAuiPaneInfo().Name( "menuToolBar" ).Caption( "Menu" ).ToolbarPane().Top().Layer( 10 ).Position( 0 ).Floatable( true ) );
	}
	if ( viewModeToolBar ) {
		manager.AddPane( viewModeToolBar.get(), wxAuiPaneInfo()
													.Name( "controlToolBar" )
													.Caption( "View Mode" )
													.ToolbarPane()
													.Top()
													.Layer( 10 )
													.Position( 1 )
													.Floatable( true ) );
	}
	if ( view ) {
		manager.AddPane( view.get(),
			wxAuiPaneInfo().Name( "complexObjEditorMapWnd" ).CenterPane().Layer( 0 ).CaptionVisible( false ).CloseButton( false ) );
	}
	if ( tree ) {
		manager.AddPane( tree.get(), SidePaneInfo( "complexObjectsTree", "Complex objects", kSidePaneMinSize ).Right() );
	}
	if ( complexGrid ) {
		manager.AddPane(
			complexGrid.get(), SidePaneInfo( "complexObjectsProperties", "Complex objects properties", kSidePaneMinSize ).Right() );
	}
	if ( basicGrid ) {
		manager.AddPane( basicGrid.get(), SidePaneInfo( "basicObjectsProperties", "Basic objects properties", kSidePaneMinSize ).Left() );
	}
	if ( animationPanel ) {
		manager.AddPane(
			animationPanel.get(), SidePaneInfo( "complexObjectsAnimations", "Animations", kAnimationPaneMinSize ).Bottom().Layer( 0 ) );
	}
	manager.Update();
}

// An empty or absent key keeps the table's places.
void VComplexObjEditorPane::RestoreLayout() {
	LoadPanePerspective( manager, kLayoutKey );
}

void VComplexObjEditorPane::ConnectWindowEvents() {
	// Binding by range covers each id between the bounds, so the two mode ids, and likewise the
	// four pane ids further down, must enclose no unrelated command.
	Bind( wxEVT_UPDATE_UI, &VComplexObjEditorPane::OnViewModeUI, this, VEditorId::kComplexModeNormal, VEditorId::kComplexModeProcedural );
	Bind( wxEVT_TOOL, &VComplexObjEditorPane::OnViewMode, this, VEditorId::kComplexModeNormal, VEditorId::kComplexModeProcedural );
	for ( const int id : { VEditorId::kComplexEditMenu, VEditorId::kComplexObjectsMenu, VEditorId::kComplexViewMenu } ) {
		Bind( wxEVT_AUITOOLBAR_TOOL_DROPDOWN, &VComplexObjEditorPane::OnToolDropDown, this, id );
		Bind( wxEVT_TOOL, &VComplexObjEditorPane::OnToolClick, this, id );
	}
	Bind( wxEVT_UPDATE_UI, &VComplexObjEditorPane::OnWindowEditUndoUI, this, VEditorId::kComplexEditUndo );
	Bind( wxEVT_MENU, &VComplexObjEditorPane::OnWindowEditUndo, this, VEditorId::kComplexEditUndo );
	Bind( wxEVT_UPDATE_UI, &VComplexObjEditorPane::OnWindowEditRedoUI, this, VEditorId::kComplexEditRedo );
	Bind( wxEVT_MENU, &VComplexObjEditorPane::OnWindowEditRedo, this, VEditorId::kComplexEditRedo );
	Bind( wxEVT_UPDATE_UI, &VComplexObjEditorPane::OnViewPaneUI, this, VEditorId::kComplexViewToolbar,
		VEditorId::kComplexViewBasicProperties );
	Bind( wxEVT_MENU, &VComplexObjEditorPane::OnViewPane, this, VEditorId::kComplexViewToolbar, VEditorId::kComplexViewBasicProperties );
	Bind( wxEVT_MENU, &VComplexObjEditorPane::OnComplexObj_Save, this, VEditorId::kSaveComplexObject );
	Bind( wxEVT_MENU, &VComplexObjEditorPane::OnComplexObj_UpdateBoundingInfo, this, VEditorId::kUpdateBoundingInfo );
	Bind( wxEVT_MENU, &VComplexObjEditorPane::OnComplexObj_Compact, this, VEditorId::kCompactMesh );
	Bind( wxEVT_MENU, &VComplexObjEditorPane::OnComplexObj_Expand, this, VEditorId::kExpandMesh );
	Bind( wxEVT_MENU, &VComplexObjEditorPane::OnComplexObj_ComputeNormals, this, VEditorId::kComputeNormals );
	Bind( wxEVT_MENU, &VComplexObjEditorPane::OnComplexObj_ComputeTBN, this, VEditorId::kComputeTbn );
	Bind( wxEVT_MENU, &VComplexObjEditorPane::OnComplexObj_Delete, this, VEditorId::kDeleteComplexObject );
	Bind( wxEVT_COMPLEXOBJECTS_SEL_CHANGED, &VComplexObjEditorPane::OnComplexObjSelected, this, VEditorId::kComplexObjectsTree );
	Bind( wxEVT_COMPLEXOBJECTS_ITEM_MENU, &VComplexObjEditorPane::OnComplexObjContextMenu, this, VEditorId::kComplexObjectsTree );
	Bind( wxEVT_IDLE, &VComplexObjEditorPane::OnIdle, this );
}

void VComplexObjEditorPane::ConnectWorldEvents() {
	// A pane without a world gets no registry events, and its tree then changes only through the
	// pane's own calls.
	const VStrongRef<VEventHandler> handler( GetWorld() );
	if ( !handler.IsValid() ) {
		return;
	}
	ConnectPaneWorldEvent( *this, handler, VComplexObj::EventWorldAdd, &VComplexObjEditorPane::OnComplexObjAdd );
	ConnectPaneWorldEvent( *this, handler, VComplexObj::EventWorldRemove, &VComplexObjEditorPane::OnComplexObjRemove );
	ConnectPaneWorldEvent( *this, handler, VComplexObj::EventChildAdd, &VComplexObjEditorPane::OnComplexObjChildAdd );
	ConnectPaneWorldEvent( *this, handler, VComplexObj::EventChildFlags, &VComplexObjEditorPane::OnComplexObjChildFlags );
	ConnectPaneWorldEvent( *this, handler, VComplexObj::EventChildRename, &VComplexObjEditorPane::OnComplexObjChildRename );
	ConnectPaneWorldEvent( *this, handler, VComplexObj::EventChildRemove, &VComplexObjEditorPane::OnComplexObjChildRemove );
}

void VComplexObjEditorPane::SetAccelerators() {
	// The keys send the same ids as the menu items, so one handler serves both.
	wxAcceleratorEntry keys[] = {
		wxAcceleratorEntry( wxACCEL_CTRL, 'Z', VEditorId::kComplexEditUndo ),
		wxAcceleratorEntry( wxACCEL_CTRL, 'Y', VEditorId::kComplexEditRedo ),
		wxAcceleratorEntry( wxACCEL_CTRL, 'S', VEditorId::kSaveComplexObject ),
	};
	VSetMenuKeys( *this, wxAcceleratorTable( static_cast<int>( std::size( keys ) ), keys ) );
	if ( tree ) {
		// Delete is attached to the tree and not to the pane, as the command works on the tree's
		// selected objects.
		wxAcceleratorEntry remove( wxACCEL_NORMAL, WXK_DELETE, VEditorId::kDeleteComplexObject );
		VSetMenuKeys( *tree, wxAcceleratorTable( 1, &remove ) );
	}
}

// The shown model is checked apart from the list because it enters the list only when the view
// leaves it or a long command changes it. Undo steps alone do not make the pane unsaved, unlike in
// HasWorkToSave.
bool VComplexObjEditorPane::IsSaved() {
	for ( const auto *node = edited.GetFirst(); node != nullptr; node = node->next ) {
		if ( IsModifiedLocked( node->value ) ) {
			return false;
		}
	}
	const VStrongRef<VComplexObj> shown = view ? view->GetComplexObj() : VStrongRef<VComplexObj>();
	return !shown.IsValid() || !IsModifiedLocked( shown );
}

void VComplexObjEditorPane::SaveAll() {
	for ( const auto *node = edited.GetFirst(); node != nullptr; node = node->next ) {
		if ( IsModifiedLocked( node->value ) ) {
			// The false turns off the message box that the save command asks for with true.
			SaveModel( node->value, false );
		}
	}
	const VStrongRef<VComplexObj> shown = view ? view->GetComplexObj() : VStrongRef<VComplexObj>();
	if ( shown.IsValid() && IsModifiedLocked( shown ) ) {
		SaveModel( shown, false );
	}
}

// The origin tells who made the change. When it is the tree, the tree is not told again, which
// stops the two from echoing each other. The map reference stays empty because the objects belong
// to a complex object.
void VComplexObjEditorPane::OnSelectionChanged( void *origin ) {
	if ( !tree ) {
		return;
	}
	const VStrongRef<VComplexObj> complexObj = tree->GetSelectedComplexObj();
	if ( basicGrid ) {
		basicGrid->SetObjects( VWeakRef<VWorldMap>(), VWeakRef<VComplexObj>( complexObj ), GetSelectedObjects() );
	}
	if ( origin != static_cast<void *>( tree.get() ) ) {
		tree->SelectObjs( complexObj, GetSelectedObjects() );
	}
}

// Each view mode gets its own camera and selection tool.
VStrongRef<VEditorMod> VComplexObjEditorPane::CreateEditorMod( uint64_t id, VWeakRef<VWorld> world, VWeakRef<VWorldMap> map ) {
	// The casts widen the ids just as OnViewMode does when it passes the mode to the view, so the
	// values compare equal. An unknown id yields an empty reference.
	if ( id != uint64_t( int64_t( VEditorId::kComplexModeNormal ) ) && id != uint64_t( int64_t( VEditorId::kComplexModeProcedural ) ) &&
		 id != VMapViewWnd::DefaultToolId ) {
		return VStrongRef<VEditorMod>();
	}
	return VStrongRef<VEditorMod>( new ( std::nothrow ) VEditorViewCameraMod( std::move( world ), map.Lock(), this ) );
}

// The tree's objects take effect in the view at once; the model follows with the completion,
// which changes nothing when it finds that model already shown in the same mode.
void VComplexObjEditorPane::RefreshFromTree( VWeakRef<VBasicObj> object ) {
	if ( !tree ) {
		return;
	}
	// The mode is captured with the request, so a completion shows its model in the mode that was
	// current when the load began. A later mode change starts a refresh of its own.
	const bool procedural = viewMode == VEditorId::kComplexModeProcedural;
	const VString path = tree->GetSelectedPath();
	if ( path.IsEmpty() ) {
		ShowComplexObj( VStrongRef<VComplexObj>(), procedural );
	} else if ( const VStrongRef<VWorld> world = GetWorld(); world.IsValid() ) {
		// The load may finish after the pane is gone, so the completion holds a tracked reference
		// and does nothing when the pane is no longer alive.
		const VSpecialTrackedRef<VComplexObjEditorPane> self = GetRef();
		world->LoadComplexObjAsync( path, kShowLoadFlags, VWorld::ComplexCompletion( [self, procedural]( VStrongRef<VComplexObj> loaded ) {
			if ( VComplexObjEditorPane *pane = self.GetIfAlive() ) {
				pane->ShowComplexObj( std::move( loaded ), procedural );
			}
		} ) );
	}
	if ( !tree || !view ) {
		return;
	}
	const VObjList selected = tree->GetSelectedObjs();
	// A reference that was never set means refresh regardless. Otherwise the selection is applied
	// only if the given object is part of it, so renaming an unselected object leaves the
	// selection alone. Passing the tree as origin keeps OnSelectionChanged from writing back to
	// it.
	if ( object.GetCounts() == nullptr || Lists( selected, object.GetCounts() ) ) {
		SetSelection( view->GetWorldMap(), selected, tree.get() );
	}
}

void VComplexObjEditorPane::ShowComplexObj( VStrongRef<VComplexObj> object, bool procedural ) {
	// A failed load goes to RefuseComplexObj, which calls back with a null object. Null skips this
	// test, so the recursion ends after one level.
	if ( object.IsValid() && object->HasLoadFailed() ) {
		RefuseComplexObj( std::move( object ), procedural );
		return;
	}
	// A refusal is held only while the tree still points at that file; choosing another path lets
	// it go, and choosing the file again later reads it afresh.
	if ( refused.IsValid() && ( !tree || tree->GetSelectedPath() != refused->GetComplexPath() ) ) {
		refused.Release();
	}
	const VStrongRef<VComplexObj> shown = view ? view->GetComplexObj() : VStrongRef<VComplexObj>();
	// Comparing the reference counts tests for the same object, not for equal content. Leaving
	// here matters for the many refreshes that events cause: without it each one would reselect
	// everything and move the camera. Null over null in the same mode also ends here.
	if ( view && shown.GetCounts() == object.GetCounts() && view->IsProcedural() == procedural ) {
		return;
	}
	// This must happen before the view is given the new model, since the view may be what keeps
	// the old one loaded.
	if ( shown.IsValid() ) {
		KeepEdited( shown );
	}
	// The registry's added event may come after the completion: the tree lists the model's
	// objects now, so that it can mirror the selection made below.
	if ( tree && object.IsValid() ) {
		tree->AddPathItem( object->GetComplexPath(), object );
	}
	if ( view ) {
		// The view takes the model first, because the instance handed to the animation panel is
		// read back from it.
		view->SetComplexObj( object, procedural );
		if ( animationPanel ) {
			animationPanel->SetObject( object, view->GetInstance() );
		}
		ObjList objects;
		if ( object.IsValid() ) {
			object->ForEachDescendant( [&objects]( const VStrongRef<VBasicObj> &child ) {
				// All descendants become selected except transient and editor-only ones, such as
				// the selection's own helpers. With no model the list stays empty and clears the
				// selection. The null origin lets the tree mirror the result.
				if ( ( child->GetFlags() & ( VBasicObj::Transient | VBasicObj::EditorOnly ) ) == 0 ) {
					objects.PushBack( child );
				}
			} );
		}
		SetSelection( view->GetWorldMap(), objects, nullptr );
	}
	// This comes after SetSelection, so the camera frames the new model's objects and not the
	// former selection. Picking with the left button is off in procedural mode.
	if ( activeTool.IsValid() ) {
		activeTool->SetLeftButtonSelection( !procedural );
		activeTool->FocusOnSelection();
	}
	if ( complexGrid ) {
		VObjectList models;
		if ( object.IsValid() ) {
			models.PushBack( VStrongRef<VBasicObj>( object ) );
		}
		complexGrid->SetObjects( models );
	}
	if ( const VStrongRef<VWorld> world = GetWorld(); world.IsValid() ) {
		PurgeRegistries( world );
	}
}

// A model whose file did not read whole opens nothing, as a damaged map opens no page: the view
// and the grids show no model, and the box names the file. The pane holds the refused model
// while its file stays chosen: let go, its removal would refresh the view, which would read the
// file again and show the box again, over and over.
void VComplexObjEditorPane::RefuseComplexObj( VStrongRef<VComplexObj> object, bool procedural ) {
	// The comparison must come before the member is overwritten. When the same refused object
	// arrives again, no second box is shown.
	const bool known = refused.GetCounts() == object.GetCounts();
	refused = std::move( object );
	// The refused model is already stored at this point, so it stays referenced while the view is
	// emptied.
	ShowComplexObj( VStrongRef<VComplexObj>(), procedural );
	if ( !known ) {
		const VString path = refused->GetComplexPath();
		const VStrongRef<VWorld> world = GetWorld();
		const VString place = world.IsValid() ? LoadFailurePlace( world->GetRootDirectory(), path ) : VString();
		VLOG( 3, "Failed to load complex object %s%s.", path, place );
		VMessageBox( wxString::Format( "Failed to load complex object %s%s.", ToWxString( path ), ToWxString( place ) ), "Message",
			kFailureBoxStyle, nullptr );
	}
}

// A model left with work to save stays loaded until the pane goes.
void VComplexObjEditorPane::KeepEdited( const VStrongRef<VComplexObj> &object ) {
	// A model without work is not kept, so it can expire and be read from its file again.
	if ( !HasWorkToSave( object ) ) {
		return;
	}
	// The search keeps each model in the list once, however often it is shown and left.
	for ( const auto *node = edited.GetFirst(); node != nullptr; node = node->next ) {
		if ( node->value.GetCounts() == object.GetCounts() ) {
			return;
		}
	}
	edited.PushBack( object );
}

// Entries whose object nobody holds any more are forgotten: such a model is read from its file
// again when it is next chosen.
void VComplexObjEditorPane::PurgeRegistries( const VStrongRef<VWorld> &world ) {
	// Only expired entries go: models held by the edited list, the refused reference or the view
	// keep theirs.
	world->GetLayoutRegistry().RemoveExpired();
	world->GetRegistry<VScriptObj>().RemoveExpired();
	world->GetRegistry<VTextureObj>().RemoveExpired();
	world->GetRegistry<VShaderObjPack>().RemoveExpired();
	world->GetRegistry<VMaterialObjPack>().RemoveExpired();
	world->GetRegistry<VComplexObj>().RemoveExpired();
	world->GetRegistry<VWorldMap>().RemoveExpired();
}

void VComplexObjEditorPane::OnViewMode( wxCommandEvent &event ) {
	// Clicking the current mode changes nothing, and OnViewModeUI sets its check mark again.
	if ( event.GetId() == viewMode ) {
		return;
	}
	viewMode = event.GetId() == VEditorId::kComplexModeProcedural ? VEditorId::kComplexModeProcedural : VEditorId::kComplexModeNormal;
	if ( view ) {
		// The tool is replaced before the refresh, because ShowComplexObj sets the left button and
		// the camera focus on whichever tool is active then.
		activeTool = VStrongRef<VEditorViewCameraMod>( view->SetActiveMod( true, uint64_t( int64_t( viewMode ) ),
			VMapViewWnd::ToolFactory(
				[this]( uint64_t id, VWeakRef<VWorld> w, VWeakRef<VWorldMap> m ) { return CreateEditorMod( id, w, m ); } ) ) );
	}
	// The model is the same but the mode differs, so ShowComplexObj does not leave early and
	// builds the view anew.
	RefreshFromTree( VWeakRef<VBasicObj>() );
}

void VComplexObjEditorPane::OnViewModeUI( wxUpdateUIEvent &event ) {
	event.Check( event.GetId() == viewMode );
}

void VComplexObjEditorPane::OnComplexObjSelected( wxCommandEvent & ) {
	RefreshFromTree( VWeakRef<VBasicObj>() );
}

void VComplexObjEditorPane::OnIdle( wxIdleEvent &event ) {
	UpdateHelpers();
	// Without the Skip, other idle handling for this window would not run.
	event.Skip();
}

void VComplexObjEditorPane::OnComplexObjAdd( const VEvent_WorldAdd<VComplexObj> &event ) {
	// The event carries a weak reference, and a model that is already gone gets no tree item.
	const VStrongRef<VComplexObj> object = event.GetObject().Lock();
	if ( object.IsValid() && tree ) {
		tree->AddPathItem( event.GetKey(), object );
	}
}

void VComplexObjEditorPane::OnComplexObjRemove( const VEvent_WorldRemove<VComplexObj> &event ) {
	if ( tree ) {
		// The key alone identifies the item, since the object may no longer exist. The refresh
		// then follows whatever path the tree has selected afterwards.
		tree->RemovePathItem( event.GetKey() );
	}
	RefreshFromTree( VWeakRef<VBasicObj>() );
}

void VComplexObjEditorPane::OnComplexObjChildAdd( const VEvent_WorldChildAdd<VComplexObj, VBasicObj> &event ) {
	const VStrongRef<VComplexObj> owner = event.owner.Lock();
	if ( !owner.IsValid() || event.child.IsExpired() ) {
		return;
	}
	if ( tree ) {
		tree->OnWorldChildAdd( event.key, owner, event.object, event.child );
	}
}

// The selection's helpers hang below selected objects flagged editor-only: such an object
// leaves the tree, and comes back when the flag is cleared.
void VComplexObjEditorPane::OnComplexObjChildFlags( const VEvent_WorldChildChange<VComplexObj, VBasicObj> &event ) {
	const VStrongRef<VBasicObj> object = event.object.Lock();
	const VStrongRef<VComplexObj> owner = event.owner.Lock();
	if ( !object.IsValid() ) {
		return;
	}
	VStrongRef<VBasicObj> parent;
	uint32_t flags;
	{
		// Flags and parent are read under one lock so that they describe the same moment, and the
		// unlocked getter is used because the lock is already held. It is released before the tree
		// is called.
		VMutexLock hold( object->GetLock() );
		flags = object->GetFlags();
		parent = object->GetParentObjUnlocked();
	}
	if ( ( flags & VBasicObj::EditorOnly ) != 0 ) {
		if ( tree ) {
			tree->OnWorldChildRemove( event.key, owner, event.object );
		}
		RefreshFromTree( VWeakRef<VBasicObj>() );
	} else if ( tree ) {
		// Clearing the flag only puts the row back below its parent; the view's selection is not
		// refreshed.
		tree->OnWorldChildAdd( event.key, owner, VWeakRef<VBasicObj>( parent ), event.object );
	}
}

void VComplexObjEditorPane::OnComplexObjChildRename( const VEvent_WorldChildChange<VComplexObj, VBasicObj> &event ) {
	if ( event.object.IsExpired() ) {
		return;
	}
	if ( tree ) {
		tree->OnWorldChildChange( event.key, event.owner.Lock(), event.object );
	}
	// The renamed object is passed along, so the selection is applied again only if the tree has
	// that object selected.
	RefreshFromTree( event.object );
}

void VComplexObjEditorPane::OnComplexObjChildRemove( const VEvent_WorldChildChange<VComplexObj, VBasicObj> &event ) {
	// This asks whether the reference was ever set, not whether the object is alive: a removed
	// child may already be destroyed, and its row must still leave the tree.
	if ( event.object.GetCounts() == nullptr ) {
		return;
	}
	if ( tree ) {
		tree->OnWorldChildRemove( event.key, event.owner.Lock(), event.object );
	}
	QueueRefreshFromTree();
}

// The pending call goes with the pane when the pane is destroyed first.
void VComplexObjEditorPane::QueueRefreshFromTree() {
	// Removals that arrive before the queued call runs share it: deleting ten objects in one
	// command leads to one refresh, not ten.
	if ( refreshQueued ) {
		return;
	}
	refreshQueued = true;
	CallAfter( [this] {
		// The flag is cleared before the refresh, so a removal caused by the refresh can queue
		// another one.
		refreshQueued = false;
		RefreshFromTree( VWeakRef<VBasicObj>() );
	} );
}

} // namespace VGE
