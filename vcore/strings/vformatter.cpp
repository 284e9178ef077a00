/*
 * Expands a printf-style format into a growing buffer and hands the text over as a terminated
 * shared array, with one set of templates serving 8-bit and UTF-16 text. Both public entry points
 * go through FormatToArray, which copies the argument list, runs Format and then moves the
 * finished text into an array of the right size. Format parses a % specification into a Spec,
 * fetches the argument it calls for and passes both to a Put function, which pads and writes to
 * the Output. A failed growth is remembered in the Output and surfaces once, as -1, when Format
 * ends.
 */
#include "vcore/strings/vformatter.h"

#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "vcore/strings/vstring.h"

namespace VGE {

namespace {

// Output that grows on the C heap so that running out of memory is a result, not an exception.
template <typename CharT>
class Output {
public:
	// The buffer belongs to this object alone, so an Output is passed by reference; a copy would
	// free the same block twice.
	~Output() { free( data ); }

	void Put( CharT c ) {
		if ( Reserve( 1 ) ) {
			data[length++] = c;
		}
	}
	// Room for the whole run is reserved once, so a run is written completely or not at all.
	void Repeat( CharT c, size_t count ) {
		if ( Reserve( count ) ) {
			for ( size_t i = 0; i < count; ++i ) {
				data[length++] = c;
			}
		}
	}
	bool Failed() const { return failed; }
	size_t Length() const { return length; }
	const CharT *Data() const { return data; }

private:
	// Makes room for extra more units. Failure is sticky: every later write is dropped too, so
	// callers need not check each Put and can ask Failed at the end.
	bool Reserve( size_t extra ) {
		if ( failed ) {
			return false;
		}
		if ( length + extra <= capacity ) {
			return true;
		}
		// Doubling keeps the number of reallocations small. With a capacity of 256 and 600 units
		// needed, grown starts at 512 and ends at 1024.
		size_t grown = capacity < 256 ? 256 : capacity * 2;
		while ( grown < length + extra ) {
			grown *= 2;
		}
		// The limit is tested on the capacity, not on the length, which leaves room for the
		// terminator that FormatToArray adds.
		if ( grown >= VSharedArray<CharT>::kMaxElements ) {
			failed = true;
			return false;
		}
		// On failure realloc keeps the old block, so data is replaced only after the null check
		// and the destructor still frees the old one.
		CharT *bigger = static_cast<CharT *>( realloc( data, grown * sizeof( CharT ) ) );
		if ( bigger == nullptr ) {
			failed = true;
			return false;
		}
		data = bigger;
		capacity = grown;
		return true;
	}

	CharT *data = nullptr;
	size_t length = 0;
	size_t capacity = 0;
	bool failed = false;
};

// va_list decays to a pointer on some targets when passed on; a struct travels by reference alike everywhere.
struct ArgList {
	va_list ap;
};

// The argument size named by the prefix. The integer readers treat Int32, LongDouble and Wide like
// Default, as a plain int.
enum class Size {
	Default,
	Char,
	Short,
	Long,
	LongLong,
	Int32,
	Int64,
	SizeT,
	IntMax,
	PtrDiff,
	LongDouble,
	Wide
};

// clang-format off
struct Spec {
	// In PutText and PutInteger this flag overrides zero: zeros are never added after the content.
	bool left = false;
	bool plus = false;
	bool space = false;
	bool alternate = false;
	bool zero = false;
	int	 width = 0;
	// Negative means that no precision was given, which a * argument can also say. 0 is a real
	// value: it cuts text to nothing and prints no digits for the integer 0.
	int	 precision = -1;
	Size size = Size::Default;
	char conversion = 0;
};
// clang-format on

template <typename CharT>
void Pad( Output<CharT> &out, const Spec &spec, size_t contentLength, CharT fill ) {
	// The width is compared first because subtracting a longer content from it would wrap to a
	// huge unsigned count.
	if ( spec.width > 0 && static_cast<size_t>( spec.width ) > contentLength ) {
		out.Repeat( fill, spec.width - contentLength );
	}
}

// Writes already converted units with width, precision and alignment. The 0 flag pads text
// with zeros, as the Windows library does.
template <typename CharT, typename Source>
void PutText( Output<CharT> &out, const Spec &spec, const Source *units, size_t count ) {
	// The cut comes before the padding is worked out: "%5.2s" with "abc" gives three spaces and
	// "ab".
	if ( spec.precision >= 0 && static_cast<size_t>( spec.precision ) < count ) {
		count = spec.precision;
	}
	if ( !spec.left ) {
		Pad( out, spec, count, spec.zero ? CharT( '0' ) : CharT( ' ' ) );
	}
	for ( size_t i = 0; i < count; ++i ) {
		out.Put( static_cast<CharT>( units[i] ) );
	}
	if ( spec.left ) {
		Pad( out, spec, count, CharT( ' ' ) );
	}
}

// The text is measured only up to the precision, so a string with a precision needs no terminator
// within that many units.
template <typename CharT>
void PutWideString( Output<CharT> &out, const Spec &spec, const char16_t *text ) {
	if ( text == nullptr ) {
		// The substitute obeys width and precision like any other text, so "%.3s" gives "(nu".
		static const char kNull[] = "(null)";
		PutText( out, spec, kNull, sizeof( kNull ) - 1 );
		return;
	}
	size_t count = 0;
	while ( text[count] != 0 && ( spec.precision < 0 || count < static_cast<size_t>( spec.precision ) ) ) {
		++count;
	}
	if constexpr ( sizeof( CharT ) == 1 ) {
		// the low byte of every unit, as VString::ToAscii gives it
		Output<char> bytes;
		// A unit such as 0x20AC is written as the single byte 0xAC.
		for ( size_t i = 0; i < count; ++i ) {
			bytes.Put( static_cast<char>( text[i] & 0xFF ) );
		}
		PutText( out, spec, bytes.Data(), bytes.Failed() ? 0 : bytes.Length() );
	} else {
		PutText( out, spec, text, count );
	}
}

// Precision counts bytes in an 8-bit format, but UTF-16 units after decoding in a wide one, where
// it therefore cannot split a UTF-8 sequence.
template <typename CharT>
void PutNarrowString( Output<CharT> &out, const Spec &spec, const char *text ) {
	if ( text == nullptr ) {
		static const char kNull[] = "(null)";
		PutText( out, spec, kNull, sizeof( kNull ) - 1 );
		return;
	}
	if constexpr ( sizeof( CharT ) == 1 ) {
		PutText( out, spec, text, strlen( text ) );
	} else {
		// 8-bit text on Linux is UTF-8 (file names, system messages)
		const VString decoded = VString::FromUtf8( text );
		PutText( out, spec, decoded.GetData(), decoded.GetLength() );
	}
}

// Takes the absolute value and the sign apart. The order is spaces, sign or 0x, zeros, digits,
// spaces, so the total length must be known before the first of them is written.
template <typename CharT>
void PutInteger( Output<CharT> &out, const Spec &spec, unsigned long long magnitude, bool negative, bool isSigned ) {
	const char conv = spec.conversion;
	const unsigned base = conv == 'o' ? 8 : ( conv == 'x' || conv == 'X' || conv == 'p' ) ? 16 : 10;
	const char *digitSet = ( conv == 'X' || conv == 'p' ) ? "0123456789ABCDEF" : "0123456789abcdef";
	// Digits come out lowest first and are written backwards at the end. A 64-bit value in octal
	// needs 22 of them.
	char digits[72];
	int count = 0;
	while ( magnitude != 0 ) {
		digits[count++] = digitSet[magnitude % base];
		magnitude /= base;
	}
	// The loop yields no digit for the value 0, so this minimum of 1 is what prints its "0".
	int minDigits = spec.precision >= 0 ? spec.precision : 1;
	// For 8 the digits are "10" and count is 2, so the minimum becomes 3 and the result "010". A
	// precision that already adds a zero is left alone.
	if ( spec.alternate && base == 8 && minDigits <= count ) {
		minDigits = count + 1; // octal's alternate form starts with 0
	}
	const int zeros = minDigits > count ? minDigits - count : 0;

	char prefix[3] = {};
	int prefixLength = 0;
	if ( isSigned ) {
		if ( negative ) {
			prefix[prefixLength++] = '-';
		} else if ( spec.plus ) {
			prefix[prefixLength++] = '+';
		} else if ( spec.space ) {
			prefix[prefixLength++] = ' ';
		}
	}
	// count is 0 for the value 0, which therefore gets no 0x.
	if ( spec.alternate && base == 16 && count > 0 && conv != 'p' ) {
		prefix[prefixLength++] = '0';
		prefix[prefixLength++] = conv == 'X' ? 'X' : 'x';
	}
	const size_t total = static_cast<size_t>( prefixLength ) + zeros + count;
	// An explicit precision switches the 0 flag off. The zeros go between sign and digits: "%06d"
	// with -42 has a total of 3 and gives "-00042".
	const bool zeroPad = spec.zero && !spec.left && spec.precision < 0;
	if ( !spec.left && !zeroPad ) {
		Pad( out, spec, total, CharT( ' ' ) );
	}
	for ( int i = 0; i < prefixLength; ++i ) {
		out.Put( CharT( prefix[i] ) );
	}
	if ( zeroPad ) {
		Pad( out, spec, total, CharT( '0' ) );
	}
	out.Repeat( CharT( '0' ), zeros );
	for ( int i = count - 1; i >= 0; --i ) {
		out.Put( CharT( digits[i] ) );
	}
	if ( spec.left ) {
		Pad( out, spec, total, CharT( ' ' ) );
	}
}

// Floating point goes through the C library's 8-bit formatter in the C locale, so a decimal
// point never turns into a comma when the GUI toolkit sets the user's locale.
template <typename CharT>
void PutFloat( Output<CharT> &out, const Spec &spec, long double value, bool isLong ) {
	// The longest specification takes 12 characters: the percent sign, five flags, "*.*", L, the
	// conversion and the terminator.
	char format[32];
	int n = 0;
	format[n++] = '%';
	if ( spec.left )
		format[n++] = '-';
	if ( spec.plus )
		format[n++] = '+';
	if ( spec.space )
		format[n++] = ' ';
	if ( spec.alternate )
		format[n++] = '#';
	if ( spec.zero )
		format[n++] = '0';
	// Width and precision travel as arguments, so their size does not affect the length of this
	// format.
	format[n++] = '*';
	format[n++] = '.';
	format[n++] = '*';
	if ( isLong )
		format[n++] = 'L';
	format[n++] = spec.conversion;
	format[n] = 0;

	// Created once per character type and kept. uselocale switches only the calling thread, and
	// the previous locale has to be put back before this method returns.
	static const locale_t cLocale = newlocale( LC_NUMERIC_MASK, "C", static_cast<locale_t>( 0 ) );
	const locale_t previous = cLocale != static_cast<locale_t>( 0 ) ? uselocale( cLocale ) : static_cast<locale_t>( 0 );
	// The default of 6 also applies to %a, where the C library by itself would print as many
	// digits as the value needs.
	const int precision = spec.precision >= 0 ? spec.precision : 6;
	char small[128];
	int written = isLong ? snprintf( small, sizeof( small ), format, spec.width, precision, value )
						 : snprintf( small, sizeof( small ), format, spec.width, precision, static_cast<double>( value ) );
	const char *text = small;
	char *large = nullptr;
	// snprintf returns the full length even when it had to cut, so a longer result is formatted
	// again into a block of that size. "%.2f" with 1e200 needs 204 characters.
	if ( written >= static_cast<int>( sizeof( small ) ) ) {
		large = static_cast<char *>( malloc( static_cast<size_t>( written ) + 1 ) );
		if ( large != nullptr ) {
			if ( isLong ) {
				snprintf( large, static_cast<size_t>( written ) + 1, format, spec.width, precision, value );
			} else {
				snprintf( large, static_cast<size_t>( written ) + 1, format, spec.width, precision, static_cast<double>( value ) );
			}
			text = large;
		} else {
			written = 0;
		}
	}
	if ( previous != static_cast<locale_t>( 0 ) ) {
		uselocale( previous );
	}
	for ( int i = 0; i < written; ++i ) {
		out.Put( CharT( static_cast<unsigned char>( text[i] ) ) );
	}
	free( large );
}

// Types smaller than int arrive promoted to int, so they are read as int and cut back: "%hhd" with
// 300 prints 44. Reading a type other than the one passed is undefined behaviour, so the prefix
// must match the argument.
template <typename CharT>
long long ReadSigned( Size size, ArgList &list ) {
	va_list &args = list.ap;
	switch ( size ) {
	case Size::Char:
		return static_cast<signed char>( va_arg( args, int ) );
	case Size::Short:
		return static_cast<short>( va_arg( args, int ) );
	case Size::Long:
		return va_arg( args, long );
	case Size::LongLong:
	case Size::Int64:
		return va_arg( args, long long );
	case Size::SizeT:
	case Size::PtrDiff:
		return va_arg( args, ptrdiff_t );
	case Size::IntMax:
		return va_arg( args, intmax_t );
	default:
		return va_arg( args, int );
	}
}

// The unsigned twin of ReadSigned, with the same promotion rule: "%hu" with -1 prints 65535.
template <typename CharT>
unsigned long long ReadUnsigned( Size size, ArgList &list ) {
	va_list &args = list.ap;
	switch ( size ) {
	case Size::Char:
		return static_cast<unsigned char>( va_arg( args, unsigned ) );
	case Size::Short:
		return static_cast<unsigned short>( va_arg( args, unsigned ) );
	case Size::Long:
		return va_arg( args, unsigned long );
	case Size::LongLong:
	case Size::Int64:
		return va_arg( args, unsigned long long );
	case Size::SizeT:
	case Size::PtrDiff:
		return va_arg( args, size_t );
	case Size::IntMax:
		return va_arg( args, uintmax_t );
	default:
		return va_arg( args, unsigned );
	}
}

// Reads a specification in the fixed order flags, width, precision, size, conversion. Returns the
// units written, or -1; a null format counts as empty text.
template <typename CharT>
int32_t Format( Output<CharT> &out, const CharT *format, ArgList &list ) {
	va_list &args = list.ap;
	constexpr bool kWide = sizeof( CharT ) == 2;
	if ( format == nullptr ) {
		return 0;
	}
	const CharT *p = format;
	while ( *p != 0 ) {
		if ( *p != CharT( '%' ) ) {
			out.Put( *p++ );
			continue;
		}
		// start keeps the position of the percent sign, so that a specification that cannot be
		// carried out can be copied to the output.
		const CharT *start = p++;
		Spec spec;
		for ( ;; ++p ) {
			if ( *p == CharT( '-' ) )
				spec.left = true;
			else if ( *p == CharT( '+' ) )
				spec.plus = true;
			else if ( *p == CharT( ' ' ) )
				spec.space = true;
			else if ( *p == CharT( '#' ) )
				spec.alternate = true;
			else if ( *p == CharT( '0' ) )
				spec.zero = true;
			else
				break;
		}
		if ( *p == CharT( '*' ) ) {
			spec.width = va_arg( args, int );
			// A negative * width asks for left alignment: -8 means 8 columns with the text at the
			// left.
			if ( spec.width < 0 ) {
				spec.left = true;
				spec.width = -spec.width;
			}
			++p;
		} else {
			while ( *p >= CharT( '0' ) && *p <= CharT( '9' ) ) {
				// Further digits are ignored once the number reaches 100000000, so it never
				// exceeds 999999999 and fits an int.
				spec.width = spec.width < 100000000 ? spec.width * 10 + ( *p - CharT( '0' ) ) : spec.width;
				++p;
			}
		}
		if ( *p == CharT( '.' ) ) {
			++p;
			// A dot without digits means a precision of 0, not the default.
			spec.precision = 0;
			if ( *p == CharT( '*' ) ) {
				spec.precision = va_arg( args, int );
				++p;
			} else {
				while ( *p >= CharT( '0' ) && *p <= CharT( '9' ) ) {
					spec.precision = spec.precision < 100000000 ? spec.precision * 10 + ( *p - CharT( '0' ) ) : spec.precision;
					++p;
				}
			}
		}
		switch ( *p ) {
		case CharT( 'h' ):
			++p;
			spec.size = Size::Short;
			if ( *p == CharT( 'h' ) ) {
				++p;
				spec.size = Size::Char;
			}
			break;
		case CharT( 'l' ):
			++p;
			spec.size = Size::Long;
			if ( *p == CharT( 'l' ) ) {
				++p;
				spec.size = Size::LongLong;
			}
			break;
		case CharT( 'w' ):
			++p;
			spec.size = Size::Wide;
			break;
		case CharT( 'L' ):
			++p;
			spec.size = Size::LongDouble;
			break;
		case CharT( 'z' ):
			++p;
			spec.size = Size::SizeT;
			break;
		case CharT( 'j' ):
			++p;
			spec.size = Size::IntMax;
			break;
		case CharT( 't' ):
			++p;
			spec.size = Size::PtrDiff;
			break;
		case CharT( 'I' ):
			++p;
			if ( p[0] == CharT( '6' ) && p[1] == CharT( '4' ) ) {
				p += 2;
				spec.size = Size::Int64;
			} else if ( p[0] == CharT( '3' ) && p[1] == CharT( '2' ) ) {
				p += 2;
				spec.size = Size::Int32;
			} else {
				spec.size = Size::PtrDiff;
			}
			break;
		default:
			break;
		}
		const CharT conv = *p;
		if ( conv == 0 ) {
			// an unfinished specification is written as it stands
			while ( start < p ) {
				out.Put( *start++ );
			}
			break;
		}
		++p;
		// A unit beyond ASCII becomes a question mark, which matches no case and is copied as
		// text. Narrowed directly, 0x0164 would turn into 'd' and take an argument.
		spec.conversion = conv < 128 ? static_cast<char>( conv ) : '?';
		const bool narrowSize = spec.size == Size::Short;
		const bool wideSize = spec.size == Size::Long || spec.size == Size::Wide;
		switch ( spec.conversion ) {
		case '%':
			out.Put( CharT( '%' ) );
			break;
		case 'd':
		case 'i': {
			const long long v = ReadSigned<CharT>( spec.size, list );
			// The negation is done in unsigned arithmetic because the most negative long long has
			// no positive counterpart.
			const unsigned long long magnitude = v < 0 ? 0ull - static_cast<unsigned long long>( v ) : static_cast<unsigned long long>( v );
			PutInteger( out, spec, magnitude, v < 0, true );
			break;
		}
		case 'u':
		case 'o':
		case 'x':
		case 'X':
			PutInteger( out, spec, ReadUnsigned<CharT>( spec.size, list ), false, false );
			break;
		case 'p': {
			const void *pointer = va_arg( args, void * );
			Spec pointerSpec = spec;
			// Two digits per byte give 16 for a 64-bit address, null included. Setting a precision
			// also switches off the 0 flag.
			pointerSpec.precision = static_cast<int>( sizeof( void * ) * 2 );
			PutInteger( out, pointerSpec, static_cast<unsigned long long>( reinterpret_cast<uintptr_t>( pointer ) ), false, false );
			break;
		}
		case 'c':
		case 'C': {
			// %c is the format's own character width unless a size says otherwise; %C the other one
			const bool wideChar = narrowSize ? false : wideSize ? true : ( spec.conversion == 'c' ) == kWide;
			// An 8-bit character and a UTF-16 unit are both promoted to int when passed, so one
			// read serves both.
			const int raw = va_arg( args, int );
			if ( wideChar ) {
				const char16_t unit = static_cast<char16_t>( raw );
				if constexpr ( kWide ) {
					PutText( out, spec, &unit, 1 );
				} else {
					const char byte = static_cast<char>( unit & 0xFF );
					PutText( out, spec, &byte, 1 );
				}
			} else {
				const char byte = static_cast<char>( raw );
				if constexpr ( kWide ) {
					// The byte is zero-extended and not decoded: 0xE9 becomes U+00E9.
					const char16_t unit = static_cast<unsigned char>( byte );
					PutText( out, spec, &unit, 1 );
				} else {
					PutText( out, spec, &byte, 1 );
				}
			}
			break;
		}
		case 's':
		case 'S': {
			// In a wide format %s compares true with true and is wide, while %S is 8-bit; in an
			// 8-bit format both results flip. An h, l or w prefix overrules this.
			const bool wideText = narrowSize ? false : wideSize ? true : ( spec.conversion == 's' ) == kWide;
			if ( wideText ) {
				PutWideString( out, spec, va_arg( args, const char16_t * ) );
			} else {
				PutNarrowString( out, spec, va_arg( args, const char * ) );
			}
			break;
		}
		case 'e':
		case 'E':
		case 'f':
		case 'F':
		case 'g':
		case 'G':
		case 'a':
		case 'A':
			if ( spec.size == Size::LongDouble ) {
				PutFloat( out, spec, va_arg( args, long double ), true );
			} else {
				PutFloat( out, spec, va_arg( args, double ), false );
			}
			break;
		// The pointer is still taken from the list, so that the conversions after it get their own
		// arguments.
		case 'n':
			// writing through a format argument is refused, as the Windows library does by default
			(void)va_arg( args, void * );
			break;
		default:
			// unknown conversions are written as they stand and consume nothing
			while ( start < p ) {
				out.Put( *start++ );
			}
			break;
		}
	}
	if ( out.Failed() || out.Length() >= 0x7FFFFFFF ) {
		return -1;
	}
	return static_cast<int32_t>( out.Length() );
}

// The result is touched only after formatting has finished, so an argument may point into its old
// text, and a formatting failure leaves it as it was.
template <typename CharT>
int32_t FormatToArray( VSharedArray<CharT> &result, const CharT *format, va_list args ) {
	Output<CharT> out;
	ArgList list;
	// Working on a copy keeps the caller's list where it was; the copy needs its own va_end on
	// every path.
	va_copy( list.ap, args );
	const int32_t length = Format( out, format, list );
	va_end( list.ap );
	if ( length < 0 ) {
		return -1;
	}
	// From here on the old text is gone: if the allocation below fails, the result stays empty and
	// -1 is returned.
	result.Release();
	if ( length == 0 ) {
		return 0;
	}
	VSharedArray<CharT> array = VSharedArray<CharT>::Allocate( static_cast<uint32_t>( length ) + 1 );
	if ( array.IsEmpty() ) {
		return -1;
	}
	memcpy( array.Get(), out.Data(), static_cast<size_t>( length ) * sizeof( CharT ) );
	array.Get()[length] = 0;
	result = std::move( array );
	return length;
}

} // namespace

int32_t VFormatter::FormatWideV( VSharedArray<char16_t> &out, const char16_t *format, va_list args ) {
	return FormatToArray( out, format, args );
}

int32_t VFormatter::FormatAsciiV( VSharedArray<char> &out, const char *format, va_list args ) {
	return FormatToArray( out, format, args );
}

} // namespace VGE
