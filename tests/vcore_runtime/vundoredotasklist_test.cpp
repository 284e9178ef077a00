#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vcore/locks/vmutexlock.h"
#include "vcore/tasks/vundoredotasklist.h"

using namespace VGE;

namespace {

// Records which task ran, in order.
struct Journal {
	std::vector<std::string> entries;
	VDelegate<> Step( std::string name ) {
		return VDelegate<>( [this, name] { entries.push_back( name ); } );
	}
};

class CountingHistory : public VUndoRedoTaskList {
public:
	void OnChanged() override { ++changes; }
	int changes = 0;
};

TEST( UndoRedo, TwoStepsUndoneAndOneRedone ) {
	Journal journal;
	CountingHistory history;
	EXPECT_FALSE( history.CanUndo() );
	history.AddTask( journal.Step( "undo 1" ), journal.Step( "redo 1" ) );
	history.AddTask( journal.Step( "undo 2" ), journal.Step( "redo 2" ) );
	EXPECT_TRUE( journal.entries.empty() ) << "recording runs nothing";
	history.Undo();
	history.Undo();
	history.Redo();
	EXPECT_EQ( journal.entries, ( std::vector<std::string>{ "undo 2", "undo 1", "redo 1" } ) );
	EXPECT_EQ( history.GetUndoCount(), 1u );
	EXPECT_EQ( history.GetRedoCount(), 1u );
	EXPECT_EQ( history.GetChangeCounter(), 1 );
	EXPECT_EQ( history.changes, 5 );
	history.Redo();
	EXPECT_EQ( journal.entries.back(), "redo 2" );
	EXPECT_FALSE( history.CanRedo() );
}

TEST( UndoRedo, EmptyListsDoNothingAndCallNoNotice ) {
	CountingHistory history;
	history.Undo();
	history.Redo();
	EXPECT_EQ( history.changes, 0 );
	EXPECT_FALSE( history.IsModified() );
}

TEST( UndoRedo, GroupUndoesBackwardsAndRedoesForwards ) {
	Journal journal;
	VUndoRedoTaskList history;
	VStrongRef<VTaskPairList> group;
	group.Reset( new VTaskPairList() );
	group->PushBack( journal.Step( "undo 1" ), journal.Step( "redo 1" ) );
	group->PushBack( journal.Step( "undo 2" ), journal.Step( "redo 2" ) );
	group->PushBack( VDelegate<>(), VDelegate<>() ); // empty tasks are skipped
	group->PushBack( journal.Step( "undo 3" ), journal.Step( "redo 3" ) );
	history.AddObjectTask( group );
	history.AddObjectTask( VStrongRef<VTaskPairList>() ); // nothing for an empty group
	EXPECT_EQ( history.GetUndoCount(), 1u );
	history.Undo();
	history.Redo();
	EXPECT_EQ( journal.entries, ( std::vector<std::string>{ "undo 3", "undo 2", "undo 1", "redo 1", "redo 2", "redo 3" } ) );
}

TEST( UndoRedo, ModifiedFollowsTheSavedState ) {
	Journal journal;
	VUndoRedoTaskList history;
	history.AddTask( journal.Step( "u1" ), journal.Step( "r1" ) );
	EXPECT_TRUE( history.IsModified() );
	history.ResetModified();
	EXPECT_FALSE( history.IsModified() );
	EXPECT_TRUE( history.CanUndo() ) << "a reset keeps the lists";
	history.Undo();
	EXPECT_TRUE( history.IsModified() );
	EXPECT_EQ( history.GetChangeCounter(), -1 );
	history.Redo();
	EXPECT_FALSE( history.IsModified() );
}

// Undo past the save point, then record: the saved state was on the discarded redo branch, so
// no later count of steps brings the document back to it.
TEST( UndoRedo, DiscardedSavePointKeepsTheDocumentModified ) {
	Journal journal;
	VUndoRedoTaskList history;
	history.AddTask( journal.Step( "u1" ), journal.Step( "r1" ) );
	history.ResetModified();
	history.Undo();
	history.AddTask( journal.Step( "u2" ), journal.Step( "r2" ) );
	EXPECT_EQ( history.GetChangeCounter(), 0 );
	EXPECT_FALSE( history.CanRedo() );
	EXPECT_TRUE( history.IsModified() );
	history.Undo();
	history.Redo();
	EXPECT_TRUE( history.IsModified() );
	history.ResetModified();
	EXPECT_FALSE( history.IsModified() );
	// a redo branch ahead of the save point is no loss
	history.AddTask( journal.Step( "u3" ), journal.Step( "r3" ) );
	history.Undo();
	history.AddTask( journal.Step( "u4" ), journal.Step( "r4" ) );
	history.Undo();
	EXPECT_FALSE( history.IsModified() );
}

// A change that records no step (a mesh rebuilt in place) keeps the document modified whatever
// is undone or redone, until the next save; the lists stay as they were.
TEST( UndoRedo, MarkedDocumentStaysModifiedUntilReset ) {
	Journal journal;
	VUndoRedoTaskList history;
	history.AddTask( journal.Step( "u1" ), journal.Step( "r1" ) );
	history.ResetModified();
	history.MarkModified();
	EXPECT_TRUE( history.IsModified() );
	EXPECT_EQ( history.GetUndoCount(), 1u );
	EXPECT_EQ( history.GetChangeCounter(), 0 );
	history.Undo();
	history.Redo();
	EXPECT_TRUE( history.IsModified() );
	history.ResetModified();
	EXPECT_FALSE( history.IsModified() );
	EXPECT_TRUE( history.CanUndo() );
}

TEST( UndoRedo, ClearDropsEverythingUnrun ) {
	Journal journal;
	CountingHistory history;
	history.AddTask( journal.Step( "u1" ), journal.Step( "r1" ) );
	history.AddTask( journal.Step( "u2" ), journal.Step( "r2" ) );
	history.Undo();
	const int changes = history.changes;
	const size_t ran = journal.entries.size();
	history.Clear();
	EXPECT_FALSE( history.CanUndo() );
	EXPECT_FALSE( history.CanRedo() );
	EXPECT_FALSE( history.IsModified() );
	EXPECT_EQ( history.changes, changes );
	EXPECT_EQ( journal.entries.size(), ran );
}

// A task may use its own list (the lock is recursive) without deadlock.
TEST( UndoRedo, TaskMayRecordOnItsOwnList ) {
	VUndoRedoTaskList history;
	int inner = 0;
	history.AddTask( VDelegate<>( [&] { history.AddTask( VDelegate<>( [&] { ++inner; } ), VDelegate<>() ); } ), VDelegate<>() );
	history.Undo();
	EXPECT_EQ( history.GetUndoCount(), 1u );
	history.Undo();
	EXPECT_EQ( inner, 1 );
}

// An object's own code comes to its list while it holds its lock (a load resets the saved
// state), and a step's task takes that lock. The task runs outside the list's lock, so the
// other thread's calls end while the step runs and the task then gets the object's lock; were
// the task run under the list's lock, the two would wait for each other (bounded here).
TEST( UndoRedo, ListStaysUsableFromAnotherThreadWhileAStepRuns ) {
	CountingHistory history;
	VMutex objectLock;
	std::mutex latch;
	std::condition_variable signal;
	bool otherDone = false, endedInTime = false, tookObjectLock = false;
	std::thread other;
	history.AddTask( VDelegate<>( [&] {
		other = std::thread( [&] {
			VMutexLock hold( objectLock );
			history.ResetModified();
			history.AddTask( VDelegate<>(), VDelegate<>() );
			hold.Release();
			std::lock_guard<std::mutex> guard( latch );
			otherDone = true;
			signal.notify_all();
		} );
		std::unique_lock<std::mutex> wait( latch );
		endedInTime = signal.wait_for( wait, std::chrono::seconds( 10 ), [&] { return otherDone; } );
		wait.unlock();
		if ( endedInTime ) {
			VMutexLock hold( objectLock );
			tookObjectLock = true;
		}
	} ),
		VDelegate<>() );
	history.Undo();
	other.join();
	EXPECT_TRUE( endedInTime ) << "the other thread waited for the running step";
	EXPECT_TRUE( tookObjectLock );
	// The step recorded meanwhile discarded the redo list, the undone step with it.
	EXPECT_EQ( history.GetUndoCount(), 1u );
	EXPECT_EQ( history.GetRedoCount(), 0u );
	EXPECT_EQ( history.GetChangeCounter(), 1 );
	EXPECT_EQ( history.changes, 3 );
}

// A task may undo the step before it: both end on the redo list in the order they ran.
TEST( UndoRedo, AStepMayUndoTheStepBeforeIt ) {
	Journal journal;
	CountingHistory history;
	history.AddTask( journal.Step( "undo 1" ), journal.Step( "redo 1" ) );
	history.AddTask( VDelegate<>( [&] {
		journal.entries.push_back( "undo 2" );
		history.Undo();
	} ),
		journal.Step( "redo 2" ) );
	history.Undo();
	EXPECT_EQ( journal.entries, ( std::vector<std::string>{ "undo 2", "undo 1" } ) );
	EXPECT_EQ( history.GetRedoCount(), 2u );
	EXPECT_FALSE( history.IsModified() );
	history.Redo();
	history.Redo();
	EXPECT_EQ( journal.entries, ( std::vector<std::string>{ "undo 2", "undo 1", "redo 1", "redo 2" } ) );
	EXPECT_EQ( history.GetChangeCounter(), 2 );
}

} // namespace
