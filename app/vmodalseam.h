#pragma once
// Every modal dialog and message box of the program opens through here. An unattended run
// (the tests) installs an answerer that returns the answer a user would give, after looking
// at or changing the dialog, instead of waiting for one.
#include <functional>

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/string.h>

namespace VGE {

// A box that tells of a failure (a file not read or not written, a value refused) carries the
// error icon: without an icon of its own a notice would show the information one, and a failure
// would look like news.
constexpr long kFailureBoxStyle = wxOK | wxCENTRE | wxICON_ERROR;
// A question whose Yes destroys work (deletes, empties, writes over) has No as the answer that
// Return gives, as Escape and the close button do: a Return meant for something else keeps the
// work.
constexpr long kDestroyingQuestionStyle = wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION;

using VModalAnswerer = std::function<int( wxDialog &dialog )>;
using VMessageAnswerer = std::function<int( const wxString &message, const wxString &caption, long style )>;
// A file dialog's answer is its code and, for OK, the chosen path.
using VFileAnswerer = std::function<int( wxFileDialog &dialog, wxString &path )>;
// A popup menu's answerer may send one of the menu's commands to the window before it returns.
using VPopupAnswerer = std::function<bool( wxWindow &window, wxMenu &menu, const wxPoint &position )>;

// clang-format off
int							VShowModal( wxDialog &dialog );        // the dialog's result
int							VMessageBox( const wxString &message, const wxString &caption, long style, wxWindow *parent ); // Escape: No, or Cancel when offered
bool						VAskBeforeDestroying( const wxString &question ); // "Question!" in kDestroyingQuestionStyle; true for Yes
int							VShowFileDialog( wxFileDialog &dialog, wxString &path ); // the code; path set for wxID_OK
bool						VPopupMenu( wxWindow &window, wxMenu &menu, const wxPoint &position = wxDefaultPosition );

void						SetModalAnswerer( VModalAnswerer answerer );     // empty: show for real
void						SetMessageAnswerer( VMessageAnswerer answerer ); // empty: show for real
void						SetFileAnswerer( VFileAnswerer answerer );       // empty: show for real
void						SetPopupAnswerer( VPopupAnswerer answerer );     // empty: show for real
// clang-format on

} // namespace VGE
