// Headers that ask for the most their fields can say, in files of a few dozen bytes: every
// reader must refuse them with one level-3 record, quickly, without asking for memory the file
// cannot justify. Each case runs in a child process whose address space is limited, so that a
// reader that does try a huge allocation fails there instead of taking the machine's memory.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "engine/image/vibmp.h"
#include "engine/image/vidds.h"
#include "engine/image/vihdr.h"
#include "engine/image/vijpg.h"
#include "engine/image/vipng.h"
#include "engine/image/vitga.h"
#include "image_fixtures.h"
#include "image_test_util.h"
#include "vcore_files/log_capture.h"

using namespace VGE;
using namespace VGE::ImageTest;

namespace {

#if defined( __SANITIZE_ADDRESS__ ) || defined( __SANITIZE_THREAD__ )
// clang-format off
constexpr bool kCanLimitAddressSpace = false;  // the sanitizers reserve terabytes of shadow memory
// clang-format on
#else
constexpr bool kCanLimitAddressSpace = true;
#endif
constexpr uint64_t kAddressSpaceLimit = 512ull << 20;
constexpr uint64_t kPeakGrowthLimit = 64ull << 20;
constexpr double kSecondsLimit = 1.0;

using Reader = bool ( * )( const VStrongRef<VFile> &, VImage * );

struct Case {
	const char *what;
	Reader reader;
	std::vector<uint8_t> bytes;
};

// A field of the process's status file in bytes ("VmSize", "VmPeak").
uint64_t StatusBytes( const char *field ) {
	std::ifstream in( "/proc/self/status" );
	std::string line;
	const std::string key = std::string( field ) + ":";
	while ( std::getline( in, line ) ) {
		if ( line.rfind( key, 0 ) == 0 )
			return std::stoull( line.substr( key.size() ) ) * 1024;
	}
	return 0;
}

void PutBE32( std::vector<uint8_t> &out, uint32_t v ) {
	for ( int i = 3; i >= 0; --i )
		out.push_back( uint8_t( v >> ( 8 * i ) ) );
}

// A PNG chunk whose length field says length, with the data given (usually far less).
void PutChunk( std::vector<uint8_t> &out, const char *type, uint32_t length, const std::vector<uint8_t> &data ) {
	PutBE32( out, length );
	std::vector<uint8_t> typed( type, type + 4 );
	typed.insert( typed.end(), data.begin(), data.end() );
	out.insert( out.end(), typed.begin(), typed.end() );
	if ( length == data.size() )
		PutBE32( out, uint32_t( crc32( 0, typed.data(), uInt( typed.size() ) ) ) );
}

std::vector<uint8_t> PngStart( uint32_t w, uint32_t h, uint8_t depth, uint8_t colourType ) {
	std::vector<uint8_t> out = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
	std::vector<uint8_t> ihdr;
	PutBE32( ihdr, w );
	PutBE32( ihdr, h );
	ihdr.insert( ihdr.end(), { depth, colourType, 0, 0, 0 } );
	PutChunk( out, "IHDR", 13, ihdr );
	return out;
}

// The start of a JPEG file and one marker segment whose length field says length.
std::vector<uint8_t> JpegWithMarker( uint8_t marker, uint32_t length ) {
	return { 0xFF, 0xD8, 0xFF, marker, uint8_t( length >> 8 ), uint8_t( length ), 1, 2, 3, 4 };
}

// A small JPEG whose frame header says width x height.
std::vector<uint8_t> JpegSized( uint16_t w, uint16_t h ) {
	auto bytes = WriteJpeg( 8, 8, 3, std::vector<uint8_t>( 8 * 8 * 3, 50 ) );
	for ( size_t i = 0; i + 8 < bytes.size(); ++i ) {
		if ( bytes[i] == 0xFF && bytes[i + 1] == 0xC0 ) {
			bytes[i + 5] = uint8_t( h >> 8 ), bytes[i + 6] = uint8_t( h ), bytes[i + 7] = uint8_t( w >> 8 ), bytes[i + 8] = uint8_t( w );
			break;
		}
	}
	return bytes;
}

std::vector<Case> Cases() {
	const uint32_t kMax32 = 0xFFFFFFFF;
	std::vector<Case> cases = {
      {"HDR sides at their maxima", VI_LoadHDR, Hdr(0x7FFFFFFF, 0x7FFFFFFF, {1, 2, 3, 4})},
      {"HDR rows the file cannot hold", VI_LoadHDR, Hdr(1000, 5000, {1, 2, 3, 4})},
      {"TGA sides at their maxima", VI_LoadTGA, Tga(65535, 65535, 32, {1, 2, 3, 4})},
      {"TGA rows the file cannot hold", VI_LoadTGA, Tga(4000, 4000, 24, {1, 2, 3})},
      {"TGA image ID at its maximum length", VI_LoadTGA, [] { auto b = Tga(4, 4, 24, {1, 2, 3}); b[0] = 255; return b; }()},
      {"BMP sides at their maxima", VI_LoadBMP, Bmp(0x7FFFFFFF, 0x7FFFFFFF, 32, {1, 2, 3, 4})},
      {"BMP rows the file cannot hold", VI_LoadBMP, Bmp(4000, 4000, 24, {1, 2, 3})},
      // The level size of these wrapped to 0 in 64 bits; the flip then wrote past a 1-byte buffer.
      {"DDS DXT5 sides and mip count at their maxima", VI_LoadDDS, Dds(kMax32, kMax32, FourCC("DXT5"), kMax32, {})},
      {"DDS DXT3 sides and mip count at their maxima", VI_LoadDDS, Dds(kMax32, kMax32, FourCC("DXT3"), kMax32, {})},
      {"DDS four 16-bit floats at 2^31 x 2^28", VI_LoadDDS, Dds(0x80000000, 0x10000000, 113, 1, {})},
      {"DDS four 32-bit floats, sides at their maxima", VI_LoadDDS, Dds(kMax32, kMax32, 116, kMax32, {})},
      {"DDS chain past the image limit", VI_LoadDDS, Dds(16384, 16384, FourCC("DXT5"), 15, {1, 2, 3})},
      {"DDS chain the file cannot hold", VI_LoadDDS, Dds(4096, 4096, FourCC("DXT1"), 13, {1, 2, 3})},
      {"JPEG sides at their maxima", VI_LoadJPG, JpegSized(65535, 65535)},
      // Under the image limit, but libjpeg would decode 75 million pixels out of nothing.
      {"JPEG picture far past what the file's bytes can code", VI_LoadJPG, JpegSized(6416, 11664)},
      {"JPEG comment at its maximum length", VI_LoadJPG, JpegWithMarker(0xFE, 65535)},
      {"JPEG application marker at its maximum length", VI_LoadJPG, JpegWithMarker(0xE1, 65535)},
  };
	// The text chunk's length field asked libpng for 2 GB before the reader could refuse the file.
	std::vector<uint8_t> text = PngStart( 8, 8, 8, 0 );
	PutChunk( text, "tEXt", 2000000000, { 'T', 'i', 't', 'l' } );
	cases.push_back( { "PNG text chunk of 2,000,000,000 bytes", VI_LoadPNG, text } );
	std::vector<uint8_t> sides = PngStart( 1000000, 1000000, 16, 6 );
	PutChunk( sides, "IDAT", 2, { 0x78, 0x9C } );
	cases.push_back( { "PNG sides at libpng's limits", VI_LoadPNG, sides } );
	cases.push_back( { "PNG sides past libpng's limits", VI_LoadPNG, PngStart( 0x7FFFFFFF, 0x7FFFFFFF, 8, 2 ) } );
	for ( const char *type : { "PLTE", "tRNS", "iCCP", "zTXt", "iTXt", "IDAT", "abCd" } ) {
		std::vector<uint8_t> bytes = PngStart( 8, 8, 8, 3 );
		if ( std::string( type ) == "tRNS" || std::string( type ) == "IDAT" )
			PutChunk( bytes, "PLTE", 6, { 0, 0, 0, 255, 255, 255 } );
		PutChunk( bytes, type, 0x7FFFFFFF, { 1, 2, 3, 4 } );
		cases.push_back( { type, VI_LoadPNG, bytes } );
	}
	return cases;
}

// In the child: runs the reader and returns what went wrong, or an empty text.
std::string RunLimited( const Case &c, const std::string &logFolder ) {
	StartCore();
	FilesTest::LogCapture capture;
	GetLogManager()->SetFolder( VString( ( logFolder + "/" ).c_str() ) );
	GetLogManager()->SetConsoleEcho( false );
	GetLogManager()->OpenThreadLog( nullptr );
	GetLogManager()->AddRedirect( &capture );
	FilesTest::MemFile *m;
	VStrongRef<VFile> f = FilesTest::Mem( m, c.bytes );
	VImage image;

	// A process that already takes most of the limit runs under an emulator that reserves the
	// guest's whole address space (qemu-i386); the growth of its peak is still measured.
	if ( kCanLimitAddressSpace && StatusBytes( "VmSize" ) + kPeakGrowthLimit <= kAddressSpaceLimit ) {
		const rlimit limit{ kAddressSpaceLimit, kAddressSpaceLimit };
		if ( setrlimit( RLIMIT_AS, &limit ) != 0 )
			return "setrlimit failed";
	}
	const uint64_t peakBefore = StatusBytes( "VmPeak" );
	errno = 0;
	const auto start = std::chrono::steady_clock::now();
	const bool ok = c.reader( f, &image );
	const double seconds = std::chrono::duration<double>( std::chrono::steady_clock::now() - start ).count();
	const bool allocationFailed = errno == ENOMEM;
	const uint64_t growth = StatusBytes( "VmPeak" ) - peakBefore;

	std::string problems;
	if ( ok )
		problems += " the reader accepted the file;";
	if ( seconds > kSecondsLimit )
		problems += " it took " + std::to_string( seconds ) + " s;";
	if ( allocationFailed )
		problems += " it asked for more memory than the limit;";
	if ( growth > kPeakGrowthLimit )
		problems += " its address space grew by " + std::to_string( growth >> 20 ) + " MiB;";
	if ( m->pos != 0 && c.reader != VI_LoadDDS )
		problems += " the file was not put back;";
	size_t errors = 0;
	std::string records;
	for ( const auto &[level, text] : capture.Take() ) {
		errors += level == 3;
		records += "\n  [" + std::to_string( level ) + "] " + text;
	}
	if ( errors != 1 )
		problems += " " + std::to_string( errors ) + " level-3 records:" + records;
	GetLogManager()->RemoveRedirect( &capture );
	return problems;
}

} // namespace

TEST( HostileHeaders, EveryReaderRefusesHugeHeadersOfTinyFilesWithinLimits ) {
	FilesTest::TempDir logs;
	for ( const Case &c : Cases() ) {
		SCOPED_TRACE( c.what );
		ASSERT_LT( c.bytes.size(), 1024u ) << "a tiny file";
		int channel[2];
		ASSERT_EQ( pipe( channel ), 0 );
		std::fflush( nullptr );
		const pid_t child = fork();
		ASSERT_GE( child, 0 );
		if ( child == 0 ) {
			close( channel[0] );
			alarm( 20 ); // a reader that hangs ends the child rather than the test run
			const std::string problems = RunLimited( c, logs.Root() );
			const ssize_t written = write( channel[1], problems.data(), problems.size() );
			_exit( written == ssize_t( problems.size() ) ? 0 : 1 );
		}
		close( channel[1] );
		std::string problems;
		char buffer[512];
		for ( ssize_t n; ( n = read( channel[0], buffer, sizeof( buffer ) ) ) > 0; )
			problems.append( buffer, size_t( n ) );
		close( channel[0] );
		int status = 0;
		ASSERT_EQ( waitpid( child, &status, 0 ), child );
		EXPECT_TRUE( WIFEXITED( status ) && WEXITSTATUS( status ) == 0 )
			<< "the child ended " << ( WIFSIGNALED( status ) ? "by signal " + std::to_string( WTERMSIG( status ) ) : "with a failure" );
		EXPECT_EQ( problems, "" );
	}
}
