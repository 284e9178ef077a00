#include "editor/shell/vlogwindow.h"

#include <wx/accel.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

#include "app/vwxstring.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/shell/veditorevents.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vmenukeys.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"

namespace VGE {

namespace {

// clang-format off
constexpr int				kIconSize = 16;
constexpr int				kRowMargin = 16;    // around the icon and after the text
// clang-format on

// The level icons are 16 by 16; one of another size (or none) is scaled or blank, so the
// image list keeps one slot per level.
wxBitmap IconOf( int32_t id ) {
	const wxBitmap &bitmap = GetEditorBitmap( id );
	if ( !bitmap.IsOk() ) {
		return wxBitmap( kIconSize, kIconSize );
	}
	if ( bitmap.GetWidth() != kIconSize || bitmap.GetHeight() != kIconSize ) {
		return wxBitmap( bitmap.ConvertToImage().Scale( kIconSize, kIconSize ) );
	}
	return bitmap;
}

} // namespace

VLogWindow::VLogWindow( wxWindow *parent )
	: wxListCtrl( parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT, wxDefaultValidator, "listCtrl" ) {
	KeepScrollBarsShown();
	images = new wxImageList( kIconSize, kIconSize, true, 1 );
	for ( int32_t id = 1; id <= 4; ++id ) {
		images->Add( IconOf( id ) );
	}
	SetImageList( images, wxIMAGE_LIST_SMALL );
	ClearAll();
	InsertColumn( 0, "Message", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE );

	if ( VLogManager *logs = GetLogManager() ) {
		logs->AddRedirect( this );
		listening = true;
	}
	Bind( wxEVT_DESTROY, &VLogWindow::OnDestroy, this );
	Bind( wxEVT_SIZE, &VLogWindow::OnSize, this );
	Bind( wxEVT_MENU, &VLogWindow::OnCopy, this, VEditorId::kLogCopy );
	Bind( GetEditorEventTag( VEditorEvent::LogLine ), &VLogWindow::OnLogLine, this );
	wxAcceleratorEntry copy( wxACCEL_CTRL, 'C', VEditorId::kLogCopy );
	VSetMenuKeys( *this, wxAcceleratorTable( 1, &copy ) );
}

// GTK's overlay scroll bars show only while the pointer moves over the list, so a record wider
// than the pane looked cut off with no way to its end. Classic bars take their room below and
// beside the rows and show whenever the rows do not fit.
void VLogWindow::KeepScrollBarsShown() {
#ifdef __WXGTK3__
	GtkWidget *widget = static_cast<GtkWidget *>( GetHandle() );
	if ( widget != nullptr && GTK_IS_SCROLLED_WINDOW( widget ) ) {
		gtk_scrolled_window_set_overlay_scrolling( GTK_SCROLLED_WINDOW( widget ), FALSE );
	}
#endif
}

// A window destroyed the toolkit's way (its own Destroy or its parent's) leaves the listeners
// here, before any destructor runs: a writer on another thread then never calls into an object
// whose destruction has begun.
void VLogWindow::OnDestroy( wxWindowDestroyEvent &event ) {
	if ( event.GetEventObject() == this ) {
		StopListening();
	}
	event.Skip();
}

void VLogWindow::StopListening() {
	if ( !listening ) {
		return;
	}
	listening = false;
	if ( VLogManager *logs = GetLogManager() ) {
		logs->RemoveRedirect( this );
	}
}

// Removed from the listeners before anything else goes (when a plain delete skipped the destroy
// event); events already queued die with the window's event handler.
VLogWindow::~VLogWindow() {
	StopListening();
	SetImageList( nullptr, wxIMAGE_LIST_SMALL );
	delete images;
	images = nullptr;
}

// The writing thread's side: one event, owned by the queue once posted; no control is touched.
void VLogWindow::OnLog( uint8_t level, const VString &text ) {
	wxCommandEvent *event = new wxCommandEvent( GetEditorEventType( VEditorEvent::LogLine ), GetId() );
	event->SetInt( level );
	event->SetString( ToWxString( text ) );
	QueueEvent( event );
}

void VLogWindow::OnLogLine( wxCommandEvent &event ) {
	AddLine( static_cast<uint8_t>( event.GetInt() ), event.GetString() );
}

int VLogWindow::ImageOfLevel( uint8_t level ) {
	return level <= 3 ? level : -1;
}

// The oldest row goes once more than 1000 are shown, so 1001 stay.
void VLogWindow::AddLine( uint8_t level, const wxString &text ) {
	int rows = GetItemCount();
	if ( rows < 0 ) {
		rows = 0;
	}
	if ( rows > kMaxRows - 1 ) {
		DeleteItem( 0 );
		--rows;
	}
	const long row = InsertItem( rows, text, ImageOfLevel( level ) );
	// The column is fitted to its rows when the window is sized; a longer row widens it at once,
	// so a new record is never cut off at the width of the rows before it. Only a row at least
	// as long as the longest so far is measured.
	if ( text.length() >= longestRow ) {
		longestRow = text.length();
		const int needed = GetTextExtent( text ).GetWidth() + kIconSize + kRowMargin;
		if ( needed > GetColumnWidth( 0 ) ) {
			SetColumnWidth( 0, needed );
		}
	}
	EnsureVisible( row );
}

void VLogWindow::OnCopy( wxCommandEvent & ) {
	wxString text;
	for ( long row = GetNextItem( -1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED ); row != -1;
		  row = GetNextItem( row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED ) ) {
		text += GetItemText( row ) + "\n";
	}
	if ( wxTheClipboard->Open() ) {
		wxTheClipboard->SetData( new wxTextDataObject( text ) );
		wxTheClipboard->Close();
	}
}

// The toolkit's own list lays its header and rows out in its size handler, so the event goes
// on after the column is fitted.
void VLogWindow::OnSize( wxSizeEvent &event ) {
	if ( GetColumnCount() > 0 ) {
		SetColumnWidth( 0, wxLIST_AUTOSIZE );
	}
	event.Skip();
}

} // namespace VGE
