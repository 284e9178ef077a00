#pragma once
// The PhysX back end: starts the SDK (our PhysX layer), makes a scene for every world map and a
// body for every transform object with physics data, and turns the SDK's allocations and error
// reports into the engine's. Scenes and bodies are registered with the engine's interface base,
// which releases them all when the back end goes, before the SDK is freed.
#include <PxPhysicsAPI.h>

#include "engine/physics/vphysicsinterface.h"
#include "physics/vphysxsdk.h"
#include "vcore/refs/vstrongref.h"

namespace VPhysX {

// The SDK calls that start the back end, in the order the constructor makes them. Tests replace
// single entries to make one step fail.
// clang-format off
struct VPhysXSdkCalls {
	physx::PxFoundation *	( *createFoundation )( physx::PxU32 version, physx::PxAllocatorCallback &allocator,
												   physx::PxErrorCallback &errors );
	physx::PxDefaultCpuDispatcher *( *createCpuDispatcher )( physx::PxU32 threads, physx::PxU32 *affinityMasks );
	physx::PxCudaContextManager *( *createCudaContextManager )( physx::PxFoundation &foundation,
															   const physx::PxCudaContextManagerDesc &desc,
															   physx::PxProfileZoneManager *profileZoneManager );
	physx::PxPhysics *		( *createBasePhysics )( physx::PxU32 version, physx::PxFoundation &foundation,
												   const physx::PxTolerancesScale &scale, bool trackAllocations,
												   physx::PxProfileZoneManager *profileZoneManager );
	bool					( *initExtensions )( physx::PxPhysics &physics );
	physx::PxCooking *		( *createCooking )( physx::PxU32 version, physx::PxFoundation &foundation,
											   const physx::PxCookingParams &params );

	static VPhysXSdkCalls	Layer();    // the layer's own functions
};

class VPhysXInterface : public VGE::VPhysicsInterface, public physx::PxAllocatorCallback, public physx::PxErrorCallback {
public:
	explicit				VPhysXInterface( const VPhysXSdkCalls &calls = VPhysXSdkCalls::Layer() ); // a failed step leaves its part null
							~VPhysXInterface() override;         // every scene and body released, then the SDK freed

	VGE::VStrongRef<VGE::VIPhysicsScene> &CreateScene( VGE::VStrongRef<VGE::VIPhysicsScene> &out, VGE::VPhysicsScene *scene ) override;
	VGE::VStrongRef<VGE::VIPhysicsObj> &CreatePhysicsObj( VGE::VStrongRef<VGE::VIPhysicsObj> &out, VGE::VPhysicsObj *physics ) override;

	// the SDK's memory and error channel
	void *					allocate( size_t size, const char *typeName, const char *fileName, int line ) override; // 16-byte aligned
	void					deallocate( void *block ) override;
	void					reportError( physx::PxErrorCode::Enum code, const char *message, const char *file, int line ) override;
	// clang-format on

	// locked getters
	physx::PxPhysics *GetPhysics() { return sdk->GetPhysics(); }
	physx::PxCooking *GetCooking() { return sdk->GetCooking(); }
	physx::PxDefaultCpuDispatcher *GetCpuDispatcher() { return sdk->GetCpuDispatcher(); }
	physx::PxCudaContextManager *GetCudaContextManager() { return sdk->GetCudaContextManager(); }

	VGE::VStrongRef<VPhysXSdk> GetSdk() const { return sdk; }
	void SetMeshReader( VPhysXMeshReader reader ) { sdk->SetMeshReader( reader ); } // how convex and mesh models read geometry

	// clang-format off
private:
	template <typename Impl, typename Base>
	bool					MakeImpl( VGE::VStrongRef<Base> &out );
	void					FreeSdk();

	VGE::VStrongRef<VPhysXSdk> sdk;
};

// The back end's own mesh reader, installed by every interface: the mesh of a geometry object,
// read under the mesh's lock. An expanded mesh gives its vertices in threes as triangles. False
// for any other object and for a mesh without vertices or triangles.
bool						ReadGeometryMesh( const VGE::VStrongRef<VGE::VBasicObj> &object, std::vector<float> &positions,
											  std::vector<uint32_t> &triangles );
// clang-format on

} // namespace VPhysX
