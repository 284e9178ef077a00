// JPEG and PNG readers, on files written by libjpeg and libpng in the tests.
#include <gtest/gtest.h>

#include <cstdlib>

#include <zlib.h>

#include "engine/image/vidds.h"
#include "engine/image/vihdr.h"
#include "engine/image/vijpg.h"
#include "engine/image/vipicturesize.h"
#include "engine/image/vipng.h"
#include "image_fixtures.h"
#include "image_test_util.h"
#include "vcore_files/log_capture.h"

using namespace VGE;
using namespace VGE::ImageTest;

namespace {

class JpgPngReaders : public FilesTest::CoreLogFixture {};

const char kJpegRecord[] = "JPEG: Couldn't load - file is probably corrupted.";
const char kPngRecord[] = "Couldn't load a PNG image - file is corrupted or not enough memory.";

// Top half one colour, bottom half another.
std::vector<uint8_t> TwoBands(
	uint32_t w, uint32_t h, int components, const std::vector<uint8_t> &top, const std::vector<uint8_t> &bottom ) {
	std::vector<uint8_t> out;
	for ( uint32_t y = 0; y < h; ++y )
		for ( uint32_t x = 0; x < w; ++x )
			out.insert( out.end(), ( y < h / 2 ? top : bottom ).begin(), ( y < h / 2 ? top : bottom ).begin() + components );
	return out;
}

void ExpectNear( const uint8_t *p, std::initializer_list<int> want, int tolerance, const char *where ) {
	int i = 0;
	for ( int v : want )
		EXPECT_NEAR( int( p[i++] ), v, tolerance ) << where << " component " << i - 1;
}

} // namespace

TEST_F( JpgPngReaders, JpegRgbKeepsFileRowOrder ) {
	const uint32_t w = 16, h = 16;
	const auto bytes = WriteJpeg( w, h, 3, TwoBands( w, h, 3, { 255, 0, 0 }, { 0, 0, 255 } ), 100 );
	VImage image;
	ASSERT_TRUE( Load( VI_LoadJPG, bytes, image ) );
	EXPECT_EQ( image.GetWidth(), w );
	EXPECT_EQ( image.GetHeight(), h );
	EXPECT_EQ( image.GetChannels(), 3u );
	EXPECT_EQ( image.GetLevelCount(), 0u );
	EXPECT_EQ( image.GetComponentType(), uint32_t( VImageType::UByte ) );
	const uint8_t *p = image.GetPixels().Get();
	ExpectNear( p, { 255, 0, 0 }, 3, "image row 0 is the picture's top row" );
	ExpectNear( p + ( h - 1 ) * w * 3, { 0, 0, 255 }, 3, "last row" );
	EXPECT_TRUE( capture.Take().empty() );
}

TEST_F( JpgPngReaders, JpegGreyBecomesThreeEqualComponents ) {
	std::vector<uint8_t> grey( 8 * 8 );
	for ( size_t i = 0; i < grey.size(); ++i )
		grey[i] = uint8_t( i * 4 );
	VImage image;
	ASSERT_TRUE( Load( VI_LoadJPG, WriteJpeg( 8, 8, 1, grey, 100 ), image ) );
	ASSERT_EQ( image.GetChannels(), 3u );
	const uint8_t *p = image.GetPixels().Get();
	for ( int i = 0; i < 64; ++i ) {
		ASSERT_EQ( p[i * 3], p[i * 3 + 1] ) << i;
		ASSERT_EQ( p[i * 3], p[i * 3 + 2] ) << i;
		ASSERT_NEAR( int( p[i * 3] ), i * 4, 4 ) << i;
	}
}

TEST_F( JpgPngReaders, JpegCmykIsConvertedToRgb ) {
	// C=0 M=255 Y=255 K=255 gives 0, 255, 255; K=0 gives black whatever the inks.
	const auto bytes = WriteJpeg( 16, 16, 4, TwoBands( 16, 16, 4, { 0, 255, 255, 255 }, { 0, 100, 200, 0 } ), 100 );
	VImage image;
	ASSERT_TRUE( Load( VI_LoadJPG, bytes, image ) );
	ASSERT_EQ( image.GetChannels(), 3u );
	const uint8_t *p = image.GetPixels().Get();
	ExpectNear( p, { 0, 255, 255 }, 2, "top" );
	ExpectNear( p + 15 * 16 * 3, { 0, 0, 0 }, 2, "bottom" );
	// A middle value through the same integer formula: K=200, C=100 -> 200 - 200*155/255 = 79.
	const auto mid = WriteJpeg( 8, 8, 4, TwoBands( 8, 8, 4, { 100, 100, 100, 200 }, { 100, 100, 100, 200 } ), 100 );
	ASSERT_TRUE( Load( VI_LoadJPG, mid, image ) );
	ExpectNear( image.GetPixels().Get(), { 79, 79, 79 }, 2, "mid" );
}

TEST_F( JpgPngReaders, JpegCutShortStillDecodesAndGarbageFailsWithTheRecord ) {
	std::vector<uint8_t> samples( 64 * 64 * 3 );
	for ( size_t i = 0; i < samples.size(); ++i )
		samples[i] = uint8_t( ( i * 7919 ) >> 3 );
	const auto whole = WriteJpeg( 64, 64, 3, samples, 90 );
	const std::vector<uint8_t> cut( whole.begin(), whole.begin() + whole.size() * 2 / 3 );
	VImage image;
	ASSERT_TRUE( Load( VI_LoadJPG, cut, image ) );
	EXPECT_EQ( image.GetHeight(), 64u );
	EXPECT_EQ( capture.Count( kJpegRecord ), 0u );

	// Progressive files keep their coefficients in libjpeg's arrays; they decode the same way.
	ASSERT_TRUE( Load( VI_LoadJPG, WriteJpeg( 64, 64, 3, samples, 90, true ), image ) );

	for ( const auto &bad : { std::vector<uint8_t>{ 'n', 'o', 't', ' ', 'j', 'p', 'e', 'g' },
			  std::vector<uint8_t>( whole.begin(), whole.begin() + 100 ), std::vector<uint8_t>{} } ) {
		VImage untouched;
		EXPECT_FALSE( Load( VI_LoadJPG, bad, untouched ) );
	}
	auto lines = capture.Take();
	ASSERT_EQ( lines.size(), 3u );
	for ( auto &l : lines ) {
		EXPECT_EQ( l.first, 3 );
		EXPECT_NE( l.second.find( kJpegRecord ), std::string::npos );
		EXPECT_NE( l.second.find( "vijpg" ), std::string::npos );
		EXPECT_NE( l.second.find( "VGE::VI_LoadJPG" ), std::string::npos );
	}
	EXPECT_FALSE( VI_LoadJPG( VStrongRef<VFile>(), &image ) );
	EXPECT_TRUE( capture.Take().empty() );
}

TEST_F( JpgPngReaders, JpegTooLargeIsRefusedBeforeDecoding ) {
	// A valid header for 65,000 x 65,000: the image buffer would pass the limit.
	auto bytes = WriteJpeg( 8, 8, 3, std::vector<uint8_t>( 8 * 8 * 3, 50 ) );
	for ( size_t i = 0; i + 8 < bytes.size(); ++i ) {
		if ( bytes[i] == 0xFF && bytes[i + 1] == 0xC0 ) {
			bytes[i + 5] = 0xFD, bytes[i + 6] = 0xE8, bytes[i + 7] = 0xFD, bytes[i + 8] = 0xE8;
			break;
		}
	}
	VImage image;
	EXPECT_FALSE( Load( VI_LoadJPG, bytes, image ) );
	EXPECT_EQ( capture.Count( kJpegRecord ), 1u );
}

TEST_F( JpgPngReaders, JpegHeaderPastWhatTheFileCanCodeIsRefusedButFlatPicturesLoad ) {
	// 1024 x 1024 of one colour takes about 17 KB: it loads, though that is a byte for every 60
	// pixels.
	const auto flat = WriteJpeg( 1024, 1024, 3, std::vector<uint8_t>( 1024 * 1024 * 3, 90 ), 75 );
	ASSERT_LT( flat.size(), 1024u * 1024u / 32u );
	VImage image;
	ASSERT_TRUE( Load( VI_LoadJPG, flat, image ) );
	EXPECT_EQ( image.GetWidth(), 1024u );
	// The same header made to say 16,384 x 16,384 (805 MB is over the limit anyway), and one
	// under the limit, 9,000 x 9,000 (243 MB), both more than the file's bytes can code.
	for ( uint16_t side : { 16384, 9000 } ) {
		auto bytes = flat;
		for ( size_t i = 0; i + 8 < bytes.size(); ++i ) {
			if ( bytes[i] == 0xFF && bytes[i + 1] == 0xC0 ) {
				bytes[i + 5] = uint8_t( side >> 8 ), bytes[i + 6] = uint8_t( side ), bytes[i + 7] = uint8_t( side >> 8 ),
						  bytes[i + 8] = uint8_t( side );
				break;
			}
		}
		VImage untouched;
		EXPECT_FALSE( Load( VI_LoadJPG, bytes, untouched ) ) << side;
		EXPECT_EQ( capture.Count( kJpegRecord ), 1u ) << side;
		capture.Take();
	}
}

TEST_F( JpgPngReaders, PngColourTypesBecomeRgbaOrGreyAlpha ) {
	struct Case {
		const char *what;
		PngSpec spec;
		std::vector<uint8_t> samples; // 2 x 2, top row first
		uint32_t channels;
		std::vector<uint8_t> expected; // image rows, bottom row first
	};
	PngSpec rgb = Png( 2, 2, PNG_COLOR_TYPE_RGB, 8 );
	PngSpec rgba = Png( 2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8 );
	PngSpec rgba16 = Png( 2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 16 );
	PngSpec grey = Png( 2, 2, PNG_COLOR_TYPE_GRAY, 8 );
	PngSpec greyKey = Png( 2, 2, PNG_COLOR_TYPE_GRAY, 8 );
	greyKey.greyKey = 7;
	PngSpec greyAlpha = Png( 2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8 );
	PngSpec grey1 = Png( 2, 2, PNG_COLOR_TYPE_GRAY, 1 );
	PngSpec palette = Png( 2, 2, PNG_COLOR_TYPE_PALETTE, 8 );
	palette.palette = { { 10, 20, 30 }, { 40, 50, 60 }, { 70, 80, 90 } };
	palette.paletteAlpha = { 0, 128 };
	PngSpec palette2 = Png( 2, 2, PNG_COLOR_TYPE_PALETTE, 2 );
	palette2.palette = palette.palette;
	Case cases[] = {
		{ "rgb", rgb, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }, 4, { 7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255 } },
		{ "rgba", rgba, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }, 4,
			{ 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8 } },
		{ "rgba 16-bit keeps the high bytes", rgba16,
			{ 1, 99, 2, 99, 3, 99, 4, 99, 5, 99, 6, 99, 7, 99, 8, 99, 9, 99, 10, 99, 11, 99, 12, 99, 13, 99, 14, 99, 15, 99, 16, 99 }, 4,
			{ 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8 } },
		{ "grey", grey, { 1, 2, 3, 4 }, 2, { 3, 255, 4, 255, 1, 255, 2, 255 } },
		{ "grey with a key colour", greyKey, { 7, 2, 3, 7 }, 2, { 3, 255, 7, 0, 7, 0, 2, 255 } },
		{ "grey and alpha", greyAlpha, { 1, 2, 3, 4, 5, 6, 7, 8 }, 2, { 5, 6, 7, 8, 1, 2, 3, 4 } },
		{ "1-bit grey", grey1, { 0x80, 0x40 }, 2, { 0, 255, 255, 255, 255, 255, 0, 255 } },
		{ "palette with alpha", palette, { 0, 1, 2, 0 }, 4, { 70, 80, 90, 255, 10, 20, 30, 0, 10, 20, 30, 0, 40, 50, 60, 128 } },
		{ "2-bit palette", palette2, { 0x10, 0x80 }, 4, { 70, 80, 90, 255, 10, 20, 30, 255, 10, 20, 30, 255, 40, 50, 60, 255 } },
	};
	for ( const Case &c : cases ) {
		const auto bytes = WritePng( c.spec, c.samples );
		ASSERT_FALSE( bytes.empty() ) << c.what;
		VImage image;
		ASSERT_TRUE( Load( VI_LoadPNG, bytes, image ) ) << c.what;
		EXPECT_EQ( image.GetWidth(), 2u ) << c.what;
		EXPECT_EQ( image.GetChannels(), c.channels ) << c.what;
		EXPECT_EQ( image.GetComponentType(), uint32_t( VImageType::UByte ) ) << c.what;
		EXPECT_EQ( image.GetLevelCount(), 0u ) << c.what;
		EXPECT_EQ( Bytes( image ), c.expected ) << c.what;
	}
	EXPECT_TRUE( capture.Take().empty() );
}

TEST_F( JpgPngReaders, PngInterlacedMatchesTheSamePictureStraight ) {
	const uint32_t w = 37, h = 23;
	std::vector<uint8_t> samples( w * h * 3 );
	for ( size_t i = 0; i < samples.size(); ++i )
		samples[i] = uint8_t( i * 31 + ( i >> 5 ) );
	PngSpec straight = Png( w, h, PNG_COLOR_TYPE_RGB, 8 );
	PngSpec interlaced = straight;
	interlaced.interlaced = true;
	VImage a, b;
	ASSERT_TRUE( Load( VI_LoadPNG, WritePng( straight, samples ), a ) );
	ASSERT_TRUE( Load( VI_LoadPNG, WritePng( interlaced, samples ), b ) );
	EXPECT_EQ( Bytes( a ), Bytes( b ) );
	// The picture's top row is the image's last row.
	EXPECT_EQ( a.GetPixels().Get()[( h - 1 ) * w * 4 + 0], samples[0] );
	EXPECT_EQ( a.GetPixels().Get()[( h - 1 ) * w * 4 + 3], 255 );
	EXPECT_TRUE( capture.Take().empty() );
}

TEST_F( JpgPngReaders, PngBadCrcAndShortFilesFailWithLibpngsMessageFirst ) {
	PngSpec spec = Png( 4, 4, PNG_COLOR_TYPE_RGB, 8 );
	const auto good = WritePng( spec, std::vector<uint8_t>( 48, 9 ) );
	auto badCrc = good;
	badCrc[8 + 8 + 13] ^= 0x55; // IHDR's CRC
	VImage image;
	EXPECT_FALSE( Load( VI_LoadPNG, badCrc, image ) );
	auto lines = capture.Take();
	ASSERT_EQ( lines.size(), 2u );
	EXPECT_EQ( lines[0].first, 2 );
	EXPECT_NE( lines[0].second.find( "CRC" ), std::string::npos ) << lines[0].second;
	EXPECT_NE( lines[0].second.find( "v_png_warning" ), std::string::npos ) << lines[0].second;
	EXPECT_EQ( lines[1].first, 3 );
	EXPECT_NE( lines[1].second.find( kPngRecord ), std::string::npos );
	EXPECT_NE( lines[1].second.find( "VGE::VI_LoadPNG" ), std::string::npos );

	// A file that stops anywhere fails: libpng is never handed bytes the file did not give.
	for ( size_t keep : { size_t( 0 ), size_t( 7 ), size_t( 30 ), good.size() - 13, good.size() - 1 } ) {
		VImage untouched;
		EXPECT_FALSE( Load( VI_LoadPNG, std::vector<uint8_t>( good.begin(), good.begin() + keep ), untouched ) ) << keep;
		EXPECT_EQ( capture.Count( kPngRecord ), 1u ) << keep;
		capture.Take();
	}
}

TEST_F( JpgPngReaders, PngLargerThanItsBytesCanHoldIsRefusedBeforeAllocating ) {
	// An RGB picture of 30,000 x 30,000 needs 2.7 GB of samples; a hundred bytes of deflate
	// cannot hold a thousandth of that.
	PngSpec spec = Png( 8, 8, PNG_COLOR_TYPE_RGB, 8 );
	auto bytes = WritePng( spec, std::vector<uint8_t>( 192, 1 ) );
	const uint32_t side = 30000;
	for ( int i = 0; i < 4; ++i )
		bytes[16 + i] = uint8_t( side >> ( 24 - 8 * i ) ), bytes[20 + i] = uint8_t( side >> ( 24 - 8 * i ) );
	// Keep the IHDR CRC right so that only the size is wrong.
	const uint32_t crc = uint32_t( crc32( 0, bytes.data() + 12, 17 ) );
	for ( int i = 0; i < 4; ++i )
		bytes[29 + i] = uint8_t( crc >> ( 24 - 8 * i ) );
	VImage image;
	EXPECT_FALSE( Load( VI_LoadPNG, bytes, image ) );
	EXPECT_EQ( capture.Count( "larger than the file" ), 1u );
}

namespace {

class PictureLimit : public FilesTest::CoreLogFixture {};

void PutPngChunk( std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data ) {
	for ( int i = 3; i >= 0; --i )
		out.push_back( uint8_t( data.size() >> ( 8 * i ) ) );
	std::vector<uint8_t> typed( type, type + 4 );
	typed.insert( typed.end(), data.begin(), data.end() );
	out.insert( out.end(), typed.begin(), typed.end() );
	const uint32_t crc = uint32_t( crc32( 0, typed.data(), uInt( typed.size() ) ) );
	for ( int i = 3; i >= 0; --i )
		out.push_back( uint8_t( crc >> ( 8 * i ) ) );
}

// A white 1-bit grey PNG: a few kilobytes for millions of pixels.
std::vector<uint8_t> BlankBitPng( uint32_t w, uint32_t h ) {
	const size_t rowBytes = 1 + ( size_t( w ) + 7 ) / 8;
	std::vector<uint8_t> rows( rowBytes * h, 0xFF );
	for ( size_t y = 0; y < h; ++y )
		rows[y * rowBytes] = 0; // no filter
	uLongf packed = compressBound( uLong( rows.size() ) );
	std::vector<uint8_t> deflated( packed );
	EXPECT_EQ( compress2( deflated.data(), &packed, rows.data(), uLong( rows.size() ), 9 ), Z_OK );
	deflated.resize( packed );
	std::vector<uint8_t> out = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
	std::vector<uint8_t> ihdr;
	for ( const uint32_t side : { w, h } )
		for ( int i = 3; i >= 0; --i )
			ihdr.push_back( uint8_t( side >> ( 8 * i ) ) );
	ihdr.insert( ihdr.end(), { 1, PNG_COLOR_TYPE_GRAY, 0, 0, 0 } );
	PutPngChunk( out, "IHDR", ihdr );
	PutPngChunk( out, "IDAT", deflated );
	PutPngChunk( out, "IEND", {} );
	return out;
}

} // namespace

// The limit counts a picture as the program holds it once decoded, four components of at least
// a byte a pixel, whatever the file's depth: a 1-bit PNG of 7000 x 7000 is a few kilobytes, and
// 196 MB as the texture it becomes. Each reader refuses such a picture, before its pixels are
// decoded, with a line that names the size; one at the limit still loads.
TEST_F( PictureLimit, EveryReaderCountsThePictureAsItIsHeld ) {
	using Reader = bool ( * )( const VStrongRef<VFile> &, VImage * );
	std::vector<uint8_t> jpeg = WriteJpeg( 8, 8, 3, std::vector<uint8_t>( 8 * 8 * 3, 50 ) );
	for ( size_t i = 0; i + 8 < jpeg.size(); ++i ) {
		if ( jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0 ) {
			jpeg[i + 5] = 4200 >> 8, jpeg[i + 6] = 4200 & 0xFF, jpeg[i + 7] = 4200 >> 8, jpeg[i + 8] = 4200 & 0xFF;
			break;
		}
	}
	jpeg.resize( jpeg.size() + 8192, 0 ); // enough bytes that a picture of this size could be coded in them
	const struct {
		const char *what;
		Reader reader;
		std::vector<uint8_t> bytes;
		uint64_t held;
	} cases[] = {
		{ "1-bit PNG of 7000 x 7000", VI_LoadPNG, BlankBitPng( 7000, 7000 ), 7000ull * 7000 * 4 },
		{ "1-bit PNG of 4097 x 4096", VI_LoadPNG, BlankBitPng( 4097, 4096 ), 4097ull * 4096 * 4 },
		{ "JPEG of 4200 x 4200", VI_LoadJPG, jpeg, 4200ull * 4200 * 4 },
		{ "HDR of 2049 x 2048", VI_LoadHDR, Hdr( 2049, 2048, std::vector<uint8_t>( 2048 * 4, 1 ) ), 2049ull * 2048 * 16 },
		{ "DDS of four 16-bit floats, 2900 x 2900", VI_LoadDDS, Dds( 2900, 2900, 113, 1, {} ), 2900ull * 2900 * 8 },
	};
	for ( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		VImage image;
		EXPECT_FALSE( Load( c.reader, c.bytes, image ) );
		EXPECT_EQ( capture.Count( "comes to " + std::to_string( c.held ) + " bytes once decoded" ), 1u );
		capture.Take();
	}
	VImage image;
	ASSERT_TRUE( Load( VI_LoadPNG, BlankBitPng( 4096, 4096 ), image ) );
	EXPECT_EQ( image.GetWidth(), 4096u );
	EXPECT_EQ( image.GetPixels().Get()[0], 0xFF );
}

// The size a picture's header gives, read before anything decodes it, for each format the
// readers take (a JPEG's frame header after other segments, a progressive one's too), and
// nothing for what no reader takes: the file is put back either way.
TEST( PictureSize, EachReadersFormatGivesItsSizeAndNothingElseDoes ) {
	const std::vector<uint8_t> png = WritePng( Png( 7, 3, PNG_COLOR_TYPE_RGB, 8 ), std::vector<uint8_t>( 7 * 3 * 3, 9 ) );
	const std::vector<uint8_t> jpeg = WriteJpeg( 9, 5, 3, std::vector<uint8_t>( 9 * 5 * 3, 100 ) );
	const std::vector<uint8_t> progressive = WriteJpeg( 6, 11, 1, std::vector<uint8_t>( 6 * 11, 100 ), 90, true );
	std::vector<uint8_t> huge = png;
	const uint8_t side[4] = { 0, 0, 0x3E, 0x80 }; // 16000 in the IHDR's width and height
	std::copy( side, side + 4, huge.begin() + 16 );
	std::copy( side, side + 4, huge.begin() + 20 );
	const struct {
		const char *name;
		std::vector<uint8_t> bytes;
		const char *format;
		uint32_t width, height;
	} cases[] = {
		{ "png", png, "PNG", 7, 3 },
		{ "png of 16000 x 16000 (its header alone)", std::vector<uint8_t>( huge.begin(), huge.begin() + 33 ), "PNG", 16000, 16000 },
		{ "jpeg", jpeg, "JPEG", 9, 5 },
		{ "progressive jpeg", progressive, "JPEG", 6, 11 },
		{ "bmp", Bmp( 4, 2, 24, std::vector<uint8_t>( 4 * 2 * 3, 1 ) ), "BMP", 4, 2 },
		{ "tga", Tga( 3, 8, 32, std::vector<uint8_t>( 3 * 8 * 4, 1 ) ), "TGA", 3, 8 },
		{ "hdr", Hdr( 5, 6, {} ), "HDR", 5, 6 },
		{ "dds", Dds( 8, 4, FourCC( "DXT1" ), 1, std::vector<uint8_t>( 16, 0 ) ), "DDS", 8, 4 },
		{ "rle tga", Tga( 3, 8, 32, {}, 10 ), nullptr, 0, 0 },
		{ "gif", { 'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0 }, nullptr, 0, 0 },
		{ "jpeg cut before its frame header", std::vector<uint8_t>( jpeg.begin(), jpeg.begin() + 20 ), nullptr, 0, 0 },
		{ "empty", {}, nullptr, 0, 0 },
	};
	for ( const auto &c : cases ) {
		SCOPED_TRACE( c.name );
		MemFile *m;
		const VStrongRef<VFile> f = At( m, c.bytes );
		uint32_t width = 0, height = 0;
		const char *format = VI_ReadPictureSize( f, width, height );
		EXPECT_EQ( m->pos, 5u ) << "the file is put back";
		if ( c.format == nullptr ) {
			EXPECT_EQ( format, nullptr );
			continue;
		}
		ASSERT_NE( format, nullptr );
		EXPECT_STREQ( format, c.format );
		EXPECT_EQ( width, c.width );
		EXPECT_EQ( height, c.height );
	}
}
