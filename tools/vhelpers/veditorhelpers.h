#pragma once
// The editor's helper models, written below an installation root with the engine's own save
// code: "/data/Helpers/move_gizmo.mdl" (three arrows along +X, +Y and +Z, each its own geometry
// object named "Ghizmo_M<axis>Axis", drawn for a part scale of 2), "/data/Helpers/selection_yup.mdl"
// (a unit quad centred on its origin, drawn by the orthographic overlay at the transform's pixel
// rectangle) and their material pack "/data/Helpers/Editor.mtp" (an arrow colour per axis and the
// translucent rectangle, the pathfinding marker's orange, the lit grey of the material editor's
// preview models). Failures are printed to stderr and
// give false.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/scene/vcomplexobj.h"

namespace VGE::EditorHelpers {

inline constexpr const char *kPackPath = "/data/Helpers/Editor.mtp";

bool WriteEditorHelpers( const std::filesystem::path &root );

// A geometry child of a model: three positions a vertex, three indices a triangle, no shadows,
// the material of that name in the editor's pack.
// clang-format off
bool AddModelPart( const VStrongRef<VComplexObj> &model, const char *name, const std::vector<float> &positions,
				   const std::vector<uint32_t> &triangles, const char *material );
// clang-format on

} // namespace VGE::EditorHelpers
