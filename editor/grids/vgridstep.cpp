#include "editor/grids/vgridstep.h"

namespace VGE {

void VGridStep::Record( wxEvtHandler &grid, const void *group, const VStrongRef<VTaskPairList> &pairs, const Recorder &record ) {
	if ( !pairs.IsValid() || pairs->GetCount() == 0 ) {
		return;
	}
	if ( open.IsValid() && openGroup == group ) {
		for ( auto *node = pairs->GetFirst(); node != nullptr; node = node->next ) {
			open->PushBack( node->value );
		}
		return;
	}
	record( pairs );
	open = pairs;
	openGroup = group;
	// A queued call runs once the event under way has been handled.
	if ( !closePosted ) {
		closePosted = true;
		grid.CallAfter( [this] {
			closePosted = false;
			Close();
		} );
	}
}

void VGridStep::Close() {
	open.Release();
	openGroup = nullptr;
}

} // namespace VGE
