// Radiance HDR: flat, old-style and new-style run-length scanlines, row order, header rules.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/image/vihdr.h"
#include "image_fixtures.h"
#include "image_test_util.h"

using namespace VGE;
using namespace VGE::ImageTest;

namespace {

std::vector<uint8_t> Pixel( uint8_t r, uint8_t g, uint8_t b, uint8_t e ) {
	return { r, g, b, e };
}

std::vector<uint8_t> Cat( std::initializer_list<std::vector<uint8_t>> parts ) {
	std::vector<uint8_t> out;
	for ( const auto &p : parts )
		out.insert( out.end(), p.begin(), p.end() );
	return out;
}

float Rgbe( uint8_t m, uint8_t e ) {
	return float( m / 256.0 * std::ldexp( 1.0, e - 128 ) );
}

} // namespace

TEST( HdrReader, FlatPixelsBottomRowFirst ) {
	// 2 x 2, top row first in the file.
	const auto data = Cat( { Pixel( 128, 64, 32, 129 ), Pixel( 1, 2, 3, 128 ), Pixel( 255, 0, 16, 120 ), Pixel( 0, 0, 0, 0 ) } );
	VImage image;
	ASSERT_TRUE( Load( VI_LoadHDR, Hdr( 2, 2, data ), image ) );
	EXPECT_EQ( image.GetWidth(), 2u );
	EXPECT_EQ( image.GetHeight(), 2u );
	EXPECT_EQ( image.GetChannels(), 3u );
	EXPECT_EQ( image.GetLevelCount(), 0u );
	EXPECT_EQ( image.GetComponentType(), uint32_t( VImageType::Float ) );
	const std::vector<float> f = Floats( image );
	ASSERT_EQ( f.size(), 12u );
	// Image row 1 is the file's first scanline.
	EXPECT_EQ( f[6], 1.0f );
	EXPECT_EQ( f[7], 0.5f );
	EXPECT_EQ( f[8], 0.25f );
	EXPECT_EQ( f[9], Rgbe( 1, 128 ) );
	EXPECT_EQ( f[11], Rgbe( 3, 128 ) );
	EXPECT_EQ( f[0], Rgbe( 255, 120 ) );
	EXPECT_EQ( f[2], Rgbe( 16, 120 ) );
	EXPECT_EQ( f[3], 0.0f );
	// An exponent byte of 0 is an ordinary (tiny) scale.
	float rgb[3];
	const uint8_t tiny[4] = { 128, 0, 0, 0 };
	VI_RGBEToFloat( tiny, rgb );
	EXPECT_EQ( rgb[0], float( std::ldexp( 1.0, -129 ) ) );
}

TEST( HdrReader, OldStyleRepeatMarkers ) {
	// (1,1,1,2) then (1,1,1,1): the previous pixel 2 times, then 1 << 8 = 256 more.
	const auto data =
		Cat( { Pixel( 10, 20, 30, 128 ), Pixel( 1, 1, 1, 2 ), Pixel( 1, 1, 1, 1 ), Pixel( 40, 50, 60, 128 ), Pixel( 1, 1, 1, 3 ) } );
	VImage image;
	ASSERT_TRUE( Load( VI_LoadHDR, Hdr( 263, 1, data ), image ) );
	const std::vector<float> f = Floats( image );
	for ( int x = 0; x < 259; ++x )
		ASSERT_EQ( f[x * 3 + 1], Rgbe( 20, 128 ) ) << x;
	for ( int x = 259; x < 263; ++x )
		ASSERT_EQ( f[x * 3 + 2], Rgbe( 60, 128 ) ) << x;

	// A repeat past the scanline's end, a marker with no pixel before it, and a chain of markers
	// whose shift outgrows any scanline all fail.
	VImage untouched;
	EXPECT_FALSE( Load( VI_LoadHDR, Hdr( 259, 1, Cat( { Pixel( 1, 2, 3, 4 ), Pixel( 1, 1, 1, 2 ), Pixel( 1, 1, 1, 2 ) } ) ), untouched ) );
	EXPECT_FALSE( Load( VI_LoadHDR, Hdr( 4, 1, Cat( { Pixel( 1, 1, 1, 2 ), Pixel( 1, 2, 3, 4 ) } ) ), untouched ) );
	std::vector<uint8_t> chain = Pixel( 9, 9, 9, 9 );
	for ( int i = 0; i < 12; ++i )
		chain = Cat( { chain, Pixel( 1, 1, 1, 0 ) } );
	chain = Cat( { chain, Pixel( 1, 1, 1, 255 ) } );
	EXPECT_FALSE( Load( VI_LoadHDR, Hdr( 40000, 1, chain ), untouched ) );
	EXPECT_EQ( untouched.GetComponentType(), 0u );
}

TEST( HdrReader, NewStyleRunLengthScanlines ) {
	const uint32_t w = 300, h = 3;
	std::vector<uint8_t> data, expected( w * h * 4 );
	for ( uint32_t y = 0; y < h; ++y ) {
		std::vector<uint8_t> line( w * 4 );
		for ( uint32_t x = 0; x < w; ++x ) {
			line[x * 4 + 0] = uint8_t( x < 150 ? 7 : x ); // a run, then literals
			line[x * 4 + 1] = uint8_t( y * 50 + 1 );
			line[x * 4 + 2] = uint8_t( x * 3 );
			line[x * 4 + 3] = uint8_t( 120 + y );
		}
		PutRleScanline( data, line );
		std::copy( line.begin(), line.end(), expected.begin() + ( h - 1 - y ) * w * 4 );
	}
	VImage image;
	ASSERT_TRUE( Load( VI_LoadHDR, Hdr( w, h, data ), image ) );
	const std::vector<float> f = Floats( image );
	for ( uint32_t i = 0; i < w * h; ++i ) {
		float rgb[3];
		VI_RGBEToFloat( &expected[i * 4], rgb );
		ASSERT_EQ( f[i * 3], rgb[0] ) << i;
		ASSERT_EQ( f[i * 3 + 1], rgb[1] ) << i;
		ASSERT_EQ( f[i * 3 + 2], rgb[2] ) << i;
	}

	// Broken runs: longer than the scanline, a literal count of 0, the data cut short.
	VImage untouched;
	auto line = []( std::vector<uint8_t> runs ) { return Cat( { { 2, 2, 0, 8 }, runs } ); };
	EXPECT_FALSE( Load( VI_LoadHDR, Hdr( 8, 1, line( { 128 + 9, 1 } ) ), untouched ) );
	EXPECT_FALSE( Load( VI_LoadHDR, Hdr( 8, 1, line( { 0, 1 } ) ), untouched ) );
	EXPECT_FALSE( Load( VI_LoadHDR, Hdr( 8, 1, line( { 128 + 8, 1, 128 + 8, 2, 128 + 8 } ) ), untouched ) );
	EXPECT_TRUE( Load( VI_LoadHDR, Hdr( 8, 1, line( { 128 + 8, 1, 128 + 8, 2, 128 + 8, 3, 128 + 8, 128 } ) ), untouched ) );
	EXPECT_EQ( Floats( untouched )[2], Rgbe( 3, 128 ) );
}

TEST( HdrReader, NarrowOrUnmarkedScanlinesAreFlat ) {
	// 7 pixels wide: a scanline beginning 2, 2 is an ordinary pixel.
	std::vector<uint8_t> data = Cat( { Pixel( 2, 2, 0, 128 ), Pixel( 1, 1, 1, 6 ) } );
	VImage image;
	ASSERT_TRUE( Load( VI_LoadHDR, Hdr( 7, 1, data ), image ) );
	EXPECT_EQ( Floats( image )[18], Rgbe( 2, 128 ) );
	// Width 8 with 2, 1: not the new-style mark, so the four bytes are the first pixel.
	data = Cat( { Pixel( 2, 1, 0, 128 ), Pixel( 1, 1, 1, 7 ) } );
	ASSERT_TRUE( Load( VI_LoadHDR, Hdr( 8, 1, data ), image ) );
	EXPECT_EQ( Floats( image )[22], Rgbe( 1, 128 ) );
}

TEST( HdrReader, HeaderRules ) {
	const std::vector<uint8_t> pixel = Pixel( 1, 2, 3, 128 );
	VImage image;
	auto text = [&]( const std::string &header ) {
		std::vector<uint8_t> out( header.begin(), header.end() );
		out.insert( out.end(), pixel.begin(), pixel.end() );
		return out;
	};
	EXPECT_TRUE( Load( VI_LoadHDR, text( "#?RADIANCE\nformat=32-BIT_RLE_RGBE\n\n-y 1 +X 1\n" ), image ) );
	// Lines may also end at a byte 2.
	EXPECT_TRUE( Load( VI_LoadHDR, text( std::string( "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\x02\x02-Y 1 +X 1\n" ) ), image ) );
	EXPECT_TRUE( Load( VI_LoadHDR, text( "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y  1   +X 1\n" ), image ) );

	const char *refused[] = {
		"#?RADIANCE",										// shorter than the signature line
		"#?RADIANCE FORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n", // no line feed after the signature
		"#?RGBE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n",
		"#?RADIANCE\n\n-Y 1 +X 1\n", // no FORMAT line
		"#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n",
		"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n+Y 1 +X 1\n", // an orientation the engine does not read
		"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 -X 1\n",
		"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 0 +X 1\n", // no pixels
		"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y -3 +X 1\n", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 99999999999 +X 1\n",
		"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1",		// resolution line never ends
		"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n-Y 1 +X 1\n",		// no empty line ends the header
		"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1000 +X 1\n", // more rows than the file has bytes for
	};
	for ( const char *header : refused ) {
		VImage untouched;
		EXPECT_FALSE( Load( VI_LoadHDR, text( header ), untouched ) ) << header;
		MemFile *m;
		VStrongRef<VFile> f = At( m, text( header ) );
		if ( std::string( header ).find( "1000" ) == std::string::npos ) {
			EXPECT_FALSE( VI_CanReadHDR( f ) ) << header;
		}
		EXPECT_EQ( m->pos, 5u );
	}
	// The resolution line must start within the first 1024 bytes.
	std::string longHeader = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n# " + std::string( 990, 'x' ) + "\n\n-Y 1 +X 1\n";
	EXPECT_FALSE( Load( VI_LoadHDR, text( longHeader ), image ) );
	MemFile *m;
	VStrongRef<VFile> f = At( m, Hdr( 1, 1, pixel ) );
	EXPECT_TRUE( VI_CanReadHDR( f ) );
	EXPECT_EQ( m->pos, 5u );
	EXPECT_FALSE( VI_LoadHDR( VStrongRef<VFile>(), &image ) );
	EXPECT_FALSE( VI_LoadHDR( f, nullptr ) );
}

TEST( HdrReader, TruncatedPixelsFail ) {
	std::vector<uint8_t> data;
	std::vector<uint8_t> line( 16 * 4, 9 );
	PutRleScanline( data, line );
	PutRleScanline( data, line );
	data.resize( data.size() - 1 );
	VImage image;
	EXPECT_FALSE( Load( VI_LoadHDR, Hdr( 16, 2, data ), image ) );
}
