#include "vcore/tasks/vtaskthread.h"

#include <cstdio>

#include "compat/win32/win32_thread.h"
#include "compat/win32/win32_time.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"
#include "vcore/tasks/vtaskman.h"

namespace VGE {

namespace {
constexpr uint32_t kIdleWaitMs = 100; // an idle worker looks at its queue and flag at least this often
}

VTaskThread::VTaskThread( VStrongRef<VTaskMan> manager ) : taskMan( manager ) {
	if ( manager.IsValid() ) {
		signal = manager->GetWorkerSignal();
	}
}

void VTaskThread::StopRunning() {
	running.store( false );
	if ( signal ) {
		signal->WakeAll();
	}
}

VTaskThread::~VTaskThread() {
	taskMan.Release();
}

// The name carries the OS thread id so that a debugger or `top -H` tells the workers apart;
// the platform keeps what fits and naming never fails the caller.
void VTaskThread::SetDebuggerThreadName() {
	if ( !IsStarted() ) {
		return;
	}
	char name[1024];
	snprintf( name, sizeof( name ), "%s [%08X]", "Velmor Worker Thread", static_cast<unsigned>( GetCurrentThreadId() ) );
	SetCurrentThreadName( name );
}

int64_t VTaskThread::Run() {
	if ( VLogManager *log = GetLogManager() ) {
		log->OpenThreadLog( "Worker Thread" );
	}
	SetDebuggerThreadName();
	while ( running.load() ) {
		VStrongRef<VTaskMan> manager = taskMan.Lock();
		if ( !manager.IsValid() ) {
			break;
		}
		// read before the queue is looked at: a task queued after the look changes it
		const uint64_t seen = signal ? signal->GetQueuedCount() : 0;
		const bool ran = manager->RunWorkerTask();
		// dropping the manager here may destroy it on this thread; its stop clears running
		manager.Release();
		if ( !ran ) {
			if ( signal ) {
				signal->Wait( seen, kIdleWaitMs, [this] { return !running.load(); } );
			} else {
				Sleep( 1 );
			}
		}
	}
	if ( VLogManager *log = GetLogManager() ) {
		log->CloseThreadLog();
	}
	return 0;
}

} // namespace VGE
