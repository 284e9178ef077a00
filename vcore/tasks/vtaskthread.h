#pragma once
// A worker thread: takes tasks from its task manager's worker queue one at a time, sleeping
// 1 ms when the queue is empty, until its running flag is cleared or the task manager is gone.
// It holds the task manager only weakly, and strongly only for the length of one task.
#include <atomic>

#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"
#include "vcore/tasks/vthread.h"

namespace VGE {

class VTaskMan;

// clang-format off
class VTaskThread : public VThread {
public:
	explicit				VTaskThread( VStrongRef<VTaskMan> taskMan );
							~VTaskThread() override;

	int64_t					Run() override;                  // the worker loop; returns 0
	void					SetDebuggerThreadName();         // names the calling worker; always returns

	// clang-format on
	void StopRunning() { running.store( false ); } // the loop ends after its current task
	bool IsRunning() const { return running.load(); }

	// clang-format off
private:
	std::atomic<bool>		running{ true };
	VWeakRef<VTaskMan>		taskMan;
};
// clang-format on

} // namespace VGE
