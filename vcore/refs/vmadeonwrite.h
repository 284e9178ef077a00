#pragma once
// A block of values that most owners never set (physics values, animation data, event
// connections): the owner keeps a null pointer, reads see the defaults, and the first write
// makes the block. The caller logs the failure, in its own words.
#include <memory>
#include <new>

namespace VGE {

// The block, made with its defaults when there is none; null when out of memory.
template <typename T>
T *MakeOnFirstWrite( std::unique_ptr<T> &block ) {
	if ( !block ) {
		block.reset( new ( std::nothrow ) T );
	}
	return block.get();
}

} // namespace VGE
