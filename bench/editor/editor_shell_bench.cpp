// Editor shell benchmarks; ratios against a baseline measured in the same run.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include "app/velmorcoreapp.h"
#include "common/ratio_reporter.h"
#include "common/tempfolder.h"
#include "editor/shell/veditorwnd.h"
#include "editor/shell/vlogwindow.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlog.h"
#include "vcore/logs/vlogmanager.h"

namespace VGE {
namespace {

// clang-format off
constexpr int				kWriters = 4;
constexpr int				kLinesPerWriter = 250;
// 4 writers times 250 lines make 1000 lines a round, the count both log benchmarks wait for and
// report as items.
constexpr int				kLines = kWriters * kLinesPerWriter;
// clang-format on

// Four writer threads that live across iterations; each round every thread writes its lines
// through write(thread, line).
class Writers {
public:
	template <typename Write>
	explicit Writers( Write write ) {
		for ( int t = 0; t < kWriters; ++t ) {
			// Threads start in the constructor body, once the atomics declared below are
			// initialised. Each thread holds its own copy of write, but whatever that copy points
			// to must outlive the threads.
			threads.emplace_back( [this, t, write] {
				GetLogManager()->OpenThreadLog( ( "Bench writer " + std::to_string( t ) ).c_str() );
				// Equal to the initial round, so a new thread waits for the first Start().
				int seen = 0;
				for ( ;; ) {
					// Stop is tested here too, or an idle writer would spin on and the
					// destructor's join would never return.
					while ( round.load() == seen && !stop.load() ) {
						std::this_thread::yield();
					}
					if ( stop.load() ) {
						break;
					}
					seen = round.load();
					for ( int i = 0; i < kLinesPerWriter; ++i ) {
						write( t, i );
					}
					// Counted once the thread's last write() has returned, which does not mean the
					// lines have been delivered; callers test that separately.
					++finished;
				}
				GetLogManager()->CloseThreadLog();
			} );
		}
	}
	// Stop is read only between rounds, so a writer in the middle of one finishes its lines before
	// it can be joined.
	~Writers() {
		stop = true;
		for ( std::thread &thread : threads ) {
			thread.join();
		}
	}
	void Start() {
		// Cleared before the round is raised: the other way round, a fast writer's count could be
		// wiped and Done() would never reach 4. Call this only after Done(), so that no writer
		// misses a round.
		finished = 0;
		++round;
	}
	bool Done() const { return finished.load() == kWriters; }

	// clang-format off
private:
	std::vector<std::thread> threads;
	std::atomic<int>		round{ 0 };
	std::atomic<int>		finished{ 0 };
	std::atomic<bool>		stop{ false };
};
// clang-format on

void Pump() {
	// Needs an active event loop, which main() provides without ever running it.
	wxEventLoopBase::GetActive()->YieldFor( wxEVT_CATEGORY_ALL );
}

void BM_LogWindow( benchmark::State &state ) {
	wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "log", wxDefaultPosition, wxSize( 600, 400 ) );
	VLogWindow *window = new VLogWindow( frame );
	frame->Show();
	{
		// The enclosing block joins the writers before the frame is destroyed.
		Writers writers( []( int t, int i ) { VLOG( 0, "writer %d line %d of the benchmark.", t, i ); } );
		for ( auto _ : state ) {
			writers.Start();
			// Both conditions count: the writers may be done while rows are still to come, and the
			// wait has no time limit.
			while ( !writers.Done() || window->GetItemCount() < kLines ) {
				Pump();
			}
			state.PauseTiming();
			// Back to zero rows, so the next round's wait cannot be met by old ones; the clearing
			// is not timed.
			window->DeleteAllItems();
			state.ResumeTiming();
		}
	}
	frame->Destroy();
	Pump();
	state.SetItemsProcessed( state.iterations() * kLines );
}
// Wall clock, because the writers' work is not in the main thread's CPU time.
BENCHMARK( BM_LogWindow )->Unit( benchmark::kMillisecond )->UseRealTime();

// The same lines, formatted the same way, queued to a plain multi-line text control.
void BM_BareTextCtrl( benchmark::State &state ) {
	wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "text", wxDefaultPosition, wxSize( 600, 400 ) );
	wxTextCtrl *text = new wxTextCtrl( frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY );
	std::atomic<int> appended{ 0 };
	const wxEventType lineEvent = wxNewEventType();
	// The event type exists only at run time, so the tag supplies the event class that Bind needs.
	// The handler runs on the main thread, inside Pump().
	text->Bind( wxEventTypeTag<wxCommandEvent>( lineEvent ), [&]( wxCommandEvent &event ) {
		text->AppendText( event.GetString() + "\n" );
		++appended;
	} );
	frame->Show();
	{
		Writers writers( [text, lineEvent]( int t, int i ) {
			const VString line = VLOG_TEXT( "writer %d line %d of the benchmark.", t, i );
			// QueueEvent may be called from another thread and takes ownership of the event, hence
			// the heap allocation and no delete.
			wxCommandEvent *event = new wxCommandEvent( lineEvent, text->GetId() );
			event->SetString( wxString::FromUTF8( line.ToUtf8().Get() ) );
			text->GetEventHandler()->QueueEvent( event );
		} );
		for ( auto _ : state ) {
			// Reset before the writers start, or early lines of this round would be lost from the
			// count. The previous wait left none of its own lines queued.
			appended = 0;
			writers.Start();
			while ( !writers.Done() || appended.load() < kLines ) {
				Pump();
			}
			state.PauseTiming();
			text->Clear();
			state.ResumeTiming();
		}
	}
	frame->Destroy();
	Pump();
	state.SetItemsProcessed( state.iterations() * kLines );
}
BENCHMARK( BM_BareTextCtrl )->Unit( benchmark::kMillisecond )->UseRealTime();

void BM_EditorIdleStep( benchmark::State &state ) {
	VEditorWnd *frame = new VEditorWnd( "Editor", {}, {} );
	for ( auto _ : state ) {
		// A fresh event each step, since a request for more would otherwise carry over from the
		// step before.
		wxIdleEvent idle;
		frame->ProcessWindowEvent( idle );
		benchmark::DoNotOptimize( idle.MoreRequested() );
	}
	frame->Destroy();
	Pump();
}
BENCHMARK( BM_EditorIdleStep )->Unit( benchmark::kMicrosecond );

void BM_BareIdleHandler( benchmark::State &state ) {
	wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "idle" );
	// The least an idle handler can do, so the baseline is mostly the toolkit's own dispatch.
	frame->Bind( wxEVT_IDLE, []( wxIdleEvent &event ) { event.RequestMore(); } );
	frame->Show();
	for ( auto _ : state ) {
		wxIdleEvent idle;
		frame->ProcessWindowEvent( idle );
		benchmark::DoNotOptimize( idle.MoreRequested() );
	}
	frame->Destroy();
	Pump();
}
BENCHMARK( BM_BareIdleHandler )->Unit( benchmark::kMicrosecond );

} // namespace
} // namespace VGE

int main( int argc, char **argv ) {
	if ( getenv( "DISPLAY" ) == nullptr ) {
		fprintf( stderr, "editor_bench opens windows: run it under xvfb-run\n" );
		return 1;
	}
	// Records reach the log window only from threads whose log file is open.
	VGE::Test::TempFolder logs( "velmor-editor-bench" );
	std::filesystem::create_directories( logs.Path() / "Logs" );
	VGE::StartCore();
	VGE::GetLogManager()->SetFolder( VGE::VString::FromUtf8( ( logs.Path().string() + "/Logs/" ).c_str() ) );
	VGE::GetLogManager()->SetConsoleEcho( false );
	// The application object the editor frame expects (eat-CPU flag off, directories from here).
	wxApp::SetInstance( new VGE::VelmorCoreApp() );
	// The toolkit may alter the arguments it is given, so it gets only the program name and the
	// benchmark flags stay in argv for Initialize.
	int toolkitArgc = 1;
	char *toolkitArgv[] = { argv[0], nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		return 1;
	}
	{
		wxGUIEventLoop loop;
		wxEventLoopActivator active( &loop );
		VGE::GetLogManager()->OpenThreadLog( "Main Thread" );
		benchmark::Initialize( &argc, argv );
		// Best of the repetitions: the machine's other load only ever slows a run down.
		VGE::Bench::RatioReporter reporter( VGE::Bench::RunFigure::RealTime, true );
		benchmark::RunSpecifiedBenchmarks( &reporter );
		benchmark::Shutdown();
		// log window: records per second against the bare control's (time ratio inverted)
		reporter.PrintRatio( 44, "log window / bare text control (speed)", "BM_BareTextCtrl", "BM_LogWindow" );
		// Not inverted: 6 us for the editor against 2 us for the bare handler gives 3, and lower
		// is better.
		reporter.PrintRatio( 44, "editor idle step / bare idle handler (time)", "BM_EditorIdleStep", "BM_BareIdleHandler" );
		VGE::GetLogManager()->CloseThreadLog();
	}
	// Deletes the application object, so it comes after the loop's scope has ended and before the
	// core stops.
	wxEntryCleanup();
	VGE::StopCore();
	return 0;
}
