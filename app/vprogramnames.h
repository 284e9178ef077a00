#pragma once
// The names that differ between the x86-64 and the i386 builds of the program: where its logs
// go below the root and the name under which its settings are stored. They need no GUI
// toolkit, so both builds compile them.

namespace VGE {

#if defined( __i386__ )
// clang-format off
inline constexpr char		kProgramLogFolder[] = "/bin/Logs/";               // below the root
inline constexpr char		kProgramAppName[] = "Velmor Game Enginex86m";     // names the settings store
inline constexpr char		kProgramFileName[] = "Velmorx86m";
// clang-format on
#else
// clang-format off
inline constexpr char		kProgramLogFolder[] = "/bin64/Logs/";
inline constexpr char		kProgramAppName[] = "Velmor Game Enginex64m";
inline constexpr char		kProgramFileName[] = "Velmorx64m";
// clang-format on
#endif
// clang-format off
inline constexpr char		kProgramVendor[] = "The Quenthari";
inline constexpr char		kProgramProductName[] = "Velmor Game Engine";
// clang-format on

} // namespace VGE
