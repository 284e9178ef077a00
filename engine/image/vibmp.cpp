/*
 * Decodes a BMP in two steps: the header check parses raw bytes and stops at the first pixel, then
 * the loader works out the padded row size and hands over to the shared row reader.
 */
#include "engine/image/vibmp.h"

#include "engine/image/vimagefile.h"

namespace VGE {

namespace {

constexpr uint32_t kInfoHeaderOffset = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kPixelOffset = 54;

} // namespace

bool VI_ReadHeaderBMP( VFile &file, uint32_t &width, uint32_t &height, uint32_t &channels, uint32_t &type ) {
	// Later seeks count from here, so the picture need not start at byte 0 of the file.
	const uint64_t entry = file.Tell();
	uint8_t magic[2];
	if ( !VI_ReadExact( file, magic, 2 ) || magic[0] != 'B' || magic[1] != 'M' || !VI_SeekTo( file, entry + kInfoHeaderOffset ) ) {
		return false;
	}
	uint8_t info[20]; // size, width, height, planes, bits a pixel, compression
	if ( !VI_ReadExact( file, info, sizeof( info ) ) ) {
		return false;
	}
	auto u32 = [&]( int at ) {
		return uint32_t( info[at] ) | uint32_t( info[at + 1] ) << 8 | uint32_t( info[at + 2] ) << 16 | uint32_t( info[at + 3] ) << 24;
	};
	// Signed, so a stored height of 0xFFFFFFFF becomes -1 and is refused below.
	const int32_t fileWidth = int32_t( u32( 4 ) ), fileHeight = int32_t( u32( 8 ) );
	const uint32_t bits = uint32_t( info[14] ) | uint32_t( info[15] ) << 8;
	if ( u32( 0 ) != kInfoHeaderSize || u32( 16 ) != 0 || ( bits != 24 && bits != 32 ) || fileWidth <= 0 || fileHeight <= 0 ||
		 !VI_SeekTo( file, entry + kPixelOffset ) ) {
		return false;
	}
	// Outputs are written only once every check has passed.
	width = uint32_t( fileWidth );
	height = uint32_t( fileHeight );
	channels = bits / 8;
	type = VImageType::UByte;
	return true;
}

bool VI_LoadBMP( const VStrongRef<VFile> &file, VImage *image ) {
	if ( !file || image == nullptr ) {
		return false;
	}
	VFile &f = *file;
	const uint64_t entry = f.Tell();
	uint32_t width = 0, height = 0, channels = 0, type = 0;
	if ( !VI_ReadHeaderBMP( f, width, height, channels, type ) ) {
		// A failed header check leaves the position moved.
		VI_SeekTo( f, entry );
		return false;
	}
	// Rows are padded to a multiple of 4 bytes.
	const uint64_t stride = ( uint64_t( width ) * channels + 3 ) & ~uint64_t( 3 );
	// With 5 pixels of 3 bytes, 15 bytes round up to a stride of 16.
	return VI_ReadBGRRows( f, "BMP", entry, width, height, channels, stride, *image );
}

} // namespace VGE
