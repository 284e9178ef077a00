// Convex and triangle-mesh models: cooking from plain arrays, and bodies whose models name a
// geometry object in their tree, read through the back end's mesh reader.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "engine_geometry/geometry_test_util.h"
#include "physics/physics_test_util.h"
#include "physics/vphysxmeshcooker.h"

namespace VPhysX::Test {
namespace {

using physx::PxVec3;

// A unit cube around the origin.
const float CubePositions[] = { -0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, -0.5f, 0.5f, 0.5f,
	-0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0.5f };
const uint32_t CubeTriangles[] = { 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4,
	7 };
// A floor of 40 x 40 at z = 0.
const float FloorPositions[] = { -20, -20, 0, 20, -20, 0, 20, 20, 0, -20, 20, 0 };
const uint32_t FloorTriangles[] = { 0, 1, 2, 0, 2, 3 };

VPhysXMeshData Mesh( const float *positions, uint32_t vertices, const uint32_t *triangles, uint32_t count ) {
	VPhysXMeshData mesh;
	mesh.positions = positions;
	mesh.vertexCount = vertices;
	mesh.triangles = triangles;
	mesh.triangleCount = count;
	return mesh;
}

class Meshes : public WorldFixture {
protected:
	// A geometry object under the parent (the map root unless given) whose mesh has the given
	// positions (3 a vertex) and triangles (3 indices each; none for an expanded mesh).
	VStrongRef<VGeometryObj> Geometry(
		const char *name, std::vector<float> p, std::vector<uint32_t> t, VStrongRef<VBasicObj> parent = {} ) {
		if ( !parent.IsValid() ) {
			parent = VStrongRef<VBasicObj>( map );
		}
		const VStrongRef<VGeometryObj> geometry( parent->CreateChildObj( VString( name ), VGeometryObj::ClassId() ) );
		EXPECT_TRUE( geometry.IsValid() );
		if ( !p.empty() ) {
			geometry->SetVertices( p.size() / 3, GeometryTest::MakeArray( p ) );
		}
		if ( !t.empty() ) {
			EXPECT_TRUE( geometry->SetTriangles( t.size() / 3, GeometryTest::MakeArray( t ) ) );
		}
		return geometry;
	}
	VStrongRef<VGeometryObj> Cube( VStrongRef<VBasicObj> parent = {} ) {
		return Geometry( "Cube", { std::begin( CubePositions ), std::end( CubePositions ) },
			{ std::begin( CubeTriangles ), std::end( CubeTriangles ) }, std::move( parent ) );
	}
	static VPhysicsModel MeshModel( uint32_t type, std::initializer_list<const char *> paths ) {
		VPhysicsModel model = Model( type );
		model.skinWidth = 0.01f;
		for ( const char *path : paths ) {
			model.meshes.PushBack( VString( path ) );
		}
		return model;
	}
};

TEST_F( Meshes, TheCookerMakesShapesFromPlainArrays ) {
	physx::PxPhysics &physics = *backEnd->GetPhysics();
	VPhysXMeshCooker cooker( physics, *backEnd->GetCooking() );
	physx::PxMaterial *material = physics.createMaterial( 0.5f, 0.5f, 0 );
	physx::PxRigidStatic *actor = physics.createRigidStatic( physx::PxTransform() );
	const physx::PxTransform localPose( PxVec3( 0, 0, 1 ) );

	physx::PxShape *convex = cooker.AddConvexShape( *actor, *material, localPose, Mesh( CubePositions, 8, CubeTriangles, 12 ), 0.02f );
	ASSERT_NE( convex, nullptr );
	physx::PxConvexMeshGeometry hull;
	ASSERT_TRUE( convex->getConvexMeshGeometry( hull ) );
	EXPECT_EQ( hull.convexMesh->getNbVertices(), 8u );
	EXPECT_EQ( hull.convexMesh->getSkinWidth(), 0.02f );
	EXPECT_EQ( hull.convexMesh->getReferenceCount(), 1u ) << "only the shape holds it";
	EXPECT_TRUE( hull.scale.isIdentity() );
	EXPECT_EQ( convex->getLocalPose().p, PxVec3( 0, 0, 1 ) );

	physx::PxShape *floor = cooker.AddTriangleMeshShape( *actor, *material, localPose, Mesh( FloorPositions, 4, FloorTriangles, 2 ) );
	ASSERT_NE( floor, nullptr );
	physx::PxTriangleMeshGeometry triangles;
	ASSERT_TRUE( floor->getTriangleMeshGeometry( triangles ) );
	EXPECT_EQ( triangles.triangleMesh->getNbTriangles(), 2u );
	EXPECT_EQ( triangles.triangleMesh->getNbVertices(), 4u );
	EXPECT_EQ( backEnd->GetCooking()->getParams().skinWidth, 0.025f );

	// bad input cooks nothing
	const uint32_t outOfRange[] = { 0, 1, 9 };
	EXPECT_EQ( cooker.AddTriangleMeshShape( *actor, *material, localPose, Mesh( FloorPositions, 4, outOfRange, 1 ) ), nullptr );
	EXPECT_EQ( cooker.AddConvexShape( *actor, *material, localPose, Mesh( nullptr, 0, nullptr, 0 ), 0.02f ), nullptr );
	EXPECT_EQ( actor->getNbShapes(), 2u );
	actor->release();
	material->release();
	EXPECT_EQ( physics.getNbConvexMeshes(), 0u );
	EXPECT_EQ( physics.getNbTriangleMeshes(), 0u );
	lines.Take();
}

TEST_F( Meshes, AConvexCubeRestsOnTheGround ) {
	map->SetPhysicsGravity( VVector3nrf( 0, 0, -9.81f ) );
	Cube();
	const VStrongRef<VBasicObj> mapRoot( map );
	WorldFixture::Body( mapRoot, "Ground", PhysicsType_Static, { Model( PHYM_BOX, VVector3nrf( 20, 20, 1 ) ) }, At( 0, 0, -0.5f ) );
	const VStrongRef<VTransformObj> cube =
		WorldFixture::Body( mapRoot, "Falling", PhysicsType_Dynamic, { MeshModel( PHYM_CONVEX, { "Scene Root/Cube" } ) }, At( 0, 0, 2 ) );
	Deliver();
	ASSERT_EQ( ActorOf( cube )->getNbShapes(), 1u );
	EXPECT_FLOAT_EQ( ActorOf( cube )->isRigidBody()->getMass(), 1.0f ) << "density 1 x a unit cube";
	for ( int i = 0; i < 180; ++i ) {
		Frame();
	}
	EXPECT_NEAR( Position( cube ).z, 0.5f, 0.01f );
	EXPECT_TRUE( lines.Complaints() == 0 );
}

TEST_F( Meshes, ATriangleMeshGroundStopsAFallingBox ) {
	map->SetPhysicsGravity( VVector3nrf( 0, 0, -9.81f ) );
	Geometry( "Floor", { std::begin( FloorPositions ), std::end( FloorPositions ) },
		{ std::begin( FloorTriangles ), std::end( FloorTriangles ) } );
	const VStrongRef<VBasicObj> mapRoot( map );
	const VStrongRef<VTransformObj> ground = WorldFixture::Body(
		mapRoot, "Ground", PhysicsType_Static, { MeshModel( PHYM_TRIANGLEMESH, { "Scene Root/Floor" } ) }, At( 0, 0, 0 ) );
	const VStrongRef<VTransformObj> box = WorldFixture::Body( mapRoot, "Box", PhysicsType_Dynamic, { Model( PHYM_BOX ) }, At( 0, 0, 2 ) );
	Deliver();
	ASSERT_EQ( ActorOf( ground )->getNbShapes(), 1u );
	for ( int i = 0; i < 180; ++i ) {
		Frame();
	}
	EXPECT_NEAR( Position( box ).z, 0.5f, 0.03f );
	EXPECT_TRUE( lines.Complaints() == 0 );
}

// Paths that name nothing, an object that is no geometry object, or a geometry object without a
// mesh are skipped without a word; each path that names a mesh makes a shape of its own, an
// expanded mesh as well as an indexed one.
TEST_F( Meshes, PathsWithoutAMeshMakeNoShape ) {
	Cube();
	Geometry( "Empty", {}, {} );
	Geometry( "Points", { 0, 0, 0, 1, 0, 0 }, {} );
	std::vector<float> expanded;
	for ( const uint32_t index : CubeTriangles ) {
		expanded.insert( expanded.end(), CubePositions + index * 3, CubePositions + index * 3 + 3 );
	}
	Geometry( "Expanded", expanded, {} );
	const VStrongRef<VBasicObj> mapRoot( map );
	mapRoot->CreateChildObj( VString( "Plain" ), VBasicObj::ClassId() );
	WorldFixture::Body( mapRoot, "Holder", PhysicsType_None, { MeshModel( PHYM_CONVEX, { "Scene Root/Cube" } ) }, At( 0, 0, 0 ) );
	Deliver();
	lines.Take();

	const VStrongRef<VTransformObj> body = WorldFixture::Body( mapRoot, "Body", PhysicsType_Kinematic,
		{ MeshModel( PHYM_CONVEX, { "Scene Root/Missing", "Scene Root/Plain", "Scene Root/Holder", "Scene Root/Empty", "Scene Root/Points",
									  "Scene Root/Cube", "Scene Root/Cube", "Cube", "Scene Root/Expanded" } ),
			MeshModel( PHYM_TRIANGLEMESH, { "Scene Root/Empty", "Scene Root/Holder", "Scene Root/Expanded" } ) },
		At( 0, 0, 0 ) );
	Deliver();
	const VStrongRef<VTransformObj> empty = WorldFixture::Body(
		mapRoot, "OnlyEmpty", PhysicsType_Dynamic, { MeshModel( PHYM_CONVEX, { "Scene Root/Empty" } ) }, At( 0, 0, 5 ) );
	Deliver();
	for ( int i = 0; i < 3; ++i ) {
		Frame();
	}
	ASSERT_NE( ActorOf( body ), nullptr );
	EXPECT_EQ( ActorOf( body )->getNbShapes(), 4u ) << "the cube twice and the expanded cube as a hull and as a mesh";
	std::vector<physx::PxShape *> shapes( 4 );
	ASSERT_EQ( ActorOf( body )->getShapes( shapes.data(), 4 ), 4u );
	physx::PxConvexMeshGeometry hull;
	ASSERT_TRUE( shapes[2]->getConvexMeshGeometry( hull ) );
	EXPECT_EQ( hull.convexMesh->getNbVertices(), 8u ) << "the hull of the expanded cube";
	physx::PxTriangleMeshGeometry surface;
	ASSERT_TRUE( shapes[3]->getTriangleMeshGeometry( surface ) );
	EXPECT_EQ( surface.triangleMesh->getNbTriangles(), 12u );
	ASSERT_NE( ActorOf( empty ), nullptr );
	EXPECT_EQ( ActorOf( empty )->getNbShapes(), 0u );
	EXPECT_TRUE( lines.Take().empty() );
}

// The reader copies exactly the counted part of the mesh's arrays.
TEST_F( Meshes, TheReaderCopiesTheCountedMesh ) {
	std::vector<float> p;
	std::vector<uint32_t> t;
	EXPECT_FALSE( ReadGeometryMesh( VStrongRef<VBasicObj>(), p, t ) );
	EXPECT_FALSE( ReadGeometryMesh( VStrongRef<VBasicObj>( map ), p, t ) ) << "not a geometry object";

	const VStrongRef<VGeometryObj> cube = Cube();
	p.assign( 5, 1.0f );
	ASSERT_TRUE( ReadGeometryMesh( VStrongRef<VBasicObj>( cube ), p, t ) );
	EXPECT_EQ( p, std::vector<float>( std::begin( CubePositions ), std::end( CubePositions ) ) );
	EXPECT_EQ( t, std::vector<uint32_t>( std::begin( CubeTriangles ), std::end( CubeTriangles ) ) );

	// the arrays may be longer than the counts say
	const VStrongRef<VGeometryObj> longer = Geometry( "Longer", {}, {} );
	longer->SetVertices( 3, GeometryTest::MakeArray<float>( { 0, 0, 0, 1, 0, 0, 0, 1, 0, 9, 9, 9 } ) );
	ASSERT_TRUE( longer->SetTriangles( 1, GeometryTest::MakeArray<uint32_t>( { 2, 1, 0, 0, 1, 2 } ) ) );
	ASSERT_TRUE( ReadGeometryMesh( VStrongRef<VBasicObj>( longer ), p, t ) );
	EXPECT_EQ( p, std::vector<float>( { 0, 0, 0, 1, 0, 0, 0, 1, 0 } ) );
	EXPECT_EQ( t, std::vector<uint32_t>( { 2, 1, 0 } ) );

	// an expanded mesh: whole triangles of consecutive vertices, a partial one dropped
	const VStrongRef<VGeometryObj> expanded = Geometry( "Expanded", { 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0, 2, 2, 0, 5, 5, 5 }, {} );
	ASSERT_TRUE( ReadGeometryMesh( VStrongRef<VBasicObj>( expanded ), p, t ) );
	EXPECT_EQ( p.size(), 21u );
	EXPECT_EQ( t, std::vector<uint32_t>( { 0, 1, 2, 3, 4, 5 } ) );

	// fewer vertices than a triangle, and none at all
	for ( const VStrongRef<VGeometryObj> &object : { Geometry( "Two", { 0, 0, 0, 1, 0, 0 }, {} ), Geometry( "None", {}, {} ) } ) {
		EXPECT_FALSE( ReadGeometryMesh( VStrongRef<VBasicObj>( object ), p, t ) );
		EXPECT_TRUE( p.empty() && t.empty() );
	}

	EXPECT_TRUE( lines.Take().empty() );
}

// A frame holds the map's lock and its objects' while it exchanges poses, and takes the SDK lock
// for each body it syncs; resolving a mesh path takes the locks of the objects along the path.
// A body rebuilt (or joining its scene) on a worker therefore resolves its paths before it
// takes the SDK lock, or the two threads wait on each other for good. The cube's owner is a
// kinematic body, whose exchange takes the SDK lock every frame under the locks of the map and
// of the owner. A deadlock cannot end the case, so a watchdog ends the program instead.
TEST_F( Meshes, BodiesRebuiltOnAWorkerWhileFramesRunNeverDeadlock ) {
	const VStrongRef<VBasicObj> mapRoot( map );
	const VStrongRef<VTransformObj> holder =
		WorldFixture::Body( mapRoot, "Holder", PhysicsType_Kinematic, { Model( PHYM_BOX ) }, At( 0, 0, 0 ) );
	Cube( VStrongRef<VBasicObj>( holder ) );
	// cooking between the paths leaves the frame time to take the owner's lock in between
	const char *const path = "Scene Root/Holder/Cube";
	const VStrongRef<VTransformObj> meshBody = WorldFixture::Body( VStrongRef<VBasicObj>( holder ), "Mesh", PhysicsType_Kinematic,
		{ MeshModel( PHYM_CONVEX, { path, path, path } ), MeshModel( PHYM_TRIANGLEMESH, { path, path } ) }, At( 0, 0, 3 ) );
	Deliver();
	ASSERT_EQ( ActorOf( meshBody )->getNbShapes(), 5u );

	std::mutex watchLock;
	std::condition_variable watchWake;
	bool finished = false;
	std::thread watchdog( [&] {
		std::unique_lock<std::mutex> hold( watchLock );
		if ( !watchWake.wait_for( hold, std::chrono::seconds( 120 ), [&] { return finished; } ) ) {
			std::fprintf( stderr, "a mesh body's rebuild and the frames still wait on each other after 120 s: deadlock\n" );
			std::fflush( stderr );
			std::_Exit( 1 );
		}
	} );
	constexpr int kRounds = 150;
	std::atomic<int> roundsDone{ 0 };
	int rebuiltWithoutShapes = 0;
	std::thread worker( [&] {
		const VStrongRef<VPhysXObj> body = BodyOf( meshBody );
		for ( int round = 0; round < kRounds; ++round ) {
			// rebuilt in place while in the scene, then taken out, rebuilt and added again
			meshBody->SetPhysicsType( round % 2 == 0 ? PhysicsType_Static : PhysicsType_Kinematic );
			{
				VMutexLock hold( backEnd->GetSdk()->GetLock() );
				physx::PxRigidActor *rebuilt = body->GetActor();
				rebuiltWithoutShapes += rebuilt == nullptr || rebuilt->getScene() == nullptr || rebuilt->getNbShapes() != 5;
			}
			body->RemoveFromScene();
			body->Create( meshBody.Get(), meshBody.Get() );
			body->AddToScene( meshBody.Get(), meshBody.Get(), map.Get() );
			roundsDone.fetch_add( 1, std::memory_order_release );
		}
	} );
	while ( roundsDone.load( std::memory_order_acquire ) < kRounds ) {
		Frame();
	}
	worker.join();
	{
		std::lock_guard<std::mutex> hold( watchLock );
		finished = true;
	}
	watchWake.notify_one();
	watchdog.join();
	EXPECT_EQ( rebuiltWithoutShapes, 0 ) << "a rebuild in the scene keeps every mesh shape";
	physx::PxRigidActor *actor = ActorOf( meshBody );
	ASSERT_NE( actor, nullptr );
	EXPECT_EQ( actor->getScene(), SceneOf( map ) );
	EXPECT_EQ( actor->getNbShapes(), 5u ) << "every path resolved on the last join";
	EXPECT_EQ( lines.Complaints(), 0u );
}

TEST_F( Meshes, WithoutCookingMeshModelsMakeNoShapes ) {
	map.Release();
	world.Release();
	backEnd.Release();
	VPhysXSdkCalls calls = VPhysXSdkCalls::Layer();
	calls.createCooking = []( physx::PxU32, physx::PxFoundation &, const physx::PxCookingParams & ) -> physx::PxCooking * {
		return nullptr;
	};
	backEnd.Reset( new VPhysXInterface( calls ) );
	world.Reset( new VWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>( backEnd ) ) );
	map = NewMap( "/data/Maps/Test.vmap" );
	Cube();
	const VStrongRef<VTransformObj> body = WorldFixture::Body( VStrongRef<VBasicObj>( map ), "Body", PhysicsType_Kinematic,
		{ MeshModel( PHYM_CONVEX, { "Scene Root/Cube" } ), MeshModel( PHYM_TRIANGLEMESH, { "Scene Root/Cube" } ), Model( PHYM_SPHERE ) },
		At( 0, 0, 0 ) );
	Deliver();
	EXPECT_EQ( ActorOf( body )->getNbShapes(), 1u ) << "the sphere only";
}

} // namespace
} // namespace VPhysX::Test
