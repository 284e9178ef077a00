#pragma once
// The editor's own event types. The toolkit hands out event type numbers from a counter; the
// sixteen are taken together on first use (at the latest by the named tags below, among the
// program's static initialisers), in this order, so every window that connects to
// one sees the same number for the whole run (static initialisation order across files would
// not guarantee that).
#include <wx/event.h>

namespace VGE {

// clang-format off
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
// clang-format on
wxEventTypeTag<wxCommandEvent> GetEditorEventTag( VEditorEvent which ); // the same, for Bind

// The trees' command events under their own names: selection changed, item activated (a double
// click on a file) and item menu (a context-menu request). Each carries the tree's window id.
inline const wxEventTypeTag<wxCommandEvent> wxEVT_REFOBJECTS_SEL_CHANGED = GetEditorEventTag( VEditorEvent::RefObjectsSelected );
inline const wxEventTypeTag<wxCommandEvent> wxEVT_REFOBJECTS_ITEM_MENU = GetEditorEventTag( VEditorEvent::RefObjectsItem );
inline const wxEventTypeTag<wxCommandEvent> wxEVT_COMPLEXOBJECTS_SEL_CHANGED = GetEditorEventTag( VEditorEvent::ComplexObjectsSelected );
inline const wxEventTypeTag<wxCommandEvent> wxEVT_COMPLEXOBJECTS_ITEM_MENU = GetEditorEventTag( VEditorEvent::ComplexObjectsItem );
inline const wxEventTypeTag<wxCommandEvent> wxEVT_MATERIALOBJECTS_ITEM_ACTIVATED =
	GetEditorEventTag( VEditorEvent::MaterialObjectsBrowserItem );
inline const wxEventTypeTag<wxCommandEvent> wxEVT_MATERIALOBJECTS_SEL_CHANGED = GetEditorEventTag( VEditorEvent::MaterialObjectsSelected );
inline const wxEventTypeTag<wxCommandEvent> wxEVT_MATERIALOBJECTS_ITEM_MENU = GetEditorEventTag( VEditorEvent::MaterialObjectsItem );
inline const wxEventTypeTag<wxCommandEvent> wxEVT_SHADEROBJECTS_ITEM_ACTIVATED = GetEditorEventTag( VEditorEvent::ShaderNamesItem );
inline const wxEventTypeTag<wxCommandEvent> wxEVT_SHADEROBJECTS_SEL_CHANGED = GetEditorEventTag( VEditorEvent::ShaderObjectsSelected );
inline const wxEventTypeTag<wxCommandEvent> wxEVT_SHADEROBJECTS_ITEM_MENU = GetEditorEventTag( VEditorEvent::ShaderObjectsItem );
inline const wxEventTypeTag<wxCommandEvent> wxEVT_TEXTUREBROWSER_ITEM_ACTIVATED = GetEditorEventTag( VEditorEvent::TextureBrowserItem );
inline const wxEventTypeTag<wxCommandEvent> wxEVT_TEXTUREBROWSER_SEL_CHANGED = GetEditorEventTag( VEditorEvent::TextureBrowserSelected );
inline const wxEventTypeTag<wxCommandEvent> wxEVT_SCRIPTOBJECTS_ITEM_ACTIVATED =
	GetEditorEventTag( VEditorEvent::ScriptObjectsBrowserItem );
inline const wxEventTypeTag<wxCommandEvent> wxEVT_SCRIPTOBJECTS_SEL_CHANGED = GetEditorEventTag( VEditorEvent::ScriptObjectsSelected );
inline const wxEventTypeTag<wxCommandEvent> wxEVT_SCRIPTOBJECTS_ITEM_MENU = GetEditorEventTag( VEditorEvent::ScriptObjectsItem );

} // namespace VGE
