/*
 * Checks the Squirrel standard library from C++: what it registers, how it reports errors, and its
 * formatting, UTF-8, blob and file helpers. The fixture opens a fresh machine for each of its
 * tests, with print and error callbacks that append to two global lists. A test runs script text
 * or calls the C API, then compares those lists and the stack height with exact expectations. The
 * formatting and UTF-8 tests need no machine and call the library directly.
 */
#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"
#include "squirrel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Keeps the raw format string beside the expanded text, so a test can check which format the
// library passed as well as the result.
struct Record {
	std::u16string format;
	std::u16string text;
};

// Global because the callbacks ignore their machine argument. SetUp empties both lists, so records
// from one test don't reach the next.
std::vector<Record> g_printed;
std::vector<Record> g_errors;

// The formatter returns the full length even when it truncates, so the length is capped at what
// the buffer holds: a 2000-unit result yields the first 1023 units, the last slot being the
// terminator.
std::u16string Format( const SQChar *format, va_list args ) {
	SQChar buf[1024];
	SQInteger n = sqstd_vformatwide( buf, 1024, format, args );
	return std::u16string( buf, size_t( n < 1024 ? n : 1023 ) );
}

void PrintFn( HSQUIRRELVM, const SQChar *format, ... ) {
	va_list args;
	va_start( args, format );
	g_printed.push_back( { format, Format( format, args ) } );
	va_end( args );
}

void ErrorFn( HSQUIRRELVM, const SQChar *format, ... ) {
	va_list args;
	va_start( args, format );
	g_errors.push_back( { format, Format( format, args ) } );
	va_end( args );
}

// Widens byte by byte without decoding UTF-8. The cast through unsigned char prevents sign
// extension: where char is signed, byte E9 would otherwise become FFE9 instead of 00E9.
std::u16string Wide( const char *s ) {
	std::u16string w;
	while ( *s )
		w.push_back( char16_t( static_cast<unsigned char>( *s++ ) ) );
	return w;
}

// Lossy on purpose of comparison with plain literals: a unit of 128 or above becomes '?', so tests
// of non-ASCII text compare the UTF-16 strings instead.
std::string Narrow( const std::u16string &s ) {
	std::string n;
	for ( char16_t c : s )
		n.push_back( c < 128 ? char( c ) : '?' );
	return n;
}

// Gives tests a variadic way into Format, which takes a va_list.
std::u16string VFormat( const SQChar *format, ... ) {
	va_list args;
	va_start( args, format );
	std::u16string r = Format( format, args );
	va_end( args );
	return r;
}

// A machine set up as the engine's script machine does it.
class Machine : public ::testing::Test {
protected:
	// The root table goes on the stack before the registrations, because each of them adds its
	// functions to the table on top. It then stays at index 1, which the tests use as a fixed
	// position.
	void SetUp() override {
		g_printed.clear();
		g_errors.clear();
		v = sq_open( 1024 );
		ASSERT_NE( v, nullptr );
		sq_setprintfunc( v, PrintFn, ErrorFn );
		sq_pushroottable( v );
		sqstd_register_bloblib( v );
		sqstd_register_iolib( v );
		sqstd_register_systemlib( v );
		sqstd_register_mathlib( v );
		sqstd_register_stringlib( v );
		sqstd_seterrorhandlers( v );
	}
	void TearDown() override { sq_close( v ); }

	// A failed compile leaves nothing to pop. After a compile, sq_call consumes the root table
	// passed as `this` but leaves the closure, and no result is requested, so one pop restores the
	// stack whether the call succeeded or failed.
	bool Run( const char *source, const char *name = "test.nut" ) {
		std::u16string src = Wide( source ), n = Wide( name );
		if ( SQ_FAILED( sq_compilebuffer( v, src.c_str(), SQInteger( src.size() ), n.c_str(), SQTrue ) ) )
			return false;
		sq_pushroottable( v );
		bool ok = SQ_SUCCEEDED( sq_call( v, 1, SQFalse, SQTrue ) );
		sq_pop( v, 1 );
		return ok;
	}

	HSQUIRRELVM v = nullptr;
};

TEST_F( Machine, RegistrationLeavesOnlyTheRootTableAndAddsEveryGlobal ) {
	EXPECT_EQ( sq_gettop( v ), 1 );
	for ( const char *name : { "blob", "casti2f", "castf2i", "swap2", "swap4", "swapfloat", "file", "stdin", "stdout", "stderr", "loadfile",
			  "dofile", "writeclosuretofile", "getenv", "system", "clock", "time", "date", "remove", "rename", "sqrt", "abs", "rand",
			  "srand", "PI", "RAND_MAX", "format", "strip", "lstrip", "rstrip", "split", "escape", "startswith", "endswith", "regexp" } ) {
		std::u16string key = Wide( name );
		sq_pushstring( v, key.c_str(), -1 );
		EXPECT_TRUE( SQ_SUCCEEDED( sq_rawget( v, 1 ) ) ) << name;
		// Drops whatever the lookup left, so the next name again starts with just the root table.
		sq_settop( v, 1 );
	}
}

TEST_F( Machine, CompileErrorIsOneRecordInTheStandardForm ) {
	EXPECT_FALSE( Run( "local a = 1 local b = 2", "/data/a.scr" ) );
	ASSERT_EQ( g_errors.size(), 1u );
	EXPECT_EQ( g_errors[0].format, u"%s line = (%d) column = (%d) : error %s\n" );
	// Column 17 is the last letter of the second "local": "local a = 1 " fills columns 1 to 12 and
	// the word covers 13 to 17.
	EXPECT_EQ( Narrow( g_errors[0].text ), "/data/a.scr line = (1) column = (17) : error end of statement expected (; or lf)\n" );
	EXPECT_EQ( sq_gettop( v ), 1 );
}

TEST_F( Machine, RuntimeErrorDumpsOneRecordPerLine ) {
	EXPECT_FALSE( Run( "local a = 1;\nlocal s = \"txt\";\nfunction f(x) {\n  local y = x * 2;\n"
					   "  return y + undefinedvar;\n}\nprint(\"before\\n\");\nf(21);\nprint(\"after\\n\");\n",
		"e1.nut" ) );
	ASSERT_EQ( g_printed.size(), 1u );
	EXPECT_EQ( g_printed[0].format, u"%s" );
	EXPECT_EQ( g_printed[0].text, u"before\n" );
	const char *expected[] = {
		"\nAN ERROR HAS OCCURED [the index 'undefinedvar' does not exist]\n",
		"\nCALLSTACK\n",
		"*FUNCTION [f()] e1.nut line [5]\n",
		"*FUNCTION [main()] e1.nut line [8]\n",
		"\nLOCALS\n",
		"[y] 42\n",
		"[x] 21\n",
		"[this] TABLE\n",
		"[s] \"txt\"\n",
		"[a] 1\n",
		"[vargv] ARRAY\n",
		"[this] TABLE\n",
	};
	// Stops on a differing count, which keeps the index into `expected` within bounds below.
	ASSERT_EQ( g_errors.size(), std::size( expected ) );
	for ( size_t i = 0; i < g_errors.size(); ++i )
		EXPECT_EQ( Narrow( g_errors[i].text ), expected[i] ) << i;
}

// The thrown value is an array, so the report says "unknown" instead of a message. The integer
// 9000000000 doesn't fit in 32 bits and would show any narrowing on its way to the dump.
TEST_F( Machine, LocalsOfEveryTypeAndNonStringErrors ) {
	EXPECT_FALSE( Run( "local i = 9000000000, f = 0.25, b = false, s = \"q\", n = null, t = {}, c = class {};\n"
					   "throw [1];" ) );
	std::vector<std::string> texts;
	for ( const Record &r : g_errors )
		texts.push_back( Narrow( r.text ) );
	ASSERT_GE( texts.size(), 4u );
	EXPECT_EQ( texts[0], "\nAN ERROR HAS OCCURED [unknown]\n" );
	const std::vector<std::string> locals = { "[c] CLASS\n", "[t] TABLE\n", "[n] NULL\n", "[s] \"q\"\n", "[b] false\n", "[f] 0.25\n",
		"[i] 9000000000\n" };
	// Finds the section by its heading, so the call stack lines before it may vary. The slice
	// after it must list the locals in reverse order of declaration.
	auto at = std::find( texts.begin(), texts.end(), "\nLOCALS\n" );
	ASSERT_NE( at, texts.end() );
	EXPECT_EQ( std::vector<std::string>( at + 1, at + 1 + long( locals.size() ) ), locals );
}

TEST_F( Machine, PrintcallstackWithoutErrorFunctionIsSilent ) {
	// The error handlers from SetUp remain installed but now have no error function to write to.
	// The script must still fail in the ordinary way.
	sq_setprintfunc( v, PrintFn, nullptr );
	EXPECT_FALSE( Run( "throw \"x\";" ) );
	EXPECT_TRUE( g_errors.empty() );
}

TEST( FormatWide, FollowsTheWideRulesOfTheCallbacks ) {
	// In this formatter %s takes UTF-16 text, while %hs and %S take narrow text.
	EXPECT_EQ( VFormat( u"%s|%hs|%S", u"wide", "narrow", "upper" ), u"wide|narrow|upper" );
	EXPECT_EQ( VFormat( u"%d %i %u", -5, 7, 8u ), u"-5 7 8" );
	EXPECT_EQ( VFormat( u"%lld %llx", -9000000000LL, 0xABCDEF012345ULL ), u"-9000000000 abcdef012345" );
	EXPECT_EQ( VFormat( u"[%5d][%-5d][%05d]", 42, 42, 42 ), u"[   42][42   ][00042]" );
	EXPECT_EQ( VFormat( u"[%6.2f][%.14g][%g]", 3.14159, 0.25, 1e20 ), u"[  3.14][0.25][1e+20]" );
	EXPECT_EQ( VFormat( u"[%-6s][%6s][%.2s]", u"ab", u"ab", u"abc" ), u"[ab    ][    ab][ab]" );
	EXPECT_EQ( VFormat( u"%c%c 100%%", 'o', 0x00E9 ), u"o\u00e9 100%" );
	// Each star takes an int ahead of its value: width 4 for 7, then precision 1 for 2.25. That
	// value is an exact tie in binary and rounds to the even digit, giving 2.2.
	EXPECT_EQ( VFormat( u"%*d|%.*f", 4, 7, 1, 2.25 ), u"   7|2.2" );
	EXPECT_EQ( VFormat( u"%s", static_cast<const SQChar *>( nullptr ) ), u"(null)" );
}

SQInteger FormatInto( SQChar *buf, SQInteger size, const SQChar *format, ... ) {
	va_list args;
	va_start( args, format );
	SQInteger n = sqstd_vformatwide( buf, size, format, args );
	va_end( args );
	return n;
}

TEST( FormatWide, TruncatesToTheBufferAndReportsTheFullLength ) {
	SQChar buf[4];
	// Four units hold three characters and the terminator, yet the return value is 6, the length
	// the whole text needs.
	EXPECT_EQ( FormatInto( buf, 4, u"%s", u"abcdef" ), 6 );
	EXPECT_EQ( std::u16string( buf ), u"abc" );
	// A null buffer of size 0 only measures.
	EXPECT_EQ( FormatInto( nullptr, 0, u"%d", 12345 ), 5 );
}

TEST( Utf8, ConvertsBothWaysAndReplacesBrokenSequences ) {
	struct Case {
		std::string utf8;
		std::u16string utf16;
	};
	const Case cases[] = {
		{ "plain", u"plain" },
		{ "\xC3\xA9t\xC3\xA9", u"\u00e9t\u00e9" },
		{ "\xE2\x82\xAC", u"\u20ac" },
		{ "\xF0\x9F\x98\x80", u"\U0001F600" },
		{ "", u"" },
	};
	// Return values count units without the terminator. The emoji shows why the two lengths are
	// checked separately: four UTF-8 bytes correspond to two UTF-16 units, a surrogate pair.
	for ( const Case &c : cases ) {
		SQChar wide[16];
		EXPECT_EQ( sqstd_fromutf8( wide, 16, c.utf8.data(), SQInteger( c.utf8.size() ) ), SQInteger( c.utf16.size() ) );
		EXPECT_EQ( std::u16string( wide ), c.utf16 );
		char narrow[16];
		EXPECT_EQ( sqstd_toutf8( narrow, 16, c.utf16.data(), SQInteger( c.utf16.size() ) ), SQInteger( c.utf8.size() ) );
		EXPECT_EQ( std::string( narrow ), c.utf8 );
	}
	// In these cases each rejected byte gives one U+FFFD, so the three bytes of the encoded
	// surrogate give three. The first literal is split because "\xFFb" would be read as a single
	// hex escape.
	const struct {
		std::string bytes;
		std::u16string decoded;
	} broken[] = {
		{ "a\xFF"
		  "b",
			u"a\uFFFDb" },						   // not a lead byte
		{ "\xC3", u"\uFFFD" },					   // cut short
		{ "\xC0\xAF", u"\uFFFD\uFFFD" },		   // overlong
		{ "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD" }, // an encoded surrogate
	};
	for ( const auto &b : broken ) {
		SQChar wide[16];
		sqstd_fromutf8( wide, 16, b.bytes.data(), SQInteger( b.bytes.size() ) );
		EXPECT_EQ( std::u16string( wide ), b.decoded );
	}
	// A high surrogate with no low one after it has no UTF-8 form, so it becomes EF BF BD, the
	// encoding of U+FFFD.
	const SQChar lone[] = { u'x', 0xD800, u'y' };
	char narrow[16];
	sqstd_toutf8( narrow, 16, lone, 3 );
	EXPECT_EQ( std::string( narrow ), "x\xEF\xBF\xBDy" );
}

TEST_F( Machine, FormatFromC ) {
	sq_pushstring( v, u"%d-%s|%5.1f", -1 );
	sq_pushinteger( v, 5 );
	sq_pushstring( v, u"x", -1 );
	sq_pushfloat( v, 2.25f );
	SQInteger len = 0;
	SQChar *out = nullptr;
	// With the root table at 1, the format string is at 2 and its three arguments at 3 to 5. Index
	// -4 therefore names the same slot as the absolute 2 used next, and both must work.
	ASSERT_TRUE( SQ_SUCCEEDED( sqstd_format( v, -4, &len, &out ) ) );
	EXPECT_EQ( std::u16string( out, size_t( len ) ), u"5-x|  2.2" );
	ASSERT_TRUE( SQ_SUCCEEDED( sqstd_format( v, 2, &len, &out ) ) );
	EXPECT_EQ( std::u16string( out, size_t( len ) ), u"5-x|  2.2" );
	EXPECT_TRUE( SQ_FAILED( sqstd_format( v, 3, &len, &out ) ) ); // not a string
	sq_settop( v, 2 );
	EXPECT_TRUE( SQ_FAILED( sqstd_format( v, 2, &len, &out ) ) ); // arguments missing
	sq_getlasterror( v );
	const SQChar *err = nullptr;
	ASSERT_TRUE( SQ_SUCCEEDED( sq_getstring( v, -1, &err ) ) );
	// The message is compared exactly, spelling included.
	EXPECT_EQ( std::u16string( err ), u"not enough paramters for the given format string" );
}

TEST_F( Machine, BlobHelpersFromC ) {
	// The new blob is left on the stack and the returned pointer addresses its bytes directly, so
	// the 0x7F written here is what the script later prints as 127.
	SQUserPointer data = sqstd_createblob( v, 3 );
	ASSERT_NE( data, nullptr );
	static_cast<unsigned char *>( data )[1] = 0x7F;
	EXPECT_EQ( sqstd_getblobsize( v, -1 ), 3 );
	SQUserPointer again = nullptr;
	ASSERT_TRUE( SQ_SUCCEEDED( sqstd_getblob( v, -1, &again ) ) );
	EXPECT_EQ( again, data );
	sq_pushstring( v, u"b", -1 );
	// Pushes a second reference for the slot to consume, leaving the original blob on the stack.
	sq_push( v, -2 );
	sq_newslot( v, 1, SQFalse );
	EXPECT_TRUE( Run( "print(b[1] + \",\" + b.len());" ) );
	ASSERT_EQ( g_printed.size(), 1u );
	EXPECT_EQ( g_printed[0].text, u"127,3" );
	sq_pushinteger( v, 5 );
	EXPECT_EQ( sqstd_getblobsize( v, -1 ), -1 );
	EXPECT_TRUE( SQ_FAILED( sqstd_getblob( v, -1, &again ) ) );
}

TEST_F( Machine, DofileFromCReturnsTheResult ) {
	char path[] = "/tmp/sqstd_dofile_XXXXXX";
	int fd = mkstemp( path );
	ASSERT_GE( fd, 0 );
	const char body[] = "return this.k * 2;";
	ASSERT_EQ( write( fd, body, sizeof body - 1 ), ssize_t( sizeof body - 1 ) );
	close( fd );
	std::u16string wpath = Wide( path );
	// The table left on top becomes `this` for the file, so `this.k * 2` gives 42.
	sq_newtable( v );
	sq_pushstring( v, u"k", -1 );
	sq_pushinteger( v, 21 );
	sq_newslot( v, -3, SQFalse );
	ASSERT_TRUE( SQ_SUCCEEDED( sqstd_dofile( v, wpath.c_str(), SQTrue, SQTrue ) ) );
	SQInteger r = 0;
	EXPECT_TRUE( SQ_SUCCEEDED( sq_getinteger( v, -1, &r ) ) );
	EXPECT_EQ( r, 42 );
	EXPECT_EQ( sq_gettop( v ), 3 ); // root, the table used as `this`, the result
	std::remove( path );
	// Back to the root table alone, so the next height check shows that loading the deleted file
	// leaves nothing behind.
	sq_settop( v, 1 );
	EXPECT_TRUE( SQ_FAILED( sqstd_loadfile( v, wpath.c_str(), SQTrue ) ) );
	EXPECT_EQ( sq_gettop( v ), 1 );
}

} // namespace
