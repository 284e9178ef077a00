#pragma once
// The debug view: the "DebugScreen" material draws what the frame is built from (the image the
// preceding stage drew, the depth, the G-buffer, the light accumulation, the shadow map and the
// SSAO occlusion) as tiles over the screen. What the frame did not draw of them is cleared first,
// so a stage that is off shows an empty tile rather than an older frame.
#include "ren_effect.h"

namespace REN_NAMESPACE {

class DX11_Effect_Debug : public DX11_Effect {
public:
	DX11_Effect_Debug(); // disabled

	uint32_t GetType() const override { return 5; }
	// clang-format off
	void					BuildRenderTargets() override;
	void					Apply( ContextRef context, ColorTargetRef colour, DepthTargetRef depth, ClearColour clear ) override;

private:
	void					ClearUndrawnImages( DX11_RenderingContext &context );

	uint32_t				inputTarget = 0;
	uint32_t				quad = 0;
};
// clang-format on

} // namespace REN_NAMESPACE
