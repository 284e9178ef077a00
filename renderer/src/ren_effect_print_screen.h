#pragma once
// The screenshot: in the one frame after a request the image the preceding stage drew is read
// back, written as a 24-bit TGA file (top row first) "/data/scrrenshot_<local milliseconds>.tga" under the
// world's root (the working directory without a world), and passed on through the
// "PrintScreen" material. A read-back or a file that fails writes no file and one level-3 line;
// the frame is drawn either way.
#include "ren_effect.h"

namespace REN_NAMESPACE {

class DX11_Effect_PrintScreen : public DX11_Effect {
public:
	DX11_Effect_PrintScreen(); // disabled

	uint32_t GetType() const override { return 4; }
	// clang-format off
	void					BuildRenderTargets() override;
	void					Apply( ContextRef context, ColorTargetRef colour, DepthTargetRef depth, ClearColour clear ) override;

	// Writes the input target's image now; false (and a level-3 line) when no file was written.
	bool					WriteScreenshot( DX11_RenderingContext &context );

private:
	uint32_t				inputTarget = 0;
	uint32_t				quad = 0;
};
// clang-format on

} // namespace REN_NAMESPACE
