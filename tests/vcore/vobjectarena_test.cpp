#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <thread>
#include <vector>

#include "vcore/vobjectarena.h"

using namespace VGE;

namespace {

#if defined( __SANITIZE_ADDRESS__ )
constexpr bool kArenaInUse = false; // the sanitizer's build hands every block to the global allocator
#else
constexpr bool kArenaInUse = true;
#endif

struct ArenaCase {
	size_t	 size;
	uint64_t charged; // what the arena counts for one block
};

// Blocks of each size class are aligned, do not overlap, are counted rounded up, and a freed
// block serves the next request of its class; a larger request goes to the global allocator.
TEST( VObjectArena, BlocksBySizeClass ) {
	if ( !kArenaInUse ) {
		GTEST_SKIP() << "every block comes from the global allocator here";
	}
	const ArenaCase cases[] = { { 1, 16 }, { 16, 16 }, { 17, 32 }, { 600, 608 }, { 4096, 4096 }, { 4097, 0 } };
	for ( const ArenaCase &c : cases ) {
		SCOPED_TRACE( c.size );
		const uint64_t before = VObjectArena::GetUsedBytes();
		uint8_t		  *first = static_cast<uint8_t *>( VObjectArena::Allocate( c.size ) );
		uint8_t		  *second = static_cast<uint8_t *>( VObjectArena::Allocate( c.size ) );
		ASSERT_NE( first, nullptr );
		ASSERT_NE( second, nullptr );
		EXPECT_EQ( reinterpret_cast<uintptr_t>( first ) % VObjectArena::kGranule, 0u );
		EXPECT_EQ( reinterpret_cast<uintptr_t>( second ) % VObjectArena::kGranule, 0u );
		EXPECT_EQ( VObjectArena::GetUsedBytes() - before, 2 * c.charged );
		std::memset( first, 0x11, c.size );
		std::memset( second, 0x22, c.size );
		EXPECT_EQ( first[c.size - 1], 0x11 ) << "the blocks overlap";
		EXPECT_EQ( second[0], 0x22 );

		VObjectArena::Free( first, c.size );
		EXPECT_EQ( VObjectArena::GetUsedBytes() - before, c.charged );
		uint8_t *again = static_cast<uint8_t *>( VObjectArena::Allocate( c.size ) );
		if ( c.charged != 0 ) {
			EXPECT_EQ( again, first ) << "a freed block serves the next request of its class";
		}
		VObjectArena::Free( again, c.size );
		VObjectArena::Free( second, c.size );
		EXPECT_EQ( VObjectArena::GetUsedBytes(), before );
	}
	EXPECT_GE( VObjectArena::GetReservedBytes(), VObjectArena::kRegionSize );
	VObjectArena::Free( nullptr, 16 );
}

// Threads that allocate, fill and free blocks of the same classes at once never get a block
// another thread holds.
TEST( VObjectArena, ThreadsNeverShareABlock ) {
	constexpr int			 kThreads = 4;
	constexpr int			 kBlocks = 2000;
	std::latch				 start( kThreads );
	std::vector<int>		 overwritten( kThreads, 0 );
	std::vector<std::thread> threads;
	for ( int t = 0; t < kThreads; ++t ) {
		threads.emplace_back( [&, t] {
			const uint8_t		   mark = static_cast<uint8_t>( 0x40 + t );
			std::vector<uint8_t *> held;
			start.arrive_and_wait();
			for ( int round = 0; round < 3; ++round ) {
				for ( int i = 0; i < kBlocks; ++i ) {
					const size_t size = 48 + ( i % 3 ) * 16;
					uint8_t		*block = static_cast<uint8_t *>( VObjectArena::Allocate( size ) );
					std::memset( block, mark, size );
					held.push_back( block );
				}
				for ( size_t i = 0; i < held.size(); ++i ) {
					const size_t size = 48 + ( i % 3 ) * 16;
					for ( size_t b = 0; b < size; ++b ) {
						overwritten[t] += held[i][b] != mark;
					}
					VObjectArena::Free( held[i], size );
				}
				held.clear();
			}
		} );
	}
	for ( std::thread &thread : threads ) {
		thread.join();
	}
	for ( int t = 0; t < kThreads; ++t ) {
		EXPECT_EQ( overwritten[t], 0 ) << "thread " << t;
	}
}

} // namespace
