#pragma once
// Screen-space ambient occlusion in three screen passes: the occlusion of every scene point at
// half the screen's size (material "SSAO", from the scene depth and the normal map the frame
// draws while the camera asks for SSAO), its blur along x at the same size ("ssaoBlurX"), and at
// full size into the next target the scene image times the occlusion blurred along y
// ("ssaoBlurY"). The scene is drawn into the blur Y target, the effect's input.
#include "ren_effect.h"

namespace REN_NAMESPACE {

class DX11_Effect_SSAO : public DX11_Effect {
public:
	static constexpr uint32_t kType = 1;

	DX11_Effect_SSAO(); // enabled

	uint32_t GetType() const override { return kType; }
	// clang-format off
	void					BuildRenderTargets() override;
	void					Apply( ContextRef context, ColorTargetRef colour, DepthTargetRef depth, ClearColour clear ) override;

private:
	uint32_t				occlusionTarget = 0, blurXTarget = 0, blurYTarget = 0;
	uint32_t				occlusionQuad = 0, blurXQuad = 0, blurYQuad = 0;
};
// clang-format on

} // namespace REN_NAMESPACE
