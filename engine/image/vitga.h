#pragma once
// Uncompressed true-colour TGA (image type 2, 24 or 32 bits a pixel): reader, probe and the
// writer the screenshots use. The engine's files store the bottom row first; screenshots store
// the top row first and say so in the header's origin bit, which the reader honours.
#include <cstdint>

#include "engine/image/vimage.h"
#include "vcore/files/vfile.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {

// Reads and checks the 18-byte header, skips the image ID and leaves the file at the pixels;
// logs why a header is refused only when report is true. The image descriptor byte (origin
// bits) goes to descriptor when one is given.
// clang-format off
bool						VI_ReadHeaderTGA( bool report, VFile &file, uint32_t &width, uint32_t &height, uint32_t &channels, uint32_t &type,
											  uint8_t *descriptor = nullptr );
bool						VI_LoadTGA( const VStrongRef<VFile> &file, VImage *image );   // the file is put back where it was
bool						VI_CanReadTGA( const VStrongRef<VFile> &file );               // silent header check; the file is put back
// Writes a 3- or 4-channel 8-bit or float image (float components times 255, low 8 bits), its
// rows in image order; the header says the first row is the bottom one, or the top one when
// topRowFirst. False for any other image, a side above 65535 or a short write.
bool						VI_SaveTGA( const VStrongRef<VFile> &file, const VImage *image, bool topRowFirst = false );
// clang-format on

} // namespace VGE
