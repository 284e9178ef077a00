// The material grid: SetMaterials with one material (some forty rows with the colour components
// and the texture slots) against clearing a bare grid and appending as many plain toolkit
// properties, and a typed "Parallax Amount" committed from the editor up to the recorded undo
// step against the same commit on a bare float property up to its changed event, and committed
// by Return through the grid's key hook against that commit alone and against the commit with
// the cell focused and its text selected by hand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include "common/ratio_reporter.h"
#include "common/tempfolder.h"
#include "editor/grids/vcustomproperties.h"
#include "editor/grids/vmaterialproperties.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/world/vworld.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"

namespace VGE {
namespace {

// clang-format off
struct Scene {
	VStrongRef<VWorld>		world;
	VStrongRef<VMaterialObjPack> pack;
	VMaterialList			materials;
	wxFrame *				frame = nullptr;
	VMaterialProperties *	grid = nullptr;
	wxPropertyGrid *		bare = nullptr;
};
// clang-format on

Scene *scene = nullptr;

void Pump() {
	wxEventLoopBase::GetActive()->YieldFor( wxEVT_CATEGORY_ALL );
}

unsigned CountRows( const wxPGProperty *parent ) {
	unsigned rows = 0;
	for ( unsigned i = 0; i < parent->GetChildCount(); ++i ) {
		rows += 1 + CountRows( parent->Item( i ) );
	}
	return rows;
}

void BM_MaterialSetMaterials( benchmark::State &state ) {
	for ( auto _ : state ) {
		scene->grid->SetMaterials( scene->materials );
	}
	benchmark::DoNotOptimize( scene->grid->GetGroup() );
}
BENCHMARK( BM_MaterialSetMaterials )->Unit( benchmark::kMillisecond )->UseRealTime()->Repetitions( 3 );

void BM_BareClearAndAppend( benchmark::State &state ) {
	scene->grid->SetMaterials( scene->materials );
	const unsigned rows = CountRows( scene->grid->GetGroup() );
	for ( auto _ : state ) {
		scene->bare->Clear();
		wxPGProperty *group = scene->bare->Append( new wxStringProperty( "Material Properties", wxPG_LABEL ) );
		for ( unsigned i = 0; i < rows; ++i ) {
			scene->bare->AppendIn( group, new wxFloatProperty( wxString::Format( "F%u", i ), wxPG_LABEL, double( i ) ) );
		}
	}
	state.counters["rows"] = rows;
}
BENCHMARK( BM_BareClearAndAppend )->Unit( benchmark::kMillisecond )->UseRealTime()->Repetitions( 3 );

// Each round puts a new text into the row's open editor (the one open then: a commit may build
// the row's editor anew), as typing leaves it, with the events that typing lets run (a repaint
// the last commit asked for, the close of its undo step), not timed; and times commit, by
// default the commit that Enter starts.
template <typename Done, typename Commit>
void TypedCommits( benchmark::State &state, wxPropertyGrid &grid, wxPGProperty *row, Done done, Commit commit ) {
	grid.SelectProperty( row, true );
	Pump();
	uint64_t round = 0;
	for ( auto _ : state ) {
		state.PauseTiming();
		Pump();
		wxTextCtrl *editor = grid.GetEditorTextCtrl();
		if ( editor == nullptr ) {
			fprintf( stderr, "no text editor on %s\n", row->GetLabel().utf8_string().c_str() );
			std::abort();
		}
		editor->ChangeValue( ++round % 2 != 0 ? "0.5" : "0.25" );
		grid.EditorsValueWasModified();
		state.ResumeTiming();
		commit( *editor );
	}
	// 1 when every commit reached its end (a recorded step, a changed event).
	state.counters["reached"] = round != 0 ? double( done() ) / double( round ) : 0.0;
}

template <typename Done>
void TypedCommits( benchmark::State &state, wxPropertyGrid &grid, wxPGProperty *row, Done done ) {
	TypedCommits( state, grid, row, done, [&grid]( wxTextCtrl & ) { grid.CommitChangesFromEditor(); } );
}

// "Parallax Amount" of the one material typed round after round, each value timed by commit;
// "reached" counts the recorded undo steps.
template <typename Commit>
void ParallaxCommits( benchmark::State &state, Commit commit ) {
	scene->grid->SetMaterials( scene->materials );
	VATDataPackFile &entry = *scene->materials.GetFirst()->value->GetEntry();
	const uint64_t before = entry.GetUndoCount();
	TypedCommits(
		state, *scene->grid, scene->grid->GetGroup()->GetPropertyByName( "Parallax Amount" ), [&] { return entry.GetUndoCount() - before; },
		commit );
}

void BM_MaterialTypedParallax( benchmark::State &state ) {
	ParallaxCommits( state, []( wxTextCtrl & ) { scene->grid->CommitChangesFromEditor(); } );
}
BENCHMARK( BM_MaterialTypedParallax )->Unit( benchmark::kMicrosecond )->UseRealTime()->Repetitions( 3 );

// The same typed value committed by Return, as a user commits it: the grid's key hook commits
// the text, closes the undo step and leaves the cell open with its editor focused and its text
// selected for the next value. Timed from the key to the cell being ready again; without the
// keyboard focus (no window manager) the hook lets the key pass, and "reached" says so.
void BM_MaterialParallaxByReturn( benchmark::State &state ) {
	uint64_t ready = 0;
	ParallaxCommits( state, [&ready]( wxTextCtrl &editor ) {
		wxKeyEvent key( wxEVT_CHAR_HOOK );
		key.m_keyCode = WXK_RETURN;
		key.SetEventObject( &editor );
		editor.GetEventHandler()->ProcessEvent( key );
		ready += VIsCellTextSelected( *scene->grid ) ? 1 : 0;
	} );
	// 1 when every Return left the cell ready for the next value.
	state.counters["ready"] = state.iterations() != 0 ? double( ready ) / double( state.iterations() ) : 0.0;
}
BENCHMARK( BM_MaterialParallaxByReturn )->Unit( benchmark::kMicrosecond )->UseRealTime()->Repetitions( 3 );

// What the Return does, by hand: the commit, then the focus and the whole text selected in the
// cell's editor (the old queued call's work; a selection makes the text the window system's
// primary selection, a round trip to the X server).
void BM_MaterialParallaxCommitFocusSelect( benchmark::State &state ) {
	ParallaxCommits( state, []( wxTextCtrl & ) {
		scene->grid->CommitChangesFromEditor();
		if ( wxTextCtrl *open = scene->grid->GetEditorTextCtrl() ) {
			open->SetFocus();
			open->SelectAll();
		}
	} );
}
BENCHMARK( BM_MaterialParallaxCommitFocusSelect )->Unit( benchmark::kMicrosecond )->UseRealTime()->Repetitions( 3 );

void BM_BareTypedFloat( benchmark::State &state ) {
	scene->bare->Clear();
	wxPGProperty *row = scene->bare->Append( new wxFloatProperty( "Parallax Amount", wxPG_LABEL, 0.0 ) );
	uint64_t changed = 0;
	const auto count = [&changed]( wxPropertyGridEvent & ) { ++changed; };
	scene->bare->Bind( wxEVT_PG_CHANGED, count );
	TypedCommits( state, *scene->bare, row, [&] { return changed; } );
	scene->bare->Unbind( wxEVT_PG_CHANGED, count );
}
BENCHMARK( BM_BareTypedFloat )->Unit( benchmark::kMicrosecond )->UseRealTime()->Repetitions( 3 );

// The same commit on a float row of a bare group shaped as the material's (eleven check boxes,
// two floats, three colours of four parts, fourteen strings): the toolkit repaints a changed
// child's whole group at once, which the single bare row above does not pay.
void BM_BareTypedFloatInGroup( benchmark::State &state ) {
	scene->bare->Clear();
	wxPGProperty *group = scene->bare->Append( new wxStringProperty( "Material Properties", wxPG_LABEL ) );
	wxPGProperty *row = nullptr;
	for ( int i = 0; i < 13; ++i ) {
		const wxString label = wxString::Format( "R%d", i );
		wxPGProperty *child = i == 8 || i == 11 ? static_cast<wxPGProperty *>( new wxFloatProperty( label, wxPG_LABEL, 0.0 ) )
												: static_cast<wxPGProperty *>( new wxBoolProperty( label, wxPG_LABEL, i % 2 == 0 ) );
		scene->bare->AppendIn( group, child );
		row = i == 8 ? child : row;
	}
	for ( int c = 0; c < 3; ++c ) {
		wxPGProperty *color = scene->bare->AppendIn( group, new wxStringProperty( wxString::Format( "C%d", c ), wxPG_LABEL ) );
		for ( int p = 0; p < 4; ++p ) {
			scene->bare->AppendIn( color, new wxFloatProperty( wxString::Format( "C%dP%d", c, p ), wxPG_LABEL, 1.0 ) );
		}
	}
	for ( int t = 0; t < 14; ++t ) {
		scene->bare->AppendIn( group, new wxStringProperty( wxString::Format( "T%d", t ), wxPG_LABEL, "/data/Textures/x.png" ) );
	}
	scene->bare->SetPropertyAttributeAll( wxPG_BOOL_USE_CHECKBOX, true );
	uint64_t changed = 0;
	const auto count = [&changed]( wxPropertyGridEvent & ) { ++changed; };
	scene->bare->Bind( wxEVT_PG_CHANGED, count );
	TypedCommits( state, *scene->bare, row, [&] { return changed; } );
	scene->bare->Unbind( wxEVT_PG_CHANGED, count );
}
BENCHMARK( BM_BareTypedFloatInGroup )->Unit( benchmark::kMicrosecond )->UseRealTime()->Repetitions( 3 );

} // namespace
} // namespace VGE

int main( int argc, char **argv ) {
	using namespace VGE;
	benchmark::Initialize( &argc, argv );
	wxApp::SetInstance( new wxApp() );
	int toolkitArgc = 1;
	char *toolkitArgv[] = { argv[0], nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		fprintf( stderr, "the GUI toolkit did not start (run under xvfb-run)\n" );
		return 1;
	}
	StartCore();
	GetLogManager()->SetConsoleEcho( false );
	{
		wxGUIEventLoop loop;
		wxEventLoopActivator active( &loop );
		Test::TempFolder root( "velmor-material-grid-bench" );
		std::filesystem::create_directories( root.Path() / "data" / "Materials" );
		Scene shown;
		scene = &shown;
		shown.world.Reset( new VWorld( VString( root.Path().string().c_str() ), {}, {} ) );
		shown.world->CreateTaskProcessors();
		shown.pack = shown.world->CreateMaterialObjPack(
			VString( "/data/Materials/Bench.mtp" ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
		if ( !shown.pack.IsValid() ) {
			fprintf( stderr, "no material pack\n" );
			return 1;
		}
		shown.materials.PushBack(
			VStrongRef<VMaterialObj>( shown.pack->CreateEntryObject( VString( "Stone" ), VStrongRef<VATDataPackVFile>() ) ) );
		shown.frame = new wxFrame( nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize( 480, 900 ) );
		shown.grid = new VMaterialProperties( wxWeakRef<VEditorWnd>(), shown.world, shown.frame );
		shown.bare = new wxPropertyGrid( shown.frame, wxID_ANY, wxPoint( 0, 450 ), wxSize( 480, 400 ), 0, "wxPropertyGrid" );
		shown.grid->SetSize( 480, 450 );
		shown.frame->Show();
		Pump();

		Bench::RatioReporter reporter( Bench::RunFigure::RealTime, true );
		benchmark::RunSpecifiedBenchmarks( &reporter );
		reporter.PrintFigure( 64, "SetMaterials, one material, ms per call", "BM_MaterialSetMaterials/repeats:3/real_time", 1e3, 3 );
		reporter.PrintRatio( 64, "SetMaterials / bare clear and append (goal <= 2)", "BM_MaterialSetMaterials", "BM_BareClearAndAppend" );
		reporter.PrintRatio(
			64, "typed Parallax Amount to its step / bare float (goal <= 2)", "BM_MaterialTypedParallax", "BM_BareTypedFloat" );
		reporter.PrintRatio(
			64, "typed Parallax Amount / bare float in a group of its shape", "BM_MaterialTypedParallax", "BM_BareTypedFloatInGroup" );
		reporter.PrintRatio(
			64, "Parallax Amount by Return / its commit alone", "BM_MaterialParallaxByReturn", "BM_MaterialTypedParallax" );
		reporter.PrintRatio( 64, "Parallax Amount by Return / commit, focus and select by hand", "BM_MaterialParallaxByReturn",
			"BM_MaterialParallaxCommitFocusSelect" );
		shown.grid->SetMaterials( VMaterialList() );
		shown.materials.Clear();
		shown.frame->Destroy();
		Pump();
		shown.pack.Release();
		shown.world->StopTaskProcessors();
		shown.world.Release();
		scene = nullptr;
	}
	benchmark::Shutdown();
	wxEntryCleanup();
	StopCore();
	return 0;
}
