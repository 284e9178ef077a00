// VBoidFlock::Update of 1,000 boids on a map, on the flock's four workers and on the calling
// thread alone, against a plain single-threaded O(n²) loop over an array of structs that
// computes the same seven terms (seek, separation, avoidance, cohesion, alignment, flee, and the
// limits), in the same run. A grid is no baseline: the flock has no neighbourhood radius, and a
// grid would change the result. Then the update's duration for 100, 1,000 and 5,000 boids.
//
// Goals: multi-threaded / baseline <= 0.5 on four or more cores, single-threaded / baseline <= 1.5.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/boids/vboidflock.h"
#include "common/ratio_reporter.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"

using namespace VGE;
using VModBoids::VBoidFlock;

namespace {

constexpr float kStep = 0.016f;
// Used by the flock and by PlainUpdate, so both do the same flee work.
const VVector3nrf kFleePoints[] = { { 500.0f, 500.0f, 1500.0f }, { 3000.0f, 800.0f, 2000.0f }, { 1200.0f, 3500.0f, 2500.0f } };

// A flat grid of 32 boids to a row, 200 units apart: k = 33 starts at (200, 200, 1000). No two
// boids share a place, so no pair is skipped at the start for zero distance.
VVector3nrf Start( int k ) {
	return VVector3nrf( float( k % 32 ) * 200.0f, float( k / 32 ) * 200.0f, 1000.0f );
}

// A world on an empty root and a map the flock places its boids in; the flock's models are
// missing, which changes nothing in its update.
struct FlockOnMap {
	explicit FlockOnMap( int count, bool threads ) {
		world.Reset( new VWorld(
			VString( std::filesystem::temp_directory_path().c_str() ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>() ) );
		map.Reset( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Bench.vmap" ) ) );
		flock.SetBoidCount( 1 );
		flock.Init( VStrongRef<VWorld>( world ), map );
		flock.SetBoidCount( count );
		flock.multiThreaded = threads;
		flock.fleePoints.assign( std::begin( kFleePoints ), std::end( kFleePoints ) );
		// Overwrites the places the flock chose itself, so that it starts from the same layout as
		// the plain loop.
		for ( int k = 0; k < count; ++k ) {
			flock.GetBoids()[k]->position = Start( k );
		}
	}
	~FlockOnMap() {
		// The flock member is destroyed only after this body, so it has to be shut down by hand
		// while the map and the world are still held. The world's task processors stop before its
		// reference is released.
		flock.Shutdown();
		map.Release();
		world->StopTaskProcessors();
		world.Release();
	}
	// clang-format off
	VStrongRef<VWorld>		world;
	VStrongRef<VWorldMap>	map;
	VBoidFlock				flock;
};
// clang-format on

void RunFlock( benchmark::State &state, bool threads ) {
	FlockOnMap setup( int( state.range( 0 ) ), threads );
	for ( auto _ : state ) {
		setup.flock.Update( kStep );
		// Draining is kept out of the measured time, but has to happen in each iteration, or the
		// notices would pile up over the run.
		state.PauseTiming();
		setup.world->RunDeferredEvents(); // the butterflies' change notices, which the client's world update drains
		state.ResumeTiming();
	}
}

void BM_FlockMultiThreaded( benchmark::State &state ) {
	RunFlock( state, true );
}

void BM_FlockSingleThreaded( benchmark::State &state ) {
	RunFlock( state, false );
}

// ---------------------------------------------------------------------------------------------
// the baseline: the same steering written plainly over one array

// clang-format off
struct Plain {
	// Position p, heading h (a unit vector, or zero before the first move), up vector u, and f,
	// the separation and avoidance sum that the first pass of PlainUpdate leaves for the second.
	float					px, py, pz;
	float					hx, hy, hz;
	float					speed;
	float					ux = 0, uy = 0, uz = 1;
	float					fx = 0, fy = 0, fz = 0;
};

struct Params {
	float					maxForce = 8000.0f, maxSpeed = 8000.0f, avoidScale = 200.0f, seek = 240.0f, separation = 200.0f,
							cohesion = 20.0f, alignment = 20.0f, flee = 900000.0f;
	float					tx = 0.0f, ty = 0.0f, tz = 3000.0f;
};
// clang-format on

inline void Unit( float &x, float &y, float &z ) {
	const double length = std::sqrt( double( x ) * x + double( y ) * y + double( z ) * z );
	if ( length > 0.0 ) {
		x = float( x / length );
		y = float( y / length );
		z = float( z / length );
	}
}

// Works in two passes. The first reads positions and headings of all boids and writes only the
// pair forces; the second moves the boids. In a single pass, later boids would react to neighbours
// that had already moved.
void PlainUpdate( std::vector<Plain> &boids, const Params &p, float dt ) {
	const size_t n = boids.size();
	float cx = 0, cy = 0, cz = 0, hx = 0, hy = 0, hz = 0, speeds = 0;
	for ( size_t i = 0; i < n; ++i ) {
		Plain &b = boids[i];
		cx += b.px, cy += b.py, cz += b.pz;
		hx += b.hx, hy += b.hy, hz += b.hz;
		speeds += b.speed;
		float lx = b.hx, ly = b.hy, lz = b.hz;
		Unit( lx, ly, lz );
		float fx = 0, fy = 0, fz = 0;
		for ( size_t j = 0; j < n; ++j ) {
			if ( j == i ) {
				continue;
			}
			const float dx = b.px - boids[j].px, dy = b.py - boids[j].py, dz = b.pz - boids[j].pz;
			const float d = float( std::sqrt( double( dx ) * dx + double( dy ) * dy + double( dz ) * dz ) );
			// Written as a negation so that a NaN distance is skipped along with coincident boids.
			if ( !( d > 1e-6f ) ) {
				continue;
			}
			// The offset over the cubed distance is a unit direction times maxForce / d²: at d =
			// 200 the push is 8000 / 40000 = 0.2.
			const float s = p.maxForce / ( d * d * d );
			fx += dx * s, fy += dy * s, fz += dz * s;
			// How far along the heading the boid comes closest to the neighbour, negative when it
			// lies behind; o then points from the neighbour to that closest place. With the boid
			// at the origin heading along x and the neighbour at (300, 400, 0), t is 300, o is (0,
			// -400, 0) and e is 400.
			const float t = -( dx * lx + dy * ly + dz * lz );
			const float ox = b.px + lx * t - boids[j].px, oy = b.py + ly * t - boids[j].py, oz = b.pz + lz * t - boids[j].pz;
			const float e = float( std::sqrt( double( ox ) * ox + double( oy ) * oy + double( oz ) * oz ) );
			// A neighbour exactly on the line of the heading gives no side to turn to, so only its
			// separation push counts.
			if ( !( e > 1e-6f ) ) {
				continue;
			}
			const float r = p.avoidScale / d;
			// The final division by e makes o a unit vector. In the example above d is 500 and r
			// is 0.4, so a is 8000 * 0.16 * 0.5 / 400 = 1.6 and the push is 640, away from the
			// neighbour.
			const float a = p.maxForce * r * r * ( p.avoidScale / e ) / e;
			fx += ox * a, fy += oy * a, fz += oz * a;
		}
		b.fx = fx, b.fy = fy, b.fz = fz;
	}
	const float k = n <= 1 ? 1.0f : 1.0f / float( n );
	cx *= k, cy *= k, cz *= k;
	const float mean = speeds * k;
	// Mean heading times mean speed, which is not the mean velocity: two boids with opposite
	// headings give zero whatever their speeds.
	const float mx = hx * k * mean, my = hy * k * mean, mz = hz * k * mean;
	for ( Plain &b : boids ) {
		const float vx = b.hx * b.speed, vy = b.hy * b.speed, vz = b.hz * b.speed;
		float sx = p.tx - b.px, sy = p.ty - b.py, sz = p.tz - b.pz;
		Unit( sx, sy, sz );
		float gx = 0, gy = 0, gz = 0;
		// There is no radius; the pull falls with the squared distance instead, which is why its
		// weight is so large. For a boid at rest 3000 units away it is 8000 / 9000000 * 900000 =
		// 800.
		for ( const VVector3nrf &point : kFleePoints ) {
			const float dx = b.px - point.x, dy = b.py - point.y, dz = b.pz - point.z;
			const float d = float( std::sqrt( double( dx ) * dx + double( dy ) * dy + double( dz ) * dz ) );
			if ( d > 1e-6f ) {
				gx += ( dx / d * p.maxSpeed - vx ) / ( d * d );
				gy += ( dy / d * p.maxSpeed - vy ) / ( d * d );
				gz += ( dz / d * p.maxSpeed - vz ) / ( d * d );
			}
		}
		// Only the direction to the centre counts, not the distance. The centre includes the boid
		// itself.
		float ox = cx - b.px, oy = cy - b.py, oz = cz - b.pz;
		Unit( ox, oy, oz );
		float ax = mx - vx, ay = my - vy, az = mz - vz;
		Unit( ax, ay, az );
		float fx = p.seek * ( sx * p.maxSpeed - vx ) + p.separation * b.fx + p.flee * gx + p.cohesion * ox * p.maxForce +
				   p.alignment * ax * p.maxForce;
		float fy = p.seek * ( sy * p.maxSpeed - vy ) + p.separation * b.fy + p.flee * gy + p.cohesion * oy * p.maxForce +
				   p.alignment * ay * p.maxForce;
		float fz = p.seek * ( sz * p.maxSpeed - vz ) + p.separation * b.fz + p.flee * gz + p.cohesion * oz * p.maxForce +
				   p.alignment * az * p.maxForce;
		// The weighted sum is usually far over the limit: for a boid at rest, seek alone is 240 *
		// 8000 = 1920000 against 8000. The terms therefore mainly decide the direction.
		if ( double( fx ) * fx + double( fy ) * fy + double( fz ) * fz > double( p.maxForce ) * p.maxForce ) {
			Unit( fx, fy, fz );
			fx *= p.maxForce, fy *= p.maxForce, fz *= p.maxForce;
		}
		// With force capped at 8000 and a step of 0.016, the velocity changes by at most 128 in
		// one update.
		float wx = vx + fx * dt, wy = vy + fy * dt, wz = vz + fz * dt;
		if ( double( wx ) * wx + double( wy ) * wy + double( wz ) * wz > double( p.maxSpeed ) * p.maxSpeed ) {
			Unit( wx, wy, wz );
			wx *= p.maxSpeed, wy *= p.maxSpeed, wz *= p.maxSpeed;
		}
		// The position moves by the old velocity, not the new one, so boids that start at rest
		// stay in place during the first update.
		b.px += vx * dt, b.py += vy * dt, b.pz += vz * dt;
		b.speed = float( std::sqrt( double( wx ) * wx + double( wy ) * wy + double( wz ) * wz ) );
		// A boid that has almost stopped keeps its last heading, since the direction of so small a
		// velocity means little.
		if ( double( b.speed ) > 0.001 ) {
			b.hx = wx, b.hy = wy, b.hz = wz;
			Unit( b.hx, b.hy, b.hz );
		}
		Unit( b.ux, b.uy, b.uz );
		// Takes the part along the heading out of the up vector through two cross products. With
		// heading (1, 0, 0) and up (0.6, 0, 0.8), q becomes (0, 1, 0) and up (0, 0, 1).
		float qx = b.uy * b.hz - b.uz * b.hy, qy = b.uz * b.hx - b.ux * b.hz, qz = b.ux * b.hy - b.uy * b.hx;
		Unit( qx, qy, qz );
		b.ux = b.hy * qz - b.hz * qy, b.uy = b.hz * qx - b.hx * qz, b.uz = b.hx * qy - b.hy * qx;
		Unit( b.ux, b.uy, b.uz );
	}
}

void BM_PlainLoop( benchmark::State &state ) {
	std::vector<Plain> boids( size_t( state.range( 0 ) ) );
	for ( size_t k = 0; k < boids.size(); ++k ) {
		const VVector3nrf at = Start( int( k ) );
		boids[k].px = at.x, boids[k].py = at.y, boids[k].pz = at.z;
		boids[k].hx = boids[k].hy = boids[k].hz = 0.0f;
		boids[k].speed = 0.0f;
	}
	const Params params;
	for ( auto _ : state ) {
		PlainUpdate( boids, params, kStep );
		// Makes the boids count as used, so the compiler cannot drop the update.
		benchmark::DoNotOptimize( boids.data() );
	}
}

} // namespace

BENCHMARK( BM_PlainLoop )->Arg( 1000 )->Unit( benchmark::kMillisecond )->UseRealTime()->MinTime( 1.0 )->Repetitions( 3 );
// 1000 is the size compared with the plain loop; 100 and 5000 show how the cost grows.
BENCHMARK( BM_FlockMultiThreaded )
	->Arg( 1000 )
	->Arg( 100 )
	->Arg( 5000 )
	->Unit( benchmark::kMillisecond )
	->UseRealTime()
	->MinTime( 1.0 )
	->Repetitions( 3 );
BENCHMARK( BM_FlockSingleThreaded )->Arg( 1000 )->Unit( benchmark::kMillisecond )->UseRealTime()->MinTime( 1.0 )->Repetitions( 3 );

int main( int argc, char **argv ) {
	// The core has to run before a world is made and stops only after the benchmarks have
	// destroyed theirs. Console echo is off to keep log lines out of the printed table.
	StartCore();
	GetLogManager()->SetConsoleEcho( false );
	benchmark::Initialize( &argc, argv );
	Bench::RatioReporter reporter( Bench::RunFigure::RealTime, true );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	printf( "\n" );
	// The names must match the registered function and argument exactly; 1e3 turns seconds into
	// milliseconds.
	reporter.PrintFigure( 44, "update of 100 boids, 4 workers (ms)", "BM_FlockMultiThreaded/100", 1e3, 3 );
	reporter.PrintFigure( 44, "update of 1,000 boids, 4 workers (ms)", "BM_FlockMultiThreaded/1000", 1e3, 3 );
	reporter.PrintFigure( 44, "update of 5,000 boids, 4 workers (ms)", "BM_FlockMultiThreaded/5000", 1e3, 3 );
	reporter.PrintFigure( 44, "update of 1,000 boids, calling thread (ms)", "BM_FlockSingleThreaded/1000", 1e3, 3 );
	reporter.PrintFigure( 44, "plain loop of 1,000 boids (ms)", "BM_PlainLoop/1000", 1e3, 3 );
	reporter.PrintRatio( 44, "multi-threaded / plain loop (goal <= 0.5)", "BM_FlockMultiThreaded/1000", "BM_PlainLoop/1000" );
	reporter.PrintRatio( 44, "single-threaded / plain loop (goal <= 1.5)", "BM_FlockSingleThreaded/1000", "BM_PlainLoop/1000" );
	benchmark::Shutdown();
	StopCore();
	return 0;
}
