// The editor frame with recording panes: pages in table order, workers, placement in the
// settings store, the close prompt and the idle step.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "app/app_test_rig.h"
#include "app/velmorcoreapp.h"
#include "app/vsettings.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/veditorwnd.h"
#include "editor/shell/vsavefailure.h"
#include "editor/texture/vtextureeditorpane.h"
#include "vcore/tasks/vthread.h"

namespace VGE {
namespace {

// What the recording panes saw, per slot.
// clang-format off
struct PaneRecord {
	bool					saved = true;
	bool					saveWorks = true;    // SaveAll leaves the pane saved
	int						isSavedCalls = 0;
	int						saveAllCalls = 0;
};
PaneRecord					records[EditorPane_Count];
std::vector<int>			madeOrder;
// clang-format on

template <int Slot>
VEditorPane MakeRecordingPane( VEditorWnd &, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size ) {
	EXPECT_TRUE( world.IsValid() );
	madeOrder.push_back( Slot );
	wxPanel *panel = new wxPanel( &notebook, wxID_ANY, wxDefaultPosition, size );
	notebook.AddPage( panel, wxString::Format( "Pane %d", Slot ), true );
	VEditorPane pane;
	pane.window = panel;
	pane.isSaved = VDelegate<bool()>( [] {
		++records[Slot].isSavedCalls;
		return records[Slot].saved;
	} );
	// a failed save is reported as the real panes report theirs, with no box of its own
	pane.saveAll = VDelegate<void()>( [] {
		++records[Slot].saveAllCalls;
		records[Slot].saved = records[Slot].saveWorks;
		if ( !records[Slot].saveWorks ) {
			ReportSaveFailure( VString( "Failed to save pane " ).Append( VString( std::to_string( Slot ).c_str() ) ), false );
		}
	} );
	return pane;
}

// clang-format off
const VEditorPaneMakers		kRecordingMakers = {
	&MakeRecordingPane<0>, &MakeRecordingPane<1>, &MakeRecordingPane<2>,
	&MakeRecordingPane<3>, &MakeRecordingPane<4>, &MakeRecordingPane<5>,
};
// clang-format on

VelmorCoreApp &App() {
	return *static_cast<VelmorCoreApp *>( wxTheApp );
}

class EditorFrame : public testing::Test {
protected:
	void SetUp() override {
		AppTest::FreshStore();
		VSettings::GetConfig()->SetRecordDefaults( true );
		GetEditorPaneMakers() = kRecordingMakers;
		for ( PaneRecord &record : records ) {
			record = PaneRecord();
		}
		madeOrder.clear();
		if ( wxImage::FindHandler( wxBITMAP_TYPE_ICO ) == nullptr ) {
			wxInitAllImageHandlers();
		}
	}
	void TearDown() override {
		App().SetEatCpu( false );
		VThread::SetStartFailureForced( false );
		if ( frame.get() != nullptr ) {
			frame->Destroy();
		}
		EXPECT_TRUE( AppTest::PumpUntil( [] { return wxTopLevelWindows.IsEmpty(); } ) );
		GetEditorPaneMakers() = GetDefaultEditorPaneMakers();
		AppTest::FreshStore();
	}

	VEditorWnd *Make() {
		frame = new VEditorWnd( "Editor", {}, {} );
		AppTest::PumpUntilQuiet();
		return frame.get();
	}
	// Closes the frame as a user would; true when it is gone afterwards.
	bool CloseAndSettle( bool force = false ) {
		frame->Close( force );
		AppTest::PumpUntil( [this] { return frame.get() == nullptr; }, std::chrono::milliseconds( 500 ) );
		return frame.get() == nullptr;
	}

	wxWeakRef<VEditorWnd> frame;
};

TEST_F( EditorFrame, MakesPagesInTableOrderStartsWorkersAndJoinsThemBeforeTheWorldGoes ) {
	VEditorWnd *editor = Make();
	EXPECT_EQ( editor->GetTitle(), "Editor" );
	EXPECT_EQ( madeOrder, ( std::vector<int>{ 0, 1, 2, 3, 4, 5 } ) );
	wxAuiNotebook *notebook = editor->GetNotebook();
	ASSERT_NE( notebook, nullptr );
	EXPECT_EQ( notebook->GetId(), VEditorId::kPaneNotebook );
	EXPECT_EQ( notebook->GetPageCount(), 6u );
	EXPECT_EQ( notebook->GetSelection(), 0 );
	EXPECT_EQ( notebook->GetPage( 0 ), editor->GetPane( EditorPane_Map ) );
	EXPECT_TRUE(
		AppTest::PumpUntil( [&] { return wxWindow::FindFocus() == editor->GetPane( EditorPane_Map ); }, std::chrono::seconds( 2 ) ) );

	const VStrongRef<VWorld> &world = editor->GetWorld();
	ASSERT_TRUE( world.IsValid() );
	EXPECT_TRUE( world->IsCreated() );
	EXPECT_EQ( world->GetThreadCount(), 4 );
	// A worker task that a worker has taken up finishes before the world goes with the frame.
	std::atomic<bool> started{ false };
	std::atomic<bool> release{ false };
	std::atomic<bool> finished{ false };
	VWeakRef<VWorld> watch( world );
	world->QueueWorkerTask( VTask( [&] {
		started = true;
		while ( !release.load() ) {
			std::this_thread::yield();
		}
		finished = true;
	} ) );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return started.load(); }, std::chrono::seconds( 20 ) ) );
	world->QueueMainTask( VTask( [&] { release = true; } ) );
	world->RunMainTasks();
	EXPECT_TRUE( CloseAndSettle() );
	EXPECT_TRUE( finished.load() );
	EXPECT_FALSE( watch.Lock().IsValid() );
}

TEST_F( EditorFrame, FreshStoreGivesTheDefaultPlacementAndWritesAllFiveKeys ) {
	VEditorWnd *editor = Make();
	EXPECT_EQ( editor->GetPosition(), wxPoint( 0, 0 ) );
	EXPECT_EQ( editor->GetSize(), wxSize( 1280, 720 ) );
	EXPECT_FALSE( editor->IsMaximized() );
	EXPECT_TRUE( CloseAndSettle() );
	VSettings settings;
	for ( const char *key : { "VEditorWnd/x", "VEditorWnd/y", "VEditorWnd/width", "VEditorWnd/height", "VEditorWnd/maximize" } ) {
		EXPECT_TRUE( settings.Has( key ) ) << key;
	}
	EXPECT_EQ( settings.ReadLong( "VEditorWnd/x", -1 ), 0 );
	EXPECT_EQ( settings.ReadLong( "VEditorWnd/y", -1 ), 0 );
	EXPECT_EQ( settings.ReadLong( "VEditorWnd/width", -1 ), 1280 );
	EXPECT_EQ( settings.ReadLong( "VEditorWnd/height", -1 ), 720 );
	EXPECT_FALSE( settings.ReadBool( "VEditorWnd/maximize", true ) );
}

TEST_F( EditorFrame, StoredPlacementComesBackAndSizeEventsPlaceTheNotebook ) {
	{
		VSettings settings;
		settings.Write( "VEditorWnd/x", 30 );
		settings.Write( "VEditorWnd/y", 40 );
		settings.Write( "VEditorWnd/width", 800 );
		settings.Write( "VEditorWnd/height", 600 );
		settings.Write( "VEditorWnd/maximize", false );
	}
	VEditorWnd *editor = Make();
	EXPECT_EQ( editor->GetPosition(), wxPoint( 30, 40 ) );
	EXPECT_EQ( editor->GetSize(), wxSize( 800, 600 ) );

	editor->SetSize( 700, 500 );
	AppTest::PumpUntilQuiet();
	const wxSize client = editor->GetClientSize();
	EXPECT_EQ( editor->GetNotebook()->GetRect(), wxRect( 1, 0, client.GetWidth(), client.GetHeight() - 1 ) );

	editor->Move( 60, 70 );
	AppTest::PumpUntil( [&] { return editor->GetPosition() == wxPoint( 60, 70 ); }, std::chrono::seconds( 2 ) );
	EXPECT_TRUE( CloseAndSettle() );
	VSettings settings;
	EXPECT_EQ( settings.ReadLong( "VEditorWnd/x", -1 ), 60 );
	EXPECT_EQ( settings.ReadLong( "VEditorWnd/y", -1 ), 70 );
	EXPECT_EQ( settings.ReadLong( "VEditorWnd/width", -1 ), 700 );
	EXPECT_EQ( settings.ReadLong( "VEditorWnd/height", -1 ), 500 );
}

// A stored placement the screen's work area cannot hold (the default 1280 x 720 on a small
// screen, one stored on a larger screen) is shrunk where it is larger and moved inside, so that
// the title bar's buttons and the right pane stay in reach; one that fits stays as stored (above).
TEST_F( EditorFrame, APlacementTheScreenCannotHoldIsFittedIntoItsWorkArea ) {
	const wxRect area = wxDisplay( 0u ).GetClientArea();
	struct Case {
		const char *name;
		wxRect stored;
		wxRect placed;
	};
	const Case cases[] = {
		{ "larger than the screen", { 0, 0, area.width + 400, area.height + 300 }, area },
		{ "over the right and bottom edges", { area.GetRight() - 200, area.GetBottom() - 100, 800, 600 },
			{ area.x + area.width - 800, area.y + area.height - 600, 800, 600 } },
		{ "over the left and top edges", { area.x - 500, area.y - 300, 800, 600 }, { area.x, area.y, 800, 600 } },
		{ "wider, over the top edge", { 40, area.y - 20, area.width + 1, 500 }, { area.x, area.y, area.width, 500 } },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		{
			VSettings settings;
			settings.Write( "VEditorWnd/x", c.stored.x );
			settings.Write( "VEditorWnd/y", c.stored.y );
			settings.Write( "VEditorWnd/width", c.stored.width );
			settings.Write( "VEditorWnd/height", c.stored.height );
			settings.Write( "VEditorWnd/maximize", false );
		}
		VEditorWnd *editor = Make();
		EXPECT_EQ( editor->GetRect(), c.placed )
			<< "the work area is " << area.x << "," << area.y << " " << area.width << "x" << area.height;
		ASSERT_TRUE( CloseAndSettle() );
	}
}

TEST_F( EditorFrame, IconComesFromTheRootsBinFolder ) {
	std::filesystem::create_directories( AppTest::TempRoot() / "bin" );
	std::filesystem::copy_file( std::string( VELMOR_ROOT_DIR ) + "/bin/Velmor.ico", AppTest::TempRoot() / "bin" / "Velmor.ico",
		std::filesystem::copy_options::overwrite_existing );
	VEditorWnd *editor = Make();
	EXPECT_TRUE( editor->GetIcon().IsOk() );
	EXPECT_EQ( editor->GetIcon().GetWidth(), 32 );
	std::filesystem::remove( AppTest::TempRoot() / "bin" / "Velmor.ico" );
}

// The close prompt: which panes are unsaved, the answer, whether their saves work.
// clang-format off
struct CloseCase {
	const char *			name;
	std::vector<int>		unsaved;
	int						answer;              // -1: no box expected
	bool					saveWorks;
	bool					force;               // a close that cannot be vetoed
	bool					closes;
	std::vector<int>		savedSlots;          // panes told to save
	std::vector<wxString>	boxes;
};
// clang-format on

TEST_F( EditorFrame, CloseMatrix ) {
	const wxString prompt = "You have unsaved changes. Do you want to save and exit?";
	const wxString failed = "Some changes could not be saved. The editor stays open.";
	const CloseCase cases[] = {
		{ "all saved", {}, -1, true, false, true, {}, {} },
		{ "cancel", { 0 }, wxCANCEL, true, false, false, {}, { prompt } },
		{ "no", { 0, 3 }, wxNO, true, false, true, {}, { prompt } },
		{ "yes", { 1, 5 }, wxYES, true, false, true, { 1, 5 }, { prompt } },
		{ "yes, a save fails", { 2 }, wxYES, false, false, false, { 2 }, { prompt, failed + "\nFailed to save pane 2." } },
		// the one box names each failure
		{ "yes, two saves fail", { 2, 4 }, wxYES, false, false, false, { 2, 4 },
			{ prompt, failed + "\nFailed to save pane 2.\nFailed to save pane 4." } },
		{ "cannot veto", { 0, 1 }, -1, true, true, true, {}, {} },
	};
	for ( const CloseCase &c : cases ) {
		SCOPED_TRACE( c.name );
		for ( PaneRecord &record : records ) {
			record = PaneRecord();
		}
		for ( int slot : c.unsaved ) {
			records[slot].saved = false;
			records[slot].saveWorks = c.saveWorks;
		}
		Make();
		AppTest::TakeMessagesShown();
		AppTest::ClearLog();
		if ( c.answer >= 0 ) {
			AppTest::QueueMessageAnswer( c.answer );
		}
		if ( !c.saveWorks ) {
			AppTest::QueueMessageAnswer( wxOK );
		}
		EXPECT_EQ( CloseAndSettle( c.force ), c.closes );
		std::vector<wxString> shown;
		for ( const AppTest::ShownBox &box : AppTest::TakeBoxesShown() ) {
			EXPECT_EQ( box.icon, box.message == prompt ? wxICON_QUESTION : wxICON_ERROR ) << box.message;
			shown.push_back( box.message );
		}
		EXPECT_EQ( shown, c.boxes );
		std::vector<int> saved;
		for ( int slot = 0; slot < EditorPane_Count; ++slot ) {
			if ( records[slot].saveAllCalls > 0 ) {
				EXPECT_EQ( records[slot].saveAllCalls, 1 );
				saved.push_back( slot );
			}
		}
		EXPECT_EQ( saved, c.savedSlots );
		EXPECT_EQ( AppTest::CountLog( AppTest::TakeLog(), "Some changes could not be saved." ), c.saveWorks ? 0u : 1u );
		if ( frame.get() != nullptr ) {
			for ( PaneRecord &record : records ) {
				record.saved = true;
			}
			ASSERT_TRUE( CloseAndSettle() );
		}
	}
}

// The program's texture page fills its slot: a "Texture Editor" page with nothing to save, so the
// close prompt never names it.
TEST_F( EditorFrame, TheTextureSlotMakesTheTexturePageWhichIsAlwaysSaved ) {
	GetEditorPaneMakers()[EditorPane_Texture] = GetDefaultEditorPaneMakers()[EditorPane_Texture];
	VEditorWnd *editor = Make();
	VTextureEditorPane *pane = dynamic_cast<VTextureEditorPane *>( editor->GetPane( EditorPane_Texture ) );
	ASSERT_NE( pane, nullptr );
	wxAuiNotebook *notebook = editor->GetNotebook();
	EXPECT_EQ( notebook->GetPageText( notebook->GetPageIndex( pane ) ), "Texture Editor" );
	AppTest::TakeMessagesShown();
	EXPECT_TRUE( CloseAndSettle() );
	EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );
	EXPECT_TRUE( VSettings().Has( VTextureEditorPane::kPerspectiveKey ) ) << "the page stores its layout when it goes";
}

bool IdleStepAsksForMore( wxFrame &editor ) {
	wxIdleEvent idle;
	editor.ProcessWindowEvent( idle );
	return idle.MoreRequested();
}

TEST_F( EditorFrame, IdleStepSpinsOnlyWithWorkOrEatCpu ) {
	VEditorWnd *editor = Make();
	IdleStepAsksForMore( *editor );
	EXPECT_FALSE( IdleStepAsksForMore( *editor ) );
	EXPECT_FALSE( IdleStepAsksForMore( *editor ) );
	App().SetEatCpu( true );
	EXPECT_TRUE( IdleStepAsksForMore( *editor ) );
	App().SetEatCpu( false );
	EXPECT_FALSE( IdleStepAsksForMore( *editor ) );
	// Main-thread tasks run on each step.
	int ran = 0;
	editor->GetWorld()->QueueMainTask( VTask( [&] { ++ran; } ) );
	IdleStepAsksForMore( *editor );
	EXPECT_EQ( ran, 1 );
}

TEST_F( EditorFrame, WithoutWorkersOneWorkerTaskRunsPerIdleStep ) {
	VThread::SetStartFailureForced( true );
	AppTest::ClearLog();
	VEditorWnd *editor = Make();
	const VStrongRef<VWorld> world = editor->GetWorld();
	ASSERT_TRUE( world.IsValid() );
	EXPECT_FALSE( world->IsCreated() );
	AppTest::ClearLog();
	int ran = 0;
	for ( int i = 0; i < 3; ++i ) {
		world->QueueWorkerTask( VTask( [&] { ++ran; } ) );
	}
	for ( int step = 1; step <= 3; ++step ) {
		EXPECT_TRUE( IdleStepAsksForMore( *editor ) );
		EXPECT_EQ( ran, step );
	}
	EXPECT_FALSE( IdleStepAsksForMore( *editor ) );
	EXPECT_EQ( ran, 3 );
}

// A completion that runs a nested event loop (a message box) sees idle events that must not
// run the step again inside the running one.
TEST_F( EditorFrame, IdleStepDoesNotReenterItself ) {
	VThread::SetStartFailureForced( true );
	VEditorWnd *editor = Make();
	const VStrongRef<VWorld> world = editor->GetWorld();
	int workerRuns = 0;
	int nestedRuns = -1;
	world->QueueWorkerTask( VTask( [&] { ++workerRuns; } ) );
	world->QueueMainTask( VTask( [&] {
		wxIdleEvent nested;
		editor->ProcessWindowEvent( nested );
		nestedRuns = workerRuns;
	} ) );
	EXPECT_TRUE( IdleStepAsksForMore( *editor ) );
	EXPECT_EQ( nestedRuns, 0 );
	EXPECT_EQ( workerRuns, 1 );
}

// The loop sleeps until something comes (these pages run no timer). What the world queues
// from a worker, a main task or an event, comes by itself: it wakes the loop and is run before
// any input or timer would have woken it.
TEST_F( EditorFrame, WhatTheWorldQueuesWakesTheSleepingLoop ) {
	VEditorWnd *editor = Make();
	const VStrongRef<VWorld> world = editor->GetWorld();
	ASSERT_TRUE( world.IsValid() );
	using Queue = std::function<void( std::function<void()> reached )>;
	const std::pair<const char *, Queue> kinds[] = {
		{ "a main task", [&]( std::function<void()> reached ) { world->QueueMainTask( VTask( reached ) ); } },
		{ "an event",
			[&]( std::function<void()> reached ) {
				world->QueueDelivery( VWeakRef<VEventHandler>(), VDeferredEvent::Delivery( [reached]( VWeakRef<VEventHandler> & ) {
					reached();
					return true;
				} ) );
			} },
	};
	for ( const auto &[name, queue] : kinds ) {
		SCOPED_TRACE( name );
		IdleStepAsksForMore( *editor );
		AppTest::PumpUntilQuiet();
		wxGUIEventLoop loop;
		bool reached = false;
		bool limitReached = false;
		wxTimer limit;
		limit.Bind( wxEVT_TIMER, [&]( wxTimerEvent & ) {
			limitReached = true;
			loop.Exit();
		} );
		limit.StartOnce( 20000 );
		std::thread worker( [&] {
			queue( [&] {
				if ( !reached && !limitReached ) {
					reached = true;
					loop.Exit();
				}
			} );
		} );
		loop.Run();
		worker.join();
		limit.Stop();
		EXPECT_TRUE( reached ) << "it waited for the next input";
	}
}

// A step that starts with thousands of events queued (a big map's objects announcing themselves)
// holds the loop for seconds: the busy cursor shows while they are delivered, and not for a few.
TEST_F( EditorFrame, ABacklogOfEventsShowsTheBusyCursor ) {
	VEditorWnd *editor = Make();
	const VStrongRef<VWorld> world = editor->GetWorld();
	ASSERT_TRUE( world.IsValid() );
	IdleStepAsksForMore( *editor );
	for ( const uint64_t backlog : { uint64_t( 10 ), VEditorWnd::kBusyEventBacklog } ) {
		SCOPED_TRACE( backlog );
		for ( uint64_t i = 1; i < backlog; ++i ) {
			world->QueueObjectEvent( EventId_ObjChanged, VWeakRef<VBasicObj>(), VWeakRef<VBasicObj>() );
		}
		std::optional<bool> busy;
		world->QueueDelivery( VWeakRef<VEventHandler>(), VDeferredEvent::Delivery( [&]( VWeakRef<VEventHandler> & ) {
			busy = wxIsBusy();
			return true;
		} ) );
		IdleStepAsksForMore( *editor );
		ASSERT_TRUE( busy.has_value() ) << "the step did not deliver the events";
		EXPECT_EQ( *busy, backlog >= VEditorWnd::kBusyEventBacklog );
		EXPECT_FALSE( wxIsBusy() ) << "the cursor comes back after the step";
	}
}

} // namespace
} // namespace VGE
