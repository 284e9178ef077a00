#pragma once
// Cooks the mesh of a convex or triangle-mesh model and gives an actor a shape of it. The
// cooked data travels through memory streams only. The shape keeps the mesh; the cooker drops
// its own reference at once, so a mesh lives exactly as long as the shapes that use it.
#include <PxPhysicsAPI.h>

#include <cstdint>

namespace VPhysX {

// One mesh as the cooking reads it: positions 3 x f32 per vertex, triangles 3 x u32 vertex
// indices each. The arrays are the caller's.
// clang-format off
struct VPhysXMeshData {
	const float *			positions = nullptr;
	uint32_t				vertexCount = 0;
	const uint32_t *		triangles = nullptr;
	uint32_t				triangleCount = 0;
};

class VPhysXMeshCooker {
public:
	static constexpr float	TriangleMeshSkinWidth = 0.025f;

							VPhysXMeshCooker( physx::PxPhysics &physics, physx::PxCooking &cooking );

	// Null when cooking fails, the SDK makes no mesh or the actor refuses the shape.
	physx::PxShape *		AddConvexShape( physx::PxRigidActor &actor, physx::PxMaterial &material, const physx::PxTransform &localPose,
											const VPhysXMeshData &mesh, float skinWidth );
	physx::PxShape *		AddTriangleMeshShape( physx::PxRigidActor &actor, physx::PxMaterial &material,
												  const physx::PxTransform &localPose, const VPhysXMeshData &mesh );

private:
	void					SetSkinWidth( float skinWidth );   // the cooking's parameters with this skin width

	physx::PxPhysics &		physics;
	physx::PxCooking &		cooking;
};
// clang-format on

} // namespace VPhysX
