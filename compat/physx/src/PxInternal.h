// What the layer's sources share: the error channel, conversions to Bullet and the objects
// behind the public interfaces.
#pragma once

#include "PxPhysicsAPI.h"

#include <btBulletDynamicsCommon.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace physx::internal {

// Sends a formatted complaint through the live foundation's error callback (nowhere without one).
void report( PxErrorCode::Enum code, const char *file, int line, const char *format, ... ) __attribute__( ( format( printf, 4, 5 ) ) );

#define PXL_REPORT( code, ... ) ::physx::internal::report( ::physx::PxErrorCode::code, __FILE_NAME__, __LINE__, __VA_ARGS__ )

bool foundationExists();
// Counts the objects that need the foundation, so it is not released under them.
void retainFoundation();
void releaseFoundation();

inline btVector3 toBt( const PxVec3 &v ) {
	return btVector3( v.x, v.y, v.z );
}
inline btQuaternion toBt( const PxQuat &q ) {
	return btQuaternion( q.x, q.y, q.z, q.w );
}
inline btTransform toBt( const PxTransform &t ) {
	return btTransform( toBt( t.q ), toBt( t.p ) );
}
inline PxVec3 toPx( const btVector3 &v ) {
	return PxVec3( v.x(), v.y(), v.z() );
}
inline PxQuat toPx( const btQuaternion &q ) {
	return PxQuat( q.x(), q.y(), q.z(), q.w() );
}
inline PxTransform toPx( const btTransform &t ) {
	return PxTransform( toPx( t.getOrigin() ), toPx( t.getRotation() ) );
}

// A pose the simulation can use: finite, with a rotation close enough to unit length that
// normalising it changes nothing visible.
inline bool usablePose( const PxTransform &t ) {
	return t.isSane();
}

class PhysicsImpl;
class SceneImpl;
class BodyCore;

// ---------------------------------------------------------------------------------------------
// Fixed-size slots handed out from blocks that live as long as the pool, so that objects made
// one after another sit side by side in memory whatever the caller allocates between them: a
// step walks every body, and bodies strewn among a program's own objects cost it a cache miss
// each. Freed slots are reused; the blocks go with the pool. Thread-safe.
// clang-format off
class SlotPool {
public:
	explicit SlotPool(size_t slotSize);
	~SlotPool();
	SlotPool(const SlotPool&) = delete;
	SlotPool& operator=(const SlotPool&) = delete;

	void* take();             // 16-byte aligned, uninitialised; throws std::bad_alloc as new does
	void  give(void* slot);   // a slot of this pool, its object destroyed

private:
	static constexpr size_t kAlignment = 16;
	static constexpr size_t kSlotsPerBlock = 256;
	const size_t            mSlotSize;
	std::mutex              mMutex;
	std::vector<void*>      mBlocks;
	std::vector<void*>      mFree;    // taken from the back
	size_t                  mUnused = 0;   // slots of the last block never handed out
};
// clang-format on

// Destroys a Bullet body made in a pool's slot and gives the slot back.
struct PooledBodyDelete {
	SlotPool *pool = nullptr;
	void operator()( btRigidBody *body ) const;
};
using PooledBody = std::unique_ptr<btRigidBody, PooledBodyDelete>;

// ---------------------------------------------------------------------------------------------
// Shared ownership between the creator (one reference, dropped by release()) and the shapes.
class RefCount {
public:
	void addRef() { mRefs.fetch_add( 1, std::memory_order_relaxed ); }
	bool dropRef() { return mRefs.fetch_sub( 1, std::memory_order_acq_rel ) == 1; } // true for the last
	PxU32 count() const { return mRefs.load( std::memory_order_relaxed ); }
	// release() may be called once by the creator; later calls are reported and ignored.
	bool takeUserRef() { return !mUserReleased.exchange( true ); }

private:
	std::atomic<PxU32> mRefs{ 1 };
	std::atomic<bool> mUserReleased{ false };
};

class MaterialImpl final : public PxMaterial {
public:
	MaterialImpl( PhysicsImpl &physics, PxReal sf, PxReal df, PxReal r )
		: physics( physics ), staticFriction( sf ), dynamicFriction( df ), restitution( r ) {}
	void release() override;
	PxReal getStaticFriction() const override { return staticFriction; }
	PxReal getDynamicFriction() const override { return dynamicFriction; }
	PxReal getRestitution() const override { return restitution; }
	PxU32 getReferenceCount() const override { return refs.count(); }
	void dropRef();

	PhysicsImpl &physics;
	const PxReal staticFriction, dynamicFriction, restitution;
	RefCount refs;
};

class ConvexMeshImpl final : public PxConvexMesh {
public:
	void release() override;
	PxU32 getNbVertices() const override { return PxU32( vertices.size() ); }
	const PxVec3 *getVertices() const override { return vertices.data(); }
	PxU32 getNbPolygons() const override { return PxU32( triangles.size() / 3 ); }
	PxReal getSkinWidth() const override { return skinWidth; }
	PxU32 getReferenceCount() const override { return refs.count(); }
	// clang-format off
	void          dropRef();

	PhysicsImpl*        physics = nullptr;
	std::vector<PxVec3> vertices;     // hull vertices
	std::vector<PxU32>  triangles;    // hull faces as triangles, wound consistently
	PxReal              skinWidth = 0;
	RefCount            refs;
};
// clang-format on

class TriangleMeshImpl final : public PxTriangleMesh {
public:
	void release() override;
	PxU32 getNbVertices() const override { return PxU32( vertices.size() ); }
	const PxVec3 *getVertices() const override { return vertices.data(); }
	PxU32 getNbTriangles() const override { return PxU32( triangles.size() / 3 ); }
	const PxU32 *getTriangles() const override { return triangles.data(); }
	PxU32 getReferenceCount() const override { return refs.count(); }
	void dropRef();
	// Builds the shared Bullet mesh once the arrays are final.
	void buildCollision();

	PhysicsImpl *physics = nullptr;
	std::vector<PxVec3> vertices;
	std::vector<PxU32> triangles;
	std::unique_ptr<btTriangleIndexVertexArray> array;
	std::unique_ptr<btBvhTriangleMeshShape> shape;
	RefCount refs;
};

// ---------------------------------------------------------------------------------------------
struct GeometryStore {
	PxGeometryType::Enum type = PxGeometryType::eINVALID;
	PxSphereGeometry sphere;
	PxBoxGeometry box;
	PxCapsuleGeometry capsule;
	PxConvexMeshGeometry convex;
	PxTriangleMeshGeometry mesh;
};

class ShapeImpl final : public PxShape {
public:
	ShapeImpl( BodyCore &core, const GeometryStore &geometry, MaterialImpl &material, const PxTransform &localPose );
	~ShapeImpl() override;

	// clang-format off
	void                 release() override;
	PxRigidActor&        getActor() const override;
	// clang-format on
	PxGeometryType::Enum getGeometryType() const override { return geometry.type; }
	// clang-format off
	bool                 getSphereGeometry(PxSphereGeometry& g) const override;
	bool                 getBoxGeometry(PxBoxGeometry& g) const override;
	bool                 getCapsuleGeometry(PxCapsuleGeometry& g) const override;
	bool                 getConvexMeshGeometry(PxConvexMeshGeometry& g) const override;
	bool                 getTriangleMeshGeometry(PxTriangleMeshGeometry& g) const override;
	// clang-format on
	PxTransform getLocalPose() const override { return localPose; }
	PxU32 getNbMaterials() const override { return 1; }
	// clang-format off
	PxU32                getMaterials(PxMaterial** buffer, PxU32 bufferSize) const override;

	BodyCore&                                   core;
	const GeometryStore                         geometry;
	MaterialImpl&                               material;
	const PxTransform                           localPose;
	btCollisionShape*                           collision = nullptr;   // owned below or a mesh's shared shape
	std::unique_ptr<btCollisionShape>           owned;
	// Triangle meshes under a rotated scale get their own transformed copy.
	std::vector<PxVec3>                         ownVertices;
	std::unique_ptr<btTriangleIndexVertexArray> ownArray;
};
// clang-format on

// Volume, centre of mass and inertia (about the centre, per unit density) of one shape in the
// shape's own frame. False for shapes without volume (triangle meshes).
bool shapeMassProperties( const GeometryStore &geometry, PxReal &volume, btVector3 &centre, btMatrix3x3 &inertia );

// ---------------------------------------------------------------------------------------------
// The state of one rigid actor, shared by the dynamic and static implementations.
// Bullet's body frame is the centre-of-mass frame: world = actor pose x cmass pose.
class BodyCore {
public:
	BodyCore( PhysicsImpl &physics, PxRigidActor &owner, const PxTransform &pose, bool isStatic );
	~BodyCore();

	// The scene's lock while the actor is in a scene; nothing otherwise.
	std::unique_lock<std::recursive_mutex> lock() const;

	// clang-format off
	PxShape*    createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU32 count, const PxTransform& localPose);
	void        removeShape(ShapeImpl& shape);
	PxTransform globalPose() const;                            // caller holds lock()
	void        setGlobalPose(const PxTransform& pose, bool autowake);  // caller holds lock()
	// Re-derives the Bullet collision shape and material from the shapes and the mass frame.
	void        rebuildCollision();                           // caller holds lock()
	// Adds a shape just appended to the shapes, without rebuilding what is there.
	void        addToCollision(ShapeImpl& shape);             // caller holds lock()
	void        applyMass();                                  // caller holds lock()
	void        setKinematic(bool kinematic);                 // caller holds lock()
	// After a change Bullet only picks up on insertion (shape kind, static/kinematic state).
	void        reinsert();                                   // caller holds lock()
	void        setCMassLocalPose(const PxTransform& pose);   // caller holds lock()
	PxFilterObjectAttributes filterAttributes() const;
	bool        hasTriangleMesh() const;
	// clang-format on
	bool isDynamicSimulated() const { return !isStatic && !kinematic; }

	// clang-format off
	PhysicsImpl&             physics;
	PxRigidActor&            owner;
	const bool               isStatic;
	SceneImpl*               scene = nullptr;
	bool                     kinematic = false;
	bool                     frozen = false;  // in its scene but out of the world: its motion went non-finite
	PxReal                   mass = 1.0f;
	PxVec3                   inertia{1.0f, 1.0f, 1.0f};
	PxTransform              cmass;
	PxTransform              pose;            // authoritative for static and kinematic actors; a dynamic one's last finite pose
	bool                     hasTarget = false;
	PxTransform              target;
	std::vector<ShapeImpl*>  shapes;
	btCompoundShape          compound;
	PooledBody               body;
};
// clang-format on

// Implemented by every actor the layer makes, so a PxActor& can be traced back to its state.
class ActorBase {
public:
	virtual ~ActorBase() {}
	virtual BodyCore &core() = 0;
};

BodyCore *coreOf( PxActor &actor );
PxRigidDynamic *makeRigidDynamic( PhysicsImpl &physics, const PxTransform &pose );
PxRigidStatic *makeRigidStatic( PhysicsImpl &physics, const PxTransform &pose );

// ---------------------------------------------------------------------------------------------
class SceneImpl final : public PxScene {
public:
	SceneImpl( PhysicsImpl &physics, const PxSceneDesc &desc );
	~SceneImpl() override;

	// clang-format off
	void       release() override;
	PxPhysics& getPhysics() override;
	void       setGravity(const PxVec3& gravity) override;
	PxVec3     getGravity() const override;
	void       addActor(PxActor& actor) override;
	void       removeActor(PxActor& actor, bool wakeOnLostTouch) override;
	PxU32      getNbActors(PxActorTypeSelectionFlags types) const override;
	PxU32      getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 bufferSize, PxU32 startIndex) const override;
	void       simulate(PxReal dt, PxBaseTask*, void*, PxU32, bool) override;
	bool       checkResults(bool block) override;
	bool       fetchResults(bool block, PxU32* errorState) override;
	const PxActiveTransform* getActiveTransforms(PxU32& nbTransformsOut) override;
	PxU32      getSimulateCallCount() const override;
	double     getSimulatedTime() const override;
	double     getSteppedTime() const override;

	// Called with the lock held, by the actor that leaves.
	void       detach(BodyCore& core);
	void       insertBody(BodyCore& core);
	void       removeBody(BodyCore& core);
	void       cancelTarget(BodyCore& core);
	void       requestTarget(BodyCore& core);
	// clang-format on

	mutable std::recursive_mutex mutex;
	btDiscreteDynamicsWorld &world() { return *mWorld; }

private:
	class PairFilter;
	void teleportTargets();
	void afterStep();			   // with the lock held: the moved bodies, and the broken ones frozen
	void freeze( BodyCore &core ); // with the lock held

	// clang-format off
	PhysicsImpl&                                         mPhysics;
	PxSceneDesc                                          mDesc;
	PxVec3                                               mGravity;
	std::unique_ptr<btDefaultCollisionConfiguration>     mConfig;
	std::unique_ptr<btCollisionDispatcher>               mDispatcher;
	std::unique_ptr<btDbvtBroadphase>                    mBroadphase;
	std::unique_ptr<btSequentialImpulseConstraintSolver> mSolver;
	std::unique_ptr<PairFilter>                          mFilter;
	std::unique_ptr<btDiscreteDynamicsWorld>             mWorld;
	std::vector<BodyCore*>                               mActors;
	std::vector<BodyCore*>                               mTargets;   // kinematic bodies with a pending target
	std::vector<PxActiveTransform>                       mActive;    // what the last step moved
	std::vector<BodyCore*>                               mBroken;    // found non-finite by the last step
	bool                                                 mPending = false;
	PxReal                                               mCarry = 0;
	PxU32                                                mCalls = 0;
	double                                               mSimulated = 0;
	double                                               mStepped = 0;
};

// ---------------------------------------------------------------------------------------------
class PhysicsImpl final : public PxPhysics {
public:
	PhysicsImpl(PxFoundation& foundation, const PxTolerancesScale& scale);
	~PhysicsImpl() override;

	void                     release() override;
	// clang-format on
	const PxTolerancesScale &getTolerancesScale() const override { return mScale; }
	PxFoundation &getFoundation() override { return mFoundation; }
	// clang-format off
	PxScene*                 createScene(const PxSceneDesc& desc) override;
	PxU32                    getNbScenes() const override;
	PxMaterial*              createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution) override;
	PxU32                    getNbMaterials() const override;
	PxRigidDynamic*          createRigidDynamic(const PxTransform& pose) override;
	PxRigidStatic*           createRigidStatic(const PxTransform& pose) override;
	PxU32                    getNbActors() const override;
	PxConvexMesh*            createConvexMesh(PxInputStream& stream) override;
	PxTriangleMesh*          createTriangleMesh(PxInputStream& stream) override;
	PxU32                    getNbConvexMeshes() const override;
	PxU32                    getNbTriangleMeshes() const override;
	// clang-format on

	SlotPool &bodySlots() { return mBodySlots; }

	// Bookkeeping of what release() must free.
	void forget( SceneImpl *s );
	void forget( PxActor *a );
	void forget( MaterialImpl *m );
	void forget( ConvexMeshImpl *m );
	void forget( TriangleMeshImpl *m );

	// clang-format off
private:
	PxFoundation&                          mFoundation;
	const PxTolerancesScale                mScale;
	mutable std::mutex                     mMutex;
	std::unordered_set<SceneImpl*>         mScenes;
	std::unordered_set<PxActor*>           mActors;
	std::unordered_set<MaterialImpl*>      mMaterials;
	std::unordered_set<ConvexMeshImpl*>    mConvexMeshes;
	std::unordered_set<TriangleMeshImpl*>  mTriangleMeshes;
	SlotPool                               mBodySlots{sizeof(btRigidBody)};   // the destructor frees every actor before it
};
// clang-format on

// Cooked-data stream reading, for PhysicsImpl.
ConvexMeshImpl *readConvexMesh( PxInputStream &stream );
TriangleMeshImpl *readTriangleMesh( PxInputStream &stream );

} // namespace physx::internal
