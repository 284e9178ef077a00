// DDS: the FourCC table, level counting, row and block flips, the kept header.
#include <gtest/gtest.h>

#include "engine/image/vidds.h"
#include "image_fixtures.h"
#include "image_test_util.h"

using namespace VGE;
using namespace VGE::ImageTest;

namespace {

std::vector<uint8_t> Sequence( size_t n ) {
	std::vector<uint8_t> out( n );
	for ( size_t i = 0; i < n; ++i )
		out[i] = uint8_t( i * 13 + 1 );
	return out;
}

} // namespace

TEST( DdsReader, FourCCTable ) {
	struct Case {
		uint32_t fourCC, type, channels;
	} cases[] = {
		{ 36, 3, 4 },
		{ 110, 4, 4 },
		{ 111, 6, 1 },
		{ 112, 6, 2 },
		{ 113, 6, 4 },
		{ 114, 7, 1 },
		{ 115, 7, 2 },
		{ 116, 7, 4 },
		{ FourCC( "DXT1" ), 9, 1 },
		{ FourCC( "DXT3" ), 10, 1 },
		{ FourCC( "DXT5" ), 11, 1 },
	};
	for ( const Case &c : cases ) {
		const uint64_t size = VImage::ComputeLevelSize( 4, 4, c.channels, int32_t( c.type ) );
		VImage image;
		ASSERT_TRUE( Load( VI_LoadDDS, Dds( 4, 4, c.fourCC, 1, Sequence( size ) ), image, false ) ) << c.fourCC;
		EXPECT_EQ( image.GetComponentType(), c.type );
		EXPECT_EQ( image.GetChannels(), c.channels );
		EXPECT_EQ( image.GetLevelCount(), 1u );
		EXPECT_EQ( image.GetPixelBytes(), size );
		MemFile *m;
		VStrongRef<VFile> f = At( m, Dds( 4, 4, c.fourCC, 1, Sequence( size ) ) );
		EXPECT_TRUE( VI_CanReadDDS( f ) );
		EXPECT_EQ( m->pos, 5u );
	}
	for ( uint32_t other : { 0u, 20u, 21u, 117u, FourCC( "DXT2" ), FourCC( "DXT4" ), FourCC( "ATI2" ), FourCC( "DX10" ) } ) {
		VImage image;
		EXPECT_FALSE( Load( VI_LoadDDS, Dds( 4, 4, other, 1, Sequence( 256 ) ), image ) ) << other;
		MemFile *m;
		VStrongRef<VFile> f = At( m, Dds( 4, 4, other, 1, Sequence( 256 ) ) );
		EXPECT_FALSE( VI_CanReadDDS( f ) ) << other;
		EXPECT_EQ( m->pos, 5u );
	}
}

TEST( DdsReader, LevelCountingStopsAtOddSidesAndTheFileStaysAfterTheData ) {
	// 256 x 64 BC1 with 9 levels: 6 are kept (down to 8 x 2), 10,928 bytes.
	const std::vector<uint8_t> bytes = Dds( 256, 64, FourCC( "DXT1" ), 9, Sequence( 12000 ) );
	MemFile *m;
	VStrongRef<VFile> f = At( m, bytes );
	VImage image;
	ASSERT_TRUE( VI_LoadDDS( f, &image ) );
	EXPECT_EQ( image.GetLevelCount(), 6u );
	EXPECT_EQ( image.GetPixelBytes(), 10928u );
	EXPECT_EQ( image.GetWidth(), 256u );
	EXPECT_EQ( image.GetHeight(), 64u );
	EXPECT_EQ( m->pos, 5u + 128u + 10928u );
	EXPECT_EQ( image.GetLevelOffset( 5 ), 10912u );

	// 5 x 5 BC3 with 3 levels: 5 x 5 and 2 x 2.
	ASSERT_TRUE( Load( VI_LoadDDS, Dds( 5, 5, FourCC( "DXT5" ), 3, Sequence( 200 ) ), image, false ) );
	EXPECT_EQ( image.GetLevelCount(), 2u );
	EXPECT_EQ( image.GetPixelBytes(), 80u );

	// Without the mip-count flag the count is ignored: one level.
	ASSERT_TRUE( Load( VI_LoadDDS, Dds( 8, 8, FourCC( "DXT1" ), 4, Sequence( 200 ), false ), image, false ) );
	EXPECT_EQ( image.GetLevelCount(), 1u );

	// A chain the file does not hold, and a flagged count of 0, are refused.
	VImage untouched;
	EXPECT_FALSE( Load( VI_LoadDDS, Dds( 256, 64, FourCC( "DXT1" ), 9, Sequence( 10927 ) ), untouched ) );
	EXPECT_FALSE( Load( VI_LoadDDS, Dds( 8, 8, FourCC( "DXT1" ), 0, Sequence( 200 ) ), untouched ) );
	EXPECT_FALSE( Load( VI_LoadDDS, Dds( 0, 8, FourCC( "DXT1" ), 1, Sequence( 200 ) ), untouched ) );
	EXPECT_FALSE( Load( VI_LoadDDS, Dds( 0xFFFFFFFF, 0xFFFFFFFF, 116, 1, Sequence( 200 ) ), untouched ) );
}

TEST( DdsReader, HeaderChecksAndTheKeptHeader ) {
	VImage image;
	EXPECT_FALSE( Load( VI_LoadDDS, Dds( 4, 4, FourCC( "DXT1" ), 1, Sequence( 8 ), true, 123 ), image ) );
	EXPECT_FALSE( Load( VI_LoadDDS, Dds( 4, 4, FourCC( "DXT1" ), 1, Sequence( 8 ), true, 124, 24 ), image ) );
	EXPECT_FALSE( Load( VI_LoadDDS, Dds( 4, 4, FourCC( "DXT1" ), 1, Sequence( 8 ), true, 124, 32, 0x40 ), image ) );
	std::vector<uint8_t> magic = Dds( 4, 4, FourCC( "DXT1" ), 1, Sequence( 8 ) );
	magic[3] = 'X';
	EXPECT_FALSE( Load( VI_LoadDDS, magic, image ) );
	EXPECT_FALSE( Load( VI_LoadDDS, std::vector<uint8_t>( magic.begin(), magic.begin() + 60 ), image ) );

	ASSERT_TRUE( Load( VI_LoadDDS, Dds( 4, 4, FourCC( "DXT1" ), 1, Sequence( 8 ) ), image, false ) );
	VSharedArray<uint8_t> header = image.GetFormatHeader();
	ASSERT_FALSE( header.IsEmpty() );
	EXPECT_EQ( header.Get()[0], 124 );
	EXPECT_EQ( std::memcmp( header.Get() + 80, "DXT1", 4 ), 0 );
	for ( int i = 124; i < 144; ++i )
		EXPECT_EQ( header.Get()[i], 0 ) << i;
}

TEST( DdsReader, UncompressedRowsAreTurnedAround ) {
	// 1 x 3 R32F: three rows of 4 bytes, per level.
	const std::vector<uint8_t> data = { 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3 };
	VImage image;
	ASSERT_TRUE( Load( VI_LoadDDS, Dds( 1, 3, 114, 1, data ), image, false ) );
	EXPECT_EQ( Bytes( image ), ( std::vector<uint8_t>{ 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1 } ) );
}

TEST( DdsReader, BlocksAreTurnedUpsideDown ) {
	// BC1 4 x 8: two block rows swapped, each block's four index rows reversed.
	const std::vector<uint8_t> bc1 = { 0, 1, 2, 3, 10, 11, 12, 13, 4, 5, 6, 7, 20, 21, 22, 23 };
	VImage image;
	ASSERT_TRUE( Load( VI_LoadDDS, Dds( 4, 8, FourCC( "DXT1" ), 1, bc1 ), image, false ) );
	EXPECT_EQ( Bytes( image ), ( std::vector<uint8_t>{ 4, 5, 6, 7, 23, 22, 21, 20, 0, 1, 2, 3, 13, 12, 11, 10 } ) );

	// BC2: two-byte alpha rows and one-byte colour rows reversed.
	std::vector<uint8_t> bc2 = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 10, 11, 12, 13 };
	ASSERT_TRUE( Load( VI_LoadDDS, Dds( 4, 4, FourCC( "DXT3" ), 1, bc2 ), image, false ) );
	EXPECT_EQ( Bytes( image ), ( std::vector<uint8_t>{ 7, 8, 5, 6, 3, 4, 1, 2, 9, 9, 9, 9, 13, 12, 11, 10 } ) );

	// BC3: four 12-bit rows of alpha indices, row 0 in the low bits of bytes 2-4.
	auto bc3 = []( uint64_t rows[4] ) {
		uint64_t bits = rows[0] | rows[1] << 12 | rows[2] << 24 | rows[3] << 36;
		std::vector<uint8_t> block = { 0xF0, 0x0F };
		for ( int i = 0; i < 6; ++i )
			block.push_back( uint8_t( bits >> ( 8 * i ) ) );
		for ( uint8_t b : { 4, 4, 4, 4, 10, 11, 12, 13 } )
			block.push_back( b );
		return block;
	};
	uint64_t rows[4] = { 0xABC, 0xDEF, 0x123, 0x456 };
	uint64_t flipped[4] = { 0x456, 0x123, 0xDEF, 0xABC };
	ASSERT_TRUE( Load( VI_LoadDDS, Dds( 4, 4, FourCC( "DXT5" ), 1, bc3( rows ) ), image, false ) );
	std::vector<uint8_t> expected = bc3( flipped );
	std::reverse( expected.begin() + 12, expected.end() );
	EXPECT_EQ( Bytes( image ), expected );
}

TEST( DdsReader, PartialLastBlockRowFlipsOnlyItsValidRows ) {
	// 4 x 2 BC1: one block row holding two picture rows; only those two change places.
	VImage image;
	ASSERT_TRUE( Load( VI_LoadDDS, Dds( 4, 2, FourCC( "DXT1" ), 1, { 0, 1, 2, 3, 10, 11, 12, 13 } ), image, false ) );
	EXPECT_EQ( Bytes( image ), ( std::vector<uint8_t>{ 0, 1, 2, 3, 11, 10, 12, 13 } ) );

	// 4 x 6 BC1: the full block row is flipped whole, the partial one (now first) over 2 rows.
	ASSERT_TRUE( Load( VI_LoadDDS, Dds( 4, 6, FourCC( "DXT1" ), 1, { 0, 0, 0, 0, 1, 2, 3, 4, 9, 9, 9, 9, 5, 6, 7, 8 } ), image, false ) );
	EXPECT_EQ( Bytes( image ), ( std::vector<uint8_t>{ 9, 9, 9, 9, 6, 5, 7, 8, 0, 0, 0, 0, 4, 3, 2, 1 } ) );

	// The same rule inside BC2 and BC3 blocks: 3 valid rows.
	uint8_t bc2[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 10, 11, 12, 13 };
	VI_FlipDXT3Block( bc2, 3 );
	EXPECT_EQ( std::vector<uint8_t>( bc2, bc2 + 16 ), ( std::vector<uint8_t>{ 5, 6, 3, 4, 1, 2, 7, 8, 0, 0, 0, 0, 12, 11, 10, 13 } ) );
	uint8_t bc3[16] = { 0, 0 };
	const uint64_t bits = 0xABCull | 0xDEFull << 12 | 0x123ull << 24 | 0x456ull << 36;
	for ( int i = 0; i < 6; ++i )
		bc3[2 + i] = uint8_t( bits >> ( 8 * i ) );
	VI_FlipDXT5Block( bc3, 3 );
	uint64_t out = 0;
	for ( int i = 0; i < 6; ++i )
		out |= uint64_t( bc3[2 + i] ) << ( 8 * i );
	EXPECT_EQ( out, 0x123ull | 0xDEFull << 12 | 0xABCull << 24 | 0x456ull << 36 );
}
