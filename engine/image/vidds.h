#pragma once
// DDS reader for the FourCC formats the renderer takes: 16- and 32-bit float, 16-bit
// normalised, and BC1-BC3 blocks, with their mip chains. Rows (and the rows inside every block)
// are turned around so that row 0 is the bottom row. The 124-byte header and the 20-byte
// extension area are kept as the image's format header.
#include <cstdint>

#include "engine/image/vimage.h"
#include "vcore/files/vfile.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {

// clang-format off
constexpr uint32_t			kDDSFormatHeaderSize = 144;
// clang-format on

// A DDS FourCC code as the file stores it (little-endian, first character lowest).
constexpr uint32_t VI_FourCC( char a, char b, char c, char d ) {
	return uint32_t( uint8_t( a ) ) | uint32_t( uint8_t( b ) ) << 8 | uint32_t( uint8_t( c ) ) << 16 | uint32_t( uint8_t( d ) ) << 24;
}

// clang-format off
bool						VI_LoadDDS( const VStrongRef<VFile> &file, VImage *image );   // the file stays after the data read
bool						VI_CanReadDDS( const VStrongRef<VFile> &file );               // magic, header and FourCC; the file is put back

// Turns the first rows rows (1 to 4) of 4x4 blocks upside down.
void						VI_FlipDXT1Block( uint8_t block[8], uint32_t rows = 4 );
void						VI_FlipDXT3Block( uint8_t block[16], uint32_t rows = 4 );
void						VI_FlipDXT5Block( uint8_t block[16], uint32_t rows = 4 );
// clang-format on

} // namespace VGE
