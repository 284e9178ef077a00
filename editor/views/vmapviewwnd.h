#pragma once
// The editors' 3D view: a context window that shows one world map of the editor world and hosts
// the editor tools that act on it. Tools are made on first use through a factory the owning pane
// supplies, kept for the view's life by tool id, and at most one is active at a time. Every idle
// event lets each tool draw the view, after the view's own plain tool, which draws even when no
// tool exists. A close event (and the destructor) stops every tool; the window stays.
//
// Tool ids are the editor's (VEditorToolId_*); the view never interprets them, the factory does.
#include <chrono>
#include <cstdint>
#include <vector>

#include <wx/event.h>

#include "app/vcontextwnd.h"
#include "editor/views/veditormod.h"
#include "vcore/containers/vobjbtree.h"
#include "vcore/delegates/vdelegate.h"

namespace VGE {

class VMapViewWnd : public VContextWnd {
public:
	// (tool id, the view's world, the view's map): a new tool, or empty for an unknown id
	using ToolFactory = VDelegate<VStrongRef<VEditorMod>( uint64_t, VWeakRef<VWorld>, VWeakRef<VWorldMap> )>;
	using ToolTree = VObjBTree<uint64_t, VStrongRef<VEditorMod>, 8>;

	static constexpr uint64_t DefaultToolId = ~uint64_t( 0 );

	VMapViewWnd( wxWindow *parent, VStrongRef<VWorld> world, VStrongRef<VWorldMap> map ); // map may be empty
	~VMapViewWnd() override;															  // DetachMods, then the references

	void SetWorldMap( VStrongRef<VWorldMap> map ); // the same map does nothing
	VStrongRef<VWorldMap> GetWorldMap() const { return worldMap; }
	// Deactivates the current tool, then activates the tool of the id, made through the factory
	// the first time it is asked for with active true. The active tool afterwards, or empty.
	VStrongRef<VEditorMod> SetActiveMod( bool active, uint64_t id, ToolFactory factory );
	VStrongRef<VEditorMod> GetActiveMod() const { return activeMod; }
	// clang-format off
	VStrongRef<VEditorMod>	FindMod( uint64_t id );             // a tool made in this view, or empty
	wxString				GetTitle();                         // "*" and the map's path while it has changes; "" without a map
	void					DetachMods();                       // stops and drops every tool and the plain one

	void					OnIdle( wxIdleEvent &event );       // Update on the plain tool, then on every tool by id
	void					OnClose( wxCloseEvent &event );     // DetachMods; the window is not destroyed
	void					OnCharHook( wxKeyEvent &event );    // Escape ends a tool that holds the pointer

protected:
	// The helper map of an editor preview, waited for, with the previews' directional light
	// added in memory; empty when the registry gives none. The caller tells the user
	// (ReportPreviewMapFailure after its own log line).
	VStrongRef<VWorldMap>	LoadPreviewMap( const VString &path );
	static void				ReportPreviewMapFailure( const char *windowName ); // the message box

private:
	std::vector<VStrongRef<VEditorMod>> ModsInOrder();          // the tree's tools by ascending unsigned id
	void					EndPointerTool();                   // the active tool's own command, as its tool-bar button sends it
	void					HandOnClick( const VMsgPoint &screen, int32_t button ); // a press and release to the window there

	static constexpr std::chrono::milliseconds kSlowPass{ 1000 }; // a pass that long shows the busy cursor on the next ones

	VStrongRef<VWorldMap>	worldMap;
	bool					slowPass = false;                   // the last idle pass took longer than kSlowPass
	bool					rememberedActive = false;
	uint64_t				rememberedId = DefaultToolId;
	ToolFactory				rememberedFactory;
	VStrongRef<VEditorMod>	plainMod;
	VStrongRef<VEditorMod>	activeMod;
	ToolTree				mods;
};
// clang-format on

} // namespace VGE
