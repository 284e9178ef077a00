// The material editor's preview with the real renderer (run under an X server: xvfb-run), CPU
// time of the main thread:
// - one redraw of the material view showing the teapot at 800 x 600 (its idle pass: the
//   selection's helpers follow, then the view's plain tool and its camera tool each draw the
//   map, as every editor view does) against RenderFrame of the same map and camera on the same
//   context, as the client draws a frame (goal: ratio at most 1.15); the figure per drawn frame
//   is printed too;
// - ApplyMaterial on a model of 1,000 material geometry parts, in microseconds per part,
//   against a bare loop of SetMaterial and UpdateMaterialPath over the same parts (goal: ratio
//   at most 1.5); the change notices both post are delivered between the runs, untimed.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "common/ratio_reporter.h"
#include "editor/material/vmaterialviewwnd.h"
#include "engine/geometry/vmgeometryobj.h"
#include "ren_renderer.h"
#include "ren_renderingcontext.h"
#include "vcore/logs/vcore.h"

using namespace VGE;
using namespace Ren_Dx11_FS11;

namespace {

// Number of parts in the generated model, and also the divisor behind the per-part figures, so
// model, item count and printed result stay in step.
constexpr uint32_t kParts = 1000;
const char *const kTeapotPath = "/data/Helpers/teapot.mdl";
const char *const kManyPath = "/data/Models/many.mdl";
const char *const kPackPath = "/data/Materials/bench.mtp";

// Copies the list into a new[] array held by the returned strong reference; the list's own storage
// ends with the calling expression.
template <class T>
VStrongRef<T[]> Array( std::initializer_list<T> values ) {
	T *copy = new T[values.size()];
	std::copy( values.begin(), values.end(), copy );
	return VStrongRef<T[]>( copy );
}

// Saves the model to disk and returns whether that worked. The object here is local: the view
// later asks for the model by its path. The parts are one triangle apiece and are given the same
// two arrays, which keeps geometry small beside the cost of visiting 1,000 objects.
bool WriteManyParts( const VStrongRef<VWorld> &world ) {
	const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( kManyPath ) ) );
	const VStrongRef<float[]> positions = Array<float>( { 0, 0, 0, 1, 0, 0, 0, 1, 0 } );
	const VStrongRef<uint32_t[]> triangles = Array<uint32_t>( { 0, 1, 2 } );
	for ( uint32_t index = 0; index < kParts; ++index ) {
		const VStrongRef<VMGeometryObj> part(
			model->CreateChildObj( VString( ( "Part" + std::to_string( index ) ).c_str() ), VMGeometryObj::ClassId() ) );
		part->SetVertices( 3, positions );
		part->SetTriangles( 1, triangles );
		part->UpdateBounds();
	}
	// The qualified name calls this base's Save directly, without virtual dispatch to an override
	// in VComplexObj.
	return model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true );
}

// clang-format off
struct MaterialViewBench {
	std::filesystem::path	root;
	wxFrame *				frame = nullptr;
	VMaterialViewWnd *		view = nullptr;
	DX11_RenderingContext *	dx = nullptr;
	VStrongRef<DX11_Renderer> renderer;
	VStrongRef<VWorld>		world;
	VStrongRef<VMaterialObjPack> pack;
	VStrongRef<VMaterialObj> material;
	// Empty until ShowManyParts fills it; the benchmarks compare its size with kParts to tell
	// whether the model still has to be shown. These are strong references, so Release clears them
	// before the world goes.
	std::vector<VStrongRef<VMGeometryObj>> parts;    // the shown parts of the 1,000-part model

	// clang-format on
	bool Make() {
		// The process id in the name gives simultaneous runs separate folders.
		root = std::filesystem::temp_directory_path() / ( "velmor-bench-material-" + std::to_string( getpid() ) );
		std::filesystem::create_directories( root / "data" / "Models" );
		std::filesystem::create_directories( root / "data" / "Materials" );
		// The world is rooted in the temporary folder, so the teapot's path resolves there and the
		// helper files have to be copied in first.
		std::filesystem::copy( std::filesystem::path( VELMOR_ROOT_DIR ) / "data" / "Helpers", root / "data" / "Helpers",
			std::filesystem::copy_options::recursive );
		renderer.Reset( new DX11_Renderer( false ) );
		world.Reset( new VWorld( VString( root.string().c_str() ), VStrongRef<VRenderer>( renderer ), VStrongRef<VPhysicsInterface>() ) );
		pack = world->CreateMaterialObjPack( VString( kPackPath ), LoadFlag_KeepPresent, {} );
		if ( !pack.IsValid() || !WriteManyParts( world ) ) {
			return false;
		}
		material = VStrongRef<VMaterialObj>( pack->CreateEntryObject( VString( "Red" ), VStrongRef<VATDataPackVFile>() ) );
		material->SetFlags( VMaterialObj::Flag_GeneratedShader );
		material->SetDiffuseColor( 1, 0, 0, 1 );
		frame = new wxFrame( nullptr, wxID_ANY, "bench", wxPoint( 0, 0 ), wxDefaultSize );
		// Sizes the client area, not the outer window, so that decorations take nothing from the
		// view's 800 x 600.
		frame->SetClientSize( 800, 600 );
		frame->Show();
		view = new VMaterialViewWnd( frame, world, VString( VMaterialEditorViewWnd::kPreviewMapPath ) );
		view->SetSize( 0, 0, 800, 600 );
		dx = dynamic_cast<DX11_RenderingContext *>( view->GetRenderingContext().Get() );
		if ( dx == nullptr || !view->GetDisplayedObj().IsValid() ) {
			return false;
		}
		view->SetMaterial( pack, VStrongRef<VMaterialObjFile>( material->GetEntry() ), material );
		Show( kTeapotPath );
		// The request for the teapot returns nothing to check, so success is judged by the name of
		// the object now displayed.
		return view->GetDisplayedObj()->GetComplexObjName() == VString( kTeapotPath );
	}

	// Drives the world by hand on the calling thread, as no event loop runs here. One stage can
	// queue work for another, hence repeated rounds; the count is fixed at eight, and work needing
	// more stays pending.
	void Settle() {
		for ( int round = 0; round < 8; ++round ) {
			wxTheApp->ProcessPendingEvents();
			while ( world->RunWorkerTask() ) {
			}
			world->RunMainTasks();
			world->Update();
		}
	}

	// Settles once after the request and once after each of ten frames, so loads started by one
	// frame can finish before the next: 11 calls of 8 rounds, 88 in all.
	void Show( const char *path ) {
		view->RequestDisplayedComplexObj( VString( path ) );
		Settle();
		// shaders and textures load on the first frames
		for ( int frameIndex = 0; frameIndex < 10; ++frameIndex ) {
			Idle();
			Settle();
		}
	}

	// Sends a made-up idle event straight to the view. It is handled before the call returns, so
	// the timed loop contains the whole redraw.
	void Idle() {
		wxIdleEvent idle;
		view->ProcessWindowEvent( idle );
	}

	void ShowManyParts() {
		Show( kManyPath );
		parts.clear();
		view->GetDisplayedObj()->ForEachDescendant( [this]( const VStrongRef<VBasicObj> &object ) {
			const VStrongRef<VMGeometryObj> part( object );
			// The converted reference is invalid for objects of another type. A part with either
			// flag is left out, so that the list holds the model's own parts.
			if ( part.IsValid() && ( part->GetFlags() & ( VBasicObj::Transient | VBasicObj::EditorOnly ) ) == 0 ) {
				parts.push_back( part );
			}
		} );
	}

	// The order matters: references to parts and material go first, then the window with its view,
	// then pack, world and renderer, and the files last. Destroy merely schedules a top-level
	// window's deletion; processing the pending events carries it out while the world still
	// exists.
	void Release() {
		parts.clear();
		material.Release();
		frame->Destroy();
		wxTheApp->ProcessPendingEvents();
		pack->Close();
		pack.Release();
		world->ClearQueues();
		world.Release();
		renderer.Release();
		std::filesystem::remove_all( root );
	}
};

// Benchmark functions receive only their state, so they share the scene through this pointer,
// which main sets before running them.
MaterialViewBench *bench = nullptr;

void BM_MaterialViewRedraw( benchmark::State &state ) {
	for ( auto _ : state ) {
		bench->Idle();
	}
	// A view that draws nothing would look very fast, so too few drawn objects turns the result
	// into an error.
	if ( bench->dx->GetObjectsDrawn() < 5 ) {
		state.SkipWithError( ( "the teapot's parts were not drawn: " + std::to_string( bench->dx->GetObjectsDrawn() ) ).c_str() );
	}
}
BENCHMARK( BM_MaterialViewRedraw )->Unit( benchmark::kMillisecond );

void BM_RenderFrame( benchmark::State &state ) {
	// Map and camera are fetched outside the loop, leaving RenderFrame alone in the timing.
	const VStrongRef<VWorldMap> map = bench->view->GetWorldMap();
	const VStrongRef<VCameraObj> camera = map->GetActiveCamera();
	for ( auto _ : state ) {
		bench->dx->RenderFrame( map, camera );
	}
	if ( bench->dx->GetObjectsDrawn() < 5 ) {
		state.SkipWithError( "the teapot's parts were not drawn" );
	}
}
// Both teapot benchmarks must stay registered ahead of the 1,000-part ones, which replace the
// displayed model and do not put the teapot back.
BENCHMARK( BM_RenderFrame )->Unit( benchmark::kMillisecond );

void BM_ApplyMaterial1000Parts( benchmark::State &state ) {
	// The library may call this function several times with growing iteration counts; the check
	// loads the model once, before timing starts.
	if ( bench->parts.size() != kParts ) {
		bench->ShowManyParts();
	}
	const VStrongRef<VMaterialObj> none;
	bool flip = false;
	for ( auto _ : state ) {
		state.PauseTiming();
		bench->world->Update(); // the parts' change notices of the last run
		state.ResumeTiming();
		// Runs alternate Red, none, Red, so within a call no run repeats the assignment before it.
		flip = !flip;
		bench->view->ApplyMaterial( flip ? bench->material : none );
	}
	state.SetItemsProcessed( state.iterations() * kParts );
	if ( bench->parts.size() != kParts ) {
		state.SkipWithError( "the model's parts are not shown" );
	}
}
BENCHMARK( BM_ApplyMaterial1000Parts )->Unit( benchmark::kMicrosecond );

void BM_BareSetMaterial1000Parts( benchmark::State &state ) {
	if ( bench->parts.size() != kParts ) {
		bench->ShowManyParts();
	}
	const VStrongRef<VMaterialObj> none;
	bool flip = false;
	for ( auto _ : state ) {
		state.PauseTiming();
		bench->world->Update();
		state.ResumeTiming();
		flip = !flip;
		// The parts were collected beforehand, so this loop does not pay for finding them.
		for ( const VStrongRef<VMGeometryObj> &part : bench->parts ) {
			part->SetMaterial( flip ? bench->material : none );
			part->UpdateMaterialPath();
		}
	}
	state.SetItemsProcessed( state.iterations() * kParts );
}
BENCHMARK( BM_BareSetMaterial1000Parts )->Unit( benchmark::kMicrosecond );

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	if ( getenv( "DISPLAY" ) == nullptr ) {
		fprintf( stderr, "editor_material_view_bench opens a real window: run it under xvfb-run\n" );
		return 1;
	}
	// Overwrites any value already set, and must come before the toolkit starts, which is when the
	// backend is chosen.
	setenv( "GDK_BACKEND", "x11", 1 );
	wxApp::SetInstance( new wxApp() );
	// The toolkit gets the program name alone, so it never sees the benchmark's arguments.
	int toolkitArgc = 1;
	char *toolkitArgv[] = { argv[0], nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		return 1;
	}
	// Starting the toolkit can adopt the user's locale; this restores the decimal point, so that
	// 0.5 is not read or written as 0,5.
	setlocale( LC_NUMERIC, "C" );
	StartCore();
	bench = new MaterialViewBench();
	if ( !bench->Make() ) {
		fprintf( stderr, "the material view or its teapot did not come up\n" );
		return 1;
	}
	Bench::RatioReporter reporter( Bench::RunFigure::CpuTime, true );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	reporter.PrintRatio( 52, "material view redraw / RenderFrame (goal <= 1.15):", "BM_MaterialViewRedraw", "BM_RenderFrame" );
	reporter.PrintRatio(
		52, "ApplyMaterial / bare loop, 1,000 parts (goal <= 1.5):", "BM_ApplyMaterial1000Parts", "BM_BareSetMaterial1000Parts" );
	// The factor is 1e6 / 1000 = 1000: a call taking 0.002 s prints as 2 microseconds per part.
	reporter.PrintFigure( 52, "ApplyMaterial, microseconds per part:", "BM_ApplyMaterial1000Parts", 1e6 / kParts, 3 );
	// The scene is taken down while the core and the toolkit are still running, since its windows
	// and world depend on them.
	bench->Release();
	delete bench;
	StopCore();
	wxEntryCleanup();
	return 0;
}
