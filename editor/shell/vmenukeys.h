#pragma once
// The editor's menu keys (a page's Ctrl+S, a tree's Delete) and the keys that edit text, told
// apart as each key press comes. The toolkit looks a press up in the accelerator tables of the
// focused window and its parents before the control itself sees it, so a page's Ctrl+A (Save
// As) or a tree's Delete would take the key from a grid cell, a tree label, a text tab or a
// path cell. The editor's windows therefore keep their menu keys here, not in the toolkit's
// tables, and one filter decides every press at the point where the toolkit would have looked
// its tables up (after the char hooks, before the focused window's own key handlers): the
// focused text control takes a key that edits text; any other key runs the command of the
// nearest window, from the one the key came to up to its top-level window, whose menu keys name
// it. Each press is decided while it is handled and leaves nothing behind for a later one, so a
// menu key typed right behind a text key, at any pace, does what it does when typed alone.
//
// Ctrl+Z and Ctrl+Y stay with the control only while it has something of its own to undo or
// redo; otherwise the page's Undo and Redo take them, as they take the value a grid cell has
// committed.
#include <wx/accel.h>
#include <wx/event.h>
#include <wx/window.h>

namespace VGE {

// clang-format off
bool						VIsTextEditingKey( const wxKeyEvent &event );  // Ctrl+A, C, V, X, Z, Y; Delete; Return
bool						VIsTextControl( const wxWindow *window );      // a text entry or area; a grid with its cell editor open
bool						VTextControlTakesKey( const wxWindow *window, const wxKeyEvent &event ); // before the menu keys
void						VSetMenuKeys( wxWindow &window, const wxAcceleratorTable &keys ); // replaces the window's own
int							VFindMenuKey( const wxWindow &window, const wxKeyEvent &event );  // the window's own command, or -1
bool						VRunMenuCommand( wxWindow &window, int command );                  // the window's command; false: unhandled
bool						VDecideMenuKey( const wxKeyEvent &event );     // what the filter does with a press; true: a command ran
// clang-format on

} // namespace VGE
