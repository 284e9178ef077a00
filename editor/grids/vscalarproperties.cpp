// The scalar properties' own value handling; their reporting of user edits is shared (header).
#include "editor/grids/vcustomproperties.h"

// A value no choice has keeps the selected choice, and the value with it, so that the row and
// the value never disagree.
void wxVEnumProperty::OnSetValue() {
	if ( !m_value.IsType( wxS( "long" ) ) ) {
		wxEnumProperty::OnSetValue();
		ForwardUserEdit();
		return;
	}
	const long wanted = m_value.GetLong();
	const wxPGChoices &choices = GetChoices();
	bool found = false;
	for ( unsigned int i = 0; i < choices.GetCount() && !found; ++i ) {
		if ( choices.GetValue( i ) == wanted ) {
			SetIndex( int( i ) );
			found = true;
		}
	}
	const int kept = GetChoiceSelection();
	if ( !found && kept >= 0 && unsigned( kept ) < choices.GetCount() ) {
		m_value = long( choices.GetValue( unsigned( kept ) ) );
	}
	ForwardUserEdit();
}

// ---------------------------------------------------------------------------------------------

wxVCheckedTextProperty::wxVCheckedTextProperty( const wxString &label, const wxString &name )
	: wxStringProperty( label, name, wxString() ) {
}

bool wxVCheckedTextProperty::StringToValue( wxVariant &variant, const wxString &text, int ) const {
	if ( !IsChange( text ) ) {
		return false;
	}
	variant = text;
	return true;
}

bool wxVCheckedTextProperty::ValidateValue( wxVariant &value, wxPGValidationInfo &validationInfo ) const {
	pendingUserValue.MakeNull();
	if ( !wxStringProperty::ValidateValue( value, validationInfo ) ) {
		return false;
	}
	wxString reason;
	if ( !CheckText( value.GetString(), reason ) ) {
		validationInfo.SetFailureMessage( reason );
		return false;
	}
	pendingUserValue = value;
	return true;
}

void wxVCheckedTextProperty::OnValidationFailure( wxVariant &pendingValue ) {
	pendingUserValue.MakeNull();
	wxStringProperty::OnValidationFailure( pendingValue );
}

// A validation that no commit followed leaves its text armed; only a commit of that very text
// applies it.
void wxVCheckedTextProperty::OnSetValue() {
	wxStringProperty::OnSetValue();
	if ( pendingUserValue.IsNull() ) {
		return;
	}
	const bool committed = m_value == pendingUserValue;
	pendingUserValue.MakeNull();
	if ( committed && IsChange( m_value.GetString() ) ) {
		ApplyText( m_value.GetString() );
	}
}

wxString wxVCheckedTextProperty::ValueToString( wxVariant &, int ) const {
	return ShownText();
}

const wxPGEditor *wxVCheckedTextProperty::DoGetEditorClass() const {
	return wxPGEditor_TextCtrlAndButton;
}
