#pragma once
// Depth of field: the scene is drawn into a screen-sized half-float target whose first levels
// the effect fills by mip generation, so that its material can mix the sharp image with
// reduced copies by each pixel's distance from the camera's focus.
#include "ren_effect.h"

namespace REN_NAMESPACE {

class DX11_Effect_DepthOfField : public DX11_Effect {
public:
	DX11_Effect_DepthOfField(); // enabled

	uint32_t GetType() const override { return 2; }
	// clang-format off
	void					BuildRenderTargets() override;
	void					Apply( ContextRef context, ColorTargetRef colour, DepthTargetRef depth, ClearColour clear ) override;

private:
	uint32_t				inputTarget = 0;
	uint32_t				quad = 0;
};
// clang-format on

} // namespace REN_NAMESPACE
