// The two object grids, the kind masks and the group table.
#include "editor/grids/vobjectproperties.h"
#include "editor/grids/vcameraobjectsproperty.h"
#include "editor/grids/vgeometryobjectsproperty.h"
#include "editor/grids/vlightobjectsproperty.h"
#include "editor/grids/vworldmapobjectsproperty.h"

#include "app/vmodalseam.h"

#include <utility>

#include <wx/combo.h>
#include <wx/textctrl.h>

#include "engine/geometry/vgeometryobj.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/geometry/vparticlegeometryobj.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vboneobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vlightobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vrefobj.h"
#include "engine/scene/vspotlightobj.h"
#include "engine/scene/vtransformobj.h"

namespace VGE {

wxIMPLEMENT_DYNAMIC_CLASS( wxVComplexObjectsProperty, wxPGProperty );

namespace {

// clang-format off
struct KindRow {
	uint64_t				classId;
	uint32_t				mask;
};
// clang-format on

// The complex object carries no layer bit although it is a layer.
const KindRow *KindRows( size_t &count ) {
	static const KindRow rows[] = {
		{ VBasicObj::ClassId(), 0x2 },
		{ VCameraObj::ClassId(), 0x6 },
		{ VTransformObj::ClassId(), 0xA },
		{ VBoneObj::ClassId(), 0x1A },
		{ VGeometryObj::ClassId(), 0x2A },
		{ VMGeometryObj::ClassId(), 0x6A },
		{ VPathfindingGeometryObj::ClassId(), 0xEA },
		{ VParticleGeometryObj::ClassId(), 0x16A },
		{ VLayerObj::ClassId(), 0x20A },
		{ VComplexObj::ClassId(), 0x40A },
		{ VRefObj::ClassId(), 0xA0A },
		{ VLightObj::ClassId(), 0x100A },
		{ VAmbientLightObj::ClassId(), 0x300A },
		{ VDirectionalLightObj::ClassId(), 0x700A },
		{ VOmniLightObj::ClassId(), 0xF00A },
		{ VSpotLightObj::ClassId(), 0x1F00A },
		{ VWorldMap::ClassId(), 0x20002 },
	};
	count = sizeof( rows ) / sizeof( rows[0] );
	return rows;
}

VObjectGroupRow groupRows[] = {
	{ ObjectKind_Camera, "Camera Objects Properties", nullptr },
	{ ObjectKind_SpotLight, "Spot Light Objects Properties", nullptr },
	{ ObjectKind_OmniLight, "Omni Light Objects Properties", nullptr },
	{ ObjectKind_DirectionalLight, "Directional Light Objects Properties", nullptr },
	{ ObjectKind_AmbientLight, "Ambient Light Objects Properties", nullptr },
	{ ObjectKind_Ref, "Ref Objects Properties", nullptr },
	{ ObjectKind_Light, "Light Objects Properties", nullptr },
	{ ObjectKind_Layer, "Layer Objects Properties", nullptr },
	{ ObjectKind_ParticleGeometry, "Particle Geometry Objects Properties", nullptr },
	{ ObjectKind_PathfindingGeometry, "Pathfinding Geometry Objects Properties", nullptr },
	{ ObjectKind_MGeometry, "MGeometry Objects Properties", nullptr },
	{ ObjectKind_Geometry, "Geometry Objects Properties", nullptr },
	{ ObjectKind_Bone, "Bone Objects Properties", nullptr },
	{ ObjectKind_Transform, "Transform Objects Properties", nullptr },
	{ ObjectKind_WorldMap, "World Map Objects Properties", nullptr },
	{ ObjectKind_Basic, "Basic Objects Properties", nullptr },
};

template <class Group>
wxPGProperty *MakeGroup( const wxString &caption, const VObjectSelection &selection ) {
	return new Group( caption, wxPG_LABEL, selection );
}

// The groups that nothing derives from take no name.
template <class Group>
wxPGProperty *MakeFinalGroup( const wxString &caption, const VObjectSelection &selection ) {
	return new Group( caption, selection );
}

} // namespace

uint32_t VObjectKindMask( const VStrongRef<VBasicObj> &object ) {
	if ( !object.IsValid() ) {
		return 0;
	}
	const uint64_t classId = object->GetClassId();
	size_t count = 0;
	const KindRow *rows = KindRows( count );
	for ( size_t i = 0; i < count; ++i ) {
		if ( rows[i].classId == classId ) {
			return rows[i].mask;
		}
	}
	return ObjectKind_Basic;
}

void VRegisterObjectGroup( uint32_t bit, VObjectGroupFactory factory ) {
	for ( VObjectGroupRow &row : groupRows ) {
		if ( row.bit == bit ) {
			row.factory = factory;
		}
	}
}

const VObjectGroupRow *VFindObjectGroup( uint32_t mask ) {
	for ( const VObjectGroupRow &row : groupRows ) {
		if ( ( mask & row.bit ) != 0 && row.factory != nullptr ) {
			return &row;
		}
	}
	return nullptr;
}

void VRegisterObjectGroups() {
	static const bool registered = [] {
		VRegisterCustomProperties();
		VRegisterObjectGroup( ObjectKind_Camera, &MakeFinalGroup<wxVCameraObjectsProperty> );
		VRegisterObjectGroup( ObjectKind_SpotLight, &MakeFinalGroup<wxVSpotLightObjectsProperty> );
		VRegisterObjectGroup( ObjectKind_OmniLight, &MakeGroup<wxVOmniLightObjectsProperty> );
		VRegisterObjectGroup( ObjectKind_DirectionalLight, &MakeGroup<wxVDirectionalLightObjectsProperty> );
		VRegisterObjectGroup( ObjectKind_AmbientLight, &MakeGroup<wxVAmbientLightObjectsProperty> );
		VRegisterObjectGroup( ObjectKind_Ref, &MakeFinalGroup<wxVRefObjectsProperty> );
		VRegisterObjectGroup( ObjectKind_Light, &MakeGroup<wxVLightObjectsProperty> );
		VRegisterObjectGroup( ObjectKind_Layer, &MakeGroup<wxVLayerObjectsProperty> );
		VRegisterObjectGroup( ObjectKind_ParticleGeometry, &MakeFinalGroup<wxVParticleGeometryObjectsProperty> );
		VRegisterObjectGroup( ObjectKind_PathfindingGeometry, &MakeFinalGroup<wxVPathfindingGeometryObjectsProperty> );
		VRegisterObjectGroup( ObjectKind_MGeometry, &MakeGroup<wxVMGeometryObjectsProperty> );
		VRegisterObjectGroup( ObjectKind_Geometry, &MakeGroup<wxVGeometryObjectsProperty> );
		VRegisterObjectGroup( ObjectKind_Bone, &MakeFinalGroup<wxVBoneObjectsProperty> );
		VRegisterObjectGroup( ObjectKind_Transform, &MakeGroup<wxVTransformObjectsProperty> );
		VRegisterObjectGroup( ObjectKind_WorldMap, &MakeFinalGroup<wxVWorldMapObjectsProperty> );
		VRegisterObjectGroup( ObjectKind_Basic, &MakeGroup<wxVBasicObjectsProperty> );
		return true;
	}();
	(void)registered;
}

// ---------------------------------------------------------------------------------------------

VBasicObjectsProperties::VBasicObjectsProperties( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id )
	: VPropertyGrid( parent, id, wxDefaultPosition, wxDefaultSize, kGridStyle, "wxPropertyGrid" ),
	  VEditorSubWnd( frame, std::move( world ) ) {
	VRegisterObjectGroups();
	// The toolkit's own message box would bypass the editor's; DoShowPropertyError shows it, and the
	// refused text stays in the cell for mending.
	SetValidationFailureBehavior( kGridRefusal );
	VHandleCellKeys( *this, [this] { step.Close(); } );
	VShowCutLabelsInTips( *this );
	Bind( wxEVT_IDLE, &VBasicObjectsProperties::OnIdle, this );
}

VBasicObjectsProperties::~VBasicObjectsProperties() {
	DisconnectAll();
	ClearConnections();
	pending.objects.Clear();
}

// Deleting rows inside the toolkit's own handling of an edit pulls the property from under it.
bool VBasicObjectsProperties::IsCommitting() const {
	return applying > 0 || m_inDoPropertyChanged || m_inCommitChangesFromEditor || m_validatingEditor != 0 || m_inOnValidationFailure ||
		   m_processedEvent != nullptr;
}

void VBasicObjectsProperties::SetObjects( VWeakRef<VWorldMap> worldMap, VWeakRef<VComplexObj> complexObj, const VObjectList &objects ) {
	if ( !IsCommitting() ) {
		hasPending = false;
		pending = VObjectSelection();
		ShowObjects( VObjectSelection{ std::move( worldMap ), std::move( complexObj ), objects } );
		return;
	}
	pending.worldMap = std::move( worldMap );
	pending.complexObj = std::move( complexObj );
	pending.objects = objects;
	hasPending = true;
	if ( pendingPosted ) {
		return;
	}
	pendingPosted = true;
	CallAfter( [this] {
		pendingPosted = false;
		ShowPending();
	} );
}

// Still inside the commit (a picker's modal loop runs events too), the idle handling tries again.
void VBasicObjectsProperties::ShowPending() {
	if ( !hasPending || IsCommitting() ) {
		return;
	}
	hasPending = false;
	VObjectSelection next = std::move( pending );
	pending = VObjectSelection();
	ShowObjects( next );
}

int VBasicObjectsProperties::ShowPicker( wxDialog &picker ) {
	BeginApply();
	const int answer = VShowModal( picker );
	EndApply();
	return answer;
}

void VBasicObjectsProperties::ShowObjects( const VObjectSelection &selection ) {
	const VObjectList &objects = selection.objects;
	step.Close();
	Clear();
	FollowFirstObject( objects );
	shownMap = selection.worldMap;
	shownComplex = selection.complexObj;
	OwnersMoved();
	refreshWanted = false;
	if ( objects.GetCount() == 0 ) {
		return;
	}
	uint32_t mask = ~0u;
	for ( auto *node = objects.GetFirst(); node != nullptr; node = node->next ) {
		mask &= VObjectKindMask( node->value );
	}
	Append( new wxPropertyCategory( "Properties", wxPG_LABEL ) );
	if ( const VObjectGroupRow *row = VFindObjectGroup( mask ) ) {
		wxPGProperty *group = Append( row->factory( row->caption, selection ) );
		Expand( group );
		VPaintSwatches( *group );
	}
	VSetGridRowStyle( *this );
}

// The first object's own change notices tell that the rows may be stale; the physics setters
// and the gravity post none, which the owners' undo lists make up for.
void VBasicObjectsProperties::FollowFirstObject( const VObjectList &objects ) {
	DisconnectAll();
	ClearConnections();
	if ( objects.GetCount() == 0 || !objects.GetFirst()->value.IsValid() ) {
		return;
	}
	const VStrongRef<VEventHandler> first( objects.GetFirst()->value );
	for ( const uint64_t eventId : { VBasicObj::EventChange, VBasicObj::EventFlags, VBasicObj::EventRename } ) {
		ConnectWorldEvent( first, eventId, VEventCallback( [this]( VStrongRef<VEventData> ) { refreshWanted = true; } ) );
	}
}

bool VBasicObjectsProperties::OwnersMoved() {
	bool moved = false;
	const auto look = [&moved]( auto owner, uint64_t( &steps )[2] ) {
		const uint64_t now[2] = { owner.IsValid() ? owner->GetUndoCount() : 0, owner.IsValid() ? owner->GetRedoCount() : 0 };
		moved = moved || now[0] != steps[0] || now[1] != steps[1];
		steps[0] = now[0];
		steps[1] = now[1];
	};
	look( shownMap.Lock(), mapSteps );
	look( shownComplex.Lock(), complexSteps );
	return moved;
}

void VBasicObjectsProperties::RecordEdit( const wxVBasicObjContainer &group, const VStrongRef<VTaskPairList> &pairs, bool inComplexObj ) {
	step.Record( *this, &group, pairs,
		[&group, inComplexObj]( const VStrongRef<VTaskPairList> &first ) { group.RecordStep( first, inComplexObj ); } );
}

wxPGProperty *VBasicObjectsProperties::GetGroup() const {
	const wxPGProperty *root = GetRoot();
	if ( root == nullptr || root->GetChildCount() == 0 ) {
		return nullptr;
	}
	const wxPGProperty *category = root->Item( 0 );
	return category->GetChildCount() != 0 ? category->Item( 0 ) : nullptr;
}

// A cell rewritten with its whole text selected gets it selected again, so that what the user
// types next still replaces it.
void VBasicObjectsProperties::RefreshGroup() {
	wxPGProperty *group = GetGroup();
	if ( group == nullptr ) {
		return;
	}
	wxTextCtrl *selected = VIsCellTextSelected( *this ) ? GetEditorTextCtrl() : nullptr;
	group->RefreshChildren();
	if ( selected != nullptr && GetEditorTextCtrl() == selected && !VIsCellTextSelected( *this ) ) {
		selected->SelectAll();
	}
}

// A refused value is told in the editor's own message box.
void VBasicObjectsProperties::DoShowPropertyError( wxPGProperty *, const wxString &message ) {
	VShowRefusal( *this, message );
}

// A row's text editor that has the focus is the user's, even before the first key: a refresh
// that rewrote it would move the caret and the selection under the user's hands. A cell whose
// whole text is selected, as it opens and as Return leaves it, holds nothing of the user's yet:
// it follows its object, and RefreshGroup selects the new text whole. A closed choice and a
// check box hold nothing of the user's either. An undo or a redo is the user's own asking: every
// row shows what it brought back, the one the user is in too, unless it holds typed text.
bool VBasicObjectsProperties::IsUserEditing() const {
	const wxWindow *editor = GetEditorControl();
	if ( editor == nullptr ) {
		return false;
	}
	if ( IsEditorsValueModified() ) {
		return true;
	}
	if ( followingHistory ) {
		return false;
	}
	if ( const wxComboCtrl *choice = dynamic_cast<const wxComboCtrl *>( editor ); choice != nullptr && GetEditorTextCtrl() == nullptr ) {
		return choice->IsPopupShown();
	}
	if ( GetEditorTextCtrl() == nullptr ) {
		return false;
	}
	const wxWindow *focus = wxWindow::FindFocus();
	return focus != nullptr && ( focus == editor || editor->IsDescendant( const_cast<wxWindow *>( focus ) ) ) &&
		   !VIsCellTextSelected( *this );
}

// Many notices between two idle times make one refresh.
void VBasicObjectsProperties::OnIdle( wxIdleEvent &event ) {
	event.Skip();
	if ( IsCommitting() ) {
		return;
	}
	ShowPending();
	const bool historyMoved = OwnersMoved();
	if ( historyMoved || refreshWanted ) {
		refreshWanted = false;
		followingHistory = historyMoved;
		RefreshGroup();
		followingHistory = false;
	}
}

// ---------------------------------------------------------------------------------------------

VComplexObjectsProperties::VComplexObjectsProperties( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent )
	: VPropertyGrid( parent, WindowId, wxDefaultPosition, wxDefaultSize, kGridStyle, "wxPropertyGrid" ),
	  VEditorSubWnd( frame, std::move( world ) ) {
	VRegisterObjectGroups();
	VShowCutLabelsInTips( *this );
}

VComplexObjectsProperties::~VComplexObjectsProperties() {
	shown.Clear();
}

void VComplexObjectsProperties::SetObjects( const VObjectList &objects ) {
	if ( &objects != &shown ) {
		shown = objects;
	}
	Clear();
	if ( shown.GetCount() == 0 ) {
		return;
	}
	wxPGProperty *group = Append( new wxVComplexObjectsProperty( "Complex Objects Properties", shown ) );
	Expand( group );
	VSetGridRowStyle( *this );
}

// ---------------------------------------------------------------------------------------------

namespace {

wxString ComplexPath( const VObjectList &objects ) {
	const VStrongRef<VComplexObj> first =
		objects.GetCount() != 0 ? VStrongRef<VComplexObj>( objects.GetFirst()->value ) : VStrongRef<VComplexObj>();
	return first.IsValid() ? ToWxString( first->GetComplexPath() ) : wxString();
}

} // namespace

wxVComplexObjectsProperty::wxVComplexObjectsProperty( const wxString &label, const VObjectList &objects )
	: wxPGProperty( label, wxPG_LABEL ), objects( objects ) {
	if ( this->objects.GetCount() == 0 ) {
		return;
	}
	VMarkReadOnly( *InsertChild( -1, new wxStringProperty( PathLabel, wxPG_LABEL, ComplexPath( this->objects ) ) ) );
}

void wxVComplexObjectsProperty::RefreshChildren() {
	if ( GetChildCount() == 0 || objects.GetCount() == 0 ) {
		return;
	}
	if ( wxPGProperty *path = GetPropertyByName( PathLabel ) ) {
		path->SetValue( ComplexPath( objects ), nullptr, wxPG_SETVAL_REFRESH_EDITOR );
		path->RefreshChildren();
	}
}

// The path is read-only: nothing reaches the objects.
wxVariant wxVComplexObjectsProperty::ChildChanged( wxVariant &thisValue, int childIndex, wxVariant & ) const {
	if ( childIndex < 0 || unsigned( childIndex ) >= GetChildCount() || objects.GetCount() == 0 ) {
		return thisValue;
	}
	wxVariant passed = thisValue;
	VForwardToParent( *this, passed );
	return thisValue;
}

} // namespace VGE
