// The transform-matrix property: position, rotation and stretch of a 4x4 transform as three
// regular children, each a composite value property that forwards its edits here.
#include "editor/grids/vcustomproperties.h"

namespace {

using namespace VGE;

enum Part {
	kPosition,
	kRotation,
	kStretch
};

// clang-format off
struct Parts {
	VVector3nrf				position;
	VQuaternionnrf			rotation;
	VVector3nrf				scale;
};
// clang-format on

// The shear of the decomposition is dropped: the rows shown are the orthonormalised ones.
Parts Split( const VMatrixT4nrf &matrix ) {
	Parts parts;
	VVector3nrf shear;
	parts.position = VVector3nrf( matrix[12], matrix[13], matrix[14] );
	matrix.Decompose( parts.rotation, parts.scale, shear );
	return parts;
}

// Scale, then rotation, then translation: each step is multiplied in before the ones already made.
VMatrixT4nrf Rebuild( const Parts &parts ) {
	VMatrixT4nrf matrix;
	VMatrixT4nrf translation;
	translation[12] = parts.position.x;
	translation[13] = parts.position.y;
	translation[14] = parts.position.z;
	matrix.MultiplyInPlace( translation );
	matrix.MultiplyInPlace( parts.rotation.ToMatrix() );
	matrix.Scale( parts.scale );
	return matrix;
}

// One part given a value: the matrix is rebuilt unless the part already has it (bit for bit
// then). False for a value of the wrong type.
template <class T>
bool ReplacePart( VMatrixT4nrf &matrix, Parts &parts, T &part, const wxVariant &childValue ) {
	T value;
	if ( !VReadVariant( childValue, value ) ) {
		return false;
	}
	if ( !( value == part ) ) {
		part = value;
		matrix = Rebuild( parts );
	}
	return true;
}

bool ReplacePart( VMatrixT4nrf &matrix, int childIndex, const wxVariant &childValue ) {
	Parts parts = Split( matrix );
	switch ( childIndex ) {
	case kPosition:
		return ReplacePart( matrix, parts, parts.position, childValue );
	case kRotation:
		return ReplacePart( matrix, parts, parts.rotation, childValue );
	case kStretch:
		return ReplacePart( matrix, parts, parts.scale, childValue );
	default:
		return true;
	}
}

} // namespace

wxVTransformMatrixT4Property::wxVTransformMatrixT4Property( const wxString &label, const wxString &name, const VMatrixT4nrf &value )
	: wxPGProperty( label, name ) {
	SetValue( WXVARIANT( value ) );
	const Parts parts = Split( value );
	InsertChild( -1, new wxVector3nrfProperty( "Position", wxPG_LABEL, parts.position ) );
	InsertChild( -1, new wxQuaternionnrfProperty( "Rotation", parts.rotation ) );
	InsertChild( -1, new wxVector3nrfProperty( "Stretch", wxPG_LABEL, parts.scale ) );
}

// The toolkit never sets a regular parent's value from its children, so the rebuilt matrix is
// kept here: a later edit of another part starts from it, not from the matrix before.
wxVariant wxVTransformMatrixT4Property::ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const {
	VMatrixT4nrf matrix;
	if ( !VReadVariant( thisValue, matrix ) || !ReplacePart( matrix, childIndex, childValue ) ) {
		return thisValue;
	}
	wxVariant result = WXVARIANT( matrix );
	const_cast<wxVTransformMatrixT4Property *>( this )->SetValue( result );
	VForwardToParent( *this, result );
	return result;
}

const wxPGEditor *wxVTransformMatrixT4Property::DoGetEditorClass() const {
	return wxPGEditor_TextCtrl;
}

void wxVTransformMatrixT4Property::RefreshChildren() {
	VMatrixT4nrf matrix;
	if ( GetChildCount() < 3 || !VReadVariant( GetValue(), matrix ) ) {
		return;
	}
	// Setting a part's value refreshes its components as well (they are its private children).
	const Parts parts = Split( matrix );
	Item( kPosition )->SetValue( WXVARIANT( parts.position ) );
	Item( kRotation )->SetValue( WXVARIANT( parts.rotation ) );
	Item( kStretch )->SetValue( WXVARIANT( parts.scale ) );
}

void wxVTransformMatrixT4Property::OnSetValue() {
	RefreshChildren();
}
