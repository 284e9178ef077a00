#pragma once
// What the resource panes share about their docking layout and their menu tool bars: the
// perspective kept in the settings store under "<Class>/editorPaneManager", the drop-down
// tools that open a menu below themselves, and the View menu's show/hide of a docked pane.
#include <functional>

#include <wx/aui/auibar.h>
#include <wx/aui/framemanager.h>

#include "editor/shell/veditorpanes.h"
#include "vcore/events/veventhandler.h"
#include "vcore/refs/vspecialtracked.h"

namespace VGE {

// The picture of a menu tool that shows only its label: the toolkit draws every tool's picture,
// and an empty bitmap is no picture it can draw.
// clang-format off
wxBitmap					LabelOnlyToolBitmap();
void						LoadPanePerspective( wxAuiManager &manager, const char *key );   // an empty or foreign one keeps the layout
void						SavePanePerspective( wxAuiManager &manager, const char *key );
// A drop-down tool's menu at the tool's bottom-left corner (in the pane's coordinates), the
// tool held pressed while its arrow opened the menu.
void						ShowDropDownMenu( wxWindow &pane, wxAuiToolBarEvent &event, const std::function<void( const wxPoint &, int )> &show );
// A docked side window: caption and close button, dockable on every side, floatable, movable
// and resizable; closing it only hides it.
wxAuiPaneInfo				SidePaneInfo( const char *name, const char *caption, const wxSize &minimum );
// A docked tool bar: gripper and close button, no caption, not resizable; closing only hides it.
wxAuiPaneInfo				ToolBarPaneInfo( const char *name, const char *caption, int layer, int position );
void						ToggleDockedPane( wxAuiManager &manager, const char *name );
// The docked pane that holds the keyboard shows it, as docking editors mark their active pane:
// its caption is drawn active and its border in the active caption's colour. Called once the
// manager has its window.
void						MarkKeyboardPane( wxAuiManager &manager );
bool						IsDockedPaneShown( wxAuiManager &manager, const char *name );
// clang-format on

// A pane's world-event handler with a typed payload: the callback holds the pane's liveness
// token and reaches the pane only while it lives; an event without a payload of that type does
// nothing.
template <typename Pane, typename Payload>
bool ConnectPaneWorldEvent(
	Pane &pane, const VStrongRef<VEventHandler> &handler, uint64_t eventId, void ( Pane::*method )( const Payload & ) ) {
	const VSpecialTrackedRef<Pane> self = pane.GetRef();
	return pane.ConnectWorldEvent( handler, eventId, VEventCallback( [self, method]( VStrongRef<VEventData> data ) {
		Pane *live = self.GetIfAlive();
		const VStrongRef<Payload> payload( data );
		if ( live != nullptr && payload.IsValid() ) {
			( live->*method )( *payload );
		}
	} ) );
}

// A pane's slot in the frame's table: its saved query and save command reach it while it lives
// (a pane that is gone has nothing unsaved).
template <typename Pane>
VEditorPane DescribePane( Pane *pane ) {
	const VSpecialTrackedRef<Pane> self = pane->GetRef();
	VEditorPane made;
	made.window = pane;
	made.isSaved = VDelegate<bool()>( [self] {
		Pane *live = self.GetIfAlive();
		return live == nullptr || live->IsSaved();
	} );
	made.saveAll = VDelegate<void()>( [self] {
		if ( Pane *live = self.GetIfAlive() ) {
			live->SaveAll();
		}
	} );
	return made;
}

} // namespace VGE
