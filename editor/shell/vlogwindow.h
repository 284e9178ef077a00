#pragma once
// The engine's log inside the editor: every record a thread writes while the window exists is
// a row with an icon for its level, newest at the bottom, at most 1001 rows; a row wider than
// the pane brings a horizontal scroll bar. Records arrive on the writing thread and move to the
// main thread as queued events; the control is touched on the main thread only. Ctrl+C copies
// the selected rows, one line each.
//
// The log manager serialises adding and removing a listener with its writes, and no call
// reaches a listener once RemoveRedirect has returned: the window leaves the listeners when it
// is destroyed (its destroy event, else first thing in its destructor), so a worker writing
// meanwhile never reaches a window that is going.
#include <cstdint>

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include "vcore/logs/vlogredirect.h"
#include "vcore/strings/vstring.h"

namespace VGE {

// clang-format off
class VLogWindow : public wxListCtrl, public VLogRedirect {
public:
	static constexpr int	kMaxRows = 1001;

	explicit				VLogWindow( wxWindow *parent );
							~VLogWindow() override;

	void					OnLog( uint8_t level, const VString &text ) override; // any thread: queues one event
	void					AddLine( uint8_t level, const wxString &text );       // main thread

	static int				ImageOfLevel( uint8_t level );   // -1: no image

private:
	void					OnLogLine( wxCommandEvent &event );
	void					OnCopy( wxCommandEvent &event );
	void					OnSize( wxSizeEvent &event );
	void					OnDestroy( wxWindowDestroyEvent &event );
	void					StopListening();         // main thread; once
	void					KeepScrollBarsShown();   // not the toolkit's overlay bars

	wxImageList *			images = nullptr;
	bool					listening = false;
	size_t					longestRow = 0;          // characters of the longest row measured
};
// clang-format on

} // namespace VGE
