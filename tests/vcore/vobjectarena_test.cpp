#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <thread>
#include <vector>

#include "vcore/refs/vobjectarena.h"

using namespace VGE;

namespace {

#if defined( __SANITIZE_ADDRESS__ )
#define ARENA_TEST_ASAN 1
#elif defined( __has_feature )
#if __has_feature( address_sanitizer )
#define ARENA_TEST_ASAN 1
#endif
#endif

// clang-format off
struct ArenaCase {
	size_t	 size;
	uint64_t charged; // what the arena counts for one block
};
// clang-format on

// Blocks of each size class are aligned, do not overlap, are counted rounded up, and a freed
// block serves the next request of its class; a larger request goes to the global allocator.
TEST( VObjectArena, BlocksBySizeClass ) {
	const ArenaCase cases[] = { { 1, 16 }, { 16, 16 }, { 17, 32 }, { 600, 608 }, { 4096, 4096 }, { 4097, 0 } };
	for ( const ArenaCase &c : cases ) {
		SCOPED_TRACE( c.size );
		const uint64_t before = VObjectArena::GetUsedBytes();
		uint8_t *first = static_cast<uint8_t *>( VObjectArena::Allocate( c.size ) );
		uint8_t *second = static_cast<uint8_t *>( VObjectArena::Allocate( c.size ) );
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
	constexpr int kThreads = 4;
	constexpr int kBlocks = 2000;
	std::latch start( kThreads );
	std::vector<int> overwritten( kThreads, 0 );
	std::vector<std::thread> threads;
	for ( int t = 0; t < kThreads; ++t ) {
		threads.emplace_back( [&, t] {
			const uint8_t mark = static_cast<uint8_t>( 0x40 + t );
			std::vector<uint8_t *> held;
			start.arrive_and_wait();
			for ( int round = 0; round < 3; ++round ) {
				for ( int i = 0; i < kBlocks; ++i ) {
					const size_t size = 48 + ( i % 3 ) * 16;
					uint8_t *block = static_cast<uint8_t *>( VObjectArena::Allocate( size ) );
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

#if !defined( NDEBUG ) || defined( ARENA_TEST_ASAN )
struct WrongFree {
	size_t allocated;
	size_t freed;
};

// A block freed with another size would join another class's list and later be handed out
// over a live neighbour; the check stops the program at the Free instead.
TEST( VObjectArenaDeathTest, FreeWithAnotherSizeAborts ) {
	const WrongFree cases[] = {
		{ 48, 64 },	  // another class
		{ 48, 4097 }, // an arena block as a global one
		{ 4097, 48 }, // a global block as an arena one
		{ 4096, 16 }, // the largest class as the smallest
	};
	for ( const WrongFree &c : cases ) {
		SCOPED_TRACE( c.allocated );
		SCOPED_TRACE( c.freed );
		void *block = VObjectArena::Allocate( c.allocated );
		ASSERT_NE( block, nullptr );
		EXPECT_DEATH( VObjectArena::Free( block, c.freed ), "VObjectArena: .*freed" );
		VObjectArena::Free( block, c.allocated ); // the right size still frees it here
	}
	// sizes that round to the same class are the same block
	void *block = VObjectArena::Allocate( 40 );
	VObjectArena::Free( block, 48 );
}
#endif

#ifdef ARENA_TEST_ASAN
// The sanitizer sees the arena's blocks: a freed block, the rounding slack past the requested
// size and a second Free are reported; a block handed out again is whole.
TEST( VObjectArenaDeathTest, TheSanitizerSeesFreedBlocks ) {
	volatile uint8_t *freed = static_cast<uint8_t *>( VObjectArena::Allocate( 48 ) );
	VObjectArena::Free( const_cast<uint8_t *>( freed ), 48 );
	EXPECT_DEATH( (void)freed[8], "use-after-poison" );
	EXPECT_DEATH( freed[47] = 1, "use-after-poison" );
	EXPECT_DEATH( VObjectArena::Free( const_cast<uint8_t *>( freed ), 48 ), "VObjectArena: a block freed twice" );

	volatile uint8_t *odd = static_cast<uint8_t *>( VObjectArena::Allocate( 20 ) );
	odd[19] = 1;
	EXPECT_DEATH( (void)odd[20], "AddressSanitizer" );
	VObjectArena::Free( const_cast<uint8_t *>( odd ), 20 );

	uint8_t *again = static_cast<uint8_t *>( VObjectArena::Allocate( 48 ) );
	std::memset( again, 0x5a, 48 );
	EXPECT_EQ( again[47], 0x5a );
	VObjectArena::Free( again, 48 );
}
#endif

} // namespace
