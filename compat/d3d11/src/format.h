// DXGI formats as GL sees them: storage format, upload format and type, and how data is laid
// out in memory.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>

#include "dxgi.h"

namespace d3dgl {

// clang-format off
enum class FormatKind : uint8_t {
  Color,        // uploads as is
  Depth,        // a depth format (D32_FLOAT, or R32_TYPELESS bound as depth-stencil)
  Compressed,   // 4x4 blocks
  PackedPairs,  // two pixels share one 32-bit word (R8G8_B8G8, G8R8_G8B8): converted to RGBA8
};

struct FormatInfo {
  DXGI_FORMAT dxgi = DXGI_FORMAT_UNKNOWN;
  GLenum internalFormat = 0;
  GLenum format = 0;  // client format for uploads and read-back
  GLenum type = 0;
  uint32_t bytes = 0;  // per pixel; per 4x4 block when compressed; per two pixels for PackedPairs
  FormatKind kind = FormatKind::Color;
  bool renderable = false;  // GL can render to it and generate its mips
  bool integer = false;
  bool alphaOnly = false;   // stored as red, sampled as (0, 0, 0, r)
};
// clang-format on

// The layer's entry for a DXGI format; nullptr when the layer does not support it.
// `depthBinding` picks the depth form of R32_TYPELESS.
const FormatInfo *FindFormat( DXGI_FORMAT format, bool depthBinding = false );

// Bytes of one row of a level `width` pixels wide in the caller's memory (D3D's pitch: block
// rows for compressed formats).
uint32_t RowBytes( const FormatInfo &info, uint32_t width );
// Rows of a level `height` pixels high (block rows for compressed formats).
uint32_t RowCount( const FormatInfo &info, uint32_t height );

} // namespace d3dgl
