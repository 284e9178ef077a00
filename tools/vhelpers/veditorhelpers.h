#pragma once
// The editor's helper models, written below an installation root with the engine's own save
// code: "/data/Helpers/move_gizmo.mdl" (three arrows along +X, +Y and +Z, each its own geometry
// object named "Ghizmo_M<axis>Axis", drawn for a part scale of 2), "/data/Helpers/selection_yup.mdl"
// (a unit quad centred on its origin, drawn by the orthographic overlay at the transform's pixel
// rectangle) and their material pack "/data/Helpers/Editor.mtp" (an arrow colour per axis and the
// translucent rectangle). Failures are printed to stderr and give false.
#include <filesystem>

namespace VGE::EditorHelpers {

bool WriteEditorHelpers( const std::filesystem::path &root );

} // namespace VGE::EditorHelpers
