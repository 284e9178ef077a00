#pragma once
// The pathfinding test tool's marker, "/data/Helpers/pathfinding_point.mdl", written below an
// installation root with the engine's own save code. Failures are printed to stderr and give
// false.
#include <filesystem>

namespace VGE::PathfindingHelpers {

inline constexpr const char *kPointModelPath = "/data/Helpers/pathfinding_point.mdl";

// clang-format off
bool						WritePathfindingHelpers( const std::filesystem::path &root );
// clang-format on

} // namespace VGE::PathfindingHelpers
