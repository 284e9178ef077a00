// The light groups: each light class adds its own rows to the one before.
#include "editor/grids/vlightobjectsproperty.h"
#include "editor/grids/vobjectgroupappliers.h"
#include "engine/scene/vspotlightobj.h"

namespace VGE {

// The run-time class chain follows the C++ one, so a wxDynamicCast to the omni group also accepts
// a spot group. The macro creates objects without arguments, which is why the constructors of the
// four derived groups default all their parameters.
wxIMPLEMENT_DYNAMIC_CLASS( wxVLightObjectsProperty, wxVTransformObjectsProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxVAmbientLightObjectsProperty, wxVLightObjectsProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxVDirectionalLightObjectsProperty, wxVAmbientLightObjectsProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxVOmniLightObjectsProperty, wxVDirectionalLightObjectsProperty );
wxIMPLEMENT_DYNAMIC_CLASS( wxVSpotLightObjectsProperty, wxVOmniLightObjectsProperty );

namespace {

using ObjectGroups::Hold;

// A vector edit of one light class: every light of the class gets the whole vector.
template <class T, class V, class G, class M>
bool ApplyVector( const wxVariant &value, VTaskPairList &pairs, const VObjectList &objects, G get, M set ) {
	// V appears nowhere in the parameter list, so a caller has to name it after T; G and M are
	// deduced from the two member pointers.
	V vector;
	// A value that cannot be read as V leaves the lights and the pairs as they are.
	if ( VReadVariant( value, vector ) ) {
		ObjectGroups::ApplyValue<T>( pairs, objects, Hold::Strong, get, set, vector );
	}
	// True means that the row was recognised, not that a light changed. A derived group stops
	// looking on true, so an unreadable value must not come back as false.
	return true;
}

// The float counterpart of ApplyVector, with the same rule for its result. The rows hold a double
// while the typed number is handed on as a float, so ReadFloat stands between the two; if it
// fails, no pair is added.
template <class T, class G, class M>
bool ApplyFloat( const wxVariant &value, VTaskPairList &pairs, const VObjectList &objects, G get, M set ) {
	float typed = 0.0f;
	if ( ObjectGroups::ReadFloat( value, typed ) ) {
		ObjectGroups::ApplyValue<T>( pairs, objects, Hold::Strong, get, set, typed );
	}
	return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------

wxVAmbientLightObjectsProperty::wxVAmbientLightObjectsProperty(
	const wxString &label, const wxString &name, const VObjectSelection &selection )
	: wxVLightObjectsProperty( label, name, selection ) {
	// The base constructor has already added its rows, so the ambient row comes after them.
	// Without a valid first ambient light this level adds no row.
	if ( const VStrongRef<VAmbientLightObj> first = First<VAmbientLightObj>(); first.IsValid() ) {
		// wxPG_LABEL makes the row's name equal to its label, and this is what lets ApplyChild and
		// ShowValue find the row by AmbientLabel.
		AddChild( new wxColorVector4nrfProperty( AmbientLabel, wxPG_LABEL, first->GetAmbientColor() ) );
	}
}

// Each level refreshes its base's rows first and then its own, so one call on the most derived
// group brings the whole chain up to date. The values come from the first light, as in the
// constructor.
void wxVAmbientLightObjectsProperty::RefreshChildren() {
	wxVLightObjectsProperty::RefreshChildren();
	// The light is fetched again on each refresh, and a group that was built without rows is left
	// alone.
	if ( const VStrongRef<VAmbientLightObj> first = First<VAmbientLightObj>(); first.IsValid() && GetChildCount() != 0 ) {
		ShowValue( AmbientLabel, WXVARIANT( first->GetAmbientColor() ) );
	}
}

bool wxVAmbientLightObjectsProperty::ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const {
	// The base gets the first look at the name. Once it returns true the edit is dealt with, and
	// going on could add a second set of pairs for it.
	if ( wxVLightObjectsProperty::ApplyChild( name, value, pairs ) ) {
		return true;
	}
	if ( name == AmbientLabel ) {
		return ApplyVector<VAmbientLightObj, VVector4nrf>(
			value, pairs, objects, &VAmbientLightObj::GetAmbientColor, &VAmbientLightObj::SetAmbientColor );
	}
	// False passes the question on to the derived group that called.
	return false;
}

// ---------------------------------------------------------------------------------------------

wxVDirectionalLightObjectsProperty::wxVDirectionalLightObjectsProperty(
	const wxString &label, const wxString &name, const VObjectSelection &selection )
	: wxVAmbientLightObjectsProperty( label, name, selection ) {
	if ( const VStrongRef<VDirectionalLightObj> first = First<VDirectionalLightObj>(); first.IsValid() ) {
		// The row shows one bit of the light flags, so the masked value is turned into a bool.
		AddChild( new wxVBoolProperty( ShadowsLabel, wxPG_LABEL, ( first->GetLightFlags() & VLightObj::CastsShadows ) != 0 ) );
		AddChild( new wxColorVector4nrfProperty( DiffuseLabel, wxPG_LABEL, first->GetDiffuseColor() ) );
		AddChild( new wxColorVector4nrfProperty( SpecularLabel, wxPG_LABEL, first->GetSpecularColor() ) );
	}
}

void wxVDirectionalLightObjectsProperty::RefreshChildren() {
	wxVAmbientLightObjectsProperty::RefreshChildren();
	if ( const VStrongRef<VDirectionalLightObj> first = First<VDirectionalLightObj>(); first.IsValid() && GetChildCount() != 0 ) {
		// The same mask as in the constructor. The two must agree, or the tick would change at the
		// first refresh.
		ShowValue( ShadowsLabel, wxVariant( ( first->GetLightFlags() & VLightObj::CastsShadows ) != 0 ) );
		ShowValue( DiffuseLabel, WXVARIANT( first->GetDiffuseColor() ) );
		ShowValue( SpecularLabel, WXVARIANT( first->GetSpecularColor() ) );
	}
}

bool wxVDirectionalLightObjectsProperty::ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const {
	if ( wxVAmbientLightObjectsProperty::ApplyChild( name, value, pairs ) ) {
		return true;
	}
	if ( name == ShadowsLabel ) {
		bool on = false;
		// The lights are touched only if the value reads as a bool. The row is reported as handled
		// in both cases.
		if ( VReadVariant( value, on ) ) {
			ApplyLightFlags( pairs, objects, on );
		}
		return true;
	}
	// The value is the whole colour. With two lights at (1, 0, 0, 1) and (0, 0, 1, 1), a new value
	// of (1, 0.5, 0, 1) goes to both, and the second loses its own blue.
	if ( name == DiffuseLabel ) {
		return ApplyVector<VDirectionalLightObj, VVector4nrf>(
			value, pairs, objects, &VDirectionalLightObj::GetDiffuseColor, &VDirectionalLightObj::SetDiffuseColor );
	}
	if ( name == SpecularLabel ) {
		return ApplyVector<VDirectionalLightObj, VVector4nrf>(
			value, pairs, objects, &VDirectionalLightObj::GetSpecularColor, &VDirectionalLightObj::SetSpecularColor );
	}
	return false;
}

// Works on VLightObj, where the flag methods live, and passes the setter and the clearer
// separately along with the single CastsShadows bit.
void wxVDirectionalLightObjectsProperty::ApplyLightFlags( VTaskPairList &pairs, const VObjectList &objects, bool value ) {
	ObjectGroups::ApplyFlags<VLightObj>(
		pairs, objects, &VLightObj::GetLightFlags, &VLightObj::SetLightFlags, &VLightObj::ClearLightFlags, VLightObj::CastsShadows, value );
}

// ---------------------------------------------------------------------------------------------

wxVOmniLightObjectsProperty::wxVOmniLightObjectsProperty( const wxString &label, const wxString &name, const VObjectSelection &selection )
	: wxVDirectionalLightObjectsProperty( label, name, selection ) {
	if ( const VStrongRef<VOmniLightObj> first = First<VOmniLightObj>(); first.IsValid() ) {
		AddChild( new wxVector3nrfProperty( AttenuationLabel, wxPG_LABEL, first->GetAttenuation() ) );
		// The float property stores a double, hence the cast; RefreshChildren has to cast the same
		// way so that old and new values are of one type.
		AddChild( new wxVFloatProperty( RangeLabel, wxPG_LABEL, double( first->GetRange() ) ) );
	}
}

void wxVOmniLightObjectsProperty::RefreshChildren() {
	wxVDirectionalLightObjectsProperty::RefreshChildren();
	if ( const VStrongRef<VOmniLightObj> first = First<VOmniLightObj>(); first.IsValid() && GetChildCount() != 0 ) {
		ShowValue( AttenuationLabel, WXVARIANT( first->GetAttenuation() ) );
		ShowValue( RangeLabel, wxVariant( double( first->GetRange() ) ) );
	}
}

bool wxVOmniLightObjectsProperty::ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const {
	// Shadows, colours and all transform rows are settled below this level, so only the two omni
	// rows remain to be compared.
	if ( wxVDirectionalLightObjectsProperty::ApplyChild( name, value, pairs ) ) {
		return true;
	}
	if ( name == AttenuationLabel ) {
		// Attenuation has three components, so this row reads a VVector3nrf where the colours read
		// a VVector4nrf.
		return ApplyVector<VOmniLightObj, VVector3nrf>(
			value, pairs, objects, &VOmniLightObj::GetAttenuation, &VOmniLightObj::SetAttenuation );
	}
	if ( name == RangeLabel ) {
		return ApplyFloat<VOmniLightObj>( value, pairs, objects, &VOmniLightObj::GetRange, &VOmniLightObj::SetRange );
	}
	return false;
}

// ---------------------------------------------------------------------------------------------

wxVSpotLightObjectsProperty::wxVSpotLightObjectsProperty( const wxString &label, const VObjectSelection &selection )
	: wxVOmniLightObjectsProperty( label, wxPG_LABEL, selection ) {
	// The rows follow the class chain from the transform rows down, which leaves the spot power
	// last.
	if ( const VStrongRef<VSpotLightObj> first = First<VSpotLightObj>(); first.IsValid() ) {
		AddChild( new wxVFloatProperty( SpotPowerLabel, wxPG_LABEL, double( first->GetSpotPower() ) ) );
	}
}

void wxVSpotLightObjectsProperty::RefreshChildren() {
	wxVOmniLightObjectsProperty::RefreshChildren();
	if ( const VStrongRef<VSpotLightObj> first = First<VSpotLightObj>(); first.IsValid() && GetChildCount() != 0 ) {
		ShowValue( SpotPowerLabel, wxVariant( double( first->GetSpotPower() ) ) );
	}
}

// For "Range" the call goes down to the transform group and comes back false through the light,
// ambient and directional levels; the omni level then matches the label and returns true, and this
// method returns at once. "Spot Power" is refused by all of them and is matched here.
bool wxVSpotLightObjectsProperty::ApplyChild( const wxString &name, const wxVariant &value, VTaskPairList &pairs ) const {
	if ( wxVOmniLightObjectsProperty::ApplyChild( name, value, pairs ) ) {
		return true;
	}
	if ( name == SpotPowerLabel ) {
		return ApplyFloat<VSpotLightObj>( value, pairs, objects, &VSpotLightObj::GetSpotPower, &VSpotLightObj::SetSpotPower );
	}
	// No level of the chain knows the name, and no pair was added for it.
	return false;
}

} // namespace VGE
