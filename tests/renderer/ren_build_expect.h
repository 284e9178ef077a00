#pragma once
// What each build of the renderer is meant to be, written out here rather than read from the
// build's own constant: the tests of every build compare its names, levels, profiles and stage
// sets with this table. The test program's build is the one its sources are compiled for.
#include <d3d11.h>

#include <string>

#include "ren_build.h"

namespace RenderBuildTest {

// clang-format off
struct Expectation {
	D3D_FEATURE_LEVEL		level;
	const char *			nameSpace;       // in the log lines' function names
	const char *			shortName;       // GetName, and the middle of shader entry names
	const char *			entryName;       // the renderer table's row
	const char *			tag;             // the adapter failure line's level
	const char *			profiles[5];     // vs, hs, ds, gs, ps
	bool					tessellates;     // hull and domain stages in use
	bool					geometryStage;   // the compiler knows the geometry profile
	uint64_t				featureValue;
};
// clang-format on

inline constexpr Expectation kBuilds[3] = {
	{ D3D_FEATURE_LEVEL_11_0, "Ren_Dx11_FS11", "dx11", "DirectX 11 FS 11", "DX11", { "vs_5_0", "hs_5_0", "ds_5_0", "gs_5_0", "ps_5_0" },
		true, true, 1 },
	{ D3D_FEATURE_LEVEL_10_0, "Ren_Dx11_FS10", "dx10", "DirectX 11 FS 10", "DX10", { "vs_4_0", "hs_4_0", "ds_4_0", "gs_4_0", "ps_4_0" },
		false, true, 0 },
	{ D3D_FEATURE_LEVEL_9_3, "Ren_Dx11_FS9_3", "dx9.3", "DirectX 11 FS 9.3", "DX9_3",
		{ "vs_4_0_level_9_3", "hs_4_0_level_9_3", "ds_4_0_level_9_3", "gs_4_0_level_9_3", "ps_4_0_level_9_3" }, false, false, 1 },
};

// The build this program is compiled for, found by its feature level.
inline const Expectation &ThisBuild() {
	for ( const Expectation &build : kBuilds ) {
		if ( build.level == REN_NAMESPACE::kBuildLevel.featureLevel ) {
			return build;
		}
	}
	return kBuilds[0];
}

// What the layer's compiler answers for a profile no compiler has.
inline std::string RefusedProfileMessage( const std::string &profile ) {
	return "invalid target profile '" + profile + "'";
}

// "<namespace>::<rest>", as a log line names a function of this build.
inline std::string InBuild( const std::string &rest ) {
	return std::string( ThisBuild().nameSpace ) + "::" + rest;
}

// "<base>_<short name>_<pass>.<stage>", a shader entry of a build, or of this build.
inline std::string EntryNameOf( const Expectation &build, const std::string &base, const std::string &pass, const std::string &stage ) {
	return base + "_" + build.shortName + "_" + pass + "." + stage;
}
inline std::string EntryName( const std::string &base, const std::string &pass, const std::string &stage ) {
	return EntryNameOf( ThisBuild(), base, pass, stage );
}

} // namespace RenderBuildTest
