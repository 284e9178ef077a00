#pragma once
// The engine's float math inside the GUI toolkit's property grids: one variant payload per math
// type (with its reference functions, wxAny value type and wxAny-to-wxVariant conversion),
// checked readers for the values that properties hand to their parents, the composite value
// properties of vectors, rotations, colours and transforms, and the scalar properties that
// report user edits to the group above them.
//
// Every value property reports a new value to its parent by calling the parent's ChildChanged
// with the parent's current value, its own index among the parent's children and the value; the
// group above applies it to the selected objects. Composites forward while the grid validates a
// child's edit; the scalar classes forward when the grid commits a user's edit, never for values
// that program code sets.
#include <climits>
#include <cstdint>
#include <functional>
#include <type_traits>

#include <wx/any.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/variant.h>

#include "app/vtypednumber.h"
#include "vcore/maths/vmathquaternion.h"

// The toolkit's payload macros name the payload class, the reference functions and the type
// name after their argument, so the five math types get plain global names here ("VVector3nrf",
// never a qualified one).
using VVector2nrf = VGE::VVector2<float>;
using VVector3nrf = VGE::VVector3<float>;
using VVector4nrf = VGE::VVector4<float>;
using VQuaternionnrf = VGE::VQuaternion<float>;
using VMatrixT4nrf = VGE::VMatrixT4<float>;

// Payload classes VVector2nrfVariantData .. VMatrixT4nrfVariantData (defined in the source),
// `variant << value`, `value << variant`, WXVARIANT( value ) and the two forms of
// <Type>RefFromVariant, which assert on a variant of another type.
WX_PG_DECLARE_VARIANT_DATA( VVector2nrf )
WX_PG_DECLARE_VARIANT_DATA( VVector3nrf )
WX_PG_DECLARE_VARIANT_DATA( VVector4nrf )
WX_PG_DECLARE_VARIANT_DATA( VQuaternionnrf )
WX_PG_DECLARE_VARIANT_DATA( VMatrixT4nrf )

namespace VGE {

// Checked readers: true with the value when the variant holds the type (numbers: "double" or
// "long"; unsigned counts: "long" that is not negative or "ulonglong"), else a toolkit assertion
// naming both types and false, so that a caller ignores the change.
// clang-format off
bool						VReadVariant( const wxVariant &variant, VVector2nrf &out );
bool						VReadVariant( const wxVariant &variant, VVector3nrf &out );
bool						VReadVariant( const wxVariant &variant, VVector4nrf &out );
bool						VReadVariant( const wxVariant &variant, VQuaternionnrf &out );
bool						VReadVariant( const wxVariant &variant, VMatrixT4nrf &out );
bool						VReadVariant( const wxVariant &variant, double &out );
bool						VReadVariant( const wxVariant &variant, long &out );
bool						VReadVariant( const wxVariant &variant, bool &out );
bool						VReadVariant( const wxVariant &variant, uint64_t &out );

// Hands a new value to the property's parent (not the grid's root nor a category); what the
// parent returns is dropped.
void						VForwardToParent( const wxPGProperty &property, wxVariant &value );

// A row the user cannot change, shown so: greyed, and opening no text box that would take no key.
void						VMarkReadOnly( wxPGProperty &row );

// A colour paints its swatch only inside a grid: once a group built outside one is appended,
// its colour children are refreshed.
void						VPaintSwatches( wxPGProperty &group );

// What every grid of the editor sets on all its rows once they are built: bool values as check
// boxes, floats with a fixed number of decimals (no exponent forms such as "1.09088e-05").
constexpr int				kGridFloatDigits = 6;
void						VSetGridRowStyle( wxPropertyGrid &grid );
// The style of the editor's grids: the splitter keeps the label column at half the width as the
// grid is resized, until the user drags it.
constexpr long				kGridStyle = wxPG_SPLITTER_AUTO_CENTER;
// clang-format on

// The toolkit's grid as the editor's grids are built on it. GTK complains on standard error of
// every hidden child that a scroll of the grid moves (the toolkit's scroll moves each child,
// shown or not), and an editor the grid has closed stays a hidden child until the grid's next
// idle time. So a cell that takes the keyboard scrolls nothing, and the keys that walk the rows
// scroll before they close the open editor, once the editors closed by earlier keys have gone.
class VPropertyGrid : public wxPropertyGrid {
public:
	using wxPropertyGrid::wxPropertyGrid;

	// Deletes the editors the grid closed at earlier events, as its idle time would; none
	// while the grid is inside an event of its own.
	void DropClosedEditors();

protected:
	bool ShouldScrollToChildOnFocus( wxWindow *child ) override; // false
};

// clang-format off
// A label the label column cuts shows whole in a tip while the pointer rests on it: a pane as
// narrow as the editor's cut "Discard Parent Position" and its two siblings to the same letters.
void						VShowCutLabelsInTips( wxPropertyGrid &grid );
// The keys of an open cell, handled before any later key (a busy program handles a typist's keys
// in bursts, so nothing is left to a queued call):
// - Return commits the cell's text and leaves the cell open, its editor keeping the keyboard
//   focus with the whole text selected: the next value typed replaces the text, however soon
//   after Return its keys come, and its Return commits it in turn.
// - Tab and Shift+Tab commit the text and open the next or the previous row that takes text
//   (check boxes, choices, groups, read-only and hidden rows are passed); past the last such
//   row (before the first) they commit the text and leave the grid: the key goes on to the
//   page's key dispatcher, which moves the keyboard to the next (the previous) pane in the order
//   the page docked them. Down and Up open the next or the previous row of any kind and change
//   no value, and Space toggles a check box opened so. The row opened has the keyboard focus,
//   its whole text selected.
// - A choice changes only from its open list: Alt+Down, F4 or a click on its button open it, and
//   Return and F2 do as they start a text row's edit; in the list Up and Down step through its
//   values, Return takes the one stepped to and Escape closes the list with the value as it
//   was. Closed, it takes none of the keys that would step it (Page Up, Page Down, Home, End, a
//   typed letter).
// A refused value (its message box has been shown) keeps the cell open with the text the user
// typed. committed runs once a value has been committed, before any key typed after it is
// handled: the grid's undo step of that value is complete then. A click on a row gives the grid
// the keyboard, so that the keys after it step from that row.
void						VHandleCellKeys( VPropertyGrid &grid, std::function<void()> committed );
// The open cell's text editor has the keyboard focus and its whole text selected, as the cell
// opens and as Return leaves it: the user has placed nothing there yet.
bool						VIsCellTextSelected( const wxPropertyGrid &grid );
// The toolkit's handling of a refused value as the editor's grids want it: the cell stays open
// with the refused text, marked, and the grid's DoShowPropertyError tells why.
constexpr int				kGridRefusal = wxPG_VFB_STAY_IN_PROPERTY | wxPG_VFB_MARK_CELL | wxPG_VFB_SHOW_MESSAGE;
// Shows a refusal in the editor's own message box; the cell keeps the refused text, still marked
// as typed, so that it is never taken as committed.
void						VShowRefusal( wxPropertyGrid &grid, const wxString &message );

// A refused text as the cell's pending value: a string, which no number cell holds otherwise,
// so that the row's validation refuses it (IsRefusedText) with the editor's own message.
wxVariant					VRefusedText( const wxString &text );
bool						VIsRefusedText( const wxVariant &value );
// The row as a user finds it: its label, after its parent's for a part of a value ("Position X").
wxString					VRowName( const wxPGProperty &row );

// A typed path of a resource below the data folder: it begins "/data/", has no ".." part and no
// '\'.
bool						VIsDataPath( const wxString &path );

// Degrees and radians as the rotation rows show them, in single precision.
float						VDegrees( float radians );
float						VRadians( float degrees );

// Links the property classes' registrations (class information, wxAny conversions) into a
// program that builds grids; the editor's start-up calls it once before the first grid.
void						VRegisterCustomProperties();
// clang-format on

} // namespace VGE

// ---------------------------------------------------------------------------------------------
// Number cells take exactly the number typed or refuse the text: no character is dropped as it
// is typed, and a text that is not a number of the cell's form is refused in the editor's box,
// which names the row and the form, the text staying in the cell for mending.

// A cell of one number: Base is wxFloatProperty or wxUIntProperty.
template <class Base>
class wxVNumberCell : public Base {
public:
	using Base::Base;
	// clang-format off
	bool					StringToValue( wxVariant &variant, const wxString &text, int argFlags = 0 ) const override;
	bool					ValidateValue( wxVariant &value, wxPGValidationInfo &validationInfo ) const override;
	wxValidator *			DoGetValidator() const override;      // none: every typed character shows
};

// A part of a composite value ("Position X"): a float cell of its own row.
class wxVComponentProperty : public wxVNumberCell<wxFloatProperty> {
public:
	using wxVNumberCell<wxFloatProperty>::wxVNumberCell;
};

// A composite value typed as one text: its components' numbers separated by ';' ("1; 0.5; -2"),
// each read as a number among others; fewer numbers than components change the first ones.
class wxVNumbersProperty : public wxPGProperty {
public:
	using wxPGProperty::wxPGProperty;
	bool					StringToValue( wxVariant &variant, const wxString &text, int argFlags = 0 ) const override;
	bool					ValidateValue( wxVariant &value, wxPGValidationInfo &validationInfo ) const override;
};
// clang-format on

// ---------------------------------------------------------------------------------------------
// Composite value properties: private float children, one per component.

// A 2-, 3- or 4-vector shown as "X", "Y" (, "Z" (, "W")).
// clang-format off
class wxVector2nrfProperty : public wxVNumbersProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVector2nrfProperty );
public:
							wxVector2nrfProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
												  const VVector2nrf &value = VVector2nrf() );
	wxVariant				ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const override;
	const wxPGEditor *		DoGetEditorClass() const override;
	void					RefreshChildren() override;
};

class wxVector3nrfProperty : public wxVNumbersProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVector3nrfProperty );
public:
							wxVector3nrfProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
												  const VVector3nrf &value = VVector3nrf() );
	wxVariant				ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const override;
	const wxPGEditor *		DoGetEditorClass() const override;
	void					RefreshChildren() override;
};

class wxVector4nrfProperty : public wxVNumbersProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVector4nrfProperty );
public:
							wxVector4nrfProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
												  const VVector4nrf &value = VVector4nrf() );
	wxVariant				ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const override;
	const wxPGEditor *		DoGetEditorClass() const override;
	void					RefreshChildren() override;
};

// A quaternion shown as Euler angles in degrees ("X", "Y", "Z"); an edited angle is reduced to
// [-180, 180) and the quaternion rebuilt from the three shown angles.
class wxQuaternionnrfProperty : public wxVNumbersProperty {
	wxDECLARE_DYNAMIC_CLASS( wxQuaternionnrfProperty );
public:
							wxQuaternionnrfProperty( const wxString &label = wxPG_LABEL, const VQuaternionnrf &value = VQuaternionnrf() );
	wxVariant				ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const override;
	const wxPGEditor *		DoGetEditorClass() const override;
	void					RefreshChildren() override;
};

// An axis (x, y, z) and angle in radians (w) shown as Euler angles in degrees.
class wxRotationEAAProperty : public wxVNumbersProperty {
	wxDECLARE_DYNAMIC_CLASS( wxRotationEAAProperty );
public:
							wxRotationEAAProperty( const VVector4nrf &value = VVector4nrf() );
	wxVariant				ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const override;
	const wxPGEditor *		DoGetEditorClass() const override;
	void					RefreshChildren() override;
};

// Colours as "Red", "Green", "Blue" (, "Alpha") floats with a swatch of the colour (never of its
// alpha) painted into the value cell.
class wxColorVector3nrfProperty : public wxVNumbersProperty {
	wxDECLARE_DYNAMIC_CLASS( wxColorVector3nrfProperty );
public:
							wxColorVector3nrfProperty( const VVector3nrf &value = VVector3nrf() );
	wxVariant				ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const override;
	const wxPGEditor *		DoGetEditorClass() const override;
	void					RefreshChildren() override;
};

class wxColorVector4nrfProperty : public wxVNumbersProperty {
	wxDECLARE_DYNAMIC_CLASS( wxColorVector4nrfProperty );
public:
							wxColorVector4nrfProperty( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
													   const VVector4nrf &value = VVector4nrf() );
	wxVariant				ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const override;
	const wxPGEditor *		DoGetEditorClass() const override;
	void					RefreshChildren() override;
};

// A 4x4 transform shown as regular children "Position" (elements 12-14), "Rotation" and
// "Stretch" (its decomposition; shear is not shown). An edited part rebuilds the matrix as
// scale, then rotation, then translation, which the property keeps as its value and forwards.
class wxVTransformMatrixT4Property : public wxPGProperty {
	wxDECLARE_DYNAMIC_CLASS( wxVTransformMatrixT4Property );
public:
							wxVTransformMatrixT4Property( const wxString &label = wxPG_LABEL, const wxString &name = wxPG_LABEL,
														  const VMatrixT4nrf &value = VMatrixT4nrf() );
	wxVariant				ChildChanged( wxVariant &thisValue, int childIndex, wxVariant &childValue ) const override;
	const wxPGEditor *		DoGetEditorClass() const override;
	void					RefreshChildren() override;
	void					OnSetValue() override;    // refreshes the three parts
};

// ---------------------------------------------------------------------------------------------
// Scalar properties that report a user's edit to their parent: the grid validates the value the
// user typed, ticked or chose (or that ChangePropertyValue gives), which arms the report, and
// commits it, which sends it. Values set by program code are never reported.

template <class Base>
class wxVForwardingProperty : public Base {
public:
	using Base::Base;
	bool					ValidateValue( wxVariant &value, wxPGValidationInfo &validationInfo ) const override;
	void					OnValidationFailure( wxVariant &pendingValue ) override;
	void					OnSetValue() override;

protected:
	void					ForwardUserEdit();        // sends the armed value once it is the committed one

private:
	mutable wxVariant		pendingUserValue;         // null unless a user's edit passed validation
};
// clang-format on

class wxVUIntProperty : public wxVForwardingProperty<wxVNumberCell<wxUIntProperty>> {
public:
	using wxVForwardingProperty<wxVNumberCell<wxUIntProperty>>::wxVForwardingProperty;
};

class wxVFloatProperty : public wxVForwardingProperty<wxVNumberCell<wxFloatProperty>> {
public:
	using wxVForwardingProperty<wxVNumberCell<wxFloatProperty>>::wxVForwardingProperty;
};

class wxVBoolProperty : public wxVForwardingProperty<wxBoolProperty> {
public:
	using wxVForwardingProperty<wxBoolProperty>::wxVForwardingProperty;
};

// A choice's value selects the first choice that has it; a value no choice has keeps the
// selected choice. A choice's text still selects it, as in the toolkit's enumeration.
// clang-format off
class wxVEnumProperty : public wxVForwardingProperty<wxEnumProperty> {
public:
	using wxVForwardingProperty<wxEnumProperty>::wxVForwardingProperty;
	void					OnSetValue() override;
};
// clang-format on

namespace VGE {
// What a number cell's refusal says: the refused text, the row and the form the row takes.
// clang-format off
wxString					VNumberRefusal( const wxPGProperty &row, const wxString &typed, const wxString &form );
wxString					VCountForm( const wxVariant &low, const wxVariant &high ); // the row's bounds; null for none
// clang-format on
} // namespace VGE

// A part of a composite's text is left to the composite, which refuses the whole text itself.
template <class Base>
bool wxVNumberCell<Base>::StringToValue( wxVariant &variant, const wxString &text, int argFlags ) const {
	const VGE::VNumberPlace place = ( argFlags & wxPG_COMPOSITE_FRAGMENT ) != 0 ? VGE::VNumberPlace::AmongOthers : VGE::VNumberPlace::Alone;
	wxVariant typed;
	if constexpr ( std::is_base_of_v<wxFloatProperty, Base> ) {
		double number = 0.0;
		if ( VGE::VReadTypedFloat( text, place, number ) ) {
			typed = number;
		}
	} else {
		uint64_t count = 0;
		if ( VGE::VReadTypedCount( text, count ) ) {
			typed = count <= uint64_t( LONG_MAX ) ? wxVariant( long( count ) ) : wxVariant( wxULongLong( count ) );
		}
	}
	if ( typed.IsNull() ) {
		if ( place == VGE::VNumberPlace::AmongOthers ) {
			return false;
		}
		variant = VGE::VRefusedText( text );
		return true;
	}
	if ( variant == typed ) {
		return false;
	}
	variant = typed;
	return true;
}

// A count out of the row's bounds is refused by the toolkit's check, in the editor's words.
template <class Base>
bool wxVNumberCell<Base>::ValidateValue( wxVariant &value, wxPGValidationInfo &validationInfo ) const {
	if ( !VGE::VIsRefusedText( value ) && Base::ValidateValue( value, validationInfo ) ) {
		return true;
	}
	wxString form = VGE::VFloatForm();
	if constexpr ( !std::is_base_of_v<wxFloatProperty, Base> ) {
		form = VGE::VCountForm( this->m_minVal, this->m_maxVal );
	}
	validationInfo.SetFailureMessage( VGE::VNumberRefusal( *this, value.MakeString(), form ) );
	return false;
}

template <class Base>
wxValidator *wxVNumberCell<Base>::DoGetValidator() const {
	return nullptr;
}

template <class Base>
bool wxVForwardingProperty<Base>::ValidateValue( wxVariant &value, wxPGValidationInfo &validationInfo ) const {
	if ( !Base::ValidateValue( value, validationInfo ) ) {
		return false;
	}
	pendingUserValue = value;
	return true;
}

template <class Base>
void wxVForwardingProperty<Base>::OnValidationFailure( wxVariant &pendingValue ) {
	pendingUserValue.MakeNull();
	Base::OnValidationFailure( pendingValue );
}

template <class Base>
void wxVForwardingProperty<Base>::OnSetValue() {
	Base::OnSetValue();
	ForwardUserEdit();
}

// A validation that no commit followed (the grid's stand-alone check of an uncommitted value)
// leaves its value armed; only a commit of that very value sends it.
template <class Base>
void wxVForwardingProperty<Base>::ForwardUserEdit() {
	if ( pendingUserValue.IsNull() ) {
		return;
	}
	const bool committed = this->m_value == pendingUserValue;
	pendingUserValue.MakeNull();
	if ( committed ) {
		wxVariant value = this->m_value;
		VGE::VForwardToParent( *this, value );
	}
}

// ---------------------------------------------------------------------------------------------
// A typed text with a browse button that applies its own edits. A typed text is a change when
// IsChange says so (by default, when it differs from the text shown, not from the value last
// typed, which an undo may have made stale); it is checked with CheckText, and only a text that
// passed the checks and was committed is applied. Values set by program code never are.

class wxVCheckedTextProperty : public wxStringProperty {
public:
	wxVCheckedTextProperty( const wxString &label, const wxString &name );

	// clang-format off
	bool					StringToValue( wxVariant &variant, const wxString &text, int argFlags = 0 ) const override;
	bool					ValidateValue( wxVariant &value, wxPGValidationInfo &validationInfo ) const override;
	void					OnValidationFailure( wxVariant &pendingValue ) override;
	void					OnSetValue() override;
	wxString				ValueToString( wxVariant &value, int argFlags = 0 ) const override;   // ShownText()
	const wxPGEditor *		DoGetEditorClass() const override;

protected:
	virtual wxString		ShownText() const = 0;
	// clang-format on
	virtual bool IsChange( const wxString &text ) const { return text != ShownText(); }
	// clang-format off
	virtual bool			CheckText( const wxString &text, wxString &reason ) const = 0;
	virtual void			ApplyText( const wxString &text ) = 0;         // a checked, committed change

private:
	mutable wxVariant		pendingUserValue;                              // a typed text that passed the checks
};
// clang-format on
