// The physics object: makes scenes, actors, materials and meshes, and frees what is left of
// them when it is released.
#pragma once

#include "PxCooking.h"
#include "PxScene.h"

namespace physx {

// Never made by this layer; callers pass null.
class PxProfileZoneManager {
public:
	virtual void release() = 0;

protected:
	virtual ~PxProfileZoneManager() {}
};

// clang-format off
class PxPhysics {
public:
	// Frees every scene, actor, material and mesh still alive.
	virtual void                     release() = 0;
	virtual const PxTolerancesScale& getTolerancesScale() const = 0;
	virtual PxFoundation&            getFoundation() = 0;

	virtual PxScene*                 createScene(const PxSceneDesc& desc) = 0;          // null for an invalid desc
	virtual PxU32                    getNbScenes() const = 0;
	// Friction and restitution must be finite and >= 0.
	virtual PxMaterial*              createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution) = 0;
	virtual PxU32                    getNbMaterials() const = 0;
	// Null for a pose that is not finite with a unit rotation.
	virtual PxRigidDynamic*          createRigidDynamic(const PxTransform& pose) = 0;
	virtual PxRigidStatic*           createRigidStatic(const PxTransform& pose) = 0;
	virtual PxU32                    getNbActors() const = 0;                           // alive, in a scene or not
	// Null when the stream does not hold cooked data of that kind.
	virtual PxConvexMesh*            createConvexMesh(PxInputStream& stream) = 0;
	virtual PxTriangleMesh*          createTriangleMesh(PxInputStream& stream) = 0;
	virtual PxU32                    getNbConvexMeshes() const = 0;
	virtual PxU32                    getNbTriangleMeshes() const = 0;
protected:
	virtual ~PxPhysics() {}
};
// clang-format on

// One physics object at a time; needs the foundation and the exact version.
PxPhysics *PxCreateBasePhysics( PxU32 version, PxFoundation &foundation, const PxTolerancesScale &scale,
	bool trackOutstandingAllocations = false, PxProfileZoneManager *profileZoneManager = nullptr );
PxPhysics &PxGetPhysics();

// Articulations and height fields are not offered; registering them does nothing.
void PxRegisterArticulations( PxPhysics &physics );
void PxRegisterHeightFields( PxPhysics &physics );

} // namespace physx
