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
// reads its values again at the next idle time; the row whose editor the user is in is left
// alone until the user leaves it.
#include <cstdint>

#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>

#include "app/vwxstring.h"
#include "editor/vcustomproperties.h"
#include "editor/veditorsubwnd.h"
#include "editor/vgridstep.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/scene/vbasicobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vworldmap.h"
#include "vcore/vlist.h"
#include "vcore/vundoredotasklist.h"

namespace VGE {

using VObjectList = VList<VStrongRef<VBasicObj>>;

// What a group edits: the owners whose undo lists receive its steps, and the selected objects.
class wxVBasicObjContainer;

struct VObjectSelection {
	VWeakRef<VWorldMap>		worldMap;
	VWeakRef<VComplexObj>	complexObj;
	VObjectList				objects;
};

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

uint32_t					VObjectKindMask( const VStrongRef<VBasicObj> &object ); // by exact class; 0 for an empty reference

// Builds the group of one caption for a selection; its name is wxPG_LABEL.
using VObjectGroupFactory = wxPGProperty *( * )( const wxString &caption, const VObjectSelection &selection );

// The group table: one row per kind bit, tested in a fixed order (cameras, the four light kinds
// from the most derived, references, lights, layers, the geometry kinds from the most derived,
// bones, transforms, world maps, basic objects). A row whose group is not registered is passed
// over, so the next row that holds shows its base group.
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

class VBasicObjectsProperties : public wxPropertyGrid, public VEditorSubWnd {
public:
							VBasicObjectsProperties( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id );
							~VBasicObjectsProperties() override;

	// Replaces the content with one group for the objects; the owners receive the edits' steps.
	// Called while the grid commits an edit, it takes effect at the next idle time.
	void					SetObjects( VWeakRef<VWorldMap> worldMap, VWeakRef<VComplexObj> complexObj, const VObjectList &objects );
	wxPGProperty *			GetGroup() const;                      // the shown group, or null
	void					RefreshGroup();                        // reads every row again from the first object
	bool					IsUserEditing() const;                 // a row's editor has the focus or typed text
	void					RefreshLater() { refreshWanted = true; } // a row was left alone: read it again at the next idle time

	// Set by a group while it applies an edit: the grid is inside a commit then.
	void					BeginApply() { ++applying; }
	void					EndApply() { --applying; }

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
	int						applying = 0;
	bool					pendingPosted = false;
	VGridStep				step;
	bool					hasPending = false;
	VObjectSelection		pending;
};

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

class VComplexObjectsProperties : public wxPropertyGrid, public VEditorSubWnd {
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

// ---------------------------------------------------------------------------------------------
// The owners and the selection of a group (and of any value that applies edits itself).

class wxVBasicObjContainer {
public:
	explicit				wxVBasicObjContainer( const VObjectSelection &selection );
	virtual					~wxVBasicObjContainer();

	virtual wxPropertyGrid *	GetGrid() const = 0;                 // the grid that shows the property, or null

	const VObjectList &		GetObjects() const { return objects; }
	const VWeakRef<VWorldMap> &GetWorldMapRef() const { return worldMap; }
	const VWeakRef<VComplexObj> &GetComplexObjRef() const { return complexObj; }

	// One step of every pair in the list, in each live owner's undo list; nothing for no pair.
	void					RecordStep( const VStrongRef<VTaskPairList> &pairs, bool inComplexObj = true ) const;

protected:
	VWeakRef<VWorldMap>		worldMap;
	VWeakRef<VComplexObj>	complexObj;
	VObjectList				objects;
};

// Root of the groups: the flags and the name of every scene object.
class wxVBasicObjectsProperty : public wxPGProperty, public wxVBasicObjContainer {
	wxDECLARE_DYNAMIC_CLASS( wxVBasicObjectsProperty );
public:
	static constexpr const char *OrthographicLabel = "Orthographic";
	static constexpr const char *DiscardPositionLabel = "Discard Parent Position";
	static constexpr const char *DiscardRotationLabel = "Discard Parent Rotation";
	static constexpr const char *DiscardScaleLabel = "Discard Parent Scale";
	static constexpr const char *NameLabel = "Name";

							wxVBasicObjectsProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
													 const VObjectSelection &selection = VObjectSelection() );

	wxPropertyGrid *		GetGrid() const override { return wxPGProperty::GetGrid(); }

	// Applies the edit of a child to the selection as one step, then passes the change up.
	wxVariant				ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const final;
	void					RefreshChildren() override;

	// The flag applier: objects whose bits differ from the value change, each as one pair.
	static void				ApplyBasicFlags( VTaskPairList &pairs, const VObjectList &objects, uint32_t mask, bool value );

protected:
	// Each level acts on its own children and hands any other name to its base level; true
	// when a level knew the name.
	virtual bool			ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const;
	virtual bool			RecordsInComplexObj() const { return true; }

	// Adds a child at the end with its label as name.
	wxPGProperty *			AddChild( wxPGProperty *child );
	// A child's shown value from the first object, unless the user is typing into that row.
	void					ShowValue( const char *name, const wxVariant &value );
	wxPGProperty *			Child( const char *name ) const;
	template <class T>
	VStrongRef<T>			First() const { return objects.GetCount() != 0 ? VStrongRef<T>( objects.GetFirst()->value ) : VStrongRef<T>(); }

private:
	mutable unsigned		childHint = 0;                          // where the next Child look-up starts
};

// The text with a browse button that opens the script picker; the transform objects hold no
// script, so it shows an empty text and changes nothing. It keeps the owners but no copy of the
// selection, which nothing of it reads (a thousand selected objects would cost a thousand list
// nodes at every selection change).
class wxVTransformObjectsGeneratorScriptProperty : public wxStringProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVTransformObjectsGeneratorScriptProperty );
public:
							wxVTransformObjectsGeneratorScriptProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
																		const VObjectSelection &selection = VObjectSelection() );

	void					OnSetValue() override;
	wxString				ValueToString( wxVariant &value, int argFlags = 0 ) const override;
	bool					OnEvent( wxPropertyGrid *grid, wxWindow *primary, wxEvent &event ) override;
	const wxPGEditor *		DoGetEditorClass() const override;

private:
	VWeakRef<VWorldMap>		worldMap;
	VWeakRef<VComplexObj>	complexObj;
};

// The 4x4 transform, the procedural script and the physics data of transform objects.
class wxVTransformObjectsProperty : public wxVBasicObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVTransformObjectsProperty );
public:
	static constexpr const char *TransformLabel = "Transform";
	static constexpr const char *ScriptLabel = "Procedural Script";
	static constexpr const char *PhysicsTypeLabel = "Physics Type";
	static constexpr const char *ConvexLabel = "Physics Is Convex";
	static constexpr const char *VolumeLabel = "Physics Volume";
	static constexpr const char *MassLabel = "Physics Mass";
	static constexpr const char *StaticFrictionLabel = "Physics Static Friction";
	static constexpr const char *DynamicFrictionLabel = "Physics Dynamic Friction";
	static constexpr const char *RestitutionLabel = "Physics Restitution";
	static constexpr const char *LinearVelocityLabel = "Physics Linear Velocity";
	static constexpr const char *AngularVelocityLabel = "Physics Angular Velocity";
	// The rows shown only while the physics type is not None.
	static constexpr const char *PhysicsDependentLabels[] = { ConvexLabel, VolumeLabel, MassLabel, StaticFrictionLabel,
															  DynamicFrictionLabel, RestitutionLabel, LinearVelocityLabel, AngularVelocityLabel };

							wxVTransformObjectsProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
														 const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;

private:
	void					ShowPhysicsRows( bool show ) const;
};

// The gravity of world maps; its steps go to the world map's undo list only.
class wxVWorldMapObjectsProperty : public wxVBasicObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVWorldMapObjectsProperty );
public:
	static constexpr const char *GravityLabel = "Physics Gravity";

							wxVWorldMapObjectsProperty( const wxString &label = wxPG_LABEL, const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;
	bool					RecordsInComplexObj() const override { return false; }
};

// The projection, viewer vectors and post-effect switches of cameras. A flag step also gives
// each camera back its own up direction on undo (the flag setters re-derive it).
class wxVCameraObjectsProperty : public wxVBasicObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVCameraObjectsProperty );
public:
	static constexpr const char *ExtendedMoveLabel = "Extended Move";
	static constexpr const char *OrthoViewLabel = "Ortho View";
	static constexpr const char *FovLabel = "FOV";
	static constexpr const char *NearLabel = "Near Distance";
	static constexpr const char *FarLabel = "Far Distance";
	static constexpr const char *EyeLabel = "Eye Position";
	static constexpr const char *DirectionLabel = "Direction";
	static constexpr const char *UpLabel = "Up Direction";
	static constexpr const char *DeferredLabel = "Deferred";
	static constexpr const char *SSAOLabel = "SSAO";
	static constexpr const char *DOFLabel = "DOF";
	static constexpr const char *DOFDistanceLabel = "DOF Distance";
	static constexpr const char *DOFFalloffLabel = "DOF Falloff";
	static constexpr const char *HDRLabel = "HDR";
	static constexpr const char *HDRThresholdLabel = "HDR Bright Threshold";
	static constexpr const char *HDROffsetLabel = "HDR Bright Offset";
	static constexpr const char *HDRMiddleGrayLabel = "HDR Middle Gray";
	static constexpr const char *HDRLumWhiteLabel = "HDR Lum White";
	static constexpr const char *HDRBloomLabel = "HDR Bloom Scale";
	static constexpr const char *DOFLabels[] = { DOFDistanceLabel, DOFFalloffLabel };
	static constexpr const char *HDRLabels[] = { HDRThresholdLabel, HDROffsetLabel, HDRMiddleGrayLabel, HDRLumWhiteLabel, HDRBloomLabel };

							wxVCameraObjectsProperty( const wxString &label = wxPG_LABEL, const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

	static void				ApplyCameraFlags( VTaskPairList &pairs, const VObjectList &objects, uint32_t bits, bool value );

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;
};

// Light groups, one level per light class; a plain light adds nothing to the transform group.
class wxVLightObjectsProperty : public wxVTransformObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVLightObjectsProperty );
public:
	using wxVTransformObjectsProperty::wxVTransformObjectsProperty;
};

class wxVAmbientLightObjectsProperty : public wxVLightObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVAmbientLightObjectsProperty );
public:
	static constexpr const char *AmbientLabel = "Ambient Color";

							wxVAmbientLightObjectsProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
															const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;
};

class wxVDirectionalLightObjectsProperty : public wxVAmbientLightObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVDirectionalLightObjectsProperty );
public:
	static constexpr const char *ShadowsLabel = "Casts Shadows";
	static constexpr const char *DiffuseLabel = "Diffuse Color";
	static constexpr const char *SpecularLabel = "Specular Color";

							wxVDirectionalLightObjectsProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
																const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

	static void				ApplyLightFlags( VTaskPairList &pairs, const VObjectList &objects, bool value );

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;
};

class wxVOmniLightObjectsProperty : public wxVDirectionalLightObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVOmniLightObjectsProperty );
public:
	static constexpr const char *AttenuationLabel = "Attenuation";
	static constexpr const char *RangeLabel = "Range";

							wxVOmniLightObjectsProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
														 const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;
};

class wxVSpotLightObjectsProperty : public wxVOmniLightObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVSpotLightObjectsProperty );
public:
	static constexpr const char *SpotPowerLabel = "Spot Power";

							wxVSpotLightObjectsProperty( const wxString &label = wxPG_LABEL, const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;
};

// Layers, references and bones show the transform group under their own captions.
class wxVLayerObjectsProperty : public wxVTransformObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVLayerObjectsProperty );
public:
	using wxVTransformObjectsProperty::wxVTransformObjectsProperty;
};

class wxVRefObjectsProperty : public wxVLayerObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVRefObjectsProperty );
public:
							wxVRefObjectsProperty( const wxString &label = wxPG_LABEL, const VObjectSelection &selection = VObjectSelection() );
};

class wxVBoneObjectsProperty : public wxVTransformObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVBoneObjectsProperty );
public:
							wxVBoneObjectsProperty( const wxString &label = wxPG_LABEL, const VObjectSelection &selection = VObjectSelection() );
};

// Drawing, shadow, billboard and pathfinding switches and the tessellation factor of geometry.
class wxVGeometryObjectsProperty : public wxVTransformObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVGeometryObjectsProperty );
public:
	static constexpr const char *BackfaceCullLabel = "Backface Cull";
	static constexpr const char *LightIBLabel = "Light IB";
	static constexpr const char *CastsShadowsLabel = "Casts Shadows";
	static constexpr const char *ReceivesShadowsLabel = "Receives Shadows";
	static constexpr const char *BillboardLabel = "Billboard";
	static constexpr const char *BillboardUpLabel = "Billboard Up";
	static constexpr const char *PathfindingRemoveLabel = "Pathfinding Remove";
	static constexpr const char *PathfindingRemoveBBLabel = "Pathfinding Remove BB";
	static constexpr const char *PathfindingIgnoreLabel = "Pathfinding Ignore";
	static constexpr const char *TessellationLabel = "Tessellation Factor";

							wxVGeometryObjectsProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
														const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

	static void				ApplyGeometryFlags( VTaskPairList &pairs, const VObjectList &objects, uint32_t bit, bool value );

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;
};

// The material of material geometry objects as "<pack path>#<material name>" with a browse
// button. A typed text is checked first: it must hold '#' and a pack path below "/data/" that
// does not climb out of it; the empty text removes the material. The edit is its own step.
class wxVGeometryObjectsMaterialsProperty : public wxVCheckedTextProperty, public wxVBasicObjContainer {
	wxDECLARE_DYNAMIC_CLASS( wxVGeometryObjectsMaterialsProperty );
public:
	static constexpr const char *MaterialLabel = "Material";

							wxVGeometryObjectsMaterialsProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
																 const VObjectSelection &selection = VObjectSelection() );
							~wxVGeometryObjectsMaterialsProperty() override;

	wxPropertyGrid *		GetGrid() const override { return wxPGProperty::GetGrid(); }
	bool					OnEvent( wxPropertyGrid *grid, wxWindow *primary, wxEvent &event ) override;

	// Gives every selected material geometry object the material, as one step.
	void					ApplyMaterial( const VStrongRef<VMaterialObj> &material );

protected:
	wxString				ShownText() const override;              // the first object's
	bool					IsChange( const wxString &text ) const override; // also any text on a mixed selection
	bool					CheckText( const wxString &text, wxString &reason ) const override;
	void					ApplyText( const wxString &text ) override;

private:
	bool					IsMixed() const;                         // the objects show different texts
};

class wxVMGeometryObjectsProperty : public wxVGeometryObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVMGeometryObjectsProperty );
public:
							wxVMGeometryObjectsProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
														 const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;
};

class wxVPathfindingGeometryObjectsProperty : public wxVMGeometryObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVPathfindingGeometryObjectsProperty );
public:
							wxVPathfindingGeometryObjectsProperty( const wxString &label = wxPG_LABEL, const VObjectSelection &selection = VObjectSelection() );
};

// The emitter's counts (at most MaxParticles), size, lives and speeds.
class wxVParticleGeometryObjectsProperty : public wxVMGeometryObjectsProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVParticleGeometryObjectsProperty );
public:
	static constexpr unsigned long MaxParticles = 1000000;
	static constexpr const char *CountLabel = "Nr. Particles";
	static constexpr const char *ActiveCountLabel = "Nr. Active Particles";
	static constexpr const char *SizeLabel = "Emitter Size";
	static constexpr const char *MinLifeLabel = "Min Life";
	static constexpr const char *MaxLifeLabel = "Max Life";
	static constexpr const char *MinSpeedLabel = "Min Speed";
	static constexpr const char *MaxSpeedLabel = "Max Speed";

							wxVParticleGeometryObjectsProperty( const wxString &label = wxPG_LABEL, const VObjectSelection &selection = VObjectSelection() );
	void					RefreshChildren() override;

protected:
	bool					ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const override;
};

} // namespace VGE
