// The world-map group: the gravity of the map's physics scene.
#include "editor/grids/vworldmapobjectsproperty.h"
#include "editor/grids/vobjectgroupappliers.h"

namespace VGE {

wxIMPLEMENT_DYNAMIC_CLASS( wxVWorldMapObjectsProperty, wxVBasicObjectsProperty );

wxVWorldMapObjectsProperty::wxVWorldMapObjectsProperty( const wxString &label, const VObjectSelection &selection )
	: wxVBasicObjectsProperty( label, wxPG_LABEL, selection ) {
	const VStrongRef<VWorldMap> first = First<VWorldMap>();
	if ( first.IsValid() ) {
		AddChild( new wxVector3nrfProperty( GravityLabel, wxPG_LABEL, first->GetPhysicsGravity() ) );
	}
}

void wxVWorldMapObjectsProperty::RefreshChildren() {
	wxVBasicObjectsProperty::RefreshChildren();
	const VStrongRef<VWorldMap> first = First<VWorldMap>();
	if ( GetChildCount() != 0 && first.IsValid() ) {
		ShowValue( GravityLabel, WXVARIANT( first->GetPhysicsGravity() ) );
	}
}

// The halves hold the maps weakly: a step left in a list does not keep a closed map alive.
bool wxVWorldMapObjectsProperty::ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const {
	if ( wxVBasicObjectsProperty::ApplyChild( name, value, pairs ) ) {
		return true;
	}
	if ( name != GravityLabel ) {
		return false;
	}
	VVector3nrf gravity;
	if ( VReadVariant( value, gravity ) ) {
		ObjectGroups::ApplyValue<VWorldMap>(
			pairs, objects, ObjectGroups::Hold::Weak, &VPhysicsScene::GetPhysicsGravity, &VPhysicsScene::SetPhysicsGravity, gravity );
	}
	return true;
}

} // namespace VGE
