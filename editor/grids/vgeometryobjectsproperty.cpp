// The geometry groups (geometry, material geometry, particle emitters, pathfinding geometry) and
// the material value of material geometry objects.
#include <wx/propgrid/editors.h>

#include "editor/grids/vgeometryobjectsproperty.h"
#include "editor/grids/vobjectgroupappliers.h"
#include "editor/grids/vresourcebrowsers.h"
#include "engine/geometry/vparticlegeometryobj.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/resource/vmaterialobjpack.h"
#include "vcore/logs/vlog.h"

namespace VGE {

wxIMPLEMENT_DYNAMIC_CLASS( wxVGeometryObjectsProperty, wxVTransformObjectsProperty );
// The base registered here is wxStringProperty because the direct base, wxVCheckedTextProperty,
// declares no class information of its own for the macro to name.
wxIMPLEMENT_DYNAMIC_CLASS( wxVGeometryObjectsMaterialsProperty, wxStringProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxVMGeometryObjectsProperty, wxVGeometryObjectsProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxVPathfindingGeometryObjectsProperty, wxVMGeometryObjectsProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxVParticleGeometryObjectsProperty, wxVMGeometryObjectsProperty );

namespace {

using ObjectGroups::Hold;
using G = wxVGeometryObjectsProperty;

// clang-format off
struct FlagRow {
	// Serves as the row's caption and, since the rows are added with wxPG_LABEL as their name, as
	// the key that ShowValue and ApplyChild find the row by. Two rows of one group must not share
	// a label.
	const char *			label;
	// The tests against it ask for equality with the whole mask, so a mask of several bits would
	// read as on only when all of them are set: flags 5 with mask 4 is on, flags 1 with mask 5 is
	// off.
	uint32_t				bit;
};
// clang-format on

constexpr FlagRow kGeometryFlags[] = {
	{ G::BackfaceCullLabel, VGeometryObj::BackfaceCull },
	{ G::LightIBLabel, VGeometryObj::LightIB },
	{ G::CastsShadowsLabel, VGeometryObj::CastsShadows },
	{ G::ReceivesShadowsLabel, VGeometryObj::ReceivesShadows },
	{ G::BillboardLabel, VGeometryObj::Billboard },
	{ G::BillboardUpLabel, VGeometryObj::BillboardUp },
	{ G::PathfindingRemoveLabel, VGeometryObj::PathfindingRemove },
	{ G::PathfindingRemoveBBLabel, VGeometryObj::PathfindingRemoveBB },
	{ G::PathfindingIgnoreLabel, VGeometryObj::PathfindingIgnore },
};

} // namespace

// The base constructor has already added the transform rows when this body runs, so the geometry
// rows follow them. All the values come from one object, First<VGeometryObj>(); without a valid
// one the group gets none of these rows.
wxVGeometryObjectsProperty::wxVGeometryObjectsProperty( const wxString &label, const wxString &name, const VObjectSelection &selection )
	: wxVTransformObjectsProperty( label, name, selection ) {
	const VStrongRef<VGeometryObj> first = First<VGeometryObj>();
	if ( !first.IsValid() ) {
		return;
	}
	const uint32_t flags = first->GetGeometryFlags();
	for ( const FlagRow &row : kGeometryFlags ) {
		AddChild( new wxVBoolProperty( row.label, wxPG_LABEL, ( flags & row.bit ) == row.bit ) );
	}
	AddChild( new wxVector4nrfProperty( TessellationLabel, wxPG_LABEL, first->GetTessellationFactor() ) );
}

// Reads the first object again and writes its values into the existing rows. Setting a row from
// code does not pass through its ValidateValue, so nothing is armed for forwarding and a refresh
// is not taken for a user's edit.
void wxVGeometryObjectsProperty::RefreshChildren() {
	wxVTransformObjectsProperty::RefreshChildren();
	const VStrongRef<VGeometryObj> first = First<VGeometryObj>();
	if ( GetChildCount() == 0 || !first.IsValid() ) {
		return;
	}
	const uint32_t flags = first->GetGeometryFlags();
	for ( const FlagRow &row : kGeometryFlags ) {
		ShowValue( row.label, wxVariant( ( flags & row.bit ) == row.bit ) );
	}
	ShowValue( TessellationLabel, WXVARIANT( first->GetTessellationFactor() ) );
}

// Returns whether the name belongs to this group, not whether anything changed. The base classes
// get the first try, so a label repeated here would never reach this code; false hands the name on
// to the derived class that called.
bool wxVGeometryObjectsProperty::ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const {
	if ( wxVTransformObjectsProperty::ApplyChild( name, value, pairs ) ) {
		return true;
	}
	for ( const FlagRow &row : kGeometryFlags ) {
		if ( name == row.label ) {
			bool on = false;
			// A value of another type adds nothing to pairs, yet the name still counts as handled,
			// so no derived class tries it again.
			if ( VReadVariant( value, on ) ) {
				ApplyGeometryFlags( pairs, objects, row.bit, on );
			}
			return true;
		}
	}
	if ( name == TessellationLabel ) {
		VVector4nrf factor;
		// The composite row forwards its whole vector, not the edited component. With 1, 2, 3, 4
		// shown, typing 5 for X gives the selected objects 5, 2, 3, 4, including the three parts
		// the user did not touch.
		if ( VReadVariant( value, factor ) ) {
			ObjectGroups::ApplyValue<VGeometryObj>(
				pairs, objects, Hold::Strong, &VGeometryObj::GetTessellationFactor, &VGeometryObj::SetTessellationFactor, factor );
		}
		return true;
	}
	return false;
}

// Passes a single bit with separate set and clear functions instead of a complete flags word, so
// that objects whose other flags differ need not be made alike by one check box.
void wxVGeometryObjectsProperty::ApplyGeometryFlags( VTaskPairList &pairs, const VObjectList &objects, uint32_t bit, bool value ) {
	ObjectGroups::ApplyFlags<VGeometryObj>(
		pairs, objects, &VGeometryObj::GetGeometryFlags, &VGeometryObj::SetGeometryFlags, &VGeometryObj::ClearGeometryFlags, bit, value );
}

// ---------------------------------------------------------------------------------------------

wxVMGeometryObjectsProperty::wxVMGeometryObjectsProperty( const wxString &label, const wxString &name, const VObjectSelection &selection )
	: wxVGeometryObjectsProperty( label, name, selection ) {
	// An empty selection gets no material row, which is why RefreshChildren has to cope with Child
	// returning null.
	if ( objects.GetCount() != 0 ) {
		AddChild( new wxVGeometryObjectsMaterialsProperty( wxVGeometryObjectsMaterialsProperty::MaterialLabel, wxPG_LABEL, selection ) );
	}
}

// The material text is computed whenever the row is drawn; the row only needs redrawing.
void wxVMGeometryObjectsProperty::RefreshChildren() {
	wxVGeometryObjectsProperty::RefreshChildren();
	wxPGProperty *material = Child( wxVGeometryObjectsMaterialsProperty::MaterialLabel );
	if ( material == nullptr ) {
		return;
	}
	material->RefreshChildren();
	// Refreshing the selected row makes the toolkit set up its editor again, which would throw
	// away text the user has typed but not committed; such a row is left alone. The grid is null
	// while the group is not yet part of one.
	if ( wxPropertyGrid *grid = GetGrid(); grid != nullptr && !( grid->IsEditorsValueModified() && grid->GetSelection() == material ) ) {
		grid->RefreshProperty( material );
	}
}

wxVPathfindingGeometryObjectsProperty::wxVPathfindingGeometryObjectsProperty( const wxString &label, const VObjectSelection &selection )
	: wxVMGeometryObjectsProperty( label, wxPG_LABEL, selection ) {
}

// ---------------------------------------------------------------------------------------------

namespace {

using P = wxVParticleGeometryObjectsProperty;

// clang-format off
struct CountRow {
	// One table drives the constructor, RefreshChildren and ApplyChild, so a further count needs
	// only one more entry in kCounts to be shown, refreshed and applied.
	const char *			label;
	uint64_t				( VParticleGeometryObj::*get )();
	void					( VParticleGeometryObj::*set )( uint64_t );
};
// clang-format on

constexpr CountRow kCounts[] = {
	{ P::CountLabel, &VParticleGeometryObj::GetParticleCount, &VParticleGeometryObj::SetParticleCount },
	{ P::ActiveCountLabel, &VParticleGeometryObj::GetActiveParticleCount, &VParticleGeometryObj::SetActiveParticleCount },
};

// clang-format off
struct FloatRow {
	const char *			label;
	float					( VParticleGeometryObj::*get )();
	void					( VParticleGeometryObj::*set )( float );
};
// clang-format on

constexpr FloatRow kFloats[] = {
	{ P::MinLifeLabel, &VParticleGeometryObj::GetMinLife, &VParticleGeometryObj::SetMinLife },
	{ P::MaxLifeLabel, &VParticleGeometryObj::GetMaxLife, &VParticleGeometryObj::SetMaxLife },
	{ P::MinSpeedLabel, &VParticleGeometryObj::GetMinSpeed, &VParticleGeometryObj::SetMinSpeed },
	{ P::MaxSpeedLabel, &VParticleGeometryObj::GetMaxSpeed, &VParticleGeometryObj::SetMaxSpeed },
};

// Keeps the full 64 bits, where a "long" could be too narrow on platforms with a 32-bit long. The
// unsigned VReadVariant accepts this "ulonglong" form as well as a "long" that is not negative.
wxVariant CountVariant( uint64_t count ) {
	return wxVariant( wxULongLong( count ) );
}

} // namespace

wxVParticleGeometryObjectsProperty::wxVParticleGeometryObjectsProperty( const wxString &label, const VObjectSelection &selection )
	: wxVMGeometryObjectsProperty( label, wxPG_LABEL, selection ) {
	const VStrongRef<VParticleGeometryObj> first = First<VParticleGeometryObj>();
	if ( !first.IsValid() ) {
		return;
	}
	for ( const CountRow &row : kCounts ) {
		wxPGProperty *count =
			AddChild( new wxVUIntProperty( row.label, wxPG_LABEL, static_cast<unsigned long>( ( first.Get()->*row.get )() ) ) );
		// With these bounds the row itself refuses a count above MaxParticles, and wxVNumberCell
		// words its refusal from the same two bounds through VCountForm.
		count->SetAttribute( wxPG_ATTR_MIN, 0L );
		count->SetAttribute( wxPG_ATTR_MAX, long( MaxParticles ) );
	}
	AddChild( new wxVector2nrfProperty( SizeLabel, wxPG_LABEL, first->GetEmitterSize() ) );
	for ( const FloatRow &row : kFloats ) {
		// The toolkit's float property stores a double, so the engine's float is widened here and
		// in RefreshChildren, and ApplyChild narrows the typed value again through ReadFloat.
		AddChild( new wxVFloatProperty( row.label, wxPG_LABEL, double( ( first.Get()->*row.get )() ) ) );
	}
}

void wxVParticleGeometryObjectsProperty::RefreshChildren() {
	wxVMGeometryObjectsProperty::RefreshChildren();
	const VStrongRef<VParticleGeometryObj> first = First<VParticleGeometryObj>();
	if ( GetChildCount() == 0 || !first.IsValid() ) {
		return;
	}
	for ( const CountRow &row : kCounts ) {
		ShowValue( row.label, CountVariant( ( first.Get()->*row.get )() ) );
	}
	ShowValue( SizeLabel, WXVARIANT( first->GetEmitterSize() ) );
	for ( const FloatRow &row : kFloats ) {
		ShowValue( row.label, wxVariant( double( ( first.Get()->*row.get )() ) ) );
	}
}

bool wxVParticleGeometryObjectsProperty::ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const {
	if ( wxVMGeometryObjectsProperty::ApplyChild( name, value, pairs ) ) {
		return true;
	}
	for ( const CountRow &row : kCounts ) {
		if ( name == row.label ) {
			uint64_t count = 0;
			// Repeats the row's upper bound for values that arrive without the row's own
			// validation. The limit is inclusive: a count equal to MaxParticles is applied, one
			// more is dropped while the name still counts as handled.
			if ( VReadVariant( value, count ) && count <= MaxParticles ) {
				ObjectGroups::ApplyValue<VParticleGeometryObj>( pairs, objects, Hold::Strong, row.get, row.set, count );
			}
			return true;
		}
	}
	if ( name == SizeLabel ) {
		VVector2nrf size;
		if ( VReadVariant( value, size ) ) {
			ObjectGroups::ApplyValue<VParticleGeometryObj>(
				pairs, objects, Hold::Strong, &VParticleGeometryObj::GetEmitterSize, &VParticleGeometryObj::SetEmitterSize, size );
		}
		return true;
	}
	for ( const FloatRow &row : kFloats ) {
		if ( name == row.label ) {
			float typed = 0.0f;
			if ( ObjectGroups::ReadFloat( value, typed ) ) {
				ObjectGroups::ApplyValue<VParticleGeometryObj>( pairs, objects, Hold::Strong, row.get, row.set, typed );
			}
			return true;
		}
	}
	return false;
}

// ---------------------------------------------------------------------------------------------
// The material value

namespace {

// The names and the material as they were, for undo: resolving the names again could give
// another material (or none) when the pack changed meanwhile.
void RestoreMaterial( VStrongRef<VMGeometryObj> object, VString packPath, VString materialName, VStrongRef<VMaterialObj> material ) {
	// Names and material change under one hold of the lock, so code that takes the lock never sees
	// the new names beside the old material. SetMaterial comes last, so the object ends with
	// exactly the material given. Empty names with a null material clear the object, which
	// ApplyText uses as a do half.
	VMutexLock hold( object->GetLock() );
	object->SetMaterialPath( packPath, materialName );
	object->SetMaterial( material );
}

// Each material geometry object of the list changed at once by the do half that makeRedo gives
// for it, all as one step whose undo halves give each its own names and material back.
template <class MakeRedo>
VStrongRef<VTaskPairList> ChangeMaterials( const VObjectList &objects, MakeRedo makeRedo ) {
	const VStrongRef<VTaskPairList> pairs( new VTaskPairList() );
	for ( auto *node = objects.GetFirst(); node != nullptr; node = node->next ) {
		const VStrongRef<VMGeometryObj> object( node->value );
		if ( !object.IsValid() ) {
			continue;
		}
		VDelegate<> undo;
		{
			// The three values are read under one lock so that they belong together, and before
			// redo runs, since afterwards the old ones are gone. The block ends the lock first
			// because a do half such as RestoreMaterial takes it again itself.
			VMutexLock hold( object->GetLock() );
			undo =
				VBindFunction( &RestoreMaterial, object, object->GetMaterialPackPath(), object->GetMaterialName(), object->GetMaterial() );
		}
		VDelegate<> redo = makeRedo( object );
		// The do half runs now and is also stored, so the list handed to RecordStep describes
		// changes that have already been made.
		redo();
		pairs->PushBack( undo, redo );
	}
	return pairs;
}

} // namespace

// Builds the form that SplitMaterialText reads: a pack at "/data/a" with an entry named "Stone"
// gives "/data/a#Stone". Without an entry the text ends in '#', which SplitMaterialText would
// refuse as typed input.
wxString MakeMaterialText( const VStrongRef<VATDataPack> &pack, const VStrongRef<VMaterialObj> &material ) {
	if ( !pack.IsValid() || !material.IsValid() ) {
		return wxString();
	}
	const VStrongRef<VATDataPackFile> entry = material->GetEntry();
	return ToWxString( pack->GetPath() ) + "#" + ( entry.IsValid() ? ToWxString( entry->GetName() ) : wxString() );
}

// Empty text stands for several cases alike: an object that is no material geometry, one without a
// material, and one whose material's pack can no longer be locked.
wxString MaterialTextOf( const VStrongRef<VBasicObj> &object ) {
	const VStrongRef<VMGeometryObj> geometry( object );
	if ( !geometry.IsValid() ) {
		return wxString();
	}
	const VStrongRef<VMaterialObj> material = geometry->GetMaterial();
	if ( !material.IsValid() ) {
		return wxString();
	}
	return MakeMaterialText( VStrongRef<VMaterialObjPack>( material->GetPack().Lock() ), material );
}

// The empty text is valid and means no material. Otherwise the first '#' divides the text, so
// "/data/a#b#c" gives the pack "/data/a" and the name "b#c". After a failure the two outputs may
// already be filled, so callers must go by the result and not by them.
bool SplitMaterialText( const wxString &text, wxString &packPath, wxString &name, wxString &reason ) {
	packPath.clear();
	name.clear();
	if ( text.empty() ) {
		return true;
	}
	if ( !text.Contains( "#" ) ) {
		reason = "A material is written as <pack path>#<material name>.";
		return false;
	}
	packPath = text.BeforeFirst( '#' );
	name = text.AfterFirst( '#' );
	if ( !VIsDataPath( packPath ) ) {
		VLOG( 3, "Material pack path %s is not below /data/.", FromWxString( packPath ) );
		reason = "The material pack must lie below /data/.";
		return false;
	}
	if ( name.empty() ) {
		reason = "The material name is missing after '#'.";
		return false;
	}
	return true;
}

wxVGeometryObjectsMaterialsProperty::wxVGeometryObjectsMaterialsProperty(
	const wxString &label, const wxString &name, const VObjectSelection &selection )
	: wxVCheckedTextProperty( label, name ), wxVBasicObjContainer( selection ) {
}

wxVGeometryObjectsMaterialsProperty::~wxVGeometryObjectsMaterialsProperty() {
	objects.Clear();
}

// Compares the shown texts, not the material objects, and stops at the first that differs. The
// count check also guarantees that GetFirst() has a node to step from.
bool wxVGeometryObjectsMaterialsProperty::IsMixed() const {
	if ( objects.GetCount() < 2 ) {
		return false;
	}
	const wxString first = MaterialTextOf( objects.GetFirst()->value );
	for ( auto *node = objects.GetFirst()->next; node != nullptr; node = node->next ) {
		if ( MaterialTextOf( node->value ) != first ) {
			return true;
		}
	}
	return false;
}

wxString wxVGeometryObjectsMaterialsProperty::ShownText() const {
	return objects.GetCount() != 0 ? MaterialTextOf( objects.GetFirst()->value ) : wxString();
}

// The row shows only the first object's material. In a mixed selection, committing that same text
// unchanged must therefore still count as a change, as it gives the first object's material to the
// others.
bool wxVGeometryObjectsMaterialsProperty::IsChange( const wxString &text ) const {
	return text != ShownText() || IsMixed();
}

// Checks only the written form; whether the pack or the material exists is not looked up here. The
// split parts are dropped, and ApplyText splits the committed text again.
bool wxVGeometryObjectsMaterialsProperty::CheckText( const wxString &text, wxString &reason ) const {
	wxString packPath;
	wxString name;
	return SplitMaterialText( text, packPath, name, reason );
}

void wxVGeometryObjectsMaterialsProperty::ApplyText( const wxString &text ) {
	if ( objects.GetCount() == 0 ) {
		return;
	}
	wxString packPath;
	wxString name;
	wxString reason;
	if ( !SplitMaterialText( text, packPath, name, reason ) ) {
		return;
	}
	VBasicObjectsProperties *grid = dynamic_cast<VBasicObjectsProperties *>( GetGrid() );
	if ( grid != nullptr ) {
		// Each BeginApply needs its EndApply below, so no return may be added between them. In a
		// grid of another class the cast gives null and the change is made without the pair.
		grid->BeginApply();
	}
	const VString pack = FromWxString( packPath );
	const VString material = FromWxString( name );
	// The lambda captures by reference, which holds because ChangeMaterials calls it only before
	// returning. Both branches are wrapped in VDelegate<> to give the conditional one common type.
	RecordStep( ChangeMaterials( objects, [&]( const VStrongRef<VMGeometryObj> &object ) {
		return text.empty() ? VDelegate<>( VBindFunction( &RestoreMaterial, object, VString(), VString(), VStrongRef<VMaterialObj>() ) )
							: VDelegate<>( VBindFunction( &ApplyMaterialPath, VStrongRef<VBasicObj>( object ), pack, material ) );
	} ) );
	if ( grid != nullptr ) {
		grid->EndApply();
	}
}

void wxVGeometryObjectsMaterialsProperty::ApplyMaterial( const VStrongRef<VMaterialObj> &material ) {
	RecordStep( ChangeMaterials( objects, [&]( const VStrongRef<VMGeometryObj> &object ) {
		// The VGE:: qualifier is needed: inside this method the plain name finds the member
		// ApplyMaterial, which hides the free function meant here.
		return VDelegate<>( VBindFunction( &VGE::ApplyMaterial, VStrongRef<VBasicObj>( object ), material ) );
	} ) );
}

// The browse button opens the material picker with the grid's frame and world; its OK gives every
// object the chosen material (none when no material was chosen) in one step, anything else
// changes nothing and is not handled.
bool wxVGeometryObjectsMaterialsProperty::OnEvent( wxPropertyGrid *grid, wxWindow *, wxEvent &event ) {
	return VBasicObjectsProperties::BrowseFromRow<VMaterialBrowser>(
		*this, grid, event, [this]( VMaterialBrowser &browser ) { ApplyMaterial( browser.GetChosenMaterial() ); } );
}

} // namespace VGE
