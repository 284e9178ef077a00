#include "physics/vphysxobj.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/physics/vphysicsobj.h"
#include "engine/physics/vphysicsscene.h"
#include "engine/scene/vtransformobj.h"
#include "physics/vphysxlog.h"
#include "physics/vphysxmeshcooker.h"
#include "physics/vphysxpose.h"
#include "physics/vphysxscene.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/maths/vmathquaternion.h"

namespace VPhysX {

using namespace physx;

namespace {

const char *const PhysxObjSource = "physics_obj";

bool HasMass( uint32_t kind ) {
	return kind == VGE::PhysicsType_Kinematic || kind == VGE::PhysicsType_Dynamic;
}

// The SDK's capsule lies along its X axis around its origin: moved by its half height so that
// its core runs from 0 along X, then turned a quarter about Y so that the core runs along the
// model's Z axis.
VGE::VMatrixT4nrf CapsuleMatrix( float halfHeight, const VGE::VMatrixT4nrf &localMatrix ) {
	VGE::VMatrixT4nrf shift;
	shift.Translate( VGE::VVector3nrf( halfHeight, 0.0f, 0.0f ) );
	const float angle = 0.7853982f;
	const VGE::VQuaternionnrf turn = VGE::VQuaternionnrf( 0.0f, std::sin( angle ), 0.0f, std::cos( angle ) ).Normalized();
	return MultiplyMatrices( MultiplyMatrices( shift, turn.ToMatrix() ), localMatrix );
}

// Past these bounds a body is no longer one the simulation keeps finite: a sphere of radius
// 1e38 has an infinite volume, and its contacts turn an untouched neighbour's pose to NaN within
// a second; a speed or a mass of 1e38 does the same through the solver. They lie far beyond any
// scene the engine's units describe (a map unit is a centimetre: 10 km, 1,000,000 t).
constexpr float LargestSize = 1.0e6f; // a model's extent or offset, in map units
constexpr float LargestMass = 1.0e9f;
constexpr float LargestDensity = 1.0e5f; // mass per cubic map unit
constexpr float LargestSpeed = 1.0e6f;	 // map units, or radians, a second

bool Within( float value, float bound ) {
	return std::fabs( value ) <= bound; // false for NaN
}

bool Within( const VGE::VVector3nrf &value, float bound ) {
	return Within( value.x, bound ) && Within( value.y, bound ) && Within( value.z, bound );
}

// The first value the body would be built from that no simulation survives, or null. Only the
// values its type uses count: a static body's mass and velocities are never read.
const char16_t *AbsurdValue( uint32_t type, float mass, float density, const VGE::VVector3nrf &linear, const VGE::VVector3nrf &angular,
	const std::vector<VGE::VPhysicsModel> &models ) {
	if ( HasMass( type ) ) {
		if ( !Within( mass, LargestMass ) ) {
			return u"mass";
		}
		// a density of 0 or less (or NaN) is not used: the body keeps its mass
		if ( density > LargestDensity ) {
			return u"density (volume)";
		}
	}
	if ( type == VGE::PhysicsType_Dynamic && !( Within( linear, LargestSpeed ) && Within( angular, LargestSpeed ) ) ) {
		return u"velocity";
	}
	if ( type == VGE::PhysicsType_None ) {
		return nullptr;
	}
	for ( const VGE::VPhysicsModel &model : models ) {
		const bool sized = model.type == VGE::PHYM_SPHERE || model.type == VGE::PHYM_BOX || model.type == VGE::PHYM_CAPSULE;
		if ( sized && !Within( model.size, LargestSize ) ) {
			return u"collision model size";
		}
		for ( int i = 0; i < 16; ++i ) {
			if ( !std::isfinite( model.localMatrix[i] ) ) {
				return u"collision model matrix";
			}
		}
		if ( !Within( VGE::VVector3nrf( model.localMatrix[12], model.localMatrix[13], model.localMatrix[14] ), LargestSize ) ) {
			return u"collision model offset";
		}
	}
	return nullptr;
}

} // namespace

// Measured from the start of the class, where its primary base (the interface) lies too. The
// class is not standard-layout (its base has a virtual base), which offsetof only warns about:
// a direct member's offset is fixed all the same.
VPhysXObj::VPhysXObj( const VGE::VStrongRef<VPhysXSdk> &owner ) : sdk( owner ) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
	static_assert( offsetof( VPhysXObj, syncedLocal ) + sizeof( syncedLocal ) <= SyncLineBytes,
		"what Sync reads must lie within the lines the frame asks for ahead" );
#pragma GCC diagnostic pop
}

VPhysXObj::~VPhysXObj() {
	Release();
}

PxRigidActor *VPhysXObj::GetActor() {
	VPhysXSdk::Hold hold( sdk );
	return hold ? actor : nullptr;
}

uint32_t VPhysXObj::GetKind() {
	VPhysXSdk::Hold hold( sdk );
	return kind.load( std::memory_order_relaxed );
}

bool VPhysXObj::AreShapesBuilt() {
	VPhysXSdk::Hold hold( sdk );
	return shapesBuilt;
}

void VPhysXObj::ReleaseActor() {
	if ( actor != nullptr ) {
		VPhysXScene::LeaveScene( *actor );
		actor->release();
		actor = nullptr;
	}
	if ( material != nullptr ) {
		material->release();
		material = nullptr;
	}
	shapesBuilt = false;
}

// With the back end gone the SDK freed the actor and material itself.
void VPhysXObj::Release() {
	VPhysXSdk::Hold hold( sdk );
	if ( hold ) {
		ReleaseActor();
	}
}

// The actor starts at the object's world pose as its tree stands now, cached world matrices
// or not. The object's matrices are read first, then the data under its lock, and only then is
// the SDK lock taken: the frame's order (object, data, SDK). A body rebuilt while its actor was in
// a scene goes back into that scene with its shapes, so an edit of a live map keeps it
// simulating. Those shapes need the meshes the models name, read before either lock: a body
// whose shapes were built is most likely in a scene, and one that turns out to be in a scene
// without them read is built once more after reading them.
// A body whose values no simulation survives gets no actor, and the object is named once, with
// no lock held (its path locks the objects above it; at load it is not in its map yet).
void VPhysXObj::Create( VGE::VTransformObj *object, VGE::VPhysicsObj *physics ) {
	assert( physics != nullptr );
	bool readMeshes = shapesBuilt.load( std::memory_order_relaxed );
	const char16_t *refused = nullptr;
	while ( !Rebuild( object, physics, readMeshes, refused ) ) {
		readMeshes = true;
	}
	// A load rebuilds the body twice (the data's load end, then the object's): one line a value.
	const char16_t *told = toldRefusal.exchange( refused );
	if ( refused != nullptr && refused != told ) {
		const VGE::VStringBuffer path = object != nullptr ? object->GetPath() : VGE::VStringBuffer();
		VPHYSX_LOG( 3, PhysxObjSource, "Body of object %s refused: its %s is out of range.", path.GetData(), refused );
	}
}

bool VPhysXObj::Rebuild( VGE::VTransformObj *object, VGE::VPhysicsObj *physics, bool readMeshes, const char16_t *&refused ) {
	PxTransform newPose;
	VGE::VMatrixT4nrf local;
	VGE::VMatrixT4nrf parent;
	if ( object != nullptr ) {
		newPose = MatrixToPose( CurrentWorldMatrix( *object ) );
		local = object->GetTransformMatrix();
		parent = object->GetParentMatrix();
	}
	ShapeData early;
	if ( readMeshes ) {
		early = ReadShapeData( physics );
		ReadMeshes( object, early );
	}
	VGE::VMutexLock holdData( physics->GetPhysicsLock() );
	ShapeData shapeData = ReadShapeData( physics );
	// the meshes serve only the paths they were read for: an edit in between reads them again
	if ( early.meshesRead && early.meshPaths == shapeData.meshPaths ) {
		shapeData.meshes = std::move( early.meshes );
		shapeData.meshesRead = true;
	}
	const float staticFriction = physics->GetPhysicsStaticFriction();
	const float dynamicFriction = physics->GetPhysicsDynamicFriction();
	const float restitution = physics->GetPhysicsRestitution();
	const uint32_t type = physics->GetPhysicsType();
	const VGE::VVector3nrf linear = physics->GetPhysicsLinearVelocity();
	const VGE::VVector3nrf angular = physics->GetPhysicsAngularVelocity();
	const float mass = physics->GetPhysicsMass();
	refused = AbsurdValue( type, mass, shapeData.volume, linear, angular, shapeData.models );

	VPhysXSdk::Hold hold( sdk );
	if ( !hold ) {
		return true;
	}
	PxScene *previousScene = actor != nullptr ? actor->getScene() : nullptr;
	if ( previousScene != nullptr && shapeData.NeedsMeshes() ) {
		return false;
	}
	ReleaseActor();
	synced = false;
	moved.store( false, std::memory_order_relaxed );
	restsAt.store( 0, std::memory_order_relaxed );
	pose = newPose;
	material = hold.Physics()->createMaterial( staticFriction, dynamicFriction, restitution );
	kind.store( refused != nullptr ? uint32_t( VGE::PhysicsType_None ) : type, std::memory_order_relaxed );
	switch ( refused != nullptr ? uint32_t( VGE::PhysicsType_None ) : type ) {
	case VGE::PhysicsType_Kinematic:
	case VGE::PhysicsType_Dynamic:
		if ( PxRigidDynamic *body = hold.Physics()->createRigidDynamic( pose ) ) {
			body->setRigidDynamicFlag( PxRigidDynamicFlag::eKINEMATIC, type == VGE::PhysicsType_Kinematic );
			if ( type == VGE::PhysicsType_Dynamic ) {
				body->setLinearVelocity( PxVec3( linear.x, linear.y, linear.z ), true );
				body->setAngularVelocity( PxVec3( angular.x, angular.y, angular.z ), true );
			}
			body->setMass( mass );
			actor = body;
		}
		break;
	case VGE::PhysicsType_Static:
		actor = hold.Physics()->createRigidStatic( pose );
		break;
	default:
		break;
	}
	if ( actor != nullptr ) {
		actor->userData = this;
	}
	if ( actor != nullptr && previousScene != nullptr ) {
		BuildShapes( hold.Sdk(), shapeData );
		previousScene->addActor( *actor );
	}
	// the object already stands where the new actor is: nothing to write until it moves
	if ( actor != nullptr && object != nullptr ) {
		synced = true;
		syncedPose = actor->getGlobalPose();
		syncedParent = parent;
		syncedLocal = local;
	}
	return true;
}

// An actor already in this scene stays as it is; one in another scene moves here. The models
// are read before the SDK lock is taken, in the frame's order (object, data, SDK), and so are
// the meshes of a body whose shapes are still to be built.
void VPhysXObj::AddToScene( VGE::VTransformObj *object, VGE::VPhysicsObj *physics, VGE::VPhysicsScene *scene ) {
	assert( physics != nullptr );
	bool readMeshes = !shapesBuilt.load( std::memory_order_relaxed );
	for ( ;; ) {
		ShapeData shapeData = ReadShapeData( physics );
		if ( readMeshes ) {
			ReadMeshes( object, shapeData );
		}
		VPhysXSdk::Hold hold( sdk );
		if ( !hold || scene == nullptr ) {
			return;
		}
		const VGE::VStrongRef<VPhysXScene> target( scene->GetSceneImpl() );
		PxScene *sdkScene = target.IsValid() ? target->GetScene() : nullptr;
		if ( sdkScene == nullptr || actor == nullptr ) {
			return;
		}
		if ( !shapesBuilt ) {
			if ( shapeData.NeedsMeshes() ) {
				// a rebuild since the guess above dropped the shapes
				readMeshes = true;
				continue;
			}
			BuildShapes( hold.Sdk(), shapeData );
		}
		PxScene *current = actor->getScene();
		if ( current == sdkScene ) {
			return;
		}
		if ( current != nullptr ) {
			VPhysXScene::LeaveScene( *actor );
		}
		sdkScene->addActor( *actor );
		return;
	}
}

// The scene hands over the pose it already read for its list of moved bodies, so that the
// exchange need not ask the SDK for it again. Steps and exchanges come from the thread that
// updates the map, one after the other.
void VPhysXObj::MarkMoved( const PxTransform &stepped ) {
	movedPose = stepped;
	moved.store( true, std::memory_order_release );
}

void VPhysXObj::RemoveFromScene() {
	VPhysXSdk::Hold hold( sdk );
	if ( !hold || actor == nullptr ) {
		return;
	}
	VPhysXScene::LeaveScene( *actor );
}

// A kinematic body is sent to the object's world pose; a dynamic body's pose becomes the
// object's transform relative to its parent (its scale is lost) whenever it moved. The
// object's matrices are read and written outside the SDK lock. The kind, which only a rebuild
// changes, picks the matrices to read before the lock is taken and is checked again under it,
// so a body at rest costs one hold of the SDK lock a frame and a moving one two.
void VPhysXObj::Sync( VGE::VTransformObj *object ) {
	if ( object == nullptr ) {
		return;
	}
	const uint32_t syncedKind = kind.load( std::memory_order_relaxed );
	if ( syncedKind == VGE::PhysicsType_Kinematic ) {
		const PxTransform target = MatrixToPose( object->GetWorldMatrix() );
		VPhysXSdk::Hold hold( sdk );
		if ( hold && actor != nullptr && kind == VGE::PhysicsType_Kinematic ) {
			if ( PxRigidDynamic *body = actor->isRigidDynamic() ) {
				body->setKinematicTarget( target );
			}
		}
		return;
	}
	if ( syncedKind != VGE::PhysicsType_Dynamic ) {
		return;
	}
	// A body that no step moved, under an object whose world matrix no update recomputed
	// since the exchange found both at rest, has nothing to exchange.
	const uint64_t version = uint64_t( object->GetWorldMatrixVersion() ) + 1;
	if ( !moved.load( std::memory_order_relaxed ) && restsAt.load( std::memory_order_relaxed ) == version ) {
		return;
	}
	// Only the parent's child matrix is read: the frame brought it up to date before the
	// bodies are synced, and updating this object's own matrices would not change it.
	PxTransform simulated;
	bool unchanged = false;
	bool movedByOwner = false;
	const VGE::VMatrixT4nrf parent = object->GetParentMatrix();
	const VGE::VMatrixT4nrf current = object->GetTransformMatrix();
	{
		VPhysXSdk::Hold hold( sdk );
		if ( !hold || actor == nullptr || kind != VGE::PhysicsType_Dynamic ) {
			return;
		}
		// Not moved by a step since the last exchange: the body stands where it was written.
		// Taken under the lock, so that a rebuild, which forgets the steps, is seen whole.
		const bool stepped = moved.exchange( false, std::memory_order_acquire );
		simulated = stepped ? movedPose : synced ? syncedPose : actor->getGlobalPose();
		unchanged = synced && simulated == syncedPose && parent == syncedParent;
		movedByOwner = synced && !( current == syncedLocal );
		// An object placed anew since the last exchange (a typed position, an undo, a tool)
		// takes its body along, and the simulation goes on from there: pulling the body's pose
		// would put the object back where it was.
		if ( movedByOwner ) {
			const PxTransform placed = MatrixToPose( parent == VGE::VMatrixT4nrf() ? current : MultiplyMatrices( current, parent ) );
			if ( !( placed == syncedPose ) ) {
				actor->setGlobalPose( placed );
			}
			syncedPose = actor->getGlobalPose();
			syncedParent = parent;
			syncedLocal = current;
			restsAt.store( 0, std::memory_order_relaxed );
			return;
		}
		restsAt.store( unchanged ? version : 0, std::memory_order_relaxed );
	}
	if ( unchanged ) {
		return;
	}
	VGE::VMatrixT4nrf local = PoseToMatrix( simulated );
	if ( !( parent == VGE::VMatrixT4nrf() ) ) {
		VGE::VMatrixT4nrf parentInverse;
		parent.Inverse( parentInverse );
		local = MultiplyMatrices( local, parentInverse );
	}
	object->SetTransformMatrix( local );
	VPhysXSdk::Hold hold( sdk );
	synced = true;
	syncedPose = simulated;
	syncedParent = parent;
	syncedLocal = local;
}

VPhysXObj::ShapeData VPhysXObj::ReadShapeData( VGE::VPhysicsObj *physics ) {
	ShapeData data;
	VGE::VMutexLock hold( physics->GetPhysicsLock() );
	data.models.reserve( physics->GetPhysicsModelCount() );
	physics->ForEachModel( VGE::VPhysicsObj::ModelVisitor( [&data]( uint64_t, const VGE::VPhysicsModel &model ) {
		data.models.push_back( model );
		if ( model.type == VGE::PHYM_CONVEX || model.type == VGE::PHYM_TRIANGLEMESH ) {
			for ( const VGE::VList<VGE::VString>::Node *node = model.meshes.GetFirst(); node != nullptr; node = node->next ) {
				data.meshPaths.push_back( node->value );
			}
		}
	} ) );
	data.volume = physics->GetPhysicsVolume();
	return data;
}

// Each path is resolved inside the object's complex owner. Paths that name nothing, or nothing
// with a mesh, are marked as not found.
void VPhysXObj::ReadMeshes( VGE::VTransformObj *object, ShapeData &data ) {
	data.meshes.assign( data.meshPaths.size(), MeshArrays() );
	data.meshesRead = true;
	const VGE::VStrongRef<VPhysXSdk> owner = sdk.Lock();
	const VPhysXMeshReader reader = owner.IsValid() ? owner->GetMeshReader() : nullptr;
	if ( object == nullptr || reader == nullptr ) {
		return;
	}
	for ( size_t i = 0; i < data.meshPaths.size(); ++i ) {
		const VGE::VStrongRef<VGE::VBasicObj> found = object->FindInComplexOwner( data.meshPaths[i] );
		MeshArrays &mesh = data.meshes[i];
		mesh.found = found.IsValid() && reader( found, mesh.positions, mesh.triangles );
	}
}

void VPhysXObj::BuildShapes( VPhysXSdk &owner, const ShapeData &data ) {
	shapesBuilt = true;
	size_t nextMesh = 0;
	for ( const VGE::VPhysicsModel &model : data.models ) {
		CreateShape( owner, model, data, nextMesh );
	}
	// A body without a density (the data's volume, 0 unless set) keeps the mass it was given:
	// the SDK refuses a mass from no density with an error.
	if ( HasMass( kind.load( std::memory_order_relaxed ) ) && data.volume > 0.0f ) {
		if ( PxRigidBody *body = actor->isRigidBody() ) {
			PxRigidBodyExt::updateMassAndInertia( *body, data.volume, nullptr );
		}
	}
}

void VPhysXObj::CreateShape( VPhysXSdk &owner, const VGE::VPhysicsModel &model, const ShapeData &data, size_t &nextMesh ) {
	const PxTransform localPose = MatrixToPose( model.localMatrix );
	if ( model.type == VGE::PHYM_CONVEX || model.type == VGE::PHYM_TRIANGLEMESH ) {
		// the model's paths come next in the data's meshes, shapes made or not
		CreateMeshShapes( owner, model, localPose, data, nextMesh );
		return;
	}
	if ( material == nullptr || actor == nullptr ) {
		return;
	}
	switch ( model.type ) {
	case VGE::PHYM_SPHERE:
		actor->createShape( PxSphereGeometry( model.size.x ), *material, localPose );
		break;
	case VGE::PHYM_BOX:
		actor->createShape( PxBoxGeometry( model.size.x * 0.5f, model.size.y * 0.5f, model.size.z * 0.5f ), *material, localPose );
		break;
	case VGE::PHYM_CAPSULE: {
		const float halfHeight = model.size.z * 0.5f;
		actor->createShape(
			PxCapsuleGeometry( model.size.x, halfHeight ), *material, MatrixToPose( CapsuleMatrix( halfHeight, model.localMatrix ) ) );
		break;
	}
	case VGE::PHYM_CUSTOM:
		VPHYSX_LOG( 2, PhysxObjSource, "PHYM_CUSTOM not supported!" );
		break;
	case VGE::PHYM_CONCAVE:
		VPHYSX_LOG( 2, PhysxObjSource, "PHYM_CONCAVE not supported!" );
		break;
	default:
		break;
	}
}

// One cooked mesh per path of the model, from the meshes read for its paths; paths that named
// no mesh, and meshes that do not cook, are skipped.
void VPhysXObj::CreateMeshShapes(
	VPhysXSdk &owner, const VGE::VPhysicsModel &model, const PxTransform &localPose, const ShapeData &data, size_t &nextMesh ) {
	const size_t first = nextMesh;
	nextMesh += model.meshes.GetCount();
	PxCooking *cooking = owner.GetCooking();
	if ( material == nullptr || actor == nullptr || cooking == nullptr ) {
		return;
	}
	VPhysXMeshCooker cooker( *owner.GetPhysics(), *cooking );
	for ( size_t i = first; i < nextMesh && i < data.meshes.size(); ++i ) {
		const MeshArrays &arrays = data.meshes[i];
		if ( !arrays.found ) {
			continue;
		}
		VPhysXMeshData mesh;
		mesh.positions = arrays.positions.data();
		mesh.vertexCount = static_cast<uint32_t>( arrays.positions.size() / 3 );
		mesh.triangles = arrays.triangles.data();
		mesh.triangleCount = static_cast<uint32_t>( arrays.triangles.size() / 3 );
		if ( model.type == VGE::PHYM_CONVEX ) {
			cooker.AddConvexShape( *actor, *material, localPose, mesh, model.skinWidth );
		} else {
			cooker.AddTriangleMeshShape( *actor, *material, localPose, mesh );
		}
	}
}

} // namespace VPhysX
