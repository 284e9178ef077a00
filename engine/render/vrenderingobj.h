#pragma once
// Base of every GPU object a rendering context makes for a world resource (mesh, texture,
// shader stage, input layout). It comes to life in steps: pre-registration on a worker of the
// context's world, registration on the main thread, updates on the main thread while it is
// registered, and unregistration for its context on the main thread. The state word says which
// step is queued or running; requests that arrive meanwhile are remembered in two request bits
// and served when the step ends, so at most one step of an object is queued at a time.
//
// The state word changes only under the object's own lock; the back end's steps run outside it
// (except in UnregisterNow and UnregisterOrphan), so a request may arrive while a step runs.
// Beside the state word the object records, under the same lock, whether one of its steps is
// running at this moment: a pending bit alone cannot tell a step that a queue still holds from
// one a thread is in. The frame's readiness check reads the word without the lock: an object
// registered and idle is handed out at the cost of one load.
#include <atomic>
#include <cstdint>

#include "vcore/containers/vgeneralobj.h"
#include "vcore/locks/vmutex.h"
#include "vcore/refs/vmemoryallocator.h"
#include "vcore/refs/vtracker.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VRenderingContext;

class VRenderingObj : public VTracker<VRenderingObj>, public VMemoryAllocator {
public:
	enum : uint32_t {
		PreRegisterPending = 0x001,
		PreRegistered = 0x002,
		RegisterPending = 0x004,
		Registered = 0x008,
		UpdatePending = 0x010,
		UnregisterPending = 0x020,
		ReRegisterRequested = 0x040,
		UnregisterRequested = 0x080,
		Detached = 0x100,
		PendingMask = PreRegisterPending | RegisterPending | UpdatePending | UnregisterPending
	};

	// Answers of the back end's steps.
	enum : int {
		StepFailed = 0,
		StepAgain = 1,	   // pre-registration: start again; registration: start again from pre-registration
		StepDone = 2,	   // pre-registration: go on to registration; registration: register again
		StepRegistered = 3 // registration only: the object is registered
	};

	using ContextRef = VStrongRef<VRenderingContext>;

	// clang-format off
							VRenderingObj() = default;
	virtual					~VRenderingObj();

	// back end steps; each owns the context reference it gets (empty once the context is gone)
	virtual bool			CompileShader( ContextRef context, VGeneralObj *resource, VString &errorText );  // true; shader stages compile here
	virtual int				OnPreRegister( ContextRef context, VGeneralObj *resource ) = 0;  // worker thread
	virtual int				OnRegister( ContextRef context, VGeneralObj *resource ) = 0;     // main thread
	virtual void			OnUpdate( ContextRef context, VGeneralObj *resource ) = 0;       // main thread
	virtual void			OnUnregister( ContextRef context ) = 0;                         // main thread

	// requests, from the acquisition and the renderer's walks; the resource stays alive in the tasks
	template <typename T>
	void					RequestRegister( ContextRef context, VStrongRef<T> resource );  // queues pre-registration, or remembers
	template <typename T>
	bool					IsReady( ContextRef context, VStrongRef<T> resource );         // registered and idle; may restart a remembered request
	template <typename T>
	void					RequestUpdate( ContextRef context, VStrongRef<T> resource );   // OnUpdate on the main thread while registered and idle
	void					RequestUnregister( ContextRef context );                        // OnUnregister on the main thread, or when the pending step ends
	bool					UnregisterNow( ContextRef context );                            // false while a step is pending
	bool					UnregisterOrphan( ContextRef context );                         // world gone: pending steps cancelled; false while one runs
	void					MarkDetached();                                                 // the context is being released: no more steps

	// the steps themselves, run by the queued tasks
	template <typename T>
	void					RunPreRegister( VWeakRef<VRenderingContext> context, VStrongRef<T> resource );
	template <typename T>
	void					RunRegister( VWeakRef<VRenderingContext> context, VStrongRef<T> resource );
	void					RunUnregister( VWeakRef<VRenderingContext> context );

	uint32_t				GetState();
	bool					IsReadyNow() const;                                             // registered, idle, nothing remembered; no lock
	bool					HasPendingStep();
	bool					IsStepRunning();
	// clang-format on
	VMutex &GetObjLock() { return lock; }

private:
	using ResourceRef = VStrongRef<VGeneralObj>; // the resource, kept alive by a queued step

	// clang-format off
	void					RequestRegisterOf( const ContextRef &context, const ResourceRef &resource );
	bool					IsReadyFor( const ContextRef &context, const ResourceRef &resource );
	void					RequestUpdateOf( const ContextRef &context, const ResourceRef &resource );
	void					PreRegisterStep( const VWeakRef<VRenderingContext> &context, const ResourceRef &resource );
	void					RegisterStep( const VWeakRef<VRenderingContext> &context, const ResourceRef &resource );
	void					UpdateStep( const VWeakRef<VRenderingContext> &context, const ResourceRef &resource );
	void					QueueStep( const VWeakRef<VRenderingContext> &context, const ResourceRef &resource, uint32_t step );
	void					QueueUnregister( const VWeakRef<VRenderingContext> &context );
	void					FinishStep( const VWeakRef<VRenderingContext> &context, const ResourceRef &resource, int result, bool fromRegister );
	bool					BeginStep( uint32_t pendingBit );      // false when the step was cancelled meanwhile

	VMutex					lock;
	std::atomic<uint32_t>	state{ 0 };     // changed only under the lock; read without it by IsReadyNow
	bool					stepRunning = false;
};
// clang-format on

// ---------------------------------------------------------------------------------------------

template <typename T>
void VRenderingObj::RequestRegister( ContextRef context, VStrongRef<T> resource ) {
	RequestRegisterOf( context, ResourceRef( resource ) );
}

template <typename T>
bool VRenderingObj::IsReady( ContextRef context, VStrongRef<T> resource ) {
	return IsReadyFor( context, ResourceRef( resource ) );
}

template <typename T>
void VRenderingObj::RequestUpdate( ContextRef context, VStrongRef<T> resource ) {
	RequestUpdateOf( context, ResourceRef( resource ) );
}

template <typename T>
void VRenderingObj::RunPreRegister( VWeakRef<VRenderingContext> context, VStrongRef<T> resource ) {
	PreRegisterStep( context, ResourceRef( resource ) );
}

template <typename T>
void VRenderingObj::RunRegister( VWeakRef<VRenderingContext> context, VStrongRef<T> resource ) {
	RegisterStep( context, ResourceRef( resource ) );
}

} // namespace VGE
