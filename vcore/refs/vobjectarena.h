#pragma once
// Memory for the objects that come by the hundred thousand (the scene objects of a map). It is
// taken from the system in regions of 2 MiB advised for huge pages, so a map's load faults a
// page per 2 MiB instead of per 4 KiB and its objects carry no allocator header. Blocks are
// handed out in sizes rounded up to 16 bytes; a freed block is kept for the next block of its
// size and regions are never given back, so the memory of a dropped map serves the next one.
// Larger requests go to the global allocator. A build with the address sanitizer runs the same
// arena and poisons every block that is not handed out, so a use after Free is reported; builds
// with asserts and sanitizer builds keep each block's size class in a table at the head of its
// region (1/16 of it) and abort when Free is given another size than Allocate was.
#include <cstddef>
#include <cstdint>

namespace VGE {

// clang-format off
class VObjectArena {
public:
	static constexpr size_t	kGranule = 16;            // block sizes and alignment
	static constexpr size_t	kLargest = 4096;          // larger blocks come from the global allocator
	static constexpr size_t	kRegionSize = size_t( 2 ) << 20;

	static void *			Allocate( size_t size );  // kGranule-aligned; null when out of memory
	static void				Free( void *memory, size_t size ); // size as given to Allocate (checked where asserts are); null does nothing
	static uint64_t			GetUsedBytes();           // arena blocks handed out and not yet freed, rounded sizes
	static uint64_t			GetReservedBytes();       // regions taken from the system
};
// clang-format on

} // namespace VGE
