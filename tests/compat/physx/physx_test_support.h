// The layer brought up the way the physics back end brings it up, plus the recorders the tests
// read: every complaint the layer makes, and every block it allocates through the callback.
#pragma once

#include <PxPhysicsAPI.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace physx_test {

using namespace physx;

class RecordingErrors final : public PxErrorCallback {
public:
	struct Entry {
		PxErrorCode::Enum code;
		std::string message;
	};
	void reportError( PxErrorCode::Enum code, const char *message, const char *, int ) override {
		std::lock_guard<std::mutex> held( mMutex );
		mEntries.push_back( { code, message ? message : "" } );
	}
	// Removes and counts the reports with this code.
	int take( PxErrorCode::Enum code ) {
		std::lock_guard<std::mutex> held( mMutex );
		int n = 0;
		for ( auto it = mEntries.begin(); it != mEntries.end(); )
			if ( it->code == code ) {
				++n;
				it = mEntries.erase( it );
			} else {
				++it;
			}
		return n;
	}
	std::vector<Entry> entries() {
		std::lock_guard<std::mutex> held( mMutex );
		return mEntries;
	}
	std::string describe() {
		std::string s;
		for ( const Entry &e : entries() )
			s += std::to_string( int( e.code ) ) + ": " + e.message + "\n";
		return s;
	}

private:
	std::mutex mMutex;
	std::vector<Entry> mEntries;
};

// 16-byte aligned blocks, as the engine's allocator gives them, with a count of live blocks.
class CountingAllocator final : public PxAllocatorCallback {
public:
	void *allocate( size_t size, const char *, const char *, int ) override {
		void *p = nullptr;
		if ( posix_memalign( &p, 16, size ? size : 16 ) != 0 )
			return nullptr;
		live.fetch_add( 1 );
		total.fetch_add( 1 );
		return p;
	}
	void deallocate( void *ptr ) override {
		if ( !ptr )
			return;
		live.fetch_sub( 1 );
		std::free( ptr );
	}
	std::atomic<int> live{ 0 };
	std::atomic<int> total{ 0 };
};

// Points (f32 x 3) and triangles (u32 x 3) with tight strides and flags 0, as the back end
// describes its meshes.
template <class Desc>
void describeMesh( Desc &desc, const std::vector<PxVec3> &points, const std::vector<PxU32> &triangles ) {
	desc.points.count = PxU32( points.size() );
	desc.points.stride = sizeof( PxVec3 );
	desc.points.data = points.data();
	desc.triangles.count = PxU32( triangles.size() / 3 );
	desc.triangles.stride = 3 * sizeof( PxU32 );
	desc.triangles.data = triangles.data();
	desc.flags = 0;
}

// Foundation, dispatcher, (absent) CUDA manager, physics, extensions and cooking, made and
// released in the back end's order.
struct Sdk {
	RecordingErrors errors;
	CountingAllocator allocator;
	PxFoundation *foundation = nullptr;
	PxDefaultCpuDispatcher *dispatcher = nullptr;
	PxCudaContextManager *cuda = nullptr;
	PxPhysics *physics = nullptr;
	PxCooking *cooking = nullptr;

	Sdk() {
		foundation = PxCreateFoundation( PX_PHYSICS_VERSION, allocator, errors );
		dispatcher = PxDefaultCpuDispatcherCreate( 2, nullptr );
		cuda = PxCreateCudaContextManager( *foundation, PxCudaContextManagerDesc(), nullptr );
		PxTolerancesScale scale;
		scale.length = 1.0f;
		scale.mass = 1000.0f;
		scale.speed = 10.0f;
		physics = PxCreateBasePhysics( PX_PHYSICS_VERSION, *foundation, scale, false, nullptr );
		PxRegisterArticulations( *physics );
		PxRegisterHeightFields( *physics );
		PxInitExtensions( *physics );
		PxCookingParams params;
		cooking = PxCreateCooking( PX_PHYSICS_VERSION, *foundation, params );
	}
	~Sdk() {
		if ( physics ) {
			PxCloseExtensions();
			if ( cooking )
				cooking->release();
			physics->release();
		}
		if ( cuda )
			cuda->release();
		if ( dispatcher )
			dispatcher->release();
		if ( foundation )
			foundation->release();
	}

	// A scene as the back end makes one: default descriptor, gravity set afterwards.
	PxScene *makeScene( const PxVec3 &gravity = PxVec3( 0, -9.81f, 0 ), PxSceneFlags flags = PxSceneFlags() ) {
		PxSceneDesc desc( physics->getTolerancesScale() );
		desc.flags = flags;
		desc.gravity = PxVec3( 0, 0, 0 );
		desc.cpuDispatcher = dispatcher;
		desc.filterShader = PxDefaultSimulationFilterShader;
		PxScene *scene = physics->createScene( desc );
		if ( scene )
			scene->setGravity( gravity );
		return scene;
	}

	PxMaterial *material( PxReal friction = 0.5f, PxReal restitution = 0.0f ) {
		return physics->createMaterial( friction, friction, restitution );
	}

	// A dynamic body with one shape and the mass of its volume, already in the scene.
	PxRigidDynamic *dynamicBody(
		PxScene *scene, const PxTransform &pose, const PxGeometry &geometry, PxMaterial *m, PxReal density = 1.0f ) {
		PxRigidDynamic *body = physics->createRigidDynamic( pose );
		body->createShape( geometry, &m, 1, PxTransform() );
		PxRigidBodyExt::updateMassAndInertia( *body, density );
		if ( scene )
			scene->addActor( *body );
		return body;
	}

	// A static 40 x 2 x 40 box whose top face is the plane y = top.
	PxRigidStatic *ground( PxScene *scene, PxMaterial *m, PxReal top = 0.0f ) {
		PxRigidStatic *g = physics->createRigidStatic( PxTransform( PxVec3( 0, top - 1.0f, 0 ) ) );
		g->createShape( PxBoxGeometry( 20.0f, 1.0f, 20.0f ), &m, 1, PxTransform() );
		scene->addActor( *g );
		return g;
	}

	// A static triangle mesh at y = 0: a 20 x 20 grid of 1 m cells around the origin.
	PxRigidStatic *meshGround( PxScene *scene, PxMaterial *m ) {
		std::vector<PxVec3> points;
		std::vector<PxU32> triangles;
		const int n = 20;
		for ( int z = 0; z <= n; ++z )
			for ( int x = 0; x <= n; ++x )
				points.push_back( PxVec3( x - n / 2.0f, 0, z - n / 2.0f ) );
		for ( int z = 0; z < n; ++z )
			for ( int x = 0; x < n; ++x ) {
				const PxU32 a = z * ( n + 1 ) + x, b = a + 1, c = a + n + 1, d = c + 1;
				triangles.insert( triangles.end(), { a, c, b, b, c, d } );
			}
		PxTriangleMesh *mesh = triangleMesh( points, triangles );
		if ( !mesh )
			return nullptr;
		PxRigidStatic *g = physics->createRigidStatic( PxTransform() );
		PxShape *shape = g->createShape( PxTriangleMeshGeometry( mesh, PxMeshScale(), PxMeshGeometryFlags( 0 ) ), &m, 1, PxTransform() );
		mesh->release();
		if ( !shape ) {
			g->release();
			return nullptr;
		}
		scene->addActor( *g );
		return g;
	}

	// simulate + blocking fetchResults, n times.
	static void step( PxScene *scene, int n = 1, PxReal dt = 1.0f / 60.0f ) {
		for ( int i = 0; i < n; ++i ) {
			scene->simulate( dt );
			scene->fetchResults( true );
		}
	}

	PxConvexMesh *convexMesh( const std::vector<PxVec3> &points, const std::vector<PxU32> &triangles, PxReal skin = 0.025f ) {
		PxConvexMeshDesc desc;
		describeMesh( desc, points, triangles );
		PxCookingParams params = cooking->getParams();
		params.skinWidth = skin;
		cooking->setParams( params );
		PxDefaultMemoryOutputStream out( PxGetFoundation().getAllocatorCallback() );
		if ( !cooking->cookConvexMesh( desc, out ) )
			return nullptr;
		PxDefaultMemoryInputData in( out.getData(), out.getSize() );
		return physics->createConvexMesh( in );
	}

	PxTriangleMesh *triangleMesh( const std::vector<PxVec3> &points, const std::vector<PxU32> &triangles ) {
		PxTriangleMeshDesc desc;
		describeMesh( desc, points, triangles );
		PxCookingParams params = cooking->getParams();
		params.skinWidth = 0.025f;
		cooking->setParams( params );
		PxDefaultMemoryOutputStream out( PxGetFoundation().getAllocatorCallback() );
		if ( !cooking->cookTriangleMesh( desc, out ) )
			return nullptr;
		PxDefaultMemoryInputData in( out.getData(), out.getSize() );
		return physics->createTriangleMesh( in );
	}
};

// The eight corners and twelve triangles of an axis-aligned box of half extents h.
inline void boxMesh( const PxVec3 &h, std::vector<PxVec3> &points, std::vector<PxU32> &triangles ) {
	points.clear();
	for ( int i = 0; i < 8; ++i )
		points.push_back( PxVec3( i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z ) );
	triangles = { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5 };
}
inline void boxMesh( PxReal h, std::vector<PxVec3> &points, std::vector<PxU32> &triangles ) {
	boxMesh( PxVec3( h ), points, triangles );
}

// Fixture: a fresh stack per test, and no complaint left unexamined at the end.
class PhysxTest : public ::testing::Test {
protected:
	void TearDown() override { EXPECT_TRUE( sdk.errors.entries().empty() ) << sdk.errors.describe(); }
	Sdk sdk;
};

inline void expectNear( const PxVec3 &a, const PxVec3 &b, PxReal tolerance ) {
	EXPECT_NEAR( a.x, b.x, tolerance );
	EXPECT_NEAR( a.y, b.y, tolerance );
	EXPECT_NEAR( a.z, b.z, tolerance );
}

} // namespace physx_test
