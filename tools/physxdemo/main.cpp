// physxdemo [steps]: drops a stack of boxes and spheres onto a ground plane through the
// physics layer, steps it at 60 Hz and prints where every body ended up.
#include <PxPhysicsAPI.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/common/vtoolswitches.h"

using namespace physx;

namespace {

// Sets up the physics layer with its own allocator and error printer, builds a ground slab and a
// leaning-free tower of boxes with spheres beside it, then advances the scene in fixed steps and
// prints each body's final pose. The bodies vector keeps creation order, which is the order of the
// printed lines. Allocator and Errors are handed to the foundation by reference, so they must live
// until it is released.
class Allocator final : public PxAllocatorCallback {
public:
	void *allocate( size_t size, const char *, const char *, int ) override {
		void *p = nullptr;
		// PhysX requires 16-byte alignment. A zero size is raised to 16 so that success still
		// yields a real block; memory from posix_memalign may go to free.
		return posix_memalign( &p, 16, size ? size : 16 ) == 0 ? p : nullptr;
	}
	void deallocate( void *p ) override { std::free( p ); }
};

class Errors final : public PxErrorCallback {
public:
	void reportError( PxErrorCode::Enum code, const char *message, const char *file, int line ) override {
		std::fprintf( stderr, "physics: %s(%d) : code %d : %s\n", file, line, int( code ), message );
	}
};

} // namespace

int main( int argc, char **argv ) {
	const char *usage = "usage: physxdemo [steps 0..1000000]\n";
	if ( const int status = VGE::Tools::AnswerSwitches( argc, argv, usage ); status >= 0 )
		return status;
	long steps = 300;
	if ( argc > 1 ) {
		char *end = nullptr;
		steps = std::strtol( argv[1], &end, 10 );
		// The whole argument must be a number: for 12x, end stops at the x and the usage is
		// printed.
		if ( argc > 2 || !end || *end || steps < 0 || steps > 1000000 ) {
			std::fputs( usage, stderr );
			return 2;
		}
	}
	Allocator allocator;
	Errors errors;
	PxFoundation *foundation = PxCreateFoundation( PX_PHYSICS_VERSION, allocator, errors );
	PxDefaultCpuDispatcher *dispatcher = PxDefaultCpuDispatcherCreate( 2, nullptr );
	// A failed foundation leaves physics null too, so one test covers both.
	PxPhysics *physics = foundation ? PxCreateBasePhysics( PX_PHYSICS_VERSION, *foundation, PxTolerancesScale() ) : nullptr;
	if ( !physics ) {
		std::fprintf( stderr, "cannot start the physics layer\n" );
		return 1;
	}
	PxSceneDesc desc( physics->getTolerancesScale() );
	desc.cpuDispatcher = dispatcher;
	desc.filterShader = PxDefaultSimulationFilterShader;
	PxScene *scene = physics->createScene( desc );
	scene->setGravity( PxVec3( 0, -9.81f, 0 ) );

	PxMaterial *material = physics->createMaterial( 0.6f, 0.5f, 0.2f );
	// The slab is 0.5 thick on each side of its centre, so its top lies at y = 0.
	PxRigidStatic *ground = physics->createRigidStatic( PxTransform( PxVec3( 0, -0.5f, 0 ) ) );
	ground->createShape( PxBoxGeometry( 50, 0.5f, 50 ), *material );
	scene->addActor( *ground );

	// A tower of boxes, each turned a little, with a sphere on every other level beside it.
	struct Body {
		const char *kind;
		PxRigidDynamic *actor;
	};
	std::vector<Body> bodies;
	for ( int level = 0; level < 8; ++level ) {
		// Boxes are 1 high and spaced 1.05, leaving gaps of 0.05: level 0 starts on the ground,
		// level 7 at y = 7.85, turned 0.7 radians.
		PxRigidDynamic *box =
			physics->createRigidDynamic( PxTransform( PxVec3( 0, 0.5f + 1.05f * level, 0 ), PxQuat( 0.1f * level, PxVec3( 0, 1, 0 ) ) ) );
		box->createShape( PxBoxGeometry( 0.5f, 0.5f, 0.5f ), *material );
		// Mass comes from the attached shapes and a density, so the shape must be created first.
		PxRigidBodyExt::updateMassAndInertia( *box, 1.0f );
		scene->addActor( *box );
		bodies.push_back( { "box", box } );
		if ( level % 2 == 0 ) {
			PxRigidDynamic *ball = physics->createRigidDynamic( PxTransform( PxVec3( 0.3f, 10.0f + level, 1.5f ) ) );
			ball->createShape( PxSphereGeometry( 0.4f ), *material );
			PxRigidBodyExt::updateMassAndInertia( *ball, 2.0f );
			scene->addActor( *ball );
			bodies.push_back( { "sphere", ball } );
		}
	}

	for ( long i = 0; i < steps; ++i ) {
		scene->simulate( 1.0f / 60.0f );
		// Waits for the step to finish; the next simulate may not start before its results are
		// fetched.
		scene->fetchResults( true );
	}

	std::printf( "after %ld steps of 1/60 s:\n", steps );
	for ( size_t i = 0; i < bodies.size(); ++i ) {
		const PxTransform t = bodies[i].actor->getGlobalPose();
		std::printf( "%2zu %-6s p = (%8.4f, %8.4f, %8.4f)  q = (%7.4f, %7.4f, %7.4f, %7.4f)%s\n", i, bodies[i].kind, t.p.x, t.p.y, t.p.z,
			t.q.x, t.q.y, t.q.z, t.q.w, bodies[i].actor->isSleeping() ? "  asleep" : "" );
	}

	physics->release(); // frees the scene, the bodies and the material
	// The scene runs its tasks on the dispatcher, so this follows the scene's release, and the
	// foundation goes last.
	dispatcher->release();
	foundation->release();
	return 0;
}
