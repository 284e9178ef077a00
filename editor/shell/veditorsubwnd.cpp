#include "editor/shell/veditorsubwnd.h"

namespace VGE {

// Only the caller's strong reference to the world is taken, and only for this call.
VEditorSubWnd::VEditorSubWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world )
	: VWorld_Keeper( VWeakRef<VWorld>( world ) ), editorFrame( frame.get() ) {
	frame.Release();
	world.Release();
}

// The connections go before the weak world reference, so no world-event callback reaches a
// window whose memory is going.
VEditorSubWnd::~VEditorSubWnd() {
	editorFrame.Release();
	DisconnectAll();
	ClearConnections();
}

VStrongRef<VWorld> LockHandlerWorld( const VWorld_Keeper &keeper, const char *file, uint32_t line, const char *function ) {
	LogWrite( 0, FormatLogLine( u"%s:%d %s ", file, line, function ) );
	VStrongRef<VWorld> world = keeper.GetWorld();
	if ( !world.IsValid() ) {
		LogWrite( 3, FormatLogLine( u"%s:%d %s World is NULL.", file, line, function ) );
	}
	return world;
}

} // namespace VGE
