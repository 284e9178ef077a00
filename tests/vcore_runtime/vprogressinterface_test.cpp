// The progress record shared by a long operation and its dialog, and the string hash's CRC-64
// used over raw bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "vcore/strings/vstring.h"
#include "vcore/tasks/vprogressinterface.h"

namespace VGE {
namespace {

TEST( ProgressInterface, FractionsAreClampedAndTheTextIsKept ) {
	VProgressInterface progress;
	EXPECT_FALSE( progress.IsCancelRequested() );
	EXPECT_FALSE( progress.IsDeterminate() );
	struct Case {
		float in, out;
	};
	for ( const Case c : { Case{ 0.25f, 0.25f }, Case{ -1.0f, 0.0f }, Case{ 7.0f, 1.0f }, Case{ std::nanf( "" ), 0.0f } } ) {
		progress.SetFraction( c.in );
		EXPECT_EQ( progress.GetFraction(), c.out ) << c.in;
		progress.SetSecondFraction( c.in );
		EXPECT_EQ( progress.GetSecondFraction(), c.out ) << c.in;
	}
	progress.SetFraction( uint64_t( 3 ), uint64_t( 4 ) );
	EXPECT_EQ( progress.GetFraction(), 0.75f );
	progress.SetFraction( uint64_t( 3 ), uint64_t( 0 ) );
	EXPECT_EQ( progress.GetFraction(), 0.0f );
	progress.SetText( VString( "Welding" ) );
	EXPECT_EQ( progress.GetText(), VString( "Welding" ) );
}

// The dialog's thread cancels while the operation's thread polls (clean under the thread sanitizer).
TEST( ProgressInterface, ACancelFromAnotherThreadIsSeen ) {
	VProgressInterface progress;
	std::atomic<bool> started{ false };
	std::thread operation( [&] {
		progress.SetDeterminate( true );
		started = true;
		for ( uint64_t i = 0; !progress.IsCancelRequested(); ++i ) {
			progress.SetFraction( i % 100, uint64_t( 100 ) );
			progress.SetText( VString( "step" ) );
		}
		progress.SetDeterminate( false );
	} );
	while ( !started ) {
		std::this_thread::yield();
	}
	progress.GetText();
	progress.RequestCancel();
	operation.join();
	EXPECT_TRUE( progress.IsCancelRequested() );
	EXPECT_FALSE( progress.IsDeterminate() );
}

// Fed the string's length bytes and units, the raw-byte CRC gives the string's own hash; fed in
// pieces it gives the same as in one run.
TEST( Crc64, RawBytesContinueTheStringHash ) {
	const VString text( "Skeleton/Hip" );
	const uint32_t length = text.GetLength();
	uint64_t crc = VString::Crc64Update( 0, &length, 4 );
	crc = VString::Crc64Update( crc, text.GetData(), length * 2 );
	EXPECT_EQ( ~crc, text.GetHash() );
	const uint8_t bytes[40] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
		30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40 };
	for ( size_t split = 0; split <= sizeof( bytes ); ++split ) {
		EXPECT_EQ( VString::Crc64Update( VString::Crc64Update( 0, bytes, split ), bytes + split, sizeof( bytes ) - split ),
			VString::Crc64Update( 0, bytes, sizeof( bytes ) ) )
			<< split;
	}
	EXPECT_EQ( VString::Crc64Update( 0, bytes, 0 ), 0u );
	EXPECT_EQ( VString::Crc64( bytes, sizeof( bytes ) ), ~VString::Crc64Update( 0, bytes, sizeof( bytes ) ) );
}

} // namespace
} // namespace VGE
