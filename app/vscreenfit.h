#pragma once
// Windows that fit the screen: a frame or dialog larger than the display's work area (the screen
// less the panels a desktop keeps) would open with its title bar, close box or buttons out of
// reach. Each keeps its own size and place where they fit.
#include <wx/gdicmn.h>
#include <wx/toplevel.h>

namespace VGE {

// clang-format off
wxRect						VFitIntoArea( const wxRect &wanted, const wxRect &area ); // shrunk where larger, then moved inside
wxRect						VWorkAreaFor( const wxRect &wanted );  // of the display under its middle (its corner; else the first)
void						VFitOnScreen( wxTopLevelWindow &window ); // a window not shown yet: its size made to fit
void						VCentreOnFrame( wxTopLevelWindow &window, wxWindow *owner ); // over the middle of the owner's frame
// clang-format on

} // namespace VGE
