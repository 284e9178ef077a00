#pragma once
// The debug view: the image the preceding stage drew goes through the "DebugScreen" material,
// the place for a developer's own view of it (it passes the image through as it stands).
#include "ren_effect.h"

namespace REN_NAMESPACE {

// clang-format off
class DX11_Effect_Debug : public DX11_Effect {
public:
							DX11_Effect_Debug();                // disabled

	uint32_t				GetType() const override { return 5; }
	void					BuildRenderTargets() override;
	void					Apply( ContextRef context, ColorTargetRef colour, DepthTargetRef depth, ClearColour clear ) override;

private:
	uint32_t				inputTarget = 0;
	uint32_t				quad = 0;
};
// clang-format on

} // namespace REN_NAMESPACE
