#pragma once
// A task manager that owns N worker threads (4 in every use). The owner takes its strong
// reference first, then calls CreateTaskProcessors; it calls StopTaskProcessors before it lets
// go. When no thread could be started, `created` stays false and the main loop runs one worker
// task per idle step itself, so worker tasks still run.
#include <cstdio>

#include "vcore/logs/vlog.h"
#include "vcore/tasks/vtaskman.h"
#include "vcore/tasks/vtaskthread.h"

namespace VGE {

template <int N>
class VTaskProcessor : public VTaskMan {
public:
	VTaskProcessor() = default;
	~VTaskProcessor() override;

	// clang-format off
	void					CreateTaskProcessors();   // fills every empty slot with a started worker
	void					StopTaskProcessors();     // tells every worker to stop, then joins and releases them

	// clang-format on
	bool IsCreated() const { return created; }
	// clang-format off
	int						GetThreadCount() const;   // slots that hold a thread

private:
	static const char *		CreateFunctionName();

	bool					created = false;
	VStrongRef<VTaskThread>	threads[N];
};
// clang-format on

// ---------------------------------------------------------------------------------------------

// The slots are released before the queues are cleared, so no worker takes a task meanwhile.
template <int N>
VTaskProcessor<N>::~VTaskProcessor() {
	StopTaskProcessors();
	ClearQueues();
}

template <int N>
const char *VTaskProcessor<N>::CreateFunctionName() {
	static char name[64];
	static const int made = snprintf( name, sizeof( name ), "VGE::VTaskProcessor<%d>::CreateTaskProcessors", N );
	(void)made;
	return name;
}

// A processor that no strong reference owns yet hands its threads an empty task manager, and
// they end at once: owners take their reference before calling this.
template <int N>
void VTaskProcessor<N>::CreateTaskProcessors() {
	created = false;
	for ( int i = 0; i < N; ++i ) {
		if ( threads[i].IsValid() ) {
			created = true;
			continue;
		}
		VStrongRef<VTaskMan> self( LockSelf() );
		VTaskThread *thread = new ( std::nothrow ) VTaskThread( self );
		self.Release();
		threads[i].Reset( thread );
		if ( !threads[i].IsValid() ) {
			continue;
		}
		if ( threads[i]->Start() ) {
			created = true;
			LogWrite( 1, FormatLogLine( u"%s:%d %s Task processor %i created succesfuly", LogSourceName( __FILE__ ), __LINE__,
							 CreateFunctionName(), i ) );
		} else {
			LogWrite( 3, FormatLogLine( u"%s:%d %s Failed to create task processor %i", LogSourceName( __FILE__ ), __LINE__,
							 CreateFunctionName(), i ) );
			threads[i].Release();
		}
	}
}

// Every worker is told first, so they finish their current tasks in parallel. A worker that
// runs this itself (its task dropped the last reference to the processor) is not joined but
// detached: it ends on its own once it sees its flag.
template <int N>
void VTaskProcessor<N>::StopTaskProcessors() {
	for ( int i = 0; i < N; ++i ) {
		if ( threads[i].IsValid() ) {
			threads[i]->StopRunning();
		}
	}
	for ( int i = 0; i < N; ++i ) {
		if ( !threads[i].IsValid() ) {
			continue;
		}
		if ( threads[i]->IsStarted() ) {
			if ( threads[i]->IsCallingThread() ) {
				threads[i]->Detach();
			} else {
				threads[i]->Join();
			}
		}
		threads[i].Release();
	}
	created = false;
}

template <int N>
int VTaskProcessor<N>::GetThreadCount() const {
	int count = 0;
	for ( const VStrongRef<VTaskThread> &thread : threads ) {
		count += thread.IsValid() ? 1 : 0;
	}
	return count;
}

} // namespace VGE
