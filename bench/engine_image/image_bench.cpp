// Decoding 2048 x 2048 pictures. Each iteration times the engine's reader and a baseline on the
// same file, alternately, so that both see the same cache state; the ratio is baseline time
// over reader time (1.0: as fast as the baseline). Times are the thread's CPU time.
//   PNG, JPEG: against a plain libpng / libjpeg decode of the file into memory.
//   TGA, DDS (BC1 and 4 x 16-bit float), HDR: against reading the file's bytes (MB/s).
#include <benchmark/benchmark.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "engine/image/vidds.h"
#include "engine/image/vihdr.h"
#include "engine/image/vijpg.h"
#include "engine/image/vipng.h"
#include "engine/image/vitga.h"
#include "engine_image/image_fixtures.h"
#include "vcore_files/files_test_util.h"

using namespace VGE;
using namespace VGE::ImageTest;

namespace {

constexpr uint32_t kSide = 2048;

// A picture with smooth areas and detail, so that neither codec meets a trivial case.
uint8_t Sample( uint32_t x, uint32_t y, uint32_t c ) {
	const double v = 127.5 + 60 * std::sin( x * 0.013 + c ) * std::cos( y * 0.021 ) + 60 * std::sin( ( x + y ) * 0.003 * ( c + 1 ) );
	return uint8_t( int( v ) ^ ( ( x * 7 + y * 13 ) & 7 ) );
}

struct Files {
	FilesTest::TempDir dir;
	std::string png, jpg, tga, bc1, rgba16f, hdr;
	Files() {
		std::vector<uint8_t> rgb( size_t( kSide ) * kSide * 3 );
		for ( uint32_t y = 0; y < kSide; ++y )
			for ( uint32_t x = 0; x < kSide; ++x )
				for ( uint32_t c = 0; c < 3; ++c )
					rgb[( size_t( y ) * kSide + x ) * 3 + c] = Sample( x, y, c );
		png = dir.Path( "bench.png" );
		FilesTest::WriteAll( png, WritePng( Png( kSide, kSide, PNG_COLOR_TYPE_RGB, 8 ), rgb ) );
		jpg = dir.Path( "bench.jpg" );
		FilesTest::WriteAll( jpg, WriteJpeg( kSide, kSide, 3, rgb, 90 ) );
		tga = dir.Path( "bench.tga" );
		FilesTest::WriteAll( tga, Tga( kSide, kSide, 24, rgb ) );
		std::vector<uint8_t> blocks( size_t( kSide / 4 ) * ( kSide / 4 ) * 8 );
		for ( size_t i = 0; i < blocks.size(); ++i )
			blocks[i] = uint8_t( i * 2654435761u >> 13 );
		bc1 = dir.Path( "bench_bc1.dds" );
		FilesTest::WriteAll( bc1, Dds( kSide, kSide, FourCC( "DXT1" ), 1, blocks ) );
		std::vector<uint8_t> halves( size_t( kSide ) * kSide * 8 );
		for ( size_t i = 0; i < halves.size(); ++i )
			halves[i] = uint8_t( i * 31 >> 3 );
		rgba16f = dir.Path( "bench_rgba16f.dds" );
		FilesTest::WriteAll( rgba16f, Dds( kSide, kSide, 113, 1, halves ) );
		std::vector<uint8_t> scanlines;
		std::vector<uint8_t> line( size_t( kSide ) * 4 );
		for ( uint32_t y = 0; y < kSide; ++y ) {
			for ( uint32_t x = 0; x < kSide; ++x ) {
				for ( uint32_t c = 0; c < 3; ++c )
					line[x * 4 + c] = uint8_t( 128 | Sample( x, y, c ) >> 1 );
				line[x * 4 + 3] = uint8_t( 120 + ( x >> 9 ) );
			}
			PutRleScanline( scanlines, line );
		}
		hdr = dir.Path( "bench.hdr" );
		FilesTest::WriteAll( hdr, Hdr( kSide, kSide, scanlines ) );
	}
};

const Files &GetFiles() {
	static const Files files;
	return files;
}

// The calling thread's CPU time (user and system), so that other work on a busy machine does
// not land in one side of a ratio.
double ThreadSeconds() {
	timespec t;
	clock_gettime( CLOCK_THREAD_CPUTIME_ID, &t );
	return double( t.tv_sec ) + double( t.tv_nsec ) * 1e-9;
}

double Seconds( const std::function<void()> &work ) {
	const double t0 = ThreadSeconds();
	work();
	return ThreadSeconds() - t0;
}

void EngineRead( const std::string &path, bool ( *reader )( const VStrongRef<VFile> &, VImage * ) ) {
	VStrongRef<VFile> file = FilesTest::OpenFile( VString::FromUtf8( path.c_str() ), VFileFlag::Read );
	VImage image;
	if ( !file || !reader( file, &image ) )
		std::abort();
	benchmark::DoNotOptimize( image.GetPixels().Get() );
}

void PlainBytes( const std::string &path ) {
	FILE *f = std::fopen( path.c_str(), "rb" );
	std::fseek( f, 0, SEEK_END );
	std::vector<uint8_t> bytes( size_t( std::ftell( f ) ) );
	std::fseek( f, 0, SEEK_SET );
	if ( std::fread( bytes.data(), 1, bytes.size(), f ) != bytes.size() )
		std::abort();
	std::fclose( f );
	benchmark::DoNotOptimize( bytes.data() );
}

// libpng from a stdio file, expanded to the same RGBA rows the engine keeps.
void PlainPng( const std::string &path ) {
	FILE *f = std::fopen( path.c_str(), "rb" );
	png_structp png = png_create_read_struct( PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr );
	png_infop info = png_create_info_struct( png );
	if ( setjmp( png_jmpbuf( png ) ) )
		std::abort();
	png_init_io( png, f );
	png_read_info( png, info );
	png_set_filler( png, 0xFF, PNG_FILLER_AFTER );
	png_read_update_info( png, info );
	const size_t rowBytes = png_get_rowbytes( png, info );
	const uint32_t h = png_get_image_height( png, info );
	std::vector<uint8_t> pixels( rowBytes * h );
	std::vector<png_bytep> rows( h );
	for ( uint32_t y = 0; y < h; ++y )
		rows[y] = pixels.data() + rowBytes * y;
	png_read_image( png, rows.data() );
	png_read_end( png, nullptr );
	png_destroy_read_struct( &png, &info, nullptr );
	std::fclose( f );
	benchmark::DoNotOptimize( pixels.data() );
}

// libjpeg from a stdio file into RGB rows, one scanline a call as the engine reads.
void PlainJpeg( const std::string &path ) {
	FILE *f = std::fopen( path.c_str(), "rb" );
	jpeg_decompress_struct info;
	jpeg_error_mgr errors;
	info.err = jpeg_std_error( &errors );
	jpeg_create_decompress( &info );
	jpeg_stdio_src( &info, f );
	jpeg_read_header( &info, TRUE );
	info.out_color_space = JCS_RGB;
	jpeg_start_decompress( &info );
	std::vector<uint8_t> pixels( size_t( info.output_width ) * info.output_height * 3 );
	while ( info.output_scanline < info.output_height ) {
		JSAMPROW row = pixels.data() + size_t( info.output_scanline ) * info.output_width * 3;
		jpeg_read_scanlines( &info, &row, 1 );
	}
	jpeg_finish_decompress( &info );
	jpeg_destroy_decompress( &info );
	std::fclose( f );
	benchmark::DoNotOptimize( pixels.data() );
}

void Compare( benchmark::State &state, const std::string &path, bool ( *reader )( const VStrongRef<VFile> &, VImage * ),
	const std::function<void( const std::string & )> &baseline, bool megabytes ) {
	double engine = 0, plain = 0;
	for ( auto _ : state ) {
		plain += Seconds( [&] { baseline( path ); } );
		const double e = Seconds( [&] { EngineRead( path, reader ); } );
		engine += e;
		state.SetIterationTime( e );
	}
	state.counters["ratio"] = plain / engine;
	if ( megabytes ) {
		const double mb = double( FilesTest::ReadAll( path ).size() ) / 1e6 * double( state.iterations() );
		state.counters["engine_MB/s"] = mb / engine;
		state.counters["bytes_MB/s"] = mb / plain;
	}
}

void BM_PngDecode2048( benchmark::State &state ) {
	Compare( state, GetFiles().png, VI_LoadPNG, PlainPng, false );
}
void BM_JpegDecode2048( benchmark::State &state ) {
	Compare( state, GetFiles().jpg, VI_LoadJPG, PlainJpeg, false );
}
void BM_TgaLoad2048( benchmark::State &state ) {
	Compare( state, GetFiles().tga, VI_LoadTGA, PlainBytes, true );
}
void BM_DdsBC1Load2048( benchmark::State &state ) {
	Compare( state, GetFiles().bc1, VI_LoadDDS, PlainBytes, true );
}
void BM_DdsRGBA16FLoad2048( benchmark::State &state ) {
	Compare( state, GetFiles().rgba16f, VI_LoadDDS, PlainBytes, true );
}
void BM_HdrLoad2048( benchmark::State &state ) {
	Compare( state, GetFiles().hdr, VI_LoadHDR, PlainBytes, true );
}

BENCHMARK( BM_PngDecode2048 )->UseManualTime()->Unit( benchmark::kMillisecond )->Iterations( 10 );
BENCHMARK( BM_JpegDecode2048 )->UseManualTime()->Unit( benchmark::kMillisecond )->Iterations( 10 );
BENCHMARK( BM_TgaLoad2048 )->UseManualTime()->Unit( benchmark::kMillisecond )->Iterations( 20 );
BENCHMARK( BM_DdsBC1Load2048 )->UseManualTime()->Unit( benchmark::kMillisecond )->Iterations( 20 );
BENCHMARK( BM_DdsRGBA16FLoad2048 )->UseManualTime()->Unit( benchmark::kMillisecond )->Iterations( 20 );
BENCHMARK( BM_HdrLoad2048 )->UseManualTime()->Unit( benchmark::kMillisecond )->Iterations( 10 );

} // namespace

BENCHMARK_MAIN();
