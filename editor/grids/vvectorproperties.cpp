// The vector and colour value properties: one private float child per component.
#include <cmath>

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dcmemory.h>

#include "editor/grids/vcustomproperties.h"

namespace {

using namespace VGE;

// The position in the list is the component index, which is also the index of the child row;
// shorter vectors use just the first two or three names.
constexpr const char *kVectorLabels[] = { "X", "Y", "Z", "W" };
constexpr const char *kColorLabels[] = { "Red", "Green", "Blue", "Alpha" };

// Number of components per vector type, the bound for the loops and the index check below. A type
// without a specialization counts zero and would get no children.
template <class V>
constexpr unsigned kComponents = 0;
template <>
constexpr unsigned kComponents<VVector2nrf> = 2;
template <>
constexpr unsigned kComponents<VVector3nrf> = 3;
template <>
constexpr unsigned kComponents<VVector4nrf> = 4;

// Returns a reference, so the same function reads and writes a component. The index is not
// checked: 1 and above give y, and the callers stay below kComponents.
float &Component( VVector2nrf &v, unsigned i ) {
	return i == 0 ? v.x : v.y;
}

float &Component( VVector3nrf &v, unsigned i ) {
	return v[int( i )];
}

// Here 3 and anything above it give w.
float &Component( VVector4nrf &v, unsigned i ) {
	switch ( i ) {
	case 0:
		return v.x;
	case 1:
		return v.y;
	case 2:
		return v.z;
	default:
		return v.w;
	}
}

// Takes the vector by value because Component needs one it may modify. The children are added in
// component order, since RefreshComponents and ApplyComponent match them by index.
template <class V>
void AddComponents( wxPGProperty &property, V value, const char *const labels[] ) {
	for ( unsigned i = 0; i < kComponents<V>; ++i ) {
		property.AddPrivateChild( new wxVComponentProperty( labels[i], wxPG_LABEL, double( Component( value, i ) ) ) );
	}
}

// Copies the property's own vector down into its children. It does nothing before the children
// exist or when the property's variant does not read as this vector type.
template <class V>
void RefreshComponents( wxPGProperty &property ) {
	V value;
	if ( property.GetChildCount() == 0 || !VReadVariant( property.GetValue(), value ) ) {
		return;
	}
	for ( unsigned i = 0; i < kComponents<V> && i < property.GetChildCount(); ++i ) {
		wxPGProperty *child = property.Item( i );
		child->SetValue( wxVariant( double( Component( value, i ) ) ) );
		child->RefreshChildren();
	}
}

// The given variant gets a payload of its own, so a value shared with the property's current
// one stays as it is until the grid commits the edit. False when either variant is of the wrong
// type: the change is then ignored.
template <class V>
bool ApplyComponent( wxVariant &thisValue, int childIndex, const wxVariant &childValue ) {
	V value;
	double typed = 0.0;
	if ( !VReadVariant( thisValue, value ) ) {
		return false;
	}
	// An index outside the components, such as -1, skips the edit but still rewrites the unchanged
	// vector and reports success.
	if ( childIndex >= 0 && unsigned( childIndex ) < kComponents<V> ) {
		if ( !VReadVariant( childValue, typed ) ) {
			return false;
		}
		float &component = Component( value, unsigned( childIndex ) );
		// Compared as doubles: a typed 0.5 over a stored 0.5 is skipped, while 0.1 differs from
		// the stored 0.1f and is assigned again, rounding to the same float.
		if ( double( component ) != typed ) {
			component = float( typed );
		}
	}
	thisValue << value;
	return true;
}

// Shared body of the ChildChanged overrides. The changed vector is also passed on to the parent
// property; a child value that cannot be read leaves thisValue as it came and tells the parent
// nothing.
template <class V>
wxVariant ComponentChanged( const wxPGProperty &property, wxVariant &thisValue, int childIndex, const wxVariant &childValue ) {
	if ( ApplyComponent<V>( thisValue, childIndex, childValue ) ) {
		VForwardToParent( property, thisValue );
	}
	return thisValue;
}

// Channel bytes keep the low 8 bits of the component times 255, so values past 1 wrap around;
// a value too large for any byte pattern to mean anything paints 0.
unsigned char ChannelByte( float component ) {
	// Examples: 1.0 gives 255, 0.5 gives 127.5 and so 127, 1.5 gives 382 and wraps to 126, -1.0
	// gives -255 and wraps to 1.
	const float scaled = component * 255.0f;
	// Written as a negated less-than so that NaN, which fails the comparison, also ends here. The
	// limit is 2 to the power 31, beyond which a 32-bit long could not hold the value and the cast
	// would be undefined.
	if ( !( std::fabs( scaled ) < 2147483648.0f ) ) {
		return 0;
	}
	return static_cast<unsigned char>( static_cast<long>( scaled ) & 0xFF );
}

// Draws the colour as the small image beside the value. A property not yet put into a grid has no
// grid to ask for the size, so the calls from the constructors paint nothing and the first image
// comes with a later RefreshChildren.
template <class V>
void PaintSwatch( wxPGProperty &property ) {
	wxPropertyGrid *grid = property.GetGrid();
	V value;
	if ( grid == nullptr || !VReadVariant( property.GetValue(), value ) ) {
		return;
	}
	const wxSize size = grid->GetImageSize( nullptr, -1 );
	if ( size.x <= 0 || size.y <= 0 ) {
		return;
	}
	wxBitmap swatch( size );
	wxMemoryDC dc( swatch );
	// The swatch is opaque whatever the value: the fourth component of a colour has a child row
	// but does not change the image.
	const wxColour colour( ChannelByte( value.x ), ChannelByte( value.y ), ChannelByte( value.z ), 255 );
	dc.SetBrush( wxBrush( colour, wxBRUSHSTYLE_SOLID ) );
	dc.DrawRectangle( 0, 0, size.x, size.y );
	// The bitmap must leave the DC before it is handed on, since wxWidgets does not allow other
	// use of one still selected into a memory DC.
	dc.SelectObject( wxNullBitmap );
	grid->SetPropertyImage( &property, swatch );
}

} // namespace

// ---------------------------------------------------------------------------------------------

wxVector2nrfProperty::wxVector2nrfProperty( const wxString &label, const wxString &name, const VVector2nrf &value )
	: wxVNumbersProperty( label, name ) {
	// The whole vector is the property's value; the children hold their own copies of its
	// components as doubles.
	SetValue( WXVARIANT( value ) );
	AddComponents( *this, value, kVectorLabels );
}

wxVariant wxVector2nrfProperty::ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const {
	return ComponentChanged<VVector2nrf>( *this, thisValue, childIndex, childValue );
}

const wxPGEditor *wxVector2nrfProperty::DoGetEditorClass() const {
	return wxPGEditor_TextCtrl;
}

void wxVector2nrfProperty::RefreshChildren() {
	RefreshComponents<VVector2nrf>( *this );
}

wxVector3nrfProperty::wxVector3nrfProperty( const wxString &label, const wxString &name, const VVector3nrf &value )
	: wxVNumbersProperty( label, name ) {
	SetValue( WXVARIANT( value ) );
	AddComponents( *this, value, kVectorLabels );
}

wxVariant wxVector3nrfProperty::ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const {
	return ComponentChanged<VVector3nrf>( *this, thisValue, childIndex, childValue );
}

const wxPGEditor *wxVector3nrfProperty::DoGetEditorClass() const {
	return wxPGEditor_TextCtrl;
}

void wxVector3nrfProperty::RefreshChildren() {
	RefreshComponents<VVector3nrf>( *this );
}

wxVector4nrfProperty::wxVector4nrfProperty( const wxString &label, const wxString &name, const VVector4nrf &value )
	: wxVNumbersProperty( label, name ) {
	SetValue( WXVARIANT( value ) );
	AddComponents( *this, value, kVectorLabels );
}

wxVariant wxVector4nrfProperty::ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const {
	return ComponentChanged<VVector4nrf>( *this, thisValue, childIndex, childValue );
}

const wxPGEditor *wxVector4nrfProperty::DoGetEditorClass() const {
	return wxPGEditor_TextCtrl;
}

void wxVector4nrfProperty::RefreshChildren() {
	RefreshComponents<VVector4nrf>( *this );
}

// ---------------------------------------------------------------------------------------------

wxColorVector3nrfProperty::wxColorVector3nrfProperty( const VVector3nrf &value ) : wxVNumbersProperty( wxPG_LABEL, wxPG_LABEL ) {
	SetValue( WXVARIANT( value ) );
	AddComponents( *this, value, kColorLabels );
	PaintSwatch<VVector3nrf>( *this );
}

// The swatch follows when the grid commits the value (RefreshChildren).
wxVariant wxColorVector3nrfProperty::ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const {
	return ComponentChanged<VVector3nrf>( *this, thisValue, childIndex, childValue );
}

const wxPGEditor *wxColorVector3nrfProperty::DoGetEditorClass() const {
	return wxPGEditor_TextCtrl;
}

void wxColorVector3nrfProperty::RefreshChildren() {
	RefreshComponents<VVector3nrf>( *this );
	// Painted from the property's own value and not from the children, so it depends on the commit
	// alone.
	PaintSwatch<VVector3nrf>( *this );
}

wxColorVector4nrfProperty::wxColorVector4nrfProperty( const wxString &label, const wxString &name, const VVector4nrf &value )
	: wxVNumbersProperty( label, name ) {
	SetValue( WXVARIANT( value ) );
	AddComponents( *this, value, kColorLabels );
	PaintSwatch<VVector4nrf>( *this );
}

wxVariant wxColorVector4nrfProperty::ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const {
	return ComponentChanged<VVector4nrf>( *this, thisValue, childIndex, childValue );
}

const wxPGEditor *wxColorVector4nrfProperty::DoGetEditorClass() const {
	return wxPGEditor_TextCtrl;
}

void wxColorVector4nrfProperty::RefreshChildren() {
	RefreshComponents<VVector4nrf>( *this );
	PaintSwatch<VVector4nrf>( *this );
}
