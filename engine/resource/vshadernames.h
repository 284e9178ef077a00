#pragma once
// The vocabulary of shader entry names: render-pass names, shader-kind names and type names,
// and the entry name "<base>_<renderer>_<pass>.<kind>" under which a shader group, and the
// renderer for the shaders it generates, find a shader in its pack.
#include <cstdint>
#include <string>

#include "vcore/strings/vstring.h"

namespace VGE {

// The render passes. A shader group holds one shader per pass and kind, the pass named in the
// entry name; a wireframe pass follows its solid one, and passes 10-15 are never drawn.
// clang-format off
enum VRenderPass : int32_t {
	RenderPass_Mesh = 0,                    // lit forward colour; helpers, screen quads, the overlay
	RenderPass_MeshWireframe = 1,
	RenderPass_Deferred = 2,                // the G-buffer: opaque objects only
	RenderPass_DeferredWireframe = 3,
	RenderPass_Composite = 4,               // what the G-buffer leaves out, drawn over the lit image
	RenderPass_CompositeWireframe = 5,
	RenderPass_ViewNormal = 6,              // normals shown as colours
	RenderPass_Shadow = 7,                  // depth seen from the shadow-casting light
	RenderPass_Normal = 8,                  // view-space normals for ambient occlusion
	RenderPass_NormalWireframe = 9,
	RenderPass_Pathfinding = 16,            // the pathfinding meshes
	RenderPass_PathfindingWireframe = 17,
	RenderPass_ColourPick = 18,             // each object in its pick colour
};

constexpr int32_t kShaderPassCount = 19;    // render passes 0-18
constexpr int32_t kShaderKindCount = 5;     // vertex, hull, domain, geometry, fragment

VString						GetShaderPassName( int32_t pass );     // "mesh" for passes without a name of their own
VString						GetShaderKindName( int32_t kind );     // "vs" for unknown kinds
VString						GetShaderTypeName( int32_t code );     // "NONE" for unknown codes
VString						FormatShaderFileName( const VString &baseName, const VString &rendererName, int32_t pass, int32_t kind );
// The same in two steps, for callers that name many entries of one base and renderer: the
// UTF-8 prefix "<base>_<renderer>_", then each pass and kind.
std::string					MakeShaderFilePrefix( const VString &baseName, const VString &rendererName );
VString						FormatShaderFileName( const std::string &prefix, int32_t pass, int32_t kind );
VString						ParseShaderFileName( const VString &name ); // the base name of an entry name
// clang-format on

} // namespace VGE
