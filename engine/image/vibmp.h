#pragma once
// Uncompressed 24- and 32-bit BMP reader (40-byte info header, bottom row first). Top-down
// files (negative height) are refused.
#include <cstdint>

#include "engine/image/vimage.h"
#include "vcore/files/vfile.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {

// Checks the file and info headers and leaves the file at the pixels (offset 54).
// clang-format off
bool						VI_ReadHeaderBMP( VFile &file, uint32_t &width, uint32_t &height, uint32_t &channels, uint32_t &type );
bool						VI_LoadBMP( const VStrongRef<VFile> &file, VImage *image );   // the file is put back where it was
// clang-format on

} // namespace VGE
