/*
 * Converts between a VImage and uncompressed true-colour TGA files. Loading and probing share one
 * header parser, which checks the format and leaves the file at the first pixel; loading then
 * hands the rows to VI_ReadBGRRows, while probing only puts the file position back. Saving goes
 * the other way: it validates the image, writes a header, then converts and writes one row at a
 * time through a single row buffer. Positions are relative to where the file stood on entry, so a
 * TGA may start in the middle of a larger file.
 */
#include "engine/image/vitga.h"

#include <cmath>
#include <memory>
#include <new>

#include "engine/image/vimagefile.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

constexpr uint32_t kTgaHeaderSize = 18;
constexpr uint8_t kTrueColour = 2;
// clang-format off
constexpr uint8_t kTopOrigin = 0x20;   // image descriptor: the first stored row is the top one
// clang-format on

uint8_t FloatToByte( float value ) {
	// 1.0 gives 255 and 0.5 gives 127, since the fraction is cut off. 1.01 gives 257.55, so 257,
	// whose low byte is 1: values above 1 wrap instead of saturating.
	const double scaled = double( value ) * 255.0;
	// Out-of-range values keep the low byte of their truncated value, as in range; only values
	// no integer holds (infinities, NaN) have none and give 0.
	if ( !( std::fabs( scaled ) < 9.0e18 ) ) {
		return 0;
	}
	// The signed step comes first because converting a negative double straight to an unsigned
	// type is undefined; -2.55 becomes -2 and then 254.
	return uint8_t( uint64_t( int64_t( scaled ) ) );
}

} // namespace

bool VI_ReadHeaderTGA(
	bool report, VFile &file, uint32_t &width, uint32_t &height, uint32_t &channels, uint32_t &type, uint8_t *descriptor ) {
	const uint64_t entry = file.Tell();
	uint8_t header[kTgaHeaderSize];
	if ( !VI_ReadExact( file, header, kTgaHeaderSize ) ) {
		return false;
	}
	if ( header[2] != kTrueColour ) {
		if ( report ) {
			VLOG( 3, "TGA file %s isn't using TGA_RGB format!", file.GetPath() );
		}
		return false;
	}
	// Byte 0 is the length of the image ID, 0 to 255 bytes, which lies between the header and the
	// pixels.
	if ( !VI_SeekTo( file, entry + kTgaHeaderSize + header[0] ) ) {
		return false;
	}
	const uint32_t bits = header[16];
	if ( bits != 24 && bits != 32 ) {
		if ( report ) {
			VLOG( 3, "TGA file %s isn't using TGA_RGB 24/32 bpp format!", file.GetPath() );
		}
		return false;
	}
	// Sizes are stored low byte first: 0x80, 0x02 reads as 0x0280, or 640. The outputs are written
	// only once every check has passed, so a refused header leaves the caller's values alone.
	width = uint32_t( header[12] ) | uint32_t( header[13] ) << 8;
	height = uint32_t( header[14] ) | uint32_t( header[15] ) << 8;
	channels = bits / 8;
	type = VImageType::UByte;
	if ( descriptor != nullptr ) {
		*descriptor = header[17];
	}
	return true;
}

bool VI_LoadTGA( const VStrongRef<VFile> &file, VImage *image ) {
	if ( !file || image == nullptr ) {
		return false;
	}
	VFile &f = *file;
	const uint64_t entry = f.Tell();
	uint32_t width = 0, height = 0, channels = 0, type = 0;
	uint8_t descriptor = 0;
	if ( !VI_ReadHeaderTGA( true, f, width, height, channels, type, &descriptor ) ) {
		VI_SeekTo( f, entry );
		return false;
	}
	// Other programs (and our own screenshots) may store the top row first and say so; the
	// image keeps its bottom row first whatever the file's order.
	return VI_ReadBGRRows(
		f, "TGA", entry, width, height, channels, uint64_t( width ) * channels, *image, ( descriptor & kTopOrigin ) != 0 );
}

bool VI_CanReadTGA( const VStrongRef<VFile> &file ) {
	if ( !file ) {
		return false;
	}
	const uint64_t entry = file->Tell();
	uint32_t width = 0, height = 0, channels = 0, type = 0;
	const bool ok = VI_ReadHeaderTGA( false, *file, width, height, channels, type );
	// Runs on success and failure alike, as the header read has moved the position either way.
	VI_SeekTo( *file, entry );
	return ok;
}

bool VI_SaveTGA( const VStrongRef<VFile> &file, const VImage *image, bool topRowFirst ) {
	if ( !file || image == nullptr ) {
		return false;
	}
	const uint32_t channels = image->GetChannels();
	const uint32_t type = image->GetComponentType();
	if ( ( channels != 3 && channels != 4 ) || ( type != VImageType::UByte && type != VImageType::Float ) ) {
		return false;
	}
	const uint32_t width = image->GetWidth(), height = image->GetHeight();
	// The header has only 16 bits for each side; a larger one would be silently cut by the casts
	// below.
	if ( width > 0xFFFF || height > 0xFFFF ) {
		return false;
	}
	const uint64_t rowBytes = VImage::ComputeLevelSize( width, 1, channels, int32_t( type ) );
	if ( uint64_t( height ) * rowBytes > image->GetPixelBytes() ) {
		return false; // the buffer does not hold the pixels the numbers promise
	}
	const uint8_t header[kTgaHeaderSize] = { 0, 0, kTrueColour, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t( width ), uint8_t( width >> 8 ),
		uint8_t( height ), uint8_t( height >> 8 ), uint8_t( channels * 8 ), uint8_t( topRowFirst ? kTopOrigin | 8 : 8 ) };
	VFile &f = *file;
	if ( !VI_WriteExact( f, header, kTgaHeaderSize ) ) {
		return false;
	}
	const uint32_t outRowBytes = width * channels;
	// A zero width still gets one byte, so null can only mean that memory ran out. The header is
	// already in the file by then.
	std::unique_ptr<uint8_t[]> row( new ( std::nothrow ) uint8_t[outRowBytes ? outRowBytes : 1] );
	if ( !row ) {
		return false;
	}
	const uint8_t *source = image->GetPixels().Get();
	// The source advances by the image's own row size, which for float components differs from the
	// bytes written per row.
	for ( uint32_t y = 0; y < height; ++y, source += rowBytes ) {
		uint8_t *out = row.get();
		if ( type == VImageType::UByte ) {
			const uint8_t *in = source;
			for ( uint32_t x = 0; x < width; ++x, in += channels, out += channels ) {
				// The file wants blue, green, red, so the first and third components swap places;
				// alpha stays last.
				out[0] = in[2];
				out[1] = in[1];
				out[2] = in[0];
				if ( channels == 4 ) {
					out[3] = in[3];
				}
			}
		} else {
			const float *in = reinterpret_cast<const float *>( source );
			for ( uint32_t x = 0; x < width; ++x, in += channels, out += channels ) {
				out[0] = FloatToByte( in[2] );
				out[1] = FloatToByte( in[1] );
				out[2] = FloatToByte( in[0] );
				if ( channels == 4 ) {
					out[3] = FloatToByte( in[3] );
				}
			}
		}
		if ( !VI_WriteExact( f, row.get(), outRowBytes ) ) {
			return false;
		}
	}
	return true;
}

} // namespace VGE
