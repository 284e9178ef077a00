// Set-up and teardown in the back end's order, versions, singletons, streams, and the library
// table.
#include "physx_test_support.h"

#include <cstring>

namespace physx_test {
namespace {

TEST( PhysxSetup, StartsAndStopsInTheBackEndsOrder ) {
	{
		// The inner scope destroys this stack before the second one is built. Only one foundation
		// can exist at a time, so without it the second would fail.
		Sdk sdk;
		ASSERT_NE( sdk.foundation, nullptr );
		ASSERT_NE( sdk.dispatcher, nullptr );
		EXPECT_EQ( sdk.dispatcher->getWorkerCount(), 2u );
		EXPECT_EQ( sdk.cuda, nullptr ); // no CUDA device behind the layer, ever
		ASSERT_NE( sdk.physics, nullptr );
		ASSERT_NE( sdk.cooking, nullptr );
		// The Sdk constructor has already called this once, so the check covers a repeated call,
		// which must also succeed.
		EXPECT_TRUE( PxInitExtensions( *sdk.physics ) );
		const PxTolerancesScale &scale = sdk.physics->getTolerancesScale();
		// These are the values the Sdk constructor passes in, so they show that the scale is kept
		// as given.
		EXPECT_EQ( scale.length, 1.0f );
		EXPECT_EQ( scale.mass, 1000.0f );
		EXPECT_EQ( scale.speed, 10.0f );
		EXPECT_EQ( &PxGetFoundation(), sdk.foundation );
		EXPECT_EQ( &PxGetPhysics(), sdk.physics );
		// Sdk cooks with default parameters, so this pins the default skin width. It has to be
		// read before any convexMesh() or triangleMesh() call, as both helpers overwrite it.
		EXPECT_EQ( sdk.cooking->getParams().skinWidth, 0.025f );
		EXPECT_EQ( sdk.cooking->getParams().targetPlatform, PxPlatform::ePC );
		EXPECT_TRUE( sdk.errors.entries().empty() ) << sdk.errors.describe();
	}
	// Everything was released: a new stack can start.
	Sdk again;
	EXPECT_NE( again.physics, nullptr );
	EXPECT_TRUE( again.errors.entries().empty() ) << again.errors.describe();
}

TEST( PhysxSetup, AnotherVersionGivesNullAndAReport ) {
	RecordingErrors errors;
	CountingAllocator allocator;
	// No foundation exists yet, so the report must go to the callback passed in this very call.
	EXPECT_EQ( PxCreateFoundation( 0x03030000, allocator, errors ), nullptr );
	EXPECT_EQ( errors.take( PxErrorCode::eINVALID_PARAMETER ), 1 );

	// The refused call above must not have taken the single foundation slot, or this one would
	// fail as well.
	PxFoundation *foundation = PxCreateFoundation( PX_PHYSICS_VERSION, allocator, errors );
	ASSERT_NE( foundation, nullptr );
	EXPECT_EQ( PxCreateBasePhysics( 0x03020000, *foundation, PxTolerancesScale() ), nullptr );
	EXPECT_EQ( errors.take( PxErrorCode::eINVALID_PARAMETER ), 1 );
	EXPECT_EQ( PxCreateCooking( 0x03020101, *foundation, PxCookingParams() ), nullptr );
	EXPECT_EQ( errors.take( PxErrorCode::eINVALID_PARAMETER ), 1 );
	PxTolerancesScale bad;
	// The version is right this time: a zero length alone is enough for refusal.
	bad.length = 0;
	EXPECT_EQ( PxCreateBasePhysics( PX_PHYSICS_VERSION, *foundation, bad ), nullptr );
	EXPECT_EQ( errors.take( PxErrorCode::eINVALID_PARAMETER ), 1 );
	// Every physics and cooking call above failed, so nothing holds the foundation and its release
	// must pass without a report.
	foundation->release();
	EXPECT_TRUE( errors.entries().empty() ) << errors.describe();
}

TEST_F( PhysxTest, OnlyOneFoundationAndOnePhysicsAtATime ) {
	RecordingErrors other;
	CountingAllocator allocator;
	// The refusal goes to the callback given to the failing call, not to that of the live
	// foundation. A stray report in sdk.errors would fail the fixture's teardown.
	EXPECT_EQ( PxCreateFoundation( PX_PHYSICS_VERSION, allocator, other ), nullptr );
	EXPECT_EQ( other.take( PxErrorCode::eINVALID_OPERATION ), 1 );
	// This call takes no callback of its own, so its report arrives through the foundation's.
	EXPECT_EQ( PxCreateBasePhysics( PX_PHYSICS_VERSION, *sdk.foundation, PxTolerancesScale() ), nullptr );
	EXPECT_EQ( sdk.errors.take( PxErrorCode::eINVALID_OPERATION ), 1 );
	EXPECT_EQ( &PxGetPhysics(), sdk.physics );
}

TEST_F( PhysxTest, FoundationOutlivesThePhysicsAndCookingThatUseIt ) {
	// Refused while physics and cooking are alive. The pointer stays valid, and the Sdk destructor
	// releases the foundation again after both are gone.
	sdk.foundation->release();
	EXPECT_EQ( sdk.errors.take( PxErrorCode::eINVALID_OPERATION ), 1 );
	// Still the live foundation: reports still arrive.
	EXPECT_EQ( &PxGetFoundation(), sdk.foundation );
	// A negative friction is a cheap way to provoke a report and see that it still reaches the
	// callback.
	EXPECT_EQ( sdk.physics->createMaterial( -1, 0, 0 ), nullptr );
	EXPECT_EQ( sdk.errors.take( PxErrorCode::eINVALID_PARAMETER ), 1 );
}

TEST_F( PhysxTest, MemoryStreamsGrowThroughTheAllocatorAndReadBack ) {
	// The stack already holds blocks of its own, so the test compares against this count and not
	// against zero.
	const int before = sdk.allocator.live.load();
	std::vector<PxU8> bytes( 10000 );
	// The pattern repeats every 256 bytes, and 1000 is not a multiple of 256, so each of the ten
	// chunks starts at a different value and a misplaced chunk shows up in the comparison.
	for ( size_t i = 0; i < bytes.size(); ++i )
		bytes[i] = PxU8( i * 7 );
	{
		PxDefaultMemoryOutputStream out; // the foundation's allocator by default
		for ( size_t at = 0; at < bytes.size(); at += 1000 )
			ASSERT_EQ( out.write( &bytes[at], 1000 ), 1000u );
		// An empty write with a null pointer is allowed and must leave the size as it was.
		EXPECT_EQ( out.write( nullptr, 0 ), 0u );
		ASSERT_EQ( out.getSize(), bytes.size() );
		EXPECT_EQ( std::memcmp( out.getData(), bytes.data(), bytes.size() ), 0 );
		EXPECT_EQ( reinterpret_cast<uintptr_t>( out.getData() ) % 16, 0u );
		EXPECT_GT( sdk.allocator.live.load(), before );

		PxDefaultMemoryInputData in( out.getData(), out.getSize() );
		EXPECT_EQ( in.getLength(), bytes.size() );
		// Ten bytes longer than the data; the comparison below looks only at the first 10000.
		std::vector<PxU8> back( bytes.size() + 10 );
		EXPECT_EQ( in.read( back.data(), 4000 ), 4000u );
		EXPECT_EQ( in.tell(), 4000u );
		EXPECT_EQ( in.read( back.data() + 4000, 7000 ), 6000u ); // short at the end
		// At the end a read returns 0 and must leave the buffer alone: the comparison on the next
		// line would notice a changed first byte.
		EXPECT_EQ( in.read( back.data(), 1 ), 0u );
		EXPECT_EQ( std::memcmp( back.data(), bytes.data(), bytes.size() ), 0 );
		// Seeking past the end stops at the length, 10000, instead of failing.
		in.seek( 20000 );
		EXPECT_EQ( in.tell(), bytes.size() );
		// Offset 9999 is the last byte, which also shows that the stream can go back after
		// reaching its end.
		in.seek( 9999 );
		PxU8 last = 0;
		EXPECT_EQ( in.read( &last, 1 ), 1u );
		EXPECT_EQ( last, bytes.back() );
	}
	// Checked after the inner scope, once the output stream has been destroyed and has given its
	// blocks back.
	EXPECT_EQ( sdk.allocator.live.load(), before );
}

TEST_F( PhysxTest, PhysicsReleaseFreesWhatIsLeft ) {
	// Scenes with actors in them, actors in no scene, and materials and meshes never released:
	// the fixture's teardown releases the physics object over all of it (leaks show under ASan).
	std::vector<PxVec3> points;
	std::vector<PxU32> triangles;
	boxMesh( 0.5f, points, triangles );
	PxConvexMesh *convex = sdk.convexMesh( points, triangles );
	PxTriangleMesh *mesh = sdk.triangleMesh( points, triangles );
	ASSERT_NE( convex, nullptr );
	ASSERT_NE( mesh, nullptr );
	PxScene *scene = sdk.makeScene();
	PxMaterial *m = sdk.material();
	sdk.ground( scene, m );
	sdk.dynamicBody( scene, PxTransform( PxVec3( 0, 2, 0 ) ), PxConvexMeshGeometry( convex ), m );
	PxRigidDynamic *kinematic = sdk.physics->createRigidDynamic( PxTransform() );
	// Set before the shape is made: PhysX supports triangle meshes on a dynamic actor only while
	// it is kinematic.
	kinematic->setRigidDynamicFlag( PxRigidDynamicFlag::eKINEMATIC, true );
	kinematic->createShape( PxTriangleMeshGeometry( mesh ), &m, 1, PxTransform() );
	// A second, empty scene whose pointer is dropped, so only the physics object can release it.
	sdk.makeScene();
	Sdk::step( scene, 5 );
	EXPECT_EQ( sdk.physics->getNbScenes(), 2u );
	// The ground, the falling body and the kinematic one, which counts although it is in no scene.
	EXPECT_EQ( sdk.physics->getNbActors(), 3u );
	EXPECT_EQ( sdk.physics->getNbMaterials(), 1u );
	EXPECT_EQ( sdk.physics->getNbConvexMeshes(), 1u );
	EXPECT_EQ( sdk.physics->getNbTriangleMeshes(), 1u );
}

TEST_F( PhysxTest, MaterialsAndMeshesLiveWhileShapesUseThem ) {
	std::vector<PxVec3> points;
	std::vector<PxU32> triangles;
	boxMesh( 0.5f, points, triangles );
	PxConvexMesh *convex = sdk.convexMesh( points, triangles );
	PxMaterial *m = sdk.material( 0.25f, 0.5f );
	ASSERT_NE( convex, nullptr );
	EXPECT_EQ( m->getStaticFriction(), 0.25f );
	// The helper passes its one friction value as both static and dynamic friction.
	EXPECT_EQ( m->getDynamicFriction(), 0.25f );
	EXPECT_EQ( m->getRestitution(), 0.5f );
	PxRigidDynamic *body = sdk.physics->createRigidDynamic( PxTransform() );
	body->createShape( PxConvexMeshGeometry( convex ), &m, 1, PxTransform() );
	// One reference belongs to the creator and one to the shape.
	EXPECT_EQ( m->getReferenceCount(), 2u );
	EXPECT_EQ( convex->getReferenceCount(), 2u );
	// Gives up the creator's reference only. The shape's keeps both objects alive, so the counts
	// below stay at 1.
	m->release();
	convex->release();
	EXPECT_EQ( sdk.physics->getNbMaterials(), 1u );
	EXPECT_EQ( sdk.physics->getNbConvexMeshes(), 1u );
	// Releasing the body destroys its shape, which drops the last references and frees the
	// material and the mesh.
	body->release();
	EXPECT_EQ( sdk.physics->getNbMaterials(), 0u );
	EXPECT_EQ( sdk.physics->getNbConvexMeshes(), 0u );
	EXPECT_EQ( sdk.physics->getNbActors(), 0u );
}

TEST( PhysxLibraries, TableNamesTheBulletLibrariesUnderTheirRoles ) {
	PxU32 count = 0;
	const PxRuntimeLibrary *libraries = PxGetRuntimeLibraries( count );
	// ASSERT, because the lines below index three entries.
	ASSERT_EQ( count, 3u );
	EXPECT_STREQ( libraries[0].role, "PhysX3" );
	EXPECT_STREQ( libraries[1].role, "PhysX3Cooking" );
	EXPECT_STREQ( libraries[2].role, "PhysX3Common" );
	for ( PxU32 i = 0; i < count; ++i )
		EXPECT_TRUE( PxLoadRuntimeLibrary( libraries[i].fileName ) ) << libraries[i].fileName;
	// A missing library and a null name both have to return false rather than crash.
	EXPECT_FALSE( PxLoadRuntimeLibrary( "libNoSuchPhysics.so.1" ) );
	EXPECT_FALSE( PxLoadRuntimeLibrary( nullptr ) );
	// The assignment also checks at compile time that the function matches the loader type.
	PxRuntimeLibraryLoader loader = &PxLoadRuntimeLibrary; // what a caller injects in its place
	EXPECT_TRUE( loader( libraries[0].fileName ) );
}

TEST( PhysxFilter, DefaultShaderLetsEveryPairCollide ) {
	// Starts out empty, so the contact flag tested below can only have been set by the shader.
	PxPairFlags flags;
	const PxFilterFlags result = PxDefaultSimulationFilterShader(
		PxFilterObjectType::eRIGID_DYNAMIC, PxFilterData(), PxFilterObjectType::eRIGID_STATIC, PxFilterData(), flags, nullptr, 0 );
	EXPECT_EQ( result, PxFilterFlags( PxFilterFlag::eDEFAULT ) );
	EXPECT_TRUE( flags.isSet( PxPairFlag::eRESOLVE_CONTACTS ) );
}

} // namespace
} // namespace physx_test
