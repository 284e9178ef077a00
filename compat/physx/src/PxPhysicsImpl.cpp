// The physics object, materials, meshes, and the extension library's set-up functions.
#include "PxInternal.h"

namespace physx {
namespace internal {
namespace {

// The one physics object of the process: PxCreateBasePhysics stores it and the destructor clears
// it, after which another may be created.
std::atomic<PhysicsImpl *> gPhysics{ nullptr };
// Makes the look for an existing object and the store of a new one a single step, so two threads
// creating at once cannot both succeed.
std::mutex gPhysicsMutex;

// Pops one element under the lock, so the deletion (which may call forget) runs without it.
template <class T>
T *popOne( std::mutex &m, std::unordered_set<T *> &set ) {
	std::lock_guard<std::mutex> held( m );
	if ( set.empty() )
		return nullptr;
	T *x = *set.begin();
	// Out of the set before the caller deletes it, so a forget during the deletion finds nothing
	// to erase and does nothing.
	set.erase( set.begin() );
	return x;
}

class DispatcherImpl final : public PxDefaultCpuDispatcher {
public:
	// The count is only handed back by getWorkerCount; no threads are started.
	explicit DispatcherImpl( PxU32 workers ) : mWorkers( workers ) {}
	PxU32 getWorkerCount() const override { return mWorkers; }
	void release() override { delete this; }

private:
	~DispatcherImpl() override {}
	PxU32 mWorkers;
};

} // namespace

// The creator's release() may come once; the object goes with its last reference (the
// creator's or a shape's).
template <class T>
void releaseCreatorRef( T &object, const char *what ) {
	// A second release by the creator is reported and drops nothing, so it cannot use up a
	// reference that a shape still holds.
	if ( !object.refs.takeUserRef() ) {
		PXL_REPORT( eINVALID_OPERATION, "%s::release: already released", what );
		return;
	}
	object.dropRef();
}

template <class T>
void dropSharedRef( T &object, PhysicsImpl &physics ) {
	if ( object.refs.dropRef() ) {
		// Unregistered before the delete, so the set never holds a dead pointer. forget locks
		// mMutex, which is not recursive: whoever drops a reference must not hold that lock.
		physics.forget( &object );
		delete &object;
	}
}

void MaterialImpl::release() {
	releaseCreatorRef( *this, "PxMaterial" );
}
void MaterialImpl::dropRef() {
	dropSharedRef( *this, physics );
}
void ConvexMeshImpl::release() {
	releaseCreatorRef( *this, "PxConvexMesh" );
}
void ConvexMeshImpl::dropRef() {
	// Meshes hold a pointer, not a reference as materials do: the stream readers return them
	// without it, and createConvexMesh or createTriangleMesh fills it in.
	dropSharedRef( *this, *physics );
}
void TriangleMeshImpl::release() {
	releaseCreatorRef( *this, "PxTriangleMesh" );
}
void TriangleMeshImpl::dropRef() {
	dropSharedRef( *this, *physics );
}

// ---------------------------------------------------------------------------------------------
PhysicsImpl::PhysicsImpl( PxFoundation &foundation, const PxTolerancesScale &scale ) : mFoundation( foundation ), mScale( scale ) {
	retainFoundation();
}

PhysicsImpl::~PhysicsImpl() {
	// Scenes first, so actors leave their worlds; then actors, whose shapes hold the materials
	// and meshes; then whatever the caller created and never released.
	while ( SceneImpl *s = popOne( mMutex, mScenes ) )
		delete s;
	// Deleting an actor can drop the last reference to a material or mesh, which then leaves its
	// own set through forget. The loops therefore fetch a fresh element each time and keep no
	// iterator.
	while ( PxActor *a = popOne( mMutex, mActors ) )
		delete dynamic_cast<ActorBase *>( a );
	while ( MaterialImpl *m = popOne( mMutex, mMaterials ) )
		delete m;
	while ( ConvexMeshImpl *m = popOne( mMutex, mConvexMeshes ) )
		delete m;
	while ( TriangleMeshImpl *m = popOne( mMutex, mTriangleMeshes ) )
		delete m;
	gPhysics.store( nullptr );
	releaseFoundation();
}

void PhysicsImpl::release() {
	delete this;
}

// The forget overloads only unregister; the deletion is the caller's. Erasing a pointer that is no
// longer in the set does nothing.
void PhysicsImpl::forget( SceneImpl *s ) {
	std::lock_guard<std::mutex> held( mMutex );
	mScenes.erase( s );
}
void PhysicsImpl::forget( PxActor *a ) {
	std::lock_guard<std::mutex> held( mMutex );
	mActors.erase( a );
}
void PhysicsImpl::forget( MaterialImpl *m ) {
	std::lock_guard<std::mutex> held( mMutex );
	mMaterials.erase( m );
}
void PhysicsImpl::forget( ConvexMeshImpl *m ) {
	std::lock_guard<std::mutex> held( mMutex );
	mConvexMeshes.erase( m );
}
void PhysicsImpl::forget( TriangleMeshImpl *m ) {
	std::lock_guard<std::mutex> held( mMutex );
	mTriangleMeshes.erase( m );
}

PxScene *PhysicsImpl::createScene( const PxSceneDesc &desc ) {
	// The check also refuses a gravity that is not finite, a bounce threshold that is not above
	// zero and a filter data size without data.
	if ( !desc.isValid() ) {
		PXL_REPORT(
			eINVALID_PARAMETER, "PxPhysics::createScene: invalid scene descriptor (it needs a filter shader and a CPU dispatcher)" );
		return nullptr;
	}
	auto *scene = new SceneImpl( *this, desc );
	std::lock_guard<std::mutex> held( mMutex );
	mScenes.insert( scene );
	return scene;
}

PxMaterial *PhysicsImpl::createMaterial( PxReal staticFriction, PxReal dynamicFriction, PxReal restitution ) {
	// The negated comparisons also catch NaN, for which >= is false. Infinity would pass >= 0,
	// hence isfinite for the frictions; the upper bound already stops it for restitution. So (2,
	// 0.5, 1) is accepted and (0.5, 0.5, 1.5) refused.
	if ( !( staticFriction >= 0 ) || !( dynamicFriction >= 0 ) || !( restitution >= 0 ) || !( restitution <= 1 ) ||
		 !std::isfinite( staticFriction ) || !std::isfinite( dynamicFriction ) ) {
		PXL_REPORT( eINVALID_PARAMETER,
			"PxPhysics::createMaterial: frictions must be finite and >= 0, restitution in [0, 1] (got %g, %g, %g)",
			double( staticFriction ), double( dynamicFriction ), double( restitution ) );
		return nullptr;
	}
	auto *m = new MaterialImpl( *this, staticFriction, dynamicFriction, restitution );
	std::lock_guard<std::mutex> held( mMutex );
	mMaterials.insert( m );
	return m;
}

PxRigidDynamic *PhysicsImpl::createRigidDynamic( const PxTransform &pose ) {
	if ( !usablePose( pose ) ) {
		PXL_REPORT( eINVALID_PARAMETER, "PxPhysics::createRigidDynamic: the pose is not a valid transform" );
		return nullptr;
	}
	PxRigidDynamic *a = makeRigidDynamic( *this, pose );
	std::lock_guard<std::mutex> held( mMutex );
	// Registered with the physics object only; it takes part in no simulation until
	// PxScene::addActor.
	mActors.insert( a );
	return a;
}

PxRigidStatic *PhysicsImpl::createRigidStatic( const PxTransform &pose ) {
	if ( !usablePose( pose ) ) {
		PXL_REPORT( eINVALID_PARAMETER, "PxPhysics::createRigidStatic: the pose is not a valid transform" );
		return nullptr;
	}
	PxRigidStatic *a = makeRigidStatic( *this, pose );
	std::lock_guard<std::mutex> held( mMutex );
	mActors.insert( a );
	return a;
}

PxConvexMesh *PhysicsImpl::createConvexMesh( PxInputStream &stream ) {
	ConvexMeshImpl *m = readConvexMesh( stream );
	if ( !m )
		return nullptr;
	// Must be set before the mesh is handed out, since its dropRef dereferences it.
	m->physics = this;
	std::lock_guard<std::mutex> held( mMutex );
	mConvexMeshes.insert( m );
	return m;
}

PxTriangleMesh *PhysicsImpl::createTriangleMesh( PxInputStream &stream ) {
	TriangleMeshImpl *m = readTriangleMesh( stream );
	if ( !m )
		return nullptr;
	m->physics = this;
	std::lock_guard<std::mutex> held( mMutex );
	mTriangleMeshes.insert( m );
	return m;
}

PxU32 PhysicsImpl::getNbScenes() const {
	std::lock_guard<std::mutex> held( mMutex );
	return PxU32( mScenes.size() );
}
PxU32 PhysicsImpl::getNbMaterials() const {
	std::lock_guard<std::mutex> held( mMutex );
	// Includes materials the creator has released but a shape still holds, as they leave the set
	// with their last reference.
	return PxU32( mMaterials.size() );
}
PxU32 PhysicsImpl::getNbActors() const {
	std::lock_guard<std::mutex> held( mMutex );
	return PxU32( mActors.size() );
}
PxU32 PhysicsImpl::getNbConvexMeshes() const {
	std::lock_guard<std::mutex> held( mMutex );
	return PxU32( mConvexMeshes.size() );
}
PxU32 PhysicsImpl::getNbTriangleMeshes() const {
	std::lock_guard<std::mutex> held( mMutex );
	return PxU32( mTriangleMeshes.size() );
}

} // namespace internal

// ---------------------------------------------------------------------------------------------
PxPhysics *PxCreateBasePhysics( PxU32 version, PxFoundation &foundation, const PxTolerancesScale &scale, bool, PxProfileZoneManager * ) {
	using namespace internal;
	if ( version != PX_PHYSICS_VERSION ) {
		PXL_REPORT( eINVALID_PARAMETER, "PxCreateBasePhysics: version mismatch (0x%08x asked)", unsigned( version ) );
		return nullptr;
	}
	if ( !scale.isValid() ) {
		PXL_REPORT( eINVALID_PARAMETER, "PxCreateBasePhysics: the tolerances scale must be positive" );
		return nullptr;
	}
	std::lock_guard<std::mutex> held( gPhysicsMutex );
	if ( gPhysics.load() ) {
		PXL_REPORT( eINVALID_OPERATION, "PxCreateBasePhysics: a physics object already exists" );
		return nullptr;
	}
	auto *physics = new PhysicsImpl( foundation, scale );
	gPhysics.store( physics );
	return physics;
}

PxPhysics &PxGetPhysics() {
	// Valid only between a successful PxCreateBasePhysics and the release of its object.
	return *internal::gPhysics.load();
}

void PxRegisterArticulations( PxPhysics & ) {
}
void PxRegisterHeightFields( PxPhysics & ) {
}
// Nothing is set up, so it cannot fail and PxCloseExtensions has nothing to undo.
bool PxInitExtensions( PxPhysics & ) {
	return true;
}
void PxCloseExtensions() {
}

PxDefaultCpuDispatcher *PxDefaultCpuDispatcherCreate( PxU32 numThreads, PxU32 * ) {
	return new internal::DispatcherImpl( numThreads );
}

// A scene's PairFilter recognises this function by its address and accepts the pair without
// calling it, so a change here that rejects pairs would not reach the scenes.
PxFilterFlags PxDefaultSimulationFilterShader( PxFilterObjectAttributes attributes0, PxFilterData, PxFilterObjectAttributes attributes1,
	PxFilterData, PxPairFlags &pairFlags, const void *, PxU32 ) {
	if ( PxFilterObjectIsTrigger( attributes0 ) || PxFilterObjectIsTrigger( attributes1 ) )
		pairFlags = PxPairFlags( PxPairFlag::eTRIGGER_DEFAULT );
	else
		pairFlags = PxPairFlags( PxPairFlag::eCONTACT_DEFAULT );
	return PxFilterFlags( PxFilterFlag::eDEFAULT );
}

// Always null, so callers must be ready to go on without a GPU context.
PxCudaContextManager *PxCreateCudaContextManager( PxFoundation &, const PxCudaContextManagerDesc &, PxProfileZoneManager * ) {
	return nullptr;
}

} // namespace physx
