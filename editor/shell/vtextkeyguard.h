#pragma once
// The keys that edit text belong to the text control that has the keyboard focus. The toolkit
// looks a key press up in the accelerator tables of the focused window and its parents before
// the control itself sees it, so a pane's Ctrl+A (Save As) or a tree's Delete would take the key
// from a grid cell, a tree label, a text tab or a picker's path box. While such a control has the
// focus, the guard takes the tables of its parents away for the one press of an editing key and
// gives them back as soon as the press has been handled; every other key, and every key outside
// text controls, reaches the accelerators as before. Ctrl+Z and Ctrl+Y stay with the control
// only while it has something of its own to undo or redo; otherwise the page's Undo and Redo
// take them, as they take the value a grid cell has committed.
#include <wx/event.h>
#include <wx/window.h>

namespace VGE {

// clang-format off
bool						VIsTextEditingKey( const wxKeyEvent &event );  // Ctrl+A, C, V, X, Z, Y; Delete; Return
bool						VIsTextControl( const wxWindow *window );      // a text entry or area; a grid with its cell editor open
bool						VTextControlTakesKey( const wxWindow *window, const wxKeyEvent &event ); // before the accelerators
void						VGuardTextEditingKeys( wxWindow &topLevel );   // for every window below topLevel
// clang-format on

} // namespace VGE
