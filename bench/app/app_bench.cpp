// Costs of the application shell. Each iteration times the measured operation and its baseline
// alternately on the same input, and reports both and their ratio (image loads: the thread's
// CPU time; program runs: wall clock):
//   TGA: wxImage::LoadFile of a 2048 x 2048 RGB TGA through VTGAHandler / the toolkit's TGA handler (goal <= 1.0)
//   HDR: a 2048 x 2048 HDR into a wxImage through VHDRHandler / VI_LoadHDR alone (goal <= 1.3)
//   Server: Velmorx64m -server from start to exit / a bare toolkit program (goal <= 1.5)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/mstream.h>

#include "app/vimagehandlers.h"
#include "app/vinputstream.h"
#include "common/quiet_child.h"
#include "common/tempfolder.h"
#include "engine/image/vihdr.h"
#include "engine_image/image_fixtures.h"

using namespace VGE;

namespace {

// The side of both generated images, which LoadImage also checks after decoding.
constexpr uint32_t kSide = 2048;

// The waves stay within 127.5 plus or minus 120, so the value fits a byte before the cast. The
// exclusive-or touches the low three bits alone, and its pattern changes with each step in x,
// which adds fine noise to the smooth gradient.
uint8_t Sample( uint32_t x, uint32_t y, uint32_t c ) {
	const double v = 127.5 + 60 * std::sin( x * 0.013 + c ) * std::cos( y * 0.021 ) + 60 * std::sin( ( x + y ) * 0.003 * ( c + 1 ) );
	return uint8_t( int( v ) ^ ( ( x * 7 + y * 13 ) & 7 ) );
}

// Built at the first call and kept; BM_TgaLoad calls it ahead of its loop, so making the pixels is
// not timed.
const std::vector<uint8_t> &TgaFile() {
	static const std::vector<uint8_t> file = [] {
		std::vector<uint8_t> pixels( size_t( kSide ) * kSide * 3 );
		for ( uint32_t y = 0; y < kSide; ++y ) {
			for ( uint32_t x = 0; x < kSide; ++x ) {
				for ( uint32_t c = 0; c < 3; ++c ) {
					pixels[( size_t( y ) * kSide + x ) * 3 + c] = Sample( x, y, c );
				}
			}
		}
		return ImageTest::Tga( kSide, kSide, 24, pixels );
	}();
	return file;
}

const std::vector<uint8_t> &HdrFile() {
	static const std::vector<uint8_t> file = [] {
		std::vector<uint8_t> lines;
		std::vector<uint8_t> rgbe( size_t( kSide ) * 4 );
		for ( uint32_t y = 0; y < kSide; ++y ) {
			for ( uint32_t x = 0; x < kSide; ++x ) {
				for ( uint32_t c = 0; c < 3; ++c ) {
					// Setting the top bit keeps each mantissa within 128 to 255, the normalised
					// range of RGBE.
					rgbe[x * 4 + c] = uint8_t( 128 | Sample( x, y, c ) );
				}
				// The exponent runs from 126 to 133 and is constant within a 64 x 64 block: along
				// the top row it is 126 at x = 0, 133 at x = 448 and 126 again at x = 512. It thus
				// gives long runs to encode, beside the noisy mantissas.
				rgbe[x * 4 + 3] = uint8_t( 126 + ( ( x / 64 + y / 64 ) & 7 ) );
			}
			ImageTest::PutRleScanline( lines, rgbe );
		}
		return ImageTest::Hdr( kSide, kSide, lines );
	}();
	return file;
}

// Wall clock, because the work timed here runs in a child process, whose time the calling thread's
// CPU clock would not show.
double Seconds( const std::function<void()> &work ) {
	const auto start = std::chrono::steady_clock::now();
	work();
	return std::chrono::duration<double>( std::chrono::steady_clock::now() - start ).count();
}

// Counts the calling thread alone; work handed to another thread would be missed.
double ThreadSeconds() {
	timespec now;
	clock_gettime( CLOCK_THREAD_CPUTIME_ID, &now );
	return double( now.tv_sec ) + double( now.tv_nsec ) * 1e-9;
}

double CpuSeconds( const std::function<void()> &work ) {
	const double start = ThreadSeconds();
	work();
	return ThreadSeconds() - start;
}

// Both times are sums in seconds over the iterations: 2 s over 40 iterations is reported as 50 ms.
// The ratio is taken from the sums, where the iteration count cancels out.
void Report( benchmark::State &state, double measured, double baseline, const char *name, const char *baselineName ) {
	const double n = double( state.iterations() );
	state.counters[std::string( name ) + "_ms"] = measured / n * 1e3;
	state.counters[std::string( baselineName ) + "_ms"] = baseline / n * 1e3;
	state.counters["ratio"] = measured / baseline;
}

void LoadImage( const std::vector<uint8_t> &file, wxBitmapType type ) {
	wxMemoryInputStream stream( file.data(), file.size() );
	wxImage image;
	// A failed or wrong decode ends the run, so that an early return cannot pass for a fast load.
	if ( !image.LoadFile( stream, type ) || image.GetWidth() != int( kSide ) ) {
		abort();
	}
	benchmark::DoNotOptimize( image.GetData() );
}

void BM_TgaLoad( benchmark::State &state ) {
	const std::vector<uint8_t> &file = TgaFile();
	double ours = 0, toolkit = 0;
	for ( auto _ : state ) {
		ours += CpuSeconds( [&] { LoadImage( file, kBitmapTypeTGA ); } );
		toolkit += CpuSeconds( [&] { LoadImage( file, wxBITMAP_TYPE_TGA ); } );
	}
	Report( state, ours, toolkit, "VTGAHandler", "toolkit_tga" );
}
// The framework's own time column covers both loads of an iteration together; the counters set by
// Report tell them apart.
BENCHMARK( BM_TgaLoad )->Unit( benchmark::kMillisecond )->UseRealTime()->Iterations( 40 );

void BM_HdrLoad( benchmark::State &state ) {
	const std::vector<uint8_t> &file = HdrFile();
	double handler = 0, reader = 0;
	for ( auto _ : state ) {
		handler += CpuSeconds( [&] { LoadImage( file, kBitmapTypeHDR ); } );
		reader += CpuSeconds( [&] {
			wxMemoryInputStream stream( file.data(), file.size() );
			// The handle holds the reference while the raw pointer is still needed for Attach. The
			// stream is declared before the handle and so outlives it.
			VInputStream *input = new VInputStream();
			VStrongRef<VFile> handle( input );
			input->Attach( stream );
			VImage image;
			if ( !VI_LoadHDR( handle, &image ) ) {
				abort();
			}
			benchmark::DoNotOptimize( image.GetPixels().Get() );
		} );
	}
	Report( state, handler, reader, "VHDRHandler", "VI_LoadHDR" );
}
BENCHMARK( BM_HdrLoad )->Unit( benchmark::kMillisecond )->UseRealTime()->Iterations( 20 );

// Runs a program from <root>/bin64 and waits for it; aborts when it fails.
void RunProgram( const std::filesystem::path &program, const std::vector<std::string> &arguments ) {
	std::vector<std::string> words = { program.string() };
	words.insert( words.end(), arguments.begin(), arguments.end() );
	std::vector<char *> argv = Bench::ArgumentVector( words );
	const pid_t pid = fork();
	if ( pid == 0 ) {
		// The program takes the parent of its working folder as its root, so the child has to
		// start in the program's own folder.
		if ( chdir( program.parent_path().c_str() ) != 0 ) {
			_exit( 127 );
		}
		freopen( "/dev/null", "w", stdout );
		execv( argv[0], argv.data() );
		// Reached only if execv fails. _exit skips the exit handlers and the buffered output that
		// the child copied from the benchmark.
		_exit( 127 );
	}
	int status = 0;
	waitpid( pid, &status, 0 );
	// 127 is the child's own sign that it could not start the program. Other exit codes pass, as
	// the bare program's OnInit returns false and it can end with a nonzero code.
	if ( !WIFEXITED( status ) || WEXITSTATUS( status ) == 127 ) {
		abort();
	}
}

void BM_ServerRun( benchmark::State &state ) {
	if ( getenv( "DISPLAY" ) == nullptr ) {
		state.SkipWithError( "needs an X server (run under xvfb-run)" );
		return;
	}
	Test::TempFolder root( "velmor-bench" );
	std::filesystem::create_directories( root.Path() / "bin64" );
	std::filesystem::create_directories( root.Path() / "config" );
	// The children inherit this, so the server reads and writes its settings in the temporary
	// folder and not in the user's.
	setenv( "XDG_CONFIG_HOME", ( root.Path() / "config" ).c_str(), 1 );
	const std::filesystem::path program = root.Path() / "bin64" / "Velmorx64m";
	// The copy makes the temporary folder the server's root; the bare program needs none and runs
	// where it was built.
	std::filesystem::copy_file( VELMOR_PROGRAM_PATH, program );
	double server = 0, bare = 0;
	for ( auto _ : state ) {
		server += Seconds( [&] { RunProgram( program, { "-server" } ); } );
		bare += Seconds( [&] { RunProgram( VELMOR_BARE_PROGRAM_PATH, {} ); } );
	}
	Report( state, server, bare, "server", "bare_toolkit" );
}
BENCHMARK( BM_ServerRun )->Unit( benchmark::kMillisecond )->UseRealTime()->Iterations( 10 );

} // namespace

int main( int argc, char **argv ) {
	// The toolkit has to be up before handlers are registered and stay up until the benchmarks are
	// done, hence an object that lives as long as main.
	wxInitializer toolkit;
	AddEngineImageHandlers();
	wxInitAllImageHandlers();
	benchmark::Initialize( &argc, argv );
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
