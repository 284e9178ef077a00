#pragma once
// Full screen at an exact display mode: the adapter named in the settings (the primary display
// when the name is empty) is switched to exactly the requested width, height, depth and
// refresh rate; there is no search for a nearest mode. The slot remembers the display that was
// switched until its default mode is restored.
//
// The mode change's own answer is not read: the GTK toolkit lists only the mode each display
// already shows and cannot switch, so a listed mode is the mode in use.
#include <wx/string.h>

#include "app/vdisplays.h"

namespace VGE {

// clang-format off
struct VDisplaySlot {
	VDisplays *				displays = nullptr;   // where the display was found
	int						index = -1;           // -1: no mode was changed

	// clang-format on
	bool IsHeld() const { return displays != nullptr && index >= 0; }
};

// clang-format off
struct VDisplayModeRequest {
	wxString				adapterName;          // empty: the primary display
	int						width = 0;
	int						height = 0;
	int						depth = 0;
	int						refresh = 0;
};

// True when a listed mode equal in all four values was applied; on false the slot is empty.
bool						SwitchDisplayMode( VDisplays &displays, VDisplaySlot &slot, const VDisplayModeRequest &request );
// Back to the held display's default mode, once; an empty slot does nothing.
void						RestoreDisplayMode( VDisplaySlot &slot );
// clang-format on

} // namespace VGE
