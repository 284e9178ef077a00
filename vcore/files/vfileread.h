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

// How a read of a file's whole text went: only Whole gives every character the file holds.
enum class VTextFileRead : uint8_t {
	Whole,
	Missing,	// no file at the path
	Unreadable, // there, but it could not be opened or read
	TooLarge,	// 256 MiB or larger
	ZeroUnit,	// a zero character, where ReadTextFile stops
	NotText,	// bytes that are not text in the encoding the file's mark names, or a cut last unit
};
// The file's text as ReadTextFile decides it, refused unless it holds the whole file: the
// text is left empty then, so that a part is never taken for the file.
VTextFileRead ReadWholeTextFile( const VString &path, VString &text );
// The reason, for a log line.
const char *DescribeTextFileRead( VTextFileRead result );

} // namespace VGE
