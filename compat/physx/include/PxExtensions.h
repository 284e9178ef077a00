// The extension library's part: set-up helpers, the CPU dispatcher, the default filter shader,
// mass computation and the CUDA context manager (never available here).
#pragma once

#include "PxPhysics.h"

namespace physx {

// clang-format off
bool PxInitExtensions(PxPhysics& physics);     // true
// clang-format on
void PxCloseExtensions();

// Steps run on the thread that calls simulate(), so the dispatcher starts no threads; it only
// records the worker count a scene was asked to use.
class PxDefaultCpuDispatcher : public PxCpuDispatcher {
public:
	virtual void release() = 0;
};

PxDefaultCpuDispatcher *PxDefaultCpuDispatcherCreate( PxU32 numThreads, PxU32 *affinityMasks = nullptr );

// Every pair collides (eDEFAULT with contact resolution).
PxFilterFlags PxDefaultSimulationFilterShader( PxFilterObjectAttributes attributes0, PxFilterData filterData0,
	PxFilterObjectAttributes attributes1, PxFilterData filterData1, PxPairFlags &pairFlags, const void *constantBlock,
	PxU32 constantBlockSize );

class PxRigidBodyExt {
public:
	// Mass = density x the volume of the body's shapes; centre of mass and inertia from the shapes
	// (about massLocalPose when given). Triangle meshes have no volume and are left out. With no
	// shape that has volume, or density <= 0 (reported), the body gets mass 1 and inertia (1,1,1)
	// and the result is false.
	static bool updateMassAndInertia( PxRigidBody &body, PxReal density, const PxVec3 *massLocalPose = nullptr );
};

// ---------------------------------------------------------------------------------------------
struct PxCudaInteropMode {
	enum Enum {
		NO_INTEROP = 0,
		D3D9_INTEROP,
		D3D10_INTEROP,
		D3D11_INTEROP,
		OGL_INTEROP,
		COUNT
	};
};

struct PxCudaBufferMemorySpace {
	enum Enum {
		T_GPU,
		T_PINNED_HOST,
		T_WRITE_COMBINED,
		T_HOST,
		COUNT
	};
};

class PxCudaContextManagerDesc {
public:
	void *ctx;
	void *graphicsDevice;
	const char *appGUID;
	PxCudaInteropMode::Enum interopMode;
	PxU32 memoryBaseSize[PxCudaBufferMemorySpace::COUNT];
	PxU32 memoryPageSize[PxCudaBufferMemorySpace::COUNT];
	PxU32 maxMemorySize[PxCudaBufferMemorySpace::COUNT];

	PxCudaContextManagerDesc()
		: ctx( nullptr ), graphicsDevice( nullptr ), appGUID( nullptr ), interopMode( PxCudaInteropMode::NO_INTEROP ) {
		for ( PxU32 i = 0; i < PxCudaBufferMemorySpace::COUNT; ++i ) {
			memoryBaseSize[i] = 0;
			memoryPageSize[i] = 0x200000;
			maxMemorySize[i] = 0xFFFFFFFF;
		}
	}
};

class PxCudaContextManager {
public:
	virtual PxGpuDispatcher *getGpuDispatcher() = 0;
	virtual void release() = 0;

protected:
	virtual ~PxCudaContextManager() {}
};

// There is no CUDA device behind this layer: always null.
PxCudaContextManager *PxCreateCudaContextManager(
	PxFoundation &foundation, const PxCudaContextManagerDesc &desc, PxProfileZoneManager *profileZoneManager = nullptr );

} // namespace physx
