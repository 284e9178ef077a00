// A worker rebuilds and thins a node map while this thread casts rays, reads the graph, saves
// and clones it. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "nodemap_test_util.h"
#include "vcore_files/files_test_util.h"

namespace VGE {
namespace {

using NavTest::GraphIsSound;
using NavTest::Soup;
using NavTest::V3;

TEST( PathfindingNodeMapThreads, ReadersMeetAWorkerThatRebuilds ) {
	// Both grids cover 20 by 20 units (20 * 1.0 and 16 * 1.25) and stay within heights -1 to 1, so
	// the ray down from (10, 10, 10) aims at the middle of either.
	const Soup flat = NavTest::Grid( 20, 20, 1.0f, 0.3f, 4, []( float, float ) { return 0.0f; } );
	const Soup hills = NavTest::Grid( 16, 16, 1.25f, 0.3f, 5, []( float x, float y ) { return std::sin( x ) * std::cos( y ); } );
	VStrongRef<VPathfindingNodeMap> map( new VPathfindingNodeMap );
	flat.BuildInto( *map );
	std::atomic<bool> done{ false };
	std::thread worker( [&] {
		VProgressInterface progress;
		// Odd rounds build the hills and even ones the flat grid; every third round, from 0, also
		// preserves margins.
		for ( int i = 0; i < 12; ++i ) {
			( i % 2 ? hills : flat ).BuildInto( *map, 0, 0.7853982f, 0.00001f, &progress );
			map->SimplifyPass(
				VPathfindingNodeMap::SimplifyEdgeCollapse | ( i % 3 == 0 ? uint32_t( VPathfindingNodeMap::SimplifyPreserveMargins ) : 0u ),
				0.6f, 0.3f, 0.7f );
		}
		done = true;
	} );
	uint64_t hits = 0, rounds = 0;
	// Runs at least three rounds even if the worker finishes first.
	while ( !done || rounds < 3 ) {
		V3 hit;
		// The result is only compared with null, since a rebuild may follow at once.
		hits += map->RayCast( V3( 10, 10, 10 ), V3( 0, 0, -1 ), hit ) != nullptr;
		// The checks in this loop are EXPECTs: a failing ASSERT would return before the join, and
		// destroying a joinable std::thread terminates the program.
		EXPECT_GE( NavTest::SumOfLinkSteps( *map ), 0.0f );
		EXPECT_TRUE( GraphIsSound( *map ) );
		FilesTest::MemFile *mem = nullptr;
		EXPECT_TRUE( map->Save( FilesTest::Mem( mem ) ) );
		const VStrongRef<VPathfindingNodeMap> copy = map->Clone();
		EXPECT_TRUE( GraphIsSound( *copy ) );
		++rounds;
	}
	worker.join();
	EXPECT_GT( hits, 0u );
}

} // namespace
} // namespace VGE
