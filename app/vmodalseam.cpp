#include "app/vmodalseam.h"

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/dcscreen.h>
#include <wx/msgdlg.h> // and the generic box
#include <wx/settings.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "app/vprogramnames.h"
#include "app/vscreenfit.h"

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

// The box speaks for the frame it belongs to (the program's main frame when the caller names
// none); a frame not shown cannot hold it.
wxWindow *BoxOwner( wxWindow *parent ) {
	wxWindow *owner = parent != nullptr ? wxGetTopLevelParent( parent ) : ( wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr );
	if ( owner == nullptr || !owner->IsShown() || owner->IsBeingDeleted() ) {
		return nullptr;
	}
	return owner;
}

// The generic box sets its text on one line however long; GTK's own box wraps it at words. The
// box makes its window only when it is shown, so its font is measured on the screen.
wxString WrapText( const wxString &text ) {
	constexpr int kWrapWidth = 440;
	wxScreenDC screen;
	screen.SetFont( wxSystemSettings::GetFont( wxSYS_DEFAULT_GUI_FONT ) );
	const int width = wxWindow::FromDIP( kWrapWidth, nullptr );
	wxString wrapped;
	const wxArrayString paragraphs = wxSplit( text, '\n', '\0' );
	for ( size_t paragraph = 0; paragraph < paragraphs.size(); ++paragraph ) {
		if ( paragraph > 0 ) {
			wrapped += '\n';
		}
		wxString line;
		for ( const wxString &word : wxSplit( paragraphs[paragraph], ' ', '\0' ) ) {
			if ( line.empty() ) {
				line = word;
			} else if ( screen.GetTextExtent( line + ' ' + word ).GetWidth() > width ) {
				wrapped += line + '\n';
				line = word;
			} else {
				line += ' ' + word;
			}
		}
		wrapped += line;
	}
	return wrapped;
}

// wxMessageBox answers with wxYES, wxNO, wxOK and wxCANCEL, not the dialog's button ids.
int BoxAnswer( int code ) {
	switch ( code ) {
	case wxID_YES:
		return wxYES;
	case wxID_NO:
		return wxNO;
	case wxID_OK:
		return wxOK;
	default:
		return wxCANCEL;
	}
}

// Escape and the close box give the answer that changes nothing: No where a question has no
// Cancel. Left to itself a box without Cancel takes its affirmative button for Escape, and a Yes
// would save over a file or delete one.
int EscapeAnswer( long style ) {
	if ( ( style & wxYES_NO ) != 0 && ( style & wxCANCEL ) == 0 ) {
		return wxID_NO;
	}
	return wxID_ANY; // the toolkit's way: Cancel, or OK in a notice
}

} // namespace

int VShowModal( wxDialog &dialog ) {
	VFitOnScreen( dialog );
	if ( modalAnswerer ) {
		return modalAnswerer( dialog );
	}
	return dialog.ShowModal();
}

int VMessageBox( const wxString &message, const wxString &caption, long style, wxWindow *parent ) {
	// As wxMessageBox, a box without an icon of its own gets the one its question or notice wants;
	// an answerer sees the style the box would show.
	if ( ( style & ( wxICON_NONE | wxICON_MASK ) ) == 0 ) {
		style |= ( style & wxYES ) != 0 ? wxICON_QUESTION : wxICON_INFORMATION;
	}
	if ( messageAnswerer ) {
		return messageAnswerer( message, caption, style );
	}
	// GTK's own box takes no position, and a window manager places it where it likes (openbox:
	// the screen's top-left corner). The toolkit's generic box is placed by the program: over the
	// middle of its frame, or of the screen when there is none.
	wxWindow *owner = BoxOwner( parent );
	wxGenericMessageDialog box( owner, message, ShownCaption( caption ), style | wxCENTRE );
	box.SetMessage( WrapText( message ) );
	box.SetEscapeId( EscapeAnswer( style ) );
	if ( owner == nullptr ) {
		return BoxAnswer( box.ShowModal() );
	}
	// The window manager may still place or size a frame that has just been shown, and raise it
	// over the box when it maps it: the box follows it there and stays on top of it.
	const auto follow = [&box]( wxEvent &event ) {
		event.Skip();
		if ( box.IsShown() ) {
			box.CentreOnParent();
			if ( event.GetEventType() == wxEVT_SHOW ) {
				box.Raise();
			}
		}
	};
	owner->Bind( wxEVT_MOVE, follow );
	owner->Bind( wxEVT_SIZE, follow );
	owner->Bind( wxEVT_SHOW, follow );
	const int code = box.ShowModal();
	owner->Unbind( wxEVT_MOVE, follow );
	owner->Unbind( wxEVT_SIZE, follow );
	owner->Unbind( wxEVT_SHOW, follow );
	return BoxAnswer( code );
}

bool VAskBeforeDestroying( const wxString &question ) {
	return VMessageBox( question, "Question!", kDestroyingQuestionStyle, nullptr ) == wxYES;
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
