// The post effects of a rendering context on a 100-box map (run under an X server: xvfb-run),
// each against the same frame without effects, drawn in the same run just before it:
// - at 1280 x 720 and at 1278 x 699, the view a window manager leaves of that size (an odd
//   side, which must cost what an even one does): depth of field, SSAO, both, and HDR;
// - wall-clock ms per frame until the GPU has finished it (a staging read of the back buffer
//   after RenderFrame: the layer copies whole textures only, so it is a read of the whole back
//   buffer, the same in every row), and the drawing thread's CPU ms inside RenderFrame;
// - the frame with the effects over the frame without them (goals under llvmpipe, where the
//   100-box frame is cheap and every full-screen pass of half floats is not: depth of field
//   <= 6, SSAO <= 12, both <= 16, HDR <= 12), and the CPU time they add to RenderFrame (goal
//   <= 1 ms);
// - depth of field's frame at the odd size over its frame at the even one (goal <= 1.25: the
//   odd side blurs with the same three levels);
// - a frame that takes a screenshot (read-back, conversion, file) against one without the
//   request (goal <= 5).
// The effects' materials come from the helper data the build writes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/panel.h>

#include "common/median.h"
#include "common/toolkit_bench.h"
#include "frame_bench_map.h"
#include "ren_renderer.h"
#include "ren_renderingcontext.h"
#include "vcore/logs/vcore.h"

using namespace VGE;
using namespace Ren_Dx11_FS11;

namespace {

constexpr uint32_t kObjects = 100;

// One row per set of effects: the camera flags that switch them on, and the objects its frame
// draws once their materials are ready: the boxes once (twice with the SSAO normals) and the
// effects' screen quads.
// clang-format off
struct EffectRow {
	const char *			name;
	uint32_t				flags;
	uint32_t				objects;
	double					goal;                  // the frame with them over the frame without
};
// clang-format on
const EffectRow kRows[] = {
	{ "DepthOfField", VCameraObj::DOF, kObjects + 1, 6.0 },
	{ "SSAO", VCameraObj::SSAO, 2 * kObjects + 3, 12.0 },
	{ "DepthOfField+SSAO", VCameraObj::DOF | VCameraObj::SSAO, 2 * kObjects + 4, 16.0 },
	{ "Hdr", VCameraObj::HDR, kObjects + 11, 12.0 },
};

// clang-format off
struct ScreenSize {
	uint32_t				width;
	uint32_t				height;
};
// clang-format on
const ScreenSize kSizes[] = { { 1280, 720 }, { 1278, 699 } };

double ThreadCpuMs() {
	timespec now = {};
	clock_gettime( CLOCK_THREAD_CPUTIME_ID, &now );
	return double( now.tv_sec ) * 1000.0 + double( now.tv_nsec ) / 1.0e6;
}

// clang-format off
struct EffectsBench {
	std::filesystem::path	root;
	wxFrame *				frame = nullptr;
	VStrongRef<DX11_Renderer> renderer;
	VStrongRef<VWorld>		world;
	VRenderer::ContextRef	context;
	DX11_RenderingContext *	dx = nullptr;
	Bench::FrameBenchMap	scene;
	ID3D11Texture2D *		readBack = nullptr;   // staging copy of the back buffer

	// clang-format on
	bool Make() {
		root = std::filesystem::temp_directory_path() / ( "velmor-bench-effects-" + std::to_string( getpid() ) );
		std::filesystem::create_directories( root / "data/Helpers" );
		const std::filesystem::path helpers = std::filesystem::path( VELMOR_ROOT_DIR ) / "data/Helpers";
		std::error_code error;
		for ( const auto &entry : std::filesystem::directory_iterator( helpers, error ) ) {
			if ( entry.is_regular_file() ) {
				std::filesystem::copy_file( entry.path(), root / "data/Helpers" / entry.path().filename(), error );
			}
		}
		frame = new wxFrame( nullptr, wxID_ANY, "bench", wxPoint( 0, 0 ), wxSize( 1280, 720 ) );
		wxPanel *panel = new wxPanel( frame, wxID_ANY );
		frame->Show();
		renderer.Reset( new DX11_Renderer( true ) );
		world.Reset( new VWorld( VString( root.string().c_str() ), VStrongRef<VRenderer>( renderer ), VStrongRef<VPhysicsInterface>() ) );
		context = renderer->CreateRenderingContext( panel, VWeakRef<VWorld>( world ) );
		dx = dynamic_cast<DX11_RenderingContext *>( context.Get() );
		if ( dx == nullptr || dx->GetDevice() == nullptr ) {
			return false;
		}
		dx->SetScreenSize( 1280.0f, 720.0f );
		scene = Bench::BuildFrameBenchMap( world, kObjects, false );
		if ( !Warm( VCameraObj::ViewMesh, kObjects, 0 ) ) {
			return false;
		}
		D3D11_TEXTURE2D_DESC desc = {};
		dx->GetMainTarget()->GetColorTexture()->GetDesc( &desc );
		desc.Usage = D3D11_USAGE_STAGING;
		desc.BindFlags = 0;
		desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
		desc.MiscFlags = 0;
		return SUCCEEDED( dx->GetDevice()->CreateTexture2D( &desc, nullptr, &readBack ) );
	}

	// Frames with the flags (and the one-frame flags set again before each) until the frame
	// draws `objects`.
	bool Warm( uint32_t flags, uint32_t objects, uint32_t oneFrameFlags ) {
		SetFlags( flags );
		for ( int round = 0; round < 400; ++round ) {
			scene.camera->SetCameraFlags( oneFrameFlags );
			scene.map->UpdateWorldMatrices();
			dx->RenderFrame( scene.map, scene.camera );
			if ( dx->GetObjectsDrawn() == objects ) {
				return true;
			}
			Bench::DrainWorld( *world );
		}
		fprintf( stderr, "flags %#x: the frame drew %llu objects of %u\n", flags | oneFrameFlags, (unsigned long long)dx->GetObjectsDrawn(),
			objects );
		return false;
	}

	void SetFlags( uint32_t flags ) {
		scene.camera->ClearCameraFlags( 0xFFFFFFFFu );
		scene.camera->SetCameraFlags( flags );
	}

	// One frame and the wait for the GPU; the CPU ms inside RenderFrame.
	double FinishedFrame() {
		const double before = ThreadCpuMs();
		dx->RenderFrame( scene.map, scene.camera );
		const double spent = ThreadCpuMs() - before;
		ID3D11DeviceContext *immediate = dx->GetDeviceContext();
		immediate->CopyResource( readBack, dx->GetMainTarget()->GetColorTexture() );
		D3D11_MAPPED_SUBRESOURCE mapped = {};
		if ( SUCCEEDED( immediate->Map( readBack, 0, D3D11_MAP_READ, 0, &mapped ) ) ) {
			benchmark::DoNotOptimize( *static_cast<volatile uint8_t *>( mapped.pData ) );
			immediate->Unmap( readBack, 0 );
		}
		return spent;
	}

	void Release() {
		if ( readBack != nullptr ) {
			readBack->Release();
		}
		scene = Bench::FrameBenchMap();
		if ( context.IsValid() ) {
			renderer->ReleaseRenderingContext( context );
		}
		context.Release();
		world.Release();
		renderer.Release();
		frame->Destroy();
		std::filesystem::remove_all( root );
	}
};

EffectsBench *bench = nullptr;

// What one row measured: medians over pairs of frames, one without effects and one with.
// clang-format off
struct Figures {
	double					frameMs = 0.0;         // with the effect, until the GPU finished
	double					noneMs = 0.0;          // the paired frame without effects
	double					addedMs = 0.0;         // median of the pairs' differences
	double					cpuAddedMs = 0.0;      // the same for the CPU time inside RenderFrame
};
// clang-format on
std::map<std::string, Figures> figures;

// Each iteration draws a frame without effects and then one with them, so that both see the
// same load of the machine; the iteration's time is the frame with the effect.
void Pairs( benchmark::State &state, const std::string &name, ScreenSize size, uint32_t flags, uint32_t objects, bool screenshot ) {
	const uint32_t oneFrame = screenshot ? DX11_EffectChain::kScreenshotFlag : 0;
	// the next frame rebuilds the targets at this size
	bench->dx->SetScreenSize( float( size.width ), float( size.height ) );
	if ( !bench->Warm( VCameraObj::ViewMesh | flags, objects, oneFrame ) || !bench->Warm( VCameraObj::ViewMesh, kObjects, 0 ) ) {
		state.SkipWithError( "the frame never drew all its objects" );
		return;
	}
	using Clock = std::chrono::steady_clock;
	std::vector<double> with, without, added, cpuAdded;
	for ( auto _ : state ) {
		bench->SetFlags( VCameraObj::ViewMesh );
		const Clock::time_point start = Clock::now();
		const double cpuWithout = bench->FinishedFrame();
		const Clock::time_point middle = Clock::now();
		bench->SetFlags( VCameraObj::ViewMesh | flags | oneFrame );
		const double cpuWith = bench->FinishedFrame();
		const Clock::time_point end = Clock::now();
		const double plain = std::chrono::duration<double, std::milli>( middle - start ).count();
		const double effect = std::chrono::duration<double, std::milli>( end - middle ).count();
		with.push_back( effect );
		without.push_back( plain );
		added.push_back( effect - plain );
		cpuAdded.push_back( cpuWith - cpuWithout );
		state.SetIterationTime( effect / 1000.0 );
	}
	if ( bench->dx->GetObjectsDrawn() != objects ) {
		state.SkipWithError( "the last frame did not draw all its objects" );
	}
	const Figures row = { Bench::Median( with ), Bench::Median( without ), Bench::Median( added ), Bench::Median( cpuAdded ) };
	figures[name] = row;
	state.counters["added_ms"] = row.addedMs;
	state.counters["cpu_added_ms"] = row.cpuAddedMs;
	if ( screenshot ) {
		std::error_code error;
		for ( const auto &entry : std::filesystem::directory_iterator( bench->root / "data", error ) ) {
			if ( entry.is_regular_file() ) {
				std::filesystem::remove( entry.path(), error );
			}
		}
	}
	bench->SetFlags( VCameraObj::ViewMesh );
}

std::string BenchName( const char *effect, ScreenSize size ) {
	return std::string( "BM_Effect_" ) + effect + "/" + std::to_string( size.width ) + "x" + std::to_string( size.height );
}

void Register() {
	for ( const ScreenSize &size : kSizes ) {
		for ( const EffectRow &row : kRows ) {
			const std::string name = BenchName( row.name, size );
			benchmark::RegisterBenchmark(
				name.c_str(), [row, name, size]( benchmark::State &state ) { Pairs( state, name, size, row.flags, row.objects, false ); } )
				->Unit( benchmark::kMillisecond )
				->UseManualTime()
				->Iterations( 40 );
		}
	}
	benchmark::RegisterBenchmark(
		"BM_Screenshot", []( benchmark::State &state ) { Pairs( state, "BM_Screenshot", kSizes[0], 0, kObjects + 1, true ); } )
		->Unit( benchmark::kMillisecond )
		->UseManualTime()
		->Iterations( 10 );
}

void PrintFigures() {
	for ( const ScreenSize &size : kSizes ) {
		printf( "\nmedians of paired frames at %u x %u, %u boxes (ms until the GPU finished):\n", size.width, size.height, kObjects );
		for ( const EffectRow &row : kRows ) {
			const auto found = figures.find( BenchName( row.name, size ) );
			if ( found == figures.end() || found->second.noneMs <= 0.0 ) {
				continue;
			}
			const Figures &f = found->second;
			printf( "%-18s frame %6.2f, without effects %6.2f, added %6.2f = %5.2f x the frame without (goal <= %.0f)", row.name, f.frameMs,
				f.noneMs, f.addedMs, f.frameMs / f.noneMs, row.goal );
			printf( "; RenderFrame CPU added %.3f ms (goal <= 1)\n", f.cpuAddedMs );
		}
	}
	const auto even = figures.find( BenchName( "DepthOfField", kSizes[0] ) );
	const auto odd = figures.find( BenchName( "DepthOfField", kSizes[1] ) );
	if ( even != figures.end() && odd != figures.end() && even->second.frameMs > 0.0 ) {
		printf( "\ndepth of field at %u x %u over %u x %u: frame %.2f ms / %.2f ms = %.2f (goal <= 1.25)\n", kSizes[1].width,
			kSizes[1].height, kSizes[0].width, kSizes[0].height, odd->second.frameMs, even->second.frameMs,
			odd->second.frameMs / even->second.frameMs );
	}
	const auto shot = figures.find( "BM_Screenshot" );
	if ( shot != figures.end() && shot->second.noneMs > 0.0 ) {
		printf( "screenshot frame %.2f ms / frame %.2f ms = %.2f (goal <= 5)\n", shot->second.frameMs, shot->second.noneMs,
			shot->second.frameMs / shot->second.noneMs );
	}
}

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	return Bench::RunWithToolkit(
		"bench_effects", argv[0],
		[] {
		return Bench::MeasureOn( bench, "the context or the map did not come up", [] {
			Register();
			benchmark::RunSpecifiedBenchmarks();
			PrintFigures();
		} );
		},
		Bench::ToolkitOptions::Renderer() );
}
