#include "vcore/tasks/vthread.h"

#include <new>

namespace VGE {

namespace {

std::atomic<bool> startFailureForced{ false };

} // namespace

VThread::VThread() : handle( new pthread_t() ) {
}

// A thread nobody joined or detached (its object went with the last reference, often the
// start routine's own) is detached here, so its resources return to the system when it ends.
VThread::~VThread() {
	if ( started.load() && !claimed.exchange( true ) ) {
		pthread_detach( *handle );
	}
	if ( attributes != nullptr ) {
		pthread_attr_destroy( attributes );
		delete attributes;
		attributes = nullptr;
	}
	delete handle;
	handle = nullptr;
}

int64_t VThread::Run() {
	return 0;
}

void VThread::SetStartFailureForced( bool forced ) {
	startFailureForced.store( forced );
}

// started is set before the thread exists, so the new thread never reads it unset.
bool VThread::Start() {
	if ( started.load() || handle == nullptr ) {
		return false;
	}
	if ( startFailureForced.load() ) {
		return false;
	}
	attributes = new ( std::nothrow ) pthread_attr_t;
	if ( attributes == nullptr ) {
		return false;
	}
	pthread_attr_init( attributes );
	pthread_attr_setdetachstate( attributes, PTHREAD_CREATE_JOINABLE );
	started.store( true );
	if ( pthread_create( handle, attributes, &VThread::StartRoutine, this ) != 0 ) {
		started.store( false );
		pthread_attr_destroy( attributes );
		delete attributes;
		attributes = nullptr;
		return false;
	}
	return true;
}

// The thread records its own identity before Run, so the test needs no read of the handle that
// the creating thread wrote.
bool VThread::IsCallingThread() const {
	return running.load() && pthread_equal( identity.load(), pthread_self() ) != 0;
}

bool VThread::Join() {
	if ( !started.load() || claimed.exchange( true ) ) {
		return false;
	}
	return pthread_join( *handle, nullptr ) == 0;
}

bool VThread::Detach() {
	if ( !started.load() || claimed.exchange( true ) ) {
		return false;
	}
	return pthread_detach( *handle ) == 0;
}

// The strong reference keeps the object alive while Run works, whatever its owner does.
void *VThread::StartRoutine( void *argument ) {
	VThread *thread = static_cast<VThread *>( argument );
	thread->identity.store( pthread_self() );
	thread->running.store( true );
	VStrongRef<VThread> self = thread->LockSelf();
	const int64_t result = thread->Run();
	self.Release();
	return reinterpret_cast<void *>( static_cast<intptr_t>( result ) );
}

} // namespace VGE
