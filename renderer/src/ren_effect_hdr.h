#pragma once
// HDR tone mapping with eye adaptation and bloom.
#include "ren_effect.h"

namespace REN_NAMESPACE {

class DX11_Effect_Hdr : public DX11_Effect {
public:
							DX11_Effect_Hdr();                  // enabled

	uint32_t				GetType() const override { return 3; }
};

} // namespace REN_NAMESPACE
