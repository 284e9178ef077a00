#include "ren_effect_ssao.h"

namespace REN_NAMESPACE {

DX11_Effect_SSAO::DX11_Effect_SSAO() : DX11_Effect( true ) {
}

} // namespace REN_NAMESPACE
