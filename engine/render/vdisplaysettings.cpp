/*
 * Calls the installed source afresh on every read, so nothing is cached; a null source yields the
 * struct's defaults.
 */
#include "engine/render/vdisplaysettings.h"

namespace VGE {

namespace {

VDisplaySettingsSource installedSource = nullptr;

} // namespace

void SetDisplaySettingsSource( VDisplaySettingsSource source ) {
	installedSource = source;
}

VDisplaySettings ReadDisplaySettings() {
	return installedSource != nullptr ? installedSource() : VDisplaySettings();
}

} // namespace VGE
