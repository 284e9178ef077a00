#pragma once
// Event ids: small non-zero integers handed out from one process-wide counter. Each event type
// keeps its id in a function-local static, so an id is made on first use and no unit depends
// on the order in which another unit's statics are built. Ids are only compared for equality.
#include <cstdint>

namespace VGE {

// clang-format off
uint64_t					NewEventId();                        // the next id (the first is 1)
uint64_t					NewEventIds( uint32_t count );       // the first of count consecutive ids, taken at once
// clang-format on

} // namespace VGE
