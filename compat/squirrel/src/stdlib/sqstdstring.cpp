/*
 * Gives scripts the string helpers (format, strip, split, escape and prefix or suffix tests) and
 * the regexp class, and gives C++ callers the same formatter through sqstd_format. Arguments are
 * borrowed from the VM stack as a pointer and length, results are built and pushed back, and a
 * native returns the number of values it pushed or SQ_ERROR once the error is raised. Regexp
 * methods share one compiled Rex, kept in the instance's user pointer: the constructor must store
 * it before the other methods can work, and the release hook frees it.
 */
#include "sqstdstring.h"

#include "sqstdformat.h"
#include "sqstdinternal.h"
#include "sqstdrex.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sqstd {

namespace {

// The range from tab to carriage return covers codes 9 to 13, so line feed, vertical tab and form
// feed count too. Wider Unicode spaces such as U+00A0 do not.
bool IsBlank( char16_t c ) {
	return c == ' ' || ( c >= '\t' && c <= '\r' );
}

// A borrowed view of a script string: the VM owns the characters, so it holds only while that
// string stays alive. The length counts UTF-16 units and embedded zeros are part of the text.
struct StringArg {
	const SQChar *s = u"";
	SQInteger n = 0;
};

StringArg GetStringArg( HSQUIRRELVM v, SQInteger idx ) {
	StringArg a;
	sq_getstringandsize( v, idx, &a.s, &a.n );
	return a;
}

// Builds format()'s result; on a bad format or argument raises the script error and returns
// false.
bool Format( HSQUIRRELVM v, SQInteger fmtIdx, std::u16string &out ) {
	SQInteger top = sq_gettop( v );
	// With five values on the stack, -2 becomes 4, and the first argument is then read from 5.
	if ( fmtIdx < 0 )
		fmtIdx = top + fmtIdx + 1; // the arguments follow the format string
	if ( fmtIdx < 1 || fmtIdx > top || sq_gettype( v, fmtIdx ) != OT_STRING ) {
		sq_throwerror( v, u"string expected for the format" );
		return false;
	}
	StringArg fmt = GetStringArg( v, fmtIdx );
	SQInteger param = fmtIdx + 1;
	const SQChar *p = fmt.s;
	const SQChar *end = fmt.s + fmt.n;
	while ( p < end ) {
		if ( *p != '%' ) {
			out.push_back( *p++ );
			continue;
		}
		// Handled before the argument check, so "%%" uses up no argument and works in a format
		// that has none.
		if ( p + 1 < end && p[1] == '%' ) {
			out.push_back( u'%' );
			p += 2;
			continue;
		}
		++p;
		FormatSpec spec;
		// Moves p past the flags, width and precision, leaving it on the conversion letter.
		switch ( ParseFlagsWidthPrecision( p, spec, 2 ) ) {
		case SpecError::WidthTooLong:
			sq_throwerror( v, u"width format too long" );
			return false;
		case SpecError::PrecisionTooLong:
			sq_throwerror( v, u"precision format too long" );
			return false;
		case SpecError::None:
			break;
		}
		if ( param > top ) {
			sq_throwerror( v, u"not enough paramters for the given format string" );
			return false;
		}
		// A format that ends inside a specification gives 0 here, which reaches the default case
		// and is refused; p is therefore never read at the end.
		spec.conv = p < end ? *p : 0;
		SQObjectType t = sq_gettype( v, param );
		switch ( spec.conv ) {
		case 'd':
		case 'i':
		case 'o':
		case 'u':
		case 'x':
		case 'X':
		case 'c': {
			SQInteger i = 0;
			if ( t == OT_INTEGER ) {
				sq_getinteger( v, param, &i );
			} else if ( t == OT_FLOAT ) {
				SQFloat f = 0;
				sq_getfloat( v, param, &f );
				// Truncated toward zero; out-of-range values saturate rather than overflow.
				if ( f != f )
					i = 0;
				else if ( f >= 9.2233720368547758e18f )
					i = INT64_MAX;
				else if ( f <= -9.2233720368547758e18f )
					i = INT64_MIN;
				else
					i = SQInteger( f );
			} else {
				sq_throwerror( v, u"integer expected for the specified format" );
				return false;
			}
			// Only the low 16 bits survive for a character: 65 and 0x10041 both print "A".
			if ( spec.conv == 'c' )
				AppendChar( out, spec, char16_t( i ) );
			else
				AppendInteger( out, spec, i );
			break;
		}
		case 'f':
		case 'e':
		case 'E':
		case 'g':
		case 'G': {
			SQFloat f = 0;
			// Integers are let through because sq_getfloat converts them.
			if ( t != OT_INTEGER && t != OT_FLOAT ) {
				sq_throwerror( v, u"float expected for the specified format" );
				return false;
			}
			sq_getfloat( v, param, &f );
			AppendFloat( out, spec, double( f ) );
			break;
		}
		case 's': {
			if ( t != OT_STRING ) {
				sq_throwerror( v, u"string expected for the specified format" );
				return false;
			}
			StringArg a = GetStringArg( v, param );
			AppendString( out, spec, a.s, size_t( a.n ) );
			break;
		}
		default:
			sq_throwerror( v, u"invalid format" );
			return false;
		}
		// Reached only after a value was appended, so the format position and the argument index
		// advance together.
		++p;
		++param;
	}
	return true;
}

SQInteger StringFormat( HSQUIRRELVM v ) {
	std::u16string out;
	if ( !Format( v, 2, out ) )
		return SQ_ERROR;
	PushString( v, out );
	return 1;
}

// The right-hand scan stops at b, so a text of blanks alone yields an empty string instead of
// crossing over. For "  ab " both scans give b = 2 and e = 4, and two units are pushed.
SQInteger Strip( HSQUIRRELVM v, bool left, bool right ) {
	StringArg a = GetStringArg( v, 2 );
	SQInteger b = 0, e = a.n;
	if ( left )
		while ( b < e && IsBlank( a.s[b] ) )
			++b;
	if ( right )
		while ( e > b && IsBlank( a.s[e - 1] ) )
			--e;
	sq_pushstring( v, a.s + b, e - b );
	return 1;
}

SQInteger StringStrip( HSQUIRRELVM v ) {
	return Strip( v, true, true );
}
SQInteger StringLStrip( HSQUIRRELVM v ) {
	return Strip( v, true, false );
}
SQInteger StringRStrip( HSQUIRRELVM v ) {
	return Strip( v, false, true );
}

// Each unit of the separators argument is a separator by itself, not part of a longer one. Empty
// fields between separators are kept but an empty tail is dropped: "a,,b," split on "," gives "a",
// "" and "b", since start ends at 5, the length of the text.
SQInteger StringSplit( HSQUIRRELVM v ) {
	StringArg s = GetStringArg( v, 2 );
	StringArg seps = GetStringArg( v, 3 );
	if ( seps.n == 0 )
		return sq_throwerror( v, u"empty separators string" );
	sq_newarray( v, 0 );
	SQInteger start = 0;
	for ( SQInteger i = 0; i < s.n; ++i ) {
		if ( std::char_traits<char16_t>::find( seps.s, size_t( seps.n ), s.s[i] ) ) {
			sq_pushstring( v, s.s + start, i - start );
			sq_arrayappend( v, -2 );
			start = i + 1;
		}
	}
	if ( start < s.n ) {
		sq_pushstring( v, s.s + start, s.n - start );
		sq_arrayappend( v, -2 );
	}
	return 1;
}

// Leaves out the control ranges below 0x20 and from 0x7F to 0x9F. Surrogates pass, so a pair
// outside the basic plane is copied unchanged.
bool IsPrintable( char16_t c ) {
	return ( c >= 0x20 && c < 0x7F ) || c >= 0xA0;
}

SQInteger StringEscape( HSQUIRRELVM v ) {
	StringArg s = GetStringArg( v, 2 );
	std::u16string out;
	bool changed = false;
	for ( SQInteger i = 0; i < s.n; ++i ) {
		char16_t c = s.s[i];
		switch ( c ) {
		case '\\':
			out += u"\\\\";
			changed = true;
			break;
		case '"':
			out += u"\\\"";
			changed = true;
			break;
		case '\'':
			out += u"\\'";
			changed = true;
			break;
		case 0:
			out += u"\\0";
			changed = true;
			break;
		default:
			if ( IsPrintable( c ) ) {
				out.push_back( c );
			} else {
				static const char16_t kHex[] = u"0123456789abcdef";
				out += u"\\x";
				// Four digits, highest first, cover the whole 16-bit unit: a line feed becomes
				// \x000a.
				for ( int shift = 12; shift >= 0; shift -= 4 )
					out.push_back( kHex[( c >> shift ) & 0xF] );
				changed = true;
			}
			break;
		}
	}
	// With nothing to escape, the original string is returned and the copy is dropped.
	if ( !changed ) {
		sq_push( v, 2 );
		return 1;
	}
	PushString( v, out );
	return 1;
}

SQInteger StringStartsWith( HSQUIRRELVM v ) {
	StringArg s = GetStringArg( v, 2 ), prefix = GetStringArg( v, 3 );
	// The length test must come first: it keeps memcmp inside the text. An empty prefix matches
	// everything.
	sq_pushbool( v, prefix.n <= s.n && std::memcmp( s.s, prefix.s, size_t( prefix.n ) * sizeof( SQChar ) ) == 0 );
	return 1;
}

SQInteger StringEndsWith( HSQUIRRELVM v ) {
	StringArg s = GetStringArg( v, 2 ), suffix = GetStringArg( v, 3 );
	// For 8 units and a suffix of 4 the comparison starts at 4; the length test before it keeps
	// that offset from going negative.
	sq_pushbool( v, suffix.n <= s.n && std::memcmp( s.s + ( s.n - suffix.n ), suffix.s, size_t( suffix.n ) * sizeof( SQChar ) ) == 0 );
	return 1;
}

// The number is the argument count including the environment object in slot 1; a negative one is a
// minimum. The type mask lets the functions read their string arguments without checking them
// again.
const SQRegFunction kStringGlobals[] = {
	{ u"format", Guarded<StringFormat>, -2, u".s" },
	{ u"strip", Guarded<StringStrip>, 2, u".s" },
	{ u"lstrip", Guarded<StringLStrip>, 2, u".s" },
	{ u"rstrip", Guarded<StringRStrip>, 2, u".s" },
	{ u"split", Guarded<StringSplit>, 3, u".ss" },
	{ u"escape", Guarded<StringEscape>, 2, u".s" },
	{ u"startswith", Guarded<StringStartsWith>, 3, u".ss" },
	{ u"endswith", Guarded<StringEndsWith>, 3, u".ss" },
	{ nullptr, nullptr, 0, nullptr },
};

// ---- regexp ----

SQInteger ReleaseRex( SQUserPointer p, SQInteger ) {
	delete static_cast<Rex *>( p );
	return 1;
}

// Returns null only with an error already raised, so callers just pass on SQ_ERROR. A null pointer
// in a rightly tagged instance means that no pattern was ever stored in it.
Rex *GetRex( HSQUIRRELVM v ) {
	SQUserPointer p = nullptr;
	if ( SQ_FAILED( sq_getinstanceup( v, 1, &p, Tag( kRegexpTag ) ) ) ) {
		sq_throwerror( v, u"invalid type tag" );
		return nullptr;
	}
	if ( !p )
		sq_throwerror( v, u"the regexp is invalid" );
	return static_cast<Rex *>( p );
}

// The new pattern is compiled before the instance is touched, so calling the constructor again
// with a bad pattern leaves the earlier one working.
SQInteger RegexpConstructor( HSQUIRRELVM v ) {
	SQUserPointer old = nullptr;
	if ( SQ_FAILED( sq_getinstanceup( v, 1, &old, Tag( kRegexpTag ) ) ) )
		return sq_throwerror( v, u"invalid type tag" );
	StringArg pat = GetStringArg( v, 2 );
	Rex *rex = new Rex;
	const SQChar *error = nullptr;
	// The message is raised after the Rex is deleted, so Compile must not return text that the
	// object owns.
	if ( !rex->Compile( pat.s, size_t( pat.n ), &error ) ) {
		delete rex;
		return sq_throwerror( v, error );
	}
	// The instance takes the new object before the old one is deleted and so never points at freed
	// memory.
	sq_setinstanceup( v, 1, rex );
	sq_setreleasehook( v, 1, ReleaseRex );
	delete static_cast<Rex *>( old );
	return 0;
}

SQRESULT TooComplex( HSQUIRRELVM v ) {
	return sq_throwerror( v, u"regexp too complex for the text" );
}

// Reads the optional start index at 3; false when it lies outside the text.
bool StartArg( HSQUIRRELVM v, const StringArg &s, size_t *start ) {
	SQInteger st = 0;
	if ( sq_gettop( v ) > 2 )
		sq_getinteger( v, 3, &st );
	// A start equal to the length is allowed, so an empty match at the very end can still be
	// found.
	if ( st < 0 || st > s.n )
		return false;
	*start = size_t( st );
	return true;
}

// Leaves the new table on top of the stack. The end is exclusive, so equal values mean an empty
// span.
void PushSpan( HSQUIRRELVM v, SQInteger begin, SQInteger end ) {
	sq_newtable( v );
	sq_pushstring( v, u"begin", -1 );
	sq_pushinteger( v, begin );
	sq_newslot( v, -3, SQFalse );
	sq_pushstring( v, u"end", -1 );
	sq_pushinteger( v, end );
	sq_newslot( v, -3, SQFalse );
}

SQInteger RegexpMatch( HSQUIRRELVM v ) {
	Rex *rex = GetRex( v );
	if ( !rex )
		return SQ_ERROR;
	StringArg s = GetStringArg( v, 2 );
	Rex::Result r = rex->Match( s.s, size_t( s.n ), nullptr );
	if ( r == Rex::Result::TooComplex )
		return TooComplex( v );
	sq_pushbool( v, r == Rex::Result::Match );
	return 1;
}

// The search shared by search() and capture(): SQ_ERROR after raising the error, 0 when
// nothing matched (null has been pushed), 1 with `caps` filled.
SQInteger SearchWithArgs( HSQUIRRELVM v, std::vector<RexSpan> &caps ) {
	Rex *rex = GetRex( v );
	if ( !rex )
		return SQ_ERROR;
	StringArg s = GetStringArg( v, 2 );
	size_t start = 0;
	// A start outside the text counts as no match, so the script gets null rather than an error.
	Rex::Result r = StartArg( v, s, &start ) ? rex->Search( s.s, size_t( s.n ), start, &caps ) : Rex::Result::NoMatch;
	if ( r == Rex::Result::TooComplex )
		return TooComplex( v );
	if ( r == Rex::Result::NoMatch ) {
		sq_pushnull( v );
		return 0;
	}
	return 1;
}

SQInteger RegexpSearch( HSQUIRRELVM v ) {
	std::vector<RexSpan> caps;
	SQInteger r = SearchWithArgs( v, caps );
	if ( r == 1 )
		PushSpan( v, caps[0].begin, caps[0].end );
	// Both 0 and 1 become 1, because a value, null or a table, is on the stack in either case.
	return r < 0 ? r : 1;
}

SQInteger RegexpCapture( HSQUIRRELVM v ) {
	std::vector<RexSpan> caps;
	SQInteger r = SearchWithArgs( v, caps );
	if ( r != 1 )
		return r < 0 ? r : 1;
	sq_newarray( v, 0 );
	for ( size_t i = 0; i < caps.size(); ++i ) {
		// A group that took no part, or matched nothing, reads as {begin = 0, end = 0}.
		bool empty = i > 0 && ( caps[i].begin < 0 || caps[i].begin == caps[i].end );
		// Entry 0 is the whole match and keeps its position even when empty: an empty match at 3
		// reads {begin = 3, end = 3}.
		PushSpan( v, empty ? 0 : caps[i].begin, empty ? 0 : caps[i].end );
		sq_arrayappend( v, -2 );
	}
	return 1;
}

SQInteger RegexpSubexpCount( HSQUIRRELVM v ) {
	Rex *rex = GetRex( v );
	if ( !rex )
		return SQ_ERROR;
	sq_pushinteger( v, rex->SubexpCount() );
	return 1;
}

SQInteger RegexpTypeOf( HSQUIRRELVM v ) {
	return PushTypeName( v, u"regexp" );
}

// The mask "x" accepts an instance of any class, so GetRex still has to check the type tag.
const SQRegFunction kRegexpMethods[] = {
	{ u"constructor", Guarded<RegexpConstructor>, 2, u".s" },
	{ u"search", Guarded<RegexpSearch>, -2, u"xsn" },
	{ u"match", Guarded<RegexpMatch>, 2, u"xs" },
	{ u"capture", Guarded<RegexpCapture>, -2, u"xsn" },
	{ u"subexpcount", Guarded<RegexpSubexpCount>, 1, u"x" },
	{ u"_typeof", Guarded<RegexpTypeOf>, 1, u"x" },
	{ nullptr, nullptr, 0, nullptr },
};

} // namespace

} // namespace sqstd

using namespace sqstd;

extern "C" {

// Expects the destination table on top of the stack: with the name and the class pushed above it,
// it sits at -3 for sq_newslot.
SQRESULT sqstd_register_stringlib( HSQUIRRELVM v ) {
	sq_pushstring( v, u"regexp", -1 );
	sq_newclass( v, SQFalse );
	sq_settypetag( v, -1, Tag( kRegexpTag ) );
	RegisterFunctions( v, kRegexpMethods );
	sq_newslot( v, -3, SQFalse );
	RegisterFunctions( v, kStringGlobals );
	return SQ_OK;
}

// The output lies in the VM's shared scratchpad: the caller must not free it and should copy it
// before anything else uses the pad. The length leaves out the closing zero.
SQRESULT sqstd_format( HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger *outlen, SQChar **output ) {
	std::u16string out;
	if ( !Format( v, nformatstringidx, out ) )
		return SQ_ERROR;
	SQChar *buf = sq_getscratchpad( v, SQInteger( out.size() + 1 ) );
	if ( !buf )
		return sq_throwerror( v, u"out of memory" );
	std::memcpy( buf, out.data(), out.size() * sizeof( SQChar ) );
	buf[out.size()] = 0;
	*outlen = SQInteger( out.size() );
	*output = buf;
	return SQ_OK;
}

} // extern "C"
