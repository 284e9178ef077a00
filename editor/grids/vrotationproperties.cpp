// The rotation value properties: a quaternion or an axis-angle 4-vector shown as three Euler
// angles in degrees, private float children "X", "Y" and "Z".
#include <cmath>

#include "editor/grids/vcustomproperties.h"

namespace {

using namespace VGE;

constexpr const char *kAngleLabels[] = { "X", "Y", "Z" };

VVector3nrf EulerDegrees( const VQuaternionnrf &rotation ) {
	const VVector3nrf radians = rotation.ToEuler();
	return VVector3nrf( VDegrees( radians.x ), VDegrees( radians.y ), VDegrees( radians.z ) );
}

VQuaternionnrf FromEulerDegrees( const VVector3nrf &degrees ) {
	VQuaternionnrf rotation;
	rotation.FromEuler( VVector3nrf( VRadians( degrees.x ), VRadians( degrees.y ), VRadians( degrees.z ) ) );
	return rotation;
}

VQuaternionnrf FromAxisAngle( const VVector4nrf &axisAngle ) {
	VQuaternionnrf rotation;
	rotation.FromAxisAngle( axisAngle );
	return rotation;
}

void AddAngles( wxPGProperty &property, const VVector3nrf &degrees ) {
	for ( int i = 0; i < 3; ++i ) {
		property.AddPrivateChild( new wxVComponentProperty( kAngleLabels[i], wxPG_LABEL, double( degrees[i] ) ) );
	}
}

void RefreshAngles( wxPGProperty &property, const VVector3nrf &degrees ) {
	for ( unsigned i = 0; i < 3 && i < property.GetChildCount(); ++i ) {
		wxPGProperty *child = property.Item( i );
		child->SetValue( wxVariant( double( degrees[int( i )] ) ) );
		child->RefreshChildren();
	}
}

// An edited angle as the row keeps it: the remainder of the typed value by 360 (its sign the
// typed one), less 360 from 180 on, worked out and compared in the precision R. False for a
// value of the wrong type or one that is no finite angle; other indices change nothing.
template <class R>
bool ApplyTypedAngle( VVector3nrf &degrees, int childIndex, const wxVariant &childValue ) {
	if ( childIndex < 0 || childIndex >= 3 ) {
		return true;
	}
	double typed = 0.0;
	if ( !VReadVariant( childValue, typed ) || !std::isfinite( typed ) ) {
		return false;
	}
	R reduced = R( std::fmod( typed, 360.0 ) );
	if ( reduced >= R( 180 ) ) {
		reduced -= R( 360 );
	}
	if ( R( degrees[childIndex] ) != reduced ) {
		degrees[childIndex] = float( reduced );
	}
	return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------

wxQuaternionnrfProperty::wxQuaternionnrfProperty( const wxString &label, const VQuaternionnrf &value )
	: wxVNumbersProperty( label, wxPG_LABEL ) {
	SetValue( WXVARIANT( value ) );
	AddAngles( *this, EulerDegrees( value ) );
}

// Even an unchanged angle rebuilds the quaternion from the three shown angles, so the stored
// form becomes the normalised one that the rows reproduce.
wxVariant wxQuaternionnrfProperty::ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const {
	VQuaternionnrf rotation;
	if ( !VReadVariant( thisValue, rotation ) ) {
		return thisValue;
	}
	VVector3nrf degrees = EulerDegrees( rotation );
	if ( !ApplyTypedAngle<float>( degrees, childIndex, childValue ) ) {
		return thisValue;
	}
	thisValue << FromEulerDegrees( degrees );
	VGE::VForwardToParent( *this, thisValue );
	return thisValue;
}

const wxPGEditor *wxQuaternionnrfProperty::DoGetEditorClass() const {
	return wxPGEditor_TextCtrl;
}

void wxQuaternionnrfProperty::RefreshChildren() {
	VQuaternionnrf rotation;
	if ( GetChildCount() == 0 || !VReadVariant( GetValue(), rotation ) ) {
		return;
	}
	RefreshAngles( *this, EulerDegrees( rotation ) );
}

// ---------------------------------------------------------------------------------------------

wxRotationEAAProperty::wxRotationEAAProperty( const VVector4nrf &value ) : wxVNumbersProperty( wxPG_LABEL, wxPG_LABEL ) {
	SetValue( WXVARIANT( value ) );
	AddAngles( *this, EulerDegrees( FromAxisAngle( value ) ) );
}

// The same angle rule as the quaternion's, reduced in double precision; a rotation by nothing
// is stored as the axis (1, 0, 0) with the angle 0.
wxVariant wxRotationEAAProperty::ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const {
	VVector4nrf axisAngle;
	if ( !VReadVariant( thisValue, axisAngle ) ) {
		return thisValue;
	}
	VVector3nrf degrees = EulerDegrees( FromAxisAngle( axisAngle ) );
	if ( !ApplyTypedAngle<double>( degrees, childIndex, childValue ) ) {
		return thisValue;
	}
	thisValue << FromEulerDegrees( degrees ).ToAxisAngle();
	VGE::VForwardToParent( *this, thisValue );
	return thisValue;
}

const wxPGEditor *wxRotationEAAProperty::DoGetEditorClass() const {
	return wxPGEditor_TextCtrl;
}

void wxRotationEAAProperty::RefreshChildren() {
	VVector4nrf axisAngle;
	if ( GetChildCount() == 0 || !VReadVariant( GetValue(), axisAngle ) ) {
		return;
	}
	RefreshAngles( *this, EulerDegrees( FromAxisAngle( axisAngle ) ) );
}
