#pragma once
// What a rendering context takes from the program's settings when it is made: the size of its
// back buffer, vertical sync and the refresh rate it asks for. The renderer knows nothing of
// where settings are kept: the program installs a source that reads them from its store, and
// a context made without one takes the defaults. Main thread only, as contexts are.
namespace VGE {

// clang-format off
struct VDisplaySettings {
	long					width = 1280;
	long					height = 720;
	bool					verticalSync = false;
	long					refreshRate = 75;
};
// clang-format on

using VDisplaySettingsSource = VDisplaySettings ( * )();

// clang-format off
void						SetDisplaySettingsSource( VDisplaySettingsSource source ); // null: the defaults
VDisplaySettings			ReadDisplaySettings();              // from the installed source, else the defaults
// clang-format on

} // namespace VGE
