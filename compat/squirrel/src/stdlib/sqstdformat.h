// Text helpers shared by the standard libraries: one printf-style conversion at a time into
// UTF-16, and the conversions between UTF-16 and UTF-8 used at the file-system boundary.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace sqstd {

// clang-format off
struct FormatSpec {
    bool left = false;   // '-'
    bool plus = false;   // '+'
    bool space = false;  // ' '
    bool alt = false;    // '#'
    bool zero = false;   // '0'
    int width = -1;
    int precision = -1;
    char16_t conv = 0;
};
// clang-format on

enum class SpecError {
	None,
	WidthTooLong,
	PrecisionTooLong
};

// Reads flags, width and precision after a '%' (not the conversion letter). Width and
// precision accept at most `maxDigits` digits each.
SpecError ParseFlagsWidthPrecision( const char16_t *&p, FormatSpec &spec, int maxDigits );

// clang-format off
void AppendInteger(std::u16string &out, const FormatSpec &spec, int64_t value);   // d i o u x X
void AppendFloat(std::u16string &out, const FormatSpec &spec, double value);      // f F e E g G
// clang-format on
void AppendString( std::u16string &out, const FormatSpec &spec, const char16_t *s, size_t n );
void AppendChar( std::u16string &out, const FormatSpec &spec, char16_t c );

// The wide-printf rules of the host callbacks: %s is a UTF-16 string, %S / %hs an 8-bit one,
// %c a UTF-16 unit, integer conversions take int unless l / ll / z / I64 says otherwise.
void FormatWideV( std::u16string &out, const char16_t *format, va_list args );

std::string ToUtf8( const char16_t *s, size_t n );
std::u16string FromUtf8( const char *s, size_t n );

size_t Length( const char16_t *s );

} // namespace sqstd
