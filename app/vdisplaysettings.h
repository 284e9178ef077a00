#pragma once
// The display settings a rendering context is made with, read from the program's settings
// store. Each read writes its default back when the key is missing, so the store shows every
// key a run used. The application installs it as the renderer's source before it makes one.
#include "engine/render/vdisplaysettings.h"

namespace VGE {

// clang-format off
VDisplaySettings			ReadStoredDisplaySettings();
// clang-format on

} // namespace VGE
