#pragma once
// Screen-space ambient occlusion.
#include "ren_effect.h"

namespace REN_NAMESPACE {

class DX11_Effect_SSAO : public DX11_Effect {
public:
							DX11_Effect_SSAO();                 // enabled

	uint32_t				GetType() const override { return 1; }
};

} // namespace REN_NAMESPACE
