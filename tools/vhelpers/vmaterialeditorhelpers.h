#pragma once
// The material editor's preview data, written below an installation root with the engine's own
// save code: the preview map "/data/Helpers/materialEditorMapWnd.xmap" (an empty scene: the view
// adds its light, camera and reference object in memory) and the three models the preview
// shows the material on, each a complex object whose parts are material geometry objects with
// normals, texture coordinates and tangent frames, drawn with the editor pack's lit grey until
// the editor sets its material:
// - "/data/Helpers/cube.mdl": one part "Cube", a box of side 2 centred on the origin, four
//   vertices of its own a face;
// - "/data/Helpers/sphere.mdl": one part "Sphere", radius 1.25 around the origin;
// - "/data/Helpers/teapot.mdl": the classic Bezier teapot (vteapotdata.h) tessellated into the
//   parts "Body", "Handle", "Spout", "Lid" and "Bottom", scaled to about the cube's size and
//   centred on the origin.
// Failures are printed to stderr and give false.
#include <cstdint>
#include <filesystem>

#include "tools/common/vtoolmesh.h"

namespace VGE::MaterialEditorHelpers {

inline constexpr const char *kMapPath = "/data/Helpers/materialEditorMapWnd.xmap";
inline constexpr const char *kCubePath = "/data/Helpers/cube.mdl";
inline constexpr const char *kSpherePath = "/data/Helpers/sphere.mdl";
inline constexpr const char *kTeapotPath = "/data/Helpers/teapot.mdl";
inline constexpr const char *kModelMaterial = "PreviewModel"; // in the editor's helper pack

bool WriteMaterialEditorHelpers( const std::filesystem::path &root );

// Patches first to last (counted from 0) of the teapot, each cut into segments x segments
// quads, in the teapot's own units (z up, base on z = 0): positions, outward normals from the
// patch derivatives, each patch's own (u, v) as texture coordinates and tangent frames.
// Triangles that collapse at the lid's knob and the bottom's centre are left out.
Tools::Mesh TeapotMesh( uint32_t firstPatch, uint32_t lastPatch, uint32_t segments );

} // namespace VGE::MaterialEditorHelpers
