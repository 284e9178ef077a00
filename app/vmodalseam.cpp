#include "app/vmodalseam.h"

#include <wx/msgdlg.h>

namespace VGE {

namespace {

VModalAnswerer				modalAnswerer;
VMessageAnswerer			messageAnswerer;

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
	return wxMessageBox( message, caption, style, parent );
}

void SetModalAnswerer( VModalAnswerer answerer ) {
	modalAnswerer = std::move( answerer );
}

void SetMessageAnswerer( VMessageAnswerer answerer ) {
	messageAnswerer = std::move( answerer );
}

} // namespace VGE
