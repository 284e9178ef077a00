#include "vcore/tasks/vundoredotasklist.h"

#include <utility>

#include "vcore/locks/vmutexlock.h"

namespace VGE {

bool VTaskPairList::PushBack( VDelegate<> undo, VDelegate<> redo ) {
	return VList<VTaskPair>::PushBack( VTaskPair{ std::move( undo ), std::move( redo ) } );
}

// A negative counter means the saved state lies ahead on the redo list; recording a new step
// discards that list, and with it the only way back to the saved state. From then on no count
// of undos and redos can return to it, so the document stays modified until the next reset.
void VUndoRedoTaskList::Record( VDelegate<> undo, VDelegate<> redo ) {
	VTaskPairList discarded; // released after the lock, as in Clear
	VMutexLock hold( lock );
	undoList.PushBack( std::move( undo ), std::move( redo ) );
	if ( redoList.GetCount() > 0 && changeCounter < 0 ) {
		savePointLost = true;
	}
	discarded = redoList;
	redoList.Clear();
	++changeCounter;
	OnChanged();
	hold.Release();
}

void VUndoRedoTaskList::AddTask( VDelegate<> undo, VDelegate<> redo ) {
	Record( std::move( undo ), std::move( redo ) );
}

// The two tasks share the group: undo walks it from the last pair to the first, redo from the
// first to the last; a pair with an empty task is skipped.
void VUndoRedoTaskList::AddObjectTask( VStrongRef<VTaskPairList> group ) {
	if ( !group.IsValid() ) {
		return;
	}
	VDelegate<> undo( [group]() {
		for ( VTaskPairList::Node *node = group->GetLast(); node != nullptr; node = node->prev ) {
			if ( node->value.undo.IsSet() ) {
				node->value.undo();
			}
		}
	} );
	VDelegate<> redo( [group]() {
		for ( VTaskPairList::Node *node = group->GetFirst(); node != nullptr; node = node->next ) {
			if ( node->value.redo.IsSet() ) {
				node->value.redo();
			}
		}
	} );
	group.Release();
	Record( std::move( undo ), std::move( redo ) );
}

bool VUndoRedoTaskList::CanUndo() {
	VMutexLock hold( lock );
	return undoList.GetCount() > 0;
}

bool VUndoRedoTaskList::CanRedo() {
	VMutexLock hold( lock );
	return redoList.GetCount() > 0;
}

void VUndoRedoTaskList::Undo() {
	MoveStep( undoList, redoList, true );
}

void VUndoRedoTaskList::Redo() {
	MoveStep( redoList, undoList, false );
}

// The pair and the counter move before the task runs, under the list's lock; the task itself
// runs outside it, so the list stays usable from the objects the task locks (a load on another
// thread resetting the saved state, a step recorded meanwhile) and the list already shows the
// state the step leads to. Another undo or redo waits for the running one; the task may undo
// or record on this list itself. The pair's copy is dropped outside the list's lock.
void VUndoRedoTaskList::MoveStep( VTaskPairList &from, VTaskPairList &to, bool undoing ) {
	VMutexLock serial( stepLock );
	VTaskPair step;
	{
		VMutexLock hold( lock );
		VTaskPairList::Node *node = from.GetLast();
		if ( node == nullptr ) {
			return;
		}
		step = node->value;
		from.Erase( node );
		to.PushBack( step );
		changeCounter += undoing ? -1 : 1;
	}
	const VDelegate<> &task = undoing ? step.undo : step.redo;
	if ( task.IsSet() ) {
		task();
	}
	VMutexLock hold( lock );
	OnChanged();
	hold.Release();
}

bool VUndoRedoTaskList::IsModified() {
	VMutexLock hold( lock );
	return changeCounter != 0 || savePointLost;
}

void VUndoRedoTaskList::ResetModified() {
	VMutexLock hold( lock );
	changeCounter = 0;
	savePointLost = false;
}

// No count of undo or redo steps leads back to the saved state, as after a discarded save point.
void VUndoRedoTaskList::MarkModified() {
	VMutexLock hold( lock );
	savePointLost = true;
}

// The released tasks are dropped outside the lock: a task's last release may destroy an object
// whose destructor comes back to this list.
void VUndoRedoTaskList::Clear() {
	VTaskPairList droppedUndo;
	VTaskPairList droppedRedo;
	{
		VMutexLock hold( lock );
		droppedUndo = undoList;
		droppedRedo = redoList;
		undoList.Clear();
		redoList.Clear();
		changeCounter = 0;
		savePointLost = false;
	}
}

uint64_t VUndoRedoTaskList::GetUndoCount() {
	VMutexLock hold( lock );
	return undoList.GetCount();
}

uint64_t VUndoRedoTaskList::GetRedoCount() {
	VMutexLock hold( lock );
	return redoList.GetCount();
}

int64_t VUndoRedoTaskList::GetChangeCounter() {
	VMutexLock hold( lock );
	return changeCounter;
}

} // namespace VGE
