// Convex and triangle-mesh models: cooking from plain arrays, and bodies whose models name a
// geometry object in their tree, read through the back end's mesh reader.
#include <vector>

#include "physics/physics_test_util.h"
#include "physics/vphysxmeshcooker.h"

namespace VPhysX::Test {
namespace {

using physx::PxVec3;

// A unit cube around the origin.
const float CubePositions[] = { -0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f,
								-0.5f, -0.5f, 0.5f,  0.5f, -0.5f, 0.5f,  0.5f, 0.5f, 0.5f,  -0.5f, 0.5f, 0.5f };
const uint32_t CubeTriangles[] = { 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
								   1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7 };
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

// Stands in for a geometry object: a scene object that holds a mesh.
class MeshHolder : public VBasicObj {
public:
	MeshHolder( VWeakRef<VWorld> world, std::vector<float> positions, std::vector<uint32_t> triangles )
		: VWorld_Keeper( world ), VBasicObj( world ), positions( std::move( positions ) ), triangles( std::move( triangles ) ) {}
	std::vector<float> positions;
	std::vector<uint32_t> triangles;
};

bool ReadHolder( const VStrongRef<VBasicObj> &object, std::vector<float> &positions, std::vector<uint32_t> &triangles ) {
	const VStrongRef<MeshHolder> holder( object );
	if ( !holder.IsValid() ) {
		return false;
	}
	positions = holder->positions;
	triangles = holder->triangles;
	return true;
}

class Meshes : public WorldFixture {
protected:
	void SetUp() override {
		WorldFixture::SetUp();
		backEnd->SetMeshReader( &ReadHolder );
	}
	VStrongRef<VBasicObj> Holder( const char *name, const float *p, size_t pn, const uint32_t *t, size_t tn ) {
		const VStrongRef<VBasicObj> holder( new MeshHolder( VWeakRef<VWorld>( world ), std::vector<float>( p, p + pn ), std::vector<uint32_t>( t, t + tn ) ) );
		holder->SetName( VString( name ) );
		EXPECT_TRUE( VStrongRef<VBasicObj>( map )->AddChildObj( holder ) );
		return holder;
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
	Holder( "Cube", CubePositions, 24, CubeTriangles, 36 );
	const VStrongRef<VBasicObj> mapRoot( map );
	WorldFixture::Body( mapRoot, "Ground", PhysicsType_Static, { Model( PHYM_BOX, VVector3nrf( 20, 20, 1 ) ) }, At( 0, 0, -0.5f ) );
	const VStrongRef<VTransformObj> cube = WorldFixture::Body( mapRoot, "Falling", PhysicsType_Dynamic, { MeshModel( PHYM_CONVEX, { "Scene Root/Cube" } ) }, At( 0, 0, 2 ) );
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
	Holder( "Floor", FloorPositions, 12, FloorTriangles, 6 );
	const VStrongRef<VBasicObj> mapRoot( map );
	const VStrongRef<VTransformObj> ground = WorldFixture::Body( mapRoot, "Ground", PhysicsType_Static, { MeshModel( PHYM_TRIANGLEMESH, { "Scene Root/Floor" } ) }, At( 0, 0, 0 ) );
	const VStrongRef<VTransformObj> box = WorldFixture::Body( mapRoot, "Box", PhysicsType_Dynamic, { Model( PHYM_BOX ) }, At( 0, 0, 2 ) );
	Deliver();
	ASSERT_EQ( ActorOf( ground )->getNbShapes(), 1u );
	for ( int i = 0; i < 180; ++i ) {
		Frame();
	}
	EXPECT_NEAR( Position( box ).z, 0.5f, 0.03f );
	EXPECT_TRUE( lines.Complaints() == 0 );
}

// Paths that name nothing, or no mesh, are skipped without a word; each path that names a mesh
// makes a shape of its own.
TEST_F( Meshes, PathsWithoutAGeometryObjectMakeNoShape ) {
	Holder( "Cube", CubePositions, 24, CubeTriangles, 36 );
	VStrongRef<VBasicObj>( map )->CreateChildObj( VString( "Plain" ), VBasicObj::ClassId() );
	const VStrongRef<VTransformObj> body = WorldFixture::Body( VStrongRef<VBasicObj>( map ), "Body", PhysicsType_Kinematic,
															   { MeshModel( PHYM_CONVEX, { "Scene Root/Missing", "Scene Root/Plain", "Scene Root/Cube", "Scene Root/Cube", "Cube" } ) }, At( 0, 0, 0 ) );
	Deliver();
	EXPECT_EQ( ActorOf( body )->getNbShapes(), 2u );
	EXPECT_TRUE( lines.Take().empty() );
}

TEST_F( Meshes, WithoutCookingMeshModelsMakeNoShapes ) {
	map.Release();
	world.Release();
	backEnd.Release();
	VPhysXSdkCalls calls = VPhysXSdkCalls::Layer();
	calls.createCooking = []( physx::PxU32, physx::PxFoundation &, const physx::PxCookingParams & ) -> physx::PxCooking * { return nullptr; };
	backEnd.Reset( new VPhysXInterface( calls ) );
	backEnd->SetMeshReader( &ReadHolder );
	world.Reset( new VWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>( backEnd ) ) );
	map = NewMap( "/data/Maps/Test.vmap" );
	Holder( "Cube", CubePositions, 24, CubeTriangles, 36 );
	const VStrongRef<VTransformObj> body = WorldFixture::Body( VStrongRef<VBasicObj>( map ), "Body", PhysicsType_Kinematic,
															   { MeshModel( PHYM_CONVEX, { "Scene Root/Cube" } ), MeshModel( PHYM_TRIANGLEMESH, { "Scene Root/Cube" } ), Model( PHYM_SPHERE ) }, At( 0, 0, 0 ) );
	Deliver();
	EXPECT_EQ( ActorOf( body )->getNbShapes(), 1u ) << "the sphere only";
}

} // namespace
} // namespace VPhysX::Test
