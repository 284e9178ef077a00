#pragma once
// The editor's own event types. The toolkit hands out event type numbers from a counter; the
// sixteen are taken together on first use, in this order, so every window that connects to
// one sees the same number for the whole run (static initialisation order across files would
// not guarantee that).
#include <wx/event.h>

namespace VGE {

enum class VEditorEvent : int {
	LogLine = 0,                    // VLogWindow to itself: one log record
	RefObjectsItem,                 // map objects tree's item handler
	ComplexObjectsSelected,
	ComplexObjectsItem,
	RefObjectsSelected,
	MaterialObjectsBrowserItem,
	MaterialObjectsSelected,
	MaterialObjectsItem,
	ShaderNamesItem,                // shader objects and shader names trees
	ShaderObjectsSelected,
	ShaderObjectsItem,
	TextureBrowserItem,
	TextureBrowserSelected,
	ScriptObjectsBrowserItem,
	ScriptObjectsSelected,
	ScriptObjectsItem,
	Count
};

wxEventType					GetEditorEventType( VEditorEvent which );   // made with all the others on first use
wxEventTypeTag<wxCommandEvent> GetEditorEventTag( VEditorEvent which ); // the same, for Bind

} // namespace VGE
