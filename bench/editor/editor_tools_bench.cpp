// The place-objects tool's commit: one left press that leaves the preview of a complex object of
// 1,000 objects in the map (flags cleared, the undo pair recorded) and starts the next preview
// (the child made, the complex object instanced into it, placed under the pointer), against one
// bare CloneTree of the same complex object (goal: ratio at most 1.5). Wall time of the main
// thread; run under an X server (xvfb-run), since the tool reads the complex-object tree.
#include <string>

#include <wx/frame.h>

#include "app/velmorcoreapp.h"
#include "common/nodraw_context.h"
#include "common/ratio_reporter.h"
#include "common/tempfolder.h"
#include "common/toolkit_bench.h"
#include "editor/shell/veditorids.h"
#include "editor/trees/vcomplexobjectstreewnd.h"
#include "editor/views/vplaceobjectsmod.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vrefobj.h"
#include "engine/scene/vworldmap.h"

namespace VGE {
namespace {

// clang-format off
constexpr int				kGroups = 10;
constexpr int				kPerGroup = 99;      // with the groups themselves: 1,000 objects
const char *const			kModelPath = "/data/Models/Bench/yard.mdl";
// clang-format on

// The tool's view draws nothing: the tool only asks whether messages are its own.
using QuietContext = Bench::NoDrawContext;

// clang-format off
struct ToolsBench {
	Test::TempFolder		root{ "velmor-tools-bench" };
	VStrongRef<VWorld>		world;
	VStrongRef<VComplexObj> model;
	VStrongRef<VWorldMap>	map;
	VStrongRef<QuietContext> context;
	VStrongRef<VPlaceObjectsMod> tool;
	wxFrame *				frame = nullptr;
	// clang-format on

	bool Make() {
		world.Reset( new VWorld( VString( root.Path().string().c_str() ), {}, {} ) );
		std::filesystem::create_directories( root.Path() / "data" / "Models" / "Bench" );
		{
			const VStrongRef<VComplexObj> saved( new VComplexObj( VWeakRef<VWorld>( world ), VString( kModelPath ) ) );
			for ( int g = 0; g < kGroups; ++g ) {
				const VStrongRef<VBasicObj> group = VStrongRef<VBasicObj>( saved )->CreateChildObj(
					VString( ( "Group" + std::to_string( g ) ).c_str() ), VTransformObj::ClassId() );
				for ( int i = 0; i < kPerGroup; ++i ) {
					group->CreateChildObj( VString( ( "Part" + std::to_string( i ) ).c_str() ), VTransformObj::ClassId() );
				}
			}
			if ( !saved->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) ) {
				return false;
			}
		}
		model = world->LoadComplexObj( VString( kModelPath ), LoadFlag_KeepPresent, VWorld::ComplexCompletion() );
		if ( !model.IsValid() ) {
			return false;
		}
		map.Reset( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Bench.vmap" ) ) );
		const VStrongRef<VCameraObj> camera( map->CreateChildObj( VString( "Camera" ), VCameraObj::ClassId() ) );
		map->SetActiveCamera( VWeakRef<VCameraObj>( camera ) );
		frame = new wxFrame( nullptr, wxID_ANY, "bench" );
		VComplexObjectsTreeWnd *tree =
			new VComplexObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, VEditorId::kMapComplexObjectsTree, false );
		const wxTreeItemId item = tree->FindItemByPath( "Models/Bench/yard.mdl", tree->GetRootItem() );
		if ( !item.IsOk() ) {
			return false;
		}
		tree->SelectItem( item );
		context = VStrongRef<QuietContext>( new QuietContext( VWeakRef<VWorld>( world ) ) );
		tool = VStrongRef<VPlaceObjectsMod>( new VPlaceObjectsMod( VWeakRef<VWorld>( world ), map, tree, nullptr ) );
		tool->Start();
		tool->AttachView( VStrongRef<VRenderingContext>( context ) );
		tool->SetActive( true );
		return tool->GetPreview().IsValid() && tool->GetComplexObj().IsValid();
	}
	void Release() {
		tool->SetActive( false );
		tool->Stop();
		tool.Release();
		frame->Destroy();
		map.Release();
		model.Release();
		world->StopTaskProcessors();
		world.Release();
	}
};

ToolsBench *bench = nullptr;

void BM_PlaceCommit( benchmark::State &state ) {
	const VMsgHandler::Source source( bench->context );
	for ( auto _ : state ) {
		VStrongRef<VRefObj> committed = bench->tool->GetPreview();
		bench->tool->OnMouseDown( source, VMouseButton_Left, { 400, 300 }, {}, { 800, 600 } );
		state.PauseTiming();
		// the map stays as small as it began: the committed copy, its history and the events
		// the world would deliver at its next update go
		bench->map->RemoveChildObj( VStrongRef<VBasicObj>( committed ) );
		bench->map->Clear();
		committed.Release();
		for ( int i = 0; i < 64 && bench->world->GetQueuedEventCount() != 0; ++i ) {
			bench->world->Update();
		}
		state.ResumeTiming();
	}
	if ( bench->tool->GetPreview()->GetChildCount() == 0 ) {
		state.SkipWithError( "the preview holds no instance" );
	}
}
BENCHMARK( BM_PlaceCommit )->Unit( benchmark::kMillisecond )->Repetitions( 3 );

void BM_CloneTree( benchmark::State &state ) {
	for ( auto _ : state ) {
		benchmark::DoNotOptimize( bench->model->CloneTree( 0 ) );
	}
}
BENCHMARK( BM_CloneTree )->Unit( benchmark::kMillisecond )->Repetitions( 3 );

} // namespace
} // namespace VGE

// The application object the editor expects.
VGE::Bench::ToolkitOptions EditorApp() {
	VGE::Bench::ToolkitOptions options;
	options.makeApp = [] { return new VGE::VelmorCoreApp(); };
	return options;
}

int main( int argc, char **argv ) {
	return VGE::Bench::RunWithToolkit(
		"editor_tools_bench", argv[0],
		[&] {
		VGE::bench = new VGE::ToolsBench();
		if ( !VGE::bench->Make() ) {
			fprintf( stderr, "the map, the complex object or the tool did not come up\n" );
			return 1;
		}
		benchmark::Initialize( &argc, argv );
		VGE::Bench::RatioReporter reporter( VGE::Bench::RunFigure::RealTime, true );
		benchmark::RunSpecifiedBenchmarks( &reporter );
		benchmark::Shutdown();
		reporter.PrintRatio( 48, "place commit / CloneTree (goal <= 1.5)", "BM_PlaceCommit", "BM_CloneTree" );
		VGE::bench->Release();
		delete VGE::bench;
		return 0;
		},
		EditorApp() );
}
