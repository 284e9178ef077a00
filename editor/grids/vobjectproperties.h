#pragma once
// The property grids of the map and complex-object editors. VBasicObjectsProperties shows the
// selected scene objects through one property group, chosen from the most specific kind that
// every selected object shares; VComplexObjectsProperties shows the complex object being edited.
//
// A group's children show the first selected object's values; an edit reaches every selected
// object of the group's class at once and becomes one step in the owners' undo lists (the world
// map's and the complex object's). Groups derive from one another along the scene class tree,
// so a group shows its base groups' rows first. Building or refreshing a group never writes to
// an object: only user edits (which the value properties report to ChildChanged) do.
//
// The grid follows what it shows: after the first shown object posts a change, flag or name
// event, or after an owner's undo list moved (undo, redo, an edit made elsewhere), the group
// reads its values again at the next idle time. A text row whose editor the user is in is left
// alone until the user leaves it, except for an undo list that moved; a row holding typed text
// is left alone always.
#include <cstdint>

#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>

#include "app/vwxstring.h"
#include "editor/grids/vcustomproperties.h"
#include "editor/grids/vgridstep.h"
#include "editor/shell/veditorsubwnd.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/scene/vbasicobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vworldmap.h"
#include "vcore/containers/vlist.h"
#include "vcore/tasks/vundoredotasklist.h"

namespace VGE {

using VObjectList = VList<VStrongRef<VBasicObj>>;

// What a group edits: the owners whose undo lists receive its steps, and the selected objects.
class wxVBasicObjContainer;

// clang-format off
struct VObjectSelection {
	VWeakRef<VWorldMap>		worldMap;
	VWeakRef<VComplexObj>	complexObj;
	VObjectList				objects;
};
// clang-format on

// Kind bits of the scene classes; a class's mask is its base's mask plus its own bit.
enum VObjectKind : uint32_t {
	ObjectKind_Basic = 0x2,
	ObjectKind_Camera = 0x4,
	ObjectKind_Transform = 0x8,
	ObjectKind_Bone = 0x10,
	ObjectKind_Geometry = 0x20,
	ObjectKind_MGeometry = 0x40,
	ObjectKind_PathfindingGeometry = 0x80,
	ObjectKind_ParticleGeometry = 0x100,
	ObjectKind_Layer = 0x200,
	ObjectKind_Complex = 0x400,
	ObjectKind_Ref = 0x800,
	ObjectKind_Light = 0x1000,
	ObjectKind_AmbientLight = 0x2000,
	ObjectKind_DirectionalLight = 0x4000,
	ObjectKind_OmniLight = 0x8000,
	ObjectKind_SpotLight = 0x10000,
	ObjectKind_WorldMap = 0x20000
};

// clang-format off
uint32_t					VObjectKindMask( const VStrongRef<VBasicObj> &object ); // by exact class; 0 for an empty reference
// clang-format on

// Builds the group of one caption for a selection; its name is wxPG_LABEL.
using VObjectGroupFactory = wxPGProperty *(*)( const wxString &caption, const VObjectSelection &selection );

// The group table: one row per kind bit, tested in a fixed order (cameras, the four light kinds
// from the most derived, references, lights, layers, the geometry kinds from the most derived,
// bones, transforms, world maps, basic objects). A row whose group is not registered is passed
// over, so the next row that holds shows its base group.
// clang-format off
struct VObjectGroupRow {
	uint32_t				bit;
	const char *			caption;
	VObjectGroupFactory		factory;
};
void						VRegisterObjectGroup( uint32_t bit, VObjectGroupFactory factory );
const VObjectGroupRow *		VFindObjectGroup( uint32_t mask );  // the first registered row whose bit the mask holds; null for none
void						VRegisterObjectGroups();              // every group of the editor; once, before the first grid

// Shows and enables a property, or hides and disables it; outside a grid only its flags change.
void						ShowProperty( wxPGProperty *property, bool show );

// A material as "<pack path>#<material name>".
wxString					MakeMaterialText( const VStrongRef<VATDataPack> &pack, const VStrongRef<VMaterialObj> &material );
wxString					MaterialTextOf( const VStrongRef<VBasicObj> &object ); // "" for no material or another class
// Splits "<pack path>#<name>" at its first '#'; false (with the reason) for a text that names no
// material below "/data/". The empty text is valid and names none.
bool						SplitMaterialText( const wxString &text, wxString &packPath, wxString &name, wxString &reason );

// ---------------------------------------------------------------------------------------------

class VBasicObjectsProperties : public VPropertyGrid, public VEditorSubWnd {
public:
							VBasicObjectsProperties( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id );
							~VBasicObjectsProperties() override;

	// Replaces the content with one group for the objects; the owners receive the edits' steps.
	// Called while the grid commits an edit, it takes effect at the next idle time.
	void					SetObjects( VWeakRef<VWorldMap> worldMap, VWeakRef<VComplexObj> complexObj, const VObjectList &objects );
	wxPGProperty *			GetGroup() const;                      // the shown group, or null
	void					RefreshGroup();                        // reads every row again from the first object
	bool					IsUserEditing() const;                 // a row's editor has the focus or typed text

	// clang-format on
	void RefreshLater() { refreshWanted = true; } // a row was left alone: read it again at the next idle time

	// Set by a group while it applies an edit: the grid is inside a commit then.
	void BeginApply() { ++applying; }
	void EndApply() { --applying; }

	// clang-format off
	// Records a group's edit as one step in its owners' undo lists (see VGridStep).
	void					RecordEdit( const wxVBasicObjContainer &group, const VStrongRef<VTaskPairList> &pairs, bool inComplexObj );

	// A row's browse button opens a picker over the grid's world (constructed from the editor
	// frame, the world and the grid) and, on OK, hands it to chosen. While the picker runs, the
	// grid neither reads its rows again nor replaces them: the row whose button opened it, and
	// the button itself, stay alive until the toolkit's handling of the press has returned.
	template <class Picker, class Chosen>
	static bool				BrowseFromRow( wxPGProperty &row, wxPropertyGrid *grid, wxEvent &event, Chosen &&chosen );

protected:
	void					DoShowPropertyError( wxPGProperty *property, const wxString &message ) override; // a message box

private:
	bool					IsCommitting() const;
	int						ShowPicker( wxDialog &picker );        // the modal answer, run as a commit
	void					ShowPending();                          // the objects a commit held back, once it is over
	void					ShowObjects( const VObjectSelection &selection );
	void					FollowFirstObject( const VObjectList &objects );
	bool					OwnersMoved();                          // and remembers where they stand now

	void					OnIdle( wxIdleEvent &event );

	VWeakRef<VWorldMap>		shownMap;
	VWeakRef<VComplexObj>	shownComplex;
	uint64_t				mapSteps[2] = { 0, 0 };                 // undo and redo counts last seen
	uint64_t				complexSteps[2] = { 0, 0 };
	bool					refreshWanted = false;
	bool					followingHistory = false;               // the refresh shows an undo, a redo or a new step
	int						applying = 0;
	bool					pendingPosted = false;
	VGridStep				step;
	bool					hasPending = false;
	VObjectSelection		pending;
};
// clang-format on

template <class Picker, class Chosen>
bool VBasicObjectsProperties::BrowseFromRow( wxPGProperty &row, wxPropertyGrid *grid, wxEvent &event, Chosen &&chosen ) {
	VBasicObjectsProperties *objectGrid = dynamic_cast<VBasicObjectsProperties *>( row.GetGrid() );
	if ( objectGrid == nullptr || grid == nullptr || !grid->IsMainButtonEvent( event ) ) {
		return false;
	}
	const VStrongRef<VWorld> world = objectGrid->GetWorld();
	if ( !world.IsValid() ) {
		return false;
	}
	Picker picker( objectGrid->GetEditorFrame(), world, objectGrid );
	if ( objectGrid->ShowPicker( picker ) != wxID_OK ) {
		return false;
	}
	chosen( picker );
	return true;
}

// clang-format off
class VComplexObjectsProperties : public VPropertyGrid, public VEditorSubWnd {
public:
	static constexpr wxWindowID WindowId = 6051;

							VComplexObjectsProperties( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent );
							~VComplexObjectsProperties() override;

	void					SetObjects( const VObjectList &objects );

private:
	VObjectList				shown;
};

// The complex-object group: the registry path of the first complex object, read-only.
class wxVComplexObjectsProperty : public wxPGProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVComplexObjectsProperty );
public:
	static constexpr const char *PathLabel = "Path";

							wxVComplexObjectsProperty( const wxString &label = wxPG_LABEL, const VObjectList &objects = VObjectList() );

	wxVariant				ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const override;
	void					RefreshChildren() override;

private:
	VObjectList				objects;
};
// clang-format on

} // namespace VGE
