#pragma once
// The engine's printf, with the Windows rules on every platform: in a wide format %s and %ls
// are UTF-16 strings and %S and %hs 8-bit strings (decoded as UTF-8); in an 8-bit format %s is
// 8-bit and %S a UTF-16 string (its low bytes). Also %c %C %d %i %u %o %x %X %e %E %f %F %g
// %G %a %A %p %%, the flags - + space # 0, width and precision (or *), and the sizes hh h l
// ll L I I32 I64 z j t w. %p prints the address in upper-case hex digits at full pointer
// width; a null string prints "(null)"; %n writes nothing. Numbers use the C locale.
#include <cstdarg>
#include <cstdint>

#include "vcore/refs/vsharedarray.h"

namespace VGE {

// clang-format off
class VFormatter {
public:
	// The units (or bytes) written without the terminator, or -1 when memory ran out; out holds
	// the terminated text (empty for an empty result).
	static int32_t			FormatWideV( VSharedArray<char16_t> &out, const char16_t *format, va_list args );
	static int32_t			FormatAsciiV( VSharedArray<char> &out, const char *format, va_list args );
};
// clang-format on

} // namespace VGE
