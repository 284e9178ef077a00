#pragma once
// The map the frame and pick benchmarks draw: `count` boxes of one 12-triangle mesh on a square
// grid in the z = 0 plane, cycling through four materials whose own shader groups hold the same
// vertex and fragment stages in every pass (the fragment stage samples slot 0, a 4 x 4 texture
// every material shares), one directional light, and a camera that sees the whole grid.
// Everything is made in memory on the caller's world; nothing is read from files.
#include <cstdint>
#include <vector>

#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/resource/vtextureobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"

namespace VGE::Bench {

// clang-format off
struct FrameBenchMap {
	VStrongRef<VWorldMap>	map;
	VStrongRef<VCameraObj>	camera;
	VStrongRef<VDirectionalLightObj> light;
	VStrongRef<VTextureObj>	texture;
	std::vector<VStrongRef<VMaterialObj>> materials;
	std::vector<VStrongRef<VMGeometryObj>> boxes;   // in grid order
};
// clang-format on

// The shaders' texts: b0's matrices place the box; b1's diffuse colour tints the texture.
extern const char *const kFrameBenchVertexShader;
extern const char *const kFrameBenchFragmentShader;

// The light casts shadows when asked for (every box casts them: the geometry's default).
// clang-format off
FrameBenchMap				BuildFrameBenchMap( const VStrongRef<VWorld> &world, uint32_t count, bool lightCastsShadows );
// Runs the world's worker and main queues until both are empty.
void						DrainWorld( VWorld &world );
// clang-format on

} // namespace VGE::Bench
