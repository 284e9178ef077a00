#pragma once
// Reference pictures of the frame tests: 8-bit RGBA PNGs under tests/renderer/golden/, compared
// channel by channel with a tolerance (the rasteriser's rounding may move an edge pixel's
// shade a little between Mesa releases, never a surface's). With VELMOR_UPDATE_GOLDEN=1 in
// the environment the pictures are written instead, together with "mesa-version.txt", the GL
// version string they were drawn with; a comparison against pictures of another version says so.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VGE::RenderContextTest {

// pixels: width x height RGBA rows, top row first. At most `budget` pixels may differ by more
// than `tolerance` in some channel (anti-aliased edges, a light's range edge). Alpha
// is compared unless `colourOnly` (what a window shows is the colour: a deferred frame composes
// it with another alpha).
// clang-format off
::testing::AssertionResult MatchesGolden( const std::string &name, const std::vector<uint8_t> &pixels, uint32_t width, uint32_t height,
										  int tolerance = 6, size_t budget = 12, bool colourOnly = false );
bool						UpdatingGoldens();
// clang-format on

} // namespace VGE::RenderContextTest
