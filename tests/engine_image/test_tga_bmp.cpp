// TGA reader, probe and writer; BMP reader.
#include <gtest/gtest.h>

#include "engine/image/vibmp.h"
#include "engine/image/vitga.h"
#include "image_fixtures.h"
#include "image_test_util.h"
#include "vcore_files/log_capture.h"

using namespace VGE;
using namespace VGE::ImageTest;

using TgaReader = FilesTest::CoreLogFixture;

TEST_F( TgaReader, TrueColourPixelsBecomeRgbInFileRowOrder ) {
	// 2 x 2, 24 bits, with an image ID to skip.
	const std::vector<uint8_t> bgr = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
	VImage image;
	ASSERT_TRUE( Load( VI_LoadTGA, Tga( 2, 2, 24, bgr, 2, "an id" ), image ) );
	EXPECT_EQ( image.GetWidth(), 2u );
	EXPECT_EQ( image.GetChannels(), 3u );
	EXPECT_EQ( image.GetComponentType(), uint32_t( VImageType::UByte ) );
	EXPECT_EQ( Bytes( image ), ( std::vector<uint8_t>{ 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10 } ) );

	const std::vector<uint8_t> bgra = { 1, 2, 3, 4, 5, 6, 7, 8 };
	ASSERT_TRUE( Load( VI_LoadTGA, Tga( 1, 2, 32, bgra ), image ) );
	EXPECT_EQ( image.GetChannels(), 4u );
	EXPECT_EQ( Bytes( image ), ( std::vector<uint8_t>{ 3, 2, 1, 4, 7, 6, 5, 8 } ) );
	EXPECT_TRUE( capture.Take().empty() );
}

// A picture of three rows of two pixels, each pixel its own colour, stored either way round
// as the descriptor's origin bit (0x20) says; the image always holds the bottom row first.
TEST_F( TgaReader, TheOriginBitDecidesWhichStoredRowIsTheTop ) {
	struct Rgba {
		uint8_t r, g, b, a;
	};
	const uint32_t w = 2, h = 3;
	const Rgba picture[h][w] = {
		// as seen: top row first
		{ { 255, 0, 0, 255 }, { 0, 255, 0, 200 } },
		{ { 0, 0, 255, 150 }, { 255, 255, 0, 100 } },
		{ { 0, 255, 255, 50 }, { 255, 0, 255, 0 } },
	};
	// The rule of the format: pixels B, G, R[, A]; rows from the bottom up unless the origin bit
	// is set, then from the top down. Bits 0-3 count the alpha bits and do not move rows.
	const auto encode = [&]( uint32_t bits, bool topFirst ) {
		std::vector<uint8_t> out;
		for ( uint32_t k = 0; k < h; ++k ) {
			const uint32_t seen = topFirst ? k : h - 1 - k;
			for ( uint32_t x = 0; x < w; ++x ) {
				const Rgba &p = picture[seen][x];
				out.insert( out.end(), { p.b, p.g, p.r } );
				if ( bits == 32 )
					out.push_back( p.a );
			}
		}
		return out;
	};
	const auto expected = [&]( uint32_t channels ) {
		std::vector<uint8_t> out;
		for ( uint32_t y = 0; y < h; ++y ) { // image row 0 is the bottom one
			for ( uint32_t x = 0; x < w; ++x ) {
				const Rgba &p = picture[h - 1 - y][x];
				out.insert( out.end(), { p.r, p.g, p.b } );
				if ( channels == 4 )
					out.push_back( p.a );
			}
		}
		return out;
	};
	struct Case {
		uint32_t bits;
		uint8_t descriptor;
		const char *id;
	} cases[] = {
		{ 24, 0x00, "" },
		{ 24, 0x20, "" },
		{ 24, 0x20, "an id" },
		{ 32, 0x08, "" },
		{ 32, 0x28, "" },
		{ 32, 0x28, "an id" },
	};
	for ( const Case &c : cases ) {
		const bool topFirst = ( c.descriptor & 0x20 ) != 0;
		VImage image;
		ASSERT_TRUE( Load( VI_LoadTGA, Tga( w, h, c.bits, encode( c.bits, topFirst ), 2, c.id, c.descriptor ), image ) )
			<< c.bits << " bits, descriptor " << int( c.descriptor );
		EXPECT_EQ( image.GetWidth(), w );
		EXPECT_EQ( image.GetHeight(), h );
		EXPECT_EQ( Bytes( image ), expected( c.bits / 8 ) ) << c.bits << " bits, descriptor " << int( c.descriptor );
	}
	// A top-first file too short for its last row is refused like any other.
	VImage image;
	std::vector<uint8_t> shortRows = encode( 24, true );
	shortRows.pop_back();
	EXPECT_FALSE( Load( VI_LoadTGA, Tga( w, h, 24, shortRows, 2, "", 0x20 ), image ) );
	EXPECT_EQ( capture.Take().size(), 1u );
}

TEST_F( TgaReader, RefusedHeadersAndTheirMessages ) {
	VImage image;
	// Run-length true colour (type 10) and 16 bits a pixel are refused with their own records.
	EXPECT_FALSE( Load( VI_LoadTGA, Tga( 1, 1, 24, { 0x81, 1, 2, 3 }, 10 ), image ) );
	EXPECT_EQ( capture.Count( "TGA file mem isn't using TGA_RGB format!" ), 1u );
	EXPECT_FALSE( Load( VI_LoadTGA, Tga( 1, 1, 16, { 1, 2 } ), image ) );
	EXPECT_EQ( capture.Count( "TGA file mem isn't using TGA_RGB 24/32 bpp format!" ), 1u );
	auto lines = capture.Take();
	ASSERT_EQ( lines.size(), 2u );
	EXPECT_EQ( lines[0].first, 3 );
	EXPECT_NE( lines[0].second.find( "vitga" ), std::string::npos );
	EXPECT_NE( lines[0].second.find( "VI_ReadHeaderTGA" ), std::string::npos );

	// The probe says no without a word, and yes to a good header; the file goes back each time.
	for ( const auto &bytes : { Tga( 1, 1, 24, { 0x81, 1, 2, 3 }, 10 ), Tga( 1, 1, 16, { 1, 2 } ), std::vector<uint8_t>{ 0, 0, 2 } } ) {
		MemFile *m;
		VStrongRef<VFile> f = At( m, bytes );
		EXPECT_FALSE( VI_CanReadTGA( f ) );
		EXPECT_EQ( m->pos, 5u );
	}
	MemFile *m;
	VStrongRef<VFile> f = At( m, Tga( 1, 1, 24, { 1, 2, 3 } ) );
	EXPECT_TRUE( VI_CanReadTGA( f ) );
	EXPECT_EQ( m->pos, 5u );
	EXPECT_TRUE( capture.Take().empty() );

	// Short headers fail silently; pixels the file cannot hold, or a picture past the image
	// limit, are refused with one record naming the sizes.
	EXPECT_FALSE( Load( VI_LoadTGA, std::vector<uint8_t>{ 0, 0, 2, 0, 0 }, image ) );
	EXPECT_TRUE( capture.Take().empty() );
	EXPECT_FALSE( Load( VI_LoadTGA, Tga( 2, 2, 24, std::vector<uint8_t>( 11, 0 ) ), image ) );
	EXPECT_FALSE( Load( VI_LoadTGA, Tga( 65535, 65535, 32, {} ), image ) );
	lines = capture.Take();
	ASSERT_EQ( lines.size(), 2u );
	EXPECT_EQ( lines[0].first, 3 );
	EXPECT_NE(
		lines[0].second.find( "TGA file mem: a picture of 2 x 2 needs 12 bytes of the file, which holds 11 more" ), std::string::npos )
		<< lines[0].second;
	EXPECT_EQ( lines[1].first, 3 );
	EXPECT_NE( lines[1].second.find(
				   "TGA file mem: a picture of 65535 x 65535 comes to 17179344900 bytes once decoded, more than a picture may take" ),
		std::string::npos )
		<< lines[1].second;
}

TEST_F( TgaReader, SaveRoundTripsThroughTheReader ) {
	for ( uint32_t channels : { 3u, 4u } ) {
		VImage image;
		const uint32_t w = 5, h = 3;
		VSharedArray<uint8_t> px = VSharedArray<uint8_t>::Allocate( w * h * channels );
		for ( uint32_t i = 0; i < w * h * channels; ++i )
			px.Get()[i] = uint8_t( i * 7 + channels );
		image.Assign( w, h, channels, 0, VImageType::UByte, px, w * h * channels );
		MemFile *m;
		VStrongRef<VFile> f = FilesTest::Mem( m );
		ASSERT_TRUE( VI_SaveTGA( f, &image ) );
		EXPECT_EQ( m->bytes.size(), 18u + w * h * channels );
		EXPECT_EQ( m->bytes[2], 2 );
		EXPECT_EQ( m->bytes[16], channels * 8 );
		EXPECT_EQ( m->bytes[17], 8 );
		EXPECT_EQ( m->bytes[18], image.GetPixels().Get()[2] ); // blue first
		m->pos = 0;
		VImage back;
		ASSERT_TRUE( VI_LoadTGA( f, &back ) );
		EXPECT_EQ( back.GetWidth(), w );
		EXPECT_EQ( back.GetHeight(), h );
		EXPECT_EQ( back.GetChannels(), channels );
		EXPECT_EQ( Bytes( back ), Bytes( image ) );
	}
}

// Top row first: the rows as they stand, and the header's origin bit says so.
TEST_F( TgaReader, SaveTopRowFirstMarksTheOriginAndKeepsTheRows ) {
	VImage image;
	const uint32_t w = 2, h = 3;
	VSharedArray<uint8_t> px = VSharedArray<uint8_t>::Allocate( w * h * 3 );
	for ( uint32_t i = 0; i < w * h * 3; ++i )
		px.Get()[i] = uint8_t( i );
	image.Assign( w, h, 3, 0, VImageType::UByte, px, w * h * 3 );
	MemFile *m;
	VStrongRef<VFile> f = FilesTest::Mem( m );
	ASSERT_TRUE( VI_SaveTGA( f, &image, true ) );
	ASSERT_EQ( m->bytes.size(), 18u + w * h * 3 );
	EXPECT_EQ( m->bytes[17], 0x28 );
	EXPECT_EQ( m->bytes[18], 2 );			   // the first row's first pixel, blue first
	EXPECT_EQ( m->bytes[18 + 2 * w * 3], 14 ); // the last row's
}

TEST_F( TgaReader, SaveConvertsFloatsAndRefusesWhatTgaCannotHold ) {
	VImage image;
	VSharedArray<uint8_t> px = VSharedArray<uint8_t>::Allocate( 12 );
	const float rgb[3] = { 1.5f, 0.5f, 1.0f }; // 382 keeps its low byte 126; 127.5 truncates to 127
	std::memcpy( px.Get(), rgb, 12 );
	image.Assign( 1, 1, 3, 0, VImageType::Float, px, 12 );
	MemFile *m;
	VStrongRef<VFile> f = FilesTest::Mem( m );
	ASSERT_TRUE( VI_SaveTGA( f, &image ) );
	ASSERT_EQ( m->bytes.size(), 21u );
	EXPECT_EQ( m->bytes[18], 255 );
	EXPECT_EQ( m->bytes[19], 127 );
	EXPECT_EQ( m->bytes[20], 126 );

	VImage grey;
	grey.Assign( 1, 1, 2, 0, VImageType::UByte, VSharedArray<uint8_t>::Allocate( 2 ), 2 );
	VImage half;
	half.Assign( 1, 1, 3, 0, VImageType::Half, VSharedArray<uint8_t>::Allocate( 6 ), 6 );
	VImage wide;
	wide.Assign( 65536, 1, 3, 0, VImageType::UByte, VSharedArray<uint8_t>::Allocate( 65536 * 3 ), 65536 * 3 );
	VImage hollow;
	hollow.Assign( 4, 4, 3, 0, VImageType::UByte, VSharedArray<uint8_t>::Allocate( 12 ), 12 );
	for ( const VImage *bad : { &grey, &half, &wide, &hollow } ) {
		MemFile *out;
		VStrongRef<VFile> target = FilesTest::Mem( out );
		EXPECT_FALSE( VI_SaveTGA( target, bad ) );
		EXPECT_TRUE( out->bytes.empty() ) << "nothing is written for an image TGA cannot hold";
	}
	EXPECT_FALSE( VI_SaveTGA( VStrongRef<VFile>(), &image ) );
	EXPECT_FALSE( VI_SaveTGA( f, nullptr ) );

	// A short write anywhere is a failure: in the header and in the pixels.
	VImage big;
	ASSERT_TRUE( big.InitRGB8( 64, 64 ) );
	for ( uint64_t budget : { 10u, 18u + 64u * 3u * 10u + 5u } ) {
		MemFile *out;
		VStrongRef<VFile> target = FilesTest::Mem( out );
		out->writeBudget = budget;
		EXPECT_FALSE( VI_SaveTGA( target, &big ) ) << budget;
	}
}

TEST( BmpReader, RowsAreReadThroughTheirPaddedStride ) {
	// 3 x 2, 24 bits: rows of 9 bytes stored 12 apart; the second row starts at pixel start + 12.
	std::vector<uint8_t> file = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xAA, 0xAA, 0xAA, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xBB, 0xBB, 0xBB };
	VImage image;
	ASSERT_TRUE( Load( VI_LoadBMP, Bmp( 3, 2, 24, file ), image ) );
	EXPECT_EQ( image.GetWidth(), 3u );
	EXPECT_EQ( image.GetHeight(), 2u );
	EXPECT_EQ( image.GetChannels(), 3u );
	EXPECT_EQ( image.GetLevelCount(), 0u );
	EXPECT_EQ( Bytes( image ), ( std::vector<uint8_t>{ 3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12, 11, 16, 15, 14, 19, 18, 17 } ) );
	// The last row needs no padding after it.
	file.resize( file.size() - 3 );
	ASSERT_TRUE( Load( VI_LoadBMP, Bmp( 3, 2, 24, file ), image ) );

	// 32 bits: no padding, the fourth byte kept.
	ASSERT_TRUE( Load( VI_LoadBMP, Bmp( 1, 2, 32, { 1, 2, 3, 4, 5, 6, 7, 8 } ), image ) );
	EXPECT_EQ( Bytes( image ), ( std::vector<uint8_t>{ 3, 2, 1, 4, 7, 6, 5, 8 } ) );
}

TEST( BmpReader, RefusedFiles ) {
	const std::vector<uint8_t> px( 64, 1 );
	struct Case {
		const char *what;
		std::vector<uint8_t> bytes;
	} cases[] = {
		{ "top-down", Bmp( 2, -2, 24, px ) },
		{ "no width", Bmp( 0, 2, 24, px ) },
		{ "negative width", Bmp( -2, 2, 24, px ) },
		{ "8 bits", Bmp( 2, 2, 8, px ) },
		{ "16 bits", Bmp( 2, 2, 16, px ) },
		{ "run-length", Bmp( 2, 2, 24, px, 1 ) },
		{ "other info header", Bmp( 2, 2, 24, px, 0, 108 ) },
		{ "short pixels", Bmp( 4, 4, 24, std::vector<uint8_t>( 47, 0 ) ) },
		{ "absurd size", Bmp( 0x7FFFFFFF, 0x7FFFFFFF, 32, px ) },
		{ "large for its bytes", Bmp( 8000, 8000, 32, px ) },
		{ "short header", std::vector<uint8_t>{ 'B', 'M', 0, 0 } },
	};
	for ( auto &c : cases ) {
		VImage image;
		EXPECT_FALSE( Load( VI_LoadBMP, c.bytes, image ) ) << c.what;
	}
	std::vector<uint8_t> wrongMagic = Bmp( 1, 1, 24, px );
	wrongMagic[0] = 'M';
	VImage image;
	EXPECT_FALSE( Load( VI_LoadBMP, wrongMagic, image ) );
}
