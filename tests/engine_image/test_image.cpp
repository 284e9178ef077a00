// The image type: level sizes, the red-blue swap, the RGB initialiser and the level offsets.
#include <gtest/gtest.h>

#include "engine/image/vimage.h"
#include "image_test_util.h"

using namespace VGE;
using namespace VGE::ImageTest;

// Formats 9 to 11 are sized in 4 x 4 blocks, 8 bytes each for 9 and 16 for 10 and 11. Sides round
// up and count as at least one block: 5 x 5 in type 10 is 2 x 2 blocks, 64 bytes, and 0 x 0 in
// type 9 is still 8. The others multiply sides, channels and component bits, so 16 one-bit pixels
// take 2 bytes. Types outside 1 to 11 give 0.
TEST( ImageType, ComputeLevelSizeTable ) {
	struct Case {
		uint32_t w, h, c;
		int32_t type;
		uint64_t bytes;
	} cases[] = {
		{ 256, 256, 1, 9, 32768 },
		{ 2, 2, 1, 9, 8 },
		{ 1, 1, 1, 11, 16 },
		{ 8, 2, 1, 9, 16 },
		{ 5, 5, 1, 10, 64 },
		{ 0, 0, 1, 9, 8 },
		{ 4, 4, 1, 11, 16 },
		{ 640, 480, 3, 2, 921600 },
		{ 640, 1, 3, 7, 7680 },
		{ 3, 5, 4, 3, 120 },
		{ 3, 5, 4, 4, 120 },
		{ 2, 2, 1, 6, 8 },
		{ 2, 2, 2, 5, 32 },
		{ 2, 2, 1, 8, 32 },
		{ 16, 1, 1, 1, 2 },
		{ 640, 480, 3, 0, 0 },
		{ 640, 480, 3, 12, 0 },
		{ 640, 480, 3, -1, 0 },
		// 64-bit arithmetic: no wrap at 4 GiB
		{ 65536, 65536, 4, 7, 65536ull * 65536 * 16 },
		{ 0xFFFFFFFF, 0xFFFFFFFF, 1, 9, 0x40000000ull * 0x40000000ull * 8 },
		// past 64 bits the size saturates instead of wrapping to a small number
		{ 0xFFFFFFFF, 0xFFFFFFFF, 1, 10, UINT64_MAX },
		{ 0xFFFFFFFF, 0xFFFFFFFF, 1, 11, UINT64_MAX },
		{ 0x80000000, 0x10000000, 4, 6, UINT64_MAX },
		{ 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 1, UINT64_MAX },
		{ 0x80000000, 0x10000000, 0, 6, 0 },
	};
	// The saturating type 6 row would be 2^62 bytes, which fits, but its bit count is 2^65, so the
	// limit applies to bits. With zero channels the same sides must give 0.
	for ( const Case &c : cases ) {
		EXPECT_EQ( VImage::ComputeLevelSize( c.w, c.h, c.c, c.type ), c.bytes ) << c.w << "x" << c.h << "x" << c.c << " type " << c.type;
	}
	// Indexed by component type. The block formats 9 to 11 report 0 because they have no size per
	// component.
	const uint32_t bits[] = { 0, 1, 8, 16, 16, 32, 16, 32, 64, 0, 0, 0, 0 };
	for ( uint32_t t = 0; t < 13; ++t )
		EXPECT_EQ( VImage::GetComponentBits( t ), bits[t] ) << t;
}

TEST( ImageType, SwapRedBlue ) {
	VImage grey;
	grey.Assign( 2, 1, 1, 0, VImageType::UByte, VSharedArray<uint8_t>::Adopt( new uint8_t[2]{ 1, 2 } ), 2 );
	grey.SwapRedBlue();
	EXPECT_EQ( Bytes( grey ), ( std::vector<uint8_t>{ 1, 2 } ) );

	VImage rgba;
	rgba.Assign( 2, 1, 4, 0, VImageType::UByte, VSharedArray<uint8_t>::Adopt( new uint8_t[8]{ 1, 2, 3, 4, 5, 6, 7, 8 } ), 8 );
	rgba.SwapRedBlue();
	EXPECT_EQ( Bytes( rgba ), ( std::vector<uint8_t>{ 3, 2, 1, 4, 7, 6, 5, 8 } ) );

	// 16-bit components move as wholes.
	VImage wide;
	wide.Assign( 1, 1, 3, 0, VImageType::UShort, VSharedArray<uint8_t>::Adopt( new uint8_t[6]{ 1, 2, 3, 4, 5, 6 } ), 6 );
	wide.SwapRedBlue();
	EXPECT_EQ( Bytes( wide ), ( std::vector<uint8_t>{ 5, 6, 3, 4, 1, 2 } ) );

	// With no pixel buffer the swap must return without touching memory.
	VImage empty;
	empty.SwapRedBlue();
	EXPECT_TRUE( empty.GetPixels().IsEmpty() );
}

TEST( ImageType, InitRGB8 ) {
	VImage image;
	EXPECT_EQ( image.GetComponentType(), 0u );
	EXPECT_TRUE( image.GetPixels().IsEmpty() );
	ASSERT_TRUE( image.InitRGB8( 0, 0 ) );
	EXPECT_EQ( image.GetChannels(), 3u );
	EXPECT_EQ( image.GetComponentType(), uint32_t( VImageType::UByte ) );

	// 7 x 3 x 3 = 63, so rows are packed without padding.
	ASSERT_TRUE( image.InitRGB8( 7, 3 ) );
	EXPECT_EQ( image.GetPixelBytes(), 63u );
	EXPECT_EQ( image.GetLevelCount(), 0u );

	// 0x10000000 bytes or more is never allocated; the numbers are stored all the same.
	EXPECT_FALSE( image.InitRGB8( 16384, 5462 ) );
	// 16384 x 5462 x 3 is 268,468,224, just over 0x10000000 (268,435,456); a height of 5461 would
	// stay under.
	EXPECT_EQ( image.GetWidth(), 16384u );
	EXPECT_EQ( image.GetHeight(), 5462u );
	// The 63 bytes of the earlier 7 x 3 call are gone too, so after a failure the sides describe
	// pixels that do not exist.
	EXPECT_TRUE( image.GetPixels().IsEmpty() );
}

TEST( ImageType, BuffersAreSharedAndLevelOffsetsHalve ) {
	VImage image;
	// Each level halves both sides: 64 x 16 blocks of 8 bytes, then 32 x 8, then 16 x 4.
	image.Assign( 256, 64, 1, 3, VImageType::BC1, VSharedArray<uint8_t>::Allocate( 8192 + 2048 + 512 ), 8192 + 2048 + 512,
		VSharedArray<uint8_t>::Allocate( 144 ) );
	EXPECT_EQ( image.GetLevelOffset( 0 ), 0u );
	EXPECT_EQ( image.GetLevelOffset( 1 ), 8192u );
	EXPECT_EQ( image.GetLevelOffset( 2 ), 8192u + 2048u );
	EXPECT_EQ( VImage::ComputeChainSize( 256, 64, 1, VImageType::BC1, 3 ), 8192u + 2048u + 512u );
	// A chain whose sum passes 64 bits stays at the largest value.
	EXPECT_EQ( VImage::ComputeChainSize( 0xFFFFFFFF, 0xFFFFFFFF, 4, VImageType::Float, 2 ), UINT64_MAX );
	// Level 0 alone is 2^66 bytes, so adding later levels must not wrap the saturated sum.
	EXPECT_EQ( VImage::ComputeChainSize( 0x80000000, 0x80000000, 4, VImageType::Float, 3 ), UINT64_MAX );
	VSharedArray<uint8_t> kept = image.GetPixels();
	VSharedArray<uint8_t> header = image.GetFormatHeader();
	EXPECT_TRUE( kept.IsShared() );
	// Clear drops the image's references, leaving kept and header as sole owners.
	image.Clear();
	EXPECT_FALSE( kept.IsEmpty() ); // a reader of the pixels keeps them alive
	EXPECT_FALSE( kept.IsShared() );
	EXPECT_FALSE( header.IsShared() );
	EXPECT_EQ( image.GetWidth(), 0u );
}
