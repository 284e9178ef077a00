#include "editor/shell/vtextkeyguard.h"

#include <utility>
#include <vector>

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textentry.h>
#include <wx/weakref.h>

namespace VGE {

bool VIsTextEditingKey( const wxKeyEvent &event ) {
	const int code = event.GetKeyCode();
	switch ( code ) {
	case WXK_DELETE:
	case WXK_NUMPAD_DELETE:
	case WXK_RETURN:
	case WXK_NUMPAD_ENTER:
		return true;
	default:
		break;
	}
	if ( event.GetModifiers() != wxMOD_CONTROL ) {
		return false;
	}
	switch ( code ) {
	case 'A':
	case 'C':
	case 'V':
	case 'X':
	case 'Z':
	case 'Y':
		return true;
	default:
		return false;
	}
}

// The styled text control is a text entry too. A property grid takes the focus back from its
// cell's text editor when Return commits the value, yet the editor stays open with its text
// selected: to the user the cell is still the text being edited, so the grid counts as one.
bool VIsTextControl( const wxWindow *window ) {
	if ( dynamic_cast<const wxTextEntryBase *>( window ) != nullptr ) {
		return true;
	}
	const wxPropertyGrid *grid = dynamic_cast<const wxPropertyGrid *>( window );
	return grid != nullptr && dynamic_cast<const wxTextEntryBase *>( grid->GetEditorControl() ) != nullptr;
}

void VGuardTextEditingKeys( wxWindow &topLevel ) {
	topLevel.Bind( wxEVT_CHAR_HOOK, []( wxKeyEvent &event ) {
		event.Skip();
		wxWindow *focus = wxWindow::FindFocus();
		if ( !VIsTextEditingKey( event ) || !VIsTextControl( focus ) ) {
			return;
		}
		std::vector<std::pair<wxWeakRef<wxWindow>, wxAcceleratorTable>> taken;
		for ( wxWindow *window = focus; window != nullptr; window = window->GetParent() ) {
			const wxAcceleratorTable *table = window->GetAcceleratorTable();
			if ( table != nullptr && table->IsOk() ) {
				taken.emplace_back( window, *table );
				window->SetAcceleratorTable( wxNullAcceleratorTable );
			}
			if ( window->IsTopLevel() ) {
				break;
			}
		}
		if ( !taken.empty() && wxTheApp != nullptr ) {
			wxTheApp->CallAfter( [taken = std::move( taken )] {
				for ( const auto &[window, table] : taken ) {
					if ( window.get() != nullptr ) {
						window->SetAcceleratorTable( table );
					}
				}
			} );
		}
	} );
}

} // namespace VGE
