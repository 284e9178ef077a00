#pragma once
// What differs between the builds of the renderer for its three feature levels: the namespace
// of each build, and one constant with the renderer's short name, the feature level its device
// test asks for, the tag its messages use, the name of its renderer table entry, the profile of
// its shader stages, whether its shader variants may tessellate, its feature value and the
// stages its constant buffers, samplers and texture views are bound on. Shared code reads the
// constant; nothing else in the sources tells the builds apart. The build chooses the level
// with REN_FEATURE_LEVEL (11_0 when none is given).
#include <cstdint>

#include <d3dcommon.h>

#include "vcore/logs/vlog.h"

#ifndef REN_FEATURE_LEVEL
#define REN_FEATURE_LEVEL 0xB000
#endif

#if REN_FEATURE_LEVEL == 0xB000
#define REN_NAMESPACE Ren_Dx11_FS11
#elif REN_FEATURE_LEVEL == 0xA000
#define REN_NAMESPACE Ren_Dx11_FS10
#elif REN_FEATURE_LEVEL == 0x9300
#define REN_NAMESPACE Ren_Dx11_FS9_3
#else
#error "REN_FEATURE_LEVEL must be 0xB000, 0xA000 or 0x9300"
#endif

namespace REN_NAMESPACE {

// The shader stages, as bits of a stage set, in the order the binders visit them.
enum StageBits : uint32_t {
	StageBit_Vertex = 0x1,
	StageBit_Hull = 0x2,
	StageBit_Domain = 0x4,
	StageBit_Geometry = 0x8,
	StageBit_Pixel = 0x10,
};

// clang-format off
struct BuildLevel {
	const char *			shortName;      // the renderer's GetName
	D3D_FEATURE_LEVEL		featureLevel;   // the one level the device test asks for
	const char *			messageTag;     // "DX11" in "... support DX11 features!"
	const char *			entryName;      // the renderer table entry
	const char *			profileSuffix;  // after a stage's "vs", "hs", "ds", "gs", "ps": its compiler profile
	bool					tessellation;   // shader variants may set DO_TESSELLATE (hull and domain stages)
	uint64_t				featureValue;   // the rendering context's GetFeatureValue
	uint32_t				constantBufferStages;   // b0-b5: bound and unbound on these stages
	uint32_t				samplerStages;          // s0-s2: bound and nulled on these stages
	uint32_t				resourceStages;         // t0-t12: bound and unbound on these stages
};
// clang-format on

inline constexpr uint32_t kAllStages = StageBit_Vertex | StageBit_Hull | StageBit_Domain | StageBit_Geometry | StageBit_Pixel;
inline constexpr uint32_t kTessellationReads = StageBit_Hull | StageBit_Domain | StageBit_Pixel;
inline constexpr uint32_t kNoTessellationBuffers = StageBit_Vertex | StageBit_Geometry | StageBit_Pixel;

#if REN_FEATURE_LEVEL == 0xB000
inline constexpr BuildLevel kBuildLevel = { "dx11", D3D_FEATURE_LEVEL_11_0, "DX11", "DirectX 11 FS 11", "_5_0", true, 1, kAllStages,
	kTessellationReads, kTessellationReads };
#elif REN_FEATURE_LEVEL == 0xA000
inline constexpr BuildLevel kBuildLevel = { "dx10", D3D_FEATURE_LEVEL_10_0, "DX10", "DirectX 11 FS 10", "_4_0", false, 0,
	kNoTessellationBuffers, StageBit_Pixel, StageBit_Pixel };
#else
inline constexpr BuildLevel kBuildLevel = { "dx9.3", D3D_FEATURE_LEVEL_9_3, "DX9_3", "DirectX 11 FS 9.3", "_4_0_level_9_3", false, 1,
	kNoTessellationBuffers, StageBit_Pixel, StageBit_Pixel };
#endif

} // namespace REN_NAMESPACE

// Log lines of the renderer name its own source names ("src\ren_dx11", ...) rather than file
// paths, so a log reads the same whatever the build's folder layout.
#define REN_LOG( level, source, format, ... ) \
	::VGE::LogWrite( ( level ), ::VGE::FormatLogLine( u"%s:%d %s " format, ( source ), __LINE__, \
									::VGE::LogFunctionName( __PRETTY_FUNCTION__ ).text __VA_OPT__(, ) __VA_ARGS__ ) )
