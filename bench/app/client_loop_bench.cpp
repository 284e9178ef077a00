// The client's main loop on its own: passes of the client frame's idle handler with no module
// on an empty world (main tasks, the world's frame, the next idle request), against a frame
// whose idle handler only asks for more idle events. Both run the toolkit's real event loop
// under an X server (xvfb-run); the figure is wall-clock time per pass (an iteration is kPasses passes) and the ratio is the
// loop's own cost.
//
// The first client figure of the issue, a whole pass of the Demo module on the default map
// against RenderFrame alone, needs the Demo module and the renderer's frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "app/vclientwnd.h"
#include "app/velmorcoreapp.h"
#include "common/ratio_reporter.h"
#include "vcore/vcore.h"
#include "vcore/vlogmanager.h"

using namespace VGE;

namespace {

constexpr int				kPasses = 500;    // idle passes per timed iteration

// Sees every event of the frame first, counts its idle events and passes them on; the loop
// ends after the wanted number of passes.
class PassCounter : public wxEvtHandler {
public:
	PassCounter() { Bind( wxEVT_IDLE, &PassCounter::OnIdle, this ); }
	void OnIdle( wxIdleEvent &event ) {
		event.Skip();
		if ( ++passes >= target && loop != nullptr ) {
			loop->Exit( 0 );
			loop = nullptr;
			// GTK's idle step repeats itself while more is asked for and no other source is
			// ready: a timer that falls due lets the loop see its exit.
			kick.StartOnce( 1 );
		}
	}
	wxEventLoopBase *		loop = nullptr;
	wxTimer					kick;
	int						passes = 0;
	int						target = 0;
};

// One timed iteration: the event loop runs until the frame has had kPasses idle events.
template <typename MakeFrame>
void RunPasses( benchmark::State &state, MakeFrame makeFrame ) {
	wxFrame *frame = makeFrame();
	PassCounter counter;
	frame->PushEventHandler( &counter );
	for ( auto _ : state ) {
		wxGUIEventLoop loop;
		counter.loop = &loop;
		counter.target = counter.passes + kPasses;
		wxWakeUpIdle();
		const auto start = std::chrono::steady_clock::now();
		loop.Run();
		const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
		state.SetIterationTime( spent.count() );
	}
	frame->PopEventHandler();
	frame->Destroy();
	wxTheApp->ProcessPendingEvents();
	wxTheApp->ProcessIdle();   // deletes the destroyed frame
}

void BM_ClientLoopPass( benchmark::State &state ) {
	RunPasses( state, [] {
		return new VClientWnd( "Client", VString( "NoSuchModule" ), false, wxString(), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>() );
	} );
}
BENCHMARK( BM_ClientLoopPass )->UseManualTime()->Unit( benchmark::kMicrosecond )->MinTime( 2.0 );

void BM_IdleOnlyPass( benchmark::State &state ) {
	RunPasses( state, [] {
		wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "Idle", wxDefaultPosition, wxSize( 1280, 720 ) );
		frame->Bind( wxEVT_IDLE, []( wxIdleEvent &event ) { event.RequestMore( true ); } );
		frame->Show();
		return frame;
	} );
}
BENCHMARK( BM_IdleOnlyPass )->UseManualTime()->Unit( benchmark::kMicrosecond )->MinTime( 2.0 );

} // namespace

int main( int argc, char **argv ) {
	if ( getenv( "DISPLAY" ) == nullptr ) {
		fprintf( stderr, "client_loop_bench opens windows: run it under xvfb-run\n" );
		return 1;
	}
	setenv( "GDK_BACKEND", "x11", 0 );
	StartCore();
	GetLogManager()->SetConsoleEcho( false );
	wxApp::SetInstance( new VelmorCoreApp() );
	int toolkitArgc = 1;
	char *toolkitArgv[] = { argv[0], nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		fprintf( stderr, "the GUI toolkit did not start\n" );
		return 1;
	}
	benchmark::Initialize( &argc, argv );
	Bench::RatioReporter reporter( Bench::RunFigure::RealTime, true );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	printf( "\n" );
	// An iteration is kPasses passes.
	reporter.PrintFigure( 40, "client loop pass (us)", "BM_ClientLoopPass", 1e6 / kPasses, 2 );
	reporter.PrintFigure( 40, "idle-only pass (us)", "BM_IdleOnlyPass", 1e6 / kPasses, 2 );
	reporter.PrintRatio( 40, "client loop / idle only", "BM_ClientLoopPass", "BM_IdleOnlyPass" );
	benchmark::Shutdown();
	wxEntryCleanup();
	StopCore();
	return 0;
}
