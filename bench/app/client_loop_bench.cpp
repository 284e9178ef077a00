// The client's main loop, run by the toolkit's real event loop under an X server (xvfb-run);
// the figures are wall-clock time per pass:
// - the loop's own cost: passes of the client frame's idle handler with no module on an empty
//   world (main tasks, the world's frame, the next idle request), against a frame whose idle
//   handler only asks for more idle events;
// - the client on the staged default map at 1280 x 720 with the program's renderer, physics and
//   the "Demo" module: a whole pass (main tasks, the world's update with physics, the module's
//   frame and GUI), against RenderFrame of the same map and camera called directly (goal: ratio
//   at most 1.10). The render message reaches the module in both, so both draw the GUI;
//   Both are measured by Google Benchmark and again alternated one by one (medians), which the
//   machine's other load disturbs less;
// - that frame with the module's GUI against the same frame with the module's handler taken off
//   the world, alternated, medians: the time the GUI adds (goal: at most 1 ms and 10 % of the
//   frame).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "app/demo/vdemomodinterface.h"
#include "app/vbackendtables.h"
#include "app/vclientwnd.h"
#include "app/velmorcoreapp.h"
#include "common/ratio_reporter.h"
#include "engine/scene/vworldmap.h"
#include "ren_renderingcontext.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"

using namespace VGE;

namespace {

// clang-format off
constexpr int				kPasses = 500;    // idle passes per timed iteration of the empty loops
constexpr int				kDemoPasses = 20; // and of the client on the default map

// clang-format on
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
	// clang-format off
	wxEventLoopBase *		loop = nullptr;
	wxTimer					kick;
	int						passes = 0;
	int						target = 0;
};
// clang-format on

// Runs the event loop until the counter has seen `passes` more idle events.
void RunLoop( PassCounter &counter, int passes ) {
	wxGUIEventLoop loop;
	counter.loop = &loop;
	counter.target = counter.passes + passes;
	wxWakeUpIdle();
	loop.Run();
}

// One timed iteration: the event loop runs until the frame has had `passes` idle events.
void TimePasses( benchmark::State &state, wxFrame *frame, int passes ) {
	PassCounter counter;
	frame->PushEventHandler( &counter );
	for ( auto _ : state ) {
		const auto start = std::chrono::steady_clock::now();
		RunLoop( counter, passes );
		const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
		state.SetIterationTime( spent.count() );
	}
	frame->PopEventHandler();
}

void DestroyFrame( wxFrame *frame ) {
	frame->Destroy();
	wxTheApp->ProcessPendingEvents();
	wxTheApp->ProcessIdle(); // deletes the destroyed frame
}

template <typename MakeFrame>
void RunPasses( benchmark::State &state, MakeFrame makeFrame ) {
	wxFrame *frame = makeFrame();
	TimePasses( state, frame, kPasses );
	DestroyFrame( frame );
}

// A client frame without a module: a mistyped module name would raise the frame's box, so the
// module table names one whose create function makes none.
void BM_ClientLoopPass( benchmark::State &state ) {
	RunPasses( state, [] {
		static const VModuleEntry kNoModule[] = { { "None", []( VWeakRef<VWorld> ) -> VModInterface * { return nullptr; } } };
		VClientWnd::SetModuleTable( kNoModule );
		VClientWnd *frame =
			new VClientWnd( "Client", VString( "None" ), false, wxString(), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>() );
		VClientWnd::SetModuleTable( GetModuleTable() );
		return frame;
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

// The client on the default map, made once: the map loaded and every object drawn.
struct DemoClient {
	VClientWnd *frame = nullptr;
	VStrongRef<VModDemo::VDemoModInterface> module;
	Ren_Dx11_FS11::DX11_RenderingContext *view = nullptr;

	bool Make() {
		if ( !GetRendererTable()[0].test() || !GetPhysicsTable()[0].test() ) {
			fprintf( stderr, "the renderer or the physics back end cannot start here\n" );
			return false;
		}
		frame = new VClientWnd( "Client", VString( "Demo" ), false, wxString(),
			VStrongRef<VRenderer>( GetRendererTable()[0].create( true ) ), VStrongRef<VPhysicsInterface>( GetPhysicsTable()[0].create() ) );
		module.AssignCast( frame->GetModule() );
		if ( !module.IsValid() || frame->GetView() == nullptr ) {
			return false;
		}
		view = dynamic_cast<Ren_Dx11_FS11::DX11_RenderingContext *>( frame->GetView()->GetRenderingContext().Get() );
		PassCounter counter;
		frame->PushEventHandler( &counter );
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 180 );
		bool ready = false;
		while ( !ready && std::chrono::steady_clock::now() < deadline ) {
			RunLoop( counter, 5 );
			ready = view != nullptr && module->GetWorldMap().IsValid() && view->GetObjectsDrawn() >= 5;
		}
		frame->PopEventHandler();
		if ( !ready ) {
			fprintf( stderr, "the default map was not drawn (is the root staged?)\n" );
			return false;
		}
		fprintf( stderr, "client view %.0f x %.0f, %llu objects drawn\n", view->GetScreenWidth(), view->GetScreenHeight(),
			static_cast<unsigned long long>( view->GetObjectsDrawn() ) );
		return true;
	}
	void Frame() const {
		const VStrongRef<VWorldMap> map = module->GetWorldMap();
		view->RenderFrame( map, map->GetActiveCamera() );
	}
};

DemoClient *demo = nullptr;

bool DemoReady( benchmark::State &state ) {
	if ( demo == nullptr ) {
		demo = new DemoClient();
		if ( !demo->Make() ) {
			state.SkipWithError( "no client on the default map" );
			return false;
		}
	}
	if ( demo->frame == nullptr || demo->view == nullptr ) {
		state.SkipWithError( "no client on the default map" );
		return false;
	}
	return true;
}

void BM_DemoClientPass( benchmark::State &state ) {
	if ( DemoReady( state ) ) {
		TimePasses( state, demo->frame, kDemoPasses );
	}
}
BENCHMARK( BM_DemoClientPass )->UseManualTime()->Unit( benchmark::kMillisecond )->MinTime( 3.0 )->Repetitions( 3 );

void BM_DemoRenderFrame( benchmark::State &state ) {
	if ( !DemoReady( state ) ) {
		return;
	}
	for ( auto _ : state ) {
		demo->Frame();
	}
}
BENCHMARK( BM_DemoRenderFrame )->Unit( benchmark::kMillisecond )->UseRealTime()->MinTime( 3.0 )->Repetitions( 3 );

// Medians of two alternated measurements, so that the machine's other load falls on both alike.
// clang-format off
struct Paired {
	double					first = 0.0;        // seconds
	double					second = 0.0;
};
// clang-format on

template <typename First, typename Second>
Paired MeasurePaired( int pairs, First first, Second second ) {
	std::vector<double> a, b;
	const auto timed = []( auto &&step ) {
		const auto start = std::chrono::steady_clock::now();
		step();
		return std::chrono::duration<double>( std::chrono::steady_clock::now() - start ).count();
	};
	for ( int i = 0; i < pairs; ++i ) {
		a.push_back( timed( first ) );
		b.push_back( timed( second ) );
	}
	const auto median = []( std::vector<double> &values ) {
		std::sort( values.begin(), values.end() );
		return values[values.size() / 2];
	};
	return Paired{ median( a ), median( b ) };
}

// One pass of the client's loop against one RenderFrame of the same map and camera.
Paired MeasurePassAgainstFrame( int pairs ) {
	PassCounter counter;
	demo->frame->PushEventHandler( &counter );
	const Paired result = MeasurePaired(
		pairs, [&counter]() { RunLoop( counter, 1 ); }, []() { demo->Frame(); } );
	demo->frame->PopEventHandler();
	return result;
}

// The time the GUI adds to a frame: frames with the module's handler on the world and off it.
Paired MeasureGuiCost( int pairs ) {
	const VStrongRef<VWorld> world = demo->frame->GetWorld();
	const VWeakRef<VMsgHandler> handler( demo->module );
	return MeasurePaired(
		pairs, []() { demo->Frame(); },
		[&]() {
		world->RemoveMsgHandler( handler );
		demo->Frame();
		world->AddMsgHandler( handler );
		} );
}

} // namespace

int main( int argc, char **argv ) {
	if ( getenv( "DISPLAY" ) == nullptr ) {
		fprintf( stderr, "client_loop_bench opens windows: run it under xvfb-run\n" );
		return 1;
	}
	setenv( "GDK_BACKEND", "x11", 0 );
	// The program's root is the parent of its working folder; the settings store is a fresh one.
	if ( chdir( VELMOR_BENCH_ROOT "/bin64" ) != 0 ) {
		fprintf( stderr, "no staged root at %s\n", VELMOR_BENCH_ROOT );
		return 1;
	}
	char config[] = "/tmp/velmor-client-bench-XXXXXX";
	if ( mkdtemp( config ) == nullptr ) {
		return 1;
	}
	setenv( "XDG_CONFIG_HOME", config, 1 );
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
	reporter.PrintFigure( 40, "Demo client pass (ms)", "BM_DemoClientPass", 1e3 / kDemoPasses, 2 );
	reporter.PrintFigure( 40, "RenderFrame (ms)", "BM_DemoRenderFrame", 1e3, 2 );
	// an iteration of the client is kDemoPasses passes
	const double pass = reporter.Get( "BM_DemoClientPass" ) / kDemoPasses;
	const double frame = reporter.Get( "BM_DemoRenderFrame" );
	if ( pass > 0.0 && frame > 0.0 ) {
		printf( "%-40s %.2f\n", "Demo client pass / RenderFrame", pass / frame );
	}
	if ( demo != nullptr && demo->frame != nullptr && demo->view != nullptr ) {
		const Paired loop = MeasurePassAgainstFrame( 60 );
		printf( "%-40s %.2f / %.2f = %.2f\n", "alternated: pass / RenderFrame (ms)", loop.first * 1e3, loop.second * 1e3,
			loop.first / loop.second );
		const Paired cost = MeasureGuiCost( 60 );
		printf( "%-40s %.2f / %.2f\n", "alternated: frame with / without GUI (ms)", cost.first * 1e3, cost.second * 1e3 );
		printf( "%-40s %.2f (%.1f %% of the frame)\n", "GUI added to a Demo frame (ms)", ( cost.first - cost.second ) * 1e3,
			( cost.first - cost.second ) * 100.0 / cost.second );
	}
	if ( demo != nullptr ) {
		if ( demo->frame != nullptr ) {
			demo->module.Release();
			DestroyFrame( demo->frame );
		}
		delete demo;
	}
	benchmark::Shutdown();
	wxEntryCleanup();
	StopCore();
	return 0;
}
