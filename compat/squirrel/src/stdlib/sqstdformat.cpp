/*
 * Formats printf-style values into UTF-16 text and converts between UTF-16 and UTF-8. Numbers go
 * through the C library's snprintf with a narrow format rebuilt from FormatSpec and are then
 * widened, while strings and characters are cut and padded here. FormatWideV walks a whole format
 * with a va_list; ParseFlagsWidthPrecision and the Append functions serve a caller that fetches
 * its own arguments, one conversion at a time. The parsers take the cursor by reference and leave
 * it on the first character they did not use.
 */
#include "sqstdformat.h"

#include <cstddef>
#include <cstdio>
#include <vector>

namespace sqstd {

namespace {

void AppendAscii( std::u16string &out, const char *s, size_t n ) {
	for ( size_t i = 0; i < n; ++i )
		out.push_back( char16_t( static_cast<unsigned char>( s[i] ) ) );
}

// Builds the narrow C format for one numeric conversion; the numbers themselves are ASCII,
// so the C library formats them and the result is widened.
std::string NarrowSpec( const FormatSpec &spec, const char *length, char conv ) {
	std::string f = "%";
	if ( spec.left )
		f += '-';
	if ( spec.plus )
		f += '+';
	if ( spec.space )
		f += ' ';
	if ( spec.alt )
		f += '#';
	if ( spec.zero )
		f += '0';
	if ( spec.width >= 0 )
		f += std::to_string( spec.width );
	if ( spec.precision >= 0 )
		f += '.' + std::to_string( spec.precision );
	f += length;
	f += conv;
	return f;
}

// T must be exactly the type that fmt names, since value goes through snprintf's variable
// arguments unchecked.
template <class T>
void AppendNumber( std::u16string &out, const std::string &fmt, T value ) {
	char small[128];
	int n = std::snprintf( small, sizeof small, fmt.c_str(), value );
	if ( n < 0 )
		return;
	// snprintf returns the length it needed without the terminator, so 127 characters still fit
	// and 128 do not. "%f" of 1e300 needs 308 and takes the second pass below, into a buffer of n
	// + 1.
	if ( size_t( n ) < sizeof small ) {
		AppendAscii( out, small, size_t( n ) );
		return;
	}
	std::vector<char> big( size_t( n ) + 1 );
	std::snprintf( big.data(), big.size(), fmt.c_str(), value );
	AppendAscii( out, big.data(), size_t( n ) );
}

void Pad( std::u16string &out, int count ) {
	if ( count > 0 )
		out.append( size_t( count ), u' ' );
}

// Consumes the whole run of digits even past maxDigits, so the cursor never stops inside a number.
// The value stops growing once it has six digits, which keeps the int from overflowing: "12345678"
// gives 123456. tooLong is only ever set, never cleared, so the caller must start it at false.
int ReadNumber( const char16_t *&p, int maxDigits, bool *tooLong ) {
	int v = 0, digits = 0;
	while ( *p >= '0' && *p <= '9' ) {
		if ( ++digits > maxDigits )
			*tooLong = true;
		if ( v < 100000 )
			v = v * 10 + ( *p - '0' );
		++p;
	}
	return v;
}

// Expects a code point that is not a surrogate; ToUtf8 replaces those first. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
void AppendUtf8Unit( std::string &out, uint32_t cp ) {
	if ( cp < 0x80 ) {
		out += char( cp );
	} else if ( cp < 0x800 ) {
		out += char( 0xC0 | ( cp >> 6 ) );
		out += char( 0x80 | ( cp & 0x3F ) );
	} else if ( cp < 0x10000 ) {
		out += char( 0xE0 | ( cp >> 12 ) );
		out += char( 0x80 | ( ( cp >> 6 ) & 0x3F ) );
		out += char( 0x80 | ( cp & 0x3F ) );
	} else {
		out += char( 0xF0 | ( cp >> 18 ) );
		out += char( 0x80 | ( ( cp >> 12 ) & 0x3F ) );
		out += char( 0x80 | ( ( cp >> 6 ) & 0x3F ) );
		out += char( 0x80 | ( cp & 0x3F ) );
	}
}

// Flags may come in any order and may repeat. Leading zeros are taken here as the flag, so in "08"
// the width that follows is 8.
void ParseFlags( const char16_t *&p, FormatSpec &spec ) {
	for ( ;; ++p ) {
		if ( *p == '-' )
			spec.left = true;
		else if ( *p == '+' )
			spec.plus = true;
		else if ( *p == ' ' )
			spec.space = true;
		else if ( *p == '#' )
			spec.alt = true;
		else if ( *p == '0' )
			spec.zero = true;
		else
			return;
	}
}

} // namespace

// Counts UTF-16 units, not code points; s must end in a zero unit.
size_t Length( const char16_t *s ) {
	size_t n = 0;
	while ( s[n] )
		++n;
	return n;
}

SpecError ParseFlagsWidthPrecision( const char16_t *&p, FormatSpec &spec, int maxDigits ) {
	ParseFlags( p, spec );
	bool tooLong = false;
	if ( *p >= '0' && *p <= '9' ) {
		spec.width = ReadNumber( p, maxDigits, &tooLong );
		if ( tooLong )
			return SpecError::WidthTooLong;
	}
	// A '.' with no digits after it gives precision 0, which differs from the -1 of an absent
	// precision.
	if ( *p == '.' ) {
		++p;
		spec.precision = ReadNumber( p, maxDigits, &tooLong );
		if ( tooLong )
			return SpecError::PrecisionTooLong;
	}
	return SpecError::None;
}

void AppendInteger( std::u16string &out, const FormatSpec &spec, int64_t value ) {
	// 'i' is folded into 'd' so that one test separates signed from unsigned. The length is "ll"
	// whatever the caller's format said, because the value has already been widened to 64 bits; -1
	// with 'x' therefore prints sixteen f's.
	char conv = spec.conv == 'i' ? 'd' : char( spec.conv );
	std::string fmt = NarrowSpec( spec, "ll", conv );
	if ( conv == 'd' )
		AppendNumber( out, fmt, static_cast<long long>( value ) );
	else
		AppendNumber( out, fmt, static_cast<unsigned long long>( value ) );
}

void AppendFloat( std::u16string &out, const FormatSpec &spec, double value ) {
	AppendNumber( out, NarrowSpec( spec, "", char( spec.conv ) ), value );
}

// Precision cuts before width pads, both counted in UTF-16 units: width 5 and precision 2 turn
// "abc" into three spaces and "ab". The padding is spaces even when the zero flag is set.
void AppendString( std::u16string &out, const FormatSpec &spec, const char16_t *s, size_t n ) {
	if ( spec.precision >= 0 && size_t( spec.precision ) < n )
		n = size_t( spec.precision );
	int pad = spec.width > int( n ) ? spec.width - int( n ) : 0;
	if ( !spec.left )
		Pad( out, pad );
	out.append( s, n );
	if ( spec.left )
		Pad( out, pad );
}

void AppendChar( std::u16string &out, const FormatSpec &spec, char16_t c ) {
	FormatSpec s = spec;
	// Without this, a precision of 0 would make AppendString drop the character.
	s.precision = -1;
	AppendString( out, s, &c, 1 );
}

void FormatWideV( std::u16string &out, const char16_t *format, va_list args ) {
	va_list ap;
	// Arguments are consumed from a copy, so the caller's va_list stays where it was and the
	// caller still ends it.
	va_copy( ap, args );
	const char16_t *p = format;
	while ( *p ) {
		if ( *p != '%' ) {
			out.push_back( *p++ );
			continue;
		}
		const char16_t *start = p++;
		if ( *p == '%' ) {
			out.push_back( u'%' );
			++p;
			continue;
		}
		FormatSpec spec;
		// '*' width and precision come from the arguments, as in any printf.
		ParseFlags( p, spec );
		// Overlong numbers are no error here; ReadNumber's own cap is the only limit.
		bool unused = false;
		if ( *p == '*' ) {
			spec.width = va_arg( ap, int );
			// A negative '*' width means left alignment: -8 acts like the flag '-' with width 8.
			if ( spec.width < 0 ) {
				spec.left = true;
				spec.width = -spec.width;
			}
			++p;
		} else if ( *p >= '0' && *p <= '9' ) {
			spec.width = ReadNumber( p, 6, &unused );
		}
		if ( *p == '.' ) {
			++p;
			if ( *p == '*' ) {
				spec.precision = va_arg( ap, int );
				// A negative '*' precision counts as none given.
				if ( spec.precision < 0 )
					spec.precision = -1;
				++p;
			} else {
				spec.precision = ReadNumber( p, 6, &unused );
			}
		}
		// Length: 0 int, 1 long, 2 long long / I64, 3 size_t, -1 short / narrow text.
		int length = 0;
		bool longDouble = false;
		if ( *p == 'h' ) {
			length = -1;
			++p;
			if ( *p == 'h' )
				++p;
		} else if ( *p == 'l' ) {
			length = 1;
			++p;
			if ( *p == 'l' ) {
				length = 2;
				++p;
			}
		} else if ( *p == 'I' && p[1] == '6' && p[2] == '4' ) {
			length = 2;
			p += 3;
		} else if ( *p == 'I' && p[1] == '3' && p[2] == '2' ) {
			p += 3;
		} else if ( *p == 'z' || *p == 't' || *p == 'j' ) {
			length = *p == 'j' ? 2 : 3;
			++p;
		} else if ( *p == 'L' ) {
			longDouble = true;
			++p;
		}
		spec.conv = *p;
		switch ( *p ) {
		case 'd':
		case 'i': {
			// Each va_arg type must match what the caller passed, or this and later arguments are
			// misread. A short arrives promoted to int, so it is fetched as int and then cut down.
			int64_t v = length == 2	   ? va_arg( ap, long long )
						: length == 1  ? va_arg( ap, long )
						: length == 3  ? int64_t( va_arg( ap, std::ptrdiff_t ) )
						: length == -1 ? int64_t( short( va_arg( ap, int ) ) )
									   : int64_t( va_arg( ap, int ) );
			AppendInteger( out, spec, v );
			break;
		}
		case 'u':
		case 'o':
		case 'x':
		case 'X': {
			uint64_t v = length == 2	? va_arg( ap, unsigned long long )
						 : length == 1	? va_arg( ap, unsigned long )
						 : length == 3	? uint64_t( va_arg( ap, size_t ) )
						 : length == -1 ? uint64_t( static_cast<unsigned short>( va_arg( ap, unsigned ) ) )
										: uint64_t( va_arg( ap, unsigned ) );
			// The cast to int64_t keeps the bits, and AppendInteger casts them back to unsigned
			// for these conversions.
			AppendInteger( out, spec, int64_t( v ) );
			break;
		}
		case 'f':
		case 'F':
		case 'e':
		case 'E':
		case 'g':
		case 'G':
		case 'a':
		case 'A': {
			double v = longDouble ? double( va_arg( ap, long double ) ) : va_arg( ap, double );
			AppendFloat( out, spec, v );
			break;
		}
		case 'c':
			AppendChar( out, spec, char16_t( va_arg( ap, int ) ) );
			break;
		case 'C':
			AppendChar( out, spec, char16_t( static_cast<unsigned char>( va_arg( ap, int ) ) ) );
			break;
		case 's':
		case 'S': {
			// 'h' flips the meaning of both letters: %s and %hS take UTF-16, %S and %hs take 8-bit
			// text, which is decoded as UTF-8.
			bool narrow = ( *p == 's' ) == ( length == -1 );
			if ( narrow ) {
				const char *s = va_arg( ap, const char * );
				std::u16string w = s ? FromUtf8( s, std::char_traits<char>::length( s ) ) : u"(null)";
				AppendString( out, spec, w.data(), w.size() );
			} else {
				const char16_t *s = va_arg( ap, const char16_t * );
				if ( !s )
					s = u"(null)";
				AppendString( out, spec, s, Length( s ) );
			}
			break;
		}
		case 'p': {
			char buf[32];
			// The C library chooses the pointer's text; width, precision and '-' are then applied
			// to it as to any string.
			int n = std::snprintf( buf, sizeof buf, "%p", va_arg( ap, void * ) );
			std::u16string w;
			AppendAscii( w, buf, n > 0 ? size_t( n ) : 0 );
			AppendString( out, spec, w.data(), w.size() );
			break;
		}
		case 'n':
			(void)va_arg( ap, void * ); // never written through: formats may come from elsewhere
			break;
		default:
			// Unknown conversion: keep the text as written.
			out.append( start, size_t( p - start ) );
			// The format ended inside a conversion. Leaving now keeps the ++p below from stepping
			// past the terminator.
			if ( !*p )
				goto done;
			out.push_back( *p );
			break;
		}
		++p;
	}
done:
	va_end( ap );
}

std::string ToUtf8( const char16_t *s, size_t n ) {
	std::string out;
	out.reserve( n );
	for ( size_t i = 0; i < n; ++i ) {
		uint32_t c = s[i];
		// Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
		// surrogate without its partner, including a high one at the very end, becomes U+FFFD.
		if ( c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF ) {
			c = 0x10000 + ( ( c - 0xD800 ) << 10 ) + ( s[i + 1] - 0xDC00 );
			++i;
		} else if ( c >= 0xD800 && c <= 0xDFFF ) {
			c = 0xFFFD;
		}
		AppendUtf8Unit( out, c );
	}
	return out;
}

// Malformed input never fails. The offending byte becomes one U+FFFD and decoding resumes at the
// very next byte, so a valid character after a broken sequence is still found.
std::u16string FromUtf8( const char *s, size_t n ) {
	std::u16string out;
	out.reserve( n );
	const unsigned char *u = reinterpret_cast<const unsigned char *>( s );
	size_t i = 0;
	while ( i < n ) {
		uint32_t c = u[i];
		// Number of continuation bytes the lead byte promises, or -1 for a byte that cannot start
		// a sequence.
		int extra = c < 0x80 ? 0 : ( c & 0xE0 ) == 0xC0 ? 1 : ( c & 0xF0 ) == 0xE0 ? 2 : ( c & 0xF8 ) == 0xF0 ? 3 : -1;
		if ( extra == 0 ) {
			out.push_back( char16_t( c ) );
			++i;
			continue;
		}
		// The second test catches a sequence cut off by the end of the input, and so keeps the
		// loop below inside the buffer.
		if ( extra < 0 || n - i <= size_t( extra ) ) {
			out.push_back( 0xFFFD );
			++i;
			continue;
		}
		// Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra
		// bytes.
		uint32_t cp = c & ( 0x3F >> extra );
		bool ok = true;
		for ( int k = 1; k <= extra; ++k ) {
			if ( ( u[i + k] & 0xC0 ) != 0x80 ) {
				ok = false;
				break;
			}
			cp = ( cp << 6 ) | ( u[i + k] & 0x3F );
		}
		// Smallest code point that needs each length. C0 80 decodes to 0, which is below 0x80, so
		// this overlong form is refused.
		static const uint32_t kMin[4] = { 0, 0x80, 0x800, 0x10000 };
		if ( !ok || cp < kMin[extra] || cp > 0x10FFFF || ( cp >= 0xD800 && cp <= 0xDFFF ) ) {
			out.push_back( 0xFFFD );
			++i;
			continue;
		}
		if ( cp >= 0x10000 ) {
			cp -= 0x10000;
			out.push_back( char16_t( 0xD800 + ( cp >> 10 ) ) );
			out.push_back( char16_t( 0xDC00 + ( cp & 0x3FF ) ) );
		} else {
			out.push_back( char16_t( cp ) );
		}
		i += size_t( extra ) + 1;
	}
	return out;
}

} // namespace sqstd
