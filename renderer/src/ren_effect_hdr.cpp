#include "ren_effect_hdr.h"

namespace REN_NAMESPACE {

DX11_Effect_Hdr::DX11_Effect_Hdr() : DX11_Effect( true ) {
}

} // namespace REN_NAMESPACE
