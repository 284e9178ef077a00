/*
 * Turns timer ticks into idle passes.
 */
#include "editor/shell/veditortimer.h"

#include <wx/app.h>

namespace VGE {

// The base Notify, which needs an owner, is not called.
void VEditorTimer::Notify() {
	wxWakeUpIdle();
}

} // namespace VGE
