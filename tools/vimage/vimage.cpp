// vimage: reads a picture with the engine's image readers, prints what the engine sees (size,
// channels, component type, levels) and writes the first level as an 8-bit TGA, so that a
// person can look at what a texture decodes to. A picture larger than a texture may be is refused
// with a line, as the readers refuse it; a refusal says the reader's reason.
//
//     vimage <image> [out.tga]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/image/vibmp.h"
#include "engine/image/vidds.h"
#include "engine/image/vihdr.h"
#include "engine/image/vijpg.h"
#include "engine/image/vipng.h"
#include "engine/image/vitga.h"
#include "tools/common/vtoolswitches.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/files/vffile.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"
#include "vcore/logs/vlogredirect.h"

using namespace VGE;

namespace {

using Reader = bool ( * )( const VStrongRef<VFile> &, VImage * );

struct Format {
	const char *extension;
	const char *name;
	Reader reader;
};

// clang-format off
const Format kFormats[] = {
    {".bmp", "BMP", VI_LoadBMP}, {".tga", "TGA", VI_LoadTGA}, {".jpg", "JPEG", VI_LoadJPG},
    {".png", "PNG", VI_LoadPNG}, {".hdr", "Radiance HDR", VI_LoadHDR}, {".dds", "DDS", VI_LoadDDS},
};
// clang-format on

const char *TypeName( uint32_t type ) {
	static const char *names[] = { "none", "1-bit", "8-bit unsigned", "16-bit unsigned normalised", "16-bit signed normalised",
		"32-bit integer", "16-bit float", "32-bit float", "64-bit", "BC1 (DXT1)", "BC2 (DXT3)", "BC3 (DXT5)" };
	return type < sizeof( names ) / sizeof( names[0] ) ? names[type] : "unknown";
}

float HalfToFloat( uint16_t h ) {
	const int exponent = ( h >> 10 ) & 0x1F, mantissa = h & 0x3FF;
	const float sign = ( h & 0x8000 ) ? -1.0f : 1.0f;
	if ( exponent == 0 )
		return sign * std::ldexp( float( mantissa ), -24 );
	if ( exponent == 31 )
		return mantissa ? 0.0f : sign * 65504.0f;
	return sign * std::ldexp( float( mantissa + 1024 ), exponent - 25 );
}

uint8_t ToByte( float v ) {
	if ( !( v > 0.0f ) )
		return 0;
	return v >= 1.0f ? 255 : uint8_t( v * 255.0f + 0.5f );
}

// One component of pixel i as a value from 0 to 1.
float Component( const uint8_t *p, uint32_t type, uint64_t index ) {
	switch ( type ) {
	case VImageType::UByte:
		return p[index] / 255.0f;
	case VImageType::UShort: {
		uint16_t v;
		std::memcpy( &v, p + index * 2, 2 );
		return v / 65535.0f;
	}
	case VImageType::SShort: {
		int16_t v;
		std::memcpy( &v, p + index * 2, 2 );
		return std::max( -1.0f, v / 32767.0f ) * 0.5f + 0.5f;
	}
	case VImageType::Half: {
		uint16_t v;
		std::memcpy( &v, p + index * 2, 2 );
		return HalfToFloat( v );
	}
	case VImageType::Float: {
		float v;
		std::memcpy( &v, p + index * 4, 4 );
		return v;
	}
	default:
		return 0.0f;
	}
}

void Rgb565( uint16_t c, uint8_t out[3] ) {
	out[0] = uint8_t( ( ( c >> 11 ) & 31 ) * 255 / 31 );
	out[1] = uint8_t( ( ( c >> 5 ) & 63 ) * 255 / 63 );
	out[2] = uint8_t( ( c & 31 ) * 255 / 31 );
}

// Decodes the first level's 4x4 blocks into RGBA rows (bottom row first, as the reader keeps them).
void DecodeBlocks( const VImage &image, uint8_t *rgba ) {
	const uint32_t w = image.GetWidth(), h = image.GetHeight(), type = image.GetComponentType();
	const uint32_t blockBytes = type == VImageType::BC1 ? 8 : 16;
	const uint64_t bw = VImage::GetBlockCount( w ), bh = VImage::GetBlockCount( h );
	const uint8_t *block = image.GetPixels().Get();
	for ( uint64_t by = 0; by < bh; ++by ) {
		for ( uint64_t bx = 0; bx < bw; ++bx, block += blockBytes ) {
			const uint8_t *colour = type == VImageType::BC1 ? block : block + 8;
			const uint16_t c0 = uint16_t( colour[0] | colour[1] << 8 ), c1 = uint16_t( colour[2] | colour[3] << 8 );
			uint8_t palette[4][4] = {};
			Rgb565( c0, palette[0] );
			Rgb565( c1, palette[1] );
			const bool fourColours = c0 > c1 || type != VImageType::BC1;
			for ( int c = 0; c < 3; ++c ) {
				palette[2][c] = uint8_t( fourColours ? ( 2 * palette[0][c] + palette[1][c] ) / 3 : ( palette[0][c] + palette[1][c] ) / 2 );
				palette[3][c] = uint8_t( fourColours ? ( palette[0][c] + 2 * palette[1][c] ) / 3 : 0 );
			}
			for ( int i = 0; i < 4; ++i )
				palette[i][3] = 255;
			if ( !fourColours )
				palette[3][3] = 0;
			uint8_t alphas[8] = {};
			uint64_t alphaBits = 0;
			if ( type == VImageType::BC3 ) {
				alphas[0] = block[0];
				alphas[1] = block[1];
				for ( int i = 2; i < 8; ++i )
					alphas[i] = block[0] > block[1] ? uint8_t( ( ( 8 - i ) * block[0] + ( i - 1 ) * block[1] ) / 7 )
								: i < 6				? uint8_t( ( ( 6 - i ) * block[0] + ( i - 1 ) * block[1] ) / 5 )
													: uint8_t( i == 6 ? 0 : 255 );
				for ( int i = 0; i < 6; ++i )
					alphaBits |= uint64_t( block[2 + i] ) << ( 8 * i );
			}
			for ( uint32_t y = 0; y < 4; ++y ) {
				for ( uint32_t x = 0; x < 4; ++x ) {
					const uint64_t px = bx * 4 + x, py = by * 4 + y;
					if ( px >= w || py >= h )
						continue;
					uint8_t *out = &rgba[( py * w + px ) * 4];
					std::memcpy( out, palette[( colour[4 + y] >> ( 2 * x ) ) & 3], 4 );
					if ( type == VImageType::BC2 )
						out[3] = uint8_t( ( ( block[y * 2 + x / 2] >> ( 4 * ( x % 2 ) ) ) & 15 ) * 17 );
					if ( type == VImageType::BC3 )
						out[3] = alphas[( alphaBits >> ( 3 * ( y * 4 + x ) ) ) & 7];
				}
			}
		}
	}
}

// The first level as 8-bit RGBA rows, bottom row first, into rgba (width x height x 4 bytes).
void ToRgba( const VImage &image, bool topRowFirst, uint8_t *rgba ) {
	const uint32_t w = image.GetWidth(), h = image.GetHeight(), channels = image.GetChannels(), type = image.GetComponentType();
	std::memset( rgba, 255, uint64_t( w ) * h * 4 );
	if ( VImage::IsBlockCompressed( type ) ) {
		DecodeBlocks( image, rgba );
	} else {
		const uint8_t *p = image.GetPixels().Get();
		// 8-bit two-channel images are grey and alpha; float ones are red and green.
		const bool greyAlpha = channels == 2 && type == VImageType::UByte;
		for ( uint64_t i = 0; i < uint64_t( w ) * h; ++i ) {
			uint8_t *out = &rgba[i * 4];
			const uint64_t at = i * channels;
			if ( channels == 1 || greyAlpha ) {
				out[0] = out[1] = out[2] = ToByte( Component( p, type, at ) );
				if ( greyAlpha )
					out[3] = ToByte( Component( p, type, at + 1 ) );
			} else {
				for ( uint32_t c = 0; c < 3; ++c )
					out[c] = c < channels ? ToByte( Component( p, type, at + c ) ) : 0;
				if ( channels == 4 )
					out[3] = ToByte( Component( p, type, at + 3 ) );
			}
		}
	}
	if ( topRowFirst ) {
		for ( uint32_t top = 0, bottom = h ? h - 1 : 0; top < bottom; ++top, --bottom )
			std::swap_ranges( rgba + uint64_t( top ) * w * 4, rgba + uint64_t( top + 1 ) * w * 4, rgba + uint64_t( bottom ) * w * 4 );
	}
}

// What the readers say while the tool runs: their warnings and errors, the message of each
// record without its source place ("<file>:<line> <function> ").
class ReaderSays : public VLogRedirect {
public:
	void OnLog( uint8_t level, const VString &text ) override {
		if ( level < 2 )
			return;
		const VSharedArray<char> utf8 = text.ToUtf8();
		std::string message = utf8.Get() != nullptr ? utf8.Get() : "";
		const size_t place = message.find( ' ' ), function = place != std::string::npos ? message.find( ' ', place + 1 ) : place;
		if ( function != std::string::npos && message.rfind( ':', place ) != std::string::npos )
			message.erase( 0, function + 1 );
		said += ( said.empty() ? "" : "; " ) + message;
	}
	std::string said;
};

std::string Lower( std::string s ) {
	for ( char &c : s )
		c = char( std::tolower( static_cast<unsigned char>( c ) ) );
	return s;
}

// The tool's work between the core's start and stop; the exit code.
int Run( const std::string &input, const std::string &output, const ReaderSays &says ) {
	VFFile *in = new VFFile;
	VStrongRef<VFile> file( in );
	if ( !in->Open( VString::FromUtf8( input.c_str() ), VFileFlag::Read ) ) {
		std::fprintf( stderr, "vimage: cannot open %s\n", input.c_str() );
		return 1;
	}
	// The reader the texture loader would take by extension; without a known one, every reader in turn.
	const std::string name = Lower( input );
	const Format *used = nullptr;
	VImage image;
	for ( const Format &format : kFormats ) {
		if ( name.size() >= std::strlen( format.extension ) &&
			 name.compare( name.size() - std::strlen( format.extension ), std::string::npos, format.extension ) == 0 ) {
			used = format.reader( file, &image ) ? &format : nullptr;
			if ( !used ) {
				std::fprintf( stderr, "vimage: the %s reader refused %s: %s\n", format.name, input.c_str(),
					says.said.empty() ? "it gave no reason" : says.said.c_str() );
				return 1;
			}
		}
	}
	for ( const Format &format : kFormats ) {
		if ( used )
			break;
		file->Seek( 0, VFile::SeekStart );
		if ( format.reader( file, &image ) )
			used = &format;
	}
	if ( !used ) {
		std::fprintf( stderr, "vimage: no reader can read %s\n", input.c_str() );
		return 1;
	}
	std::printf( "%s: %s, %u x %u, %u channels, component type %u (%s), %u levels%s\n", input.c_str(), used->name, image.GetWidth(),
		image.GetHeight(), image.GetChannels(), image.GetComponentType(), TypeName( image.GetComponentType() ), image.GetLevelCount(),
		image.GetLevelCount() == 0 ? " (a single image)" : "" );
	if ( image.GetWidth() > 0xFFFF || image.GetHeight() > 0xFFFF ) {
		std::fprintf( stderr, "vimage: %u x %u is too large for a TGA file\n", image.GetWidth(), image.GetHeight() );
		return 1;
	}
	// The RGBA picture is held beside the decoded one, within the limit every reader keeps to.
	const bool topRowFirst = used->reader == VI_LoadJPG;
	const uint64_t size = VImage::ComputePictureSize( image.GetWidth(), image.GetHeight(), VImageType::UByte );
	if ( size > VImage::kMaxPictureBytes ) {
		std::fprintf( stderr, "vimage: %u x %u comes to %llu bytes as RGBA, more than a picture may take\n", image.GetWidth(),
			image.GetHeight(), static_cast<unsigned long long>( size ) );
		return 1;
	}
	VSharedArray<uint8_t> pixels = AllocateImageBytes( size );
	if ( pixels.IsEmpty() && size != 0 ) {
		std::fprintf( stderr, "vimage: out of memory\n" );
		return 1;
	}
	if ( size != 0 )
		ToRgba( image, topRowFirst, pixels.Get() );
	VImage picture;
	picture.Assign( image.GetWidth(), image.GetHeight(), 4, 0, VImageType::UByte, pixels, size );
	image.Clear();
	// Written as every save is: an output that is there already stays as it was unless the new
	// picture is whole on the disk.
	const VString outputPath = VString::FromUtf8( output.c_str() );
	const VStrongRef<VFile> target = OpenFileForSave( outputPath );
	if ( !target.IsValid() ) {
		const VSharedArray<char> why = TakeSaveFailureClause( outputPath ).ToUtf8();
		std::fprintf( stderr, "vimage: cannot write %s%s\n", output.c_str(), why.Get() != nullptr ? why.Get() : "" );
		return 1;
	}
	if ( !CommitSaveFile( target, VI_SaveTGA( target, &picture ) ) ) {
		std::fprintf( stderr, "vimage: writing %s failed\n", output.c_str() );
		return 1;
	}
	std::printf( "wrote %s\n", output.c_str() );
	return 0;
}

} // namespace

int main( int argc, char **argv ) {
	const char *usage = "usage: vimage <image> [out.tga]\n"
						"Reads .bmp .tga .jpg .png .hdr .dds with the engine's readers, prints what it read\n"
						"and writes the first level as an 8-bit TGA (default: <image>.tga).\n";
	if ( const int status = Tools::AnswerSwitches( argc, argv, usage ); status >= 0 )
		return status;
	if ( argc < 2 || argc > 3 ) {
		std::fputs( usage, stderr );
		return 2;
	}
	StartCore();
	GetLogManager()->SetConsoleEcho( false );
	GetLogManager()->OpenThreadLogWithoutFile();
	ReaderSays says;
	GetLogManager()->AddRedirect( &says );
	const int status = Run( argv[1], argc == 3 ? argv[2] : std::string( argv[1] ) + ".tga", says );
	GetLogManager()->RemoveRedirect( &says );
	StopCore();
	return status;
}
