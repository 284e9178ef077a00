#pragma once
// Bounded waits for tests that drive windows of the GUI toolkit: the toolkit's pending events
// are run until a condition holds or the limit passes.
#include <chrono>
#include <functional>

#include <wx/app.h>
#include <wx/evtloop.h>

namespace VGE::Test {

// true as soon as the condition holds; false when it still does not after the limit
inline bool PumpToolkitUntil( const std::function<bool()> &condition, std::chrono::milliseconds limit ) {
	const auto deadline = std::chrono::steady_clock::now() + limit;
	while ( !condition() ) {
		if ( std::chrono::steady_clock::now() >= deadline ) {
			return false;
		}
		wxEventLoopBase *loop = wxEventLoopBase::GetActive();
		if ( loop != nullptr ) {
			loop->YieldFor( wxEVT_CATEGORY_ALL );
		} else {
			wxYield();
		}
	}
	return true;
}

} // namespace VGE::Test
