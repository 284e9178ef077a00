// The editor's 3D view on a map of 10,000 boxes, with the real renderer at
// 1280 x 720 (run under an X server: xvfb-run), CPU time of the main thread:
// - the release of a rectangle dragged over the whole view (the pick, the selection making a
//   box for each of the 10,000 objects, the gizmo) against the same rectangle's pick plus
//   10,000 bare clones of the box model (goal: ratio at most 1.5), both with the engine's own
//   pick on a context that draws nothing;
// - one right-button move of an orbit (the message, the orbit, the next idle's frames of the
//   plain tool and the view tool) against one frame drawn directly (goal: ratio at most 2.2,
//   since the view draws once per tool it made);
// - one pointer move on a second view whose only tool is the free-look camera tool (the move
//   message, the look, the warp home, the next idle's frames of the plain tool and the camera
//   tool) against the same frame drawn directly (goal: ratio at most 2.2); and the same move as
//   a toolkit motion event, whose yield runs more than one idle pass (a figure, no goal).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <wx/frame.h>

#include "common/nodraw_context.h"
#include "common/ratio_reporter.h"
#include "common/toolkit_bench.h"
#include "editor/views/vcameramod.h"
#include "editor/views/veditorviewcameramod.h"
#include "editor/views/vmapobjectselector.h"
#include "editor/views/vmapviewwnd.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/scene/vcameraobj.h"
#include "frame_bench_map.h"
#include "ren_renderer.h"
#include "ren_renderingcontext.h"
#include "vcore/logs/vcore.h"

using namespace VGE;
using namespace Ren_Dx11_FS11;

namespace {

constexpr uint32_t kObjects = 10000;
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

template <class T>
VStrongRef<T[]> Array( std::initializer_list<T> values ) {
	T *copy = new T[values.size()];
	std::copy( values.begin(), values.end(), copy );
	return VStrongRef<T[]>( copy );
}

// The selector's two models, made in the bench's root: a unit box, and a gizmo of three parts.
bool WriteModels( const VStrongRef<VWorld> &world ) {
	const auto write = [&]( const char *path, std::initializer_list<const char *> parts ) {
		const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) );
		for ( const char *part : parts ) {
			const VStrongRef<VMGeometryObj> geometry( model->CreateChildObj( VString( part ), VMGeometryObj::ClassId() ) );
			geometry->SetVertices( 8, Array<float>( { -0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f,
										  -0.5f, 0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } ) );
			geometry->SetTriangles( 12, Array<uint32_t>( { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2,
											2, 4, 6, 1, 3, 5, 3, 7, 5 } ) );
		}
		return model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true );
	};
	return write( "/data/Helpers/bounding_box.mdl", { "Box" } ) &&
		   write( "/data/Helpers/move_gizmo.mdl", { "Ghizmo_MXAxis", "Ghizmo_MYAxis", "Ghizmo_MZAxis" } );
}

// 10,000 boxes of one 12-triangle mesh on a square grid in the z = 0 plane, one material drawn by
// the renderer's generated shaders (the helper shader pack is copied from the staged root), and
// the map's active camera seeing the whole grid.
// clang-format off
struct BoxMap {
	VStrongRef<VWorldMap>	map;
	VStrongRef<VCameraObj>	camera;
	VStrongRef<VMaterialObj> material;
};
// clang-format on

BoxMap BuildBoxMap( const VStrongRef<VWorld> &world ) {
	BoxMap out;
	out.map.Reset( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/bench.vmap" ) ) );
	out.material.Reset( new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	out.material->SetFlags( VMaterialObj::Flag_GeneratedShader );
	out.material->SetDiffuseColor( 0.8f, 0.5f, 0.3f, 1.0f );
	const VStrongRef<float[]> positions = Array<float>( { -0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f,
		-0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } );
	const VStrongRef<uint32_t[]> triangles =
		Array<uint32_t>( { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5 } );
	const uint32_t side = 100;
	for ( uint32_t index = 0; index < kObjects; ++index ) {
		VStrongRef<VMGeometryObj> box( new VMGeometryObj( VWeakRef<VWorld>( world ) ) );
		box->SetVertices( 8, positions );
		box->SetTriangles( 12, triangles );
		box->UpdateBounds();
		VMatrixT4nrf at;
		at.Translate( VVector3nrf( float( index % side ) * 2.0f, float( index / side ) * 2.0f, 0.0f ) );
		box->SetTransformMatrix( at );
		box->SetMaterial( out.material );
		out.map->AddChildObj( VStrongRef<VBasicObj>( box ) );
	}
	const float centre = float( side - 1 );
	out.camera = VStrongRef<VCameraObj>( out.map->CreateChildObj( VString( "Camera" ), VCameraObj::ClassId() ) );
	out.camera->SetCameraFlags( VCameraObj::ViewMesh );
	out.camera->SetFarDistance( 2000.0f );
	out.camera->SetEyePosition( VVector3nrf( centre, centre - 2.6f * float( side ), 0.6f * float( side ) ) );
	out.camera->SetDirection( VVector3nrf( 0.0f, 1.0f, -0.25f ) );
	out.camera->SetUpDirection( VVector3nrf( 0.0f, 0.0f, 1.0f ) );
	out.map->SetActiveCamera( VWeakRef<VCameraObj>( out.camera ) );
	out.map->UpdateWorldMatrices();
	return out;
}

// The engine's own pick on a context that draws nothing: the selection benchmark measures the
// selector's work beside the pick, whichever back end draws.
using PickContext = Bench::NoDrawContext;

// clang-format off
struct ViewBench {
	std::filesystem::path	root;
	wxFrame *				frame = nullptr;
	VMapViewWnd *			view = nullptr;
	VStrongRef<DX11_Renderer> renderer;
	VStrongRef<VWorld>		world;
	DX11_RenderingContext *	dx = nullptr;
	BoxMap					scene;
	std::unique_ptr<VMapObjectSelector> selector;
	VStrongRef<VEditorViewCameraMod> tool;
	VMsgHandler::Source		source;
	// the selection's own: the same map seen through a context that only picks
	VStrongRef<PickContext>	picker;
	VStrongRef<VEditorViewCameraMod> selectTool;
	VMsgHandler::Source		pickSource;
	// the free-look view: the same map in a view of its own whose only tool is the camera tool
	VMapViewWnd *			lookView = nullptr;
	DX11_RenderingContext *	lookDx = nullptr;
	VStrongRef<VEditorMod>	lookTool;
	// clang-format on

	bool Make() {
		root = std::filesystem::temp_directory_path() / ( "velmor-bench-view-" + std::to_string( getpid() ) );
		std::filesystem::create_directories( root / "data" / "Helpers" );
		std::filesystem::copy_file(
			std::filesystem::path( VELMOR_ROOT_DIR ) / "data/Helpers/Helpers.shp", root / "data/Helpers/Helpers.shp" );
		frame = new wxFrame( nullptr, wxID_ANY, "bench", wxPoint( 0, 0 ), wxSize( kWidth, kHeight ) );
		renderer.Reset( new DX11_Renderer( false ) ); // as the editor makes it
		world.Reset( new VWorld( VString( root.string().c_str() ), VStrongRef<VRenderer>( renderer ), VStrongRef<VPhysicsInterface>() ) );
		if ( !WriteModels( world ) ) {
			return false;
		}
		scene = BuildBoxMap( world );
		selector.reset( new VMapObjectSelector( world ) );
		if ( !selector->HasBoxModel() ) {
			return false;
		}
		frame->Show();
		view = new VMapViewWnd( frame, world, scene.map );
		view->SetSize( 0, 0, kWidth, kHeight );
		dx = dynamic_cast<DX11_RenderingContext *>( view->GetRenderingContext().Get() );
		if ( dx == nullptr || dx->GetDevice() == nullptr ) {
			return false;
		}
		dx->SetScreenSize( float( kWidth ), float( kHeight ) );
		VMapObjectSelector *selection = selector.get();
		const VMapViewWnd::ToolFactory factory( [selection]( uint64_t id, VWeakRef<VWorld> w, VWeakRef<VWorldMap> m ) {
			if ( id != VMapViewWnd::DefaultToolId ) {
				return VStrongRef<VEditorMod>();
			}
			return VStrongRef<VEditorMod>( new VEditorViewCameraMod( std::move( w ), m.Lock(), selection ) );
		} );
		tool = VStrongRef<VEditorViewCameraMod>( view->SetActiveMod( true, VMapViewWnd::DefaultToolId, factory ) );
		if ( !tool.IsValid() ) {
			return false;
		}
		// the throttle's clock stands still: a press picks nothing, only the release does
		tool->SetClock( VEditorViewCameraMod::Clock( [] { return uint64_t( 1000 ); } ) );
		source = VMsgHandler::Source( view->GetRenderingContext() );
		picker = VStrongRef<PickContext>( new PickContext( VWeakRef<VWorld>( world ) ) );
		picker->SetScreenSize( float( kWidth ), float( kHeight ) );
		pickSource = VMsgHandler::Source( picker );
		selectTool = VStrongRef<VEditorViewCameraMod>( new VEditorViewCameraMod( VWeakRef<VWorld>( world ), scene.map, selector.get() ) );
		selectTool->AttachView( VStrongRef<VRenderingContext>( picker ) );
		selectTool->SetActive( true );
		selectTool->SetClock( VEditorViewCameraMod::Clock( [] { return uint64_t( 1000 ); } ) );
		lookView = new VMapViewWnd( frame, world, scene.map );
		lookView->SetSize( 0, 0, kWidth, kHeight );
		lookDx = dynamic_cast<DX11_RenderingContext *>( lookView->GetRenderingContext().Get() );
		if ( lookDx == nullptr ) {
			return false;
		}
		lookDx->SetScreenSize( float( kWidth ), float( kHeight ) );
		lookTool =
			lookView->SetActiveMod( true, 6024, VMapViewWnd::ToolFactory( []( uint64_t id, VWeakRef<VWorld> w, VWeakRef<VWorldMap> m ) {
				return id == 6024 ? VStrongRef<VEditorMod>( new VCameraMod( std::move( w ), m.Lock() ) ) : VStrongRef<VEditorMod>();
			} ) );
		if ( !lookTool.IsValid() ) {
			return false;
		}
		// shader variants compile in the background: frames until every box is drawn, a minute at most
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 60 );
		while ( ( dx->GetObjectsDrawn() != kObjects || lookDx->GetObjectsDrawn() != kObjects ) &&
				std::chrono::steady_clock::now() < deadline ) {
			Idle();
			wxIdleEvent idle;
			lookView->ProcessWindowEvent( idle );
			Bench::DrainWorld( *world );
		}
		if ( dx->GetObjectsDrawn() != kObjects ) {
			fprintf( stderr, "the view drew %llu of %u boxes: the frame figures are not meaningful\n",
				(unsigned long long)dx->GetObjectsDrawn(), kObjects );
		}
		return true;
	}

	// The world's update (the editor frame's idle work) brings the matrices up to date first.
	void Idle() {
		scene.map->UpdateWorldMatrices();
		wxIdleEvent idle;
		view->ProcessWindowEvent( idle );
	}

	void DropOrbitView() {
		if ( view != nullptr ) {
			tool.Release();
			view->Destroy();
			view = nullptr;
			dx = nullptr;
		}
	}

	void Release() {
		lookView->SetActiveMod( false, 6024, VMapViewWnd::ToolFactory() );
		lookTool.Release();
		lookView->Destroy();
		selectTool.Release();
		picker.Release();
		DropOrbitView();
		selector.reset();
		scene = BoxMap();
		world->StopTaskProcessors();
		world.Release();
		renderer.Release();
		frame->Destroy();
		std::filesystem::remove_all( root );
	}
};

ViewBench *bench = nullptr;

VRenderingContext::PickRect WholeView() {
	return VRenderingContext::PickRect{ 0, 0, kWidth, kHeight };
}

void BM_RectangleRelease( benchmark::State &state ) {
	const VMsgPoint size{ kWidth, kHeight };
	uint64_t selected = 0;
	for ( auto _ : state ) {
		state.PauseTiming();
		bench->selector->ClearSelection( nullptr );
		bench->selectTool->OnMouseDown( bench->pickSource, VMouseButton_Left, { 0, 0 }, {}, size );
		state.ResumeTiming();
		bench->selectTool->OnMouseUp( bench->pickSource, VMouseButton_Left, { kWidth, kHeight }, {}, size );
		selected = bench->selector->GetSelectedObjects().GetCount();
	}
	bench->selector->ClearSelection( nullptr );
	if ( selected != kObjects ) {
		state.SkipWithError( ( "the rectangle selected " + std::to_string( selected ) + " boxes" ).c_str() );
	}
}
BENCHMARK( BM_RectangleRelease )->Unit( benchmark::kMillisecond );

void BM_PickAndBareClones( benchmark::State &state ) {
	const VStrongRef<VComplexObj> model =
		bench->world->LoadComplexObj( VString( "/data/Helpers/bounding_box.mdl" ), LoadFlag_KeepPresent, {} );
	uint64_t picked = 0;
	for ( auto _ : state ) {
		VRenderingContext::PickResult result;
		bench->picker->PickObjectsInRect( VStrongRef<VBasicObj>( bench->scene.map ), bench->scene.camera, result, WholeView(),
			VRenderingContext::SceneFilter::FromFunction( &VEditorViewCameraMod::EditorPickFilter ) );
		picked = result.GetCount();
		for ( uint32_t i = 0; i < kObjects; ++i ) {
			benchmark::DoNotOptimize( model->CloneTree( 0 ) );
		}
	}
	if ( picked != kObjects ) {
		state.SkipWithError( ( "the pick found " + std::to_string( picked ) + " boxes" ).c_str() );
	}
}
BENCHMARK( BM_PickAndBareClones )->Unit( benchmark::kMillisecond );

void BM_OrbitMoveToFrame( benchmark::State &state ) {
	const VMsgPoint size{ kWidth, kHeight };
	bench->world->OnMouseDown( bench->source, VMouseButton_Right, { 640, 360 }, {}, size );
	int32_t x = 640;
	for ( auto _ : state ) {
		x = x == 640 ? 660 : 640;
		bench->world->OnMouseMove( bench->source, { x, 360 }, {}, size );
		bench->Idle();
	}
	bench->world->OnMouseUp( bench->source, VMouseButton_Right, { 640, 360 }, {}, size );
	if ( bench->dx->GetObjectsDrawn() != kObjects ) {
		state.SkipWithError( "not every box was drawn" );
	}
}
BENCHMARK( BM_OrbitMoveToFrame )->Unit( benchmark::kMillisecond );

void BM_RenderFrame( benchmark::State &state ) {
	for ( auto _ : state ) {
		bench->dx->RenderFrame( bench->scene.map, bench->scene.camera );
	}
	if ( bench->dx->GetObjectsDrawn() != kObjects ) {
		state.SkipWithError( "not every box was drawn" );
	}
}
BENCHMARK( BM_RenderFrame )->Unit( benchmark::kMillisecond );

// The pointer goes a few pixels off home and the tool turns the camera back and forth; the warp
// home is the real one of the window. The render window yields after each mouse message, and
// the yield's idle passes draw the views: the orbit's view goes first (it was measured), so
// that only the look view draws, and the warp's own move home arrives in the same yield.
void BM_LookMoveToFrame( benchmark::State &state ) {
	bench->DropOrbitView();
	int idles = 0;
	const auto count = [&idles]( wxIdleEvent &event ) {
		++idles;
		event.Skip();
	};
	bench->lookView->Bind( wxEVT_IDLE, count );
	int32_t x = VCameraMod::kPointerHome.x;
	for ( auto _ : state ) {
		x = x > VCameraMod::kPointerHome.x ? VCameraMod::kPointerHome.x - 4 : VCameraMod::kPointerHome.x + 4;
		bench->scene.map->UpdateWorldMatrices();
		wxMouseEvent motion( wxEVT_MOTION );
		motion.SetPosition( wxPoint( x, VCameraMod::kPointerHome.y ) );
		motion.SetEventObject( bench->lookDx );
		bench->lookDx->ProcessWindowEvent( motion );
	}
	bench->lookView->Unbind( wxEVT_IDLE, count );
	if ( bench->lookDx->GetObjectsDrawn() == 0 ) {
		state.SkipWithError( "the look view drew nothing" );
	}
	state.counters["idle passes"] = benchmark::Counter( double( idles ), benchmark::Counter::kAvgIterations );
}

BENCHMARK( BM_LookMoveToFrame )->Unit( benchmark::kMillisecond );

// The same move as the render window hands it to the world, then one idle pass: the message, the
// look, the warp home and the frames of the plain tool and the camera tool, as the orbit figure
// is measured.
void BM_LookMessageToFrame( benchmark::State &state ) {
	bench->DropOrbitView();
	const VMsgHandler::Source source( bench->lookView->GetRenderingContext() );
	const VMsgPoint size{ kWidth, kHeight };
	int32_t x = VCameraMod::kPointerHome.x;
	for ( auto _ : state ) {
		x = x > VCameraMod::kPointerHome.x ? VCameraMod::kPointerHome.x - 4 : VCameraMod::kPointerHome.x + 4;
		bench->world->OnMouseMove( source, { x, VCameraMod::kPointerHome.y }, {}, size );
		bench->scene.map->UpdateWorldMatrices();
		wxIdleEvent idle;
		bench->lookView->ProcessWindowEvent( idle );
	}
	if ( bench->lookDx->GetObjectsDrawn() == 0 ) {
		state.SkipWithError( "the look view drew nothing" );
	}
}
BENCHMARK( BM_LookMessageToFrame )->Unit( benchmark::kMillisecond );

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	return Bench::RunWithToolkit(
		"editor_view_bench", argv[0],
		[] {
		return Bench::MeasureOn( bench, "the view or the map did not come up", [] {
			Bench::RatioReporter reporter( Bench::RunFigure::CpuTime, true );
			benchmark::RunSpecifiedBenchmarks( &reporter );
			reporter.PrintRatio(
				52, "rectangle release / pick + bare clones (goal <= 1.5):", "BM_RectangleRelease", "BM_PickAndBareClones" );
			reporter.PrintRatio( 52, "orbit move to frame / RenderFrame (goal <= 2.2):", "BM_OrbitMoveToFrame", "BM_RenderFrame" );
			reporter.PrintRatio( 52, "look message to frame / RenderFrame (goal <= 2.2):", "BM_LookMessageToFrame", "BM_RenderFrame" );
			reporter.PrintRatio( 52, "look motion event with its yield / RenderFrame:", "BM_LookMoveToFrame", "BM_RenderFrame" );
		} );
		},
		Bench::ToolkitOptions::Renderer() );
}
