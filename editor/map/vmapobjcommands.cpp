#include "editor/map/vmapobjcommands.h"
#include "editor/map/vmapeditorpane.h"

#include <utility>

#include <wx/utils.h>

#include "app/vmodalseam.h"
#include "editor/map/vmeshsimplificationdialog.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vprogressdialog.h"
#include "editor/trees/vrefobjectstreewnd.h"
#include "engine/geometry/vparticlegeometryobj.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vrefobj.h"
#include "engine/scene/vspotlightobj.h"
#include "engine/scene/vworldmap.h"
#include "vcore/delegates/vbinder.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlog.h"
#include "vcore/tasks/vtaskman.h"

namespace VGE {

namespace {

// clang-format off
struct MenuRow {
	int						id;
	const char *			label;
};
// clang-format on

constexpr MenuRow kNewRows[] = {
	{ VEditorId::kNewLayer, "&Layer" },
	{ VEditorId::kNewCamera, "&Camera" },
};
constexpr MenuRow kLightRows[] = {
	{ VEditorId::kNewAmbientLight, "&Ambient" },
	{ VEditorId::kNewDirectionalLight, "&Directional" },
	{ VEditorId::kNewOmniLight, "&Omni" },
	{ VEditorId::kNewSpotLight, "&Spot" },
};
constexpr MenuRow kGeometryRows[] = {
	{ VEditorId::kNewParticleSystem, "Particle &System" },
	{ VEditorId::kNewPathfindingMesh, "&Pathfinding Mesh" },
};

template <size_t N>
void AppendRows( wxMenu &menu, const MenuRow ( &rows )[N] ) {
	for ( const MenuRow &row : rows ) {
		menu.Append( row.id, row.label, wxString(), wxITEM_NORMAL );
	}
}

wxMenu *BuildNewMenu() {
	wxMenu *lights = new wxMenu();
	AppendRows( *lights, kLightRows );
	wxMenu *added = new wxMenu();
	AppendRows( *added, kNewRows );
	added->Append( wxID_ANY, "Light", lights, wxString() );
	AppendRows( *added, kGeometryRows );
	return added;
}

// A reference object's children are rebuilt from its complex object and never saved, so a new
// object goes beside the reference object instead: below the nearest own layer above it, else
// the map.
VStrongRef<VBasicObj> NewObjParent( VRefObjectsTreeWnd &tree, const VStrongRef<VWorldMap> &map ) {
	VStrongRef<VBasicObj> parent( tree.GetSelectedLayer() );
	bool pastReference = false;
	while ( parent.IsValid() && parent.GetCounts() != map.GetCounts() ) {
		if ( parent->GetClassId() == VRefObj::ClassId() ) {
			pastReference = true;
		} else if ( !pastReference || VStrongRef<VLayerObj>( parent ).IsValid() ) {
			return parent;
		}
		parent = parent->GetParentObj();
	}
	return VStrongRef<VBasicObj>( map );
}

} // namespace

// ---------------------------------------------------------------------------------------------
// the object menu

// The class tests are exact: a class derived from a camera or a pathfinding object gets no
// item of theirs.
wxMenu *BuildMapObjMenu( VRefObjectsTreeWnd *tree ) {
	wxMenu *menu = new wxMenu();
	menu->AppendSeparator();
	const VStrongRef<VComplexObj> source = tree != nullptr ? tree->GetSelectedSourceObj() : VStrongRef<VComplexObj>();
	const VStrongRef<VBasicObj> selected = tree != nullptr ? tree->GetSelectedObj() : VStrongRef<VBasicObj>();
	const uint64_t classId = selected.IsValid() ? selected->GetClassId() : 0;
	if ( !source.IsValid() && selected.IsValid() && classId != VRefObj::ClassId() ) {
		menu->Append( wxID_ANY, "&New", BuildNewMenu(), wxString() );
	}
	if ( selected.IsValid() && classId == VCameraObj::ClassId() ) {
		menu->Append( VEditorId::kSetActiveCamera, "&Set Active Camera", wxString(), wxITEM_NORMAL );
	}
	if ( selected.IsValid() && classId == VPathfindingGeometryObj::ClassId() ) {
		menu->Append( VEditorId::kUpdatePathfindingMesh, "&Update Pathfinding Mesh", wxString(), wxITEM_NORMAL );
		menu->Append( VEditorId::kSimplifyPathfindingMesh, "&Simplify Pathfinding Mesh", wxString(), wxITEM_NORMAL );
	}
	menu->Append( VEditorId::kDeleteObject, "&Delete", wxString(), wxITEM_NORMAL );
	menu->AppendSeparator();
	return menu;
}

void PopupMapObjMenu( wxWindow &window, wxMenu &menu ) {
	VPopupMenu( window, menu, window.ScreenToClient( wxGetMousePosition() ) );
}

// ---------------------------------------------------------------------------------------------
// new objects and the active camera

// The object is already in the scene: the step's redo is recorded, not run.
VStrongRef<VBasicObj> NewMapObj( VRefObjectsTreeWnd *tree, const VString &defaultName, uint64_t classId ) {
	if ( tree == nullptr ) {
		return VStrongRef<VBasicObj>();
	}
	const VStrongRef<VWorldMap> map = tree->GetWorldMap();
	if ( !map.IsValid() ) {
		return VStrongRef<VBasicObj>();
	}
	const VStrongRef<VBasicObj> parent = NewObjParent( *tree, map );
	const VStrongRef<VBasicObj> object = parent->CreateChildObj( defaultName, classId );
	if ( !object.IsValid() ) {
		VLOG( 3, "Failed to create new object." );
		return object;
	}
	const VWeakRef<VBasicObj> target( parent );
	map->AddTask( VDelegate<>( VBindWeak( &VBasicObj::RemoveChildObj, target, object ) ),
		VDelegate<>( VBindWeak( &VBasicObj::AddChildObj, target, object ) ) );
	return object;
}

// Both halves hold the map and their camera weakly; a camera gone by then is the map's to
// replace. Choosing the camera that is already active changes nothing and records nothing.
bool SetActiveMapCamera( VRefObjectsTreeWnd *tree ) {
	if ( tree == nullptr ) {
		return false;
	}
	const VStrongRef<VWorldMap> map = tree->GetWorldMap();
	if ( !map.IsValid() ) {
		return false;
	}
	const VStrongRef<VCameraObj> camera( tree->GetSelectedObj() );
	if ( !camera.IsValid() ) {
		return false;
	}
	const VStrongRef<VCameraObj> previous = map->GetActiveCamera();
	if ( previous.GetCounts() == camera.GetCounts() ) {
		return false;
	}
	const VWeakRef<VWorldMap> target( map );
	const VDelegate<> choose( VBindWeak( &VWorldMap::SetActiveCamera, target, VWeakRef<VCameraObj>( camera ) ) );
	const VDelegate<> restore( VBindWeak( &VWorldMap::SetActiveCamera, target, VWeakRef<VCameraObj>( previous ) ) );
	choose();
	map->AddTask( restore, choose );
	return true;
}

// ---------------------------------------------------------------------------------------------
// delete

// Undo puts every object back at its place among its siblings, so a map saved after the undo
// is the map saved before the delete. An object without a parent is taken from the map; the map
// itself is the scene's root and is never removed.
bool DeleteMapObjs( VRefObjectsTreeWnd *tree ) {
	if ( tree == nullptr ) {
		return false;
	}
	const VStrongRef<VWorldMap> map = tree->GetWorldMap();
	if ( !map.IsValid() ) {
		return false;
	}
	VObjList objects = tree->GetSelectedOwnObjs();
	objects.Remove( VStrongRef<VBasicObj>( map ) );
	if ( objects.GetCount() == 0 ) {
		return false;
	}
	if ( !VAskBeforeDestroying( "Are you sure you want to delete the selected basic objects?" ) ) {
		return false;
	}
	const VStrongRef<VTaskPairList> step = RemoveObjsAsStep( objects, VStrongRef<VBasicObj>( map ) );
	if ( !step.IsValid() ) {
		return false;
	}
	if ( step->GetCount() == 0 ) {
		return false;
	}
	map->AddObjectTask( step );
	return true;
}

// ---------------------------------------------------------------------------------------------
// the pathfinding mesh commands

VPathfindingMeshSettings PathfindingMeshSettings(
	VPathfindingMeshCommand command, uint32_t options, float weldFrom, float weldStep, float weldTo, float errorAngle, float maxAngle ) {
	VPathfindingMeshSettings settings;
	if ( command == VPathfindingMeshCommand::Update ) {
		settings.updateFlags =
			( options & VMeshSimplificationDialog::RemoveNonWalkable ) != 0 ? VPathfindingNodeMap::BuildWalkableOnly : 0u;
		settings.simplifyFlags = options & VMeshSimplificationDialog::EdgeCollapse;
	} else {
		settings.simplifyFlags = options & 0xFu;
	}
	settings.weldFrom = weldFrom;
	settings.weldStep = weldStep;
	settings.weldTo = weldTo;
	settings.errorAngle = errorAngle;
	settings.maxAngle = maxAngle;
	return settings;
}

namespace {

// The object goes before the counter: once the counter is raised the command may return, and
// the object's last reference must not be dropped on a worker after that.
void FinishTask( int32_t *done, VStrongRef<VPathfindingGeometryObj> &object ) {
	object.Release();
	if ( done != nullptr ) {
		__atomic_add_fetch( done, 1, __ATOMIC_SEQ_CST );
	}
}

} // namespace

// Each task writes its records itself, so that the log names the task.
void OnMapObj_UpdatePathfindingMesh_Task(
	int32_t *done, VProgressInterface *progress, VStrongRef<VPathfindingGeometryObj> object, VPathfindingMeshSettings settings ) {
	if ( object.IsValid() ) {
		VLOG( 1, "UpdatePathfindingMesh Start!" );
		const uint64_t start = GetMonotonicMilliseconds();
		object->UpdatePathfindingMesh( progress, settings.updateFlags, settings.maxAngle );
		VLOG( 1, "UpdatePathfindingMesh process time %llu", static_cast<unsigned long long>( GetMonotonicMilliseconds() - start ) );
		VLOG( 1, "SimplifyPathfindingMesh Start!" );
		const uint64_t simplifyStart = GetMonotonicMilliseconds();
		object->SimplifyPathfindingMesh(
			settings.simplifyFlags, settings.weldFrom, settings.weldStep, settings.weldTo, settings.errorAngle, settings.maxAngle );
		VLOG(
			1, "SimplifyPathfindingMesh process time %llu", static_cast<unsigned long long>( GetMonotonicMilliseconds() - simplifyStart ) );
	}
	FinishTask( done, object );
}

void OnMapObj_SimplifyPathfindingMesh_Task(
	int32_t *done, VProgressInterface *, VStrongRef<VPathfindingGeometryObj> object, VPathfindingMeshSettings settings ) {
	if ( object.IsValid() ) {
		VLOG( 1, "SimplifyPathfindingMesh Start!" );
		const uint64_t start = GetMonotonicMilliseconds();
		object->SimplifyPathfindingMesh(
			settings.simplifyFlags, settings.weldFrom, settings.weldStep, settings.weldTo, settings.errorAngle, settings.maxAngle );
		VLOG( 1, "SimplifyPathfindingMesh process time %llu", static_cast<unsigned long long>( GetMonotonicMilliseconds() - start ) );
	}
	FinishTask( done, object );
}

// The counter lives on this stack, which the progress dialog keeps until the task has raised
// it. The map is marked changed whether or not the user cancelled: a cancelled update still
// writes the mesh of the sources it finished.
bool RunPathfindingMeshCommand(
	VRefObjectsTreeWnd *tree, wxWindow *parent, const VStrongRef<VWorld> &world, VPathfindingMeshCommand command ) {
	if ( tree == nullptr ) {
		return false;
	}
	VStrongRef<VPathfindingGeometryObj> object( tree->GetSelectedObj() );
	if ( !object.IsValid() ) {
		return false;
	}
	const VStrongRef<VWorldMap> map = tree->GetWorldMap();
	VPathfindingMeshSettings settings;
	{
		VMeshSimplificationDialog dialog( parent );
		if ( VShowModal( dialog ) != wxID_OK ) {
			return false;
		}
		settings = PathfindingMeshSettings(
			command, dialog.flags, dialog.weldFrom, dialog.weldStep, dialog.weldTo, dialog.errorAngle, dialog.maxAngle );
	}
	const bool update = command == VPathfindingMeshCommand::Update;
	const auto task = update ? &OnMapObj_UpdatePathfindingMesh_Task : &OnMapObj_SimplifyPathfindingMesh_Task;
	if ( world.IsValid() ) {
		const wxString title = update ? "Pathfinding Mesh Update" : "Pathfinding Mesh simplification";
		// the task holds the only reference to the object from here on
		VProgressDialog::RunTask( title, parent, world, VProgressDialog::TaskMaker( [&]( VProgressInterface *progress, int32_t *counter ) {
			return VTask( [task, counter, progress, object = std::move( object ), settings]() mutable {
				task( counter, progress, std::move( object ), settings );
			} );
		} ) );
	} else {
		task( nullptr, nullptr, std::move( object ), settings );
	}
	if ( map.IsValid() ) {
		map->MarkModified();
	}
	return true;
}

// ---------------------------------------------------------------------------------------------
// the map pane's handlers: thin calls over the commands above, on the pane's scene tree

// The menu items and the tree's keys (Ctrl+Insert, Ctrl+Delete) reach the pane as command events.
void VMapEditorPane::ConnectObjectCommands() {
	Bind( wxEVT_MENU, &VMapEditorPane::OnMapObj_NewLayer, this, VEditorId::kNewLayer );
	Bind( wxEVT_MENU, &VMapEditorPane::OnMapObj_NewCamera, this, VEditorId::kNewCamera );
	Bind( wxEVT_MENU, &VMapEditorPane::OnMapObj_SetActiveCamera, this, VEditorId::kSetActiveCamera );
	Bind( wxEVT_MENU, &VMapEditorPane::OnMapObj_NewAmbientLight, this, VEditorId::kNewAmbientLight );
	Bind( wxEVT_MENU, &VMapEditorPane::OnMapObj_NewDirectionalLight, this, VEditorId::kNewDirectionalLight );
	Bind( wxEVT_MENU, &VMapEditorPane::OnMapObj_NewOmniLight, this, VEditorId::kNewOmniLight );
	Bind( wxEVT_MENU, &VMapEditorPane::OnMapObj_NewSpotLight, this, VEditorId::kNewSpotLight );
	Bind( wxEVT_MENU, &VMapEditorPane::OnMapObj_NewParticleSystem, this, VEditorId::kNewParticleSystem );
	Bind( wxEVT_MENU, &VMapEditorPane::OnMapObj_NewPathfindingMesh, this, VEditorId::kNewPathfindingMesh );
	Bind( wxEVT_MENU, &VMapEditorPane::OnMapObj_UpdatePathfindingMesh, this, VEditorId::kUpdatePathfindingMesh );
	Bind( wxEVT_MENU, &VMapEditorPane::OnMapObj_SimplifyPathfindingMesh, this, VEditorId::kSimplifyPathfindingMesh );
	Bind( wxEVT_MENU, &VMapEditorPane::OnMapObj_Delete, this, VEditorId::kDeleteObject );
}

// The pane keeps the menu until the next request or its own end.
void VMapEditorPane::OnMapObjContextMenu( wxCommandEvent & ) {
	objectMenu.Reset( BuildMapObjMenu( mapObjectsTree.get() ) );
	PopupMapObjMenu( *this, *objectMenu );
}

// Under a closed parent the new item would show nothing of itself but the tab's "*".
void VMapEditorPane::ShowNewObject( const VStrongRef<VBasicObj> &object ) {
	const VStrongRef<VWorld> world = GetWorld();
	if ( VRefObjectsTreeWnd *tree = mapObjectsTree.get(); tree != nullptr && world.IsValid() && object.IsValid() ) {
		tree->ShowNewItemOnceAnnounced( *world, VWeakRef<VBasicObj>( object ) );
	}
}

void VMapEditorPane::OnMapObj_NewLayer( wxCommandEvent & ) {
	OnNewObject<VLayerObj>( VString( "Layer" ) );
}

void VMapEditorPane::OnMapObj_NewCamera( wxCommandEvent & ) {
	OnNewObject<VCameraObj>( VString( "Camera" ) );
}

void VMapEditorPane::OnMapObj_NewAmbientLight( wxCommandEvent & ) {
	OnNewObject<VAmbientLightObj>( VString( "Ambient Light" ) );
}

void VMapEditorPane::OnMapObj_NewDirectionalLight( wxCommandEvent & ) {
	OnNewObject<VDirectionalLightObj>( VString( "Directional Light" ) );
}

void VMapEditorPane::OnMapObj_NewOmniLight( wxCommandEvent & ) {
	OnNewObject<VOmniLightObj>( VString( "Omni Light" ) );
}

void VMapEditorPane::OnMapObj_NewSpotLight( wxCommandEvent & ) {
	OnNewObject<VSpotLightObj>( VString( "Spot Light" ) );
}

void VMapEditorPane::OnMapObj_NewParticleSystem( wxCommandEvent & ) {
	OnNewObject<VParticleGeometryObj>( VString( "Particle System" ) );
}

void VMapEditorPane::OnMapObj_NewPathfindingMesh( wxCommandEvent & ) {
	OnNewObject<VPathfindingGeometryObj>( VString( "Pathfinding Mesh" ) );
}

void VMapEditorPane::OnMapObj_SetActiveCamera( wxCommandEvent & ) {
	SetActiveMapCamera( mapObjectsTree.get() );
}

void VMapEditorPane::OnMapObj_Delete( wxCommandEvent & ) {
	DeleteMapObjs( mapObjectsTree.get() );
}

// Without the world the command still runs, at once on this thread.
void VMapEditorPane::OnMapObj_UpdatePathfindingMesh( wxCommandEvent & ) {
	RunPathfindingMeshCommand( mapObjectsTree.get(), this, GetWorld(), VPathfindingMeshCommand::Update );
}

void VMapEditorPane::OnMapObj_SimplifyPathfindingMesh( wxCommandEvent & ) {
	RunPathfindingMeshCommand( mapObjectsTree.get(), this, GetWorld(), VPathfindingMeshCommand::Simplify );
}

} // namespace VGE
