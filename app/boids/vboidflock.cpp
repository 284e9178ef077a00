#include "app/boids/vboidflock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>
#include <utility>

#include "vcore/logs/vcore.h"
#include "vcore/logs/vlog.h"

namespace VModBoids {

using namespace VGE;

const char *const VBoidFlock::kModelPaths[kModelCount] = {
	"/data/Characters/butterfly/butterfly_a.mdl",
	"/data/Characters/butterfly/butterfly_b.mdl",
	"/data/Characters/butterfly/butterfly_c.mdl",
};

namespace {

// Lengths are taken in double precision: a sum of large forces must not overflow to infinity
// before it is scaled back to the force limit.
double SquaredLength( const VVector3nrf &v ) {
	return double( v.x ) * v.x + double( v.y ) * v.y + double( v.z ) * v.z;
}

float LengthOf( const VVector3nrf &v ) {
	return float( std::sqrt( SquaredLength( v ) ) );
}

// A vector whose length is 0 stays as it is.
VVector3nrf Normalised( const VVector3nrf &v ) {
	const double squared = SquaredLength( v );
	if ( squared == 0.0 ) {
		return v;
	}
	const double length = std::sqrt( squared );
	if ( length == 0.0 ) {
		return v;
	}
	return VVector3nrf( float( v.x / length ), float( v.y / length ), float( v.z / length ) );
}

bool Finite( const VVector3nrf &v ) {
	return std::isfinite( v.x ) && std::isfinite( v.y ) && std::isfinite( v.z );
}

} // namespace

VBoidFlock::~VBoidFlock() {
	Shutdown();
}

// ---------------------------------------------------------------------------------------------
// life cycle

void VBoidFlock::Init( VStrongRef<VWorld> newWorld, VStrongRef<VWorldMap> newMap ) {
	Shutdown();
	world = std::move( newWorld );
	map = std::move( newMap );
	tasks.Reset( new ( std::nothrow ) VTaskProcessor<4>() );
	if ( tasks.IsValid() ) {
		tasks->CreateTaskProcessors();
	}
	if ( world.IsValid() ) {
		for ( int i = 0; i < kModelCount; ++i ) {
			const VString path( kModelPaths[i] );
			models[i] = world->LoadComplexObj( path, LoadFlag_KeepPresent, VWorld::ComplexCompletion() );
			if ( !models[i].IsValid() || models[i]->HasLoadFailed() ) {
				VLOG( 3, "Boids model %s could not be loaded; its butterflies show nothing.", path );
				models[i].Release();
			}
		}
	}
	if ( !map.IsValid() || numBoids <= 0 ) {
		return;
	}
	const int32_t columns = std::max( 1, int32_t( std::floor( std::sqrt( double( numBoids ) ) ) ) );
	boids.reserve( size_t( numBoids ) );
	for ( int32_t k = 0; k < numBoids; ++k ) {
		PlaceBoid( float( k % columns ) * kSpacing, float( k / columns ) * kSpacing );
	}
}

// The boids go first, so their butterflies leave the map while it is still held; in creation
// order, which is the order the map keeps them in (each leaves from the front of its siblings).
// The workers are stopped before their processor is let go.
void VBoidFlock::Shutdown() {
	for ( VStrongRef<VBoid> &boid : boids ) {
		boid.Release();
	}
	boids.clear();
	for ( VStrongRef<VComplexObj> &model : models ) {
		model.Release();
	}
	StopWorkers();
	map.Release();
	world.Release();
}

void VBoidFlock::StopWorkers() {
	if ( tasks.IsValid() ) {
		tasks->StopTaskProcessors();
		tasks.Release();
	}
}

// The model is set later, on a world worker (instancing clones its tree), and only while the
// reference object still lives; a new butterfly may appear a few frames after its boid.
bool VBoidFlock::PlaceBoid( float x, float y ) {
	if ( !map.IsValid() ) {
		return false;
	}
	const VStrongRef<VRefObj> object( map->CreateChildObj( VString( "Boid" ), VRefObj::ClassId() ) );
	if ( !object.IsValid() ) {
		return false;
	}
	const VStrongRef<VComplexObj> model = models[std::rand() % kModelCount];
	if ( world.IsValid() && model.IsValid() ) {
		const VWeakRef<VRefObj> weak( object );
		world->AddWorkerTask( VTask( [weak, model] {
			if ( const VStrongRef<VRefObj> live = weak.Lock(); live.IsValid() ) {
				live->SetComplexObj( model );
			}
		} ) );
	}
	VStrongRef<VBoid> boid( new ( std::nothrow ) VBoid( VWeakRef<VRefObj>( object ) ) );
	if ( !boid.IsValid() ) {
		object->RemoveFromParent();
		return false;
	}
	boid->position = VVector3nrf( x, y, kStartHeight );
	boid->UpdateTransform();
	boids.push_back( std::move( boid ) );
	return true;
}

// Shrinking removes no more boids than are held (a flock whose placements failed holds fewer
// than its count).
void VBoidFlock::SetBoidCount( int32_t count ) {
	if ( count > kMaxBoids || count < 0 ) {
		const int32_t clamped = std::clamp( count, 0, kMaxBoids );
		VLOG( 2, "A flock of %i boids is out of range; %i are used.", count, clamped );
		count = clamped;
	}
	const int32_t current = numBoids;
	if ( count > current ) {
		if ( !map.IsValid() ) {
			return;
		}
		const int32_t added = count - current;
		for ( int32_t i = 0; i < added; ++i ) {
			const int32_t row = std::rand() % added;
			const int32_t column = std::rand() % added;
			if ( PlaceBoid( float( column ) * kSpacing, float( row ) * kSpacing ) ) {
				++numBoids;
			}
		}
	} else if ( count < current ) {
		const size_t removed = std::min( size_t( current - count ), boids.size() );
		for ( size_t i = 0; i < removed; ++i ) {
			boids.pop_back();
		}
		numBoids = count;
	}
}

// ---------------------------------------------------------------------------------------------
// the frame

void VBoidFlock::Update( float seconds ) {
	// Whole milliseconds would read 0 for the usual flock sizes.
	const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
	if ( active ) {
		const uint32_t count = uint32_t( boids.size() );
		stepSeconds = seconds;
		rangeCount = ( count + kRangeSize - 1 ) / kRangeSize;
		positions.resize( count );
		for ( uint32_t i = 0; i < count; ++i ) {
			positions[i] = boids[i]->position;
		}
		sums.assign( rangeCount, RangeSums() );

		RunPass( 0 );

		RangeSums total;
		for ( const RangeSums &range : sums ) {
			total.position += range.position;
			total.heading += range.heading;
			total.speed += range.speed;
		}
		const float k = count <= 1 ? 1.0f : 1.0f / float( count );
		centre = total.position * k;
		meanVelocity = ( total.heading * k ) * ( total.speed * k );

		RunPass( 1 );
	}
	lastUpdateMs = std::chrono::duration<double, std::milli>( std::chrono::steady_clock::now() - start ).count();
}

// The counter is on this stack frame: the wait below returns only once every task has counted,
// and nothing of a task touches it afterwards.
void VBoidFlock::RunPass( uint32_t pass ) {
	if ( !multiThreaded || !tasks.IsValid() ) {
		for ( uint32_t range = 0; range < rangeCount; ++range ) {
			RunRange( pass, range );
		}
		return;
	}
	std::atomic<uint32_t> done{ 0 };
	std::atomic<uint32_t> *counter = &done;
	for ( uint32_t range = 0; range < rangeCount; ++range ) {
		tasks->AddWorkerTask( VTask( [this, pass, range, counter] {
			RunRange( pass, range );
			counter->fetch_add( 1, std::memory_order_acq_rel );
		} ) );
	}
	while ( done.load( std::memory_order_acquire ) < rangeCount ) {
		if ( !tasks->RunWorkerTask() ) {
			std::this_thread::yield();
		}
	}
}

void VBoidFlock::RunRange( uint32_t pass, uint32_t range ) {
	const uint32_t first = range * kRangeSize;
	const uint32_t end = std::min( first + kRangeSize, uint32_t( positions.size() ) );
	if ( rangeObserver.IsSet() ) {
		rangeObserver( pass, first, end - first );
	}
	if ( pass == 0 ) {
		NeighbourForces( first, end, sums[range] );
	} else {
		Steer( first, end );
	}
}

// Separation pushes a boid straight away from each neighbour; avoidance pushes it sideways,
// away from the neighbour's closest point on the boid's heading line, stronger for neighbours
// that are near and near that line. A neighbour closer than kNearlyZero, or that close to the
// line, adds nothing: its term would be infinite.
void VBoidFlock::NeighbourForces( uint32_t first, uint32_t end, RangeSums &rangeSums ) {
	const uint32_t count = uint32_t( positions.size() );
	const VVector3nrf *all = positions.data();
	for ( uint32_t i = first; i < end; ++i ) {
		VBoid &boid = *boids[i];
		const VVector3nrf self = all[i];
		rangeSums.position += self;
		rangeSums.heading += boid.heading;
		rangeSums.speed += boid.speed;
		const VVector3nrf line = Normalised( boid.heading );
		VVector3nrf force;
		for ( uint32_t j = 0; j < count; ++j ) {
			if ( j == i ) {
				continue;
			}
			const VVector3nrf away = self - all[j];
			const float distance = LengthOf( away );
			if ( !( distance > kNearlyZero ) ) {
				continue;
			}
			force += away * ( maxForce / ( distance * distance * distance ) );

			const VVector3nrf toOther = -away;
			const VVector3nrf nearest = self + line * toOther.Dot( line );
			const VVector3nrf offLine = nearest - all[j];
			const float lineDistance = LengthOf( offLine );
			if ( !( lineDistance > kNearlyZero ) ) {
				continue;
			}
			const float scale = avoidScale / distance;
			force += offLine * ( maxForce * scale * scale * ( avoidScale / lineDistance ) / lineDistance );
		}
		boid.neighbourForce = force;
	}
}

void VBoidFlock::Steer( uint32_t first, uint32_t end ) {
	const double forceLimit = double( maxForce ) * maxForce;
	const double speedLimit = double( maxSpeed ) * maxSpeed;
	for ( uint32_t i = first; i < end; ++i ) {
		VBoid &boid = *boids[i];
		const VVector3nrf velocity = boid.GetVelocity();

		const VVector3nrf seek = Normalised( target - boid.position ) * maxSpeed - velocity;
		VVector3nrf flee;
		for ( const VVector3nrf &point : fleePoints ) {
			const VVector3nrf away = boid.position - point;
			const float distance = LengthOf( away );
			if ( !( distance > kNearlyZero ) ) {
				continue;
			}
			flee += ( away / distance * maxSpeed - velocity ) / ( distance * distance );
		}
		const VVector3nrf cohesion = Normalised( centre - boid.position ) * maxForce;
		const VVector3nrf alignment = Normalised( meanVelocity - velocity ) * maxForce;

		VVector3nrf force = seek * seekWeight;
		force += boid.neighbourForce * separationWeight;
		force += flee * fleeWeight;
		force += cohesion * cohesionWeight;
		force += alignment * alignmentWeight;
		if ( SquaredLength( force ) > forceLimit ) {
			force = Normalised( force ) * maxForce;
		}

		VVector3nrf newVelocity = velocity + force * stepSeconds;
		if ( SquaredLength( newVelocity ) > speedLimit ) {
			newVelocity = Normalised( newVelocity ) * maxSpeed;
		}
		boid.position += velocity * stepSeconds;
		boid.speed = LengthOf( newVelocity );
		if ( double( boid.speed ) > 0.001 ) {
			boid.heading = Normalised( newVelocity );
		}
		const VVector3nrf up = Normalised( boid.up );
		const VVector3nrf side = Normalised( up.Cross( boid.heading ) );
		boid.up = Normalised( boid.heading.Cross( side ) );
		if ( !Finite( boid.position ) || !Finite( boid.heading ) || !Finite( boid.up ) || !std::isfinite( boid.speed ) ) {
			PlaceAgain( boid, i );
		}
		boid.UpdateTransform();
	}
}

// Where the flock started it, at rest: the flock's centre, which every boid's position makes,
// would carry the NaN to all of them in the next step, and no later setting would bring them
// back. Each boid gets its own place, so that separation can part them again.
void VBoidFlock::PlaceAgain( VBoid &boid, uint32_t index ) {
	const uint32_t columns = uint32_t( std::max( 1.0, std::floor( std::sqrt( double( boids.size() ) ) ) ) );
	boid.position = VVector3nrf( float( index % columns ) * kSpacing, float( index / columns ) * kSpacing, kStartHeight );
	boid.heading = VVector3nrf();
	boid.speed = 0.0f;
	boid.up = VVector3nrf( 0.0f, 0.0f, 1.0f );
	boid.neighbourForce = VVector3nrf();
	if ( !toldPlacedAgain.exchange( true ) ) {
		VLOG( 3, "Boids: a butterfly's flight went out of the number range and it was placed again; "
				 "the flock's parameters (Boids Config) are too large." );
	}
}

} // namespace VModBoids
