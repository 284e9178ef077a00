#pragma once
// The back end's body of one transform object: one SDK rigid actor with its material and the
// shapes of the object's physics models. Create (re)builds the actor from the data and the
// object's world pose; the first AddToScene after it builds the shapes and the mass from the
// models; Sync exchanges the pose with the object once per frame (kinematic bodies follow the
// object, dynamic bodies move it). Every operation runs under the SDK lock, taken after the
// object's and the data's reads; once released, or once the back end is gone, the body does
// nothing.
#include <PxPhysicsAPI.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/physics/viphysicsobj.h"
#include "engine/physics/vphysicsmodel.h"
#include "physics/vphysxsdk.h"
#include "vcore/refs/vweakref.h"

namespace VPhysX {

// clang-format off
class VPhysXObj : public VGE::VIPhysicsObj {
public:
	explicit				VPhysXObj( const VGE::VStrongRef<VPhysXSdk> &sdk );
							~VPhysXObj() override;                  // Release

	void					AddToScene( VGE::VTransformObj *object, VGE::VPhysicsObj *physics, VGE::VPhysicsScene *scene ) override;
	void					RemoveFromScene() override;
	void					Create( VGE::VTransformObj *object, VGE::VPhysicsObj *physics ) override;
	void					Sync( VGE::VTransformObj *object ) override;
	void					Release() override;

	physx::PxRigidActor *	GetActor();                             // null without one; valid while the SDK lock is held
	uint32_t				GetKind();                              // the body type of the last build
	bool					AreShapesBuilt();
	void					MarkMoved( const physx::PxTransform &stepped ); // by its scene, with the pose a step moved it to

private:
	// The mesh a path of a convex or triangle-mesh model names, copied out of its geometry object.
	struct MeshArrays {
		std::vector<float>	positions;
		std::vector<uint32_t> triangles;
		bool				found = false;
	};
	// What the shapes are built from: the models read under the data's lock, and the meshes their
	// paths name, read with no lock held at all (finding them locks the objects along the paths,
	// which a frame holds while it waits for the SDK lock).
	struct ShapeData {
		std::vector<VGE::VPhysicsModel> models;
		float				volume = 0.0f;
		std::vector<VGE::VString> meshPaths;           // of the convex and triangle-mesh models, in order
		std::vector<MeshArrays> meshes;                 // one per path once read
		bool				meshesRead = false;
		// clang-format on

		bool NeedsMeshes() const { return !meshPaths.empty() && !meshesRead; }
	};
	// clang-format off
	static ShapeData		ReadShapeData( VGE::VPhysicsObj *physics );
	void					ReadMeshes( VGE::VTransformObj *object, ShapeData &data ); // no lock may be held
	// false: needs the meshes read; refused names the value no simulation survives, if one is
	bool					Rebuild( VGE::VTransformObj *object, VGE::VPhysicsObj *physics, bool readMeshes, const char16_t *&refused );
	void					BuildShapes( VPhysXSdk &sdk, const ShapeData &data ); // every model's shapes, then the mass; under the SDK lock
	void					CreateShape( VPhysXSdk &sdk, const VGE::VPhysicsModel &model, const ShapeData &data, size_t &nextMesh );
	void					CreateMeshShapes( VPhysXSdk &sdk, const VGE::VPhysicsModel &model, const physx::PxTransform &localPose,
											  const ShapeData &data, size_t &nextMesh );
	void					ReleaseActor();                         // caller holds the SDK lock of a running SDK

	// What Sync reads comes first, within the body's first VIPhysicsObj::SyncLineBytes bytes.
	std::atomic<uint32_t>	kind{ 0 };                             // written under the SDK lock; Sync peeks without it
	std::atomic<bool>		moved{ false };                        // a step moved it since the last Sync (or the last build)
	// 1 + the object's world-matrix version when the last exchange found nothing to do; 0 when
	// not known. While neither a step nor an update moved anything, Sync needs no lock.
	std::atomic<uint64_t>	restsAt{ 0 };
	VGE::VWeakRef<VPhysXSdk> sdk;
	physx::PxRigidActor *	actor = nullptr;                       // its user data is this body
	physx::PxTransform		movedPose;                             // where the last of the steps that moved it left it
	// The pose and the object's matrices when the body last wrote its pose (or was built from
	// the object), so that a body at rest under a parent that stayed writes nothing and posts
	// no change while its object keeps that transform.
	bool					synced = false;
	physx::PxTransform		syncedPose;
	VGE::VMatrixT4nrf		syncedParent;
	VGE::VMatrixT4nrf		syncedLocal;

	physx::PxTransform		pose;
	physx::PxMaterial *		material = nullptr;
	std::atomic<bool>		shapesBuilt{ false };                  // written under the SDK lock; peeked without it to guess whether meshes are wanted
	std::atomic<const char16_t *> toldRefusal{ nullptr };          // the value the last build was refused for, once logged
};
// clang-format on

} // namespace VPhysX
