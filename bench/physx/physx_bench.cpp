// The physics layer against the same work done directly in Bullet, in the same run.
//   Settle:  1,000 dynamic boxes falling onto a static ground, 600 steps of 1/60 s.
//   Mass:    updateMassAndInertia of a body with one box, and with three shapes.
//   Shapes:  making a dynamic body with one box shape and freeing it again.
//   Compound: one body of 500 and of 2,000 sphere shapes, against a Bullet compound of as many
//            children made directly: the layer / Bullet ratio must not grow with N (it grew
//            with N when each new shape rebuilt the compound). Bullet's own bounds tree makes
//            its cost per shape grow somewhat with N as well.
#include <PxPhysicsAPI.h>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include "common/ratio_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace physx;

namespace {

// Times matching jobs on the physics layer and on Bullet, then prints the layer's figure divided
// by Bullet's. Each registered function builds its own objects, and the two sides take their
// placements from the same helpers, so both simulate or assemble the same geometry. main runs the
// registered benchmarks through one reporter and afterwards looks the figures up by benchmark
// name. The Bullet combine callbacks are process-wide state that the settling benchmark sets and
// leaves set.
const int kBoxes = 1000;
const int kSteps = 600;
const float kDt = 1.0f / 60.0f;

// The layer takes its memory through this callback, which must hand out 16-byte aligned blocks, as
// PhysX requires of its allocators. Memory from posix_memalign may be given to plain free.
class Allocator final : public PxAllocatorCallback {
public:
	void *allocate( size_t size, const char *, const char *, int ) override {
		void *p = nullptr;
		// A zero-size request is raised to 16 bytes so that it still yields a distinct block that
		// can be freed. The pointer is used only when the call reports 0; a failure becomes null.
		return posix_memalign( &p, 16, size ? size : 16 ) == 0 ? p : nullptr;
	}
	void deallocate( void *p ) override { std::free( p ); }
};

// Complaints go to stderr and the run carries on, so figures can still be printed after one; look
// at stderr before believing them.
class Errors final : public PxErrorCallback {
public:
	void reportError( PxErrorCode::Enum code, const char *message, const char *, int ) override {
		std::fprintf( stderr, "physics layer complaint %d: %s\n", int( code ), message );
	}
};

// Member order matters: initialisers run in declaration order, so the allocator and error callback
// exist before the foundation that is given references to them, and the foundation before the
// physics object. The destructor's body runs before members are destroyed, so both callbacks are
// still alive during the releases.
struct Layer {
	Allocator allocator;
	Errors errors;
	PxFoundation *foundation = PxCreateFoundation( PX_PHYSICS_VERSION, allocator, errors );
	PxDefaultCpuDispatcher *dispatcher = PxDefaultCpuDispatcherCreate( 2, nullptr );
	PxPhysics *physics = PxCreateBasePhysics( PX_PHYSICS_VERSION, *foundation, PxTolerancesScale() );
	~Layer() {
		physics->release();
		dispatcher->release();
		foundation->release();
	}
	// A PxSceneDesc is valid only with a CPU dispatcher and a filter shader, so both are set
	// before createScene.
	PxScene *scene() {
		PxSceneDesc desc( physics->getTolerancesScale() );
		desc.cpuDispatcher = dispatcher;
		desc.filterShader = PxDefaultSimulationFilterShader;
		PxScene *s = physics->createScene( desc );
		s->setGravity( PxVec3( 0, -9.81f, 0 ) );
		return s;
	}
};

// Boxes in a 10 x 10 grid of columns, 10 high, dropped with a little spacing.
PxVec3 boxPosition( int i ) {
	// The units digit of i picks x, the tens digit z and the hundreds the storey: box 237 lands at
	// x = 7 * 1.2 - 6 = 2.4, y = 1 + 2 * 1.1 = 3.2, z = 3 * 1.2 - 6 = -2.4. Unit cubes therefore
	// start 0.2 apart sideways and 0.1 apart vertically, with the lowest storey 0.5 above the
	// ground.
	return PxVec3( float( i % 10 ) * 1.2f - 6.0f, 1.0f + float( i / 100 ) * 1.1f, float( ( i / 10 ) % 10 ) * 1.2f - 6.0f );
}

// Each iteration needs a fresh scene, because boxes that have already settled would make a
// different load; building it is kept off the clock.
void LayerSettle( benchmark::State &state ) {
	for ( auto _ : state ) {
		state.PauseTiming();
		auto layer = std::make_unique<Layer>();
		PxScene *scene = layer->scene();
		PxMaterial *m = layer->physics->createMaterial( 0.5f, 0.5f, 0.0f );
		// Centred at y = -1 with a half height of 1, the ground has its top face at y = 0.
		PxRigidStatic *ground = layer->physics->createRigidStatic( PxTransform( PxVec3( 0, -1, 0 ) ) );
		ground->createShape( PxBoxGeometry( 50, 1, 50 ), *m );
		scene->addActor( *ground );
		for ( int i = 0; i < kBoxes; ++i ) {
			PxRigidDynamic *body = layer->physics->createRigidDynamic( PxTransform( boxPosition( i ) ) );
			body->createShape( PxBoxGeometry( 0.5f, 0.5f, 0.5f ), *m );
			// The argument is a density, not a mass: the box is 1 m on a side, so density 1 gives
			// mass 1, the mass passed directly on the Bullet side. Changing the box size here
			// would break that match.
			PxRigidBodyExt::updateMassAndInertia( *body, 1.0f );
			scene->addActor( *body );
		}
		state.ResumeTiming();
		for ( int s = 0; s < kSteps; ++s ) {
			scene->simulate( kDt );
			// Passing true blocks until the step is done; the results must be fetched before the
			// next simulate.
			scene->fetchResults( true );
		}
		state.PauseTiming();
		layer.reset();
		// The benchmark loop stops the timer itself when it ends, so the timer must be running
		// again by the end of the body.
		state.ResumeTiming();
	}
	// The inverted rate is seconds per step: 600 steps in 3 s are 200 per second, reported as
	// 0.005.
	state.counters["step_us"] =
		benchmark::Counter( double( kSteps ) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert );
}

// Bullet multiplies the two coefficients by default, which would turn 0.5 and 0.5 into 0.25; the
// mean keeps 0.5.
btScalar average( const btCollisionObject *a, const btCollisionObject *b, bool friction ) {
	return friction ? ( a->getFriction() + b->getFriction() ) * 0.5f : ( a->getRestitution() + b->getRestitution() ) * 0.5f;
}
// Bullet's callbacks are plain function pointers taking just the two objects, so the flag is bound
// by a wrapper for each coefficient.
btScalar averageFriction( const btCollisionObject *a, const btCollisionObject *b ) {
	return average( a, b, true );
}
btScalar averageRestitution( const btCollisionObject *a, const btCollisionObject *b ) {
	return average( a, b, false );
}

void BulletSettle( benchmark::State &state ) {
	// The same scene: same shapes, masses, materials and friction combination.
	gCalculateCombinedFrictionCallback = &averageFriction;
	gCalculateCombinedRestitutionCallback = &averageRestitution;
	for ( auto _ : state ) {
		state.PauseTiming();
		// The world and the bodies keep raw pointers to what they are given, so the declaration
		// order is also the lifetime order: locals die in reverse, bodies before shapes, and the
		// world before its solver, broadphase, dispatcher and configuration.
		auto config = std::make_unique<btDefaultCollisionConfiguration>();
		auto dispatcher = std::make_unique<btCollisionDispatcher>( config.get() );
		auto broadphase = std::make_unique<btDbvtBroadphase>();
		auto solver = std::make_unique<btSequentialImpulseConstraintSolver>();
		auto world = std::make_unique<btDiscreteDynamicsWorld>( dispatcher.get(), broadphase.get(), solver.get(), config.get() );
		world->setGravity( btVector3( 0, -9.81f, 0 ) );
		world->getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
		std::vector<std::unique_ptr<btCollisionShape>> shapes;
		std::vector<std::unique_ptr<btRigidBody>> bodies;
		shapes.push_back( std::make_unique<btBoxShape>( btVector3( 50, 1, 50 ) ) );
		// Mass 0 is how Bullet marks a body as static.
		btRigidBody::btRigidBodyConstructionInfo groundInfo( 0, nullptr, shapes.back().get() );
		groundInfo.m_startWorldTransform.setOrigin( btVector3( 0, -1, 0 ) );
		groundInfo.m_friction = 0.5f;
		bodies.push_back( std::make_unique<btRigidBody>( groundInfo ) );
		world->addRigidBody( bodies.back().get() );
		for ( int i = 0; i < kBoxes; ++i ) {
			shapes.push_back( std::make_unique<btBoxShape>( btVector3( 0.5f, 0.5f, 0.5f ) ) );
			btVector3 inertia;
			// Bullet does not work out inertia from the shape on its own; left at the default
			// zero, the boxes could not rotate. For a unit cube of mass 1 each axis gets (1 + 1) /
			// 12, about 0.167.
			shapes.back()->calculateLocalInertia( 1.0f, inertia );
			btRigidBody::btRigidBodyConstructionInfo info( 1.0f, nullptr, shapes.back().get(), inertia );
			const PxVec3 p = boxPosition( i );
			info.m_startWorldTransform.setIdentity();
			info.m_startWorldTransform.setOrigin( btVector3( p.x, p.y, p.z ) );
			info.m_friction = 0.5f;
			bodies.push_back( std::make_unique<btRigidBody>( info ) );
			world->addRigidBody( bodies.back().get() );
		}
		state.ResumeTiming();
		// With 0 substeps allowed, Bullet advances by exactly the given time in one step, instead
		// of collecting time and running fixed substeps, so both sides do 600 steps.
		for ( int s = 0; s < kSteps; ++s )
			world->stepSimulation( kDt, 0 );
		state.PauseTiming();
		// The bodies are destroyed before the world, so they must leave it first or it would hold
		// dangling pointers.
		for ( auto &b : bodies )
			world->removeRigidBody( b.get() );
		state.ResumeTiming();
	}
	state.counters["step_us"] =
		benchmark::Counter( double( kSteps ) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert );
}

// Density 2 on a 1 m cube gives mass 2, the value BulletMassOneBox sets.
void LayerMassOneBox( benchmark::State &state ) {
	Layer layer;
	PxMaterial *m = layer.physics->createMaterial( 0.5f, 0.5f, 0.0f );
	PxRigidDynamic *body = layer.physics->createRigidDynamic( PxTransform() );
	body->createShape( PxBoxGeometry( 0.5f, 0.5f, 0.5f ), *m );
	for ( auto _ : state )
		benchmark::DoNotOptimize( PxRigidBodyExt::updateMassAndInertia( *body, 2.0f ) );
}

void LayerMassThreeShapes( benchmark::State &state ) {
	Layer layer;
	PxMaterial *m = layer.physics->createMaterial( 0.5f, 0.5f, 0.0f );
	PxRigidDynamic *body = layer.physics->createRigidDynamic( PxTransform() );
	body->createShape( PxBoxGeometry( 0.5f, 0.5f, 0.5f ), *m, PxTransform( PxVec3( 1, 0, 0 ) ) );
	body->createShape( PxSphereGeometry( 0.5f ), *m, PxTransform( PxVec3( -1, 0, 0 ) ) );
	body->createShape( PxCapsuleGeometry( 0.2f, 1.0f ), *m, PxTransform( PxVec3( 0, 1, 0 ) ) );
	for ( auto _ : state )
		benchmark::DoNotOptimize( PxRigidBodyExt::updateMassAndInertia( *body, 2.0f ) );
}

void BulletMassOneBox( benchmark::State &state ) {
	btBoxShape box( btVector3( 0.5f, 0.5f, 0.5f ) );
	btRigidBody::btRigidBodyConstructionInfo info( 1.0f, nullptr, &box );
	btRigidBody body( info );
	for ( auto _ : state ) {
		btVector3 inertia;
		box.calculateLocalInertia( 2.0f, inertia );
		body.setMassProps( 2.0f, inertia );
		// setMassProps stores the inverse mass and local inertia; the world-space tensor stays
		// stale until this call.
		body.updateInertiaTensor();
		benchmark::DoNotOptimize( body.getInvMass() );
	}
}

void LayerBodyWithShape( benchmark::State &state ) {
	Layer layer;
	PxMaterial *m = layer.physics->createMaterial( 0.5f, 0.5f, 0.0f );
	for ( auto _ : state ) {
		PxRigidDynamic *body = layer.physics->createRigidDynamic( PxTransform( PxVec3( 1, 2, 3 ) ) );
		body->createShape( PxBoxGeometry( 0.5f, 0.5f, 0.5f ), *m );
		body->release();
	}
}

// The body is declared after its shape, so it is destroyed first and never outlives the shape it
// points to.
void BulletBodyWithShape( benchmark::State &state ) {
	for ( auto _ : state ) {
		auto shape = std::make_unique<btBoxShape>( btVector3( 0.5f, 0.5f, 0.5f ) );
		btRigidBody::btRigidBodyConstructionInfo info( 1.0f, nullptr, shape.get() );
		info.m_startWorldTransform.setOrigin( btVector3( 1, 2, 3 ) );
		auto body = std::make_unique<btRigidBody>( info );
		benchmark::DoNotOptimize( body.get() );
	}
}

// The shapes of one compound body, over a 10 m grid in a fixed scattered order: a map's models
// come in no order of place.
PxVec3 gridOffset( int i ) {
	// 10007 is prime, so no two indices below it share a cell. Index 1 gives cell 7919, at (1.9,
	// 7.9); index 2 gives 15838 - 10007 = 5831, at (3.1, 5.8). Spheres of radius 0.05 in
	// neighbouring cells just touch.
	const int cell = int( ( long( i ) * 7919 ) % 10007 );
	return PxVec3( float( cell % 100 ) * 0.1f, float( cell / 100 ) * 0.1f, 0.0f );
}

void LayerCompoundBody( benchmark::State &state ) {
	const int shapes = int( state.range( 0 ) );
	Layer layer;
	PxMaterial *m = layer.physics->createMaterial( 0.5f, 0.5f, 0.0f );
	for ( auto _ : state ) {
		PxRigidDynamic *body = layer.physics->createRigidDynamic( PxTransform( PxVec3( 1, 2, 3 ) ) );
		for ( int i = 0; i < shapes; ++i )
			body->createShape( PxSphereGeometry( 0.05f ), *m, PxTransform( gridOffset( i ) ) );
		// Mass is computed once, after the last shape, to match the single inertia call on the
		// Bullet side.
		PxRigidBodyExt::updateMassAndInertia( *body, 1.0f );
		body->release();
	}
	state.SetItemsProcessed( state.iterations() * shapes );
}

void BulletCompoundBody( benchmark::State &state ) {
	const int shapes = int( state.range( 0 ) );
	for ( auto _ : state ) {
		// True turns on the compound's dynamic bounds tree, which every addChildShape then has to
		// update.
		btCompoundShape compound( true );
		// The compound stores only raw pointers to its children, so this vector owns them.
		std::vector<std::unique_ptr<btSphereShape>> children;
		children.reserve( size_t( shapes ) );
		for ( int i = 0; i < shapes; ++i ) {
			children.push_back( std::make_unique<btSphereShape>( 0.05f ) );
			const PxVec3 p = gridOffset( i );
			btTransform t;
			t.setIdentity();
			t.setOrigin( btVector3( p.x, p.y, p.z ) );
			compound.addChildShape( t, children.back().get() );
		}
		btVector3 inertia;
		compound.calculateLocalInertia( 1.0f, inertia );
		btRigidBody::btRigidBodyConstructionInfo info( 1.0f, nullptr, &compound, inertia );
		auto body = std::make_unique<btRigidBody>( info );
		benchmark::DoNotOptimize( body.get() );
	}
	state.SetItemsProcessed( state.iterations() * shapes );
}

} // namespace

// One iteration per repetition means each of the five repetitions times one complete 600-step run.
BENCHMARK( BulletSettle )->Unit( benchmark::kMillisecond )->Iterations( 1 )->Repetitions( 5 );
BENCHMARK( LayerSettle )->Unit( benchmark::kMillisecond )->Iterations( 1 )->Repetitions( 5 );
BENCHMARK( BulletMassOneBox );
BENCHMARK( LayerMassOneBox );
BENCHMARK( LayerMassThreeShapes );
BENCHMARK( BulletBodyWithShape );
BENCHMARK( LayerBodyWithShape );
// The arguments become the /500 and /2000 name suffixes that main looks up; change them together.
BENCHMARK( BulletCompoundBody )->Arg( 500 )->Arg( 2000 )->Unit( benchmark::kMillisecond );
BENCHMARK( LayerCompoundBody )->Arg( 500 )->Arg( 2000 )->Unit( benchmark::kMillisecond );

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	// The fastest repetition, in CPU time: the machine's other load only ever adds to it.
	VGE::Bench::RatioReporter reporter( VGE::Bench::RunFigure::CpuTime, true );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	const auto ratio = [&]( const char *layer, const char *bullet, const char *what ) {
		// Both figures must be positive before dividing, so a pair without them prints nothing.
		if ( reporter.Get( layer ) > 0 && reporter.Get( bullet ) > 0 )
			std::printf( "%-44s layer / Bullet = %.2f\n", what, reporter.Get( layer ) / reporter.Get( bullet ) );
	};
	ratio( "LayerSettle", "BulletSettle", "1,000 boxes settling, 600 steps (goal <= 1.1):" );
	ratio( "LayerMassOneBox", "BulletMassOneBox", "mass and inertia of one box:" );
	ratio( "LayerBodyWithShape", "BulletBodyWithShape", "dynamic body with one box shape:" );
	ratio( "LayerCompoundBody/500", "BulletCompoundBody/500", "one body of 500 shapes:" );
	ratio( "LayerCompoundBody/2000", "BulletCompoundBody/2000", "one body of 2,000 shapes:" );
	// per shape, 2,000 against 500: 1 when linear, 4 when quadratic
	const auto growth = [&]( const char *name ) {
		// The 4.0 below is 2,000 / 500. If 500 shapes take 1 ms, then 4 ms for 2,000 prints 1.00
		// and 16 ms prints 4.00.
		const std::string big = std::string( name ) + "/2000", small = std::string( name ) + "/500";
		if ( reporter.Get( big ) > 0 && reporter.Get( small ) > 0 )
			std::printf( "%-44s %.2f\n", ( std::string( name ) + ", cost per shape 2,000 / 500:" ).c_str(),
				reporter.Get( big ) / 4.0 / reporter.Get( small ) );
	};
	growth( "BulletCompoundBody" );
	growth( "LayerCompoundBody" );
	benchmark::Shutdown();
	return 0;
}
