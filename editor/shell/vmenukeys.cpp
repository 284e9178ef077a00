#include "editor/shell/vmenukeys.h"

#include <algorithm>
#include <vector>

#include <wx/eventfilter.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textentry.h>
#include <wx/weakref.h>

namespace VGE {

namespace {

// clang-format off
struct WindowKeys {
	wxWeakRef<wxWindow>		window;
	wxAcceleratorTable		keys;
};
// clang-format on

// A handful of windows: a page, its trees, the log.
std::vector<WindowKeys> &Registered() {
	static std::vector<WindowKeys> registered;
	return registered;
}

// Every key press that reaches a window of the toolkit passes here on its way to that window's
// key handlers: after the char hooks have skipped it, or with none asked at all (the toolkit
// sends no char hook while a window holds the mouse, as the free look's view does).
class MenuKeyFilter : public wxEventFilter {
public:
	MenuKeyFilter() { wxEvtHandler::AddFilter( this ); }
	~MenuKeyFilter() override { wxEvtHandler::RemoveFilter( this ); }

	int FilterEvent( wxEvent &event ) override {
		if ( event.GetEventType() != wxEVT_KEY_DOWN ) {
			return Event_Skip;
		}
		return VDecideMenuKey( static_cast<const wxKeyEvent &>( event ) ) ? Event_Processed : Event_Skip;
	}
};

} // namespace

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

// The filter is put in place with the first window's keys and stays for the rest of the run.
void VSetMenuKeys( wxWindow &window, const wxAcceleratorTable &keys ) {
	static MenuKeyFilter filter;
	std::vector<WindowKeys> &registered = Registered();
	registered.erase( std::remove_if( registered.begin(), registered.end(),
						  [&window]( const WindowKeys &entry ) { return entry.window.get() == nullptr || entry.window.get() == &window; } ),
		registered.end() );
	if ( keys.IsOk() ) {
		registered.push_back( { wxWeakRef<wxWindow>( &window ), keys } );
	}
}

int VFindMenuKey( const wxWindow &window, const wxKeyEvent &event ) {
	for ( const WindowKeys &entry : Registered() ) {
		if ( entry.window.get() == &window ) {
			return entry.keys.GetCommand( event );
		}
	}
	return -1;
}

// As the toolkit runs an accelerator: a command no menu handler takes is offered as a button's.
bool VRunMenuCommand( wxWindow &window, int command ) {
	wxCommandEvent menu( wxEVT_MENU, command );
	menu.SetEventObject( &window );
	if ( window.HandleWindowEvent( menu ) ) {
		return true;
	}
	wxCommandEvent button( wxEVT_BUTTON, command );
	button.SetEventObject( &window );
	return window.HandleWindowEvent( button );
}

// The press is judged against the focused control, as the user sees it; the walk starts at the
// window the press came to and stops at its top-level window, where the toolkit's own look-up
// stops: a floating pane or a dialog does not run the keys of the frame behind it.
bool VDecideMenuKey( const wxKeyEvent &event ) {
	if ( Registered().empty() || VTextControlTakesKey( wxWindow::FindFocus(), event ) ) {
		return false;
	}
	for ( wxWindow *window = dynamic_cast<wxWindow *>( event.GetEventObject() ); window != nullptr; window = window->GetParent() ) {
		if ( const int command = VFindMenuKey( *window, event ); command != -1 ) {
			return VRunMenuCommand( *window, command );
		}
		if ( window->IsTopNavigationDomain( wxWindow::Navigation_Accel ) ) {
			break;
		}
	}
	return false;
}

} // namespace VGE
