#include "engine/image/vipicturesize.h"

#include <cstring>

#include "engine/image/vibmp.h"
#include "engine/image/vidds.h"
#include "engine/image/vihdr.h"
#include "engine/image/vimagefile.h"
#include "engine/image/vitga.h"

namespace VGE {

namespace {

uint32_t BigEndian32( const uint8_t *bytes ) {
	return uint32_t( bytes[0] ) << 24 | uint32_t( bytes[1] ) << 16 | uint32_t( bytes[2] ) << 8 | uint32_t( bytes[3] );
}

uint32_t LittleEndian32( const uint8_t *bytes ) {
	return uint32_t( bytes[0] ) | uint32_t( bytes[1] ) << 8 | uint32_t( bytes[2] ) << 16 | uint32_t( bytes[3] ) << 24;
}

// The signature, then the IHDR chunk, which a PNG file always begins with.
bool ReadPngSize( VFile &file, uint32_t &width, uint32_t &height ) {
	static const uint8_t kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
	uint8_t head[24];
	if ( !VI_ReadExact( file, head, sizeof( head ) ) || std::memcmp( head, kSignature, 8 ) != 0 ||
		 std::memcmp( head + 12, "IHDR", 4 ) != 0 ) {
		return false;
	}
	width = BigEndian32( head + 16 );
	height = BigEndian32( head + 20 );
	return true;
}

// The segments after the start of image, each skipped by its length, up to the first frame
// header (SOF0 to SOF15; C4, C8 and CC are other segments), which holds the size.
bool ReadJpegSize( VFile &file, uint32_t &width, uint32_t &height ) {
	uint8_t start[2];
	if ( !VI_ReadExact( file, start, 2 ) || start[0] != 0xFF || start[1] != 0xD8 ) {
		return false;
	}
	for ( ;; ) {
		uint8_t marker[2];
		if ( !VI_ReadExact( file, marker, 2 ) || marker[0] != 0xFF ) {
			return false;
		}
		while ( marker[1] == 0xFF ) { // fill bytes
			if ( !VI_ReadExact( file, marker + 1, 1 ) ) {
				return false;
			}
		}
		const uint8_t kind = marker[1];
		if ( kind == 0x01 || ( kind >= 0xD0 && kind <= 0xD8 ) ) {
			continue; // no length
		}
		if ( kind == 0xD9 || kind == 0xDA ) {
			return false; // the image ends, or its data begins, with no frame header before
		}
		uint8_t length[2];
		if ( !VI_ReadExact( file, length, 2 ) ) {
			return false;
		}
		const uint32_t size = uint32_t( length[0] ) << 8 | length[1];
		if ( size < 2 ) {
			return false;
		}
		if ( kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC ) {
			uint8_t frame[5]; // precision, height, width
			if ( size < 7 || !VI_ReadExact( file, frame, sizeof( frame ) ) ) {
				return false;
			}
			height = uint32_t( frame[1] ) << 8 | frame[2];
			width = uint32_t( frame[3] ) << 8 | frame[4];
			return true;
		}
		if ( size - 2 > VI_BytesLeft( file ) || !VI_SeekTo( file, file.Tell() + size - 2 ) ) {
			return false;
		}
	}
}

// The header as the engine's DDS reader checks it; the height and width follow the magic, the
// header's size and its flags.
bool ReadDdsSize( const VStrongRef<VFile> &file, uint32_t &width, uint32_t &height ) {
	if ( !VI_CanReadDDS( file ) ) {
		return false;
	}
	uint8_t head[20];
	if ( !VI_ReadExact( *file, head, sizeof( head ) ) ) {
		return false;
	}
	height = LittleEndian32( head + 12 );
	width = LittleEndian32( head + 16 );
	return true;
}

} // namespace

const char *VI_ReadPictureSize( const VStrongRef<VFile> &file, uint32_t &width, uint32_t &height ) {
	if ( !file ) {
		return nullptr;
	}
	VFile &f = *file;
	const uint64_t entry = f.Tell();
	uint32_t channels = 0, type = 0;
	const char *format = nullptr;
	const auto tryFormat = [&]( const char *name, bool read ) {
		if ( format == nullptr && read ) {
			format = name;
		}
		VI_SeekTo( f, entry );
	};
	tryFormat( "PNG", ReadPngSize( f, width, height ) );
	tryFormat( "JPEG", format == nullptr && ReadJpegSize( f, width, height ) );
	tryFormat( "BMP", format == nullptr && VI_ReadHeaderBMP( f, width, height, channels, type ) );
	tryFormat( "HDR", format == nullptr && VI_ReadHeaderHDR( f, width, height, channels, type ) );
	tryFormat( "DDS", format == nullptr && ReadDdsSize( file, width, height ) );
	tryFormat( "TGA", format == nullptr && VI_ReadHeaderTGA( false, f, width, height, channels, type ) );
	return format;
}

} // namespace VGE
