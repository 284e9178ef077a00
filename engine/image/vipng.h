#pragma once
// PNG reader on libpng: every colour type and depth becomes 8-bit RGBA (colour and palette
// images, with an opaque filler where the file has no alpha) or grey and alpha (grey images).
// Row 0 is the picture's bottom row.
#include "engine/image/vimage.h"
#include "vcore/files/vfile.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {

// clang-format off
bool						VI_LoadPNG( const VStrongRef<VFile> &file, VImage *image );   // the file is put back where it was
// clang-format on

} // namespace VGE
