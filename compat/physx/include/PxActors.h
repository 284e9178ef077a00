// Materials, shapes and rigid actors.
#pragma once

#include "PxGeometry.h"

namespace physx {

class PxScene;
class PxRigidActor;
class PxRigidBody;
class PxRigidDynamic;
class PxRigidStatic;

// Friction and restitution of a surface. Pairs combine by averaging. Contacts slide with the
// dynamic friction; the static value is kept for readers. Reference counted like meshes.
class PxMaterial {
public:
	virtual void release() = 0;
	virtual PxReal getStaticFriction() const = 0;
	virtual PxReal getDynamicFriction() const = 0;
	virtual PxReal getRestitution() const = 0;
	virtual PxU32 getReferenceCount() const = 0;

protected:
	virtual ~PxMaterial() {}
};

// One collision volume of an actor, placed by its local pose in the actor's frame.
// clang-format off
class PxShape {
public:
	virtual void                 release() = 0;             // detaches it from its actor
	virtual PxRigidActor&        getActor() const = 0;
	virtual PxGeometryType::Enum getGeometryType() const = 0;
	virtual bool                 getSphereGeometry(PxSphereGeometry& g) const = 0;    // false for another type
	virtual bool                 getBoxGeometry(PxBoxGeometry& g) const = 0;
	virtual bool                 getCapsuleGeometry(PxCapsuleGeometry& g) const = 0;
	virtual bool                 getConvexMeshGeometry(PxConvexMeshGeometry& g) const = 0;
	virtual bool                 getTriangleMeshGeometry(PxTriangleMeshGeometry& g) const = 0;
	virtual PxTransform          getLocalPose() const = 0;
	virtual PxU32                getNbMaterials() const = 0;
	virtual PxU32                getMaterials(PxMaterial** buffer, PxU32 bufferSize) const = 0;
protected:
	virtual ~PxShape() {}
};
// clang-format on

struct PxActorType {
	enum Enum {
		eRIGID_STATIC,
		eRIGID_DYNAMIC,
		ePARTICLE_SYSTEM,
		ePARTICLE_FLUID,
		eARTICULATION_LINK,
		eCLOTH,
		eACTOR_COUNT
	};
};

// clang-format off
class PxActor {
public:
	void*                     userData = nullptr;            // the application's own; the layer never reads it

	// Leaves its scene first if it is still in one.
	virtual void              release() = 0;
	virtual PxActorType::Enum getType() const = 0;
	virtual PxScene*          getScene() const = 0;          // null when in no scene
	virtual PxRigidActor*     isRigidActor() = 0;
	virtual PxRigidBody*      isRigidBody() = 0;
	virtual PxRigidDynamic*   isRigidDynamic() = 0;
	virtual PxRigidStatic*    isRigidStatic() = 0;
protected:
	virtual ~PxActor() {}
};
// clang-format on

class PxRigidActor : public PxActor {
public:
	// Null (with a report) for invalid geometry, pose or materials, and for triangle meshes on a
	// dynamic actor that is not kinematic.
	virtual PxShape *createShape(
		const PxGeometry &geometry, PxMaterial *const *materials, PxU32 materialCount, const PxTransform &localPose = PxTransform() ) = 0;
	PxShape *createShape( const PxGeometry &geometry, PxMaterial &material, const PxTransform &localPose = PxTransform() ) {
		PxMaterial *m = &material;
		return createShape( geometry, &m, 1, localPose );
	}
	virtual PxTransform getGlobalPose() const = 0;
	virtual void setGlobalPose( const PxTransform &pose, bool autowake = true ) = 0;
	virtual PxU32 getNbShapes() const = 0;
	virtual PxU32 getShapes( PxShape **buffer, PxU32 bufferSize, PxU32 startIndex = 0 ) const = 0;
};

// clang-format off
class PxRigidBody : public PxRigidActor {
public:
	virtual void        setCMassLocalPose(const PxTransform& pose) = 0;
	virtual PxTransform getCMassLocalPose() const = 0;
	virtual void        setMass(PxReal mass) = 0;                       // >= 0; 0 means infinite
	virtual PxReal      getMass() const = 0;
	virtual void        setMassSpaceInertiaTensor(const PxVec3& m) = 0;  // >= 0 each; 0 means infinite
	virtual PxVec3      getMassSpaceInertiaTensor() const = 0;
	virtual PxVec3      getLinearVelocity() const = 0;
	virtual void        setLinearVelocity(const PxVec3& v, bool autowake = true) = 0;
	virtual PxVec3      getAngularVelocity() const = 0;
	virtual void        setAngularVelocity(const PxVec3& v, bool autowake = true) = 0;
};
// clang-format on

struct PxRigidDynamicFlag {
	enum Enum {
		eKINEMATIC = ( 1 << 0 )
	};
};
typedef PxFlags<PxRigidDynamicFlag::Enum, PxU16> PxRigidDynamicFlags;

// clang-format off
class PxRigidDynamic : public PxRigidBody {
public:
	// The body is at the target when the next simulate step has been fetched. Kinematic only.
	virtual void                setKinematicTarget(const PxTransform& target) = 0;
	virtual bool                getKinematicTarget(PxTransform& target) const = 0;  // false when none is pending
	virtual void                setRigidDynamicFlag(PxRigidDynamicFlag::Enum flag, bool value) = 0;
	virtual void                setRigidDynamicFlags(PxRigidDynamicFlags flags) = 0;
	virtual PxRigidDynamicFlags getRigidDynamicFlags() const = 0;
	virtual bool                isSleeping() const = 0;
	virtual void                wakeUp() = 0;
	virtual void                putToSleep() = 0;
};
// clang-format on

// Never moves: its pose is the one it was made with (or set through setGlobalPose).
class PxRigidStatic : public PxRigidActor {};

} // namespace physx
