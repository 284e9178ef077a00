#include "vcore/tasks/vtaskthread.h"

#include <cstdio>

#include "compat/win32/win32_thread.h"
#include "compat/win32/win32_time.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"
#include "vcore/tasks/vtaskman.h"

namespace VGE {

VTaskThread::VTaskThread( VStrongRef<VTaskMan> manager ) : taskMan( manager ) {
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
		const bool ran = manager->RunWorkerTask();
		// dropping the manager here may destroy it on this thread; its stop clears running
		manager.Release();
		if ( !ran ) {
			Sleep( 1 );
		}
	}
	if ( VLogManager *log = GetLogManager() ) {
		log->CloseThreadLog();
	}
	return 0;
}

} // namespace VGE
