#pragma once
// The editor's page keys (a page's Ctrl+S, a tree's Delete, the keys that move the keyboard
// through a page's panes) and the keys that edit text, told apart as each key press comes. The
// toolkit looks a press up in the accelerator tables of the focused window and its parents
// before the control itself sees it, so a page's Ctrl+A (Save As) or a tree's Delete would take
// the key from a grid cell, a tree label, a text tab or a path cell. The editor's windows
// therefore keep their menu keys here, not in the toolkit's tables, and one filter decides every
// press at the point where the toolkit would have looked its tables up (after the char hooks,
// before the focused window's own key handlers): the focused text control takes a key that
// edits text; any other key runs the command of the nearest window, from the one the key came
// to up to its top-level window, whose menu keys name it. A pane floated out of a page is still
// part of the page (the toolkit's floating frames pass accelerators on to the window they were
// docked in), so the page's keys reach it; a dialog keeps every key from the frame behind it.
// A press that comes to the frame or to its notebook's tabs answers with the shown page's keys.
// Each press is decided while it is handled and leaves nothing behind for a later one, so a
// menu key typed right behind a text key, at any pace, does what it does when typed alone.
//
// Ctrl+Z and Ctrl+Y stay with the control only while it has something of its own to undo or
// redo; otherwise the page's Undo and Redo take them, as they take the value a grid cell has
// committed.
//
// Tab and Shift+Tab, and F6 and Shift+F6 (the pane keys of desktop programs), move the keyboard
// through the shown page's panes, in the order the page docked them, from the notebook's tabs
// to the first pane and from the last back to the tabs. Tab stays with a text that takes it (a
// text tab indents with it); F6 moves from anywhere in the page.
#include <wx/accel.h>
#include <wx/aui/auibook.h>
#include <wx/event.h>
#include <wx/window.h>

namespace VGE {

// clang-format off
bool						VIsTextEditingKey( const wxKeyEvent &event );  // Ctrl+A, C, V, X, Z, Y; Delete, Insert; Return
bool						VIsTextControl( const wxWindow *window );      // a text entry or area; a grid with its cell editor open
bool						VTextControlTakesKey( const wxWindow *window, const wxKeyEvent &event ); // before the menu keys
void						VSetMenuKeys( wxWindow &window, const wxAcceleratorTable &keys ); // replaces the window's own
int							VFindMenuKey( const wxWindow &window, const wxKeyEvent &event );  // the window's own command, or -1
bool						VRunMenuCommand( wxWindow &window, int command );                  // the window's command; false: unhandled
void						VSetPageBook( wxWindow &frame, wxAuiNotebook &pages ); // the frame's pages, for their keys and panes
bool						VMovePaneFocus( wxWindow *focus, bool forward ); // true: the keyboard went to the next pane
bool						VDecideMenuKey( const wxKeyEvent &event );     // what the filter does with a press; true: it was handled
// clang-format on

} // namespace VGE
