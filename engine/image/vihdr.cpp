#include "engine/image/vihdr.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/image/vimagefile.h"

namespace VGE {

namespace {

constexpr uint32_t kHeaderWindow = 1024;
constexpr char kSignature[] = "#?RADIANCE\n";
constexpr char kFormat[] = "FORMAT=32-bit_rle_rgbe";

// One signed decimal number as the C library's %d reads it (leading white space, a sign,
// digits); false without a digit or when it does not fit in 32 bits.
bool ParseInt( const char *&p, const char *end, int64_t &value ) {
	while ( p < end && ( *p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f' ) ) {
		++p;
	}
	bool negative = false;
	if ( p < end && ( *p == '+' || *p == '-' ) ) {
		negative = *p == '-';
		++p;
	}
	if ( p >= end || *p < '0' || *p > '9' ) {
		return false;
	}
	value = 0;
	while ( p < end && *p >= '0' && *p <= '9' ) {
		value = value * 10 + ( *p++ - '0' );
		if ( value > 0x7FFFFFFF ) {
			return false;
		}
	}
	if ( negative ) {
		value = -value;
	}
	return true;
}

// "-Y h +X w" (the "-Y " in any case); the only orientation the engine reads.
bool ParseResolution( const char *p, const char *end, uint32_t &width, uint32_t &height ) {
	if ( end - p < 3 || strncasecmp( p, "-Y ", 3 ) != 0 ) {
		return false;
	}
	p += 3;
	int64_t h = 0, w = 0;
	if ( !ParseInt( p, end, h ) ) {
		return false;
	}
	while ( p < end && ( *p == ' ' || *p == '\t' ) ) {
		++p;
	}
	if ( end - p < 2 || p[0] != '+' || p[1] != 'X' ) {
		return false;
	}
	p += 2;
	if ( !ParseInt( p, end, w ) || w <= 0 || h <= 0 ) {
		return false;
	}
	width = uint32_t( w );
	height = uint32_t( h );
	return true;
}

// Flat and old-style run-length pixels: a pixel (1, 1, 1, c) repeats the one before it
// c << shift times, the shift growing by 8 for each marker that follows another.
bool VI_ReadRGBEPixels( VImageByteSource &source, uint8_t *line, uint32_t first, uint32_t count ) {
	uint32_t shift = 0;
	uint32_t i = first;
	while ( i < count ) {
		uint8_t *pixel = line + uint64_t( i ) * 4;
		if ( !source.Take( pixel, 4 ) ) {
			return false;
		}
		if ( pixel[0] == 1 && pixel[1] == 1 && pixel[2] == 1 ) {
			if ( i == 0 ) {
				return false;
			}
			const uint64_t left = count - i;
			const uint8_t times = pixel[3];
			if ( times != 0 && ( shift >= 32 || ( uint64_t( times ) << shift ) > left ) ) {
				return false;
			}
			const uint32_t repeat = times == 0 ? 0 : uint32_t( uint64_t( times ) << shift );
			const uint8_t *previous = pixel - 4;
			for ( uint32_t r = 0; r < repeat; ++r ) {
				std::memcpy( pixel + uint64_t( r ) * 4, previous, 4 );
			}
			i += repeat;
			if ( shift < 32 ) {
				shift += 8;
			}
		} else {
			++i;
			shift = 0;
		}
	}
	return true;
}

// One scanline of width pixels into line (4 bytes a pixel): new-style lines keep each
// component in runs of its own; lines of other widths or without the 2, 2 mark are flat.
bool VI_ReadRGBEScanline( VImageByteSource &source, uint8_t *line, uint32_t width ) {
	if ( width < 8 || width > 0x7FFF ) {
		return VI_ReadRGBEPixels( source, line, 0, width );
	}
	uint8_t mark = 0;
	if ( !source.Next( mark ) ) {
		return false;
	}
	if ( mark != 2 ) {
		source.StepBack();
		return VI_ReadRGBEPixels( source, line, 0, width );
	}
	uint8_t rest[3];
	if ( !source.Take( rest, 3 ) ) {
		return false;
	}
	if ( rest[0] != 2 || ( rest[1] & 0x80 ) != 0 ) {
		line[0] = 2;
		std::memcpy( line + 1, rest, 3 );
		return VI_ReadRGBEPixels( source, line, 1, width );
	}
	uint8_t literal[128];
	for ( uint32_t component = 0; component < 4; ++component ) {
		uint8_t *out = line + component;
		uint32_t x = 0;
		while ( x < width ) {
			uint8_t count = 0;
			if ( !source.Next( count ) ) {
				return false;
			}
			const uint32_t left = width - x;
			if ( count > 128 ) {
				const uint32_t run = count - 128u;
				uint8_t value = 0;
				if ( run > left || !source.Next( value ) ) {
					return false;
				}
				for ( uint32_t r = 0; r < run; ++r ) {
					out[uint64_t( x + r ) * 4] = value;
				}
				x += run;
			} else {
				if ( count == 0 || count > left || !source.Take( literal, count ) ) {
					return false;
				}
				for ( uint32_t r = 0; r < count; ++r ) {
					out[uint64_t( x + r ) * 4] = literal[r];
				}
				x += count;
			}
		}
	}
	return true;
}

// 2^(e - 136) for every exponent byte e: a mantissa byte times it is mantissa / 256 * 2^(e - 128),
// exactly, as every such product is a float.
struct RGBEScale {
	float factor[256];
	RGBEScale() {
		for ( int e = 0; e < 256; ++e ) {
			factor[e] = float( std::ldexp( 1.0, e - 136 ) );
		}
	}
};

const RGBEScale &GetRGBEScale() {
	static const RGBEScale scale;
	return scale;
}

} // namespace

void VI_RGBEToFloat( const uint8_t rgbe[4], float rgb[3] ) {
	const float f = GetRGBEScale().factor[rgbe[3]];
	rgb[0] = float( rgbe[0] ) * f;
	rgb[1] = float( rgbe[1] ) * f;
	rgb[2] = float( rgbe[2] ) * f;
}

bool VI_ReadHeaderHDR( VFile &file, uint32_t &width, uint32_t &height, uint32_t &channels, uint32_t &type ) {
	const uint64_t entry = file.Tell();
	char text[kHeaderWindow];
	const uint32_t size = uint32_t( file.Read( text, kHeaderWindow ) );
	if ( size < 11 || std::memcmp( text, kSignature, 11 ) != 0 ) {
		return false;
	}
	channels = 0;
	uint32_t lineStart = 11;
	bool headerEnded = false;
	while ( lineStart < size ) {
		uint32_t lineEnd = lineStart;
		while ( lineEnd < size && text[lineEnd] != 0x0A && text[lineEnd] != 0x02 ) {
			++lineEnd;
		}
		if ( lineEnd == size ) {
			break;
		}
		if ( lineEnd == lineStart ) {
			headerEnded = true;
			lineStart = lineEnd + 1;
			break;
		}
		if ( lineEnd - lineStart >= sizeof( kFormat ) - 1 && strncasecmp( text + lineStart, kFormat, sizeof( kFormat ) - 1 ) == 0 ) {
			channels = 3;
			type = VImageType::Float;
		}
		lineStart = lineEnd + 1;
	}
	if ( !headerEnded || channels == 0 || lineStart >= kHeaderWindow - 3 ) {
		return false;
	}
	const char *lineFeed = static_cast<const char *>( std::memchr( text + lineStart, 0x0A, size - lineStart ) );
	if ( lineFeed == nullptr || !ParseResolution( text + lineStart, lineFeed, width, height ) ) {
		return false;
	}
	const uint64_t headerLength = uint64_t( lineFeed - text ) + 1;
	return VI_SeekTo( file, entry + headerLength );
}

bool VI_CanReadHDR( const VStrongRef<VFile> &file ) {
	if ( !file ) {
		return false;
	}
	const uint64_t entry = file->Tell();
	uint32_t width = 0, height = 0, channels = 0, type = 0;
	const bool ok = VI_ReadHeaderHDR( *file, width, height, channels, type );
	VI_SeekTo( *file, entry );
	return ok;
}

bool VI_LoadHDR( const VStrongRef<VFile> &file, VImage *image ) {
	if ( !file || image == nullptr ) {
		return false;
	}
	VFile &f = *file;
	const uint64_t entry = f.Tell();
	uint32_t width = 0, height = 0, channels = 0, type = 0;
	bool ok = VI_ReadHeaderHDR( f, width, height, channels, type );
	const uint64_t size = ok ? VImage::ComputeLevelSize( width, height, 3, VImageType::Float ) : 0;
	// Every scanline takes at least one 4-byte pixel from the file.
	ok = ok && VI_CheckPictureSize( f, "HDR", width, height, VImageType::Float, uint64_t( height ) * 4 );
	VSharedArray<uint8_t> pixels = ok ? AllocateImageBytes( size ) : VSharedArray<uint8_t>();
	VSharedArray<uint8_t> line = ok ? AllocateImageBytes( uint64_t( width ) * 4 ) : VSharedArray<uint8_t>();
	ok = ok && !pixels.IsEmpty() && !line.IsEmpty();
	if ( ok ) {
		VImageByteSource source( f );
		const RGBEScale &scale = GetRGBEScale(); // as VI_RGBEToFloat, without a call a pixel
		const uint64_t rowFloats = uint64_t( width ) * 3;
		float *rows = reinterpret_cast<float *>( pixels.Get() );
		for ( uint32_t k = 0; k < height && ok; ++k ) {
			ok = VI_ReadRGBEScanline( source, line.Get(), width );
			float *row = rows + rowFloats * ( height - 1 - k );
			const uint8_t *rgbe = line.Get();
			for ( uint32_t x = 0; ok && x < width; ++x, rgbe += 4, row += 3 ) {
				const float f = scale.factor[rgbe[3]];
				row[0] = float( rgbe[0] ) * f;
				row[1] = float( rgbe[1] ) * f;
				row[2] = float( rgbe[2] ) * f;
			}
		}
	}
	VI_SeekTo( f, entry );
	if ( !ok ) {
		return false;
	}
	image->Assign( width, height, channels, 0, type, pixels, size );
	return true;
}

} // namespace VGE
