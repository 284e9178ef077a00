// The map editor's scene commands on a real scene tree (run under an X server: xvfb-run), real
// time of the main thread:
// - 1,000 "&Layer" commands (one undo step each) with an object of a layer selected, then 1,000
//   Undo and 1,000 Redo, against CreateChildObj, RemoveChildObj and AddChildObj of the same
//   objects called directly (µs per step; goal: ratio at most 1.5);
// - Delete of 1,000 selected objects as one step and its Undo, against removing and re-adding
//   them directly (ms; goal: ratio at most 1.5).
// Both sides post the same object events; the world delivers them to the tree outside the timing.
// The layer commands run twice: on a map of a few objects, and beside 1,000 other objects, where
// reading the tree's selection (a walk over every item of the control) adds to each command.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/frame.h>

#include "app/vmodalseam.h"
#include "common/ratio_reporter.h"
#include "common/toolkit_bench.h"
#include "editor/map/vmapobjcommands.h"
#include "editor/trees/vrefobjectstreewnd.h"
#include "engine/scene/vevent_worldchildadd.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vworldmap.h"

using namespace VGE;

namespace {

constexpr int kSteps = 1000;

// A map shown in the tree: Layer{Anchor} and, when crowded, Crowd{Node0..Node999}.
// clang-format off
struct BenchMap {
	VStrongRef<VWorldMap>	map;
	VStrongRef<VBasicObj>	layer;        // the commands' parent
	VStrongRef<VBasicObj>	anchor;       // selected for the commands
	VStrongRef<VBasicObj>	crowd;        // what Delete takes

	// clang-format on
	void Make( const VStrongRef<VWorld> &world, const char *path, bool crowded ) {
		map.Reset( new VWorldMap( VWeakRef<VWorld>( world ), VString( path ) ) );
		layer = VStrongRef<VBasicObj>( map )->CreateChildObj( VString( "Layer" ), VLayerObj::ClassId() );
		anchor = layer->CreateChildObj( VString( "Anchor" ), VTransformObj::ClassId() );
		if ( crowded ) {
			crowd = VStrongRef<VBasicObj>( map )->CreateChildObj( VString( "Crowd" ), VLayerObj::ClassId() );
			for ( int index = 0; index < kSteps; ++index ) {
				crowd->CreateChildObj( VString( ( "Node" + std::to_string( index ) ).c_str() ), VTransformObj::ClassId() );
			}
		}
	}
	void Release() {
		map->Clear();
		anchor.Release();
		layer.Release();
		crowd.Release();
		map.Release();
	}
};

// clang-format off
struct MapBench {
	std::filesystem::path	root;
	wxFrame *				frame = nullptr;
	VRefObjectsTreeWnd *	tree = nullptr;
	VStrongRef<VWorld>		world;
	BenchMap				small;
	BenchMap				crowded;
	BenchMap *				shown = nullptr;
	VEventConnector			connections;
	// clang-format on

	bool Make() {
		root = std::filesystem::temp_directory_path() / ( "velmor-bench-map-commands-" + std::to_string( getpid() ) );
		std::filesystem::create_directories( root / "data" / "Maps" );
		world.Reset( new VWorld( VString( root.string().c_str() ), {}, {} ) );
		small.Make( world, "/data/Maps/Small.vmap", false );
		crowded.Make( world, "/data/Maps/Crowded.vmap", true );
		frame = new wxFrame( nullptr, wxID_ANY, "bench", wxPoint( 0, 0 ), wxSize( 400, 800 ) );
		tree = new VRefObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame );
		tree->SetSize( frame->GetClientSize() );
		frame->Show();
		Connect();
		Show( small );
		SetMessageAnswerer( []( const wxString &, const wxString &, long ) { return int( wxYES ); } );
		return tree->GetWorldMap().IsValid();
	}

	void Show( BenchMap &map ) {
		Settle();
		if ( shown != &map ) {
			tree->SetWorldMap( map.map );
			shown = &map;
		}
		Settle();
	}

	// The map pane's forwarding of the map's object events to the tree.
	void Connect() {
		VRefObjectsTreeWnd *target = tree;
		connections.Connect(
			VStrongRef<VEventHandler>( world ), EventId_WorldMapChildAdded, VEventCallback( [target]( VStrongRef<VEventData> data ) {
				const VStrongRef<VEvent_WorldChildAdd<VWorldMap, VBasicObj>> add( data );
				target->OnWorldChildAdd( add->owner.Lock(), add->object, add->child );
			} ) );
		connections.Connect(
			VStrongRef<VEventHandler>( world ), EventId_WorldMapChildRemoved, VEventCallback( [target]( VStrongRef<VEventData> data ) {
				const VStrongRef<VEvent_WorldChildChange<VWorldMap, VBasicObj>> removed( data );
				target->OnWorldChildRemove( removed->owner.Lock(), removed->object );
			} ) );
	}

	void Settle() {
		for ( int round = 0; round < 64 && world->GetQueuedEventCount() != 0; ++round ) {
			world->Update();
		}
		wxTheApp->ProcessPendingEvents();
	}

	void Select( const VStrongRef<VBasicObj> &object ) {
		VObjList objects;
		objects.PushBack( object );
		tree->SelectObjs( objects );
	}

	void SelectCrowd() {
		VObjList objects;
		crowded.crowd->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &child ) { objects.PushBack( child ); } );
		tree->SelectObjs( objects );
	}

	void Release() {
		SetMessageAnswerer( VMessageAnswerer() );
		connections.DisconnectAll();
		connections.ClearConnections();
		frame->Destroy();
		wxTheApp->ProcessPendingEvents();
		small.Release();
		crowded.Release();
		world->ClearQueues();
		world.Release();
		std::filesystem::remove_all( root );
	}
};

MapBench *bench = nullptr;

BenchMap &Chosen( const benchmark::State &state ) {
	return state.range( 0 ) != 0 ? bench->crowded : bench->small;
}

// 3,000 steps an iteration: the time per step is the iteration's time / 3,000.
void BM_LayerCommandsUndoRedo( benchmark::State &state ) {
	BenchMap &map = Chosen( state );
	bench->Show( map );
	bench->Select( map.anchor );
	for ( auto _ : state ) {
		for ( int step = 0; step < kSteps; ++step ) {
			NewMapObj<VLayerObj>( bench->tree, VString( "Layer" ) );
		}
		for ( int step = 0; step < kSteps; ++step ) {
			map.map->Undo();
		}
		for ( int step = 0; step < kSteps; ++step ) {
			map.map->Redo();
		}
		state.PauseTiming();
		bench->Settle();
		for ( int step = 0; step < kSteps; ++step ) {
			map.map->Undo();
		}
		bench->Settle(); // the tree drops the items while their objects live
		map.map->Clear();
		bench->Select( map.anchor );
		state.ResumeTiming();
	}
	if ( map.layer->GetChildCount() != 1 ) {
		state.SkipWithError( "the layers stayed" );
	}
	state.SetItemsProcessed( state.iterations() * 3 * kSteps );
}
BENCHMARK( BM_LayerCommandsUndoRedo )
	->Arg( 0 )
	->Arg( 1 )
	->Unit( benchmark::kMillisecond )
	->UseRealTime()
	->Iterations( 10 )
	->Repetitions( 3 );

void BM_BareCreateRemoveAdd( benchmark::State &state ) {
	BenchMap &map = Chosen( state );
	bench->Show( map );
	std::vector<VStrongRef<VBasicObj>> made;
	made.reserve( kSteps );
	for ( auto _ : state ) {
		for ( int step = 0; step < kSteps; ++step ) {
			made.push_back( map.layer->CreateChildObj( VString( "Layer" ), VLayerObj::ClassId() ) );
		}
		for ( int step = kSteps - 1; step >= 0; --step ) {
			map.layer->RemoveChildObj( made[step] );
		}
		for ( const VStrongRef<VBasicObj> &object : made ) {
			map.layer->AddChildObj( object );
		}
		state.PauseTiming();
		bench->Settle();
		for ( const VStrongRef<VBasicObj> &object : made ) {
			map.layer->RemoveChildObj( object );
		}
		made.clear();
		bench->Settle();
		state.ResumeTiming();
	}
	state.SetItemsProcessed( state.iterations() * 3 * kSteps );
}
BENCHMARK( BM_BareCreateRemoveAdd )->Arg( 0 )->Arg( 1 )->Unit( benchmark::kMillisecond )->UseRealTime()->Iterations( 10 )->Repetitions( 3 );

void BM_DeleteAndUndo( benchmark::State &state ) {
	bench->Show( bench->crowded );
	for ( auto _ : state ) {
		state.PauseTiming();
		bench->SelectCrowd();
		state.ResumeTiming();
		DeleteMapObjs( bench->tree );
		bench->crowded.map->Undo();
		state.PauseTiming();
		bench->Settle();
		bench->crowded.map->Clear();
		state.ResumeTiming();
	}
	if ( bench->crowded.crowd->GetChildCount() != kSteps ) {
		state.SkipWithError( ( "the crowd holds " + std::to_string( bench->crowded.crowd->GetChildCount() ) + " objects" ).c_str() );
	}
}
BENCHMARK( BM_DeleteAndUndo )->Unit( benchmark::kMillisecond )->UseRealTime()->Iterations( 10 )->Repetitions( 3 );

void BM_BareRemoveAndAdd( benchmark::State &state ) {
	bench->Show( bench->crowded );
	const VStrongRef<VBasicObj> crowd = bench->crowded.crowd;
	std::vector<VStrongRef<VBasicObj>> objects;
	crowd->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &child ) { objects.push_back( child ); } );
	for ( auto _ : state ) {
		for ( const VStrongRef<VBasicObj> &object : objects ) {
			crowd->RemoveChildObj( object );
		}
		for ( auto object = objects.rbegin(); object != objects.rend(); ++object ) {
			crowd->AddChildObj( *object );
		}
		state.PauseTiming();
		bench->Settle();
		state.ResumeTiming();
	}
}
BENCHMARK( BM_BareRemoveAndAdd )->Unit( benchmark::kMillisecond )->UseRealTime()->Iterations( 10 )->Repetitions( 3 );

} // namespace

int main( int argc, char **argv ) {
	return Bench::RunWithToolkit( "editor_map_commands_bench", argv[0], [&] {
		benchmark::Initialize( &argc, argv );
		MapBench state;
		if ( !state.Make() ) {
			fprintf( stderr, "the bench map could not be made\n" );
			return 1;
		}
		bench = &state;
		Bench::RatioReporter reporter( Bench::RunFigure::RealTime, true );
		benchmark::RunSpecifiedBenchmarks( &reporter );
		bench = nullptr;
		state.Release();
		printf( "\n" );
		for ( const char *arg : { "0", "1" } ) {
			const std::string command = std::string( "BM_LayerCommandsUndoRedo/" ) + arg + "/iterations:10/repeats:3/real_time";
			const std::string bare = std::string( "BM_BareCreateRemoveAdd/" ) + arg + "/iterations:10/repeats:3/real_time";
			const bool crowded = arg[0] == '1';
			printf( "%s\n", crowded ? "beside 1,000 other objects:" : "on a map of a few objects:" );
			reporter.PrintFigure( 52, "  layer command, undo, redo (us per step)", command, 1e6 / ( 3 * kSteps ), 2 );
			reporter.PrintFigure( 52, "  bare create, remove, add (us per step)", bare, 1e6 / ( 3 * kSteps ), 2 );
			reporter.PrintRatio( 52, "  commands / bare (goal <= 1.5)", command, bare );
		}
		reporter.PrintFigure( 52, "delete 1,000 and undo (ms)", "BM_DeleteAndUndo/iterations:10/repeats:3/real_time", 1e3, 2 );
		reporter.PrintFigure( 52, "bare remove and add 1,000 (ms)", "BM_BareRemoveAndAdd/iterations:10/repeats:3/real_time", 1e3, 2 );
		reporter.PrintRatio( 52, "delete and undo / bare (goal <= 1.5)", "BM_DeleteAndUndo/iterations:10/repeats:3/real_time",
			"BM_BareRemoveAndAdd/iterations:10/repeats:3/real_time" );
		return 0;
	} );
}
