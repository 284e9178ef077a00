#pragma once
// The size a picture file's header gives, read before anything decodes it: for those that show
// pictures through readers other than the engine's own (the GUI toolkit's), which must obey the
// same decoded-size limit. The format is told by the file's content, as the toolkit tells it, for
// the pictures the engine's readers take: PNG, JPEG, uncompressed BMP and TGA, Radiance HDR and
// DDS. Anything else has no size that could be checked.
#include <cstdint>

#include "vcore/files/vfile.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {

// The format's name ("PNG", "JPEG", "BMP", "TGA", "HDR", "DDS") and the picture's size, or null
// for a file none of them reads; the file is put back where it was.
// clang-format off
const char *				VI_ReadPictureSize( const VStrongRef<VFile> &file, uint32_t &width, uint32_t &height );
// clang-format on

} // namespace VGE
