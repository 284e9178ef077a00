#pragma once
// Keys of the world's registries. A path key is normalised ('\' to '/', "." parts and doubled
// separators dropped) and must name something below "/data/" without any ".." part: a path
// read from a file must not reach outside the root. A numeric key (the layouts') is taken as it
// is; all bits set stands for no layout.
#include <cstdint>

#include "vcore/strings/vstring.h"

namespace VGE {

struct VWorld_ObjectKey {
	static constexpr uint64_t kNoNumber = 0xFFFFFFFFFFFFFFFFull;

	static bool IsEmpty( const VString &key ) { return key.IsEmpty(); }
	static bool IsEmpty( uint64_t key ) { return key == kNoNumber; }

	// clang-format off
	// The key the registry files the request under; false (with a level-3 log line for a path)
	// when the key is refused.
	static bool				Prepare( const VString &path, VString &key );
	static bool				Prepare( uint64_t number, uint64_t &key );
	// Whether Prepare takes the path, asked without a log line (to tell a user why a path failed).
	static bool				Accepts( const VString &path );
	// Whether the key is used as it stands, with nothing to normalise and nothing to refuse.
	static bool				IsKeyForm( const VString &path );

private:
	static bool				MakeKey( const VString &path, VString &key );   // Prepare without its log line
};
// clang-format on

} // namespace VGE
