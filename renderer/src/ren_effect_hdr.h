#pragma once
// HDR tone mapping with eye adaptation and bloom. The scene is drawn into the half-float hdr
// target, the effect's input. Seven luminance levels (512, 64, 16 and four of 1 pixel square,
// 32-bit float) reduce it to its log-average luminance and adapt the eye to it over the frames
// ("computeLuminance0" to "computeLuminance6"; level 4 reads the last frame's level 6 before that
// is cleared); the bright pass ("supressLDR") keeps what the exposure lifts above the threshold,
// the bloom blurs it along x and y at half size ("blurX", "blurY"), and the last pass ("hdr")
// tone-maps the scene and adds the bloom into the next target.
#include "ren_effect.h"

namespace REN_NAMESPACE {

class DX11_Effect_Hdr : public DX11_Effect {
public:
	static constexpr uint32_t kLuminanceLevels = 7;

	DX11_Effect_Hdr(); // enabled

	uint32_t GetType() const override { return 3; }
	// clang-format off
	void					BuildRenderTargets() override;
	void					Apply( ContextRef context, ColorTargetRef colour, DepthTargetRef depth, ClearColour clear ) override;

private:
	uint32_t				luminanceTargets[kLuminanceLevels] = {};
	uint32_t				luminanceQuads[kLuminanceLevels] = {};
	uint32_t				supressTarget = 0, blurXTarget = 0, blurYTarget = 0, hdrTarget = 0;
	uint32_t				supressQuad = 0, blurXQuad = 0, blurYQuad = 0, hdrQuad = 0;
};
// clang-format on

} // namespace REN_NAMESPACE
