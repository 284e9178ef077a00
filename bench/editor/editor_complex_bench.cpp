// The complex-object editor page with the real renderer (run under an X server: xvfb-run), CPU
// time of the main thread, on a model of 1,000 boxes below a layer:
// - showing the model from the tree (the tree's event, the registry's completion, the
//   insertion into the preview map, selecting all 1,000 objects with a box each, framing, both
//   grids and the animation panel) against SetSelection of the same 1,000 objects on a bare
//   selection (goal: ratio at most 2);
// - the pane's idle work (the selection's helpers following the moved objects) while the shown
//   model plays a 1,000-key animation, against one update of the preview map (goal: ratio at
//   most 0.5).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <wx/aui/auibook.h>
#include <wx/frame.h>

#include "common/ratio_reporter.h"
#include "common/toolkit_bench.h"
#include "editor/complex/vcomplexobjeditorpane.h"
#include "engine/anim/vcontrollerlink.h"
#include "engine/anim/vcontrollernrflinear.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/scene/vlayerobj.h"
#include "ren_renderer.h"
#include "vcore/logs/vcore.h"

using namespace VGE;
using namespace Ren_Dx11_FS11;

namespace {

// The model is these boxes plus the one layer that holds them, so the selection checks below
// expect kObjects + 1 = 1,001 objects.
constexpr uint32_t kObjects = 1000;
constexpr uint32_t kKeys = 1000;
const char *const kBigPath = "/data/Models/big.mdl";
const char *const kSmallPath = "/data/Models/small.mdl";

// Copies the listed values into a new heap array and hands that array to the returned reference,
// since a braced list itself ends with the call.
template <class T>
VStrongRef<T[]> Array( std::initializer_list<T> values ) {
	T *copy = new T[values.size()];
	std::copy( values.begin(), values.end(), copy );
	return VStrongRef<T[]>( copy );
}

// Builds a layer of boxes in memory and saves it under the path. The in-memory model goes out of
// scope on return, so Make loads it from the file again; the result is what Save reports.
bool WriteModel( const VStrongRef<VWorld> &world, const char *path, uint32_t boxes ) {
	const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) );
	const VStrongRef<VBasicObj> layer = model->CreateChildObj( VString( "Layer" ), VLayerObj::ClassId() );
	// The corners of a unit cube around the origin: x changes fastest, then y, then z. Corner 5 =
	// 1 + 4 has the high x, the low y and the high z: (0.5, -0.5, 0.5).
	const VStrongRef<float[]> positions = Array<float>( { -0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f,
		-0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } );
	// Two triangles a face, wound so that the right-hand rule points outwards: 0, 2, 1 goes along
	// +y and then +x, which gives -z for the face at z = -0.5. A change to the corner order above
	// must be carried over here.
	const VStrongRef<uint32_t[]> triangles =
		Array<uint32_t>( { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5 } );
	for ( uint32_t index = 0; index < boxes; ++index ) {
		const VStrongRef<VMGeometryObj> box(
			layer->CreateChildObj( VString( ( "Box" + std::to_string( index ) ).c_str() ), VMGeometryObj::ClassId() ) );
		box->SetVertices( 8, positions );
		box->SetTriangles( 12, triangles );
		box->UpdateBounds();
		VMatrixT4nrf at;
		// Rows of 32 boxes, 2 units apart, so unit boxes never touch. Box 33 lands at (2, 2, 0)
		// and the last one, 999, at (14, 62, 0).
		at.Translate( VVector3nrf( float( index % 32 ) * 2.0f, float( index / 32 ) * 2.0f, 0.0f ) );
		box->SetTransformMatrix( at );
	}
	return model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true );
}

// clang-format off
struct ComplexBench {
	std::filesystem::path	root;
	wxFrame *				frame = nullptr;
	wxAuiNotebook *			notebook = nullptr;
	VComplexObjEditorPane *	pane = nullptr;
	VStrongRef<DX11_Renderer> renderer;
	VStrongRef<VWorld>		world;
	VStrongRef<VComplexObj>	big;        // kept loaded: the show measures the completion, not the file
	VStrongRef<VComplexObj>	small;
	// All descendants of the big model, the layer included, so the bare selection gets the same
	// 1,001 objects as the pane's.
	VMapObjectSelector::ObjList bigObjects;
	std::unique_ptr<VMapObjectSelector> bare;
	// clang-format on

	bool Make() {
		// The process id keeps the folders of two simultaneous runs apart; Release deletes the
		// whole folder.
		root = std::filesystem::temp_directory_path() / ( "velmor-bench-complex-" + std::to_string( getpid() ) );
		std::filesystem::create_directories( root / "data" / "Models" );
		// The world's root is the temporary folder, so the helper files have to be copied below it
		// before the world is made.
		std::filesystem::copy( std::filesystem::path( VELMOR_ROOT_DIR ) / "data" / "Helpers", root / "data" / "Helpers",
			std::filesystem::copy_options::recursive );
		renderer.Reset( new DX11_Renderer( false ) );
		world.Reset( new VWorld( VString( root.string().c_str() ), VStrongRef<VRenderer>( renderer ), VStrongRef<VPhysicsInterface>() ) );
		if ( !WriteModel( world, kBigPath, kObjects ) || !WriteModel( world, kSmallPath, 1 ) ) {
			return false;
		}
		Settle();
		big = world->LoadComplexObj( VString( kBigPath ), LoadFlag_KeepPresent | LoadFlag_CallingThread, {} );
		small = world->LoadComplexObj( VString( kSmallPath ), LoadFlag_KeepPresent | LoadFlag_CallingThread, {} );
		if ( !big.IsValid() || !small.IsValid() ) {
			return false;
		}
		const VStrongRef<VController> ramp( world->CreateController( MakeClassId( "VControllernrfLinear_PosX" ) ) );
		if ( VControllernrfLinear *keys = dynamic_cast<VControllernrfLinear *>( ramp.Get() ) ) {
			// The values climb from 0 to 6 and start over (key 6 holds 6, key 7 holds 0), so the
			// position differs between any two neighbouring keys.
			for ( uint32_t key = 0; key < kKeys; ++key ) {
				keys->Insert( key, float( key % 7 ) );
			}
			keys->SetTimes( 0, kKeys - 1, 0 );
			keys->SetTimeScale( 60.0f );
		}
		// The controller sits on the layer, so a single animation moves every box below it.
		big->FindChildByPath( VString( "Layer" ) )->SetController( VControllerLink::TypePosX, ramp );
		big->ForEachDescendant( [this]( const VStrongRef<VBasicObj> &child ) { bigObjects.PushBack( child ); } );
		frame = new wxFrame( nullptr, wxID_ANY, "bench", wxPoint( 0, 0 ), wxSize( 1280, 900 ) );
		notebook = new wxAuiNotebook( frame, wxID_ANY, wxPoint( 0, 0 ), frame->GetClientSize() );
		frame->Show();
		pane = new VComplexObjEditorPane( nullptr, world, notebook, notebook->GetClientSize() );
		Settle();
		bare.reset( new VMapObjectSelector( world ) );
		return pane->GetView() != nullptr && pane->GetView()->GetWorldMap().IsValid();
	}

	// Each step can queue work for another, hence several rounds in place of one. Worker tasks run
	// here on the calling thread until none is left.
	void Settle() {
		for ( int round = 0; round < 4; ++round ) {
			wxTheApp->ProcessPendingEvents();
			while ( world->RunWorkerTask() ) {
			}
			world->RunMainTasks();
			world->Update();
		}
	}

	// The user's click on the file item, up to the completion that shows the model.
	void Choose( const char *path ) {
		// Makes a single pass and leaves out world->Update(), unlike Settle, so the timed part
		// ends with the completion. Unselecting first leaves the path's item as the only choice.
		VComplexObjectsTreeWnd *tree = pane->GetTree();
		const wxTreeItemId item = tree->FindItemByPath( VCommonTreeCtrl::StripDataPrefix( VString( path ) ), tree->GetRootItem() );
		tree->UnselectAll();
		tree->SelectItem( item, true );
		wxTheApp->ProcessPendingEvents();
		while ( world->RunWorkerTask() ) {
		}
		world->RunMainTasks();
	}

	void Release() {
		bare.reset();
		// Destroy only schedules the frame's deletion; the pending events carry it out, with the
		// windows inside it, while the world they use still exists. The model references go next,
		// then the world, and the renderer last.
		frame->Destroy();
		wxTheApp->ProcessPendingEvents();
		big.Release();
		small.Release();
		bigObjects.Clear();
		world->ClearQueues();
		world.Release();
		renderer.Release();
		std::filesystem::remove_all( root );
	}
};

// Benchmark functions receive only their state, so they reach the shared pane and models through
// this pointer.
ComplexBench *bench = nullptr;

void BM_ShowFromTree( benchmark::State &state ) {
	uint64_t selected = 0;
	for ( auto _ : state ) {
		state.PauseTiming();
		// Going back to the small model, untimed, makes each timed choice of the big one a real
		// change of model.
		bench->Choose( kSmallPath );
		bench->Settle();
		state.ResumeTiming();
		bench->Choose( kBigPath );
		selected = bench->pane->GetSelectedObjects().GetCount();
	}
	// Checks the last round: the layer and all boxes are selected, and the view shows the very
	// object that big holds, not a second copy.
	if ( selected != kObjects + 1 || bench->pane->GetView()->GetComplexObj().GetCounts() != bench->big.GetCounts() ) {
		state.SkipWithError( ( "the show selected " + std::to_string( selected ) + " objects" ).c_str() );
	}
}
BENCHMARK( BM_ShowFromTree )->Unit( benchmark::kMillisecond );

void BM_BareSetSelection( benchmark::State &state ) {
	bench->Choose( kSmallPath ); // the pane's own selection leaves the big model
	bench->Settle();
	const VStrongRef<VWorldMap> map = bench->pane->GetView()->GetWorldMap();
	for ( auto _ : state ) {
		state.PauseTiming();
		// Cleared outside the timing, so each SetSelection starts from an empty selection.
		bench->bare->ClearSelection( nullptr );
		state.ResumeTiming();
		bench->bare->SetSelection( map, bench->bigObjects, nullptr );
	}
	bench->bare->ClearSelection( nullptr );
}
BENCHMARK( BM_BareSetSelection )->Unit( benchmark::kMillisecond );

void BM_PaneIdleWhilePlaying( benchmark::State &state ) {
	bench->Choose( kSmallPath );
	bench->Settle();
	bench->Choose( kBigPath );
	bench->Settle();
	const VStrongRef<VWorldMap> map = bench->pane->GetView()->GetWorldMap();
	for ( auto _ : state ) {
		state.PauseTiming();
		// Moves the animation on by one frame, untimed, so the idle work that follows has moved
		// objects to catch up with.
		map->Update( 1.0f / 60.0f );
		state.ResumeTiming();
		wxIdleEvent idle;
		bench->pane->ProcessWindowEvent( idle );
	}
	if ( bench->pane->GetSelectedObjects().GetCount() != kObjects + 1 ) {
		state.SkipWithError( "the model is not selected" );
	}
}
BENCHMARK( BM_PaneIdleWhilePlaying )->Unit( benchmark::kMicrosecond );

// Chooses no model itself: it measures the map as BM_PaneIdleWhilePlaying leaves it, with the big
// model playing, so it has to stay registered after that one.
void BM_PreviewMapUpdate( benchmark::State &state ) {
	const VStrongRef<VWorldMap> map = bench->pane->GetView()->GetWorldMap();
	for ( auto _ : state ) {
		map->Update( 1.0f / 60.0f );
	}
}
BENCHMARK( BM_PreviewMapUpdate )->Unit( benchmark::kMicrosecond );

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	return Bench::RunWithToolkit(
		"editor_complex_bench", argv[0],
		[] {
		return Bench::MeasureOn( bench, "the pane or its preview map did not come up", [] {
			Bench::RatioReporter reporter( Bench::RunFigure::CpuTime, true );
			benchmark::RunSpecifiedBenchmarks( &reporter );
			// The names must match the registered benchmarks, because the ratio is looked up by
			// them after the run.
			reporter.PrintRatio( 52, "show from tree / bare SetSelection (goal <= 2):", "BM_ShowFromTree", "BM_BareSetSelection" );
			reporter.PrintRatio( 52, "pane idle / preview map update (goal <= 0.5):", "BM_PaneIdleWhilePlaying", "BM_PreviewMapUpdate" );
		} );
		},
		Bench::ToolkitOptions::Renderer() );
}
