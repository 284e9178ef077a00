/*
 * Turns raw vertex and index arrays into shapes on an actor. Both paths set the skin width,
 * describe the arrays, cook them into a memory stream, create the SDK mesh from that stream and
 * attach a shape. They share one cooking object, whose parameters each call changes, so calls on
 * it must not overlap.
 */
#include "physics/vphysxmeshcooker.h"

namespace VPhysX {

using namespace physx;

namespace {

template <typename Desc>
void DescribeMesh( Desc &desc, const VPhysXMeshData &mesh ) {
	// The descriptor only points into the caller's arrays, which must stay alive until cooking
	// ends. Both strides are 12 bytes.
	desc.points.count = mesh.vertexCount;
	desc.points.stride = 3 * sizeof( float );
	desc.points.data = mesh.positions;
	desc.triangles.count = mesh.triangleCount;
	desc.triangles.stride = 3 * sizeof( uint32_t );
	desc.triangles.data = mesh.triangles;
}

} // namespace

VPhysXMeshCooker::VPhysXMeshCooker( PxPhysics &physics, PxCooking &cooking ) : physics( physics ), cooking( cooking ) {
}

void VPhysXMeshCooker::SetSkinWidth( float skinWidth ) {
	// Starts from the current parameters so that only the skin width changes.
	PxCookingParams params = cooking.getParams();
	params.skinWidth = skinWidth;
	cooking.setParams( params );
}

PxShape *VPhysXMeshCooker::AddConvexShape(
	PxRigidActor &actor, PxMaterial &material, const PxTransform &localPose, const VPhysXMeshData &mesh, float skinWidth ) {
	SetSkinWidth( skinWidth );
	PxConvexMeshDesc desc;
	DescribeMesh( desc, mesh );
	// No flags: indices are read as 32-bit, and the SDK is not asked to compute a hull from the
	// points.
	desc.flags = PxConvexFlags();
	PxDefaultMemoryOutputStream cooked( PxGetFoundation().getAllocatorCallback() );
	if ( !cooking.cookConvexMesh( desc, cooked ) ) {
		return nullptr;
	}
	// Reads the cooked buffer in place, so the stream must outlive the mesh's creation.
	PxDefaultMemoryInputData input( cooked.getData(), cooked.getSize() );
	PxConvexMesh *convex = physics.createConvexMesh( input );
	if ( convex == nullptr ) {
		return nullptr;
	}
	PxShape *shape = actor.createShape( PxConvexMeshGeometry( convex, PxMeshScale( PxVec3( 1.0f ), PxQuat() ) ), material, localPose );
	convex->release();
	return shape;
}

PxShape *VPhysXMeshCooker::AddTriangleMeshShape(
	PxRigidActor &actor, PxMaterial &material, const PxTransform &localPose, const VPhysXMeshData &mesh ) {
	// Set for every mesh, or the width of the last convex model would carry over.
	SetSkinWidth( TriangleMeshSkinWidth );
	PxTriangleMeshDesc desc;
	DescribeMesh( desc, mesh );
	desc.flags = PxMeshFlags();
	desc.convexEdgeThreshold = 0.001f;
	PxDefaultMemoryOutputStream cooked( PxGetFoundation().getAllocatorCallback() );
	if ( !cooking.cookTriangleMesh( desc, cooked ) ) {
		return nullptr;
	}
	PxDefaultMemoryInputData input( cooked.getData(), cooked.getSize() );
	PxTriangleMesh *triangles = physics.createTriangleMesh( input );
	if ( triangles == nullptr ) {
		return nullptr;
	}
	PxShape *shape = actor.createShape(
		PxTriangleMeshGeometry( triangles, PxMeshScale( PxVec3( 1.0f ), PxQuat() ), PxMeshGeometryFlags() ), material, localPose );
	// Also runs when the actor refused the shape; the mesh is then freed here.
	triangles->release();
	return shape;
}

} // namespace VPhysX
