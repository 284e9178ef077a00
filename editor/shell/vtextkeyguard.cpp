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

// The styled text control is a text entry too. A property grid takes the focus from its cell's
// text editor when Escape leaves the cell, yet the editor stays open: to the user the cell is
// still the text being edited, so the grid counts as one.
bool VIsTextControl( const wxWindow *window ) {
	if ( dynamic_cast<const wxTextEntryBase *>( window ) != nullptr ) {
		return true;
	}
	const wxPropertyGrid *grid = dynamic_cast<const wxPropertyGrid *>( window );
	return grid != nullptr && dynamic_cast<const wxTextEntryBase *>( grid->GetEditorControl() ) != nullptr;
}

// Ctrl+Z and Ctrl+Y belong to the text only while it has a step of its own to take back or make
// again: a toolkit entry keeps no history here, so a grid cell that Return has committed has
// none (the committed value is the page's step), nor has a grid. The page's Undo and Redo take
// them then, so the value committed a moment ago is undone as one step.
bool VTextControlTakesKey( const wxWindow *window, const wxKeyEvent &event ) {
	if ( !VIsTextEditingKey( event ) || !VIsTextControl( window ) ) {
		return false;
	}
	const int code = event.GetKeyCode();
	if ( event.GetModifiers() != wxMOD_CONTROL || ( code != 'Z' && code != 'Y' ) ) {
		return true;
	}
	const wxTextEntryBase *entry = dynamic_cast<const wxTextEntryBase *>( window );
	return entry != nullptr && ( code == 'Z' ? entry->CanUndo() : entry->CanRedo() );
}

void VGuardTextEditingKeys( wxWindow &topLevel ) {
	topLevel.Bind( wxEVT_CHAR_HOOK, []( wxKeyEvent &event ) {
		event.Skip();
		wxWindow *focus = wxWindow::FindFocus();
		if ( !VTextControlTakesKey( focus, event ) ) {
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
