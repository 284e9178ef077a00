/*
 * Compares the text that VString's wide and narrow formatting produces with exact expected
 * strings. The wide cases mostly go through Wide(), which formats into a fresh string, checks the
 * returned length against the stored one and hands back a standard string for comparison. The
 * later tests reuse one VString on purpose, so leftovers of an earlier, longer result would show.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "vcore/strings/vstring.h"

using namespace VGE;

namespace {

// Uses the stored length and not a terminator, so a wrong length shows up in the comparison.
std::u16string Text( const VString &s ) {
	return std::u16string( s.GetData(), s.GetLength() );
}

// Arguments are taken by value, so string literals decay to the pointers that a format call
// expects.
template <typename... Args>
std::u16string Wide( const char16_t *format, Args... args ) {
	VString s;
	const int32_t length = s.FormatWide( format, args... );
	EXPECT_EQ( length, static_cast<int32_t>( s.GetLength() ) );
	return Text( s );
}

TEST( VFormatter, WindowsWideRules ) {
	EXPECT_EQ( Wide( u"%s:%d %s Pack is still opened!", u"vatdatapack.cpp", 42, u"VATDataPack::Close" ),
		u"vatdatapack.cpp:42 VATDataPack::Close Pack is still opened!" );
	// In a wide format %S and %hs take narrow text, %ls and %ws wide text. The two bytes C3 A9 are
	// UTF-8 and become the single character U+00E9.
	EXPECT_EQ( Wide( u"[%S|%hs|%ls|%ws]", "n\xC3\xA9", "h", u"l", u"w" ), u"[n\u00E9|h|l|w]" );
	EXPECT_EQ( Wide( u"[%c%C%hc%lc]", u'\u20AC', 'b', 'c', u'd' ), u"[\u20ACbcd]" );
	EXPECT_EQ( Wide( u"%s %S", static_cast<const char16_t *>( nullptr ), static_cast<const char *>( nullptr ) ), u"(null) (null)" );
	EXPECT_EQ( Wide( u"100%%" ), u"100%" );
	EXPECT_EQ( Wide( u"" ), u"" );
}

TEST( VFormatter, IntegersFlagsWidthAndPrecision ) {
	struct Case {
		std::u16string got;
		const char16_t *expected;
	};
	// Length modifiers cut the value: 70000 under %hd keeps 16 bits, 70000 - 65536 = 4464, and 257
	// under %hhu gives 1. A precision switches the zero flag off, so %08.3d pads 005 with blanks.
	// A negative * width means left-aligned.
	const Case cases[] = {
		{ Wide( u"[%5d|%-5d|%05d|%+d|% d]", 42, 42, -42, 7, 7 ), u"[   42|42   |-0042|+7| 7]" },
		{ Wide( u"[%x|%X|%#x|%#X|%o|%#o|%#x]", 255u, 255u, 255u, 255u, 8u, 8u, 0u ), u"[ff|FF|0xff|0XFF|10|010|0]" },
		{ Wide( u"[%u|%i]", -1, INT_MIN ), u"[4294967295|-2147483648]" },
		{ Wide( u"[%lld|%llu|%I64d|%I64u]", LLONG_MIN, ULLONG_MAX, -5ll, 5ull ), u"[-9223372036854775808|18446744073709551615|-5|5]" },
		{ Wide( u"[%hd|%hhu|%hu]", 70000, 257, 65537 ), u"[4464|1|1]" },
		{ Wide( u"[%zu|%ld|%lu]", size_t( 12 ), -3l, 3ul ), u"[12|-3|3]" },
		{ Wide( u"[%.3d|%.0d|%8.3d|%-8.3d|%08.3d]", 5, 0, 5, 5, 5 ), u"[005||     005|005     |     005]" },
		{ Wide( u"[%*d|%-*d|%.*d]", 4, 1, 4, 1, 3, 1 ), u"[   1|1   |001]" },
		{ Wide( u"[%*d]", -4, 1 ), u"[1   ]" },
	};
	for ( const Case &c : cases ) {
		EXPECT_EQ( c.got, std::u16string( c.expected ) );
	}
}

TEST( VFormatter, StringsCharactersPointersAndFloats ) {
	// The zero flag pads strings too: %06s turns ab into 0000ab.
	EXPECT_EQ( Wide( u"[%.3s|%6s|%-6s|%06s]", u"abcdef", u"ab", u"ab", u"ab" ), u"[abc|    ab|ab    |0000ab]" );
	EXPECT_EQ( Wide( u"[%3c|%-3c]", u'x', u'y' ), u"[  x|y  ]" );
	// Two hex digits per byte, without a prefix, so the width follows the platform's pointer size.
	const std::u16string nullPointer( sizeof( void * ) * 2, u'0' );
	EXPECT_EQ( Wide( u"%p", static_cast<void *>( nullptr ) ), nullPointer );
	const std::u16string pointer = Wide( u"%p", reinterpret_cast<void *>( uintptr_t( 0xABCDEF ) ) );
	EXPECT_EQ( pointer.size(), sizeof( void * ) * 2 );
	EXPECT_EQ( pointer.substr( pointer.size() - 6 ), u"ABCDEF" );
	// 2.005 prints as 2.00 because the nearest double lies slightly below it.
	EXPECT_EQ( Wide( u"[%f|%.2f|%8.3f|%-8.1f|%+.1f]", 3.14159, 2.005, 1.5, 1.5, 2.0 ), u"[3.141590|2.00|   1.500|1.5     |+2.0]" );
	// %g keeps plain notation for decimal exponents from -4 to 5, so 0.0001 and 100000 stay as
	// they are while 1e20 switches.
	EXPECT_EQ( Wide( u"[%e|%.2E|%g|%G|%g]", 12345.678, 0.000123, 0.0001, 1e20, 100000.0 ), u"[1.234568e+04|1.23E-04|0.0001|1E+20|100000]" );
	EXPECT_EQ( Wide( u"%Lf", 1.25L ), u"1.250000" );
}

TEST( VFormatter, OddSpecificationsAreHarmless ) {
	int untouched = 17;
	// %n prints nothing and must not write through its pointer.
	EXPECT_EQ( Wide( u"a%nb", &untouched ), u"ab" );
	EXPECT_EQ( untouched, 17 );
	// An unknown conversion is copied as text and takes no argument, so the 3 is still there for
	// %d.
	EXPECT_EQ( Wide( u"%y|%d", 3 ), u"%y|3" );
	EXPECT_EQ( Wide( u"end%" ), u"end%" );
	EXPECT_EQ( Wide( u"end%-5" ), u"end%-5" );
}

TEST( VFormatter, LongOutputsAreComplete ) {
	// Distinct first and last characters reveal a result that is cut off or shifted.
	std::u16string long1500( 1500, u'x' );
	long1500[0] = u'<';
	long1500[1499] = u'>';
	VString s;
	EXPECT_EQ( s.FormatWide( u"%s", long1500.c_str() ), 1500 );
	EXPECT_EQ( s.GetLength(), 1500u );
	EXPECT_EQ( Text( s ), long1500 );
	EXPECT_TRUE( s == VString( long1500.c_str() ) );

	EXPECT_EQ( s.FormatWide( u"%1500d", 7 ), 1500 );
	EXPECT_EQ( s[1499], u'7' );
	EXPECT_EQ( s[0], u' ' );

	const std::u16string big( 100000, u'q' );
	EXPECT_EQ( s.FormatWide( u"%s!", big.c_str() ), 100001 );
	EXPECT_EQ( Text( s ), big + u"!" );
}

TEST( VFormatter, AsciiFormatUsesNarrowRules ) {
	VString s;
	// Narrow rules swap the two: %s takes narrow text here and %S wide text.
	EXPECT_EQ( s.FormatAscii( "%s=%d [%S] %c", "key", 5, u"wide", 'z' ), 14 );
	EXPECT_EQ( Text( s ), u"key=5 [wide] z" );
	EXPECT_EQ( s.FormatAscii( "%s", "\xE9" ), 1 );
	EXPECT_EQ( s[0], 0xFFE9 ); // assigned as 8-bit text: sign-extended
	// An empty format must also clear the text left by the call before.
	EXPECT_EQ( s.FormatAscii( "" ), 0 );
	EXPECT_TRUE( s.IsEmpty() );
}

} // namespace
