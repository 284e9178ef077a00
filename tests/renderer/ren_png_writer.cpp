// PNG pictures for the GPU texture tests, written by libpng apart from the Direct3D headers
// (libjpeg's, which the image fixtures bring, name types those headers name too).
#include <cstdint>
#include <vector>

#include "engine_image/image_fixtures.h"

namespace VGE::RenderGpuTest {

std::vector<uint8_t> WriteRgbPng( uint32_t width, uint32_t height, const std::vector<uint8_t> &samples ) {
	return ImageTest::WritePng( ImageTest::Png( width, height, PNG_COLOR_TYPE_RGB, 8 ), samples );
}

} // namespace VGE::RenderGpuTest
