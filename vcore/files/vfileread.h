#pragma once
// Whole-file reads: the raw bytes, and text decoded by its byte-order mark.
#include <cstdint>

#include "vcore/refs/vsharedarray.h"
#include "vcore/strings/vstring.h"

namespace VGE {

// The whole file followed by two zero bytes; empty when the file cannot be opened or read, is
// empty, or is 256 MiB or larger. size receives the file's size whenever the file opened.
VSharedArray<uint8_t> ReadFileBytes( const VString &path, uint64_t &size );
// The file's text: UTF-8, UTF-16 and UTF-32 (either byte order) by their marks; without a mark,
// UTF-8 when the bytes are valid UTF-8, else one unit per byte. Stops at the first zero unit.
VString ReadTextFile( const VString &path );
// The same decision on bytes already in memory.
VString DecodeText( const uint8_t *bytes, uint64_t size );

} // namespace VGE
