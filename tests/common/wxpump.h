#pragma once
// Bounded waits for tests that drive windows of the GUI toolkit: the toolkit's pending events
// are run until a condition holds or the limit passes.
#include <chrono>
#include <functional>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

namespace VGE::Test {

// true while the toolkit has something to run: an event from the X server, or one posted inside
// the program
inline bool ToolkitHasWork() {
	return wxTheApp != nullptr && ( wxTheApp->Pending() || wxTheApp->HasPendingEvents() );
}

// Runs what the toolkit has pending; true when something was left after the run (an event that
// came in meanwhile, or one a handler posted).
inline bool PumpToolkitOnce() {
	wxEventLoopBase *loop = wxEventLoopBase::GetActive();
	if ( loop != nullptr ) {
		loop->YieldFor( wxEVT_CATEGORY_ALL );
	} else {
		wxYield();
	}
	return ToolkitHasWork();
}

// true as soon as the condition holds; false when it still does not after the limit
inline bool PumpToolkitUntil( const std::function<bool()> &condition, std::chrono::milliseconds limit ) {
	const auto deadline = std::chrono::steady_clock::now() + limit;
	while ( !condition() ) {
		if ( std::chrono::steady_clock::now() >= deadline ) {
			return false;
		}
		// with nothing to run, a short sleep: spinning would take the core the X server, the
		// compositor or the awaited thread needs
		if ( !PumpToolkitOnce() ) {
			std::this_thread::sleep_for( std::chrono::milliseconds( 1 ) );
		}
	}
	return true;
}

// Runs the toolkit until it has nothing left to do: every event the X server has for it and
// every event posted inside the program. Asking the server for the pointer is a round trip, so
// what the server sends in answer to the requests made so far (mapping, sizes, focus, exposure)
// has arrived before the check. false when it is still busy after the limit.
inline bool PumpToolkitUntilQuiet( std::chrono::milliseconds limit = std::chrono::seconds( 5 ) ) {
	const auto deadline = std::chrono::steady_clock::now() + limit;
	for ( ;; ) {
		if ( !PumpToolkitOnce() ) {
			int x = 0, y = 0;
			wxGetMousePosition( &x, &y );
			if ( !ToolkitHasWork() ) {
				return true;
			}
		}
		if ( std::chrono::steady_clock::now() >= deadline ) {
			return false;
		}
	}
}

} // namespace VGE::Test
