/*
 * Scoped locking of the SDK through a weak reference, and accessors that copy one pointer in or
 * out under the same lock.
 */
#include "physics/vphysxsdk.h"

#include "vcore/locks/vmutexlock.h"

namespace VPhysX {

VPhysXSdk::Hold::Hold( const VGE::VWeakRef<VPhysXSdk> &weak ) : sdk( weak.Lock() ) {
	if ( sdk.IsValid() ) {
		sdk->lock.Lock();
		physics = sdk->physics;
	}
}

VPhysXSdk::Hold::~Hold() {
	// Tests the reference, not physics: the constructor locks even when physics is null. The
	// strong reference is dropped only after this body, so the lock outlives its unlocking.
	if ( sdk.IsValid() ) {
		sdk->lock.Unlock();
	}
}

// The lock ends with the return, so a caller that uses the pointer holds the recursive lock around
// both.
physx::PxPhysics *VPhysXSdk::GetPhysics() {
	VGE::VMutexLock hold( lock );
	return physics;
}

physx::PxCooking *VPhysXSdk::GetCooking() {
	VGE::VMutexLock hold( lock );
	return cooking;
}

physx::PxDefaultCpuDispatcher *VPhysXSdk::GetCpuDispatcher() {
	VGE::VMutexLock hold( lock );
	return cpuDispatcher;
}

physx::PxCudaContextManager *VPhysXSdk::GetCudaContextManager() {
	VGE::VMutexLock hold( lock );
	return cudaContextManager;
}

VPhysXMeshReader VPhysXSdk::GetMeshReader() {
	VGE::VMutexLock hold( lock );
	return meshReader;
}

void VPhysXSdk::SetMeshReader( VPhysXMeshReader reader ) {
	VGE::VMutexLock hold( lock );
	meshReader = reader;
}

} // namespace VPhysX
