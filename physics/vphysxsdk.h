#pragma once
// The SDK objects the back end started, and the one recursive lock held around every call into
// them. The interface owns it and fills it while it starts the SDK; its scenes and bodies hold
// it weakly and lock it for each operation, so engine data that outlives the back end finds
// nothing and touches no freed lock, while the interface's own teardown can still release
// every scene and body through it before the SDK goes.
#include <PxPhysicsAPI.h>

#include <cstdint>
#include <vector>

#include "vcore/containers/vgeneralobj.h"
#include "vcore/locks/vmutex.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"

namespace VGE {
class VBasicObj;
}

namespace VPhysX {

// Reads the mesh of the object a convex or triangle-mesh model names: vertex positions (3 x f32
// each) and triangles (3 x u32 vertex indices each), copied out. False when the object is not a
// geometry object or holds no mesh.
using VPhysXMeshReader = bool ( * )(
	const VGE::VStrongRef<VGE::VBasicObj> &object, std::vector<float> &positions, std::vector<uint32_t> &triangles );

// clang-format off
class VPhysXSdk : public VGE::VGeneralObj {
public:
	// The SDK of a weak reference, locked for a scope. False once the back end is gone or has
	// freed its SDK: its scenes and bodies then do nothing.
	class Hold {
	public:
		explicit			Hold( const VGE::VWeakRef<VPhysXSdk> &weak );
							~Hold();
							Hold( const Hold & ) = delete;
		Hold &				operator=( const Hold & ) = delete;
		// clang-format on

		explicit operator bool() const { return physics != nullptr; }
		VPhysXSdk &Sdk() const { return *sdk; }
		physx::PxPhysics *Physics() const { return physics; }

	private:
		VGE::VStrongRef<VPhysXSdk> sdk;
		physx::PxPhysics *physics = nullptr;
	};

	VGE::VMutex &GetLock() { return lock; }

	// clang-format off
	// Each takes the lock for the read only.
	physx::PxPhysics *		GetPhysics();
	physx::PxCooking *		GetCooking();
	physx::PxDefaultCpuDispatcher *GetCpuDispatcher();
	physx::PxCudaContextManager *GetCudaContextManager();
	VPhysXMeshReader		GetMeshReader();
	void					SetMeshReader( VPhysXMeshReader reader );

private:
	friend class VPhysXInterface;

	VGE::VMutex				lock;
	physx::PxFoundation *	foundation = nullptr;
	physx::PxProfileZoneManager *profileZoneManager = nullptr;   // never made; passed to the SDK as null
	physx::PxPhysics *		physics = nullptr;
	physx::PxCooking *		cooking = nullptr;
	physx::PxDefaultCpuDispatcher *cpuDispatcher = nullptr;
	physx::PxCudaContextManager *cudaContextManager = nullptr;
	VPhysXMeshReader		meshReader = nullptr;
};
// clang-format on

} // namespace VPhysX
