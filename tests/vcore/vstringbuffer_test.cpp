/*
 * Tests the changeable string buffer: assignment, growth, trimming, ranges, comparison and the
 * sharing of characters with VString. Capacities are checked as exact numbers that include the
 * terminating 0, so three units need 4, while an emptied buffer has 0. Append and Trim change the
 * buffer itself, whereas Mid, SubRange, Concat and AppendPathSeparator return a result and leave
 * it as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "vcore/strings/vstring.h"
#include "vcore/strings/vstringbuffer.h"

using namespace VGE;

namespace {

std::u16string Text( const VStringBuffer &b ) {
	return std::u16string( b.GetData(), b.GetLength() );
}

TEST( VStringBuffer, AssignmentsSetLengthAndCapacity ) {
	VStringBuffer b;
	b.AssignAscii( "abc" );
	EXPECT_EQ( b.GetLength(), 3u );
	EXPECT_EQ( b.GetCapacity(), 4u );
	// Null counts as empty text and also gives up the capacity, rather than keeping the 4 for
	// later use.
	b.AssignAscii( nullptr );
	EXPECT_EQ( b.GetLength(), 0u );
	EXPECT_EQ( b.GetCapacity(), 0u );
	b.AssignWide( u"xyz" );
	EXPECT_EQ( Text( b ), u"xyz" );
	b.AssignRange( u"012345", 2, 3 );
	EXPECT_EQ( Text( b ), u"234" );
	EXPECT_EQ( b.GetCapacity(), 4u );
	VStringBuffer empty;
	b.CopyFrom( empty );
	EXPECT_TRUE( b.IsEmpty() );
	EXPECT_EQ( b.GetCapacity(), 0u );
}

TEST( VStringBuffer, AppendGrowsToExactlyWhatIsNeeded ) {
	VStringBuffer b;
	b.AppendAscii( "ab" ); // an empty buffer is assigned
	EXPECT_EQ( b.GetCapacity(), 3u );
	b.AppendAscii( "cd" );
	EXPECT_EQ( Text( b ), u"abcd" );
	EXPECT_EQ( b.GetCapacity(), 5u );
	b.Append( VString( "e" ) );
	b.Append( VStringBuffer().AssignAscii( "f" ) );
	b.AppendAscii( nullptr );
	b.AppendAscii( "" );
	b.Append( VString() );
	EXPECT_EQ( Text( b ), u"abcdef" );
	// The source is the buffer being grown, so its six units must be read before the old array is
	// let go.
	b.Append( b );
	EXPECT_EQ( Text( b ), u"abcdefabcdef" );
	EXPECT_EQ( b.GetData()[b.GetLength()], 0 );
}

TEST( VStringBuffer, ChangesNeverReachSharedText ) {
	VStringBuffer b;
	b.AssignAscii( "path" );
	const VString shared = VString::FromBuffer( b );
	EXPECT_EQ( shared.GetData(), b.GetData() );
	// The string still points at these characters, so the append has to move the buffer to a new
	// array.
	b.AppendAscii( "x" );
	EXPECT_EQ( std::u16string( shared.GetData() ), u"path" );
	EXPECT_TRUE( shared == VString( "path" ) );
	EXPECT_EQ( Text( b ), u"pathx" );

	// an empty buffer takes over the string's characters, and still copies before changing them
	VStringBuffer fromString;
	const VString name( "name" );
	fromString.Append( name );
	EXPECT_EQ( fromString.GetData(), name.GetData() );
	EXPECT_EQ( fromString.GetCapacity(), 5u );
	fromString.AppendAscii( "!" );
	EXPECT_EQ( std::u16string( name.GetData() ), u"name" );

	VStringBuffer copy = b;
	copy.AppendAscii( "y" );
	EXPECT_EQ( Text( b ), u"pathx" );
}

TEST( VStringBuffer, TrimRemovesAsciiBlanksAtOneEnd ) {
	struct Case {
		const char16_t *text;
		// True trims the end, false the start; one call never does both.
		bool trailing;
		const char16_t *expected;
	};
	const Case cases[] = {
		{ u"   ", true, u"   " }, // all blanks: kept
		{ u"   ", false, u"   " },
		{ u"  a ", false, u"a " },
		{ u"  a ", true, u"  a" },
		{ u"\t\n\v\f\ra\r\n", true, u"\t\n\v\f\ra" },
		{ u"\t\n\v\f\ra", false, u"a" },
		{ u"a", true, u"a" },
		{ u"", true, u"" },
		// units above 255 are never white space (and never read a table out of bounds)
		{ u"\u00A0a\u3000", true, u"\u00A0a\u3000" },
		{ u"\u0120a", false, u"\u0120a" },
	};
	for ( const Case &c : cases ) {
		VStringBuffer b;
		b.AssignWide( c.text );
		b.Trim( c.trailing );
		EXPECT_EQ( Text( b ), std::u16string( c.expected ) );
	}
}

TEST( VStringBuffer, RangesCopiesAndComparison ) {
	VStringBuffer b;
	b.AssignAscii( "abcdef" );
	EXPECT_EQ( Text( b.Mid( 2 ) ), u"cdef" );
	EXPECT_EQ( Text( b.Mid( 4, 10 ) ), u"ef" );
	EXPECT_TRUE( b.Mid( 7, 1 ).IsEmpty() );
	// The second argument is the last index, not a count, so 5 to 3 is empty.
	EXPECT_TRUE( b.SubRange( 5, 3 ).IsEmpty() );
	EXPECT_EQ( Text( b.SubRange( 1, 2 ) ), u"bc" );
	EXPECT_EQ( Text( b.AppendPathSeparator() ), u"abcdef/" );
	// Six units, the separator and the 0 make 8; had the call above changed b, this would be 9.
	EXPECT_EQ( b.AppendPathSeparator().GetCapacity(), 8u );
	EXPECT_EQ( Text( b.Concat( VString( "gh" ) ) ), u"abcdefgh" );
	EXPECT_EQ( Text( b ), u"abcdef" );

	VStringBuffer same, other;
	// Built separately from b, so equality has to come from the content and not from a shared
	// array.
	same.AssignWide( u"abcdef" );
	other.AssignWide( u"abcdeg" );
	EXPECT_TRUE( b == same );
	EXPECT_FALSE( b == other );
	EXPECT_FALSE( b == VStringBuffer() );
}

} // namespace
