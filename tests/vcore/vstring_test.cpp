/*
 * Checks the string class from construction to conversion: hash, equality, shared characters,
 * ranges, appends, UTF-8 and display text. The hash is pinned by literal values, by a separate
 * bitwise computation and by building one text in many ways that must agree. Since operator== sees
 * only length and hash, content is compared through Text(), which copies the units into a
 * std::u16string. The random tests use fixed seeds, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vcore/strings/vstring.h"
#include "vcore/strings/vstringbuffer.h"
#include "vstring_collision.h"

using namespace VGE;

namespace {

// Passes the length explicitly, so a 0 unit inside the text does not cut the copy short.
std::u16string Text( const VString &s ) {
	return std::u16string( s.GetData(), s.GetLength() );
}

// Bit-at-a-time CRC-64 of the same byte stream, independent of the table-driven code.
uint64_t ReferenceHash( uint32_t length, const char16_t *units ) {
	// The length goes in first, low byte first: for "abc" the stream is 03 00 00 00 61 00 62 00 63
	// 00.
	std::vector<uint8_t> bytes = { uint8_t( length ), uint8_t( length >> 8 ), uint8_t( length >> 16 ), uint8_t( length >> 24 ) };
	// Null units add nothing, which leaves just the four length bytes.
	for ( uint32_t i = 0; units != nullptr && i < length; ++i ) {
		bytes.push_back( uint8_t( units[i] ) );
		bytes.push_back( uint8_t( units[i] >> 8 ) );
	}
	// With length 0 the four zero bytes leave the register at 0, and the final inversion turns
	// that into the all-ones value expected for the empty string.
	uint64_t crc = 0;
	for ( uint8_t b : bytes ) {
		crc ^= b;
		for ( int bit = 0; bit < 8; ++bit ) {
			// The register shifts right, so bit 0 decides whether the constant is mixed in.
			crc = ( crc & 1 ) ? ( crc >> 1 ) ^ 0x95AC9329AC4BC9B5ull : crc >> 1;
		}
	}
	return ~crc;
}

TEST( VStringHash, ReferenceValues ) {
	EXPECT_EQ( VString().GetHash(), 0xFFFFFFFFFFFFFFFFull );
	EXPECT_EQ( VString::CalcHash64( 0, nullptr ), 0xFFFFFFFFFFFFFFFFull );
	EXPECT_EQ( VString( "abc" ).GetHash(), 0x588DE1A83A18D7E3ull );
}

TEST( VStringHash, SameTextSameHashWhateverTheConstruction ) {
	const char16_t wide[] = u"xabcx";
	VStringBuffer buffer;
	buffer.AssignAscii( "abc" );
	// AssignOwned gets a pointer and no length, so the 0 at the end is what limits the text to
	// three units.
	char16_t *owned = new char16_t[4]{ u'a', u'b', u'c', 0 };
	VSharedArray<char16_t> shared = VSharedArray<char16_t>::Allocate( 4 );
	// Eight bytes are the three units and their terminating 0, two bytes each.
	memcpy( shared.Get(), u"abc", 8 );
	// The append and Mid forms start from other texts, so a hash left over from "ab" or "xxabcyy"
	// would show up here.
	const VString forms[] = {
		VString( "abc" ),
		VString( u"abc" ),
		VString().AssignRange( wide, 1, 3 ),
		VString::FromBuffer( buffer ),
		VString::FromUtf8( "abc" ),
		VString().AssignOwned( owned ),
		VString().AssignShared( shared ),
		VString().AssignBuffer( buffer.GetBufferRef(), 3 ),
		VString( "ab" ).AppendAscii( "c" ),
		VString( "xxabcyy" ).Mid( 2, 3 ),
	};
	for ( const VString &s : forms ) {
		EXPECT_EQ( s.GetHash(), 0x588DE1A83A18D7E3ull ) << std::string( s.ToAscii().Get() );
		EXPECT_EQ( s.GetLength(), 3u );
	}
}

TEST( VStringHash, MatchesTheBitwiseReferenceOnRandomText ) {
	std::mt19937 random( 7 );
	std::vector<char16_t> units( 300 );
	for ( int round = 0; round < 200; ++round ) {
		// Length is at most 259 and offset at most 7, so the highest index written is 7 + 258 =
		// 265, within the 300 units.
		const uint32_t length = random() % 260;
		const uint32_t offset = random() % 8; // unaligned starts exercise the eight-byte steps
		for ( uint32_t i = 0; i < length; ++i ) {
			units[offset + i] = static_cast<char16_t>( random() );
		}
		ASSERT_EQ( VString::CalcHash64( length, units.data() + offset ), ReferenceHash( length, units.data() + offset ) ) << length;
	}
}

TEST( VString, EqualityIsLengthAndHashOnly ) {
	const VString a( u"collide" );
	// Seven units satisfy the helper's minimum of five. If it found no collision it would return
	// an empty string, which passes the text check below but fails the length check.
	const VString b = MakeHashCollision( a );
	ASSERT_NE( Text( a ), Text( b ) );
	EXPECT_EQ( a.GetLength(), b.GetLength() );
	EXPECT_TRUE( a == b );
	EXPECT_FALSE( a != b );
	EXPECT_FALSE( VString( "abc" ) == VString( "abd" ) );
	EXPECT_FALSE( VString( "abc" ) == VString( "abcd" ) );
}

TEST( VString, CopiesShareCharactersAndChangesDetach ) {
	VString original( "ABC" );
	VString copy = original;
	EXPECT_EQ( copy.GetData(), original.GetData() );
	// The array is shared at this point, so lowering in place would also change the original; a
	// new array is required first.
	copy.MakeLower();
	EXPECT_NE( copy.GetData(), original.GetData() );
	EXPECT_EQ( Text( original ), u"ABC" );
	// Equality compares hashes, so this holds only if MakeLower also brought the hash up to date.
	EXPECT_TRUE( copy == VString( "abc" ) );

	VString detached = original;
	// Source and destination are the same object, so the old characters must stay alive until they
	// are copied. Unlike plain assignment, CopyFrom ends with an array of its own.
	detached.CopyFrom( detached );
	EXPECT_NE( detached.GetData(), original.GetData() );
	EXPECT_TRUE( detached == original );
	detached.CopyFrom( VString() );
	EXPECT_TRUE( detached.IsEmpty() );
	EXPECT_EQ( detached.GetHash(), VString::kEmptyHash );
}

TEST( VString, MakeLowerChangesOnlyAsciiLetters ) {
	// 0x00C9, 0xFF21 and 0x0130 are capitals in Unicode too, but they must stay; only A and Q
	// change.
	const char16_t mixed[] = { u'A', u'z', 0x00C9, 0xFF21, 0x0130, u'Q', 0 };
	const char16_t lowered[] = { u'a', u'z', 0x00C9, 0xFF21, 0x0130, u'q', 0 };
	VString s( mixed );
	s.MakeLower();
	EXPECT_EQ( Text( s ), std::u16string( lowered ) );
	EXPECT_TRUE( s == VString( lowered ) );
}

TEST( VString, AsciiIsSignExtendedAndComesBack ) {
	VString s( "a\xE9" );
	ASSERT_EQ( s.GetLength(), 2u );
	// The byte 0xE9 is -23 as a signed char and widens to 0xFFE9; ToAscii keeps the low byte,
	// which gives 0xE9 back.
	EXPECT_EQ( s[1], 0xFFE9 );
	VSharedArray<char> back = s.ToAscii();
	EXPECT_STREQ( back.Get(), "a\xE9" );
	EXPECT_TRUE( VString().ToAscii().IsEmpty() );
	// The cast selects the char constructor, as a bare nullptr would fit the char16_t one equally
	// well.
	EXPECT_TRUE( VString( static_cast<const char *>( nullptr ) ).IsEmpty() );
	EXPECT_TRUE( VString().AssignWide( nullptr ).IsEmpty() );
	EXPECT_TRUE( VString().AssignRange( nullptr, 0, 3 ).IsEmpty() );
}

TEST( VString, RangesAndSearches ) {
	const VString s( "abcdef" );
	struct Case {
		VString got;
		const char16_t *expected;
	};
	// Mid takes a start and a count, where -1 means up to the end and an excessive count is cut.
	// SubRange takes the first and last index, both included: (1, 2) gives "bc", and (5, 3) ends
	// before it starts, so it is empty, where a count of 3 would have given "f".
	const Case cases[] = {
		{ s.Mid( 2, -1 ), u"cdef" },
		{ s.Mid( 4, 10 ), u"ef" },
		{ s.Mid( 7, 1 ), u"" },
		{ s.Mid( 6, 1 ), u"" },
		{ s.Mid( 0 ), u"abcdef" },
		{ s.SubRange( 5, 3 ), u"" },
		{ s.SubRange( 1, 2 ), u"bc" },
		{ s.SubRange( 4, 100 ), u"ef" },
	};
	for ( const Case &c : cases ) {
		EXPECT_EQ( Text( c.got ), std::u16string( c.expected ) );
		EXPECT_EQ( c.got.GetHash(), VString( c.expected ).GetHash() );
	}
	// a start beyond the end hands out the shared empty string
	EXPECT_EQ( s.Mid( 7, 1 ).GetArray().GetCounts(), VString::Empty().GetArray().GetCounts() );

	EXPECT_EQ( VString( "a/b/c" ).FindLast( u'/' ), 3 );
	EXPECT_EQ( VString( "abc" ).FindLast( u'/' ), -1 );
	EXPECT_EQ( VString().FindLast( u'/' ), -1 );

	// The suffix is longer than the text, and 1 - 3 wraps in unsigned lengths, so this must be
	// refused before any offset is used.
	EXPECT_FALSE( VString( "a" ).EndsWith( VString( "abc" ) ) );
	EXPECT_TRUE( VString( "abc" ).EndsWith( VString() ) );
	EXPECT_TRUE( VString().EndsWith( VString() ) );
	EXPECT_TRUE( VString( "abc" ).EndsWith( VString( "bc" ) ) );
	EXPECT_FALSE( VString( "abc" ).EndsWith( VString( "bd" ) ) );
}

TEST( VString, Appending ) {
	EXPECT_EQ( Text( VString( "a" ).AppendPathSeparator() ), u"a/" );
	// A separator is added even when one is already there, so callers that want just one must
	// check first.
	EXPECT_EQ( Text( VString( "a/" ).AppendPathSeparator() ), u"a//" );
	EXPECT_EQ( Text( VString().AppendPathSeparator() ), u"/" );
	EXPECT_EQ( Text( VString( "ab" ).Append( VString( u"cd" ) ) ), u"abcd" );
	EXPECT_EQ( Text( VString( "ab" ).Append( VString() ) ), u"ab" );
	EXPECT_EQ( Text( VString().Append( VString( "x" ) ) ), u"x" );
	EXPECT_EQ( Text( VString( "ab" ).AppendAscii( nullptr ) ), u"ab" );
	// Appended bytes must widen as constructed ones do, or the same bytes would give two unequal
	// strings.
	const VString joined = VString( "ab" ).AppendAscii( "\xE9" );
	EXPECT_EQ( joined[2], 0xFFE9 );
	EXPECT_TRUE( joined == VString( "ab\xE9" ) );
}

TEST( VString, OversizedTextsStayEmpty ) {
	// Just one unit lies behind the pointer while kMaxElements are claimed, so reading the range
	// would run past it.
	const char16_t unit = u'x';
	// refused before anything is read or allocated
	EXPECT_TRUE( VString().AssignRange( &unit, 0, VSharedArray<char16_t>::kMaxElements ).IsEmpty() );
	// The limit is exclusive: kMaxElements itself is already refused.
	EXPECT_TRUE( VSharedArray<char16_t>::Allocate( VSharedArray<char16_t>::kMaxElements ).IsEmpty() );
}

// clang-format off
struct Utf8Case {
	const char	  *bytes;
	std::u16string units;
};
// clang-format on

TEST( VStringUtf8, DecodesSequencesAsTheEngineDoes ) {
	// In the case beyond U+10FFFF, F4 90 80 80 decodes to 0x110000, the first value past the
	// range, and the whole sequence becomes a single U+FFFD.
	const Utf8Case cases[] = {
		{ "\xC3\xA9", u"\u00E9" },
		{ "\xE2\x82\xAC", u"\u20AC" },
		{ "a\xF0\x9F\x98\x80z", std::u16string( { u'a', char16_t( 0xD83D ), char16_t( 0xDE00 ), u'z' } ) },
		// stray continuation bytes and bytes that start nothing are sign-extended
		{ "\x80", std::u16string( 1, char16_t( 0xFF80 ) ) },
		{ "\xF8", std::u16string( 1, char16_t( 0xFFF8 ) ) },
		// a four-byte sequence beyond U+10FFFF holds no character
		{ "\xF4\x90\x80\x80", u"\uFFFD" },
		// a 0 byte inside a sequence ends the text and drops the partial unit
		{ "ab\xE2\x82", u"ab" },
		{ "\xC3", u"" },
		{ "\xF0\x9F\x98", u"" },
	};
	for ( const Utf8Case &c : cases ) {
		const VString s = VString::FromUtf8( c.bytes );
		EXPECT_EQ( Text( s ), c.units ) << c.bytes;
	}
}

TEST( VStringUtf8, RoundTrips ) {
	// These include the last code point of each encoded length: 0x7F, 0x7FF, 0xFFFF and 0x10FFFF,
	// the last written as DBFF DFFF.
	const Utf8Case cases[] = {
		{ "\xC3\xA9", u"\u00E9" },
		{ "\xE2\x82\xAC", u"\u20AC" },
		{ "path/\xF0\x9F\x98\x80.vmap",
			std::u16string( u"path/" ) + std::u16string( { char16_t( 0xD83D ), char16_t( 0xDE00 ) } ) + u".vmap" },
		{ "\xF4\x8F\xBF\xBF", std::u16string( { char16_t( 0xDBFF ), char16_t( 0xDFFF ) } ) },
		{ "\x7F\xDF\xBF\xEF\xBF\xBF", std::u16string( { char16_t( 0x7F ), char16_t( 0x7FF ), char16_t( 0xFFFF ) } ) },
	};
	for ( const Utf8Case &c : cases ) {
		const VString s = VString::FromUtf8( c.bytes );
		EXPECT_EQ( Text( s ), c.units );
		EXPECT_STREQ( s.ToUtf8().Get(), c.bytes );
	}
	// a lone surrogate is written as its own three bytes, never combined
	const char16_t lone[] = { 0xD83D, u'x', 0 };
	EXPECT_STREQ( VString( lone ).ToUtf8().Get(), "\xED\xA0\xBDx" );
	EXPECT_TRUE( VString().ToUtf8().IsEmpty() );

	// every valid text survives UTF-16 -> UTF-8 -> UTF-16
	std::mt19937 random( 3 );
	for ( int round = 0; round < 200; ++round ) {
		std::u16string text;
		const int n = 1 + random() % 20;
		for ( int i = 0; i < n; ++i ) {
			uint32_t cp = random() % 0x110000;
			// A 0 would end the text at c_str() below, and a random high half followed by a low
			// one would come back as one character, so both are replaced.
			if ( cp == 0 || ( cp >= 0xD800 && cp <= 0xDFFF ) ) {
				cp = u'?';
			}
			if ( cp >= 0x10000 ) {
				// 0x1F600 becomes 0xF600 here; its upper ten bits, 0x3D, give D83D and its lower
				// ten, 0x200, give DE00.
				cp -= 0x10000;
				text += char16_t( 0xD800 + ( cp >> 10 ) );
				text += char16_t( 0xDC00 + ( cp & 0x3FF ) );
			} else {
				text += char16_t( cp );
			}
		}
		const VString s( text.c_str() );
		const VString back = VString::FromUtf8( s.ToUtf8().Get() );
		ASSERT_EQ( Text( back ), text );
		ASSERT_TRUE( back == s );
	}
}

// The display form keeps every unit of the text: a NUL, other control characters and halves of
// surrogate pairs without their other half as \uXXXX, pairs, tabs and line breaks as they are;
// a text that needs none of it is shared as it stands.
TEST( VString, DisplayTextShowsEveryUnit ) {
	// In the last case the first high half is followed by another high half and is escaped, while
	// the second has its low half and stays. The literal with \x01 is split because the b would
	// otherwise be read as a hex digit.
	const struct {
		std::u16string text;
		std::u16string shown;
	} cases[] = {
		{ u"Ground", u"Ground" },
		{ std::u16string( u"Gro" ) + char16_t( 0 ) + u"und", u"Gro\\u0000und" },
		{ u"a\x01"
		  u"b\x7F",
			u"a\\u0001b\\u007F" },
		{ u"tab\tline\r\n", u"tab\tline\r\n" },
		{ u"pair \xD83D\xDE00", u"pair \xD83D\xDE00" },
		{ u"high \xD800 end", u"high \\uD800 end" },
		{ u"\xDC00low", u"\\uDC00low" },
		{ u"high at the end \xDBFF", u"high at the end \\uDBFF" },
		{ u"two highs \xD800\xD800\xDC00", u"two highs \\uD800\xD800\xDC00" },
	};
	for ( const auto &c : cases ) {
		// AssignRange takes the length, so the NUL in "Gro\0und" gets into the string.
		const VString text = VString().AssignRange( c.text.data(), 0, uint32_t( c.text.size() ) );
		const VString shown = text.ToDisplayText();
		EXPECT_EQ( std::u16string( shown.GetData(), shown.GetLength() ), c.shown );
		if ( c.text == c.shown ) {
			EXPECT_EQ( shown.GetData(), text.GetData() ) << "shared, not copied";
		}
	}
}

} // namespace
