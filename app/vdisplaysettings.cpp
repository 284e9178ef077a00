/*
 * Fills the result from one VSettings object, the three numbers through a shared helper and the
 * vertical sync flag through the same steps in bool form.
 */
#include "app/vdisplaysettings.h"

#include "app/vsettingkeys.h"
#include "app/vsettings.h"

namespace VGE {

VDisplaySettings ReadStoredDisplaySettings() {
	VSettings settings;
	const auto readLong = [&settings]( const char *key, long fallback ) {
		// Testing for the key first keeps the default from overwriting a value that is already
		// stored.
		if ( !settings.Has( key ) ) {
			settings.Write( key, fallback );
		}
		return settings.ReadLong( key, fallback );
	};
	VDisplaySettings result;
	result.width = readLong( VSettingKey::kScreenWidth, VSettingKey::kDefaultScreenWidth );
	result.height = readLong( VSettingKey::kScreenHeight, VSettingKey::kDefaultScreenHeight );
	if ( !settings.Has( VSettingKey::kVerticalSync ) ) {
		settings.Write( VSettingKey::kVerticalSync, false );
	}
	result.verticalSync = settings.ReadBool( VSettingKey::kVerticalSync, false );
	result.refreshRate = readLong( VSettingKey::kScreenRefresh, VSettingKey::kDefaultScreenRefresh );
	return result;
}

} // namespace VGE
