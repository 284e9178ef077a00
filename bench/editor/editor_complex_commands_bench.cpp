// The complex-object editor's commands with the real renderer (run under an X server:
// xvfb-run), real time of the main thread:
// - "Compute Normals" through the command (the progress dialog, one task on the world's four
//   workers, the dialog's wait that ends with the task) on a model of one 200,000-triangle mesh,
//   once the view has drawn it, alone and with its follow-up up to the next world update (the
//   model's mesh registered again, its buffers rewritten in place), against ComputeNormals on the
//   same mesh with the world's task manager called directly (goal: the command with its
//   follow-up at most 1.5 times the direct call); beside it the same command with the dialog's
//   window made at once (what a task that outlasts the first poll gets on top of its work), and
//   the dialog alone around a task that has already ended;
// - deleting 1,000 objects selected in the tree and undoing it, against 1,000 bare
//   RemoveChildObj and AddChildObj calls on the same objects (goal: ratio at most 1.5).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include <wx/aui/auibook.h>
#include <wx/frame.h>

#include "app/vmodalseam.h"
#include "common/ratio_reporter.h"
#include "common/toolkit_bench.h"
#include "editor/complex/vcomplexobjeditorpane.h"
#include "editor/shell/veditorevents.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/vprogressdialog.h"
#include "engine/geometry/vgeometryobj.h"
#include "engine/scene/vlayerobj.h"
#include "ren_renderer.h"
#include "vcore/logs/vcore.h"

using namespace VGE;
using namespace Ren_Dx11_FS11;

namespace {

constexpr uint32_t kColumns = 400;
// clang-format off
constexpr uint32_t kRows = 250;                 // 400 x 250 quads: 200,000 triangles
// clang-format on
constexpr uint32_t kObjects = 1000;
const char *const kDensePath = "/data/Models/dense.mdl";
const char *const kManyPath = "/data/Models/many.mdl";

bool WriteDense( const VStrongRef<VWorld> &world ) {
	const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( kDensePath ) ) );
	const VStrongRef<VGeometryObj> grid( model->CreateChildObj( VString( "Grid" ), VGeometryObj::ClassId() ) );
	const uint32_t vertices = ( kColumns + 1 ) * ( kRows + 1 );
	VStrongRef<float[]> positions( new float[vertices * 3] );
	for ( uint32_t row = 0; row <= kRows; ++row ) {
		for ( uint32_t column = 0; column <= kColumns; ++column ) {
			float *at = positions.Get() + ( row * ( kColumns + 1 ) + column ) * 3;
			at[0] = float( column );
			at[1] = float( row );
			at[2] = float( ( column * 7 + row * 13 ) % 5 ) * 0.1f;
		}
	}
	VStrongRef<uint32_t[]> triangles( new uint32_t[kColumns * kRows * 6] );
	uint32_t *out = triangles.Get();
	for ( uint32_t row = 0; row < kRows; ++row ) {
		for ( uint32_t column = 0; column < kColumns; ++column ) {
			const uint32_t a = row * ( kColumns + 1 ) + column, b = a + 1, c = a + kColumns + 1, d = c + 1;
			*out++ = a, *out++ = b, *out++ = d, *out++ = a, *out++ = d, *out++ = c;
		}
	}
	grid->SetVertices( vertices, positions );
	if ( !grid->SetTriangles( kColumns * kRows * 2, triangles ) ) {
		return false;
	}
	grid->UpdateBounds();
	return model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true );
}

bool WriteMany( const VStrongRef<VWorld> &world ) {
	const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( kManyPath ) ) );
	const VStrongRef<VBasicObj> layer = model->CreateChildObj( VString( "Layer" ), VLayerObj::ClassId() );
	for ( uint32_t index = 0; index < kObjects; ++index ) {
		layer->CreateChildObj( VString( ( "Node" + std::to_string( index ) ).c_str() ), VTransformObj::ClassId() );
	}
	return model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true );
}

// clang-format off
struct CommandsBench {
	std::filesystem::path	root;
	wxFrame *				frame = nullptr;
	VComplexObjEditorPane *	pane = nullptr;
	VStrongRef<DX11_Renderer> renderer;
	VStrongRef<VWorld>		world;
	VStrongRef<VComplexObj>	dense;
	VStrongRef<VComplexObj>	many;
	// clang-format on

	bool Make() {
		root = std::filesystem::temp_directory_path() / ( "velmor-bench-complex-commands-" + std::to_string( getpid() ) );
		std::filesystem::create_directories( root / "data" / "Models" );
		std::filesystem::copy( std::filesystem::path( VELMOR_ROOT_DIR ) / "data" / "Helpers", root / "data" / "Helpers",
			std::filesystem::copy_options::recursive );
		renderer.Reset( new DX11_Renderer( false ) );
		world.Reset( new VWorld( VString( root.string().c_str() ), VStrongRef<VRenderer>( renderer ), VStrongRef<VPhysicsInterface>() ) );
		world->CreateTaskProcessors();
		if ( !WriteDense( world ) || !WriteMany( world ) ) {
			return false;
		}
		Settle();
		dense = world->LoadComplexObj( VString( kDensePath ), LoadFlag_KeepPresent | LoadFlag_CallingThread, {} );
		many = world->LoadComplexObj( VString( kManyPath ), LoadFlag_KeepPresent | LoadFlag_CallingThread, {} );
		frame = new wxFrame( nullptr, wxID_ANY, "bench", wxPoint( 0, 0 ), wxSize( 1280, 900 ) );
		wxAuiNotebook *notebook = new wxAuiNotebook( frame, wxID_ANY, wxPoint( 0, 0 ), frame->GetClientSize() );
		frame->Show();
		pane = new VComplexObjEditorPane( nullptr, world, notebook, notebook->GetClientSize() );
		Settle();
		SetMessageAnswerer( []( const wxString &, const wxString &, long ) { return int( wxYES ); } );
		return dense.IsValid() && many.IsValid() && pane->GetTree() != nullptr;
	}

	void Settle() {
		for ( int round = 0; round < 4; ++round ) {
			wxTheApp->ProcessPendingEvents();
			world->RunMainTasks();
			world->Update();
		}
	}

	wxTreeItemId FileItem( const char *path ) {
		VComplexObjectsTreeWnd *tree = pane->GetTree();
		return tree->FindItemByPath( VCommonTreeCtrl::StripDataPrefix( VString( path ) ), tree->GetRootItem() );
	}

	void Choose( const char *path ) {
		pane->GetTree()->UnselectAll();
		pane->GetTree()->SelectItem( FileItem( path ), true );
		Settle();
	}

	// Every object of the model selected in the tree, and in the view as a user's choice in the
	// tree takes it there (the tree's selection event); SelectObjs alone tells nobody.
	void SelectAllObjects() {
		VObjList objects;
		many->FindChildByPath( VString( "Layer" ) )->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &child ) {
			objects.PushBack( child );
		} );
		pane->GetTree()->SelectObjs( many, objects );
		wxCommandEvent chosen( wxEVT_COMPLEXOBJECTS_SEL_CHANGED, VEditorId::kComplexObjectsTree );
		pane->GetTree()->GetEventHandler()->ProcessEvent( chosen );
		Settle();
	}

	void Send( int id ) {
		wxCommandEvent event( wxEVT_MENU, id );
		event.SetEventObject( pane );
		pane->GetEventHandler()->ProcessEvent( event );
	}

	void Release() {
		SetMessageAnswerer( VMessageAnswerer() );
		frame->Destroy();
		wxTheApp->ProcessPendingEvents();
		dense.Release();
		many.Release();
		world->StopTaskProcessors();
		world->ClearQueues();
		world.Release();
		renderer.Release();
		std::filesystem::remove_all( root );
	}
};

CommandsBench *bench = nullptr;

// One command first, not timed: the view's shaders are compiled and the model's mesh is
// registered once. Each round's follow-up (the change notices, the meshes registered again) runs
// after the command: not timed here, timed with the command below.
void ComputeNormalsRounds( benchmark::State &state, bool timeFollowUp, int windowDelayMs = VProgressDialog::kPollMs ) {
	const int delay = VProgressDialog::SetWindowDelayMs( windowDelayMs );
	bench->Choose( kDensePath );
	bench->Send( VEditorId::kComputeNormals );
	bench->Settle();
	rusage before{}, after{};
	getrusage( RUSAGE_SELF, &before );
	for ( auto _ : state ) {
		bench->Send( VEditorId::kComputeNormals );
		if ( !timeFollowUp ) {
			state.PauseTiming();
		}
		bench->Settle();
		if ( !timeFollowUp ) {
			state.ResumeTiming();
		}
	}
	// pages the system had to map in again, per command (all threads)
	getrusage( RUSAGE_SELF, &after );
	state.counters["faults"] = benchmark::Counter( double( after.ru_minflt - before.ru_minflt ), benchmark::Counter::kAvgIterations );
	if ( !VStrongRef<VGeometryObj>( bench->dense->FindChildByPath( VString( "Grid" ) ) )->GetNormals().IsValid() ) {
		state.SkipWithError( "no normals" );
	}
	VProgressDialog::SetWindowDelayMs( delay );
}

void BM_ComputeNormalsCommand( benchmark::State &state ) {
	ComputeNormalsRounds( state, false );
}
BENCHMARK( BM_ComputeNormalsCommand )->Unit( benchmark::kMillisecond )->UseRealTime();

void BM_ComputeNormalsCommandAndFollowUp( benchmark::State &state ) {
	ComputeNormalsRounds( state, true );
}
BENCHMARK( BM_ComputeNormalsCommandAndFollowUp )->Unit( benchmark::kMillisecond )->UseRealTime();

void BM_ComputeNormalsCommandWindowAtOnce( benchmark::State &state ) {
	ComputeNormalsRounds( state, true, 0 );
}
BENCHMARK( BM_ComputeNormalsCommandWindowAtOnce )->Unit( benchmark::kMillisecond )->UseRealTime();

void BM_ComputeNormalsDirect( benchmark::State &state ) {
	const VStrongRef<VGeometryObj> grid( bench->dense->FindChildByPath( VString( "Grid" ) ) );
	const VStrongRef<VTaskMan> tasks( bench->world );
	VProgressInterface progress;
	for ( auto _ : state ) {
		grid->ComputeNormals( progress, tasks );
	}
}
BENCHMARK( BM_ComputeNormalsDirect )->Unit( benchmark::kMillisecond )->UseRealTime();

// What the command spends on the main thread around a task that has already ended when the wait
// begins: no window is made.
void BM_ProgressDialogAlone( benchmark::State &state ) {
	int32_t ended = 1;
	const int32_t *counter = &ended;
	for ( auto _ : state ) {
		VProgressDialog dialog( "Compute Mesh Normals", "Compute Mesh Normals", bench->pane );
		dialog.Run(
			VProgressDialog::RunningCheck( [counter]( void *owner ) { return IsCounterBelow( owner, counter, 1 ); } ), bench->world );
	}
}
BENCHMARK( BM_ProgressDialogAlone )->Unit( benchmark::kMillisecond )->UseRealTime();

void BM_DeleteAndUndo( benchmark::State &state ) {
	bench->Choose( kManyPath );
	const VStrongRef<VBasicObj> layer = bench->many->FindChildByPath( VString( "Layer" ) );
	for ( auto _ : state ) {
		state.PauseTiming();
		bench->SelectAllObjects();
		state.ResumeTiming();
		bench->Send( VEditorId::kDeleteComplexObject );
		bench->Send( VEditorId::kComplexEditUndo );
		state.PauseTiming();
		bench->Settle();
		state.ResumeTiming();
	}
	if ( layer->GetChildCount() != kObjects ) {
		state.SkipWithError( ( "the layer holds " + std::to_string( layer->GetChildCount() ) + " objects" ).c_str() );
	}
	// The bare calls below work on objects that carry no selection helpers.
	bench->Choose( kManyPath );
}
BENCHMARK( BM_DeleteAndUndo )->Unit( benchmark::kMillisecond )->UseRealTime()->Iterations( 5 );

void BM_BareRemoveAndAdd( benchmark::State &state ) {
	const VStrongRef<VBasicObj> layer = bench->many->FindChildByPath( VString( "Layer" ) );
	std::vector<VStrongRef<VBasicObj>> objects;
	layer->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &child ) { objects.push_back( child ); } );
	for ( auto _ : state ) {
		for ( const VStrongRef<VBasicObj> &object : objects ) {
			layer->RemoveChildObj( object );
		}
		for ( const VStrongRef<VBasicObj> &object : objects ) {
			layer->AddChildObj( object );
		}
		state.PauseTiming();
		bench->Settle();
		state.ResumeTiming();
	}
}
BENCHMARK( BM_BareRemoveAndAdd )->Unit( benchmark::kMillisecond )->UseRealTime()->Iterations( 5 );

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	return Bench::RunWithToolkit(
		"editor_complex_commands_bench", argv[0],
		[] {
		return Bench::MeasureOn( bench, "the pane or its models did not come up", [] {
			Bench::RatioReporter reporter( Bench::RunFigure::RealTime, true );
			benchmark::RunSpecifiedBenchmarks( &reporter );
			reporter.PrintRatio(
				52, "normals command / direct:", "BM_ComputeNormalsCommand/real_time", "BM_ComputeNormalsDirect/real_time" );
			reporter.PrintRatio( 52,
				"normals command and follow-up / direct (goal <= 1.5):", "BM_ComputeNormalsCommandAndFollowUp/real_time",
				"BM_ComputeNormalsDirect/real_time" );
			reporter.PrintRatio( 52, "... with the window at once / direct:", "BM_ComputeNormalsCommandWindowAtOnce/real_time",
				"BM_ComputeNormalsDirect/real_time" );
			reporter.PrintRatio(
				52, "progress dialog alone / direct:", "BM_ProgressDialogAlone/real_time", "BM_ComputeNormalsDirect/real_time" );
			reporter.PrintRatio( 52, "delete and undo / bare remove and add (goal <= 1.5):", "BM_DeleteAndUndo/iterations:5/real_time",
				"BM_BareRemoveAndAdd/iterations:5/real_time" );
		} );
		},
		Bench::ToolkitOptions::Renderer() );
}
