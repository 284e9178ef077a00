// Scenes: one Bullet world each, stepped once per simulate() with exactly the given time.
#include "PxInternal.h"

#include <algorithm>

namespace physx {

PxSceneDesc::PxSceneDesc( const PxTolerancesScale &scale ) {
	setToDefault( scale );
}

void PxSceneDesc::setToDefault( const PxTolerancesScale &scale ) {
	gravity = PxVec3( 0.0f );
	filterShader = nullptr;
	filterShaderData = nullptr;
	filterShaderDataSize = 0;
	cpuDispatcher = nullptr;
	gpuDispatcher = nullptr;
	bounceThresholdVelocity = 0.2f * scale.speed;
	contactCorrelationDistance = 0.025f * scale.length;
	meshContactMargin = 0.01f * scale.length;
	flags = PxSceneFlags();
}

bool PxSceneDesc::isValid() const {
	return filterShader && cpuDispatcher && gravity.isFinite() && ( filterShaderDataSize == 0 || filterShaderData ) &&
		   bounceThresholdVelocity > 0 && std::isfinite( bounceThresholdVelocity ) && contactCorrelationDistance >= 0 &&
		   meshContactMargin >= 0;
}

namespace internal {
namespace {

// Shorter steps are carried into the next one: Bullet's error correction divides by the step,
// so a step of a few nanoseconds would fling resting bodies apart.
const PxReal kMinStep = 1e-5f;

PxReal average( const btCollisionObject *a, const btCollisionObject *b, btScalar ( btCollisionObject::*get )() const ) {
	return ( ( a->*get )() + ( b->*get )() ) * 0.5f;
}
btScalar averageFriction( const btCollisionObject *a, const btCollisionObject *b ) {
	return average( a, b, &btCollisionObject::getFriction );
}
btScalar averageRestitution( const btCollisionObject *a, const btCollisionObject *b ) {
	return average( a, b, &btCollisionObject::getRestitution );
}

bool selected( const BodyCore &core, PxActorTypeSelectionFlags types ) {
	return core.isStatic ? types.isSet( PxActorTypeSelectionFlag::eRIGID_STATIC ) : types.isSet( PxActorTypeSelectionFlag::eRIGID_DYNAMIC );
}

} // namespace

// Every pair of bodies whose bounds overlap costs a contact manifold (about a kilobyte) and the
// solver's work each step: 2,000 bodies heaped in one place make two million pairs, over 4 GB
// and seconds a step. A scene past this many pairs takes no new one (those bodies pass through
// each other), said once; a pile of 2,500 boxes stays below it, and a step of this many pairs
// takes some tens of milliseconds.
const int kMaxPairs = 16384;

// Asks the scene's filter shader about each overlapping pair the broadphase reports (the default
// shader lets every pair collide, and Bullet's own groups already keep kinematic-kinematic and
// kinematic-static pairs apart), and keeps the pairs within their bound.
class SceneImpl::PairFilter final : public btOverlapFilterCallback {
public:
	PairFilter( const PxSceneDesc &desc, const btOverlappingPairCache &pairs ) : mDesc( desc ), mPairs( pairs ) {}
	bool needBroadphaseCollision( btBroadphaseProxy *p0, btBroadphaseProxy *p1 ) const override {
		if ( !( p0->m_collisionFilterGroup & p1->m_collisionFilterMask ) || !( p1->m_collisionFilterGroup & p0->m_collisionFilterMask ) )
			return false;
		// A pair found again while the bound is reached stays as it is: only new ones are refused.
		if ( mPairs.getNumOverlappingPairs() >= kMaxPairs ) {
			if ( !mReported ) {
				mReported = true;
				PXL_REPORT( eINVALID_OPERATION,
					"PxScene: more than %d pairs of bodies overlap; the bodies of further pairs pass through each other", kMaxPairs );
			}
			return false;
		}
		if ( mDesc.filterShader == &PxDefaultSimulationFilterShader )
			return true;
		const auto *c0 = static_cast<const BodyCore *>( static_cast<btCollisionObject *>( p0->m_clientObject )->getUserPointer() );
		const auto *c1 = static_cast<const BodyCore *>( static_cast<btCollisionObject *>( p1->m_clientObject )->getUserPointer() );
		if ( !c0 || !c1 )
			return true;
		PxPairFlags pairFlags;
		const PxFilterFlags f = mDesc.filterShader( c0->filterAttributes(), PxFilterData(), c1->filterAttributes(), PxFilterData(),
			pairFlags, mDesc.filterShaderData, mDesc.filterShaderDataSize );
		return !f.isSet( PxFilterFlag::eKILL ) && !f.isSet( PxFilterFlag::eSUPPRESS );
	}

private:
	const PxSceneDesc &mDesc;
	const btOverlappingPairCache &mPairs;
	mutable bool mReported = false; // the broadphase runs on the stepping thread alone
};

SceneImpl::SceneImpl( PhysicsImpl &physics, const PxSceneDesc &desc ) : mPhysics( physics ), mDesc( desc ), mGravity( desc.gravity ) {
	gCalculateCombinedFrictionCallback = &averageFriction;
	gCalculateCombinedRestitutionCallback = &averageRestitution;
	mConfig = std::make_unique<btDefaultCollisionConfiguration>();
	mDispatcher = std::make_unique<btCollisionDispatcher>( mConfig.get() );
	mBroadphase = std::make_unique<btDbvtBroadphase>();
	mSolver = std::make_unique<btSequentialImpulseConstraintSolver>();
	mWorld = std::make_unique<btDiscreteDynamicsWorld>( mDispatcher.get(), mBroadphase.get(), mSolver.get(), mConfig.get() );
	mFilter = std::make_unique<PairFilter>( mDesc, *mWorld->getPairCache() );
	mWorld->getPairCache()->setOverlapFilterCallback( mFilter.get() );
	// Convex pairs whose shapes carry polyhedral features (hulls, boxes) are clipped face against
	// face; without it Bullet uses them only between two hulls, never against a mesh's triangles.
	mWorld->getDispatchInfo().m_enableSatConvex = true;
	mWorld->setGravity( toBt( mGravity ) );
	mWorld->getSolverInfo().m_restitutionVelocityThreshold = desc.bounceThresholdVelocity;
	// Every penetration is pushed out by position only. Bullet's default turns shallow ones into
	// velocity (depth / step), so a short step - a frame's remainder of a third of a millisecond -
	// would launch a resting body at many metres per second.
	mWorld->getSolverInfo().m_splitImpulse = true;
	mWorld->getSolverInfo().m_splitImpulsePenetrationThreshold = BT_LARGE_FLOAT;
}

SceneImpl::~SceneImpl() {
	std::lock_guard<std::recursive_mutex> held( mutex );
	while ( !mActors.empty() )
		detach( *mActors.back() );
}

void SceneImpl::release() {
	mPhysics.forget( this );
	delete this;
}
PxPhysics &SceneImpl::getPhysics() {
	return mPhysics;
}

void SceneImpl::setGravity( const PxVec3 &gravity ) {
	if ( !gravity.isFinite() ) {
		PXL_REPORT( eINVALID_PARAMETER, "PxScene::setGravity: the gravity is not finite" );
		return;
	}
	std::lock_guard<std::recursive_mutex> held( mutex );
	mGravity = gravity;
	mWorld->setGravity( toBt( gravity ) );
	// The world only tells active bodies; sleeping ones must fall the new way once woken.
	for ( BodyCore *c : mActors )
		if ( !c->isStatic )
			c->body->setGravity( toBt( gravity ) );
}

PxVec3 SceneImpl::getGravity() const {
	std::lock_guard<std::recursive_mutex> held( mutex );
	return mGravity;
}

void SceneImpl::addActor( PxActor &actor ) {
	BodyCore *c = coreOf( actor );
	if ( !c ) {
		PXL_REPORT( eINVALID_PARAMETER, "PxScene::addActor: not an actor of this physics object" );
		return;
	}
	std::lock_guard<std::recursive_mutex> held( mutex );
	if ( c->scene ) {
		PXL_REPORT( eINVALID_OPERATION, "PxScene::addActor: the actor is already in a scene" );
		return;
	}
	c->scene = this;
	mActors.push_back( c );
	insertBody( *c );
}

void SceneImpl::removeActor( PxActor &actor, bool wakeOnLostTouch ) {
	BodyCore *c = coreOf( actor );
	std::lock_guard<std::recursive_mutex> held( mutex );
	if ( !c || c->scene != this ) {
		PXL_REPORT( eINVALID_OPERATION, "PxScene::removeActor: the actor is not in this scene" );
		return;
	}
	if ( wakeOnLostTouch ) {
		// Bodies resting on the one that leaves would otherwise sleep in mid-air.
		for ( int i = 0; i < mDispatcher->getNumManifolds(); ++i ) {
			btPersistentManifold *m = mDispatcher->getManifoldByIndexInternal( i );
			if ( m->getNumContacts() == 0 )
				continue;
			const btCollisionObject *other = m->getBody0() == c->body.get()	  ? m->getBody1()
											 : m->getBody1() == c->body.get() ? m->getBody0()
																			  : nullptr;
			if ( other && !other->isStaticOrKinematicObject() )
				const_cast<btCollisionObject *>( other )->activate( true );
		}
	}
	detach( *c );
}

void SceneImpl::insertBody( BodyCore &c ) {
	c.frozen = false;
	mWorld->addRigidBody( c.body.get() );
	if ( !c.isStatic )
		c.body->setGravity( toBt( mGravity ) );
}

void SceneImpl::removeBody( BodyCore &c ) {
	if ( !c.frozen )
		mWorld->removeRigidBody( c.body.get() );
}

void SceneImpl::detach( BodyCore &c ) {
	removeBody( c );
	mActors.erase( std::remove( mActors.begin(), mActors.end(), &c ), mActors.end() );
	mActive.erase( std::remove_if( mActive.begin(), mActive.end(), [&]( const PxActiveTransform &t ) { return t.actor == &c.owner; } ),
		mActive.end() );
	if ( c.hasTarget ) {
		cancelTarget( c );
		c.hasTarget = false;
	}
	c.scene = nullptr;
}

void SceneImpl::requestTarget( BodyCore &c ) {
	mTargets.push_back( &c );
}
void SceneImpl::cancelTarget( BodyCore &c ) {
	mTargets.erase( std::remove( mTargets.begin(), mTargets.end(), &c ), mTargets.end() );
}

PxU32 SceneImpl::getNbActors( PxActorTypeSelectionFlags types ) const {
	std::lock_guard<std::recursive_mutex> held( mutex );
	return PxU32( std::count_if( mActors.begin(), mActors.end(), [&]( const BodyCore *c ) { return selected( *c, types ); } ) );
}

PxU32 SceneImpl::getActors( PxActorTypeSelectionFlags types, PxActor **buffer, PxU32 bufferSize, PxU32 startIndex ) const {
	std::lock_guard<std::recursive_mutex> held( mutex );
	PxU32 seen = 0, written = 0;
	for ( BodyCore *c : mActors ) {
		if ( !selected( *c, types ) )
			continue;
		if ( seen++ < startIndex )
			continue;
		if ( !buffer || written == bufferSize )
			break;
		buffer[written++] = &c->owner;
	}
	return written;
}

void SceneImpl::teleportTargets() {
	for ( BodyCore *c : mTargets ) {
		const btTransform t = toBt( c->target * c->cmass );
		c->body->setWorldTransform( t );
		c->body->setInterpolationWorldTransform( t );
		c->body->setLinearVelocity( btVector3( 0, 0, 0 ) );
		c->body->setAngularVelocity( btVector3( 0, 0, 0 ) );
		mWorld->updateSingleAabb( c->body.get() );
	}
}

void SceneImpl::simulate( PxReal dt, PxBaseTask *, void *, PxU32, bool ) {
	if ( !( dt >= 0 ) || !std::isfinite( dt ) ) {
		PXL_REPORT( eINVALID_PARAMETER, "PxScene::simulate: the elapsed time must be finite and >= 0 (got %g)", double( dt ) );
		return;
	}
	std::lock_guard<std::recursive_mutex> held( mutex );
	if ( mPending ) {
		PXL_REPORT( eINVALID_OPERATION, "PxScene::simulate: the previous step has not been fetched" );
		return;
	}
	mPending = true;
	mActive.clear();
	++mCalls;
	mSimulated += dt;
	mCarry += dt;
	if ( mCarry < kMinStep ) {
		teleportTargets();
	} else {
		// A kinematic body starts the step at its target; Bullet derives the velocity that
		// pushes other bodies from the distance to where it was.
		for ( BodyCore *c : mTargets )
			c->body->setWorldTransform( toBt( c->target * c->cmass ) );
		const PxReal step = mCarry;
		mCarry = 0;
		mWorld->stepSimulation( step, 0 );
		mStepped += step;
	}
	for ( BodyCore *c : mTargets ) {
		c->pose = c->target;
		c->hasTarget = false;
	}
	afterStep();
	mTargets.clear();
}

namespace {
bool finiteMotion( const btRigidBody &body ) {
	const btTransform &t = body.getWorldTransform();
	const btVector3 parts[] = { t.getBasis()[0], t.getBasis()[1], t.getBasis()[2], t.getOrigin(), body.getLinearVelocity(),
		body.getAngularVelocity() };
	for ( const btVector3 &v : parts )
		if ( !std::isfinite( v.x() ) || !std::isfinite( v.y() ) || !std::isfinite( v.z() ) )
			return false;
	return true;
}
} // namespace

// Bullet moves only awake bodies, and one that falls asleep in a step is set asleep before that
// step moves anything: the bodies awake after the step are the ones it moved (and any it just
// woke, which cost a reader nothing but a look). The walk goes over Bullet's own bodies, which
// lie side by side, and reaches an actor's state only for an awake one: a scene of sleeping
// bodies costs one look at each body, not one at each actor.
// A body whose motion the step made non-finite (a solver blown up by huge values) would carry
// NaN into every body it touches and, through its bounds, into the broadphase: it leaves the
// world where it last stood finite, said once, and nothing it did reaches the reader.
void SceneImpl::afterStep() {
	const bool collect = mDesc.flags.isSet( PxSceneFlag::eENABLE_ACTIVETRANSFORMS );
	if ( collect )
		for ( BodyCore *c : mTargets )
			mActive.push_back( { &c->owner, c->owner.userData, c->pose } );
	const btCollisionObjectArray &bodies = mWorld->getCollisionObjectArray();
	for ( int i = 0; i < bodies.size(); ++i ) {
		// Bullet stops simulating a body whose bounds overflow, but leaves its last bounds with
		// the broadphase: its NaN would still reach every body they overlap.
		const bool moved = bodies[i]->isActive();
		if ( !moved && bodies[i]->getActivationState() != DISABLE_SIMULATION )
			continue;
		BodyCore *c = static_cast<BodyCore *>( bodies[i]->getUserPointer() );
		if ( !c || !c->isDynamicSimulated() )
			continue;
		if ( !finiteMotion( *c->body ) ) {
			mBroken.push_back( c );
			continue;
		}
		if ( !moved )
			continue;
		c->pose = c->globalPose();
		if ( collect )
			mActive.push_back( { &c->owner, c->owner.userData, c->pose } );
	}
	for ( BodyCore *c : mBroken )
		freeze( *c );
	mBroken.clear();
}

void SceneImpl::freeze( BodyCore &c ) {
	PXL_REPORT( eINVALID_OPERATION,
		"PxScene::simulate: a dynamic body's motion is no longer finite; it is held at (%g, %g, %g) and simulates no more",
		double( c.pose.p.x ), double( c.pose.p.y ), double( c.pose.p.z ) );
	mWorld->removeRigidBody( c.body.get() );
	c.frozen = true;
	const btTransform t = toBt( c.pose * c.cmass );
	c.body->setWorldTransform( t );
	c.body->setInterpolationWorldTransform( t );
	c.body->setLinearVelocity( btVector3( 0, 0, 0 ) );
	c.body->setAngularVelocity( btVector3( 0, 0, 0 ) );
}

const PxActiveTransform *SceneImpl::getActiveTransforms( PxU32 &nbTransformsOut ) {
	std::lock_guard<std::recursive_mutex> held( mutex );
	nbTransformsOut = PxU32( mActive.size() );
	return mActive.empty() ? nullptr : mActive.data();
}

bool SceneImpl::checkResults( bool ) {
	std::lock_guard<std::recursive_mutex> held( mutex );
	return mPending;
}

bool SceneImpl::fetchResults( bool, PxU32 *errorState ) {
	std::lock_guard<std::recursive_mutex> held( mutex );
	if ( !mPending ) {
		PXL_REPORT( eINVALID_OPERATION, "PxScene::fetchResults: no step was simulated" );
		return false;
	}
	mPending = false;
	if ( errorState )
		*errorState = 0;
	return true;
}

PxU32 SceneImpl::getSimulateCallCount() const {
	std::lock_guard<std::recursive_mutex> held( mutex );
	return mCalls;
}
double SceneImpl::getSimulatedTime() const {
	std::lock_guard<std::recursive_mutex> held( mutex );
	return mSimulated;
}
double SceneImpl::getSteppedTime() const {
	std::lock_guard<std::recursive_mutex> held( mutex );
	return mStepped;
}

} // namespace internal
} // namespace physx
