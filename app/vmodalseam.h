#pragma once
// Every modal dialog and message box of the program opens through here. An unattended run
// (the tests) installs an answerer that returns the answer a user would give, after looking
// at or changing the dialog, instead of waiting for one.
#include <functional>

#include <wx/dialog.h>
#include <wx/string.h>

namespace VGE {

using VModalAnswerer = std::function<int( wxDialog &dialog )>;
using VMessageAnswerer = std::function<int( const wxString &message, const wxString &caption, long style )>;

int							VShowModal( wxDialog &dialog );        // the dialog's result
int							VMessageBox( const wxString &message, const wxString &caption, long style, wxWindow *parent );

void						SetModalAnswerer( VModalAnswerer answerer );     // empty: show for real
void						SetMessageAnswerer( VMessageAnswerer answerer ); // empty: show for real

} // namespace VGE
