// Rigid actors and their shapes on Bullet rigid bodies.
#include "PxInternal.h"

#include <BulletCollision/CollisionShapes/btConvexPolyhedron.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <new>

namespace physx {
namespace internal {
namespace {

// Bullet inflates convex hulls by their margin; the hull is shrunk by the same amount so that
// contacts found through the margin (against spheres, capsules) happen at the cooked surface. A
// hull too thin for the margin gets a smaller one.
const btScalar kMinConvexMargin = 0.001f;
// Passed to btConvexHullComputer as the largest fraction of the hull's inner radius that may be
// shaved off. If the face nearest the hull's centre is 0.02 away, the shrink stops at 0.005,
// whatever the skin width asks for.
const btScalar kShrinkClamp = 0.25f;

// The position test compares a squared length, so 1e-12 means a distance of 1e-6. The rotation
// test takes the absolute value of w because q and -q are the same rotation; it lets through
// angles under roughly a thousandth of a radian.
bool nearIdentity( const PxTransform &t ) {
	return t.p.magnitudeSquared() < 1e-12f && std::fabs( t.q.w ) > 0.9999999f;
}

// Hulls and boxes carry polyhedral features, so that hull-hull, hull-box and hull-triangle pairs
// are clipped face against face (the world enables it): from a closest point alone a hull landing
// flat gets one new contact a step, rocks on it, sinks and slides. Clipping ignores the margin,
// so the features are the cooked surface itself. Box-box pairs keep Bullet's box algorithm.
void addSurfaceFeatures( btConvexHullShape &shape, const std::vector<PxVec3> &surface ) {
	// A temporary hull of the full-size points, needed just to have Bullet work out faces.
	// setPolyhedralFeatures copies the polyhedron into the shape, so the temporary may die at the
	// end of this function.
	btConvexHullShape unshrunk( &surface[0].x, int( surface.size() ), sizeof( PxVec3 ) );
	// When Bullet cannot build the features the shape is simply left without them; the hull points
	// and margin set by the caller still stand.
	if ( unshrunk.initializePolyhedralFeatures() )
		shape.setPolyhedralFeatures( *const_cast<btConvexPolyhedron *>( unshrunk.getConvexPolyhedron() ) );
}

// Scales the points first and shrinks afterwards, so the margin is a distance in the scaled shape
// and not in mesh units. The unshrunk points are kept for addSurfaceFeatures.
std::unique_ptr<btCollisionShape> makeConvexShape( const ConvexMeshImpl &mesh, const PxMeshScale &scale ) {
	std::vector<PxVec3> points( mesh.vertices.size() );
	for ( size_t i = 0; i < points.size(); ++i )
		points[i] = scale.apply( mesh.vertices[i] );
	// The skin width of the mesh is the margin asked for, with a floor: 0.025 stays 0.025, while 0
	// becomes 0.001.
	const btScalar wanted = std::max<btScalar>( mesh.skinWidth, kMinConvexMargin );
	btConvexHullComputer hull;
	// The result is the distance the faces really moved inwards, which the clamp may have made
	// smaller than wanted. It is negative when no hull is left, so it has to be tested before it
	// is used as a margin.
	btScalar shrink = hull.compute( &points[0].x, sizeof( PxVec3 ), int( points.size() ), wanted, kShrinkClamp );
	auto shape = std::make_unique<btConvexHullShape>();
	// Without a usable shrunken hull the original points are taken as they are. The margin then
	// has to be 0, or the shape would stick out past its surface by the margin.
	if ( shrink < 0 || hull.vertices.size() < 4 ) {
		for ( const PxVec3 &p : points )
			shape->addPoint( toBt( p ), false );
		shrink = 0;
	} else {
		for ( int i = 0; i < hull.vertices.size(); ++i )
			shape->addPoint( hull.vertices[i], false );
	}
	// The points were added with the bounds update switched off, so the local box is computed once
	// here instead of once per point.
	shape->recalcLocalAabb();
	shape->setMargin( shrink );
	addSurfaceFeatures( *shape, points );
	return shape;
}

// A box's features as Bullet builds them (the order of faces and edges and the inner box it
// finds decide between equally deep axes, so they are kept exactly), made once per size: the
// construction searches for the largest box inside the hull by trial, thousands of containment
// tests, where a copy costs a few small allocations.
std::unique_ptr<btCollisionShape> makeBoxShape( const PxVec3 &halfExtents ) {
	// Both statics are shared by all box shapes in the process, so the lock covers the lookup, the
	// insertion and the copy out of the map. Entries stay until the program ends, one for each
	// distinct size.
	static std::mutex mutex;
	static std::map<std::array<btScalar, 3>, btConvexPolyhedron> features;
	auto shape = std::make_unique<btBoxShape>( toBt( halfExtents ) );
	// Sizes are compared exactly: half extents of 0.5 and 0.50001 get separate entries, and so do
	// the same three numbers in another order.
	const std::array<btScalar, 3> key{ halfExtents.x, halfExtents.y, halfExtents.z };
	std::lock_guard<std::mutex> held( mutex );
	auto known = features.find( key );
	if ( known == features.end() ) {
		// A failure is not remembered. The box is returned without features and the next box of
		// this size tries again.
		if ( !shape->initializePolyhedralFeatures() )
			return shape;
		known = features.emplace( key, *shape->getConvexPolyhedron() ).first;
	} else {
		shape->setPolyhedralFeatures( known->second );
	}
	return shape;
}

} // namespace

// ---------------------------------------------------------------------------------------------
ShapeImpl::ShapeImpl( BodyCore &c, const GeometryStore &g, MaterialImpl &m, const PxTransform &pose )
	: core( c ), geometry( g ), material( m ), localPose( pose ) {
	// Balanced by the dropRef at the end of the destructor, so the material outlives every shape
	// that refers to it.
	material.refs.addRef();
	switch ( geometry.type ) {
	case PxGeometryType::eSPHERE:
		owned = std::make_unique<btSphereShape>( geometry.sphere.radius );
		break;
	case PxGeometryType::eBOX:
		owned = makeBoxShape( geometry.box.halfExtents );
		break;
	case PxGeometryType::eCAPSULE:
		// Bullet wants the full distance between the cap centres, the geometry stores half of it.
		// Radius 0.25 and half height 0.5 give a height of 1 and a total length of 1.5 along x.
		owned = std::make_unique<btCapsuleShapeX>( geometry.capsule.radius, 2.0f * geometry.capsule.halfHeight );
		break;
	case PxGeometryType::eCONVEXMESH: {
		auto *mesh = static_cast<ConvexMeshImpl *>( geometry.convex.convexMesh );
		// The reference is held for the life of the shape, because the destructor casts and drops
		// this same mesh pointer again.
		mesh->refs.addRef();
		owned = makeConvexShape( *mesh, geometry.convex.scale );
		break;
	}
	case PxGeometryType::eTRIANGLEMESH: {
		auto *mesh = static_cast<TriangleMeshImpl *>( geometry.mesh.triangleMesh );
		mesh->refs.addRef();
		const PxMeshScale &s = geometry.mesh.scale;
		if ( s.isIdentity() ) {
			// An unscaled mesh lends out its own Bullet shape, so any number of actors share one
			// tree. The owned pointer stays empty here, which keeps the destructor from deleting
			// what belongs to the mesh.
			collision = mesh->shape.get();
		} else if ( s.rotation == PxQuat() ) {
			// Scaling along the mesh axes needs no new tree: the wrapper scales on the fly and
			// points at the mesh's shape.
			owned = std::make_unique<btScaledBvhTriangleMeshShape>( mesh->shape.get(), toBt( s.scale ) );
		} else {
			// A scale along rotated axes can shear the mesh, which a per-axis factor cannot
			// express. The vertices are therefore transformed once into a private copy and get
			// their own tree.
			ownVertices.resize( mesh->vertices.size() );
			for ( size_t i = 0; i < ownVertices.size(); ++i )
				ownVertices[i] = s.apply( mesh->vertices[i] );
			// Bullet reads these arrays in place: the vertices from ownVertices, which must not be
			// resized from here on, and the indices still from the mesh, which the reference taken
			// above keeps alive.
			ownArray = std::make_unique<btTriangleIndexVertexArray>( int( mesh->triangles.size() / 3 ),
				reinterpret_cast<int *>( mesh->triangles.data() ), int( 3 * sizeof( PxU32 ) ), int( ownVertices.size() ), &ownVertices[0].x,
				int( sizeof( PxVec3 ) ) );
			owned = std::make_unique<btBvhTriangleMeshShape>( ownArray.get(), true, true );
		}
		break;
	}
	default:
		break;
	}
	// The identity-scaled mesh has already set its borrowed shape; shapes built here are published
	// through the same pointer, so other code need not ask who owns them.
	if ( owned )
		collision = owned.get();
}

// The body must have let go of this shape first. removeShape rebuilds the collision before
// deleting, and the BodyCore destructor destroys the body before its shapes.
ShapeImpl::~ShapeImpl() {
	// The Bullet shapes refer to the mesh; they go before the mesh may.
	owned.reset();
	// The tree shape just destroyed read through this array, so the array goes second;
	// ownVertices, which the array points into, goes last with the members.
	ownArray.reset();
	if ( geometry.type == PxGeometryType::eCONVEXMESH )
		static_cast<ConvexMeshImpl *>( geometry.convex.convexMesh )->dropRef();
	else if ( geometry.type == PxGeometryType::eTRIANGLEMESH )
		static_cast<TriangleMeshImpl *>( geometry.mesh.triangleMesh )->dropRef();
	material.dropRef();
}

// Ends in the deletion of this object, so nothing of the shape may be touched after the call.
void ShapeImpl::release() {
	core.removeShape( *this );
}
PxRigidActor &ShapeImpl::getActor() const {
	return core.owner;
}

// This getter and the four after it work alike: the stored geometry is copied out if the type
// matches, otherwise the result is false and the caller's object is left unchanged.
bool ShapeImpl::getSphereGeometry( PxSphereGeometry &g ) const {
	if ( geometry.type != PxGeometryType::eSPHERE )
		return false;
	g = geometry.sphere;
	return true;
}
bool ShapeImpl::getBoxGeometry( PxBoxGeometry &g ) const {
	if ( geometry.type != PxGeometryType::eBOX )
		return false;
	g = geometry.box;
	return true;
}
bool ShapeImpl::getCapsuleGeometry( PxCapsuleGeometry &g ) const {
	if ( geometry.type != PxGeometryType::eCAPSULE )
		return false;
	g = geometry.capsule;
	return true;
}
bool ShapeImpl::getConvexMeshGeometry( PxConvexMeshGeometry &g ) const {
	if ( geometry.type != PxGeometryType::eCONVEXMESH )
		return false;
	g = geometry.convex;
	return true;
}
bool ShapeImpl::getTriangleMeshGeometry( PxTriangleMeshGeometry &g ) const {
	if ( geometry.type != PxGeometryType::eTRIANGLEMESH )
		return false;
	g = geometry.mesh;
	return true;
}
// A shape holds a single material, the first one given to createShape, so the answer is 1 at most,
// and 0 without a buffer to write to.
PxU32 ShapeImpl::getMaterials( PxMaterial **buffer, PxU32 bufferSize ) const {
	if ( !buffer || bufferSize == 0 )
		return 0;
	buffer[0] = &material;
	return 1;
}

// ---------------------------------------------------------------------------------------------
SlotPool::SlotPool( size_t slotSize ) : mSlotSize( ( slotSize + kAlignment - 1 ) / kAlignment * kAlignment ) {
}

// Frees raw memory and runs no destructors. Every body placed in a slot must have been destroyed
// through PooledBodyDelete before the pool goes.
SlotPool::~SlotPool() {
	for ( void *block : mBlocks )
		::operator delete( block, std::align_val_t( kAlignment ) );
}

// Slots given back are reused first, the latest one first; then the unused tail of the newest
// block is handed out; a new block is allocated when both are used up.
void *SlotPool::take() {
	std::lock_guard<std::mutex> held( mMutex );
	if ( !mFree.empty() ) {
		void *slot = mFree.back();
		mFree.pop_back();
		return slot;
	}
	if ( mUnused == 0 ) {
		// Room for the pointer is reserved before the block is allocated, so push_back cannot
		// throw and leak the block.
		mBlocks.reserve( mBlocks.size() + 1 );
		mFree.reserve( ( mBlocks.size() + 1 ) * kSlotsPerBlock ); // so that give() never allocates
		mBlocks.push_back( ::operator new( mSlotSize *kSlotsPerBlock, std::align_val_t( kAlignment ) ) );
		mUnused = kSlotsPerBlock;
	}
	// Counts up through the block while mUnused counts down: a fresh block yields slot 0, then
	// slot 1, and the last slot leaves mUnused at 0, which makes the next call without a free slot
	// allocate.
	return static_cast<char *>( mBlocks.back() ) + ( kSlotsPerBlock - mUnused-- ) * mSlotSize;
}

void SlotPool::give( void *slot ) {
	std::lock_guard<std::mutex> held( mMutex );
	mFree.push_back( slot );
}

// The body was made by placement new, so its destructor is called by hand. The slot is given back
// afterwards, since another thread may take it at once.
void PooledBodyDelete::operator()( btRigidBody *body ) const {
	body->~btRigidBody();
	pool->give( body );
}

// ---------------------------------------------------------------------------------------------
BodyCore::BodyCore( PhysicsImpl &p, PxRigidActor &o, const PxTransform &startPose, bool staticActor )
	: physics( p ), owner( o ), isStatic( staticActor ), pose( startPose ), compound( true ) {
	// The body starts with mass 0 and the empty compound as its shape. There is no motion state,
	// so the body's own world transform is where poses are written and read.
	btRigidBody::btRigidBodyConstructionInfo info( 0, nullptr, &compound, btVector3( 0, 0, 0 ) );
	info.m_startWorldTransform = toBt( pose );
	SlotPool &slots = physics.bodySlots();
	void *slot = slots.take();
	// The deleter carries the pool, so resetting the pointer returns the slot to where it came
	// from.
	body = PooledBody( new ( slot ) btRigidBody( info ), PooledBodyDelete{ &slots } );
	body->setUserPointer( this );
	applyMass();
}

// The order matters: leave the scene under its lock, destroy the body, then delete the shapes the
// body was pointing at. Shapes are deleted directly and not through removeShape, which would
// rebuild the collision for each one.
BodyCore::~BodyCore() {
	if ( scene ) {
		auto held = lock();
		scene->detach( *this );
	}
	body.reset();
	for ( ShapeImpl *s : shapes )
		delete s;
}

// Outside a scene there is no mutex and the returned lock is empty, so callers need not tell the
// cases apart. The mutex is recursive, so a thread that already holds the scene may call in again.
std::unique_lock<std::recursive_mutex> BodyCore::lock() const {
	return scene ? std::unique_lock<std::recursive_mutex>( scene->mutex ) : std::unique_lock<std::recursive_mutex>();
}

// Everything that can be refused is checked before the shape is allocated, so a null result leaves
// the actor as it was. Materials after the first are ignored.
PxShape *BodyCore::createShape( const PxGeometry &geometry, PxMaterial *const *materials, PxU32 count, const PxTransform &localPose ) {
	const char *who = "PxRigidActor::createShape";
	if ( !materials || count == 0 || !materials[0] ) {
		PXL_REPORT( eINVALID_PARAMETER, "%s: a shape needs a material", who );
		return nullptr;
	}
	if ( !usablePose( localPose ) ) {
		PXL_REPORT( eINVALID_PARAMETER, "%s: the local pose is not a valid transform", who );
		return nullptr;
	}
	// The concrete geometry is copied by value according to its type tag, so the caller's object
	// may be a temporary.
	GeometryStore g;
	g.type = geometry.getType();
	bool valid = false;
	switch ( g.type ) {
	case PxGeometryType::eSPHERE:
		g.sphere = static_cast<const PxSphereGeometry &>( geometry );
		valid = g.sphere.isValid();
		break;
	case PxGeometryType::eBOX:
		g.box = static_cast<const PxBoxGeometry &>( geometry );
		valid = g.box.isValid();
		break;
	case PxGeometryType::eCAPSULE:
		g.capsule = static_cast<const PxCapsuleGeometry &>( geometry );
		valid = g.capsule.isValid();
		break;
	case PxGeometryType::eCONVEXMESH:
		g.convex = static_cast<const PxConvexMeshGeometry &>( geometry );
		valid = g.convex.isValid();
		break;
	case PxGeometryType::eTRIANGLEMESH:
		g.mesh = static_cast<const PxTriangleMeshGeometry &>( geometry );
		valid = g.mesh.isValid();
		break;
	default:
		break;
	}
	if ( !valid ) {
		PXL_REPORT( eINVALID_PARAMETER, "%s: invalid or unsupported geometry (type %d)", who, int( g.type ) );
		return nullptr;
	}
	auto held = lock();
	// Tested under the lock because the kinematic state may be changed from another thread.
	// setRigidDynamicFlag guards the same rule from the other side, by refusing to make a body
	// with a triangle mesh dynamic.
	if ( g.type == PxGeometryType::eTRIANGLEMESH && !isStatic && !kinematic ) {
		PXL_REPORT( eINVALID_PARAMETER, "%s: triangle meshes are only allowed on static and kinematic actors", who );
		return nullptr;
	}
	auto *shape = new ShapeImpl( *this, g, *static_cast<MaterialImpl *>( materials[0] ), localPose );
	// The shape has to be in the list first: addToCollision counts it when it compares the list
	// with the compound.
	shapes.push_back( shape );
	addToCollision( *shape );
	return shape;
}

// Takes the shape off the list, rebuilds so that Bullet no longer points at it, and deletes it
// last, after the lock is released.
void BodyCore::removeShape( ShapeImpl &shape ) {
	{
		auto held = lock();
		shapes.erase( std::remove( shapes.begin(), shapes.end(), &shape ), shapes.end() );
		rebuildCollision();
	}
	delete &shape;
}

// Bullet's transform sits at the centre of mass, that is actor pose times cmass, so the inverse
// leads back. With cmass at (0,1,0) and an unrotated body at (0,5,0) the actor is at (0,4,0).
// Static and kinematic actors answer from the stored pose.
PxTransform BodyCore::globalPose() const {
	if ( isStatic || kinematic )
		return pose;
	return toPx( body->getWorldTransform() ) * cmass.getInverse();
}

void BodyCore::setGlobalPose( const PxTransform &newPose, bool autowake ) {
	pose = newPose;
	const btTransform t = toBt( pose * cmass );
	body->setWorldTransform( t );
	// Bullet derives a kinematic body's velocity from the difference between these two transforms,
	// so both are set together and a jump does not count as motion.
	body->setInterpolationWorldTransform( t );
	// Placing the body by hand overrides a target still waiting for the next step, which would
	// otherwise move it away again.
	if ( kinematic && hasTarget ) {
		hasTarget = false;
		if ( scene )
			scene->cancelTarget( *this );
	}
	if ( autowake && isDynamicSimulated() )
		body->activate( true );
	if ( scene && !frozen )
		scene->world().updateSingleAabb( body.get() );
}

// Children are placed relative to the centre of mass, since that is the origin of Bullet's body. A
// lone shape at (0,1,0) with cmass at (0,1,0) ends up at identity and is used without the
// compound.
void BodyCore::rebuildCollision() {
	const PxTransform toMass = cmass.getInverse();
	// Goes from the back so that each removal takes the last child and the remaining indices stay
	// valid.
	for ( int i = compound.getNumChildShapes() - 1; i >= 0; --i )
		compound.removeChildShapeByIndex( i );
	btCollisionShape *use = &compound;
	// A lone shape at the centre of mass is used as is: a compound around it only costs time.
	if ( shapes.size() == 1 && nearIdentity( toMass * shapes[0]->localPose ) )
		use = shapes[0]->collision;
	else
		for ( ShapeImpl *s : shapes )
			compound.addChildShape( toBt( toMass * s->localPose ), s->collision );
	body->setCollisionShape( use );
	// Bullet keeps one friction and one restitution per body, so the first shape's material speaks
	// for all. A body left without shapes keeps its former values.
	if ( !shapes.empty() ) {
		body->setFriction( shapes[0]->material.dynamicFriction );
		body->setRestitution( shapes[0]->material.restitution );
	}
	reinsert();
}

// A body of many shapes is built one shape at a time: rebuilding the whole compound for each new
// shape made N shapes cost N^2/2 insertions (seconds at a few thousand). Once the compound holds
// every earlier shape the new one joins it; the first two shapes decide whether a compound is
// used at all, so they take the full rebuild, which is cheap for them.
void BodyCore::addToCollision( ShapeImpl &shape ) {
	// Adding a fourth shape finds three children in the compound, 3 + 1 == 4, and appends. A
	// second shape takes the rebuild, because the first may be in use directly and not be in the
	// compound.
	const bool compoundHoldsTheOthers =
		shapes.size() > 2 && body->getCollisionShape() == &compound && size_t( compound.getNumChildShapes() ) + 1 == shapes.size();
	if ( !compoundHoldsTheOthers ) {
		rebuildCollision();
		return;
	}
	compound.addChildShape( toBt( cmass.getInverse() * shape.localPose ), shape.collision );
	if ( !scene || frozen )
		return;
	// The kind of shape is unchanged, so Bullet needs no reinsertion: its compound pairs see the
	// compound's revision change and the bounds are brought up to date here.
	scene->world().updateSingleAabb( body.get() );
	if ( isDynamicSimulated() )
		body->activate( true );
}

void BodyCore::applyMass() {
	if ( isStatic )
		return;
	// Bullet also stores gravity multiplied by the mass, so the acceleration is saved here and set
	// again once the new mass is in place.
	const btVector3 gravity = body->getGravity();
	if ( kinematic ) {
		// Bullet's kinematic recipe: no mass, moved by us, never deactivated.
		body->setMassProps( 0, btVector3( 0, 0, 0 ) );
		body->setCollisionFlags( body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT );
		body->forceActivationState( DISABLE_DEACTIVATION );
	} else {
		// setMassProps marks a body of mass 0 as static, so the flags can be cleared only after
		// this call.
		body->setMassProps( mass, toBt( inertia ) );
		// Mass 0 means infinite mass, but the body stays dynamic.
		body->setCollisionFlags(
			body->getCollisionFlags() & ~( btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT ) );
	}
	body->setGravity( gravity );
	body->updateInertiaTensor();
}

void BodyCore::setKinematic( bool value ) {
	if ( isStatic || value == kinematic )
		return;
	// Has to come before the flag changes: globalPose reads Bullet for a dynamic body and the
	// stored pose for a kinematic one. Read later, a body turned kinematic would jump back to an
	// old stored pose.
	pose = globalPose();
	kinematic = value;
	body->setLinearVelocity( btVector3( 0, 0, 0 ) );
	body->setAngularVelocity( btVector3( 0, 0, 0 ) );
	if ( !value ) {
		if ( hasTarget && scene )
			scene->cancelTarget( *this );
		hasTarget = false;
		applyMass();
		// Forced, because Bullet ignores an ordinary state change while DISABLE_DEACTIVATION is
		// set, as it is on a kinematic body.
		body->forceActivationState( ACTIVE_TAG );
		body->setDeactivationTime( 0 );
	} else {
		applyMass();
	}
	// Bullet sorts a body into its collision groups when it is added, from the static and
	// kinematic flags, so the changed flags take effect through a new insertion.
	reinsert();
}

void BodyCore::reinsert() {
	if ( !scene || frozen )
		return;
	btDiscreteDynamicsWorld &world = scene->world();
	// Removal also throws away the cached pairs and contacts, which were made for the old shape or
	// flags. The body is woken afterwards so that it finds its contacts anew.
	world.removeRigidBody( body.get() );
	world.addRigidBody( body.get() );
	if ( isDynamicSimulated() )
		body->activate( true );
}

void BodyCore::setCMassLocalPose( const PxTransform &newMass ) {
	// Read before cmass changes, since globalPose uses the old value. The actor stays put and the
	// body moves: an actor at (0,4,0) given cmass (0,1,0) has its Bullet body at (0,5,0). The
	// shapes are then placed again around the new centre.
	const PxTransform actor = globalPose();
	cmass = newMass.getNormalized();
	const btTransform t = toBt( actor * cmass );
	body->setWorldTransform( t );
	body->setInterpolationWorldTransform( t );
	rebuildCollision();
}

PxFilterObjectAttributes BodyCore::filterAttributes() const {
	if ( isStatic )
		return PxFilterObjectType::eRIGID_STATIC;
	return PxFilterObjectType::eRIGID_DYNAMIC | ( kinematic ? PxU32( PxFilterObjectFlag::eKINEMATIC ) : 0u );
}

bool BodyCore::hasTriangleMesh() const {
	for ( const ShapeImpl *s : shapes )
		if ( s->geometry.type == PxGeometryType::eTRIANGLEMESH )
			return true;
	return false;
}

// A cast across to the sibling base ActorBase; null for an actor that does not derive from it.
BodyCore *coreOf( PxActor &actor ) {
	auto *base = dynamic_cast<ActorBase *>( &actor );
	return base ? &base->core() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// What static and dynamic actors share.
template <class Base>
class RigidActorImpl : public Base, public ActorBase {
public:
	// The core gets a reference to an object still under construction and merely stores it; it
	// must not call the actor from its constructor.
	RigidActorImpl( PhysicsImpl &physics, const PxTransform &pose, bool isStatic ) : mCore( physics, *this, pose, isStatic ) {}

	BodyCore &core() override { return mCore; }
	// The physics object forgets the actor while it is still whole. Deleting it then runs the
	// core's destructor, which leaves the scene and frees the shapes.
	void release() override {
		mCore.physics.forget( static_cast<PxActor *>( this ) );
		delete this;
	}
	PxScene *getScene() const override { return mCore.scene; }
	PxRigidActor *isRigidActor() override { return this; }

	PxShape *createShape( const PxGeometry &geometry, PxMaterial *const *materials, PxU32 count, const PxTransform &localPose ) override {
		return mCore.createShape( geometry, materials, count, localPose );
	}
	using PxRigidActor::createShape;
	// The pattern of the public methods: check arguments, take the core's lock, then call the
	// core, whose pose and mass functions do no locking themselves.
	PxTransform getGlobalPose() const override {
		auto held = mCore.lock();
		return mCore.globalPose();
	}
	void setGlobalPose( const PxTransform &pose, bool autowake ) override {
		if ( !usablePose( pose ) ) {
			PXL_REPORT( eINVALID_PARAMETER, "PxRigidActor::setGlobalPose: the pose is not a valid transform" );
			return;
		}
		auto held = mCore.lock();
		mCore.setGlobalPose( pose, autowake );
	}
	PxU32 getNbShapes() const override {
		auto held = mCore.lock();
		return PxU32( mCore.shapes.size() );
	}
	// Pages through the list: with 5 shapes, a start index of 4 and room for 2, one pointer is
	// written and 1 returned. A null buffer or a start past the end gives 0.
	PxU32 getShapes( PxShape **buffer, PxU32 bufferSize, PxU32 startIndex ) const override {
		auto held = mCore.lock();
		PxU32 n = 0;
		for ( size_t i = startIndex; i < mCore.shapes.size() && n < bufferSize && buffer; ++i )
			buffer[n++] = mCore.shapes[i];
		return n;
	}

protected:
	~RigidActorImpl() override {}
	BodyCore mCore;
};

class RigidStaticImpl final : public RigidActorImpl<PxRigidStatic> {
public:
	RigidStaticImpl( PhysicsImpl &physics, const PxTransform &pose ) : RigidActorImpl( physics, pose, true ) {}
	PxActorType::Enum getType() const override { return PxActorType::eRIGID_STATIC; }
	PxRigidBody *isRigidBody() override { return nullptr; }
	PxRigidDynamic *isRigidDynamic() override { return nullptr; }
	PxRigidStatic *isRigidStatic() override { return this; }
};

class RigidDynamicImpl final : public RigidActorImpl<PxRigidDynamic> {
public:
	RigidDynamicImpl( PhysicsImpl &physics, const PxTransform &pose ) : RigidActorImpl( physics, pose, false ) {}
	PxActorType::Enum getType() const override { return PxActorType::eRIGID_DYNAMIC; }
	PxRigidBody *isRigidBody() override { return this; }
	PxRigidDynamic *isRigidDynamic() override { return this; }
	PxRigidStatic *isRigidStatic() override { return nullptr; }

	void setCMassLocalPose( const PxTransform &pose ) override {
		if ( !usablePose( pose ) ) {
			PXL_REPORT( eINVALID_PARAMETER, "PxRigidBody::setCMassLocalPose: the pose is not a valid transform" );
			return;
		}
		auto held = mCore.lock();
		mCore.setCMassLocalPose( pose );
	}
	PxTransform getCMassLocalPose() const override {
		auto held = mCore.lock();
		return mCore.cmass;
	}
	void setMass( PxReal mass ) override {
		// Written as a negated comparison so that NaN is refused too. 0 passes and stands for
		// infinite mass, see applyMass.
		if ( !( mass >= 0 ) || !std::isfinite( mass ) ) {
			PXL_REPORT( eINVALID_PARAMETER, "PxRigidBody::setMass: the mass must be finite and >= 0 (got %g)", double( mass ) );
			return;
		}
		auto held = mCore.lock();
		mCore.mass = mass;
		mCore.applyMass();
	}
	PxReal getMass() const override {
		auto held = mCore.lock();
		return mCore.mass;
	}
	void setMassSpaceInertiaTensor( const PxVec3 &m ) override {
		// A component of 0 is accepted: Bullet gives it an inverse of 0, so the body cannot be
		// turned about that axis by torque.
		if ( !m.isFinite() || m.x < 0 || m.y < 0 || m.z < 0 ) {
			PXL_REPORT( eINVALID_PARAMETER, "PxRigidBody::setMassSpaceInertiaTensor: components must be finite and >= 0" );
			return;
		}
		auto held = mCore.lock();
		mCore.inertia = m;
		mCore.applyMass();
	}
	PxVec3 getMassSpaceInertiaTensor() const override {
		auto held = mCore.lock();
		return mCore.inertia;
	}
	PxVec3 getLinearVelocity() const override {
		auto held = mCore.lock();
		return toPx( mCore.body->getLinearVelocity() );
	}
	void setLinearVelocity( const PxVec3 &v, bool autowake ) override { setVelocity( v, autowake, true ); }
	PxVec3 getAngularVelocity() const override {
		auto held = mCore.lock();
		return toPx( mCore.body->getAngularVelocity() );
	}
	void setAngularVelocity( const PxVec3 &v, bool autowake ) override { setVelocity( v, autowake, false ); }

	void setKinematicTarget( const PxTransform &target ) override {
		if ( !usablePose( target ) ) {
			PXL_REPORT( eINVALID_PARAMETER, "PxRigidDynamic::setKinematicTarget: the target is not a valid transform" );
			return;
		}
		auto held = mCore.lock();
		if ( !mCore.kinematic ) {
			PXL_REPORT( eINVALID_OPERATION, "PxRigidDynamic::setKinematicTarget: the body is not kinematic" );
			return;
		}
		if ( !mCore.scene ) {
			// Nothing steps a body outside a scene: it is simply placed.
			mCore.setGlobalPose( target, false );
			return;
		}
		mCore.target = target;
		// The scene is told once. Further calls before the target is consumed just replace the
		// stored pose, so the last one wins.
		if ( !mCore.hasTarget ) {
			mCore.hasTarget = true;
			mCore.scene->requestTarget( mCore );
		}
	}
	bool getKinematicTarget( PxTransform &target ) const override {
		auto held = mCore.lock();
		if ( !mCore.hasTarget )
			return false;
		target = mCore.target;
		return true;
	}
	// The kinematic flag is the one acted on; others are ignored without a report.
	void setRigidDynamicFlag( PxRigidDynamicFlag::Enum flag, bool value ) override {
		if ( flag != PxRigidDynamicFlag::eKINEMATIC )
			return;
		auto held = mCore.lock();
		if ( !value && mCore.kinematic && mCore.hasTriangleMesh() ) {
			PXL_REPORT( eINVALID_OPERATION, "PxRigidDynamic::setRigidDynamicFlag: a body with triangle-mesh shapes must stay kinematic" );
			return;
		}
		mCore.setKinematic( value );
	}
	// Sets the whole flag set, so a set without eKINEMATIC turns a kinematic body dynamic, subject
	// to the same triangle-mesh check.
	void setRigidDynamicFlags( PxRigidDynamicFlags flags ) override {
		setRigidDynamicFlag( PxRigidDynamicFlag::eKINEMATIC, flags.isSet( PxRigidDynamicFlag::eKINEMATIC ) );
	}
	PxRigidDynamicFlags getRigidDynamicFlags() const override {
		auto held = mCore.lock();
		return mCore.kinematic ? PxRigidDynamicFlags( PxRigidDynamicFlag::eKINEMATIC ) : PxRigidDynamicFlags();
	}
	bool isSleeping() const override {
		auto held = mCore.lock();
		return mCore.body->getActivationState() == ISLAND_SLEEPING;
	}
	void wakeUp() override {
		auto held = mCore.lock();
		if ( mCore.isDynamicSimulated() )
			mCore.body->activate( true );
	}
	void putToSleep() override {
		auto held = mCore.lock();
		if ( !mCore.isDynamicSimulated() )
			return;
		// The velocities are cleared so that the body does not resume its old motion when
		// something wakes it.
		mCore.body->setLinearVelocity( btVector3( 0, 0, 0 ) );
		mCore.body->setAngularVelocity( btVector3( 0, 0, 0 ) );
		mCore.body->setActivationState( ISLAND_SLEEPING );
	}

private:
	void setVelocity( const PxVec3 &v, bool autowake, bool linear ) {
		if ( !v.isFinite() ) {
			PXL_REPORT( eINVALID_PARAMETER, "PxRigidBody::set%sVelocity: the velocity is not finite", linear ? "Linear" : "Angular" );
			return;
		}
		auto held = mCore.lock();
		if ( linear )
			mCore.body->setLinearVelocity( toBt( v ) );
		else
			mCore.body->setAngularVelocity( toBt( v ) );
		// A zero velocity does not wake the body, so stopping one that already sleeps leaves it
		// asleep.
		if ( autowake && mCore.isDynamicSimulated() && !v.isZero() )
			mCore.body->activate( true );
	}
};

// The caller owns the result of both factories and gives it up through release(). The pose is
// taken unchecked.
PxRigidDynamic *makeRigidDynamic( PhysicsImpl &physics, const PxTransform &pose ) {
	return new RigidDynamicImpl( physics, pose );
}
PxRigidStatic *makeRigidStatic( PhysicsImpl &physics, const PxTransform &pose ) {
	return new RigidStaticImpl( physics, pose );
}

} // namespace internal
} // namespace physx
