#pragma once
// Replaces the global allocation functions of the test program so that tests can count
// allocations and frees on the calling thread and make a chosen no-throw allocation fail.
#include <cstdint>

namespace alloc_hooks {

// clang-format off
int64_t AllocationCount();				  // allocations made by this thread so far
int64_t FreeCount();					  // frees of a non-null block by this thread so far
int64_t ArrayFreeCount();				  // of those, the ones made through delete[]
void	FailNothrowAllocation( int nth ); // the nth no-throw allocation from now on fails (1 = the next)
void	ClearFailure();
// clang-format on

} // namespace alloc_hooks
