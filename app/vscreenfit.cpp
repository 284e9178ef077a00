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

} // namespace VGE
