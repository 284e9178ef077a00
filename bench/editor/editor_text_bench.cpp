// Costs of the shader and script text tabs (run under xvfb-run), each against a baseline in the
// same run:
//   BM_LoadHlsl        LoadText of a 10,000-line HLSL text under "HLSL", coloured to the end
//   BM_LoadPlain       the same text loaded under "NONE" (no lexer), "coloured" to the end
//                      goal: LoadHlsl / LoadPlain at most 10
//   BM_Reapply         ReapplyLanguage "GLSL" to "HLSL" on that document, coloured to the end
//                      goal: Reapply / LoadHlsl at most 1
//   BM_VerifyScript    the script pane's Verify of a 10,000-line script on the world's machine
//   BM_BareCompile     sq_compilebuffer of the same text on a bare machine, the stack put back
//                      goal: VerifyScript / BareCompile at most 1.1
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "common/ratio_reporter.h"
#include "editor/text/vscripteditorpane.h"
#include "editor/text/vstceditor.h"
#include "engine/script/vscriptobj.h"
#include "engine/world/vworld.h"
#include "squirrel.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"

using namespace VGE;

namespace {

// clang-format off
constexpr int				kLines = 10000;
// clang-format on

// Ten-line blocks of a typical pixel shader: a constant buffer, a function, comments, numbers.
std::string HlslText() {
	// Block numbers run from 0 to 999: at 999 the test is 9990 < 10000, at 1000 it fails. Ten
	// lines a block give 10,000 lines, so a line added to the block must change the factor 10 too.
	std::string text;
	for ( int block = 0; text.size() < 1 || block * 10 < kLines; ++block ) {
		const std::string n = std::to_string( block );
		text += "// block " + n + ": light accumulation\n";
		text += "cbuffer Light" + n + " : register(b1) { float4 colour" + n + "; float3 direction" + n + "; float range; };\n";
		text += "Texture2D diffuse" + n + ";\n";
		text += "SamplerState linear" + n + ";\n";
		text += "float4 shade" + n + "( float2 uv : TEXCOORD0, float3 normal : NORMAL ) : SV_Target\n";
		text += "{\n";
		text += "\tfloat lit = saturate( dot( normalize( normal ), -direction" + n + " ) ) * 0.75 + 0.25;\n";
		text += "\tfloat4 base = diffuse" + n + ".Sample( linear" + n + ", uv ); /* sampled */\n";
		text += "\treturn float4( base.rgb * colour" + n + ".rgb * lit, base.a );\n";
		text += "}\n";
	}
	return text;
}

// Each block again adds ten lines, and the number in its function name keeps the 1,000 functions
// distinct. The text has to stay valid Squirrel, since BM_BareCompile reports an error when it
// does not compile.
std::string ScriptText() {
	std::string text;
	for ( int block = 0; block * 10 < kLines; ++block ) {
		const std::string n = std::to_string( block );
		text += "// flock step " + n + "\n";
		text += "function step" + n + "( boids, dt ) {\n";
		text += "\tlocal sum = 0.0;\n";
		text += "\tforeach ( i, b in boids ) {\n";
		text += "\t\tif ( b.speed > 2.5 ) { b.speed = 2.5; }\n";
		text += "\t\tsum += b.speed * dt + i;\n";
		text += "\t}\n";
		text += "\tlocal names = [\"a" + n + "\", \"b\", \"c\"];\n";
		text += "\treturn sum / ( names.len() + 1 );\n";
		text += "}\n";
	}
	return text;
}

// clang-format off
struct Scene {
	// The windows are raw pointers because the toolkit owns them: destroying the frame deletes its
	// children too.
	wxFrame *				frame = nullptr;
	wxAuiNotebook *			notebook = nullptr;
	VStcEditor *			editor = nullptr;
	wxString				hlsl;
	VStrongRef<VWorld>		world;
	VScriptEditorPane *		pane = nullptr;
	VStrongRef<VScriptObj>	script;
	std::filesystem::path	root;
};
// clang-format on

Scene *scene = nullptr;

void BM_LoadHlsl( benchmark::State &state ) {
	for ( auto _ : state ) {
		scene->editor->LoadText( "HLSL", scene->hlsl );
		// Scintilla styles text lazily, so the whole range (-1 is the end of the document) is
		// coloured here to bring the lexer's full cost into the timing.
		scene->editor->Colourise( 0, -1 );
	}
	// The text ends in a newline, so a full load shows one empty line beyond the 10,000.
	if ( scene->editor->GetLineCount() < kLines ) {
		state.SkipWithError( "the text did not load" );
	}
}
BENCHMARK( BM_LoadHlsl )->Unit( benchmark::kMillisecond )->UseRealTime();

void BM_LoadPlain( benchmark::State &state ) {
	for ( auto _ : state ) {
		scene->editor->LoadText( "NONE", scene->hlsl );
		scene->editor->Colourise( 0, -1 );
	}
}
BENCHMARK( BM_LoadPlain )->Unit( benchmark::kMillisecond )->UseRealTime();

void BM_Reapply( benchmark::State &state ) {
	// Starting from a fully coloured GLSL document makes the first timed pass a real switch, like
	// the later ones.
	scene->editor->LoadText( "GLSL", scene->hlsl );
	scene->editor->Colourise( 0, -1 );
	for ( auto _ : state ) {
		scene->editor->ReapplyLanguage( "HLSL" );
		scene->editor->Colourise( 0, -1 );
		// The way back to GLSL is not timed, but it is coloured to the end as well, so each round
		// starts from the same state.
		state.PauseTiming();
		scene->editor->ReapplyLanguage( "GLSL" );
		scene->editor->Colourise( 0, -1 );
		state.ResumeTiming();
	}
	if ( scene->editor->CanUndo() ) {
		state.SkipWithError( "a language switch left an undo step" );
	}
}
BENCHMARK( BM_Reapply )->Unit( benchmark::kMillisecond )->UseRealTime();

void BM_VerifyScript( benchmark::State &state ) {
	for ( auto _ : state ) {
		scene->pane->VerifyScript( scene->script );
	}
}
BENCHMARK( BM_VerifyScript )->Unit( benchmark::kMillisecond )->UseRealTime();

void BM_BareCompile( benchmark::State &state ) {
	// One machine serves all rounds and is opened before the loop, so its creation is not timed.
	SQVM *vm = sq_open( 1024 );
	const VString source = scene->script->GetSource(), path = scene->script->GetPath();
	bool ok = true;
	for ( auto _ : state ) {
		// A successful compile pushes a closure and a failed one pushes nothing. Going back to the
		// saved top suits both and keeps the stack from growing with each round.
		const SQInteger top = sq_gettop( vm );
		// The compile stands left of "&& ok", so it still runs after a failure, while one failure
		// keeps ok false to the end.
		ok = SQ_SUCCEEDED( sq_compilebuffer( vm, source.GetData(), source.GetLength(), path.GetData(), SQTrue ) ) && ok;
		sq_settop( vm, top );
	}
	sq_close( vm );
	if ( !ok ) {
		state.SkipWithError( "the script does not compile" );
	}
}
BENCHMARK( BM_BareCompile )->Unit( benchmark::kMillisecond )->UseRealTime();

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	wxApp::SetInstance( new wxApp() );
	// The toolkit gets an argument list of its own with just the program name, so it never sees
	// the benchmark's options.
	int toolkitArgc = 1;
	char *toolkitArgv[] = { argv[0], nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		fprintf( stderr, "the GUI toolkit did not start (run under xvfb-run)\n" );
		return 1;
	}
	StartCore();
	GetLogManager()->SetConsoleEcho( false );
	scene = new Scene;
	// The process id keeps runs going on at the same time out of each other's folder.
	scene->root = std::filesystem::temp_directory_path() / ( "velmor-text-bench-" + std::to_string( getpid() ) );
	std::filesystem::create_directories( scene->root / "data" );
	scene->frame = new wxFrame( nullptr, wxID_ANY, "bench", wxPoint( 0, 0 ), wxSize( 800, 600 ) );
	scene->notebook = new wxAuiNotebook( scene->frame, wxID_ANY );
	scene->editor = new VStcEditor( "NONE", scene->notebook );
	scene->hlsl = wxString::FromUTF8( HlslText() );
	scene->world.Reset( new VWorld( VString( scene->root.string().c_str() ), {}, {} ) );
	scene->pane = new VScriptEditorPane( wxWeakRef<VEditorWnd>(), scene->world, scene->notebook, wxSize( 800, 600 ) );
	scene->script.Reset( new VScriptObj( VWeakRef<VWorld>( scene->world ), VString( "/data/Flock.scr" ) ) );
	// The source is set in memory; this program writes no script file under the root.
	scene->script->SetSource( VString::FromUtf8( ScriptText().c_str() ) );

	Bench::RatioReporter reporter( Bench::RunFigure::RealTime, true );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	// UseRealTime makes the library append "/real_time" to a benchmark's name, so the lookups need
	// that suffix.
	reporter.PrintFigure( 60, "LoadText under HLSL, coloured, ms", "BM_LoadHlsl/real_time", 1e3, 2 );
	reporter.PrintRatio( 60, "LoadText HLSL / LoadText NONE (goal <= 10)", "BM_LoadHlsl/real_time", "BM_LoadPlain/real_time" );
	reporter.PrintRatio( 60, "ReapplyLanguage GLSL->HLSL / LoadText HLSL (goal <= 1)", "BM_Reapply/real_time", "BM_LoadHlsl/real_time" );
	reporter.PrintRatio(
		60, "Script Verify / bare sq_compilebuffer (goal <= 1.1)", "BM_VerifyScript/real_time", "BM_BareCompile/real_time" );

	scene->script.Release();
	// Destroy only queues a top-level window for deletion. No event loop runs here, so the
	// ProcessIdle call carries it out, before the world that the pane was given is released.
	scene->frame->Destroy();
	wxTheApp->ProcessIdle();
	scene->world.Release();
	std::filesystem::remove_all( scene->root );
	// The scene still holds engine and toolkit members, so it goes before both are shut down.
	delete scene;
	StopCore();
	wxEntryCleanup();
	benchmark::Shutdown();
	return 0;
}
