/*
 * Looks up one display, searches its modes for an exact match and records the switched display in
 * the caller's slot, which is all the later restore works from.
 */
#include "app/vdisplaymode.h"

#include <wx/display.h>

namespace VGE {

namespace {

// Zero is no wildcard: a request with refresh 0 does not match a mode listed at 60.
bool SameMode( const wxVideoMode &mode, const VDisplayModeRequest &request ) {
	return mode.GetWidth() == request.width && mode.GetHeight() == request.height && mode.GetDepth() == request.depth &&
		   mode.refresh == request.refresh;
}

} // namespace

bool SwitchDisplayMode( VDisplays &displays, VDisplaySlot &slot, const VDisplayModeRequest &request ) {
	// Clears the slot without restoring, so a display still held must go through
	// RestoreDisplayMode first or its index is lost.
	slot = VDisplaySlot();
	const unsigned count = displays.GetCount();
	int matched = -1;
	for ( unsigned index = 0; index < count; ++index ) {
		const bool match = request.adapterName.empty() ? displays.IsPrimary( index ) : displays.GetName( index ) == request.adapterName;
		if ( match ) {
			matched = static_cast<int>( index );
			break;
		}
	}
	if ( matched < 0 ) {
		return false;
	}
	for ( const wxVideoMode &mode : displays.GetModes( static_cast<unsigned>( matched ) ) ) {
		if ( SameMode( mode, request ) ) {
			displays.ChangeMode( static_cast<unsigned>( matched ), mode );
			slot.displays = &displays;
			slot.index = matched;
			return true;
		}
	}
	return false;
}

void RestoreDisplayMode( VDisplaySlot &slot ) {
	if ( slot.IsHeld() ) {
		slot.displays->ChangeMode( static_cast<unsigned>( slot.index ), wxDefaultVideoMode );
	}
	slot = VDisplaySlot();
}

} // namespace VGE
