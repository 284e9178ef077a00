/*
 * Shows the first material's flags, amounts, colours, textures and shader in a property grid and
 * writes each edit to all valid materials of the list. An edit changes the materials at once and
 * collects undo and redo pairs, which are recorded on the first material's entry. Switches,
 * amounts and colours pass through ChildChanged and the grid's step, which joins the parts of one
 * typed value; texture and shader rows check their text and record steps of their own. A material
 * list that arrives during a commit or a pick is stored at once but shown later, because showing
 * it deletes the rows.
 */
#include "editor/grids/vmaterialproperties.h"

#include <wx/propgrid/editors.h>

#include "app/vmodalseam.h"
#include "app/vwxstring.h"
#include "editor/grids/vresourcebrowsers.h"
#include "engine/resource/vshadergroupobj.h"
#include "vcore/delegates/vbinder.h"
#include "vcore/files/vpath.h"
#include "vcore/logs/vlog.h"

namespace VGE {

// The run-time class information gives wxStringProperty as the base of the two text rows, although
// their direct C++ base is wxVMaterialTextProperty.
wxIMPLEMENT_DYNAMIC_CLASS( wxVMaterialProperty, wxPGProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxVMaterialObjectsTextureProperty, wxStringProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxVMaterialObjectsShaderProperty, wxStringProperty );
namespace {

// The group's rows above the colours, in order: a switch shows one flag bit, an amount a float.
enum class RowKind {
	Flag,
	ParallaxAmount,
	DisplaceAmount
};

// clang-format off
struct ScalarRow {
	const char *			label;
	RowKind					kind;
	// Used by Flag rows only. It must not be 0 there, since HasBits is true for an empty mask.
	uint32_t				bit;
};

// The order here is the order in the grid. Labels double as property names and as the key in
// ChildChanged and RefreshChildren, so each must be unique in the group, colours, textures and
// shader included.
constexpr ScalarRow			kScalarRows[] = {
	{ "Generated Shader", RowKind::Flag, VMaterialObj::Flag_GeneratedShader },
	{ "Alpha Test", RowKind::Flag, VMaterialObj::Flag_AlphaTest },
	{ "Transparent", RowKind::Flag, VMaterialObj::Flag_Transparent },
	{ "No Depth Test", RowKind::Flag, VMaterialObj::Flag_NoDepthTest },
	{ "No Depth Write", RowKind::Flag, VMaterialObj::Flag_NoDepthWrite },
	{ "Ignore Lights", RowKind::Flag, VMaterialObj::Flag_IgnoreLights },
	{ "Bump", RowKind::Flag, VMaterialObj::Flag_Bump },
	{ "Parallax", RowKind::Flag, VMaterialObj::Flag_Parallax },
	{ wxVMaterialProperty::ParallaxAmountLabel, RowKind::ParallaxAmount, 0 },
	{ "Tessellate", RowKind::Flag, VMaterialObj::Flag_Tessellate },
	{ "Displace", RowKind::Flag, VMaterialObj::Flag_Displace },
	{ wxVMaterialProperty::DisplaceAmountLabel, RowKind::DisplaceAmount, 0 },
	{ "Terrain", RowKind::Flag, VMaterialObj::Flag_Terrain },
};
// clang-format on

using ColorGetter = const float *(VMaterialObj::*)() const;
using ColorSetter = void ( VMaterialObj::* )( float, float, float, float );

// clang-format off
struct ColorRow {
	const char *			label;
	ColorGetter				get;
	ColorSetter				set;
};

// Adding a colour takes one line here: the constructor, RefreshChildren and ChildChanged all walk
// this table and call the material through its member pointers.
const ColorRow				kColorRows[] = {
	{ wxVMaterialProperty::AmbientColorLabel, &VMaterialObj::GetAmbientColor, &VMaterialObj::SetAmbientColor },
	{ wxVMaterialProperty::DiffuseColorLabel, &VMaterialObj::GetDiffuseColor, &VMaterialObj::SetDiffuseColor },
	{ wxVMaterialProperty::SpecularColorLabel, &VMaterialObj::GetSpecularColor, &VMaterialObj::SetSpecularColor },
};
// clang-format on

bool HasBits( uint32_t flags, uint32_t mask ) {
	// All bits of the mask must be set: flags 5 with mask 4 gives true, flags 5 with mask 6 gives
	// 4 and so false.
	return ( flags & mask ) == mask;
}

// Any kind other than ParallaxAmount reads the displace amount, so callers must sort out Flag rows
// beforehand.
float AmountOf( const VMaterialObj &material, RowKind kind ) {
	return kind == RowKind::ParallaxAmount ? material.GetParallaxAmount() : material.GetDisplaceAmount();
}

VVector4nrf ColorOf( const VMaterialObj &material, ColorGetter get ) {
	// The getter must point to at least four floats; they are copied, so the result does not
	// follow later changes of the material.
	const float *c = ( material.*get )();
	return VVector4nrf( c[0], c[1], c[2], c[3] );
}

// Changing a row while the user types into it would throw the typed text away.
void ShowValue( wxPGProperty &child, const wxVariant &value ) {
	// An equal value leaves the row and its open editor untouched.
	if ( child.GetValue() == value ) {
		return;
	}
	const wxPropertyGrid *grid = child.GetGrid();
	// A selected row counts as being edited only if its editor holds text that has not been
	// committed.
	const wxPGProperty *editing = grid != nullptr && grid->IsEditorsValueModified() ? grid->GetSelection() : nullptr;
	// The second test covers composite rows: typing into one component of a colour also protects
	// the colour row above it.
	if ( editing != nullptr && ( editing == &child || editing->IsSomeParent( &child ) ) ) {
		return;
	}
	// Setting the value does not rebuild the parts of a composite row by itself here, so its
	// children are refreshed right after.
	child.SetValue( value, nullptr, wxPG_SETVAL_REFRESH_EDITOR );
	child.RefreshChildren();
}

// Each pair's halves are crossed so that both directions set the value first and locate second:
// the compound step runs its redo halves from the first pair on and its undo halves from the
// last pair back.
void PushSetThenLocate( VTaskPairList &pairs, VDelegate<> setOld, VDelegate<> setNew, const VDelegate<> &locate ) {
	// Changing a path from a to b runs set b, locate now and on redo. Undo starts with the second
	// pair, which sets a, and ends with the first, which locates. With uncrossed pairs undo would
	// locate while b was still set.
	setNew();
	locate();
	pairs.PushBack( locate, setNew );
	pairs.PushBack( setOld, locate );
}

// The entry that records an edit of the list: the first material's.
const VRefCountBlock *RecordingEntry( const VMaterialList &materials ) {
	// Null for an empty list or an invalid first material. The count block serves only as the
	// entry's identity and is not held.
	const VStrongRef<VMaterialObj> first = materials.GetCount() != 0 ? materials.GetFirst()->value : VStrongRef<VMaterialObj>();
	return first.IsValid() ? first->GetEntry().GetCounts() : nullptr;
}

// A half on a material holds it strongly, so a recorded step keeps the materials it changes
// alive, except the material whose own entry records the step: the material holds its entry,
// and a strong hold from the entry's list would keep both alive for ever.
template <typename M, typename... Values>
VDelegate<> MaterialCall( M method, const VStrongRef<VMaterialObj> &material, const VRefCountBlock *recorder, Values... values ) {
	// Compares entries, not materials, so every material that shares the recording entry is bound
	// weakly, not just the first. With a null recorder all are bound strongly.
	if ( recorder != nullptr && material->GetEntry().GetCounts() == recorder ) {
		return VDelegate<>( VBindWeak( method, VWeakRef<VMaterialObj>( material ), values... ) );
	}
	return VDelegate<>( VBindStrong( method, material, values... ) );
}

} // namespace

// Records finished changes; the pairs have already been run by the caller. Without pairs or a
// valid first material nothing is recorded or marked.
void RecordMaterialStep( const VMaterialList &materials, const VStrongRef<VTaskPairList> &pairs ) {
	if ( !pairs.IsValid() || pairs->GetCount() == 0 || materials.GetCount() == 0 || !materials.GetFirst()->value.IsValid() ) {
		return;
	}
	const VStrongRef<VATDataPackFile> entry = materials.GetFirst()->value->GetEntry();
	if ( entry.IsValid() ) {
		entry->AddObjectTask( pairs );
	}
	// The step lives on one entry, but every material it changed is unsaved until its own entry
	// is written: a save and the close prompt go by each entry's mark.
	for ( const auto *node = materials.GetFirst()->next; node != nullptr; node = node->next ) {
		// With materials 1 and 2 in entry A and material 3 in entry B, A receives the step, 2 is
		// passed over because its entry is A, and B is marked.
		const VStrongRef<VATDataPackFile> other = node->value.IsValid() ? node->value->GetEntry() : VStrongRef<VATDataPackFile>();
		if ( other.IsValid() && other.GetCounts() != entry.GetCounts() ) {
			other->MarkModified();
		}
	}
}

// The normal form drops the root-relative "/data/" path's leading '/', which the materials keep.
bool CheckDataPath( const wxString &typed, VString &path, wxString &reason ) {
	// Cleared first, so a refusal never leaves an old path behind. Empty text is accepted with an
	// empty path, which is how a texture or shader is removed.
	path = VString();
	if ( typed.empty() ) {
		return true;
	}
	const wxString normal = ToWxString( NormalizePath( FromWxString( typed ), false ) );
	// Both forms are tested, because a path that starts below /data/ as typed may normalise to one
	// that does not.
	if ( !VIsDataPath( typed ) || !normal.StartsWith( "data/" ) ) {
		VLOG( 3, "Path %s is not below /data/.", FromWxString( typed ) );
		reason = "The path must lie below /data/.";
		return false;
	}
	// Puts the leading '/' back: "/data/a/b.dds" is tested as "data/a/b.dds" and returned as
	// "/data/a/b.dds".
	path = FromWxString( "/" + normal );
	return true;
}

// Splits at the first '#', so "/data/s.pak#a#b" gives the path "/data/s.pak" and the name "a#b". A
// name may be empty, a path may not, unless the whole text is empty. The inverse is ShaderTextOf.
bool SplitShaderText( const wxString &text, VString &packPath, VString &name, wxString &reason ) {
	packPath = VString();
	name = VString();
	if ( text.empty() ) {
		return true;
	}
	if ( !text.Contains( "#" ) ) {
		reason = "A shader is written as <pack path>#<shader name>.";
		return false;
	}
	const wxString pack = text.BeforeFirst( '#' );
	// Has to be caught here, since CheckDataPath accepts an empty path and "#name" would pass.
	if ( pack.empty() ) {
		reason = "The shader pack path is missing before '#'.";
		return false;
	}
	if ( !CheckDataPath( pack, packPath, reason ) ) {
		return false;
	}
	name = FromWxString( text.AfterFirst( '#' ) );
	return true;
}

// A group without a pack path and a name shows nothing, not a lone '#'.
wxString ShaderTextOf( const VStrongRef<VMaterialObj> &material ) {
	const VStrongRef<VShaderGroupObj> group = material.IsValid() ? material->GetShaderGroup() : VStrongRef<VShaderGroupObj>();
	if ( !group.IsValid() ) {
		return wxString();
	}
	// If only one half is empty the '#' is still shown, so a path without a name reads
	// "/data/s.pak#", a form that SplitShaderText accepts.
	const VString packPath = group->GetShaderPackPath();
	const VString name = group->GetShaderName();
	if ( packPath.IsEmpty() && name.IsEmpty() ) {
		return wxString();
	}
	return ToWxString( packPath ) + "#" + ToWxString( name );
}

// ---------------------------------------------------------------------------------------------

VMaterialProperties::VMaterialProperties( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent )
	: VPropertyGrid( parent, WindowId, wxDefaultPosition, wxDefaultSize, kGridStyle, "wxPropertyGrid" ),
	  VEditorSubWnd( frame, std::move( world ) ) {
	// The toolkit's own message box would bypass the editor's; DoShowPropertyError shows it, and the
	// refused text stays in the cell for mending.
	SetValidationFailureBehavior( kGridRefusal );
	// The callback ends the open step, so that the next edit of the same group starts a new one.
	VHandleCellKeys( *this, [this] { step.Close(); } );
	VShowCutLabelsInTips( *this );
	// The second chance for a held back list, for when the queued call from SetMaterials comes too
	// early.
	Bind( wxEVT_IDLE, &VMaterialProperties::OnIdle, this );
}

VMaterialProperties::~VMaterialProperties() {
	materials.Clear();
}

// True while the rows must stay alive: a picker is open, or the toolkit is validating, committing,
// reporting a refusal or handling an event. It reads wxPropertyGrid's own protected state, so a
// change of toolkit version has to be checked against these members.
bool VMaterialProperties::IsCommitting() const {
	return picking > 0 || m_inDoPropertyChanged || m_inCommitChangesFromEditor || m_validatingEditor != 0 || m_inOnValidationFailure ||
		   m_processedEvent != nullptr;
}

void VMaterialProperties::SetMaterials( const VMaterialList &list ) {
	// Given its own list, the grid must not clear it before copying; the call then just shows the
	// materials again.
	if ( &list != &materials ) {
		materials.Clear();
		for ( auto *node = list.GetFirst(); node != nullptr; node = node->next ) {
			materials.PushBack( node->value );
		}
	}
	if ( !IsCommitting() ) {
		// Also cancels an earlier held back list: a call still queued finds the mark gone and does
		// nothing.
		heldBack = false;
		ShowMaterials();
		return;
	}
	// Deleting rows inside the toolkit's own handling of an edit pulls the property from under it.
	heldBack = true;
	// One queued call is enough for several lists, because it shows whatever the member holds by
	// then.
	if ( showPosted ) {
		return;
	}
	showPosted = true;
	CallAfter( [this] {
		showPosted = false;
		ShowHeldBack();
	} );
}

// Still inside a commit or a pick (a picker's modal loop runs events too), the idle handling
// tries again.
void VMaterialProperties::ShowHeldBack() {
	if ( !heldBack || IsCommitting() ) {
		return;
	}
	heldBack = false;
	ShowMaterials();
}

void VMaterialProperties::OnIdle( wxIdleEvent &event ) {
	// Skipped so that the toolkit's own idle handling still runs.
	event.Skip();
	ShowHeldBack();
}

// Frozen while it is built: every attribute and swatch set would otherwise paint the grid at once.
void VMaterialProperties::ShowMaterials() {
	Freeze();
	// The step knows its group by address only. Clear deletes that group, and a new one could be
	// given the same address and join the old step.
	step.Close();
	Clear();
	if ( materials.GetCount() != 0 ) {
		wxPGProperty *group = Append( new wxVMaterialProperty( GroupLabel, materials ) );
		Expand( group->GetName() );
		VSetGridRowStyle( *this );
		VPaintSwatches( *group );
	}
	Thaw();
}

void VMaterialProperties::RecordEdit( const void *group, const VMaterialList &edited, const VStrongRef<VTaskPairList> &pairs ) {
	// The list may be captured by reference because Record calls the recorder before it returns or
	// not at all. When the pairs join an open step, no entry is marked again; the same group has
	// the same materials, whose entries were dealt with by the first part.
	step.Record( *this, group, pairs, [&edited]( const VStrongRef<VTaskPairList> &first ) { RecordMaterialStep( edited, first ); } );
}

// Null while no material is shown; otherwise the single group that ShowMaterials appended.
wxPGProperty *VMaterialProperties::GetGroup() const {
	const wxPGProperty *root = GetRoot();
	return root != nullptr && root->GetChildCount() != 0 ? root->Item( 0 ) : nullptr;
}

void VMaterialProperties::DoShowPropertyError( wxPGProperty *, const wxString &message ) {
	VShowRefusal( *this, message );
}

// A changed row repaints its whole group up to the root, and the toolkit paints that at once,
// inside the commit. Marking the rows lets the toolkit paint them with its next paint event;
// the open editor still follows its row's new value at once.
void VMaterialProperties::DrawItemAndChildren( wxPGProperty *property ) {
	// The toolkit keeps its own way for a null property, one that belongs to another state, and a
	// frozen grid.
	if ( property == nullptr || property->GetParentState() != GetState() || IsFrozen() ) {
		wxPropertyGrid::DrawItemAndChildren( property );
		return;
	}
	// Rows just added must be settled first, since the rectangle below is computed from row
	// positions.
	PrepareAfterItemsAdded();
	const wxPGProperty *selected = GetSelection();
	if ( selected != nullptr && selected->GetParent() == property ) {
		RefreshEditor();
	}
	// Spans the property and its last visible descendant. The rectangle is in scrolled content
	// coordinates and is moved to window coordinates before it is marked.
	const wxRect rows = GetPropertyRect( property, property->GetLastVisibleSubItem() );
	if ( rows.width > 0 ) {
		RefreshRect( wxRect( CalcScrolledPosition( rows.GetPosition() ), rows.GetSize() ), false );
	}
}

// ---------------------------------------------------------------------------------------------

wxVMaterialProperty::wxVMaterialProperty( const wxString &label, const VMaterialList &list ) : wxPGProperty( label, wxPG_LABEL ) {
	// The group keeps its own copy, because SetMaterials replaces the grid's list at once even
	// while an edit of this group is still running.
	for ( auto *node = list.GetFirst(); node != nullptr; node = node->next ) {
		materials.PushBack( node->value );
	}
	const VStrongRef<VMaterialObj> first = materials.GetCount() != 0 ? materials.GetFirst()->value : VStrongRef<VMaterialObj>();
	if ( !first.IsValid() ) {
		return;
	}
	const uint32_t flags = *first->GetFlags();
	// Rows are appended in table order with the label as name, which the lookups in
	// RefreshChildren depend on. An invalid first material leaves the group without rows.
	for ( const ScalarRow &row : kScalarRows ) {
		if ( row.kind == RowKind::Flag ) {
			InsertChild( -1, new wxVBoolProperty( row.label, row.label, HasBits( flags, row.bit ) ) );
		} else {
			InsertChild( -1, new wxVFloatProperty( row.label, row.label, AmountOf( *first, row.kind ) ) );
		}
	}
	for ( const ColorRow &row : kColorRows ) {
		InsertChild( -1, new wxColorVector4nrfProperty( row.label, row.label, ColorOf( *first, row.get ) ) );
	}
	for ( int32_t slot = 0; slot < VMaterialObj::kTextureCount; ++slot ) {
		const char *label = VMaterialObj::GetTextureLabel( slot );
		// Each texture row gets the whole list and its slot, as it applies and records edits
		// without the group's help.
		InsertChild( -1, new wxVMaterialObjectsTextureProperty( label, label, materials, slot ) );
	}
	InsertChild( -1, new wxVMaterialObjectsShaderProperty( ShaderLabel, ShaderLabel, materials ) );
}

wxVMaterialProperty::~wxVMaterialProperty() {
	materials.Clear();
}

// Brings the rows in line with the first material, for instance after an undo. Rows are updated in
// place, never added or removed.
void wxVMaterialProperty::RefreshChildren() {
	const VStrongRef<VMaterialObj> first = materials.GetCount() != 0 ? materials.GetFirst()->value : VStrongRef<VMaterialObj>();
	if ( GetChildCount() == 0 || !first.IsValid() ) {
		return;
	}
	const uint32_t flags = *first->GetFlags();
	for ( const ScalarRow &row : kScalarRows ) {
		if ( wxPGProperty *child = GetPropertyByName( row.label ) ) {
			ShowValue( *child,
				row.kind == RowKind::Flag ? wxVariant( HasBits( flags, row.bit ) ) : wxVariant( double( AmountOf( *first, row.kind ) ) ) );
		}
	}
	for ( const ColorRow &row : kColorRows ) {
		if ( wxPGProperty *child = GetPropertyByName( row.label ) ) {
			ShowValue( *child, WXVARIANT( ColorOf( *first, row.get ) ) );
		}
	}
	for ( int32_t slot = 0; slot < VMaterialObj::kTextureCount; ++slot ) {
		if ( wxPGProperty *child = GetPropertyByName( VMaterialObj::GetTextureLabel( slot ) ) ) {
			// Texture and shader rows take their text from the material through ShownText, so only
			// an editor open on them needs new text.
			child->RefreshEditor();
		}
	}
	if ( wxPGProperty *child = GetPropertyByName( ShaderLabel ) ) {
		child->RefreshEditor();
	}
}

// Called with a child's new value before the group takes it over. The child is matched by label
// against the two tables, each valid material is changed on the spot, and the pairs are recorded
// as one step. Texture and shader labels match neither table, so they yield no pairs here; those
// rows record their own edits.
wxVariant wxVMaterialProperty::ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const {
	if ( childIndex < 0 || unsigned( childIndex ) >= GetChildCount() || materials.GetCount() == 0 ) {
		return thisValue;
	}
	const wxString &label = Item( childIndex )->GetLabel();
	const VRefCountBlock *recorder = RecordingEntry( materials );
	const VStrongRef<VTaskPairList> pairs( new VTaskPairList() );
	for ( const ScalarRow &row : kScalarRows ) {
		if ( label != row.label ) {
			continue;
		}
		if ( row.kind == RowKind::Flag ) {
			bool on = false;
			if ( !VReadVariant( childValue, on ) ) {
				return thisValue;
			}
			for ( auto *node = materials.GetFirst(); node != nullptr; node = node->next ) {
				const VStrongRef<VMaterialObj> &material = node->value;
				// Materials that already have the wanted state get no pair. If flags are on, off,
				// on and the row is switched on, only the second is changed, and undo clears only
				// that one.
				if ( !material.IsValid() || HasBits( *material->GetFlags(), row.bit ) == on ) {
					continue;
				}
				VDelegate<> set = MaterialCall( &VMaterialObj::SetFlags, material, recorder, row.bit );
				VDelegate<> clear = MaterialCall( &VMaterialObj::ClearFlags, material, recorder, row.bit );
				( on ? set : clear )();
				// The first half undoes, the second redoes, so switching on is stored as clear,
				// set.
				pairs->PushBack( on ? clear : set, on ? set : clear );
			}
		} else {
			double value = 0.0;
			if ( !VReadVariant( childValue, value ) ) {
				return thisValue;
			}
			const auto setter = row.kind == RowKind::ParallaxAmount ? &VMaterialObj::SetParallaxAmount : &VMaterialObj::SetDisplaceAmount;
			for ( auto *node = materials.GetFirst(); node != nullptr; node = node->next ) {
				const VStrongRef<VMaterialObj> &material = node->value;
				if ( !material.IsValid() ) {
					continue;
				}
				// The old amount is read into the undo half before redo() overwrites it. Each
				// material keeps its own, so undo brings differing amounts back.
				VDelegate<> undo = MaterialCall( setter, material, recorder, AmountOf( *material, row.kind ) );
				VDelegate<> redo = MaterialCall( setter, material, recorder, float( value ) );
				redo();
				pairs->PushBack( undo, redo );
			}
		}
	}
	for ( const ColorRow &row : kColorRows ) {
		if ( label != row.label ) {
			continue;
		}
		VVector4nrf color;
		if ( !VReadVariant( childValue, color ) ) {
			return thisValue;
		}
		for ( auto *node = materials.GetFirst(); node != nullptr; node = node->next ) {
			const VStrongRef<VMaterialObj> &material = node->value;
			if ( !material.IsValid() ) {
				continue;
			}
			// Copied before the change, since the getter returns a pointer into the material's own
			// data.
			const VVector4nrf old = ColorOf( *material, row.get );
			VDelegate<> undo = MaterialCall( row.set, material, recorder, old.x, old.y, old.z, old.w );
			VDelegate<> redo = MaterialCall( row.set, material, recorder, color.x, color.y, color.z, color.w );
			redo();
			pairs->PushBack( undo, redo );
		}
	}
	// In a material grid the parts of one typed colour join one step; under any other grid each
	// change is a step of its own.
	if ( VMaterialProperties *grid = dynamic_cast<VMaterialProperties *>( GetGrid() ) ) {
		grid->RecordEdit( this, materials, pairs );
	} else {
		RecordMaterialStep( materials, pairs );
	}
	wxVariant passed = thisValue;
	VForwardToParent( *this, passed );
	return passed;
}

// Empty, so the group's row does not show the values of its children strung together, as a
// composite property does by default.
wxString wxVMaterialProperty::ValueToString( wxVariant &, int ) const {
	return wxString();
}

const wxPGEditor *wxVMaterialProperty::DoGetEditorClass() const {
	return wxPGEditor_TextCtrl;
}

// ---------------------------------------------------------------------------------------------

wxVMaterialTextProperty::wxVMaterialTextProperty( const wxString &label, const wxString &name, const VMaterialList &list )
	: wxVCheckedTextProperty( label, name ) {
	// A copy for the same reason as in the group: the row must go on working on its own materials
	// while the grid's list changes.
	for ( auto *node = list.GetFirst(); node != nullptr; node = node->next ) {
		materials.PushBack( node->value );
	}
}

wxVMaterialTextProperty::~wxVMaterialTextProperty() {
	materials.Clear();
}

// The browse button opens the picker with the grid's frame and world; its OK applies the choice
// to every material as one step, and the open cell shows it at once. Anything else changes
// nothing and is not handled.
bool wxVMaterialTextProperty::OnEvent( wxPropertyGrid *grid, wxWindow *primary, wxEvent &event ) {
	VMaterialProperties *materialGrid = dynamic_cast<VMaterialProperties *>( grid );
	if ( materialGrid == nullptr || !grid->IsMainButtonEvent( event ) ) {
		return false;
	}
	// The picker's parent is the open cell editor, or the grid if no editor is open.
	if ( !Browse( *materialGrid, primary != nullptr ? primary : grid ) ) {
		return false;
	}
	RefreshEditor();
	return true;
}

// ---------------------------------------------------------------------------------------------

wxVMaterialObjectsTextureProperty::wxVMaterialObjectsTextureProperty(
	const wxString &label, const wxString &name, const VMaterialList &list, int32_t slot )
	: wxVMaterialTextProperty( label, name, list ), slot( slot ) {
}

wxString wxVMaterialObjectsTextureProperty::ShownText() const {
	// Only the first material is shown, even if the others have different textures.
	if ( materials.GetCount() == 0 || !materials.GetFirst()->value.IsValid() ) {
		return wxString();
	}
	return ToWxString( materials.GetFirst()->value->GetTexturePath( slot ) );
}

bool wxVMaterialObjectsTextureProperty::CheckText( const wxString &text, wxString &reason ) const {
	VString path;
	return CheckDataPath( text, path, reason );
}

void wxVMaterialObjectsTextureProperty::ApplyText( const wxString &text ) {
	VString path;
	wxString reason;
	// Compared after normalising, so another spelling of the shown path makes no step. The text is
	// checked again here because the normalised path is needed, not the typed one.
	if ( CheckDataPath( text, path, reason ) && ToWxString( path ) != ShownText() ) {
		ApplyPath( path );
	}
}

// Changes the slot in every valid material and records one step directly, without the grid's step,
// since a path arrives whole and not in parts.
void wxVMaterialObjectsTextureProperty::ApplyPath( const VString &path ) {
	const VRefCountBlock *recorder = RecordingEntry( materials );
	const VStrongRef<VTaskPairList> pairs( new VTaskPairList() );
	for ( auto *node = materials.GetFirst(); node != nullptr; node = node->next ) {
		const VStrongRef<VMaterialObj> &material = node->value;
		if ( !material.IsValid() ) {
			continue;
		}
		// The arguments are built before the call, so the old path is read before the new one is
		// set. Locating follows setting because it works on the path then stored in the slot.
		PushSetThenLocate( *pairs,
			MaterialCall( &VMaterialObj::SetTexturePath, material, recorder, slot, material->GetTexturePath( slot ) ),
			MaterialCall( &VMaterialObj::SetTexturePath, material, recorder, slot, path ),
			MaterialCall( &VMaterialObj::LocateTexture, material, recorder, slot ) );
	}
	RecordMaterialStep( materials, pairs );
}

bool wxVMaterialObjectsTextureProperty::Browse( VMaterialProperties &grid, wxWindow *parent ) {
	// Declared before the dialog and so released after it. The hold also covers ApplyPath, so a
	// material list that arrives meanwhile cannot delete this row while its method is running.
	const VMaterialProperties::PickerHold hold( grid );
	VTextureBrowserDlg browser( grid.GetEditorFrame(), grid.GetWorld(), parent );
	if ( VShowModal( browser ) != wxID_OK ) {
		return false;
	}
	ApplyPath( browser.GetChosenTexturePath() );
	return true;
}

// ---------------------------------------------------------------------------------------------

wxVMaterialObjectsShaderProperty::wxVMaterialObjectsShaderProperty( const wxString &label, const wxString &name, const VMaterialList &list )
	: wxVMaterialTextProperty( label, name, list ) {
}

wxString wxVMaterialObjectsShaderProperty::ShownText() const {
	return materials.GetCount() != 0 ? ShaderTextOf( materials.GetFirst()->value ) : wxString();
}

bool wxVMaterialObjectsShaderProperty::CheckText( const wxString &text, wxString &reason ) const {
	VString packPath;
	VString name;
	return SplitShaderText( text, packPath, name, reason );
}

// A text that cannot be split changes nothing. An empty one passes with an empty path and name,
// which clears both in every shader group.
void wxVMaterialObjectsShaderProperty::ApplyText( const wxString &text ) {
	VString packPath;
	VString name;
	wxString reason;
	if ( SplitShaderText( text, packPath, name, reason ) ) {
		ApplyShader( packPath, name );
	}
}

// Works on the shader groups and not on the materials; a material without a group is skipped, and
// if none has one, no step is recorded.
void wxVMaterialObjectsShaderProperty::ApplyShader( const VString &packPath, const VString &name ) {
	const VStrongRef<VTaskPairList> pairs( new VTaskPairList() );
	for ( auto *node = materials.GetFirst(); node != nullptr; node = node->next ) {
		const VStrongRef<VShaderGroupObj> group = node->value.IsValid() ? node->value->GetShaderGroup() : VStrongRef<VShaderGroupObj>();
		if ( !group.IsValid() ) {
			continue;
		}
		// If two materials share a group, the second reads the new text as its old one. Undo still
		// ends right, because it runs from the last pair back and the first material's pairs
		// restore the true old text at the end.
		PushSetThenLocate( *pairs,
			VDelegate<>(
				VBindStrong( &VShaderGroupObj::SetShaderPackPathAndName, group, group->GetShaderPackPath(), group->GetShaderName() ) ),
			VDelegate<>( VBindStrong( &VShaderGroupObj::SetShaderPackPathAndName, group, packPath, name ) ),
			VDelegate<>( VBindStrong( &VShaderGroupObj::LocateShaders, group ) ) );
	}
	// The step goes to the first material's entry even if that material had no shader group and
	// was skipped.
	RecordMaterialStep( materials, pairs );
}

bool wxVMaterialObjectsShaderProperty::Browse( VMaterialProperties &grid, wxWindow *parent ) {
	// Keeps the rows alive through the dialog's event loop and the change that follows, as in the
	// texture row.
	const VMaterialProperties::PickerHold hold( grid );
	VShaderNameBrowser browser( grid.GetEditorFrame(), grid.GetWorld(), parent );
	if ( VShowModal( browser ) != wxID_OK ) {
		return false;
	}
	ApplyShader( browser.GetChosenPackPath(), browser.GetChosenShaderName() );
	return true;
}

} // namespace VGE
