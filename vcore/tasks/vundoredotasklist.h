#pragma once
// The history of one editable document: the caller performs an action itself, then records it
// as a pair of tasks (one that takes it back, one that does it again). Undo and redo move pairs
// between the two lists and run the matching task. IsModified tells whether the document
// differs from its last saved or loaded state.
//
// A step's task runs without the list's lock held: tasks take the locks of the objects they
// change, and an object's own code (its load, reset and save) comes to its list while it holds
// its lock. Steps run one at a time; never call Undo or Redo while holding a lock a task takes.
#include <cstdint>

#include "vcore/containers/vlist.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/locks/vmutex.h"
#include "vcore/refs/vmemoryallocator.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {

// clang-format off
struct VTaskPair {
	VDelegate<>				undo;
	VDelegate<>				redo;
};

// Also the steps of a compound action, built privately and then recorded as one step.
class VTaskPairList : public VList<VTaskPair> {
public:
	using VList<VTaskPair>::PushBack;
	bool					PushBack( VDelegate<> undo, VDelegate<> redo ); // no lock: the builder owns the list
};

class VUndoRedoTaskList : public VMemoryAllocator {
public:
							VUndoRedoTaskList() = default;
	virtual					~VUndoRedoTaskList() = default;

	virtual void			OnChanged() {}           // after every recording, undo or redo

	void					AddTask( VDelegate<> undo, VDelegate<> redo );  // records an action already carried out
	void					AddObjectTask( VStrongRef<VTaskPairList> group ); // records a compound step; nothing for an empty reference
	bool					CanUndo();
	bool					CanRedo();
	void					Undo();                  // runs the last step's undo task; nothing when there is none
	void					Redo();                  // runs the last undone step's redo task; nothing when there is none
	bool					IsModified();            // the document differs from its saved state
	void					ResetModified();         // the current state is the saved state; the lists stay
	void					MarkModified();          // changed without a step to record: modified until the next ResetModified
	void					Clear();                 // empties both lists, unrun; not modified

	uint64_t				GetUndoCount();
	uint64_t				GetRedoCount();
	int64_t					GetChangeCounter();      // steps away from the saved state, forward positive

protected:
	VMutex					lock;                    // the lists and counters; never held while a task runs

private:
	void					Record( VDelegate<> undo, VDelegate<> redo );
	void					MoveStep( VTaskPairList &from, VTaskPairList &to, bool undoing );

	VMutex					stepLock;                // one undo or redo at a time; recursive, for a task that undoes
	int64_t					changeCounter = 0;
	bool					savePointLost = false;   // the saved state sat on a redo branch that was discarded
	VTaskPairList			undoList;
	VTaskPairList			redoList;
};
// clang-format on

} // namespace VGE
