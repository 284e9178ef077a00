#pragma once
// The extra base of every editor window that works on the editor's world (panes, trees,
// property grids, the animation panel, the texture browser): it reaches the world without
// keeping it alive, undoes its world-event connections when the window goes, and knows the
// editor frame it belongs to. It follows the toolkit window base in each class's base list.
//
// Handlers lock the world once on entry and keep the strong reference for their whole length:
//
//     const VStrongRef<VWorld> world = VEDITOR_HANDLER_WORLD();
//     if ( !world.IsValid() ) {
//         return;
//     }
//
// The macro writes the level-0 trace record of the handler and, when the world is gone, the
// level-3 "World is NULL." record, both under the handler's own file, line and function.
// VEDITOR_NEED_WINDOW( member ) does the same for a child window the handler needs: false, with
// the level-3 record "<member> is NULL.", once the window is gone.
#include <type_traits> // wx/weakref.h uses std::is_base_of without including it

#include <wx/weakref.h>

#include "editor/shell/veditorwnd.h"
#include "engine/world/vworld.h"
#include "engine/world/vworld_keeper.h"
#include "vcore/events/veventconnector.h"
#include "vcore/logs/vlog.h"

namespace VGE {

class VEditorSubWnd : public VWorld_Keeper, public VEventConnector {
public:
	VEditorSubWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world );
	~VEditorSubWnd() override; // frame reference, connections, then the world reference

	VEditorWnd *GetEditorFrame() const { return editorFrame.get(); } // null once the frame is gone
	// VEventConnector::Connect under a name that the toolkit window base's Connect does not hide.
	bool ConnectWorldEvent( VStrongRef<VEventHandler> handler, uint64_t eventId, VEventCallback callback ) {
		return VEventConnector::Connect( std::move( handler ), eventId, std::move( callback ) );
	}

	// clang-format off
private:
	wxWeakRef<VEditorWnd>	editorFrame;
};

// The world of a handler, locked once; the trace and failure records carry the caller's place.
VStrongRef<VWorld>			LockHandlerWorld( const VWorld_Keeper &keeper, const char *file, uint32_t line, const char *function );
// clang-format on

} // namespace VGE

#define VEDITOR_HANDLER_WORLD() \
	::VGE::LockHandlerWorld( *this, ::VGE::LogSourceName( __FILE__ ), __LINE__, ::VGE::LogFunctionName( __PRETTY_FUNCTION__ ).text )

#define VEDITOR_NEED_WINDOW( member ) ( ( member ).get() != nullptr ? true : ( VLOG( 3, #member " is NULL." ), false ) )
