// The transform group (matrix, procedural script, physics data) and the procedural-script value.
#include <wx/propgrid/editors.h>

#include "editor/grids/vobjectgroupappliers.h"
#include "editor/grids/vresourcebrowsers.h"
#include "editor/grids/vtransformobjectsproperty.h"
#include "engine/scene/vtransformobj.h"

namespace VGE {

// The macro makes objects through the default constructor, so each constructor parameter of these
// two classes must keep its default value.
wxIMPLEMENT_DYNAMIC_CLASS( wxVTransformObjectsProperty, wxVBasicObjectsProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxVTransformObjectsGeneratorScriptProperty, wxStringProperty );

namespace {

using ObjectGroups::Hold;
using Float = float ( VPhysicsObj::* )();
using FloatSetter = void ( VPhysicsObj::* )( float );
using Vector = VVector3nrf ( VPhysicsObj::* )();
using VectorSetter = void ( VPhysicsObj::* )( const VVector3nrf & );

// clang-format off
struct FloatRow {
	// Caption and key in one: the rows are added with wxPG_LABEL as their name, which makes
	// wxWidgets use the label, and ApplyChild later finds the row by comparing names with it.
	const char *			label;
	// Getter and setter are members of VPhysicsObj, the base through which the constructor and
	// RefreshChildren read a VTransformObj and ApplyChild writes it.
	Float					get;
	FloatSetter				set;
};
// clang-format on

constexpr FloatRow kFloatRows[] = {
	{ wxVTransformObjectsProperty::VolumeLabel, &VPhysicsObj::GetPhysicsVolume, &VPhysicsObj::SetPhysicsVolume },
	{ wxVTransformObjectsProperty::MassLabel, &VPhysicsObj::GetPhysicsMass, &VPhysicsObj::SetPhysicsMass },
	{ wxVTransformObjectsProperty::StaticFrictionLabel, &VPhysicsObj::GetPhysicsStaticFriction, &VPhysicsObj::SetPhysicsStaticFriction },
	{ wxVTransformObjectsProperty::DynamicFrictionLabel, &VPhysicsObj::GetPhysicsDynamicFriction, &VPhysicsObj::SetPhysicsDynamicFriction },
	{ wxVTransformObjectsProperty::RestitutionLabel, &VPhysicsObj::GetPhysicsRestitution, &VPhysicsObj::SetPhysicsRestitution },
};

// clang-format off
struct VectorRow {
	// Same scheme as FloatRow, for values read and written as whole vectors. A row added to either
	// table must also go into PhysicsDependentLabels, or ShowPhysicsRows will not follow it when
	// the type changes.
	const char *			label;
	Vector					get;
	VectorSetter			set;
};
// clang-format on

constexpr VectorRow kVectorRows[] = {
	{ wxVTransformObjectsProperty::LinearVelocityLabel, &VPhysicsObj::GetPhysicsLinearVelocity, &VPhysicsObj::SetPhysicsLinearVelocity },
	{ wxVTransformObjectsProperty::AngularVelocityLabel, &VPhysicsObj::GetPhysicsAngularVelocity, &VPhysicsObj::SetPhysicsAngularVelocity },
};

// Each choice carries the enum constant as its value, so the number the property holds is the
// physics type itself, whatever the order of the lines here.
wxPGChoices PhysicsTypes() {
	wxPGChoices choices;
	choices.Add( "None", PhysicsType_None );
	choices.Add( "Kinematic", PhysicsType_Kinematic );
	choices.Add( "Dynamic", PhysicsType_Dynamic );
	choices.Add( "Static", PhysicsType_Static );
	return choices;
}

} // namespace

wxVTransformObjectsProperty::wxVTransformObjectsProperty( const wxString &label, const wxString &name, const VObjectSelection &selection )
	: wxVBasicObjectsProperty( label, name, selection ) {
	const VStrongRef<VTransformObj> first = First<VTransformObj>();
	// Without a valid first transform object, as in a property made with the default empty
	// selection, the group gets no rows beyond those of its base.
	if ( !first.IsValid() ) {
		return;
	}
	const uint32_t type = first->GetPhysicsType();
	const bool physics = type != PhysicsType_None;
	AddChild( new wxVTransformMatrixT4Property( TransformLabel, wxPG_LABEL, first->GetTransformMatrix() ) );
	AddChild( new wxVTransformObjectsGeneratorScriptProperty( ScriptLabel, wxPG_LABEL, selection ) );
	wxPGChoices types = PhysicsTypes();
	AddChild( new wxVEnumProperty( PhysicsTypeLabel, wxPG_LABEL, types, int( type ) ) );
	// The physics rows are created even for type None and merely hidden, so a later change of type
	// needs no new children, just ShowPhysicsRows.
	ShowProperty( AddChild( new wxVBoolProperty( ConvexLabel, wxPG_LABEL, first->GetPhysicsIsConvex() != 0 ) ), physics );
	for ( const FloatRow &row : kFloatRows ) {
		ShowProperty( AddChild( new wxVFloatProperty( row.label, wxPG_LABEL, double( ( first.Get()->*row.get )() ) ) ), physics );
	}
	for ( const VectorRow &row : kVectorRows ) {
		ShowProperty( AddChild( new wxVector3nrfProperty( row.label, wxPG_LABEL, ( first.Get()->*row.get )() ) ), physics );
	}
}

// Puts the first object's present values into the existing rows, so that a change made elsewhere
// shows up; no rows are added or removed here.
void wxVTransformObjectsProperty::RefreshChildren() {
	wxVBasicObjectsProperty::RefreshChildren();
	const VStrongRef<VTransformObj> first = First<VTransformObj>();
	// The constructor may have made no rows, and the object may have gone since; either way there
	// is nothing to show.
	if ( GetChildCount() == 0 || !first.IsValid() ) {
		return;
	}
	ShowValue( TransformLabel, WXVARIANT( first->GetTransformMatrix() ) );
	if ( wxPGProperty *script = Child( ScriptLabel ) ) {
		script->RefreshChildren();
	}
	const uint32_t type = first->GetPhysicsType();
	ShowValue( PhysicsTypeLabel, wxVariant( long( type ) ) );
	ShowValue( ConvexLabel, wxVariant( first->GetPhysicsIsConvex() != 0 ) );
	for ( const FloatRow &row : kFloatRows ) {
		ShowValue( row.label, wxVariant( double( ( first.Get()->*row.get )() ) ) );
	}
	for ( const VectorRow &row : kVectorRows ) {
		ShowValue( row.label, WXVARIANT( ( first.Get()->*row.get )() ) );
	}
	// The type may have changed since the rows were last shown, so their visibility is set again
	// from the value just read.
	ShowPhysicsRows( type != PhysicsType_None );
}

void wxVTransformObjectsProperty::ShowPhysicsRows( bool show ) const {
	for ( const char *label : PhysicsDependentLabels ) {
		ShowProperty( Child( label ), show );
	}
}

// Turns an edit of one row into writes on the selected objects, collected in pairs. True means the
// name belongs to this group or its base, even when the value could not be read and nothing was
// written; false leaves the name to the caller.
bool wxVTransformObjectsProperty::ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const {
	if ( wxVBasicObjectsProperty::ApplyChild( name, value, pairs ) ) {
		return true;
	}
	if ( name == TransformLabel ) {
		VMatrixT4nrf matrix;
		if ( VReadVariant( value, matrix ) ) {
			ObjectGroups::ApplyValue<VTransformObj>(
				pairs, objects, Hold::Weak, &VTransformObj::GetTransformMatrix, &VTransformObj::SetTransformMatrix, matrix );
		}
		return true;
	}
	// The name is claimed without a write, because there is no script on the objects to change.
	if ( name == ScriptLabel ) {
		return true;
	}
	if ( name == PhysicsTypeLabel ) {
		long type = 0;
		if ( VReadVariant( value, type ) ) {
			ObjectGroups::ApplyValue<VTransformObj>(
				pairs, objects, Hold::Weak, &VPhysicsObj::GetPhysicsType, &VPhysicsObj::SetPhysicsType, uint32_t( type ) );
			// Set from the new value at once, without waiting for the next RefreshChildren:
			// choosing Dynamic over None reveals the eight physics rows, choosing None hides them.
			ShowPhysicsRows( type != PhysicsType_None );
		}
		return true;
	}
	if ( name == ConvexLabel ) {
		bool convex = false;
		if ( VReadVariant( value, convex ) ) {
			// The bool is stored as a byte of 1 or 0; the constructor and RefreshChildren read
			// back a nonzero byte as true.
			ObjectGroups::ApplyValue<VTransformObj>(
				pairs, objects, Hold::Weak, &VPhysicsObj::GetPhysicsIsConvex, &VPhysicsObj::SetPhysicsIsConvex, uint8_t( convex ? 1 : 0 ) );
		}
		return true;
	}
	// The matched row supplies its own getter and setter, so a new float row needs no branch of
	// its own here.
	for ( const FloatRow &row : kFloatRows ) {
		if ( name == row.label ) {
			float typed = 0.0f;
			if ( ObjectGroups::ReadFloat( value, typed ) ) {
				ObjectGroups::ApplyValue<VTransformObj>( pairs, objects, Hold::Weak, row.get, row.set, typed );
			}
			return true;
		}
	}
	for ( const VectorRow &row : kVectorRows ) {
		if ( name == row.label ) {
			VVector3nrf vector;
			if ( VReadVariant( value, vector ) ) {
				ObjectGroups::ApplyValue<VTransformObj>( pairs, objects, Hold::Weak, row.get, row.set, vector );
			}
			return true;
		}
	}
	return false;
}

// ---------------------------------------------------------------------------------------------

wxVTransformObjectsGeneratorScriptProperty::wxVTransformObjectsGeneratorScriptProperty(
	const wxString &label, const wxString &name, const VObjectSelection &selection )
	: wxStringProperty( label, name, wxString() ), worldMap( selection.worldMap ), complexObj( selection.complexObj ) {
}

// Whatever was typed, no object holds a script to take it.
void wxVTransformObjectsGeneratorScriptProperty::OnSetValue() {
}

// The text stays empty whatever the variant holds, so a typed text is not displayed as though it
// had been taken.
wxString wxVTransformObjectsGeneratorScriptProperty::ValueToString( wxVariant &, int ) const {
	return wxString();
}

// The browse button opens the script picker with the grid's frame and world. No object holds a
// script to take the pick, so the objects stay as they are and no step is recorded either way;
// OK is handled, cancel is not.
bool wxVTransformObjectsGeneratorScriptProperty::OnEvent( wxPropertyGrid *grid, wxWindow *, wxEvent &event ) {
	return VBasicObjectsProperties::BrowseFromRow<VScriptBrowser>( *this, grid, event, []( VScriptBrowser & ) {} );
}

// The button of this editor is what the user presses to raise the event that OnEvent handles; the
// plain text editor has none.
const wxPGEditor *wxVTransformObjectsGeneratorScriptProperty::DoGetEditorClass() const {
	return wxPGEditor_TextCtrlAndButton;
}

} // namespace VGE

// ---------------------------------------------------------------------------------------------
// The kinds that show the transform group's rows under their own captions.

namespace VGE {

// The second argument is the direct base: a reference group also counts as a layer group in
// wxWidgets' run-time type checks, a bone group does not.
wxIMPLEMENT_DYNAMIC_CLASS( wxVLayerObjectsProperty, wxVTransformObjectsProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxVRefObjectsProperty, wxVLayerObjectsProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxVBoneObjectsProperty, wxVTransformObjectsProperty );

// Takes no name of its own; wxPG_LABEL makes the caption serve as the name as well.
wxVRefObjectsProperty::wxVRefObjectsProperty( const wxString &label, const VObjectSelection &selection )
	: wxVLayerObjectsProperty( label, wxPG_LABEL, selection ) {
}

wxVBoneObjectsProperty::wxVBoneObjectsProperty( const wxString &label, const VObjectSelection &selection )
	: wxVTransformObjectsProperty( label, wxPG_LABEL, selection ) {
}

} // namespace VGE
