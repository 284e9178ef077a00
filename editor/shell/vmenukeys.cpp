#include "editor/shell/vmenukeys.h"

#include <algorithm>
#include <vector>

#include <wx/aui/framemanager.h>
#include <wx/eventfilter.h>
#include <wx/propgrid/propgrid.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/textentry.h>
#include <wx/toplevel.h>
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

// clang-format off
struct PageBook {
	wxWeakRef<wxWindow>		frame;
	wxWeakRef<wxAuiNotebook> pages;
};
// clang-format on

// The editor frame's notebook; one per frame.
std::vector<PageBook> &Books() {
	static std::vector<PageBook> books;
	return books;
}

// The page of the book that holds the window (docked in it or floated out of it), or null: a
// dialog shown over a page is none of its panes.
wxWindow *PageHolding( wxAuiNotebook &pages, wxWindow *window ) {
	for ( ; window != nullptr; window = window->GetParent() ) {
		if ( window->GetParent() == &pages && pages.GetPageIndex( window ) != wxNOT_FOUND ) {
			return window;
		}
		if ( window->IsTopNavigationDomain( wxWindow::Navigation_Accel ) ) {
			return nullptr;
		}
	}
	return nullptr;
}

// A press that came to the frame itself or to its notebook outside the pages (its tabs).
bool IsOnTheTabs( const PageBook &book, const wxWindow *window ) {
	return window != nullptr && ( window == book.frame.get() || window == book.pages.get() || window->GetParent() == book.pages.get() );
}

// The window whose keys answer for a press that came to `window` with no page on its way: the
// shown page of the frame the window is, or null.
wxWindow *ShownPageFor( const wxWindow &window, wxWindow *start ) {
	for ( const PageBook &book : Books() ) {
		wxAuiNotebook *pages = book.pages.get();
		if ( book.frame.get() == &window && pages != nullptr && PageHolding( *pages, start ) == nullptr && IsOnTheTabs( book, start ) ) {
			return pages->GetCurrentPage();
		}
	}
	return nullptr;
}

// Where the keyboard goes in a pane: a notebook of views or text tabs gives it to its shown tab
// (none without one); any other pane takes it itself.
wxWindow *KeyboardTarget( wxWindow *pane ) {
	if ( wxAuiNotebook *tabs = dynamic_cast<wxAuiNotebook *>( pane ) ) {
		return tabs->GetCurrentPage();
	}
	return pane;
}

// The page's panes that can take the keyboard, in the order the page docked them: tool bars
// and hidden panes are passed.
std::vector<wxWindow *> PanesOf( wxWindow &page ) {
	std::vector<wxWindow *> panes;
	wxAuiManager *manager = wxAuiManager::GetManager( &page );
	if ( manager == nullptr ) {
		return panes;
	}
	const wxAuiPaneInfoArray &all = manager->GetAllPanes();
	for ( size_t i = 0; i < all.GetCount(); ++i ) {
		const wxAuiPaneInfo &pane = all[i];
		if ( !pane.IsToolbar() && pane.IsShown() && pane.window != nullptr && KeyboardTarget( pane.window ) != nullptr ) {
			panes.push_back( pane.window );
		}
	}
	return panes;
}

// A floated pane lives in a window of its own, which must be the active one to get the keys.
// Nothing else changes on the way: a pane's selection stays what it was.
void GiveKeyboard( wxWindow &window ) {
	wxWindow *top = wxGetTopLevelParent( &window );
	wxWindow *focus = wxWindow::FindFocus();
	if ( top != nullptr && ( focus == nullptr || top != wxGetTopLevelParent( focus ) ) ) {
		top->Raise();
	}
	window.SetFocus();
}

// Tab and Shift+Tab stay with a text that takes them: a text tab or a text area indents with
// them. A one-line text (a grid cell, a tree label) passes them on, as the toolkit's does.
bool TakesTab( const wxWindow *focus ) {
	if ( dynamic_cast<const wxStyledTextCtrl *>( focus ) != nullptr ) {
		return true;
	}
	const wxTextCtrl *text = dynamic_cast<const wxTextCtrl *>( focus );
	return text != nullptr && text->IsMultiLine();
}

// +1 or -1 for a pane key (Tab, Shift+Tab, F6, Shift+F6), else 0.
int PaneKeyDirection( const wxKeyEvent &event ) {
	const int code = event.GetKeyCode();
	const int modifiers = event.GetModifiers();
	if ( modifiers != wxMOD_NONE && modifiers != wxMOD_SHIFT ) {
		return 0;
	}
	if ( code == WXK_F6 || ( code == WXK_TAB && !TakesTab( wxWindow::FindFocus() ) ) ) {
		return modifiers == wxMOD_SHIFT ? -1 : 1;
	}
	return 0;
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
	case WXK_INSERT:
	case WXK_NUMPAD_INSERT: // Ctrl+Insert copies, Shift+Insert pastes
		return event.GetModifiers() == wxMOD_CONTROL || event.GetModifiers() == wxMOD_SHIFT;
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

namespace {

// The filter is put in place with the first window's keys and stays for the rest of the run.
MenuKeyFilter &Filter() {
	static MenuKeyFilter filter;
	return filter;
}

} // namespace

void VSetMenuKeys( wxWindow &window, const wxAcceleratorTable &keys ) {
	Filter();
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

void VSetPageBook( wxWindow &frame, wxAuiNotebook &pages ) {
	Filter();
	std::vector<PageBook> &books = Books();
	books.erase( std::remove_if( books.begin(), books.end(),
					 [&frame]( const PageBook &book ) { return book.frame.get() == nullptr || book.frame.get() == &frame; } ),
		books.end() );
	books.push_back( { wxWeakRef<wxWindow>( &frame ), wxWeakRef<wxAuiNotebook>( &pages ) } );
}

// The tabs, then each pane, then the tabs again. The keyboard on the page itself (as the frame
// gives it at its start) or on the frame counts as on the tabs.
bool VMovePaneFocus( wxWindow *focus, bool forward ) {
	for ( const PageBook &book : Books() ) {
		wxAuiNotebook *pages = book.pages.get();
		if ( pages == nullptr ) {
			continue;
		}
		wxWindow *page = PageHolding( *pages, focus );
		if ( page == nullptr && IsOnTheTabs( book, focus ) ) {
			page = pages->GetCurrentPage();
		}
		if ( page == nullptr ) {
			continue;
		}
		const std::vector<wxWindow *> panes = PanesOf( *page );
		const int stops = int( panes.size() ) + 1; // stop 0 is the tabs
		int at = 0;
		for ( size_t i = 0; i < panes.size(); ++i ) {
			if ( focus != nullptr && ( focus == panes[i] || panes[i]->IsDescendant( focus ) ) ) {
				at = int( i ) + 1;
			}
		}
		const int next = ( at + ( forward ? 1 : -1 ) + stops ) % stops;
		wxAuiTabCtrl *tabs = nullptr;
		int index = 0;
		if ( next != 0 ) {
			GiveKeyboard( *KeyboardTarget( panes[size_t( next - 1 )] ) );
		} else if ( pages->FindTab( page, &tabs, &index ) && tabs != nullptr ) {
			GiveKeyboard( *tabs );
		} else {
			GiveKeyboard( *pages );
		}
		return true;
	}
	return false;
}

// The press is judged against the focused control, as the user sees it; the walk starts at the
// window the press came to and stops where the toolkit's own look-up of accelerators stops: at a
// top-level window, except a floating frame, which passes them on to the page it was docked in.
// So a floated pane runs its page's keys, and a dialog does not run the keys of the frame
// behind it.
bool VDecideMenuKey( const wxKeyEvent &event ) {
	if ( Registered().empty() && Books().empty() ) {
		return false;
	}
	if ( const int direction = PaneKeyDirection( event ); direction != 0 ) {
		return VMovePaneFocus( wxWindow::FindFocus(), direction > 0 );
	}
	if ( VTextControlTakesKey( wxWindow::FindFocus(), event ) ) {
		return false;
	}
	wxWindow *start = dynamic_cast<wxWindow *>( event.GetEventObject() );
	for ( wxWindow *window = start; window != nullptr; window = window->GetParent() ) {
		if ( const int command = VFindMenuKey( *window, event ); command != -1 ) {
			return VRunMenuCommand( *window, command );
		}
		if ( wxWindow *page = ShownPageFor( *window, start ) ) {
			if ( const int command = VFindMenuKey( *page, event ); command != -1 ) {
				return VRunMenuCommand( *page, command );
			}
		}
		if ( window->IsTopNavigationDomain( wxWindow::Navigation_Accel ) ) {
			break;
		}
	}
	return false;
}

} // namespace VGE
