#pragma once
// A worker thread: takes tasks from its task manager's worker queue one at a time, until its
// running flag is cleared or the task manager is gone. With the queue empty it sleeps until a
// task is queued, its flag is cleared or the manager goes (at most 100 ms at a time), so an
// idle worker costs no processor time. It holds the task manager only weakly, and strongly only
// for the length of one task.
#include <atomic>
#include <memory>

#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"
#include "vcore/tasks/vthread.h"

namespace VGE {

class VTaskMan;
class VWorkerSignal;

// clang-format off
class VTaskThread : public VThread {
public:
	explicit				VTaskThread( VStrongRef<VTaskMan> taskMan );
							~VTaskThread() override;

	int64_t					Run() override;                  // the worker loop; returns 0
	void					SetDebuggerThreadName();         // names the calling worker; always returns

	// clang-format on
	void StopRunning(); // the loop ends after its current task
	bool IsRunning() const { return running.load(); }

	// clang-format off
private:
	std::atomic<bool>		running{ true };
	VWeakRef<VTaskMan>		taskMan;
	std::shared_ptr<VWorkerSignal> signal;
};
// clang-format on

} // namespace VGE
