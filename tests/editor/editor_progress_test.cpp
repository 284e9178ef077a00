// The progress dialog of long editor commands, with a task on a worker thread held on gates
// that the dialog's own servicing of the main-thread queue opens.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "app/app_test_rig.h"
#include "common/waituntil.h"
#include "editor/shell/vprogressdialog.h"
#include "progress_steps.h"
#include "vcore/tasks/vtaskman.h"

namespace VGE {
namespace {

using EditorTest::ClickCancel;

// Blocks the worker until the main thread opens the gate; false at the limit.
bool WaitFor( const std::atomic<bool> &gate ) {
	return VGE::Test::WaitUntil( [&] { return gate.load(); } );
}

class ProgressDialog : public testing::Test {
protected:
	void SetUp() override {
		world.Reset( new VWorld( VString( AppTest::TempRoot().c_str() ), {}, {} ) );
		AppTest::TakeMessagesShown();
	}
	void TearDown() override {
		world->StopTaskProcessors();
		world.Release();
	}

	// Runs the dialog until the task has added one to the done counter.
	void RunDialog( VProgressDialog &dialog ) {
		const int32_t *counter = &done;
		dialog.Run( VProgressDialog::RunningCheck( [counter]( void *record ) { return IsCounterBelow( record, counter, 1 ); } ), world );
	}
	void Finish() { __atomic_add_fetch( &done, 1, __ATOMIC_SEQ_CST ); }
	// Queues the task's body and counts it done however it ends: an assertion that fails inside
	// it returns early, and the dialog would otherwise wait for it for ever. The failure is
	// recorded for the case, and the main thread goes on to its own checks.
	void QueueWork( std::function<void()> body ) {
		world->QueueWorkerTask( VTask( [this, body = std::move( body )] {
			body();
			Finish();
		} ) );
	}
	// A main-thread step one service pass later, after the dialog has shown the state again.
	void NextPass( std::function<void()> step ) {
		VStrongRef<VWorld> target = world;
		world->QueueMainTask( VTask( [target, step] { target->QueueMainTask( VTask( step ) ); } ) );
	}

	// clang-format off
	VStrongRef<VWorld>		world;
	int32_t					done = 0;
};
// clang-format on

TEST( ProgressBar, ValueIsTheFractionOf1024KeptBelowTheMaximum ) {
	const std::pair<float, int> cases[] = {
		{ 0.0f, 0 },
		{ 0.5f, 512 },
		{ 0.25f, 256 },
		{ 0.9999f, 1023 },
		{ 1.0f, 1023 },
		{ 2.0f, 1023 },
		{ -1.0f, 0 },
		{ std::numeric_limits<float>::quiet_NaN(), 0 },
		{ std::numeric_limits<float>::infinity(), 1023 },
	};
	for ( const auto &[fraction, value] : cases ) {
		EXPECT_EQ( VProgressDialog::ToBarValue( fraction ), value ) << fraction;
	}
}

TEST_F( ProgressDialog, ShowsTheTasksProgressAndMessageAndPulsesOtherwise ) {
	world->CreateTaskProcessors();
	ASSERT_TRUE( world->IsCreated() );
	VProgressDialog dialog( "Compute Mesh Normals", "Compute Mesh Normals", nullptr );
	EXPECT_FALSE( dialog.HasWindow() );
	EXPECT_FALSE( dialog.IsCancelRequested() );
	EXPECT_FALSE( dialog.IsDeterminate() );

	std::atomic<bool> pulsed{ false }, shown{ false };
	int pulseValue = -1, halfValue = -1, range = -1;
	wxString pulseMessage, halfMessage, title;
	VProgressInterface *progress = &dialog;
	QueueWork( [&, progress] {
		progress->SetText( VString( "Counting" ) );
		NextPass( [&] {
			title = dialog.GetTitle();
			range = dialog.GetRange();
			pulseValue = dialog.GetValue();
			pulseMessage = dialog.GetMessage();
			pulsed = true;
		} );
		ASSERT_TRUE( WaitFor( pulsed ) );
		progress->SetText( VString( "Half way" ) );
		progress->SetFraction( 0.5f );
		progress->SetDeterminate( true );
		NextPass( [&] {
			halfValue = dialog.GetValue();
			halfMessage = dialog.GetMessage();
			shown = true;
		} );
		ASSERT_TRUE( WaitFor( shown ) );
	} );
	RunDialog( dialog );
	EXPECT_EQ( done, 1 );
	EXPECT_TRUE( dialog.HasWindow() );
	EXPECT_EQ( title, "Compute Mesh Normals" );
	EXPECT_EQ( range, 1024 );
	EXPECT_EQ( pulseValue, 0 );
	EXPECT_EQ( pulseMessage, "Counting" );
	EXPECT_EQ( halfValue, 512 );
	EXPECT_EQ( halfMessage, "Half way" );
	EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );
}

// A task that outlasts the wait's first service pass gets the window, which shows what the task
// reported meanwhile; one that ended before the wait, or within that pass, gets none.
TEST_F( ProgressDialog, OnlyATaskThatOutlastsTheFirstPassGetsAWindow ) {
	world->CreateTaskProcessors();
	{
		VProgressDialog dialog( "Expand Mesh", "Expand Mesh", nullptr );
		std::atomic<bool> shown{ false };
		bool windowWhenShown = false;
		wxString message;
		VProgressInterface *progress = &dialog;
		QueueWork( [&, progress] {
			progress->SetText( VString( "Step 1 of 2" ) );
			EXPECT_TRUE( WaitFor( shown ) );
		} );
		NextPass( [&] {
			windowWhenShown = dialog.HasWindow() && dialog.IsShown();
			message = dialog.GetMessage();
			shown = true;
		} );
		RunDialog( dialog );
		EXPECT_EQ( done, 1 );
		EXPECT_TRUE( windowWhenShown );
		EXPECT_EQ( message, "Step 1 of 2" );
	}

	// ended before the wait: no pass runs its posted step, which waits for the editor's idle step
	done = 0;
	{
		bool served = false;
		VProgressDialog ended( "Expand Mesh", "Expand Mesh", nullptr );
		ended.SetText( VString( "Done" ) );
		world->QueueMainTask( VTask( [&] { served = true; } ) );
		Finish();
		RunDialog( ended );
		EXPECT_FALSE( ended.HasWindow() );
		EXPECT_FALSE( served );
		world->RunMainTasks();
		EXPECT_TRUE( served );
	}

	// ended within the first pass, once that pass has run the step it waits for (the pass given
	// ample time, so that a slow machine cannot make the task outlast it): still no window
	done = 0;
	{
		const EditorTest::WindowDelay ample( 60'000 );
		std::atomic<bool> opened{ false };
		VProgressDialog quick( "Compute Mesh TBN", "Compute Mesh TBN", nullptr );
		QueueWork( [&] { EXPECT_TRUE( WaitFor( opened ) ); } );
		world->QueueMainTask( VTask( [&] { opened = true; } ) );
		RunDialog( quick );
		EXPECT_EQ( done, 1 );
		EXPECT_FALSE( quick.HasWindow() );
	}
}

TEST_F( ProgressDialog, CancelAnsweredNoResumesAndTheTaskNeverSeesTheFlag ) {
	world->CreateTaskProcessors();
	VProgressDialog dialog( "Expand Mesh", "Expand Mesh", nullptr );
	std::atomic<bool> resumed{ false };
	std::atomic<bool> sawCancel{ false };
	VProgressInterface *progress = &dialog;
	AppTest::QueueMessageAnswer( wxNO );
	QueueWork( [&, progress] {
		NextPass( [&] {
			ClickCancel( dialog );
			// the pass after the click asks, hears No and resumes
			NextPass( [&] { resumed = true; } );
		} );
		ASSERT_TRUE( WaitFor( resumed ) );
		sawCancel = progress->IsCancelRequested();
	} );
	RunDialog( dialog );
	EXPECT_EQ( done, 1 );
	EXPECT_FALSE( sawCancel.load() );
	EXPECT_FALSE( dialog.IsCancelRequested() );
	EXPECT_EQ( AppTest::TakeMessagesShown(), std::vector<wxString>{ "Do you really want to cancel?" } );
	EXPECT_TRUE( dialog.FindWindow( wxID_CANCEL )->IsEnabled() );
}

TEST_F( ProgressDialog, CancelAnsweredYesSetsTheFlagAndWaitsForTheTask ) {
	world->CreateTaskProcessors();
	VProgressDialog dialog( "Update bounding info", "Update bounding info", nullptr );
	std::atomic<bool> drained{ false };
	std::atomic<int> flagChanges{ 0 };
	VProgressInterface *progress = &dialog;
	AppTest::QueueMessageAnswer( wxYES );
	QueueWork( [&, progress] {
		NextPass( [&] { ClickCancel( dialog ); } );
		ASSERT_TRUE( VGE::Test::WaitUntil( [&] { return progress->IsCancelRequested(); } ) );
		++flagChanges;
		// While the task winds down, its results still reach the main thread.
		NextPass( [&] { drained = true; } );
		ASSERT_TRUE( WaitFor( drained ) );
		if ( !progress->IsCancelRequested() ) {
			++flagChanges;
		}
	} );
	RunDialog( dialog );
	EXPECT_EQ( __atomic_load_n( &done, __ATOMIC_SEQ_CST ), 1 );
	EXPECT_TRUE( drained.load() );
	EXPECT_EQ( flagChanges.load(), 1 );
	EXPECT_TRUE( dialog.IsCancelRequested() );
	EXPECT_EQ( AppTest::TakeMessagesShown(), std::vector<wxString>{ "Do you really want to cancel?" } );
}

TEST_F( ProgressDialog, FullProgressShowsTheLastStepWithoutWaitingForAClose ) {
	world->CreateTaskProcessors();
	VProgressDialog dialog( "Compute Mesh TBN", "Compute Mesh TBN", nullptr );
	std::atomic<bool> shown{ false };
	int value = -1;
	VProgressInterface *progress = &dialog;
	QueueWork( [&, progress] {
		progress->SetFraction( 1.0f );
		progress->SetDeterminate( true );
		NextPass( [&] {
			value = dialog.GetValue();
			shown = true;
		} );
		ASSERT_TRUE( WaitFor( shown ) );
	} );
	RunDialog( dialog );
	EXPECT_EQ( value, 1023 );
}

TEST_F( ProgressDialog, WithoutWorkersTheTaskRunsInsideRun ) {
	ASSERT_FALSE( world->IsCreated() );
	VProgressDialog dialog( "Pathfinding Mesh Update", "Pathfinding Mesh Update", nullptr );
	const std::thread::id main = std::this_thread::get_id();
	std::thread::id ranOn;
	QueueWork( [&] { ranOn = std::this_thread::get_id(); } );
	RunDialog( dialog );
	EXPECT_EQ( done, 1 );
	EXPECT_EQ( ranOn, main );
}

} // namespace
} // namespace VGE
