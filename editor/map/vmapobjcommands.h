#pragma once
// The map editor's scene commands, worked on the scene tree of the shown map: the tree's object
// menu, new objects of eight kinds below the selected layer, the map's active camera, delete,
// and the rebuild and thinning of a pathfinding object's navigation mesh. The map pane calls
// these from its command handlers; they need nothing of the pane but a window to parent
// dialogs and the editor's world.
//
// Each creation, camera change and delete is one step of the shown map's undo list, made of
// binders that hold their target weakly and the moved object strongly: the step keeps a removed
// object alive until the lists are cleared, and does nothing once its target is gone. The step
// is recorded after the command has carried the change out itself. The mesh commands record no
// step; they mark the map changed instead, so that the rebuilt mesh is not lost at exit.
//
// The mesh commands run as one task on the world's worker queue while a progress dialog keeps
// the editor responsive and offers the cancel; with the world gone the task runs at once on
// the main thread. Main thread only, except for the two tasks.
#include <cstdint>

#include <wx/menu.h>
#include <wx/window.h>

#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/scene/vbasicobj.h"
#include "engine/world/vworld.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/tasks/vprogressinterface.h"

namespace VGE {

class VRefObjectsTreeWnd;

// What a mesh command hands to its task, derived from the mesh simplification dialog.
// clang-format off
struct VPathfindingMeshSettings {
	uint32_t				updateFlags = 0;         // the update's build flags (walkable triangles only: 0x2)
	uint32_t				simplifyFlags = 0;       // the simplification's option bits
	float					weldFrom = 0.0f;
	float					weldStep = 0.0f;
	float					weldTo = 0.0f;
	float					errorAngle = 0.0f;       // radians
	float					maxAngle = 0.0f;         // radians
};
// clang-format on

enum class VPathfindingMeshCommand {
	Update,
	Simplify
};

// The object menu of the tree's selection: separator, "&New" (for an own object that is no
// reference object), "&Set Active Camera" (a camera), the two mesh commands (a pathfinding
// object), "&Delete", separator. A null tree gives the separators and "&Delete". The caller owns it.
// clang-format off
wxMenu *					BuildMapObjMenu( VRefObjectsTreeWnd *tree );
// Pops the menu up on the window at the mouse pointer.
void						PopupMapObjMenu( wxWindow &window, wxMenu &menu );

// Creates an object of the class below the selected layer (else the map) with the default name,
// made unique among its siblings, and records the creation. The new object; empty when nothing
// was made (a level-3 line when the factory made nothing).
VStrongRef<VBasicObj>		NewMapObj( VRefObjectsTreeWnd *tree, const VString &defaultName, uint64_t classId );
// clang-format on
template <class T>
VStrongRef<VBasicObj> NewMapObj( VRefObjectsTreeWnd *tree, const VString &defaultName ) {
	return NewMapObj( tree, defaultName, T::ClassId() );
}

// Makes the selected camera the map's active camera and records the change; false when the
// selection is no camera (or there is no map).
// clang-format off
bool						SetActiveMapCamera( VRefObjectsTreeWnd *tree );

// Asks, then removes the map's own selected objects as one step; false when nothing was deleted.
// The map itself is never removed.
bool						DeleteMapObjs( VRefObjectsTreeWnd *tree );

// The settings dialog, then the task under the progress dialog (or at once without a world);
// false when the selection is no pathfinding object or the dialog was cancelled.
bool						RunPathfindingMeshCommand( VRefObjectsTreeWnd *tree, wxWindow *parent, const VStrongRef<VWorld> &world,
													   VPathfindingMeshCommand command );
VPathfindingMeshSettings	PathfindingMeshSettings( VPathfindingMeshCommand command, uint32_t options, float weldFrom, float weldStep,
													 float weldTo, float errorAngle, float maxAngle );

// The two tasks. Either counter may be null; when set it is raised atomically as the last step,
// which is the waiting command's only sign that the task has ended. The update reads the cancel
// request through the progress record (null: none); the simplification ignores it.
void						OnMapObj_UpdatePathfindingMesh_Task( int32_t *done, VProgressInterface *progress,
																 VStrongRef<VPathfindingGeometryObj> object, VPathfindingMeshSettings settings );
void						OnMapObj_SimplifyPathfindingMesh_Task( int32_t *done, VProgressInterface *progress,
																   VStrongRef<VPathfindingGeometryObj> object, VPathfindingMeshSettings settings );
// clang-format on

} // namespace VGE
