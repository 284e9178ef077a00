// Cooking: round trips through streams, input that must fail, and streams that are not
// cooked data.
#include "physx_test_support.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace physx_test {
namespace {

// Cooks into a buffer the test can damage before reading it back.
std::vector<PxU8> cookedBytes( Sdk &sdk, bool convex ) {
	std::vector<PxVec3> points;
	std::vector<PxU32> triangles;
	boxMesh( 0.5f, points, triangles );
	PxDefaultMemoryOutputStream out;
	if ( convex ) {
		PxConvexMeshDesc desc;
		describeMesh( desc, points, triangles );
		// EXPECT rather than ASSERT because gtest's ASSERT macros return void and cannot be used
		// here. After a failed cook the function still returns whatever the stream holds.
		EXPECT_TRUE( sdk.cooking->cookConvexMesh( desc, out ) );
	} else {
		PxTriangleMeshDesc desc;
		describeMesh( desc, points, triangles );
		EXPECT_TRUE( sdk.cooking->cookTriangleMesh( desc, out ) );
	}
	// Copied out because the stream's buffer goes away with the stream on return.
	return std::vector<PxU8>( out.getData(), out.getData() + out.getSize() );
}

TEST_F( PhysxTest, ConvexMeshRoundTripsThroughAStream ) {
	// A cube with extra points inside and on its faces: the hull keeps the eight corners.
	std::vector<PxVec3> points;
	std::vector<PxU32> triangles;
	boxMesh( 0.5f, points, triangles );
	points.push_back( PxVec3( 0, 0, 0 ) );
	points.push_back( PxVec3( 0.1f, 0.2f, -0.3f ) );
	points.push_back( PxVec3( 0.5f, 0, 0 ) );
	// The helper stores 0.01 in the cooking parameters, cooks, and reads the result back through
	// createConvexMesh, so the skin width checked below has travelled through the stream.
	PxConvexMesh *mesh = sdk.convexMesh( points, triangles, 0.01f );
	ASSERT_NE( mesh, nullptr );
	EXPECT_EQ( mesh->getNbVertices(), 8u );
	EXPECT_EQ( mesh->getSkinWidth(), 0.01f );
	// A cube has 12 triangles, so a hull that merged coplanar triangles into six quads would fail
	// here.
	EXPECT_GE( mesh->getNbPolygons(), 12u );
	for ( PxU32 i = 0; i < mesh->getNbVertices(); ++i ) {
		const PxVec3 v = mesh->getVertices()[i];
		// Exact comparison is deliberate: hull vertices must be the input corners, bit for bit,
		// apart from the sign that fabs drops.
		EXPECT_EQ( std::fabs( v.x ), 0.5f );
		EXPECT_EQ( std::fabs( v.y ), 0.5f );
		EXPECT_EQ( std::fabs( v.z ), 0.5f );
	}
	EXPECT_EQ( sdk.physics->getNbConvexMeshes(), 1u );
}

TEST_F( PhysxTest, TriangleMeshRoundTripsWithItsIndexForms ) {
	std::vector<PxVec3> points;
	std::vector<PxU32> triangles;
	boxMesh( 1.0f, points, triangles );
	PxTriangleMesh *mesh = sdk.triangleMesh( points, triangles );
	ASSERT_NE( mesh, nullptr );
	ASSERT_EQ( mesh->getNbVertices(), 8u );
	ASSERT_EQ( mesh->getNbTriangles(), 12u );
	// Comparing raw memory also pins the order: cooking may not weld, reorder or renumber
	// anything. 36 is 12 triangles of three indices.
	EXPECT_EQ( std::memcmp( mesh->getVertices(), points.data(), 8 * sizeof( PxVec3 ) ), 0 );
	EXPECT_EQ( std::memcmp( mesh->getTriangles(), triangles.data(), 36 * sizeof( PxU32 ) ), 0 );

	// 16-bit indices, flipped winding, and a padded stride.
	struct Tri16 {
		// Six bytes of indices and two of padding give a stride of 8.
		PxU16 i[3];
		PxU16 pad;
	};
	std::vector<Tri16> small;
	// The pad is 0xFFFF so that a cooker ignoring the stride is caught: reading tightly packed
	// indices, it would take 65535 as the first index of the second triangle, far outside the 8
	// points.
	for ( size_t t = 0; t < triangles.size(); t += 3 )
		small.push_back( { { PxU16( triangles[t] ), PxU16( triangles[t + 1] ), PxU16( triangles[t + 2] ) }, 0xFFFF } );
	PxTriangleMeshDesc desc;
	desc.points.count = 8;
	desc.points.stride = sizeof( PxVec3 );
	desc.points.data = points.data();
	desc.triangles.count = PxU32( small.size() );
	desc.triangles.stride = sizeof( Tri16 );
	desc.triangles.data = small.data();
	desc.flags = PxMeshFlags( PxMeshFlag::e16_BIT_INDICES ) | PxMeshFlags( PxMeshFlag::eFLIPNORMALS );
	PxDefaultMemoryOutputStream out;
	ASSERT_TRUE( sdk.cooking->cookTriangleMesh( desc, out ) );
	PxDefaultMemoryInputData in( out.getData(), out.getSize() );
	PxTriangleMesh *flipped = sdk.physics->createTriangleMesh( in );
	ASSERT_NE( flipped, nullptr );
	// Flipping keeps the first index and swaps the other two: the box's first triangle (0, 2, 1)
	// comes back as (0, 1, 2). The expected values come from the 32-bit list, so this also checks
	// that the 16-bit input was widened correctly.
	for ( PxU32 t = 0; t < 12; ++t ) {
		EXPECT_EQ( flipped->getTriangles()[3 * t], triangles[3 * t] );
		EXPECT_EQ( flipped->getTriangles()[3 * t + 1], triangles[3 * t + 2] );
		EXPECT_EQ( flipped->getTriangles()[3 * t + 2], triangles[3 * t + 1] );
	}
}

TEST_F( PhysxTest, InvalidCookingInputFailsAndWritesNothing ) {
	std::vector<PxVec3> points;
	std::vector<PxU32> triangles;
	boxMesh( 1.0f, points, triangles );
	// All five points have y = 0, so they enclose no volume and cannot form a hull.
	std::vector<PxVec3> flat = { PxVec3( 0, 0, 0 ), PxVec3( 1, 0, 0 ), PxVec3( 0, 0, 1 ), PxVec3( 1, 0, 1 ), PxVec3( 2, 0, 2 ) };
	std::vector<PxVec3> withNan = points;
	withNan[3].y = NAN;
	std::vector<PxU32> outOfRange = triangles;
	// Valid indices are 0 to 7, so 8 is the first one past the end. Element 7 sits in the third
	// triangle, which turns from (4, 5, 6) into (4, 8, 6).
	outOfRange[7] = 8;

	struct Case {
		const char *name;
		// Each edit spoils both descriptors, so one case covers the convex and the triangle cooker
		// together. The lambdas that capture by reference rely on the arrays above outliving the
		// loop.
		std::function<void( PxConvexMeshDesc &, PxTriangleMeshDesc & )> edit;
	};
	const Case cases[] = {
	    {"no points", [](PxConvexMeshDesc& c, PxTriangleMeshDesc& t) { c.points.count = 0; t.points.count = 0; }},
	    {"null points", [](PxConvexMeshDesc& c, PxTriangleMeshDesc& t) { c.points.data = nullptr; t.points.data = nullptr; }},
	    {"short stride", [](PxConvexMeshDesc& c, PxTriangleMeshDesc& t) { c.points.stride = 8; t.points.stride = 8; }},
	    {"NaN position", [&](PxConvexMeshDesc& c, PxTriangleMeshDesc& t) { c.points.data = withNan.data(); t.points.data = withNan.data(); }},
	    {"index out of range", [&](PxConvexMeshDesc& c, PxTriangleMeshDesc& t) { c.triangles.data = outOfRange.data(); t.triangles.data = outOfRange.data(); }},
	    {"no triangles / flat hull", [&](PxConvexMeshDesc& c, PxTriangleMeshDesc& t) {
		     // Only the convex side gets the flat points, with no triangles to go by. The triangle
		     // side keeps the good cube points and fails for having no triangles.
		     c.points.data = flat.data();
		     c.points.count = PxU32(flat.size());
		     c.triangles.count = 0;
		     t.triangles.count = 0;
	     }},
	};
	for ( const Case &k : cases ) {
		PxConvexMeshDesc convex;
		PxTriangleMeshDesc mesh;
		// Both descriptors are filled afresh for each case, so an edit never carries over to the
		// next one.
		describeMesh( convex, points, triangles );
		describeMesh( mesh, points, triangles );
		k.edit( convex, mesh );
		PxDefaultMemoryOutputStream out1, out2;
		EXPECT_FALSE( sdk.cooking->cookConvexMesh( convex, out1 ) ) << k.name;
		EXPECT_FALSE( sdk.cooking->cookTriangleMesh( mesh, out2 ) ) << k.name;
		EXPECT_EQ( out1.getSize() + out2.getSize(), 0u ) << k.name;
		// Two reports, one from each cooker. take() removes them, so anything still listed on the
		// next line is a report with some other code.
		EXPECT_EQ( sdk.errors.take( PxErrorCode::eINVALID_PARAMETER ), 2 ) << k.name;
		EXPECT_TRUE( sdk.errors.entries().empty() ) << k.name << ": " << sdk.errors.describe();
	}
}

TEST_F( PhysxTest, LargeConvexInputIsHulledWithAWarning ) {
	std::vector<PxVec3> points;
	// The half step in y keeps the points off the poles: y runs from about 0.9967 down to -0.9967,
	// so r never reaches zero and no two points coincide there.
	for ( int i = 0; i < 300; ++i ) {
		// Points on a unit sphere (a golden-angle spiral).
		const PxReal y = 1.0f - 2.0f * ( i + 0.5f ) / 300.0f, r = std::sqrt( 1.0f - y * y ), a = 2.39996323f * i;
		points.push_back( PxVec3( r * std::cos( a ), y, r * std::sin( a ) ) );
	}
	// With an empty triangle list the hull has to be worked out from the points alone.
	PxConvexMesh *mesh = sdk.convexMesh( points, {}, 0.025f );
	ASSERT_NE( mesh, nullptr );
	EXPECT_EQ( sdk.errors.take( PxErrorCode::eDEBUG_WARNING ), 1 );
	// More than 256 of the 300 points must survive: the warning does not mean that the hull was
	// cut down to 256.
	EXPECT_GT( mesh->getNbVertices(), 256u );
	// Its volume is nearly the sphere's.
	PxMaterial *m = sdk.material();
	PxRigidDynamic *body = sdk.physics->createRigidDynamic( PxTransform() );
	body->createShape( PxConvexMeshGeometry( mesh ), &m, 1, PxTransform() );
	// At density 1 the mass equals the volume, so the mass below stands in for a volume query. The
	// body needs no scene for this.
	ASSERT_TRUE( PxRigidBodyExt::updateMassAndInertia( *body, 1.0f ) );
	// The sphere's volume is about 4.189, and the hull may differ from it by 5 percent, about
	// 0.209.
	EXPECT_NEAR( body->getMass(), 4.0f / 3.0f * PxPi, 0.05f * 4.0f / 3.0f * PxPi );
}

TEST_F( PhysxTest, StreamsThatAreNotCookedDataGiveNull ) {
	const std::vector<PxU8> convex = cookedBytes( sdk, true );
	const std::vector<PxU8> mesh = cookedBytes( sdk, false );
	struct Case {
		const char *name;
		std::vector<PxU8> bytes;
		bool asConvex;
	};
	std::vector<Case> cases = {
		{ "empty", {}, true },
		{ "header only", std::vector<PxU8>( convex.begin(), convex.begin() + 20 ), true },
		{ "truncated", std::vector<PxU8>( convex.begin(), convex.end() - 5 ), true },
		{ "truncated mesh", std::vector<PxU8>( mesh.begin(), mesh.begin() + mesh.size() / 2 ), false },
		{ "triangle data as convex", mesh, true },
		{ "convex data as triangles", convex, false },
	};
	std::vector<PxU8> flipped = convex;
	// 0x10 is a single bit, the smallest damage possible.
	flipped[40] ^= 0x10;
	cases.push_back( { "one bit flipped", flipped, true } );
	std::vector<PxU8> magic = mesh;
	magic[0] ^= 1;
	cases.push_back( { "wrong magic", magic, false } );
	std::vector<PxU8> huge = mesh;
	const PxU32 count = 0x7FFFFFFF;
	// Overwrites four bytes at offset 8 with 2147483647. The reader has to turn this down with one
	// ordinary report, like the other cases.
	std::memcpy( &huge[8], &count, 4 );
	cases.push_back( { "absurd vertex count", huge, false } );
	// Parentheses matter: braces would make a vector of two bytes, 200 and 'x', instead of 200
	// copies.
	std::vector<PxU8> text( 200, 'x' );
	cases.push_back( { "text", text, true } );

	for ( Case &k : cases ) {
		PxDefaultMemoryInputData in( k.bytes.data(), PxU32( k.bytes.size() ) );
		if ( k.asConvex )
			EXPECT_EQ( sdk.physics->createConvexMesh( in ), nullptr ) << k.name;
		else
			EXPECT_EQ( sdk.physics->createTriangleMesh( in ), nullptr ) << k.name;
		// Exactly one report per bad stream, whatever the damage. Taking it here leaves the list
		// empty for the next case.
		EXPECT_EQ( sdk.errors.take( PxErrorCode::eINVALID_PARAMETER ), 1 ) << k.name;
		EXPECT_TRUE( sdk.errors.entries().empty() ) << k.name << ": " << sdk.errors.describe();
	}
	// A rejected stream must not leave a half-built mesh registered with the physics object.
	EXPECT_EQ( sdk.physics->getNbConvexMeshes() + sdk.physics->getNbTriangleMeshes(), 0u );
}

TEST_F( PhysxTest, EveryDamagedByteOfCookedDataIsNoticed ) {
	for ( bool convex : { true, false } ) {
		const std::vector<PxU8> good = cookedBytes( sdk, convex );
		for ( size_t at = 0; at < good.size(); ++at ) {
			// A fresh copy each time, so exactly one byte differs from the good data.
			std::vector<PxU8> bad = good;
			// The mask flips two bits, 0x40 and 0x01, and since it is not zero the byte is certain
			// to change.
			bad[at] ^= 0x41;
			PxDefaultMemoryInputData in( bad.data(), PxU32( bad.size() ) );
			const bool made = convex ? sdk.physics->createConvexMesh( in ) != nullptr : sdk.physics->createTriangleMesh( in ) != nullptr;
			// ASSERT stops at the first byte that goes unnoticed instead of printing a failure for
			// every one after it.
			ASSERT_FALSE( made ) << "byte " << at;
			ASSERT_EQ( sdk.errors.take( PxErrorCode::eINVALID_PARAMETER ), 1 ) << "byte " << at;
		}
	}
	EXPECT_EQ( sdk.physics->getNbConvexMeshes() + sdk.physics->getNbTriangleMeshes(), 0u );
}

TEST_F( PhysxTest, ScaledMeshesCollideAtTheirScaledSize ) {
	PxScene *scene = sdk.makeScene( PxVec3( 0, -9.81f, 0 ) );
	PxMaterial *m = sdk.material( 0.6f );
	std::vector<PxVec3> points;
	std::vector<PxU32> triangles;
	// Half extents of 0.5 make a cube of side 1, so each scale factor below is also the size in
	// metres along its axis.
	boxMesh( 0.5f, points, triangles );
	PxTriangleMesh *slab = sdk.triangleMesh( points, triangles );
	PxConvexMesh *hull = sdk.convexMesh( points, triangles, 0.02f );
	// A static mesh cube scaled to a 10 x 1 x 10 slab whose top is at y = 0.5, and one scaled
	// under a rotation (a quarter turn about Y: the scale still applies along its own axes).
	PxRigidStatic *ground = sdk.physics->createRigidStatic( PxTransform() );
	ground->createShape( PxTriangleMeshGeometry( slab, PxMeshScale( PxVec3( 10, 1, 10 ), PxQuat() ) ), *m );
	ground->createShape( PxTriangleMeshGeometry( slab, PxMeshScale( PxVec3( 4, 1, 2 ), PxQuat( PxPi / 2, PxVec3( 0, 1, 0 ) ) ) ), *m,
		PxTransform( PxVec3( 20, 0, 0 ) ) );
	scene->addActor( *ground );
	// Scaled by 2 in Y, the hull is 2 high with its centre 1 above its base. It should come to
	// rest at the slab's top plus 1, 0.5 + 1 = 1.5.
	PxRigidDynamic *tall = sdk.dynamicBody(
		scene, PxTransform( PxVec3( 0, 3, 0 ) ), PxConvexMeshGeometry( hull, PxMeshScale( PxVec3( 1, 2, 1 ), PxQuat() ) ), m );
	// After the quarter turn the 4 lies along Z and the 2 along X: the rotated slab spans
	// x in [19, 21] and z in [-2, 2].
	PxRigidDynamic *caught = sdk.dynamicBody( scene, PxTransform( PxVec3( 20, 3, 1.5f ) ), PxSphereGeometry( 0.25f ), m );
	// The opposite check: the sphere's near edge is at x = 21.25, just beyond the rotated slab's
	// 21. Without the rotation the slab would reach x = 22 and catch it.
	PxRigidDynamic *missed = sdk.dynamicBody( scene, PxTransform( PxVec3( 21.5f, 3, 0 ) ), PxSphereGeometry( 0.25f ), m );
	// 240 steps of 1/60 s are four seconds, ample for a drop of under 3 m to settle, while a body
	// that meets nothing falls well below zero.
	Sdk::step( scene, 240 );
	EXPECT_NEAR( tall->getGlobalPose().p.y, 1.5f, 0.02f );
	EXPECT_NEAR( caught->getGlobalPose().p.y, 0.75f, 0.02f );
	EXPECT_LT( missed->getGlobalPose().p.y, 0.0f );
}

} // namespace
} // namespace physx_test
