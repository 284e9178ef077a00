#include "engine/render/vrenderingobj.h"

#include "engine/render/vrenderingcontext.h"
#include "engine/world/vworld_services.h"
#include "vcore/locks/vmutexlock.h"

namespace VGE {

namespace {

enum : uint32_t {
	StepPreRegister,
	StepRegister,
	StepUpdate
};

} // namespace

VRenderingObj::~VRenderingObj() = default;

bool VRenderingObj::CompileShader( ContextRef context, VGeneralObj *, VString & ) {
	context.Release();
	return true;
}

uint32_t VRenderingObj::GetState() {
	VMutexLock hold( lock );
	return state;
}

// Any change that makes the object not ready (a request, a detach, an unregistration) happens
// under the lock on the main thread or is a pending step's own bit, so a ready answer read here
// is the one the lock would have given.
bool VRenderingObj::IsReadyNow() const {
	const uint32_t now = state.load( std::memory_order_acquire );
	return ( now & ( PendingMask | Detached | ReRegisterRequested | PreRegistered | Registered ) ) == ( PreRegistered | Registered );
}

bool VRenderingObj::HasPendingStep() {
	VMutexLock hold( lock );
	return ( state & PendingMask ) != 0;
}

bool VRenderingObj::IsStepRunning() {
	VMutexLock hold( lock );
	return stepRunning;
}

void VRenderingObj::MarkDetached() {
	VMutexLock hold( lock );
	state |= Detached;
}

// The task holds the object and the context weakly and the resource strongly: a step of a
// dropped object does nothing, and the resource outlives its queued steps. Without a world (the
// context or its world is gone) the state bit stays set and nothing is queued.
void VRenderingObj::QueueStep( const VWeakRef<VRenderingContext> &context, const ResourceRef &resource, uint32_t step ) {
	const ContextRef strongContext = context.Lock();
	const VStrongRef<VWorld_Services> world = strongContext.IsValid() ? strongContext->GetWorldServices() : VStrongRef<VWorld_Services>();
	if ( !world.IsValid() ) {
		return;
	}
	const VWeakRef<VRenderingObj> self( GetSelfWeakRef() );
	VTask task( [self, context, resource, step]() {
		const VStrongRef<VRenderingObj> object = self.Lock();
		if ( !object.IsValid() ) {
			return;
		}
		if ( step == StepPreRegister ) {
			object->PreRegisterStep( context, resource );
		} else if ( step == StepRegister ) {
			object->RegisterStep( context, resource );
		} else {
			object->UpdateStep( context, resource );
		}
	} );
	if ( step == StepPreRegister ) {
		world->AddWorkerTask( task );
	} else {
		world->AddMainTask( task );
	}
}

// The unregistration task holds the object strongly: the renderer's drop walk takes it out of
// its record, and it must live until its OnUnregister has run.
void VRenderingObj::QueueUnregister( const VWeakRef<VRenderingContext> &context ) {
	const ContextRef strongContext = context.Lock();
	const VStrongRef<VWorld_Services> world = strongContext.IsValid() ? strongContext->GetWorldServices() : VStrongRef<VWorld_Services>();
	const VStrongRef<VRenderingObj> self = LockSelf();
	if ( !world.IsValid() || !self.IsValid() ) {
		return;
	}
	world->AddMainTask( VTask( [self, context]() {
		{
			VMutexLock hold( self->lock );
			if ( ( self->state & UnregisterPending ) == 0 ) {
				return; // cancelled by the release of a context whose world is gone
			}
		}
		self->RunUnregister( context );
	} ) );
}

void VRenderingObj::RequestRegisterOf( const ContextRef &context, const ResourceRef &resource ) {
	VMutexLock hold( lock );
	if ( ( state & Detached ) != 0 ) {
		return;
	}
	if ( ( state & PendingMask ) != 0 ) {
		state &= ~UnregisterRequested;
		state |= ReRegisterRequested;
		return;
	}
	state |= PreRegisterPending;
	QueueStep( VWeakRef<VRenderingContext>( context ), resource, StepPreRegister );
}

bool VRenderingObj::IsReadyFor( const ContextRef &context, const ResourceRef &resource ) {
	VMutexLock hold( lock );
	if ( ( state & ( PendingMask | Detached ) ) != 0 ) {
		return false;
	}
	if ( ( state & ReRegisterRequested ) == 0 ) {
		return ( state & ( PreRegistered | Registered ) ) == ( PreRegistered | Registered );
	}
	state &= ~ReRegisterRequested;
	state |= PreRegisterPending;
	QueueStep( VWeakRef<VRenderingContext>( context ), resource, StepPreRegister );
	return false;
}

void VRenderingObj::RequestUpdateOf( const ContextRef &context, const ResourceRef &resource ) {
	VMutexLock hold( lock );
	if ( ( state & ( PendingMask | Detached ) ) != 0 || ( state & Registered ) == 0 ) {
		return;
	}
	QueueStep( VWeakRef<VRenderingContext>( context ), resource, StepUpdate );
}

void VRenderingObj::RequestUnregister( ContextRef context ) {
	VMutexLock hold( lock );
	if ( ( state & Detached ) != 0 ) {
		return;
	}
	if ( ( state & PendingMask ) != 0 ) {
		state &= ~ReRegisterRequested;
		state |= UnregisterRequested;
		return;
	}
	state &= ~UnregisterRequested;
	state |= UnregisterPending;
	QueueUnregister( VWeakRef<VRenderingContext>( context ) );
}

// A step whose pending bit is gone was cancelled while it waited in its queue (the release of a
// context whose world went away): it must not run after its object was unregistered.
bool VRenderingObj::BeginStep( uint32_t pendingBit ) {
	VMutexLock hold( lock );
	if ( ( state & pendingBit ) == 0 ) {
		return false;
	}
	stepRunning = true;
	return true;
}

void VRenderingObj::PreRegisterStep( const VWeakRef<VRenderingContext> &context, const ResourceRef &resource ) {
	if ( !BeginStep( PreRegisterPending ) ) {
		return;
	}
	const int result = OnPreRegister( context.Lock(), resource.Get() );
	VMutexLock hold( lock );
	stepRunning = false;
	state &= ~PreRegisterPending;
	if ( result == StepDone ) {
		state |= PreRegistered;
	}
	FinishStep( context, resource, result, false );
}

void VRenderingObj::RegisterStep( const VWeakRef<VRenderingContext> &context, const ResourceRef &resource ) {
	if ( !BeginStep( RegisterPending ) ) {
		return;
	}
	const int result = OnRegister( context.Lock(), resource.Get() );
	VMutexLock hold( lock );
	stepRunning = false;
	state &= ~RegisterPending;
	if ( result == StepRegistered ) {
		state |= Registered;
	}
	FinishStep( context, resource, result, true );
}

// An update re-checks the object's state: it may have been asked to unregister or been
// detached since the task was queued. Requests that came in while OnUpdate ran are served as
// at the end of the other steps.
void VRenderingObj::UpdateStep( const VWeakRef<VRenderingContext> &context, const ResourceRef &resource ) {
	{
		VMutexLock hold( lock );
		if ( ( state & ( PendingMask | Detached ) ) != 0 || ( state & Registered ) == 0 ) {
			return;
		}
		state |= UpdatePending;
		stepRunning = true;
	}
	OnUpdate( context.Lock(), resource.Get() );
	VMutexLock hold( lock );
	stepRunning = false;
	state &= ~UpdatePending;
	FinishStep( context, resource, StepRegistered, true );
}

// The decision at the end of a step, under the lock: a remembered unregistration first, then a
// restart (asked for by the step or by a request meanwhile), then the step's own follow-up.
void VRenderingObj::FinishStep( const VWeakRef<VRenderingContext> &context, const ResourceRef &resource, int result, bool fromRegister ) {
	if ( ( state & Detached ) != 0 ) {
		return;
	}
	if ( ( state & UnregisterRequested ) != 0 ) {
		state &= ~UnregisterRequested;
		state |= UnregisterPending;
		QueueUnregister( context );
		return;
	}
	if ( result == StepAgain || ( state & ReRegisterRequested ) != 0 ) {
		state &= ~( ReRegisterRequested | PreRegistered );
		if ( fromRegister ) {
			state &= ~Registered;
		}
		state |= PreRegisterPending;
		QueueStep( context, resource, StepPreRegister );
		return;
	}
	if ( result == StepDone ) {
		// registration always runs on the main thread, also when it asks to be repeated
		state |= RegisterPending;
		QueueStep( context, resource, StepRegister );
	}
}

void VRenderingObj::RunUnregister( VWeakRef<VRenderingContext> context ) {
	{
		VMutexLock hold( lock );
		stepRunning = true;
	}
	OnUnregister( context.Lock() );
	VMutexLock hold( lock );
	stepRunning = false;
	state &= ~( PreRegistered | Registered | UnregisterPending );
	if ( ( state & Detached ) == 0 ) {
		state &= ~UnregisterRequested;
	}
}

bool VRenderingObj::UnregisterNow( ContextRef context ) {
	VMutexLock hold( lock );
	if ( ( state & PendingMask ) != 0 || stepRunning ) {
		return false;
	}
	OnUnregister( std::move( context ) );
	state &= ~( PreRegistered | Registered );
	return true;
}

// Only for a context whose world is gone: its queues went with it, so a pending step that is
// not running can never be served and waiting for its bit would never end. A step a thread is
// in still finishes first (the caller asks again); a queued one that somehow still runs later
// finds its bit cleared and does nothing.
bool VRenderingObj::UnregisterOrphan( ContextRef context ) {
	VMutexLock hold( lock );
	if ( stepRunning ) {
		return false;
	}
	state &= ~( PendingMask | UnregisterRequested | ReRegisterRequested );
	OnUnregister( std::move( context ) );
	state &= ~( PreRegistered | Registered );
	return true;
}

} // namespace VGE
