#include "engine/render/vrenderer.h"

namespace VGE {

VRenderer::~VRenderer() = default;

} // namespace VGE
