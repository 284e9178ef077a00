#pragma once
// The flock of the "Boids" module: the boids in creation order, each shown by a reference
// object that instances one of three butterfly models, and the steering that moves them once a
// frame. Every boid seeks a target point, keeps away from every other boid (separation, and a
// sideways avoidance of boids near its heading line), moves towards the flock's centre
// (cohesion), matches the flock's mean velocity (alignment) and flees from a list of points.
//
// A frame is two passes: the neighbour forces of every pair (N² work, no neighbourhood radius)
// and the steering. With the multi-threaded switch each pass is cut into ranges of 256 boids in
// list order, one task per range on the flock's own four worker threads; the calling thread runs
// queued tasks too until every range is done. A task writes only its own boids; the sums of the
// first pass are kept per range and added up in range order after the wait, so the result does
// not depend on the number of threads.
//
// The parameters are plain fields: the configuration frame edits them between updates, on the
// main thread. The flock needs no GUI toolkit and no renderer.
#include <atomic>
#include <cstdint>
#include <vector>

#include "app/boids/vboid.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/maths/vmathvector.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/tasks/vtaskprocessor.h"

namespace VModBoids {

class VBoidFlock {
public:
	// Sees every range a pass runs (pass 0 neighbour forces, 1 steering), on the thread that runs it.
	using RangeObserver = VGE::VDelegate<void( uint32_t pass, uint32_t first, uint32_t count )>;

	static constexpr uint32_t kRangeSize = 256;
	static constexpr int32_t kMaxBoids = 10000; // N² steering of scene objects: more exhausts the frame
	static constexpr float kSpacing = 200.0f;	// of the placement grid
	static constexpr float kStartHeight = 1000.0f;
	static constexpr float kModelScale = 2.0f;
	static constexpr float kNearlyZero = 1e-6f; // closer than this, a neighbour or flee point exerts nothing
	// The most a parameter may be, either way: the steering multiplies up to four of them with
	// each other and with inverse distances, and at 1e20 their products overflow to infinity and
	// then NaN, which the flock's centre carries to every boid. 1e7 lies above every default.
	static constexpr float kLargestParameter = 1.0e7f;
	static constexpr int kModelCount = 3;
	static const char *const kModelPaths[kModelCount];

	// clang-format off
							VBoidFlock() = default;
							VBoidFlock( const VBoidFlock & ) = delete;
	VBoidFlock &			operator=( const VBoidFlock & ) = delete;
							~VBoidFlock();                           // as Shutdown

	// Keeps the world and the map, starts the flock's workers, loads the models (waiting) and
	// places numBoids boids on a grid of floor(sqrt(numBoids)) columns at height 1000.
	void					Init( VGE::VStrongRef<VGE::VWorld> world, VGE::VStrongRef<VGE::VWorldMap> map );
	// Grows by placing boids at random grid points (only with a map), shrinks from the end.
	// Counts outside 0 to kMaxBoids are clamped with a warning.
	void					SetBoidCount( int32_t count );
	void					Update( float seconds );                 // one frame; lastUpdateMs measures it
	// Removes every boid (and its butterfly), releases the models, stops and releases the
	// workers, the map and the world.
	void					Shutdown();
	// clang-format on

	int32_t GetNumBoids() const { return numBoids; }
	const std::vector<VGE::VStrongRef<VBoid>> &GetBoids() const { return boids; }
	const VGE::VStrongRef<VGE::VComplexObj> &GetModel( int index ) const { return models[index]; }
	const VGE::VStrongRef<VGE::VTaskProcessor<4>> &GetTaskProcessor() const { return tasks; }
	const VGE::VStrongRef<VGE::VWorldMap> &GetMap() const { return map; }
	void SetRangeObserver( RangeObserver observer ) { rangeObserver = static_cast<RangeObserver &&>( observer ); }

	// clang-format off
	// switches and parameters, as the configuration frame shows them
	bool					active = true;                           // "Active": the flock moves
	bool					multiThreaded = true;                    // "Multi Threaded": passes run as tasks
	double					lastUpdateMs = 0.0;                      // "Update Time:", to the microsecond
	float					maxForce = 8000.0f;                      // force limit; strength of separation, avoidance, cohesion, alignment
	float					maxSpeed = 8000.0f;                      // speed limit; desired speed of seek and flee
	float					avoidScale = 200.0f;                     // distance scale of the avoidance
	float					seekWeight = 240.0f;
	float					separationWeight = 200.0f;               // of separation plus avoidance
	float					cohesionWeight = 20.0f;
	float					alignmentWeight = 20.0f;
	float					fleeWeight = 900000.0f;
	VGE::VVector3nrf		target{ 0.0f, 0.0f, 3000.0f };           // what every boid seeks
	std::vector<VGE::VVector3nrf> fleePoints;                        // what every boid flees from

private:
	// The first pass's sums over one range.
	struct RangeSums {
		VGE::VVector3nrf	position;
		VGE::VVector3nrf	heading;
		float				speed = 0.0f;
	};

	bool					PlaceBoid( float x, float y );           // false when no reference object could be made
	void					RunPass( uint32_t pass );
	void					RunRange( uint32_t pass, uint32_t range );
	void					NeighbourForces( uint32_t first, uint32_t end, RangeSums &sums );
	void					Steer( uint32_t first, uint32_t end );
	void					PlaceAgain( VBoid &boid, uint32_t index ); // a boid whose flight went non-finite
	void					StopWorkers();

	std::vector<VGE::VStrongRef<VBoid>> boids;
	VGE::VStrongRef<VGE::VWorld> world;
	VGE::VStrongRef<VGE::VWorldMap> map;
	VGE::VStrongRef<VGE::VTaskProcessor<4>> tasks;
	VGE::VStrongRef<VGE::VComplexObj> models[kModelCount];
	int32_t					numBoids = 100;                          // "Num Boids"; the count for the next Init

	// one update's working state
	float					stepSeconds = 0.0f;
	std::atomic<bool>		toldPlacedAgain{ false };                // the one line a flock says about it
	uint32_t				rangeCount = 0;
	std::vector<VGE::VVector3nrf> positions;                         // the boids' positions as the first pass reads them
	std::vector<RangeSums>	sums;
	VGE::VVector3nrf		centre;
	VGE::VVector3nrf		meanVelocity;
	RangeObserver			rangeObserver;
};
// clang-format on

} // namespace VModBoids
