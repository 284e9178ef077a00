// Costs of the scene-object grid, each against the toolkit's bare equivalent in the same run:
//   SetObjects:  1,000 selected transform objects shown / a bare grid cleared and given as many
//                plain properties as the group shows rows (goal <= 2)
//   Spot lights: the same with 1,000 spot lights, the deepest group (goal <= 2)
//   Refresh:     the transform group read again while its first object is animated by a key-frame
//                controller and the world updates / SetValue on as many bare float properties
//                (goal <= 2, and under 1 ms)
//   Range:       one "Range" typed for 1,000 omni lights, from the commit to the recorded step,
//                per light / VOmniLightObj::SetRange on each in a plain loop (goal <= 3)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "common/ratio_reporter.h"
#include "editor/grids/vlightobjectsproperty.h"
#include "editor/grids/vobjectproperties.h"
#include "engine/anim/vcontrollerlink.h"
#include "engine/anim/vcontrollernrflinear.h"
#include "engine/base/vwellknownnames.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vspotlightobj.h"
#include "engine/world/vworld.h"
#include "vcore/logs/vcore.h"

using namespace VGE;

namespace {

// Length of each list MakeObjects builds. The per-light figure in main is scaled by it, while the
// printed labels spell out 1,000 and have to be edited by hand if it changes.
constexpr int kSelected = 1000;

// clang-format off
struct Scene {
	VStrongRef<VWorld>		world;
	VStrongRef<VWorldMap>	map;
	// The windows are raw pointers because the toolkit owns them: main destroys the frame, and
	// child windows are deleted with their parent.
	wxFrame *				frame = nullptr;
	VBasicObjectsProperties *grid = nullptr;
	wxPropertyGrid *		bare = nullptr;
	// A deque, since benchmarks keep references to earlier lists while later calls add new ones:
	// emplace_back on a deque leaves references to its elements valid, where a growing vector
	// would move them.
	std::deque<VObjectList>	selections;                 // released before the core stops
};
// clang-format on

Scene *scene = nullptr;

// Adds kSelected new children to the shared map, named prefix and index ("T0" to "T999"), and
// returns a list that lives in the scene. The objects stay in the map after the benchmark ends, so
// later benchmarks run with a fuller map.
const VObjectList &MakeObjects( uint64_t classId, const char *prefix ) {
	VObjectList &list = scene->selections.emplace_back();
	for ( int i = 0; i < kSelected; ++i ) {
		char name[32];
		snprintf( name, sizeof( name ), "%s%d", prefix, i );
		list.PushBack( scene->map->CreateChildObj( VString( name ), classId ) );
	}
	return list;
}

// Every property below the group, composites' parts included.
unsigned CountRows( const wxPGProperty *parent ) {
	unsigned rows = 0;
	for ( unsigned i = 0; i < parent->GetChildCount(); ++i ) {
		// One for the child plus whatever lies under it, the parent itself left out: a group of
		// two properties, one of them with three parts, gives (1 + 3) + 1 = 5.
		rows += 1 + CountRows( parent->Item( i ) );
	}
	return rows;
}

// Sizes the bare baselines from the real grid, so they follow the group when its properties
// change. The selection stays shown afterwards.
unsigned ShownRows( const VObjectList &objects ) {
	scene->grid->SetObjects( VWeakRef<VWorldMap>( scene->map ), VWeakRef<VComplexObj>(), objects );
	return CountRows( scene->grid->GetGroup() );
}

void SetObjectsOf( benchmark::State &state, const VObjectList &objects ) {
	for ( auto _ : state ) {
		scene->grid->SetObjects( VWeakRef<VWorldMap>( scene->map ), VWeakRef<VComplexObj>(), objects );
	}
	benchmark::DoNotOptimize( scene->grid->GetGroup() );
}

// The baseline rebuilds everything inside the timed loop. Clear deletes the properties of the pass
// before, which the grid owns since Append. The category and the group come on top of the given
// rows, as CountRows leaves the group itself out.
void BareAppend( benchmark::State &state, unsigned rows ) {
	for ( auto _ : state ) {
		scene->bare->Clear();
		scene->bare->Append( new wxPropertyCategory( "Properties", wxPG_LABEL ) );
		wxPGProperty *group = scene->bare->Append( new wxStringProperty( "Group", wxPG_LABEL ) );
		for ( unsigned i = 0; i < rows; ++i ) {
			scene->bare->AppendIn( group, new wxFloatProperty( wxString::Format( "F%u", i ), wxPG_LABEL, double( i ) ) );
		}
	}
	benchmark::DoNotOptimize( scene->bare->GetRoot()->GetChildCount() );
}

void BM_TransformSetObjects( benchmark::State &state ) {
	// The library calls a benchmark function several times while it settles the iteration count;
	// the static keeps the 1,000 objects from being created again on each call.
	static const VObjectList &objects = MakeObjects( VTransformObj::ClassId(), "T" );
	SetObjectsOf( state, objects );
}
BENCHMARK( BM_TransformSetObjects )->Unit( benchmark::kMillisecond )->UseRealTime();

void BM_TransformBareAppend( benchmark::State &state ) {
	// Counted once, before the timed loop, on objects of this benchmark's own, so it does not
	// depend on which other benchmarks the filter lets run.
	static const unsigned rows = ShownRows( MakeObjects( VTransformObj::ClassId(), "R" ) );
	BareAppend( state, rows );
}
BENCHMARK( BM_TransformBareAppend )->Unit( benchmark::kMillisecond )->UseRealTime();

void BM_SpotSetObjects( benchmark::State &state ) {
	static const VObjectList &objects = MakeObjects( VSpotLightObj::ClassId(), "S" );
	SetObjectsOf( state, objects );
}
BENCHMARK( BM_SpotSetObjects )->Unit( benchmark::kMillisecond )->UseRealTime();

void BM_SpotBareAppend( benchmark::State &state ) {
	static const unsigned rows = ShownRows( MakeObjects( VSpotLightObj::ClassId(), "P" ) );
	BareAppend( state, rows );
}
BENCHMARK( BM_SpotBareAppend )->Unit( benchmark::kMillisecond )->UseRealTime();

// The first object runs along x on a key-frame ramp; each frame advances it and updates the
// world (whose events tell the grid), then the group is read again.
void BM_AnimatedRefresh( benchmark::State &state ) {
	// Not static: each call animates a first object that has no controller yet.
	const VObjectList &objects = MakeObjects( VTransformObj::ClassId(), "A" );
	const VStrongRef<VTransformObj> first( objects.GetFirst()->value );
	const VStrongRef<VController> ramp( scene->world->CreateController( MakeClassId( "VControllernrfLinear_PosX" ) ) );
	// If the class id yields another type, no keys are added, and the check after the loop reports
	// an object that did not move.
	if ( VControllernrfLinear *keys = dynamic_cast<VControllernrfLinear *>( ramp.Get() ) ) {
		keys->Insert( 0, 0.0f );
		keys->Insert( 48, 48.0f );
		keys->SetTimes( 0, 48, 0 );
		keys->SetTimeScale( 24.0f );
	}
	first->SetController( VControllerLink::TypePosX, ramp );
	first->AddAnimation( Animation_Self );
	first->PlayAnimation( Animation_Self, 1.0f );
	scene->grid->SetObjects( VWeakRef<VWorldMap>( scene->map ), VWeakRef<VComplexObj>(), objects );
	// Element 12 is the translation along x, the one part the ramp drives.
	const float before = first->GetTransformMatrix()[12];
	// Only the refresh is timed (the steady clock's reading is cheap; pausing the benchmark's
	// timers reads the process's CPU clock through a system call).
	for ( auto _ : state ) {
		// The animation has to advance before the world updates, and both before the clock starts,
		// so that the refresh meets a changed value on each pass without paying for the change.
		first->AdvanceAnimations( 1.0f / 60.0f );
		scene->world->Update();
		const auto start = std::chrono::steady_clock::now();
		scene->grid->RefreshGroup();
		// Takes seconds, and counts because the benchmark is registered with UseManualTime; its
		// result is therefore looked up in main with the suffix "/manual_time".
		state.SetIterationTime( std::chrono::duration<double>( std::chrono::steady_clock::now() - start ).count() );
	}
	if ( first->GetTransformMatrix()[12] == before ) {
		state.SkipWithError( "the key-frame controller did not move the object" );
	}
	state.counters["rows"] = double( CountRows( scene->grid->GetGroup() ) );
}
BENCHMARK( BM_AnimatedRefresh )->Unit( benchmark::kMicrosecond )->UseManualTime();

void BM_BareFloatSetValue( benchmark::State &state ) {
	static const unsigned rows = ShownRows( MakeObjects( VTransformObj::ClassId(), "B" ) );
	// Drops what BareAppend or an earlier call left in the shared bare grid. The pointers gathered
	// below belong to the grid and hold only until its next Clear.
	scene->bare->Clear();
	std::vector<wxPGProperty *> floats;
	for ( unsigned i = 0; i < rows; ++i ) {
		floats.push_back( scene->bare->Append( new wxFloatProperty( wxString::Format( "F%u", i ), wxPG_LABEL, 0.0 ) ) );
	}
	size_t n = 0;
	for ( auto _ : state ) {
		// Alternating bases make each SetValue a real change: the property at index 2 goes from
		// -1.5 to 3.25 and back.
		const double base = ( n++ & 1 ) ? 1.25 : -3.5;
		for ( unsigned i = 0; i < rows; ++i ) {
			floats[i]->SetValue( wxVariant( base + i ), nullptr, wxPG_SETVAL_REFRESH_EDITOR );
		}
	}
	benchmark::DoNotOptimize( floats.back()->GetValue().GetDouble() );
}
BENCHMARK( BM_BareFloatSetValue )->Unit( benchmark::kMicrosecond )->UseRealTime();

// The grid's own validate-and-commit path from a value to the recorded step.
void BM_RangeForOmniLights( benchmark::State &state ) {
	const VObjectList &objects = MakeObjects( VOmniLightObj::ClassId(), "O" );
	scene->grid->SetObjects( VWeakRef<VWorldMap>( scene->map ), VWeakRef<VComplexObj>(), objects );
	// Looked up once, after the lights are shown, and reused for the whole loop, so nothing in the
	// loop may show another selection.
	wxPGProperty *range = scene->grid->GetGroup()->GetPropertyByName( wxVOmniLightObjectsProperty::RangeLabel );
	size_t n = 0;
	for ( auto _ : state ) {
		// The values run from 10 to 17 and start over at 10, so each commit differs from the one
		// before it.
		scene->grid->ChangePropertyValue( range, wxVariant( double( 10 + ( n++ & 7 ) ) ) );
		state.PauseTiming();
		// Drops the recorded step outside the timing; otherwise the undo list would grow with the
		// iteration count. The qualified name picks the Clear of the map's undo base.
		scene->map->VUndoRedoTaskList::Clear();
		state.ResumeTiming();
	}
	state.SetItemsProcessed( int64_t( state.iterations() ) * kSelected );
}
BENCHMARK( BM_RangeForOmniLights )->Unit( benchmark::kMillisecond )->UseRealTime();

void BM_SetRangeLoop( benchmark::State &state ) {
	static const VObjectList &objects = MakeObjects( VOmniLightObj::ClassId(), "L" );
	size_t n = 0;
	for ( auto _ : state ) {
		// The same cycle of values as in the grid benchmark, so both sides set the same ranges.
		const float value = float( 10 + ( n++ & 7 ) );
		for ( auto *node = objects.GetFirst(); node != nullptr; node = node->next ) {
			// Making the typed reference is timed as well and belongs to the baseline's cost per
			// light.
			VStrongRef<VOmniLightObj>( node->value )->SetRange( value );
		}
	}
	state.SetItemsProcessed( int64_t( state.iterations() ) * kSelected );
}
BENCHMARK( BM_SetRangeLoop )->Unit( benchmark::kMillisecond )->UseRealTime();

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	// The application object has to be set before wxEntryStart, which then uses it; wxEntryCleanup
	// deletes it.
	wxApp::SetInstance( new wxApp() );
	int toolkitArgc = 1;
	// The toolkit sees the program name alone, so it never tries to parse the benchmark flags.
	char *toolkitArgv[] = { argv[0], nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		fprintf( stderr, "the GUI toolkit did not start (run under xvfb-run)\n" );
		return 1;
	}
	StartCore();
	{
		// The block makes sure that the scene's references are gone before the toolkit and the
		// core shut down below.
		Scene shown;
		scene = &shown;
		shown.world.Reset( new VWorld( VString( "/tmp/velmor-object-grid-bench" ), {}, {} ) );
		shown.map.Reset( new VWorldMap( VWeakRef<VWorld>( shown.world ), VString( "/data/Maps/Bench.vmap" ) ) );
		shown.frame = new wxFrame( nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize( 480, 640 ) );
		shown.grid = new VBasicObjectsProperties( wxWeakRef<VEditorWnd>(), shown.world, shown.frame, 6048 );
		shown.bare = new wxPropertyGrid( shown.frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "wxPropertyGrid" );

		// Collects the results that the Print calls below find by name. UseRealTime adds
		// "/real_time" to a benchmark's name, so renaming or re-registering one means changing its
		// strings here too.
		Bench::RatioReporter reporter( Bench::RunFigure::RealTime, true );
		benchmark::RunSpecifiedBenchmarks( &reporter );
		reporter.PrintFigure( 84, "SetObjects, 1,000 transform objects, ms per call", "BM_TransformSetObjects/real_time", 1e3, 2 );
		reporter.PrintRatio( 84, "SetObjects transform / bare clear and append (goal <= 2)", "BM_TransformSetObjects/real_time",
			"BM_TransformBareAppend/real_time" );
		reporter.PrintFigure( 84, "SetObjects, 1,000 spot lights, ms per call", "BM_SpotSetObjects/real_time", 1e3, 2 );
		reporter.PrintRatio( 84, "SetObjects spot lights / bare clear and append (goal <= 2)", "BM_SpotSetObjects/real_time",
			"BM_SpotBareAppend/real_time" );
		reporter.PrintFigure(
			84, "Animated transform group refresh, us per refresh (goal < 1000)", "BM_AnimatedRefresh/manual_time", 1e6, 1 );
		reporter.PrintRatio( 84, "Refresh / SetValue on as many bare floats (goal <= 2)", "BM_AnimatedRefresh/manual_time",
			"BM_BareFloatSetValue/real_time" );
		// From seconds per iteration to microseconds per light: 1e6 / 1000 = 1000, so 2 ms for the
		// whole selection prints as 2.
		reporter.PrintFigure( 84, "Range for 1,000 omni lights, us per light", "BM_RangeForOmniLights/real_time", 1e6 / kSelected, 3 );
		reporter.PrintRatio(
			84, "Range through the grid / SetRange loop (goal <= 3)", "BM_RangeForOmniLights/real_time", "BM_SetRangeLoop/real_time" );
		// Teardown starts with an empty selection, so that the grid lets go of the objects before
		// the lists, the map and the world are released.
		shown.grid->SetObjects( VWeakRef<VWorldMap>(), VWeakRef<VComplexObj>(), VObjectList() );
		shown.selections.clear();
		shown.frame->Destroy();
		// Destroy only schedules a frame for deletion. Handling the pending events here deletes
		// it, with both grids, while the map and the world still exist.
		wxTheApp->ProcessPendingEvents();
		shown.map.Release();
		shown.world.Release();
		scene = nullptr;
	}
	wxEntryCleanup();
	StopCore();
	benchmark::Shutdown();
	return 0;
}
