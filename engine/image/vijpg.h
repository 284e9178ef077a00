#pragma once
// JPEG reader on libjpeg (version-62 interface): 3 channels of 8 bits, rows in file order (top
// row first, unlike every other reader). CMYK and YCCK files are turned into RGB.
#include "engine/image/vimage.h"
#include "vcore/files/vfile.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {

// clang-format off
bool						VI_LoadJPG( const VStrongRef<VFile> &file, VImage *image );   // the file is put back where it was
// clang-format on

} // namespace VGE
