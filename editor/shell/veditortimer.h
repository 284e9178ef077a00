#pragma once
// The timer that wakes the editor's idle-driven main loop: the frame's idle step stops asking
// for more idle events when nothing is pending, and each period's wake-up lets world updates
// and queued main-thread work run again in a quiet editor.
#include <wx/timer.h>

namespace VGE {

// clang-format off
class VEditorTimer : public wxTimer {
public:
	using wxTimer::wxTimer;

	void					Notify() override;      // wakes idle processing; no timer event is sent
};
// clang-format on

} // namespace VGE
