// The forward frame of the 10,000-box map (at 1280 x 720, run under an X server: xvfb-run) in
// each renderer build, CPU time of the drawing thread per frame: the 10_0 and 9_3 builds against
// the 11_0 build in the same run (goal: ratios between 0.95 and 1.05, as the builds differ only
// in the stages they bind).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "bench_frame_level.h"
#include "common/ratio_reporter.h"
#include "vcore/logs/vcore.h"

VELMOR_BENCH_LEVEL_FRAME( Ren_Dx11_FS11 )
VELMOR_BENCH_LEVEL_FRAME( Ren_Dx11_FS10 )
VELMOR_BENCH_LEVEL_FRAME( Ren_Dx11_FS9_3 )

namespace {

using VGE::Bench::LevelFrame;

// clang-format off
struct Build {
	const char *			name;
	LevelFrame *			( *make )();
	std::unique_ptr<LevelFrame> frame;
};
// clang-format on

Build gBuilds[] = {
	{ "FS11", Ren_Dx11_FS11::NewLevelFrame, nullptr },
	{ "FS10", Ren_Dx11_FS10::NewLevelFrame, nullptr },
	{ "FS9_3", Ren_Dx11_FS9_3::NewLevelFrame, nullptr },
};

void Frames( benchmark::State &state, LevelFrame &frame ) {
	for ( int i = 0; i < 3; ++i ) {
		frame.Frame();
	}
	for ( auto _ : state ) {
		frame.Frame();
	}
	if ( frame.Drawn() != 10000 ) {
		state.SkipWithError( "not every box was drawn" );
	}
}

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	if ( getenv( "DISPLAY" ) == nullptr ) {
		fprintf( stderr, "bench_frame_levels opens real windows: run it under xvfb-run\n" );
		return 1;
	}
	setenv( "GDK_BACKEND", "x11", 1 );
	wxApp::SetInstance( new wxApp() );
	int toolkitArgc = 1;
	char *toolkitArgv[] = { argv[0], nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		return 1;
	}
	setlocale( LC_NUMERIC, "C" );
	VGE::StartCore();
	const std::filesystem::path root = std::filesystem::temp_directory_path() / ( "velmor-bench-levels-" + std::to_string( getpid() ) );
	std::filesystem::create_directories( root / "data" );
	// one window per build, each the size of the frame
	std::vector<wxFrame *> windows;
	bool made = true;
	for ( Build &build : gBuilds ) {
		wxFrame *window = new wxFrame( nullptr, wxID_ANY, build.name, wxPoint( 0, 0 ), wxSize( 1280, 720 ) );
		wxPanel *panel = new wxPanel( window, wxID_ANY );
		window->Show();
		windows.push_back( window );
		build.frame.reset( build.make() );
		if ( !build.frame->Make( panel, root ) ) {
			fprintf( stderr, "the %s context or its map did not come up\n", build.name );
			made = false;
			break;
		}
		LevelFrame *frame = build.frame.get();
		benchmark::RegisterBenchmark( ( std::string( "BM_FrameForward_" ) + build.name ).c_str(), [frame]( benchmark::State &state ) {
			Frames( state, *frame );
		} )->Unit( benchmark::kMillisecond );
	}
	if ( made ) {
		VGE::Bench::RatioReporter reporter( VGE::Bench::RunFigure::CpuTime, true );
		benchmark::RunSpecifiedBenchmarks( &reporter );
		reporter.PrintRatio( 44, "10_0 frame / 11_0 frame (goal 0.95-1.05):", "BM_FrameForward_FS10", "BM_FrameForward_FS11" );
		reporter.PrintRatio( 44, "9_3 frame / 11_0 frame (goal 0.95-1.05):", "BM_FrameForward_FS9_3", "BM_FrameForward_FS11" );
	}
	for ( Build &build : gBuilds ) {
		if ( build.frame ) {
			build.frame->Release();
			build.frame.reset();
		}
	}
	for ( wxFrame *window : windows ) {
		window->Destroy();
	}
	std::filesystem::remove_all( root );
	VGE::StopCore();
	wxEntryCleanup();
	return made ? 0 : 1;
}
