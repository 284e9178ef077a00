#include "engine/image/vidds.h"

#include <algorithm>
#include <cstring>

#include "engine/image/vimagefile.h"

namespace VGE {

namespace {

// clang-format off
constexpr uint32_t kMagic = 0x20534444;  // "DDS "
// clang-format on
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kExtensionSize = 20;
constexpr uint32_t kMipCountValid = 0x20000;
constexpr uint32_t kPixelFormatFourCC = 0x4;

uint32_t GetU32( const uint8_t *p ) {
	return uint32_t( p[0] ) | uint32_t( p[1] ) << 8 | uint32_t( p[2] ) << 16 | uint32_t( p[3] ) << 24;
}

struct DDSFormat {
	uint32_t fourCC;
	uint32_t type;
	uint32_t channels;
};

constexpr DDSFormat kFormats[] = {
	{ 36, VImageType::UShort, 4 },	// A16B16G16R16
	{ 110, VImageType::SShort, 4 }, // Q16W16V16U16
	{ 111, VImageType::Half, 1 },	// R16F
	{ 112, VImageType::Half, 2 },	// G16R16F
	{ 113, VImageType::Half, 4 },	// A16B16G16R16F
	{ 114, VImageType::Float, 1 },	// R32F
	{ 115, VImageType::Float, 2 },	// G32R32F
	{ 116, VImageType::Float, 4 },	// A32B32G32R32F
	{ VI_FourCC( 'D', 'X', 'T', '1' ), VImageType::BC1, 1 },
	{ VI_FourCC( 'D', 'X', 'T', '3' ), VImageType::BC2, 1 },
	{ VI_FourCC( 'D', 'X', 'T', '5' ), VImageType::BC3, 1 },
};

// Magic, header (into the format header area) and FourCC; the format of the file, or null.
const DDSFormat *ReadDDSHeader( VFile &file, uint8_t area[kDDSFormatHeaderSize] ) {
	uint8_t magic[4];
	if ( !VI_ReadExact( file, magic, 4 ) || GetU32( magic ) != kMagic ) {
		return nullptr;
	}
	std::memset( area, 0, kDDSFormatHeaderSize );
	if ( !VI_ReadExact( file, area, kHeaderSize ) || GetU32( area ) != kHeaderSize || GetU32( area + 72 ) != 32 ||
		 ( GetU32( area + 76 ) & kPixelFormatFourCC ) == 0 ) {
		return nullptr;
	}
	const uint32_t fourCC = GetU32( area + 80 );
	if ( fourCC == VI_FourCC( 'D', 'X', '1', '0' ) ) {
		VI_ReadExact( file, area + kHeaderSize, kExtensionSize );
		return nullptr; // the extension's formats are not read
	}
	for ( const DDSFormat &format : kFormats ) {
		if ( format.fourCC == fourCC ) {
			return &format;
		}
	}
	return nullptr;
}

void SwapBytes( uint8_t *block, uint32_t a, uint32_t b ) {
	std::swap( block[a], block[b] );
}

// Reverses the first rows of four one-byte rows of colour indices at block + offset.
void FlipColourRows( uint8_t *rows, uint32_t count ) {
	std::reverse( rows, rows + count );
}

void FlipWholeBlock( uint8_t *block, uint32_t type );

// Turns one level's rows around in place: uncompressed rows of pixels, or rows of 4x4 blocks
// (each block turned upside down too). In the last block row of a level whose height is not a
// multiple of 4 only the valid rows exist in the picture, so only they are turned.
void FlipLevel( uint8_t *level, uint32_t width, uint32_t height, uint32_t channels, uint32_t type ) {
	if ( !VImage::IsBlockCompressed( type ) ) {
		const uint64_t rowBytes = VImage::ComputeLevelSize( width, 1, channels, int32_t( type ) );
		for ( uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom ) {
			std::swap_ranges( level + rowBytes * top, level + rowBytes * ( top + 1 ), level + rowBytes * bottom );
		}
		return;
	}
	// The same block counts as the level's size, in 64 bits: a side near 2^32 has 2^30 blocks.
	const uint32_t blockBytes = type == VImageType::BC1 ? 8 : 16;
	const uint64_t blocksWide = VImage::GetBlockCount( width );
	const uint64_t blocksHigh = VImage::GetBlockCount( height );
	const uint32_t lastRows = height % 4 == 0 ? 4 : height % 4;
	const uint64_t rowBytes = blocksWide * blockBytes;
	for ( uint64_t by = 0; by < blocksHigh; ++by ) {
		const uint32_t rows = by == blocksHigh - 1 ? lastRows : 4;
		uint8_t *block = level + rowBytes * by;
		if ( rows == 4 ) {
			for ( uint64_t bx = 0; bx < blocksWide; ++bx, block += blockBytes ) {
				FlipWholeBlock( block, type );
			}
			continue;
		}
		for ( uint64_t bx = 0; bx < blocksWide; ++bx, block += blockBytes ) {
			switch ( type ) {
			case VImageType::BC1:
				VI_FlipDXT1Block( block, rows );
				break;
			case VImageType::BC2:
				VI_FlipDXT3Block( block, rows );
				break;
			default:
				VI_FlipDXT5Block( block, rows );
				break;
			}
		}
	}
	for ( uint64_t top = 0, bottom = blocksHigh - 1; top < bottom; ++top, --bottom ) {
		std::swap_ranges( level + rowBytes * top, level + rowBytes * ( top + 1 ), level + rowBytes * bottom );
	}
}

} // namespace

void VI_FlipDXT1Block( uint8_t block[8], uint32_t rows ) {
	FlipColourRows( block + 4, rows );
}

namespace {

// Whole blocks, the common case, a word at a time (block data is little-endian, as the machine).
void FlipColourWord( uint8_t *rows ) {
	uint32_t word;
	std::memcpy( &word, rows, 4 );
	word = __builtin_bswap32( word );
	std::memcpy( rows, &word, 4 );
}

void FlipWholeBlock( uint8_t *block, uint32_t type ) {
	if ( type == VImageType::BC1 ) {
		FlipColourWord( block + 4 );
		return;
	}
	uint64_t alpha;
	std::memcpy( &alpha, block, 8 );
	if ( type == VImageType::BC2 ) {
		alpha = alpha >> 48 | ( alpha >> 16 & 0xFFFF0000ull ) | ( alpha << 16 & 0xFFFF00000000ull ) | alpha << 48;
	} else {
		const uint64_t bits = alpha >> 16;
		const uint64_t flipped = bits >> 36 | ( bits >> 12 & 0xFFF000ull ) | ( bits << 12 & 0xFFF000000ull ) | ( bits & 0xFFF ) << 36;
		alpha = ( alpha & 0xFFFF ) | flipped << 16;
	}
	std::memcpy( block, &alpha, 8 );
	FlipColourWord( block + 12 );
}

} // namespace

void VI_FlipDXT3Block( uint8_t block[16], uint32_t rows ) {
	// Four rows of explicit alpha, two bytes each.
	for ( uint32_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom ) {
		SwapBytes( block, 2 * top, 2 * bottom );
		SwapBytes( block, 2 * top + 1, 2 * bottom + 1 );
	}
	FlipColourRows( block + 12, rows );
}

void VI_FlipDXT5Block( uint8_t block[16], uint32_t rows ) {
	// 48 bits of alpha indices in bytes 2-7, four rows of 12 bits, row 0 in the low bits.
	uint64_t bits = 0;
	for ( int i = 0; i < 6; ++i ) {
		bits |= uint64_t( block[2 + i] ) << ( 8 * i );
	}
	uint64_t flipped = bits;
	for ( uint32_t r = 0; r < rows; ++r ) {
		const uint64_t row = ( bits >> ( 12 * r ) ) & 0xFFF;
		const uint32_t to = rows - 1 - r;
		flipped = ( flipped & ~( uint64_t( 0xFFF ) << ( 12 * to ) ) ) | row << ( 12 * to );
	}
	for ( int i = 0; i < 6; ++i ) {
		block[2 + i] = uint8_t( flipped >> ( 8 * i ) );
	}
	FlipColourRows( block + 12, rows );
}

bool VI_CanReadDDS( const VStrongRef<VFile> &file ) {
	if ( !file ) {
		return false;
	}
	const uint64_t entry = file->Tell();
	uint8_t area[kDDSFormatHeaderSize];
	const bool ok = ReadDDSHeader( *file, area ) != nullptr;
	VI_SeekTo( *file, entry );
	return ok;
}

bool VI_LoadDDS( const VStrongRef<VFile> &file, VImage *image ) {
	if ( !file || image == nullptr ) {
		return false;
	}
	VFile &f = *file;
	const uint64_t entry = f.Tell();
	VSharedArray<uint8_t> header = VSharedArray<uint8_t>::Allocate( kDDSFormatHeaderSize );
	const DDSFormat *format = header.IsEmpty() ? nullptr : ReadDDSHeader( f, header.Get() );
	if ( format == nullptr ) {
		VI_SeekTo( f, entry );
		return false;
	}
	const uint8_t *area = header.Get();
	const uint32_t height = GetU32( area + 8 ), width = GetU32( area + 12 );
	uint32_t mipCount = ( GetU32( area + 4 ) & kMipCountValid ) != 0 ? GetU32( area + 24 ) : 1;

	// Levels back to the first whose side is odd (after the first level), which the chain leaves out.
	uint32_t levels = 0;
	for ( uint32_t w = width, h = height; w != 0 && h != 0 && mipCount != 0; w /= 2, h /= 2, --mipCount ) {
		if ( levels > 0 && ( w % 2 != 0 || h % 2 != 0 ) ) {
			break;
		}
		++levels;
	}
	// Sizes saturate, so that a chain past 64 bits is refused with the others too large.
	const uint64_t total = VImage::ComputeChainSize( width, height, format->channels, int32_t( format->type ), levels );
	VSharedArray<uint8_t> pixels;
	if ( levels == 0 || !VI_CheckPictureSize( f, "DDS", width, height, format->type, total ) ||
		 ( pixels = AllocateImageBytes( total ) ).IsEmpty() || !VI_ReadExact( f, pixels.Get(), total ) ) {
		VI_SeekTo( f, entry );
		return false;
	}
	uint8_t *level = pixels.Get();
	for ( uint32_t i = 0, w = width, h = height; i < levels; ++i, w /= 2, h /= 2 ) {
		FlipLevel( level, w, h, format->channels, format->type );
		level += VImage::ComputeLevelSize( w, h, format->channels, int32_t( format->type ) );
	}
	image->Assign( width, height, format->channels, levels, format->type, pixels, total, header );
	return true;
}

} // namespace VGE
