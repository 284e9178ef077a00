#pragma once
// The settings the application, the client frame and the configuration dialog share, with
// their defaults.

namespace VGE::VSettingKey {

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
inline constexpr long		kDefaultScreenWidth = 1280;
inline constexpr long		kDefaultScreenHeight = 720;
inline constexpr long		kDefaultScreenDepth = 32;
inline constexpr long		kDefaultScreenRefresh = 75;

} // namespace VGE::VSettingKey
