#pragma once
// Process-wide core: the core lock, the counted core reference that builds and tears down the
// memory manager and the log manager, and the engine's clocks.
//
// Start-up: StartCore. Shut-down, after the last other engine thread has ended: StopCore.
// Everything that logs runs between the two.
#include <cstdint>

namespace VGE {

class VLogManager;
class VMemoryManager;

// clang-format off
void						StartCore();                    // core lock, then the first core reference
void						ReferenceCore( bool release );  // adds (false) or drops (true) one core user
void						StopCore();                     // drops the start reference, destroys the core lock

VLogManager *				GetLogManager();                // null outside the core's life
VMemoryManager *			GetMemoryManager();             // null outside the core's life
bool						IsCoreRunning();                // a core reference exists

uint64_t					GetLocalTimeMilliseconds();     // local wall-clock milliseconds since 1970-01-01 00:00 (for dates)
uint64_t					GetMonotonicMilliseconds();     // monotonic milliseconds (for elapsed time)
// clang-format on

} // namespace VGE
