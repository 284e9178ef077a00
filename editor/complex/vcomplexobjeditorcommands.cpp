// The complex-object editor pane's commands: its drop-down and context menus, undo and redo,
// the side panes, saving, the long mesh commands behind the progress dialog, and delete.
#include <atomic>

#include <wx/menu.h>

#include "app/vmodalseam.h"
#include "editor/complex/vcomplexobjeditorpane.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vprogressdialog.h"
#include "editor/shell/vsavefailure.h"
#include "engine/geometry/vgeometryobj.h"
#include "vcore/delegates/vbinder.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

// clang-format off
struct MenuRow {
	int						id;
	const char *			label;
};
// clang-format on

constexpr MenuRow kLongCommands[] = {
	{ VEditorId::kUpdateBoundingInfo, "&Update Bounding Info" },
	{ VEditorId::kCompactMesh, "&Compact" },
	{ VEditorId::kExpandMesh, "&Expand" },
	{ VEditorId::kComputeNormals, "Compute &Normals" },
	{ VEditorId::kComputeTbn, "Compute &TBN" },
};

constexpr MenuRow kViewItems[] = {
	{ VEditorId::kComplexViewToolbar, "View &Toolbar" },
	{ VEditorId::kComplexViewObjectsTree, "View &Objects Tree" },
	{ VEditorId::kComplexViewComplexProperties, "View &Complex Object Properties" },
	{ VEditorId::kComplexViewBasicProperties, "View &Basic Object Properties" },
};

// The mesh steps take the geometry object's lock for the whole operation; its change notice
// rebuilds the reference objects that show the model.
template <typename Operation>
bool ChangeMesh( const VStrongRef<VBasicObj> &object, Operation operation ) {
	const VStrongRef<VGeometryObj> geometry( object );
	if ( !geometry.IsValid() ) {
		return false;
	}
	{
		VMutexLock hold( geometry->GetLock() );
		operation( *geometry );
	}
	geometry->NotifyChanged();
	return true;
}

bool UpdateBoundsStep( const VStrongRef<VBasicObj> &object, VProgressInterface &, const VStrongRef<VTaskMan> & ) {
	object->UpdateBounds();
	return VStrongRef<VGeometryObj>( object ).IsValid();
}

bool WeldStep( const VStrongRef<VBasicObj> &object, VProgressInterface &progress, const VStrongRef<VTaskMan> & ) {
	return ChangeMesh( object, [&]( VGeometryObj &mesh ) { mesh.Weld( progress ); } );
}

bool ExpandStep( const VStrongRef<VBasicObj> &object, VProgressInterface &progress, const VStrongRef<VTaskMan> & ) {
	return ChangeMesh( object, [&]( VGeometryObj &mesh ) { mesh.Expand( progress ); } );
}

bool NormalsStep( const VStrongRef<VBasicObj> &object, VProgressInterface &progress, const VStrongRef<VTaskMan> &tasks ) {
	return ChangeMesh( object, [&]( VGeometryObj &mesh ) { mesh.ComputeNormals( progress, tasks ); } );
}

// Tangent frames are computed on the expanded form; a mesh expanded for them is welded back.
bool TbnStep( const VStrongRef<VBasicObj> &object, VProgressInterface &progress, const VStrongRef<VTaskMan> &tasks ) {
	return ChangeMesh( object, [&]( VGeometryObj &mesh ) {
		const bool expanded = !mesh.IsIndexed() || mesh.GetVertexCount() == 3 * mesh.GetTriangleCount();
		if ( !expanded ) {
			mesh.Expand( progress );
		}
		mesh.ComputeTBN( progress, tasks );
		if ( !expanded ) {
			if ( mesh.IsIndexed() ) {
				mesh.Expand( progress );
			}
			mesh.Weld( progress );
		}
	} );
}

// The model first, then below each child the child's own subtree before the child, all under
// the model's lock.
bool WalkModel( const VStrongRef<VComplexObj> &model, VComplexObjEditorPane::ObjectStep step, VProgressInterface &progress,
	const VStrongRef<VTaskMan> &tasks ) {
	VMutexLock hold( model->GetLock() );
	bool geometry = step( VStrongRef<VBasicObj>( model ), progress, tasks );
	model->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &object ) { geometry = step( object, progress, tasks ) || geometry; } );
	return geometry;
}

// The tree's model when its undo (or redo) list holds a step, read under the model's lock.
VStrongRef<VComplexObj> ModelWithStep( VComplexObjectsTreeWnd *tree, bool undo ) {
	const VStrongRef<VComplexObj> model = tree != nullptr ? tree->GetSelectedComplexObj() : VStrongRef<VComplexObj>();
	if ( !model.IsValid() ) {
		return model;
	}
	VMutexLock hold( model->GetLock() );
	return ( undo ? model->GetUndoCount() : model->GetRedoCount() ) != 0 ? model : VStrongRef<VComplexObj>();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// menus

wxMenu *VComplexObjEditorPane::BuildMenu( int toolId ) {
	wxMenu *menu = new wxMenu();
	switch ( toolId ) {
	case VEditorId::kComplexEditMenu:
		menu->Append( VEditorId::kComplexEditUndo, "&Undo", wxString(), wxITEM_NORMAL );
		menu->Append( VEditorId::kComplexEditRedo, "&Redo", wxString(), wxITEM_NORMAL );
		break;
	case VEditorId::kComplexObjectsMenu:
		AppendObjectMenu( *menu );
		break;
	case VEditorId::kComplexViewMenu:
		for ( const MenuRow &row : kViewItems ) {
			menu->Append( row.id, row.label, wxString(), wxITEM_CHECK );
		}
		break;
	default:
		break;
	}
	return menu;
}

// A file item offers the model's commands (saving only with changes); an object item offers delete.
void VComplexObjEditorPane::AppendObjectMenu( wxMenu &menu ) {
	menu.AppendSeparator();
	if ( tree ) {
		const VStrongRef<VComplexObj> model = tree->GetSelectedComplexObj();
		const VStrongRef<VBasicObj> object = tree->GetSelectedObj();
		if ( model.IsValid() && !object.IsValid() ) {
			bool modified;
			{
				VMutexLock hold( model->GetLock() );
				modified = model->IsModified();
			}
			if ( modified ) {
				menu.Append( VEditorId::kSaveComplexObject, "&Save Complex Object", wxString(), wxITEM_NORMAL );
			}
			for ( const MenuRow &row : kLongCommands ) {
				menu.Append( row.id, row.label, wxString(), wxITEM_NORMAL );
			}
		}
		if ( object.IsValid() ) {
			menu.Append( VEditorId::kDeleteComplexObject, "&Delete", wxString(), wxITEM_NORMAL );
		}
	}
	menu.AppendSeparator();
}

void VComplexObjEditorPane::ShowMenu( const wxPoint &point, int toolId ) {
	wxMenu *menu = BuildMenu( toolId );
	VPopupMenu( *this, *menu, point );
	delete menu;
}

// The menu drops from the tool's lower left corner; the arrow's tool looks pressed meanwhile.
void VComplexObjEditorPane::OnToolDropDown( wxAuiToolBarEvent &event ) {
	wxAuiToolBar *bar = dynamic_cast<wxAuiToolBar *>( event.GetEventObject() );
	if ( bar == nullptr ) {
		bar = menuToolBar.get();
	}
	if ( bar == nullptr ) {
		return;
	}
	const int id = event.GetId();
	const bool sticky = event.IsDropDownClicked();
	if ( sticky ) {
		bar->SetToolSticky( id, true );
	}
	const wxRect rect = bar->GetToolRect( id );
	const wxPoint at = ScreenToClient( bar->ClientToScreen( wxPoint( rect.x, rect.y + rect.height - 1 ) ) );
	ShowMenu( at, id );
	if ( sticky && menuToolBar ) {
		bar->SetToolSticky( id, false );
	}
}

void VComplexObjEditorPane::OnToolClick( wxCommandEvent &event ) {
	ShowMenu( ScreenToClient( wxGetMousePosition() ), event.GetId() );
}

void VComplexObjEditorPane::OnComplexObjContextMenu( wxCommandEvent & ) {
	wxMenu menu;
	AppendObjectMenu( menu );
	VPopupMenu( *this, menu, ScreenToClient( wxGetMousePosition() ) );
}

// ---------------------------------------------------------------------------------------------
// edit and view

void VComplexObjEditorPane::OnWindowEditUndo( wxCommandEvent & ) {
	if ( const VStrongRef<VComplexObj> model = ModelWithStep( tree.get(), true ); model.IsValid() ) {
		model->Undo();
		RefreshFromTree( VWeakRef<VBasicObj>() );
	}
}

void VComplexObjEditorPane::OnWindowEditUndoUI( wxUpdateUIEvent &event ) {
	event.Enable( ModelWithStep( tree.get(), true ).IsValid() );
}

void VComplexObjEditorPane::OnWindowEditRedo( wxCommandEvent & ) {
	if ( const VStrongRef<VComplexObj> model = ModelWithStep( tree.get(), false ); model.IsValid() ) {
		model->Redo();
		RefreshFromTree( VWeakRef<VBasicObj>() );
	}
}

void VComplexObjEditorPane::OnWindowEditRedoUI( wxUpdateUIEvent &event ) {
	event.Enable( ModelWithStep( tree.get(), false ).IsValid() );
}

wxWindow *VComplexObjEditorPane::ViewPaneWindow( int id ) const {
	switch ( id ) {
	case VEditorId::kComplexViewToolbar:
		return viewModeToolBar.get();
	case VEditorId::kComplexViewObjectsTree:
		return tree.get();
	case VEditorId::kComplexViewComplexProperties:
		return complexGrid.get();
	case VEditorId::kComplexViewBasicProperties:
		return basicGrid.get();
	default:
		return nullptr;
	}
}

void VComplexObjEditorPane::OnViewPane( wxCommandEvent &event ) {
	wxWindow *window = ViewPaneWindow( event.GetId() );
	if ( window == nullptr ) {
		return;
	}
	wxAuiPaneInfo &info = manager.GetPane( window );
	if ( info.IsOk() ) {
		info.Show( !info.IsShown() );
		manager.Update();
	}
}

void VComplexObjEditorPane::OnViewPaneUI( wxUpdateUIEvent &event ) {
	wxWindow *window = ViewPaneWindow( event.GetId() );
	const wxAuiPaneInfo &info = window != nullptr ? manager.GetPane( window ) : wxAuiPaneInfo();
	event.Check( info.IsOk() && info.IsShown() );
}

// ---------------------------------------------------------------------------------------------
// saving and the long commands

// The key saves also a model without changes. A failed save is reported and leaves the model
// modified.
void VComplexObjEditorPane::OnComplexObj_Save( wxCommandEvent & ) {
	const VStrongRef<VComplexObj> model = tree ? tree->GetSelectedComplexObj() : VStrongRef<VComplexObj>();
	if ( model.IsValid() ) {
		SaveModel( model, true );
	}
}

void VComplexObjEditorPane::OnComplexObj_UpdateBoundingInfo( wxCommandEvent & ) {
	RunLongCommand( "Update bounding info", &UpdateBoundsStep );
}

void VComplexObjEditorPane::OnComplexObj_Compact( wxCommandEvent & ) {
	RunLongCommand( "Compact Mesh", &WeldStep );
}

void VComplexObjEditorPane::OnComplexObj_Expand( wxCommandEvent & ) {
	RunLongCommand( "Expand Mesh", &ExpandStep );
}

void VComplexObjEditorPane::OnComplexObj_ComputeNormals( wxCommandEvent & ) {
	RunLongCommand( "Compute Mesh Normals", &NormalsStep );
}

void VComplexObjEditorPane::OnComplexObj_ComputeTBN( wxCommandEvent & ) {
	RunLongCommand( "Compute Mesh TBN", &TbnStep );
}

// The task holds the model; the result lives on this stack, which the dialog keeps until the task
// has ended. The file's contents changed without an undo step, so a walk that met a geometry
// object marks the model modified.
void VComplexObjEditorPane::RunLongCommand( const wxString &title, ObjectStep step ) {
	const VStrongRef<VComplexObj> model = tree ? tree->GetSelectedComplexObj() : VStrongRef<VComplexObj>();
	if ( !model.IsValid() ) {
		return;
	}
	const VStrongRef<VWorld> world = GetWorld();
	bool geometry = false;
	if ( world.IsValid() ) {
		std::atomic<bool> met{ false };
		std::atomic<bool> *result = &met;
		const VWeakRef<VTaskMan> tasks{ VStrongRef<VTaskMan>( world ) };
		VProgressDialog::RunTask( title, this, world, VProgressDialog::TaskMaker( [&]( VProgressInterface *record, int32_t *counter ) {
			return VTask( [model, step, record, counter, result, tasks] {
				result->store( WalkModel( model, step, *record, tasks.Lock() ) );
				__atomic_add_fetch( counter, 1, __ATOMIC_SEQ_CST );
			} );
		} ) );
		geometry = met.load();
	} else {
		VProgressInterface own;
		geometry = WalkModel( model, step, own, VStrongRef<VTaskMan>() );
	}
	if ( geometry ) {
		model->MarkModified();
		KeepEdited( model );
	}
}

// ---------------------------------------------------------------------------------------------
// delete

// One step: every object goes back under its former parent with one Undo. The tree and the view
// follow through the model's events.
void VComplexObjEditorPane::OnComplexObj_Delete( wxCommandEvent & ) {
	if ( !tree ) {
		return;
	}
	const VStrongRef<VComplexObj> model = tree->GetSelectedComplexObj();
	const VObjList objects = tree->GetSelectedObjs();
	if ( !model.IsValid() || objects.GetCount() == 0 ) {
		return;
	}
	if ( !VAskBeforeDestroying( "Are you sure you want to delete the selected basic objects?" ) ) {
		return;
	}
	const VStrongRef<VTaskPairList> step = RemoveObjsAsStep( objects, VStrongRef<VBasicObj>( model ) );
	if ( !step.IsValid() ) {
		return;
	}
	model->MarkTransformDirty();
	if ( step->GetCount() != 0 ) {
		model->AddObjectTask( step );
	}
}

} // namespace VGE
