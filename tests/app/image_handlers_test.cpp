// The toolkit's TGA, HDR and DDS handlers over the engine's readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <wx/image.h>
#include <wx/mstream.h>

#include "app/vimagehandlers.h"
#include "app_test_rig.h"
#include "engine_image/image_fixtures.h"

namespace VGE {
namespace {

using ImageTest::Dds;
using ImageTest::FourCC;
using ImageTest::Hdr;
using ImageTest::Tga;

// Makes DoCanRead public so a test can call it directly. The public CanRead of wxImageHandler
// restores the stream position itself, which would hide whether the handler does so on its own.
template <typename Handler>
class Exposed : public Handler {
public:
	using Handler::DoCanRead;
};

// The channels are int although wxImage returns unsigned char, so that a failure prints numbers
// instead of characters.
struct Rgb {
	int r, g, b;
	bool operator==( const Rgb & ) const = default;
};
// GoogleTest finds this operator by argument-dependent lookup; without it a mismatch would be
// shown as raw bytes.
std::ostream &operator<<( std::ostream &out, const Rgb &c ) {
	return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
Rgb At( const wxImage &image, int x, int y ) {
	return { image.GetRed( x, y ), image.GetGreen( x, y ), image.GetBlue( x, y ) };
}

// A stream over bytes that follow a few bytes of something else, read from there.
struct Source {
	// The default lead of 3 is where the TellI() checks against 3 come from: a handler that
	// rewinds to 0 instead of to its starting position fails them. The vector must be complete
	// before the stream is made, because wxMemoryInputStream reads from the caller's buffer
	// without copying it, and a later reallocation would leave it dangling.
	explicit Source( const std::vector<uint8_t> &file, size_t lead = 3 ) : bytes( lead, 0xEE ) {
		bytes.insert( bytes.end(), file.begin(), file.end() );
		stream = std::make_unique<wxMemoryInputStream>( bytes.data(), bytes.size() );
		stream->SeekI( static_cast<wxFileOffset>( lead ) );
	}
	std::vector<uint8_t> bytes;
	// Declared after bytes so that it is destroyed first, while the buffer it points into still
	// exists.
	std::unique_ptr<wxMemoryInputStream> stream;
};

class ImageHandlers : public testing::Test {
protected:
	// Runs once for the suite, since wxImage keeps its handlers in one list for the whole process.
	// The last test needs both calls: it expects an engine handler at the head of that list and
	// the toolkit's TGA handler further along.
	static void SetUpTestSuite() {
		AddEngineImageHandlers();
		wxInitAllImageHandlers();
	}
};

TEST_F( ImageHandlers, TgaRowsComeOutUpsideDownWithColoursKept ) {
	// File order: bottom row first, B G R.
	const std::vector<uint8_t> pixels = {
		3, 2, 1, 6, 5, 4,	 // bottom row: (1,2,3) (4,5,6)
		9, 8, 7, 12, 11, 10, // top row: (7,8,9) (10,11,12)
	};
	Source source( Tga( 2, 2, 24, pixels ) );
	VTGAHandler handler;
	wxImage image;
	ASSERT_TRUE( handler.LoadFile( &image, *source.stream ) );
	ASSERT_EQ( image.GetWidth(), 2 );
	ASSERT_EQ( image.GetHeight(), 2 );
	EXPECT_FALSE( image.HasAlpha() );
	// wxImage counts rows from the top, so the file's second row, stored as 9 8 7, is expected at
	// y = 0 as (7, 8, 9).
	EXPECT_EQ( At( image, 0, 0 ), ( Rgb{ 7, 8, 9 } ) );
	EXPECT_EQ( At( image, 1, 0 ), ( Rgb{ 10, 11, 12 } ) );
	EXPECT_EQ( At( image, 0, 1 ), ( Rgb{ 1, 2, 3 } ) );
	EXPECT_EQ( At( image, 1, 1 ), ( Rgb{ 4, 5, 6 } ) );
	// Found where it was: the stream is back at the file's first byte.
	EXPECT_EQ( source.stream->TellI(), 3 );
	// No toolkit image: decoded but not delivered.
	EXPECT_FALSE( handler.LoadFile( nullptr, *source.stream ) );
	// The second load starts from the position the first one restored, and has to restore it again
	// although it returns false.
	EXPECT_EQ( source.stream->TellI(), 3 );
}

TEST_F( ImageHandlers, EightBitChannelsBeyondThreeAreDroppedAndFewerLeaveBlack ) {
	struct Case {
		uint32_t channels;
		std::vector<uint8_t> pixel;
		Rgb expected;
	};
	const Case cases[] = {
		{ 4, { 10, 20, 30, 40 }, { 10, 20, 30 } },
		{ 3, { 10, 20, 30 }, { 10, 20, 30 } },
		{ 2, { 10, 20 }, { 10, 20, 0 } },
		{ 1, { 10 }, { 10, 0, 0 } },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.channels );
		VImage source;
		VSharedArray<uint8_t> bytes = AllocateImageBytes( c.pixel.size() );
		memcpy( bytes.Get(), c.pixel.data(), c.pixel.size() );
		// With one byte per channel, a 1x1 image needs exactly as many bytes as it has channels,
		// so each case passes its whole pixel and nothing more.
		source.Assign( 1, 1, c.channels, 0, VImageType::UByte, bytes, c.pixel.size() );
		wxImage image;
		ASSERT_TRUE( ConvertToWxImage( source, image ) );
		EXPECT_FALSE( image.HasAlpha() );
		EXPECT_EQ( At( image, 0, 0 ), c.expected );
	}
}

TEST_F( ImageHandlers, FloatComponentsAreToneMappedIntoBytes ) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Case {
		float in[3];
		Rgb expected;
	};
	// The expected values fit c / (1 + c) * 255 with the fraction cut off: 1 gives 127.5 and so
	// 127, 3 gives 191.25 and so 191, 254 gives 254. Infinity has to come out as 255 although inf
	// / inf would be NaN, while NaN and negative values have to come out as 0.
	const Case cases[] = {
		{ { 1.0f, 3.0f, 0.0f }, { 127, 191, 0 } },
		{ { 1e30f, inf, 254.0f }, { 255, 255, 254 } },
		{ { nan, -1.0f, -inf }, { 0, 0, 0 } },
	};
	for ( const Case &c : cases ) {
		VImage source;
		VSharedArray<uint8_t> bytes = AllocateImageBytes( sizeof( c.in ) );
		memcpy( bytes.Get(), c.in, sizeof( c.in ) );
		source.Assign( 1, 1, 3, 0, VImageType::Float, bytes, sizeof( c.in ) );
		wxImage image;
		ASSERT_TRUE( ConvertToWxImage( source, image ) );
		EXPECT_EQ( At( image, 0, 0 ), c.expected ) << c.in[0] << " " << c.in[1] << " " << c.in[2];
	}
}

TEST_F( ImageHandlers, ShortPixelBuffersAndEmptyImagesAreRefused ) {
	VImage source;
	VSharedArray<uint8_t> bytes = AllocateImageBytes( 5 );
	// Two pixels of three channels need 6 bytes; the buffer is one short.
	source.Assign( 2, 1, 3, 0, VImageType::UByte, bytes, 5 );
	wxImage image;
	// Emptied first so that the count below covers this conversion alone.
	AppTest::ClearLog();
	EXPECT_FALSE( ConvertToWxImage( source, image ) );
	EXPECT_EQ( AppTest::CountLog( AppTest::TakeLog(), "too few pixel bytes" ), 1u );
	EXPECT_FALSE( ConvertToWxImage( VImage(), image ) );
}

TEST_F( ImageHandlers, HdrLoadsThroughTheEngineReader ) {
	// Flat RGBE pixels: 64 and 192 at exponent 130 are 1.0 and 3.0.
	Source source( Hdr( 2, 1, { 64, 192, 0, 130, 0, 0, 0, 0 } ) );
	VHDRHandler handler;
	wxImage image;
	ASSERT_TRUE( handler.LoadFile( &image, *source.stream ) );
	// RGBE scales a mantissa by 2^(exponent - 136), so 64 at 130 is 64 / 64 = 1.0, which tone
	// mapping turns into 127. The second pixel, with exponent 0, is black.
	EXPECT_EQ( At( image, 0, 0 ), ( Rgb{ 127, 191, 0 } ) );
	EXPECT_EQ( At( image, 1, 0 ), ( Rgb{ 0, 0, 0 } ) );
	EXPECT_EQ( source.stream->TellI(), 3 );
}

TEST_F( ImageHandlers, BlockCompressedDdsLoadsBlack ) {
	const std::vector<uint8_t> block = { 0xFF, 0xFF, 0xFF, 0xFF, 0x55, 0x55, 0x55, 0x55 };
	Source source( Dds( 4, 4, FourCC( "DXT1" ), 0, block, false ) );
	VDDSHandler handler;
	wxImage image;
	// The load has to succeed with the right size even though the block's bytes are not turned
	// into colours: all 16 pixels are expected black.
	ASSERT_TRUE( handler.LoadFile( &image, *source.stream ) );
	ASSERT_EQ( image.GetWidth(), 4 );
	for ( int y = 0; y < 4; ++y ) {
		for ( int x = 0; x < 4; ++x ) {
			EXPECT_EQ( At( image, x, y ), ( Rgb{ 0, 0, 0 } ) );
		}
	}
}

TEST_F( ImageHandlers, RejectedFilesLogTheirFormatAndPutTheStreamBack ) {
	struct Case {
		wxImageHandler *handler;
		std::vector<uint8_t> file;
		const char *message;
	};
	VTGAHandler tga;
	VHDRHandler hdr;
	VDDSHandler dds;
	// A 4x4 image at 24 bits needs 48 pixel bytes, but only 10 follow the header.
	std::vector<uint8_t> truncated = Tga( 4, 4, 24, std::vector<uint8_t>( 10, 1 ) );
	const Case cases[] = {
		{ &tga, truncated, "Failed to load TGA file!" },
		{ &hdr, { '#', '?', 'X' }, "Failed to load RADIANCE file!" },
		{ &dds, { 'D', 'D', 'S', ' ', 1, 2 }, "Failed to load DDS file!" },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.message );
		Source source( c.file );
		wxImage image;
		AppTest::ClearLog();
		EXPECT_FALSE( c.handler->LoadFile( &image, *source.stream ) );
		const std::vector<AppTest::LogLine> log = AppTest::TakeLog();
		ASSERT_EQ( AppTest::CountLog( log, c.message ), 1u );
		// The format's message must be the last record, at level 3; other records may come before
		// it. The ASSERT above also guarantees that the log is not empty when back() is called.
		EXPECT_EQ( log.back().level, 3 );
		EXPECT_EQ( source.stream->TellI(), 3 );
	}
}

TEST_F( ImageHandlers, CanReadAnswersFromTheHeaderAndLeavesThePositionAlone ) {
	Exposed<VTGAHandler> tga;
	Exposed<VDDSHandler> dds;
	Source good( Tga( 1, 1, 24, { 1, 2, 3 } ) );
	EXPECT_TRUE( tga.DoCanRead( *good.stream ) );
	EXPECT_EQ( good.stream->TellI(), 3 );
	// Asks a second handler about the same stream, which is only meaningful because the first one
	// left it at the file's start.
	EXPECT_FALSE( dds.DoCanRead( *good.stream ) );
	EXPECT_EQ( good.stream->TellI(), 3 );

	// Nothing left to read: false, and the stream stays at its end.
	Source drained( Tga( 1, 1, 24, { 1, 2, 3 } ) );
	const wxFileOffset end = drained.stream->SeekI( 0, wxFromEnd );
	EXPECT_FALSE( tga.DoCanRead( *drained.stream ) );
	EXPECT_EQ( drained.stream->TellI(), end );
}

TEST_F( ImageHandlers, LoadingByContentPicksTheEngineHandlerFirst ) {
	const wxList &handlers = wxImage::GetHandlers();
	ASSERT_FALSE( handlers.empty() );
	EXPECT_EQ( static_cast<wxImageHandler *>( handlers.GetFirst()->GetData() )->GetType(), kBitmapTypeTGA );
	EXPECT_NE( wxImage::FindHandler( wxBITMAP_TYPE_TGA ), nullptr ); // the toolkit's stays beside ours

	// The toolkit's TGA handler would keep the alpha channel; ours drops it.
	const std::vector<uint8_t> pixels = { 3, 2, 1, 128 };
	Source source( Tga( 1, 1, 32, pixels ), 0 );
	wxImage image;
	// With wxBITMAP_TYPE_ANY, wxImage goes through its handlers in list order and loads with one
	// that recognises the content, so the place in the list decides between two TGA handlers.
	ASSERT_TRUE( image.LoadFile( *source.stream, wxBITMAP_TYPE_ANY ) );
	EXPECT_FALSE( image.HasAlpha() );
	EXPECT_EQ( At( image, 0, 0 ), ( Rgb{ 1, 2, 3 } ) );
	// The three are known by name and extension as well.
	EXPECT_NE( wxImage::FindHandler( "Radiance file" ), nullptr );
	// This overload matches extension and type together, so a handler for "dds" registered under
	// another type would not satisfy it.
	EXPECT_NE( wxImage::FindHandler( "dds", kBitmapTypeDDS ), nullptr );
}

} // namespace
} // namespace VGE
