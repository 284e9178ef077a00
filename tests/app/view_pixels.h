#pragma once
// The client tests' look at what a view drew: its back buffer read back, and comparisons.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VGE {
class VRenderingContext;
}

namespace VGE::AppTest {

// clang-format off
struct Picture {
	uint32_t				width = 0;
	uint32_t				height = 0;
	std::vector<uint8_t>	rgba;
	// clang-format on

	const uint8_t *At( uint32_t x, uint32_t y ) const { return &rgba[( size_t( y ) * width + x ) * 4]; }
};

// clang-format off
// The view's back buffer, top row first (empty, with a test failure, when it has none).
Picture						ReadBack( VRenderingContext *view );
// Pixels of which a colour channel differs by more than a little; all of them when the sizes differ.
uint64_t					Differing( const Picture &a, const Picture &b );
// clang-format on

} // namespace VGE::AppTest
