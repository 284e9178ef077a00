#pragma once
// Radiance HDR ("#?RADIANCE", 32-bit_rle_rgbe) reader: 3 float components a pixel.
#include <cstdint>

#include "engine/image/vimage.h"
#include "vcore/files/vfile.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {

// clang-format off
bool						VI_LoadHDR( const VStrongRef<VFile> &file, VImage *image ); // decodes the image; the file is put back where it was
bool						VI_CanReadHDR( const VStrongRef<VFile> &file );             // header check only; the file is put back

// Steps of the reader.
// Reads the text header and leaves the file at the pixels; false without the "#?RADIANCE"
// line, a FORMAT line or a usable "-Y h +X w" resolution line in the first 1024 bytes.
bool						VI_ReadHeaderHDR( VFile &file, uint32_t &width, uint32_t &height, uint32_t &channels, uint32_t &type );
void						VI_RGBEToFloat( const uint8_t rgbe[4], float rgb[3] );
// clang-format on

} // namespace VGE
