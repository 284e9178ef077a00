// The scalar properties' own value handling; their reporting of user edits is shared (header).
#include "editor/vcustomproperties.h"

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
