#pragma once
// Image files built in memory for the image tests and benchmarks: byte images of the formats
// the engine decodes itself, and PNG and JPEG files written by libpng and libjpeg.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace VGE::ImageTest {

inline void PutU16( std::vector<uint8_t> &out, uint32_t v ) {
	out.push_back( uint8_t( v ) );
	out.push_back( uint8_t( v >> 8 ) );
}
inline void PutLE32( std::vector<uint8_t> &out, uint32_t v ) {
	for ( int i = 0; i < 4; ++i )
		out.push_back( uint8_t( v >> ( 8 * i ) ) );
}
inline void PutText( std::vector<uint8_t> &out, const std::string &text ) {
	out.insert( out.end(), text.begin(), text.end() );
}

// TGA: 18-byte header, image ID, then pixels as given (B, G, R[, A], bottom row first).
inline std::vector<uint8_t> Tga( uint32_t w, uint32_t h, uint32_t bits, const std::vector<uint8_t> &pixels, uint8_t imageType = 2,
	const std::string &id = "", uint8_t descriptor = 8 ) {
	std::vector<uint8_t> out = { uint8_t( id.size() ), 0, imageType, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
	PutU16( out, w );
	PutU16( out, h );
	out.push_back( uint8_t( bits ) );
	out.push_back( descriptor );
	PutText( out, id );
	out.insert( out.end(), pixels.begin(), pixels.end() );
	return out;
}

// BMP: file header, 40-byte info header, pixels from offset 54 as given.
inline std::vector<uint8_t> Bmp(
	int32_t w, int32_t h, uint32_t bits, const std::vector<uint8_t> &pixels, uint32_t compression = 0, uint32_t infoSize = 40 ) {
	std::vector<uint8_t> out = { 'B', 'M' };
	PutLE32( out, uint32_t( 54 + pixels.size() ) );
	PutLE32( out, 0 );
	PutLE32( out, 54 );
	PutLE32( out, infoSize );
	PutLE32( out, uint32_t( w ) );
	PutLE32( out, uint32_t( h ) );
	PutU16( out, 1 );
	PutU16( out, bits );
	PutLE32( out, compression );
	out.resize( 54, 0 );
	out.insert( out.end(), pixels.begin(), pixels.end() );
	return out;
}

// DDS: magic, 124-byte header with a FourCC, [20-byte extension], then data.
inline std::vector<uint8_t> Dds( uint32_t w, uint32_t h, uint32_t fourCC, uint32_t mipCount, const std::vector<uint8_t> &data,
	bool mipFlag = true, uint32_t headerSize = 124, uint32_t pfSize = 32, uint32_t pfFlags = 4 ) {
	std::vector<uint8_t> out = { 'D', 'D', 'S', ' ' };
	std::vector<uint8_t> header( 124, 0 );
	auto put = [&]( size_t at, uint32_t v ) {
		for ( int i = 0; i < 4; ++i )
			header[at + i] = uint8_t( v >> ( 8 * i ) );
	};
	put( 0, headerSize );
	put( 4, 0x1007 | ( mipFlag ? 0x20000 : 0 ) );
	put( 8, h );
	put( 12, w );
	put( 24, mipCount );
	put( 72, pfSize );
	put( 76, pfFlags );
	put( 80, fourCC );
	out.insert( out.end(), header.begin(), header.end() );
	if ( fourCC == 0x30315844 )
		out.resize( out.size() + 20, 0 ); // "DX10"
	out.insert( out.end(), data.begin(), data.end() );
	return out;
}
constexpr uint32_t FourCC( const char ( &s )[5] ) {
	return uint32_t( uint8_t( s[0] ) ) | uint32_t( uint8_t( s[1] ) ) << 8 | uint32_t( uint8_t( s[2] ) ) << 16 |
		   uint32_t( uint8_t( s[3] ) ) << 24;
}

// Radiance HDR header for a picture of w x h, followed by the scanline bytes given.
inline std::vector<uint8_t> Hdr(
	uint32_t w, uint32_t h, const std::vector<uint8_t> &data, const std::string &format = "FORMAT=32-bit_rle_rgbe\n" ) {
	std::vector<uint8_t> out;
	PutText( out,
		"#?RADIANCE\n# made by the tests\n" + format + "EXPOSURE=1.0\n\n-Y " + std::to_string( h ) + " +X " + std::to_string( w ) + "\n" );
	out.insert( out.end(), data.begin(), data.end() );
	return out;
}

// New-style run-length scanline of RGBE pixels: 2, 2, width; each component as literal runs
// of up to 128 or, where a value repeats 3 times or more, runs of up to 127.
inline void PutRleScanline( std::vector<uint8_t> &out, const std::vector<uint8_t> &rgbe ) {
	const size_t w = rgbe.size() / 4;
	out.push_back( 2 );
	out.push_back( 2 );
	out.push_back( uint8_t( w >> 8 ) );
	out.push_back( uint8_t( w ) );
	for ( int c = 0; c < 4; ++c ) {
		size_t x = 0;
		while ( x < w ) {
			size_t run = 1;
			while ( x + run < w && run < 127 && rgbe[( x + run ) * 4 + c] == rgbe[x * 4 + c] )
				++run;
			if ( run >= 3 ) {
				out.push_back( uint8_t( 128 + run ) );
				out.push_back( rgbe[x * 4 + c] );
				x += run;
				continue;
			}
			size_t lit = 0;
			std::vector<uint8_t> bytes;
			while ( x + lit < w && lit < 128 ) {
				size_t r = 1;
				while ( x + lit + r < w && r < 3 && rgbe[( x + lit + r ) * 4 + c] == rgbe[( x + lit ) * 4 + c] )
					++r;
				if ( r >= 3 )
					break;
				bytes.push_back( rgbe[( x + lit ) * 4 + c] );
				++lit;
			}
			out.push_back( uint8_t( lit ) );
			out.insert( out.end(), bytes.begin(), bytes.end() );
			x += lit;
		}
	}
}

// A PNG written by libpng: rows top first, samples as the colour type and depth store them
// (16-bit samples big-endian).
// clang-format off
struct PngSpec {
  uint32_t width = 0, height = 0;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<uint8_t> paletteAlpha;  // tRNS of a palette image
  int greyKey = -1;                   // tRNS of a grey image
};
// clang-format on

inline PngSpec Png( uint32_t w, uint32_t h, int colourType, int bitDepth ) {
	PngSpec spec;
	spec.width = w;
	spec.height = h;
	spec.colourType = colourType;
	spec.bitDepth = bitDepth;
	return spec;
}

inline void PngWriteCallback( png_structp png, png_bytep data, size_t length ) {
	auto *out = static_cast<std::vector<uint8_t> *>( png_get_io_ptr( png ) );
	out->insert( out->end(), data, data + length );
}
inline void PngFlushCallback( png_structp ) {
}

inline std::vector<uint8_t> WritePng( const PngSpec &spec, const std::vector<uint8_t> &samples ) {
	std::vector<uint8_t> out;
	png_structp png = png_create_write_struct( PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr );
	png_infop info = png_create_info_struct( png );
	if ( setjmp( png_jmpbuf( png ) ) ) {
		png_destroy_write_struct( &png, &info );
		return {};
	}
	png_set_write_fn( png, &out, PngWriteCallback, PngFlushCallback );
	png_set_IHDR( png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
		spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT );
	if ( !spec.palette.empty() )
		png_set_PLTE( png, info, spec.palette.data(), int( spec.palette.size() ) );
	if ( !spec.paletteAlpha.empty() )
		png_set_tRNS( png, info, spec.paletteAlpha.data(), int( spec.paletteAlpha.size() ), nullptr );
	if ( spec.greyKey >= 0 ) {
		png_color_16 key{};
		key.gray = png_uint_16( spec.greyKey );
		png_set_tRNS( png, info, nullptr, 0, &key );
	}
	png_write_info( png, info );
	const size_t rowBytes = png_get_rowbytes( png, info );
	std::vector<png_bytep> rows( spec.height );
	for ( uint32_t y = 0; y < spec.height; ++y )
		rows[y] = const_cast<uint8_t *>( samples.data() ) + rowBytes * y;
	png_write_image( png, rows.data() );
	png_write_end( png, nullptr );
	png_destroy_write_struct( &png, &info );
	return out;
}

// A JPEG written by libjpeg from rows top first (components 1 grey, 3 RGB, 4 CMYK).
inline std::vector<uint8_t> WriteJpeg(
	uint32_t w, uint32_t h, int components, const std::vector<uint8_t> &samples, int quality = 95, bool progressive = false ) {
	jpeg_compress_struct info;
	jpeg_error_mgr errors;
	info.err = jpeg_std_error( &errors );
	jpeg_create_compress( &info );
	unsigned char *buffer = nullptr;
	unsigned long size = 0;
	jpeg_mem_dest( &info, &buffer, &size );
	info.image_width = w;
	info.image_height = h;
	info.input_components = components;
	info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
	jpeg_set_defaults( &info );
	jpeg_set_quality( &info, quality, TRUE );
	if ( progressive )
		jpeg_simple_progression( &info );
	if ( components == 3 && quality >= 100 ) {
		// Full chroma resolution, so flat colours come back exactly.
		for ( int c = 0; c < 3; ++c )
			info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
	}
	jpeg_start_compress( &info, TRUE );
	while ( info.next_scanline < h ) {
		JSAMPROW row = const_cast<uint8_t *>( samples.data() ) + size_t( info.next_scanline ) * w * components;
		jpeg_write_scanlines( &info, &row, 1 );
	}
	jpeg_finish_compress( &info );
	std::vector<uint8_t> out( buffer, buffer + size );
	jpeg_destroy_compress( &info );
	free( buffer );
	return out;
}

} // namespace VGE::ImageTest
