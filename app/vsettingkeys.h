#pragma once
// The settings the application, the client frame and the configuration dialog share, with
// their defaults.
#include "engine/render/vdisplaysettings.h"

namespace VGE::VSettingKey {

// clang-format off
inline constexpr char		kRenderer[] = "VelmorCoreApp/Renderer/";
inline constexpr char		kPhysics[] = "VelmorCoreApp/Physics/";
inline constexpr char		kFullScreen[] = "VClientWnd/IsFullScreen";
inline constexpr char		kAdapterName[] = "VClientWnd/AdapterName";
inline constexpr char		kScreenWidth[] = "VClientWnd/ScreenWidth";
inline constexpr char		kScreenHeight[] = "VClientWnd/ScreenHeight";
inline constexpr char		kScreenDepth[] = "VClientWnd/ScreenDepth";
inline constexpr char		kScreenRefresh[] = "VClientWnd/ScreenRefresh";
inline constexpr char		kVerticalSync[] = "VClientWnd/IsVerticalSync";

inline constexpr char		kDefaultRenderer[] = "DirectX 11";     // names no entry: the first renderer is used
inline constexpr char		kDefaultPhysics[] = "PhysX";
inline constexpr char		kDefaultModule[] = "Demo";
inline constexpr long		kDefaultScreenWidth = VDisplaySettings().width;
inline constexpr long		kDefaultScreenHeight = VDisplaySettings().height;
inline constexpr long		kDefaultScreenDepth = 32;
inline constexpr long		kDefaultScreenRefresh = VDisplaySettings().refreshRate;
// clang-format on

} // namespace VGE::VSettingKey
