#include "app/vscreenfit.h"

#include <algorithm>

#include <wx/display.h>

namespace VGE {

wxRect VFitIntoArea( const wxRect &wanted, const wxRect &area ) {
	wxRect fitted = wanted;
	fitted.width = std::min( wanted.width, area.width );
	fitted.height = std::min( wanted.height, area.height );
	fitted.x = std::clamp( wanted.x, area.x, area.x + area.width - fitted.width );
	fitted.y = std::clamp( wanted.y, area.y, area.y + area.height - fitted.height );
	return fitted;
}

wxRect VWorkAreaFor( const wxRect &wanted ) {
	int index = wxDisplay::GetFromPoint( wxPoint( wanted.x + wanted.width / 2, wanted.y + wanted.height / 2 ) );
	if ( index == wxNOT_FOUND ) {
		index = wxDisplay::GetFromPoint( wanted.GetTopLeft() );
	}
	if ( index == wxNOT_FOUND ) {
		index = 0;
	}
	return wxDisplay( static_cast<unsigned>( index ) ).GetClientArea();
}

// The window manager places a dialog that fits where it likes (over its parent): only its size
// is made to fit.
void VFitOnScreen( wxTopLevelWindow &window ) {
	const wxRect wanted = window.GetRect();
	const wxRect fitted = VFitIntoArea( wanted, VWorkAreaFor( wanted ) );
	if ( fitted.GetSize() != wanted.GetSize() ) {
		window.SetSize( fitted.GetSize() );
	}
}

// A window given no place opens where the window manager likes (openbox: the screen's top-left
// corner, over the frame's page tabs); a window of a pane belongs over the pane's frame, kept on the
// screen. A window without an owner keeps the place the toolkit gives it.
void VCentreOnFrame( wxTopLevelWindow &window, wxWindow *owner ) {
	wxWindow *frame = owner != nullptr ? wxGetTopLevelParent( owner ) : nullptr;
	if ( frame == nullptr || frame == &window ) {
		return;
	}
	const wxRect over = frame->GetScreenRect();
	const wxSize size = window.GetSize();
	const wxRect wanted( over.x + ( over.width - size.x ) / 2, over.y + ( over.height - size.y ) / 2, size.x, size.y );
	window.Move( VFitIntoArea( wanted, VWorkAreaFor( over ) ).GetTopLeft() );
}

} // namespace VGE
