#include "app/vmodalseam.h"

#include <wx/msgdlg.h>
#include <wx/window.h>

#include "app/vprogramnames.h"

namespace VGE {

namespace {

// clang-format off
VModalAnswerer				modalAnswerer;
VMessageAnswerer			messageAnswerer;
VFileAnswerer				fileAnswerer;
VPopupAnswerer				popupAnswerer;
// clang-format on

// GTK leaves a message box untitled when its caption is empty or the toolkit's default one
// ("Message"), so the box would not say whose it is: it carries the program's name instead.
wxString ShownCaption( const wxString &caption ) {
	if ( caption.empty() || caption == wxMessageBoxCaptionStr ) {
		return kProgramProductName;
	}
	return caption;
}

} // namespace

int VShowModal( wxDialog &dialog ) {
	if ( modalAnswerer ) {
		return modalAnswerer( dialog );
	}
	return dialog.ShowModal();
}

int VMessageBox( const wxString &message, const wxString &caption, long style, wxWindow *parent ) {
	if ( messageAnswerer ) {
		return messageAnswerer( message, caption, style );
	}
	return wxMessageBox( message, ShownCaption( caption ), style, parent );
}

int VShowFileDialog( wxFileDialog &dialog, wxString &path ) {
	if ( fileAnswerer ) {
		return fileAnswerer( dialog, path );
	}
	const int code = dialog.ShowModal();
	if ( code == wxID_OK ) {
		path = dialog.GetPath();
	}
	return code;
}

bool VPopupMenu( wxWindow &window, wxMenu &menu, const wxPoint &position ) {
	if ( popupAnswerer ) {
		return popupAnswerer( window, menu, position );
	}
	return window.PopupMenu( &menu, position );
}

void SetModalAnswerer( VModalAnswerer answerer ) {
	modalAnswerer = std::move( answerer );
}

void SetMessageAnswerer( VMessageAnswerer answerer ) {
	messageAnswerer = std::move( answerer );
}

void SetFileAnswerer( VFileAnswerer answerer ) {
	fileAnswerer = std::move( answerer );
}

void SetPopupAnswerer( VPopupAnswerer answerer ) {
	popupAnswerer = std::move( answerer );
}

} // namespace VGE
