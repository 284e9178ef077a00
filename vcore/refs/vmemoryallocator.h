#pragma once
// Empty base of every engine class. Engine objects use the ordinary global allocator; the base
// stays so that every engine class has one common root for allocation policy.

namespace VGE {

class VMemoryAllocator {};

} // namespace VGE
