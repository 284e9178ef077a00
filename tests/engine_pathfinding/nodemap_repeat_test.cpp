// The same triangles give the same node map, byte for byte, however the heap lies: the editor
// saves what a build and its thinning compute, so a map saved twice must give the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "nodemap_test_util.h"
#include "vcore_files/log_capture.h"

namespace VGE {
namespace {

using NavTest::Soup;

class PathfindingNodeMapRepeat : public FilesTest::CoreLogFixture {
protected:
	// A hilly jittered grid whose triangles come in a shuffled order, built, thinned over a
	// rising weld distance as the pathfinding object does, and saved.
	static std::vector<uint8_t> BuildThinAndSave( uint32_t flags ) {
		const Soup grid =
			NavTest::Grid( 14, 11, 1.0f, 0.15f, 7, []( float x, float y ) { return 0.8f * std::sin( 0.6f * x ) * std::cos( 0.4f * y ); } );
		std::vector<uint32_t> order( grid.p.size() / 9 );
		for ( uint32_t i = 0; i < order.size(); ++i ) {
			order[i] = i;
		}
		std::shuffle( order.begin(), order.end(), std::mt19937( 11 ) );
		Soup soup;
		for ( uint32_t t : order ) {
			soup.p.insert( soup.p.end(), grid.p.begin() + t * 9, grid.p.begin() + t * 9 + 9 );
		}
		VPathfindingNodeMap map;
		soup.BuildInto( map, 0, 0.9f );
		for ( float weld = 0.2f; weld < 1.6f; weld += 0.3f ) {
			map.SimplifyPass( flags, weld, 0.35f, 0.9f );
		}
		FilesTest::MemFile *mem = nullptr;
		const VStrongRef<VFile> file = FilesTest::Mem( mem );
		EXPECT_TRUE( map.Save( file ) );
		return mem->bytes;
	}

	static uint64_t Digest( const std::vector<uint8_t> &bytes ) {
		uint64_t h = 0xcbf29ce484222325ull;
		for ( uint8_t b : bytes ) {
			h = ( h ^ b ) * 0x100000001b3ull;
		}
		return h;
	}

	// Blocks of a node's size taken and every other one given back, so that the next build's
	// nodes land between and after them in an order of addresses unlike the one before.
	void Perturb( uint32_t seed ) {
		std::mt19937 rng( seed );
		std::vector<std::unique_ptr<uint8_t[]>> taken;
		for ( int i = 0; i < 600; ++i ) {
			taken.emplace_back( new uint8_t[sizeof( VPathfindingNode ) + rng() % 16] );
		}
		std::shuffle( taken.begin(), taken.end(), rng );
		for ( size_t i = 0; i < taken.size(); i += 2 ) {
			decoys.push_back( std::move( taken[i] ) );
		}
	}

	std::vector<std::unique_ptr<uint8_t[]>> decoys;
};

// In one process with the heap disturbed between runs, and against the digest a first run gave,
// which stands for every other process of the same build. The i386 build's x87 arithmetic
// (the grid's heights among it) gives other bytes, the same in every one of its processes.
TEST_F( PathfindingNodeMapRepeat, SameTrianglesSameBytes ) {
	struct Row {
		const char *name;
		uint32_t flags;
		uint64_t digest; // x86-64
		uint64_t digestI386;
	};
	const Row rows[] = {
		{ "build only", 0, 0x23b0a28524ea4b86ull, 0x4d6cb38c6a0ae679ull },
		{ "edge collapse", VPathfindingNodeMap::SimplifyEdgeCollapse, 0x49033d33aff7aa28ull, 0x0246ead4420fa66dull },
		{ "steep nodes out, topology kept",
			VPathfindingNodeMap::SimplifyRemoveSteep | VPathfindingNodeMap::SimplifyEdgeCollapse |
				VPathfindingNodeMap::SimplifyPreserveMargins | VPathfindingNodeMap::SimplifyPreserveTopology,
			0xae1a69428d2c5c2cull, 0x4bbc9f7c212818cfull },
	};
	for ( const Row &r : rows ) {
		const std::vector<uint8_t> first = BuildThinAndSave( r.flags );
		ASSERT_GT( first.size(), 16u ) << r.name;
		for ( uint32_t run = 1; run <= 4; ++run ) {
			Perturb( run );
			EXPECT_TRUE( BuildThinAndSave( r.flags ) == first ) << r.name << ", run " << run;
		}
#if defined( __i386__ )
		const uint64_t digest = r.digestI386;
#else
		const uint64_t digest = r.digest;
#endif
		EXPECT_EQ( Digest( first ), digest ) << r.name << std::hex << ": 0x" << Digest( first );
	}
}

} // namespace
} // namespace VGE
