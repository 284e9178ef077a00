/*
 * Implements a UTF-16 string that keeps its units in a counted shared array, next to their length
 * and a 64-bit hash of the content. The assign methods lead to Adopt, which sets these three
 * together; CopyFrom sets them itself, and MakeLower edits the units in place and then recomputes
 * the hash. Building text means allocating one unit more than the count, filling it, terminating
 * it and adopting it, so a failed allocation yields an empty string. Methods that derive text
 * return another string and leave this one alone. The UTF-8 converters run twice, first to count
 * and then to write.
 */
#include "vcore/strings/vstring.h"

#include <array>
#include <bit>
#include <cstring>

#include "vcore/strings/vformatter.h"
#include "vcore/strings/vstringbuffer.h"

namespace VGE {

namespace {

static_assert( std::endian::native == std::endian::little, "the hash feeds units least significant byte first" );

// Reflected CRC-64 with the Jones polynomial. Table k advances a byte through k further zero
// bytes, so sixteen bytes are folded in one step with the same result as one byte at a time.
constexpr uint64_t kPolynomial = 0x95AC9329AC4BC9B5ull;
// clang-format off
constexpr int	   kSlices = 16;
// clang-format on
using CrcTables = std::array<std::array<uint64_t, 256>, kSlices>;

// Runs at compile time. Table 0 holds the register after one byte, worked out bit by bit; each
// later table pushes the entries of the one before through one more zero byte.
constexpr CrcTables MakeCrcTables() {
	CrcTables tables{};
	for ( uint32_t i = 0; i < 256; ++i ) {
		uint64_t crc = i;
		for ( int bit = 0; bit < 8; ++bit ) {
			crc = ( crc & 1 ) != 0 ? ( crc >> 1 ) ^ kPolynomial : crc >> 1;
		}
		tables[0][i] = crc;
	}
	for ( int k = 1; k < kSlices; ++k ) {
		for ( uint32_t i = 0; i < 256; ++i ) {
			const uint64_t prev = tables[k - 1][i];
			tables[k][i] = ( prev >> 8 ) ^ tables[0][prev & 0xFF];
		}
	}
	return tables;
}

constexpr CrcTables kCrc = MakeCrcTables();
// Entry 128 can be checked by hand: seven shifts bring it down to 1, and the eighth shifts that
// bit out and leaves just the polynomial.
static_assert( kCrc[0][1] == 0x7AD870C830358979ull && kCrc[0][128] == kPolynomial );

// Takes and returns the raw register without complementing it, so data may be fed in pieces cut at
// any byte. A count of 0 returns crc unchanged.
uint64_t CrcBytes( uint64_t crc, const uint8_t *bytes, size_t count ) {
	while ( count >= 16 ) {
		uint64_t low, high;
		// memcpy reads the eight bytes at any alignment, with the first byte landing in the lowest
		// bits.
		memcpy( &low, bytes, 8 );
		memcpy( &high, bytes + 8, 8 );
		// The old register reaches only into the first eight bytes. The first byte has fifteen
		// more after it and so uses table 15; the last has none and uses table 0.
		low ^= crc;
		crc = kCrc[15][low & 0xFF] ^ kCrc[14][( low >> 8 ) & 0xFF] ^ kCrc[13][( low >> 16 ) & 0xFF] ^ kCrc[12][( low >> 24 ) & 0xFF] ^
			  kCrc[11][( low >> 32 ) & 0xFF] ^ kCrc[10][( low >> 40 ) & 0xFF] ^ kCrc[9][( low >> 48 ) & 0xFF] ^ kCrc[8][low >> 56] ^
			  kCrc[7][high & 0xFF] ^ kCrc[6][( high >> 8 ) & 0xFF] ^ kCrc[5][( high >> 16 ) & 0xFF] ^ kCrc[4][( high >> 24 ) & 0xFF] ^
			  kCrc[3][( high >> 32 ) & 0xFF] ^ kCrc[2][( high >> 40 ) & 0xFF] ^ kCrc[1][( high >> 48 ) & 0xFF] ^ kCrc[0][high >> 56];
		bytes += 16;
		count -= 16;
	}
	// The remaining 0 to 15 bytes go through table 0 one at a time.
	while ( count-- > 0 ) {
		crc = kCrc[0][( crc ^ *bytes++ ) & 0xFF] ^ ( crc >> 8 );
	}
	return crc;
}

// 8-bit text is widened by sign extension: bytes 0x80-0xFF become 0xFF80-0xFFFF, and the low
// byte of each unit gives the byte back.
char16_t WidenByte( char byte ) {
	return static_cast<char16_t>( static_cast<int16_t>( static_cast<signed char>( byte ) ) );
}

// The text must be terminated and not null; the callers check for null.
uint32_t WideLength( const char16_t *text ) {
	uint32_t n = 0;
	while ( text[n] != 0 ) {
		++n;
	}
	return n;
}

// A new terminated array holding count units; empty when the allocation failed or is too large.
VSharedArray<char16_t> MakeText( const char16_t *units, uint32_t count ) {
	// Refusing a count equal to the limit leaves room for the terminator in count + 1.
	if ( count == 0 || count >= VSharedArray<char16_t>::kMaxElements ) {
		return VSharedArray<char16_t>();
	}
	VSharedArray<char16_t> array = VSharedArray<char16_t>::Allocate( count + 1 );
	if ( !array.IsEmpty() ) {
		memcpy( array.Get(), units, count * sizeof( char16_t ) );
		array.Get()[count] = 0;
	}
	return array;
}

bool IsHighSurrogate( char16_t u ) {
	return u >= 0xD800 && u <= 0xDBFF;
}

bool IsLowSurrogate( char16_t u ) {
	return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

VString::VString( const char *ascii ) : VString() {
	AssignAscii( ascii );
}

VString::VString( const char16_t *wide ) : VString() {
	AssignWide( wide );
}

VString::VString( const VString &other ) = default;

VString::~VString() = default;

VString &VString::operator=( const VString &other ) = default;

// Makes array the content and sets length and hash to match. An empty array stands for no text or
// for a failed allocation; in both cases the string becomes empty, whatever newLength says.
void VString::Adopt( VSharedArray<char16_t> array, uint32_t newLength ) {
	if ( array.IsEmpty() || newLength == 0 ) {
		characters.Release();
		length = 0;
		hash = kEmptyHash;
		return;
	}
	characters = std::move( array );
	length = newLength;
	// The hash reads newLength units, so the array must hold at least that many.
	hash = CalcHash64( length, characters.Get() );
}

VString &VString::Clear() {
	Adopt( VSharedArray<char16_t>(), 0 );
	return *this;
}

VString &VString::AssignAscii( const char *text ) {
	if ( text == nullptr ) {
		return Clear();
	}
	const size_t count = strlen( text );
	// The count is tested as size_t, before the cast to 32 bits could wrap a huge length into a
	// small one.
	if ( count == 0 || count >= VSharedArray<char16_t>::kMaxElements ) {
		return Clear();
	}
	VSharedArray<char16_t> array = VSharedArray<char16_t>::Allocate( static_cast<uint32_t>( count ) + 1 );
	if ( !array.IsEmpty() ) {
		char16_t *out = array.Get();
		for ( size_t i = 0; i < count; ++i ) {
			out[i] = WidenByte( text[i] );
		}
		out[count] = 0;
	}
	Adopt( std::move( array ), static_cast<uint32_t>( count ) );
	return *this;
}

VString &VString::AssignWide( const char16_t *text ) {
	if ( text == nullptr ) {
		return Clear();
	}
	return AssignRange( text, 0, WideLength( text ) );
}

VString &VString::AssignRange( const char16_t *units, uint32_t index, uint32_t count ) {
	if ( units == nullptr || count == 0 ) {
		return Clear();
	}
	// the source may be this string's own array, which the new one replaces only afterwards
	VSharedArray<char16_t> array = MakeText( units + index, count );
	Adopt( std::move( array ), count );
	return *this;
}

// The length is taken from the caller and not checked against the terminator.
VString &VString::AssignBuffer( VSharedArray<char16_t> array, uint32_t newLength ) {
	Adopt( std::move( array ), newLength );
	return *this;
}

VString &VString::AssignShared( VSharedArray<char16_t> array ) {
	// Measured before the move below, which may leave array without its data. The array must be
	// terminated.
	const uint32_t newLength = array.IsEmpty() ? 0 : WideLength( array.Get() );
	Adopt( std::move( array ), newLength );
	return *this;
}

VString &VString::AssignOwned( char16_t *array ) {
	if ( array == nullptr ) {
		return Clear();
	}
	const uint32_t newLength = WideLength( array );
	Adopt( VSharedArray<char16_t>::Adopt( array ), newLength );
	return *this;
}

VString &VString::AssignUtf8( const char *text ) {
	if ( text == nullptr ) {
		return Clear();
	}
	// This pass only counts. It can give 0 for text that is not empty, such as a lone byte 0xC3
	// whose second byte is missing.
	const uint32_t count = DecodeUtf8( text, nullptr );
	if ( count == 0 || count >= VSharedArray<char16_t>::kMaxElements ) {
		return Clear();
	}
	VSharedArray<char16_t> array = VSharedArray<char16_t>::Allocate( count + 1 );
	if ( !array.IsEmpty() ) {
		// The second pass must produce exactly the units counted by the first, since the array has
		// room for no more than those and the terminator.
		DecodeUtf8( text, array.Get() );
		array.Get()[count] = 0;
	}
	Adopt( std::move( array ), count );
	return *this;
}

// Gives this string an array of its own instead of sharing the other's. MakeLower passes the
// string itself, which works because the new array is complete before the old one is replaced.
VString &VString::CopyFrom( const VString &other ) {
	if ( other.length == 0 ) {
		return Clear();
	}
	VSharedArray<char16_t> array = MakeText( other.GetData(), other.length );
	if ( array.IsEmpty() ) {
		return Clear();
	}
	// Equal units have an equal hash, so it is carried over instead of being computed again.
	const uint64_t otherHash = other.hash;
	characters = std::move( array );
	length = other.length;
	hash = otherHash;
	return *this;
}

// The string changes only once formatting has finished, so arguments may point at its own text;
// when the result is -1 it keeps what it had.
int32_t VString::FormatAscii( const char *format, ... ) {
	va_list args;
	va_start( args, format );
	VSharedArray<char> text;
	const int32_t result = VFormatter::FormatAsciiV( text, format, args );
	va_end( args );
	if ( result >= 0 ) {
		AssignAscii( text.IsEmpty() ? "" : text.Get() );
	}
	return result;
}

int32_t VString::FormatWide( const char16_t *format, ... ) {
	va_list args;
	va_start( args, format );
	const int32_t result = FormatWideV( format, args );
	va_end( args );
	return result;
}

// The length comes from the formatter's count, with no scan for the terminator. A result of 0
// comes with an empty array, which Adopt turns into the empty string.
int32_t VString::FormatWideV( const char16_t *format, va_list args ) {
	VSharedArray<char16_t> text;
	const int32_t result = VFormatter::FormatWideV( text, format, args );
	if ( result >= 0 ) {
		Adopt( std::move( text ), static_cast<uint32_t>( result ) );
	}
	return result;
}

// The assign method returns a reference, so the result is copied out of the temporary together
// with its hash.
VString VString::FromWide( const char16_t *text ) {
	return VString().AssignWide( text );
}

VString VString::FromBuffer( const VStringBuffer &buffer ) {
	return VString().AssignBuffer( buffer.GetBufferRef(), buffer.GetLength() );
}

VString VString::FromUtf8( const char *text ) {
	return VString().AssignUtf8( text );
}

// Created at the first call, so initializers of static objects in other files can use it too.
const VString &VString::Empty() {
	static const VString empty;
	return empty;
}

// An index at or beyond the length gives 0, so a loop may look one unit ahead without a check of
// its own.
char16_t VString::operator[]( uint32_t index ) const {
	return index < length ? characters.Get()[index] : 0;
}

const VSharedArray<char16_t> &VString::GetArray() const {
	return characters;
}

// Undoes the widening of AssignAscii: 0xFFE9 gives back 0xE9. Other units lose their high byte,
// 0x0416 becoming 0x16. An empty result means empty text or a failed allocation.
VSharedArray<char> VString::ToAscii() const {
	if ( length == 0 ) {
		return VSharedArray<char>();
	}
	VSharedArray<char> out = VSharedArray<char>::Allocate( length + 1 );
	if ( !out.IsEmpty() ) {
		const char16_t *units = GetData();
		for ( uint32_t i = 0; i < length; ++i ) {
			out.Get()[i] = static_cast<char>( units[i] & 0xFF );
		}
		out.Get()[length] = 0;
	}
	return out;
}

VSharedArray<char> VString::ToUtf8() const {
	if ( length == 0 ) {
		return VSharedArray<char>();
	}
	const uint32_t count = EncodeUtf8( GetData(), length, nullptr );
	VSharedArray<char> out = VSharedArray<char>::Allocate( count + 1 );
	if ( !out.IsEmpty() ) {
		EncodeUtf8( GetData(), length, out.Get() );
		out.Get()[count] = 0;
	}
	return out;
}

bool VString::EndsWith( const VString &tail ) const {
	// A longer tail has to be ruled out first, because the unsigned subtraction below would wrap.
	// An empty tail matches any text.
	if ( tail.length > length ) {
		return false;
	}
	return memcmp( GetData() + ( length - tail.length ), tail.GetData(), tail.length * sizeof( char16_t ) ) == 0;
}

int32_t VString::FindLast( char16_t unit ) const {
	const char16_t *units = GetData();
	// i stays one above the unit examined, so the unsigned counter can stop at 0 without wrapping.
	for ( uint32_t i = length; i > 0; --i ) {
		if ( units[i - 1] == unit ) {
			return static_cast<int32_t>( i - 1 );
		}
	}
	return -1;
}

// The slash is added even when the text already ends in one.
VString VString::AppendPathSeparator() const {
	return AppendAscii( "/" );
}

VString VString::AppendAscii( const char *text ) const {
	if ( text == nullptr || *text == 0 ) {
		return *this;
	}
	const size_t count = strlen( text );
	// A tail too long for 32 bits is passed on as the limit itself, which Concat is sure to
	// refuse; a plain cast could wrap it to a small count.
	return Concat( count < VSharedArray<char16_t>::kMaxElements ? static_cast<uint32_t>( count ) : VSharedArray<char16_t>::kMaxElements,
		nullptr, text );
}

VString VString::Append( const VString &other ) const {
	if ( other.length == 0 ) {
		return *this;
	}
	if ( length == 0 ) {
		return other;
	}
	return Concat( other.length, other.GetData(), nullptr );
}

// This text followed by tailLength units, taken from wideTail or widened from asciiTail; the
// hash is computed once, over the result.
VString VString::Concat( uint32_t tailLength, const char16_t *wideTail, const char *asciiTail ) const {
	// Added in 64 bits, so two long texts cannot wrap past the limit test. A total that is too
	// large gives an empty string, not a shortened one.
	const uint64_t total = static_cast<uint64_t>( length ) + tailLength;
	if ( total >= VSharedArray<char16_t>::kMaxElements ) {
		return VString();
	}
	VSharedArray<char16_t> array = VSharedArray<char16_t>::Allocate( static_cast<uint32_t>( total ) + 1 );
	if ( !array.IsEmpty() ) {
		char16_t *out = array.Get();
		memcpy( out, GetData(), length * sizeof( char16_t ) );
		if ( wideTail != nullptr ) {
			memcpy( out + length, wideTail, tailLength * sizeof( char16_t ) );
		} else {
			for ( uint32_t i = 0; i < tailLength; ++i ) {
				out[length + i] = WidenByte( asciiTail[i] );
			}
		}
		out[total] = 0;
	}
	VString result;
	result.Adopt( std::move( array ), static_cast<uint32_t>( total ) );
	return result;
}

// Takes count units from start, or everything to the end when count is negative. For "engine",
// start 2 and count 3 give "gin", while count 10 is cut to the 4 units available and gives "gine".
VString VString::Mid( uint32_t start, int32_t count ) const {
	if ( start > length ) {
		return Empty();
	}
	uint32_t available = length - start;
	const uint32_t taken = count < 0 || static_cast<uint32_t>( count ) > available ? available : static_cast<uint32_t>( count );
	if ( taken == length ) {
		return *this; // the whole text: share it
	}
	return VString().AssignRange( GetData(), start, taken );
}

// Both ends are included: 1 to 3 of "engine" gives "ngi". A last index beyond the text is cut off
// by Mid.
VString VString::SubRange( uint32_t first, uint32_t last ) const {
	if ( last < first ) {
		return Empty();
	}
	const uint32_t span = last - first + 1;
	// A span too large for int32_t becomes -1, which Mid reads as up to the end.
	return Mid( first, span > 0x7FFFFFFFu ? -1 : static_cast<int32_t>( span ) );
}

namespace {

// Whether the unit at i is shown escaped: a control character other than a tab or a line break
// (messages are made of lines), or half of a surrogate pair without its other half.
bool IsShownEscaped( const char16_t *units, uint32_t length, uint32_t i ) {
	const char16_t c = units[i];
	if ( ( c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' ) || c == 0x7F ) {
		return true;
	}
	if ( IsHighSurrogate( c ) ) {
		return i + 1 >= length || !IsLowSurrogate( units[i + 1] );
	}
	return IsLowSurrogate( c ) && ( i == 0 || !IsHighSurrogate( units[i - 1] ) );
}

} // namespace

VString VString::ToDisplayText() const {
	const char16_t *units = GetData();
	uint32_t escaped = 0;
	// Counted first with the same test that the writing loop uses; if the two disagreed, the array
	// size would be wrong.
	for ( uint32_t i = 0; i < length; ++i ) {
		escaped += IsShownEscaped( units, length, i ) ? 1 : 0;
	}
	if ( escaped == 0 ) {
		return *this;
	}
	// An escape takes 6 units in place of 1, so each adds 5: three units with one escaped become
	// 8.
	const uint64_t total = static_cast<uint64_t>( length ) + uint64_t( escaped ) * 5;
	if ( total >= VSharedArray<char16_t>::kMaxElements ) {
		return VString();
	}
	VSharedArray<char16_t> array = VSharedArray<char16_t>::Allocate( static_cast<uint32_t>( total ) + 1 );
	if ( array.IsEmpty() ) {
		return VString();
	}
	static const char kHex[] = "0123456789ABCDEF";
	char16_t *out = array.Get();
	for ( uint32_t i = 0; i < length; ++i ) {
		const char16_t c = units[i];
		if ( !IsShownEscaped( units, length, i ) ) {
			*out++ = c;
			continue;
		}
		*out++ = u'\\';
		*out++ = u'u';
		// Four hex digits, highest first: 0xD83D gives D, 8, 3, D.
		for ( int shift = 12; shift >= 0; shift -= 4 ) {
			*out++ = static_cast<char16_t>( kHex[( c >> shift ) & 0xF] );
		}
	}
	*out = 0;
	VString result;
	result.Adopt( std::move( array ), static_cast<uint32_t>( total ) );
	return result;
}

// Changes only A to Z, so the length stays the same and accented letters are left alone.
VString &VString::MakeLower() {
	if ( length == 0 ) {
		return *this;
	}
	// Other strings may hold the same array and would change along with this one, so the text is
	// first copied to an array of its own.
	if ( characters.IsShared() ) {
		CopyFrom( *this );
		if ( characters.IsShared() || characters.IsEmpty() ) {
			return *this; // out of memory: left as it was (or emptied by CopyFrom)
		}
	}
	char16_t *units = characters.Get();
	for ( uint32_t i = 0; i < length; ++i ) {
		if ( units[i] >= u'A' && units[i] <= u'Z' ) {
			units[i] = static_cast<char16_t>( units[i] + ( u'a' - u'A' ) );
		}
	}
	// The units were edited behind Adopt's back, so the stored hash no longer fits them.
	return RecomputeHash();
}

VString &VString::RecomputeHash() {
	hash = CalcHash64( length, characters.IsEmpty() ? nullptr : characters.Get() );
	return *this;
}

// Hashes the length as four bytes, lowest first, and then the units; a count of 300 is fed as 2C
// 01 00 00. The register starts at 0 and zero bytes leave it there, so the length is what tells
// runs of zero units apart.
uint64_t VString::CalcHash64( uint32_t count, const char16_t *units ) {
	uint8_t lengthBytes[4] = { static_cast<uint8_t>( count ), static_cast<uint8_t>( count >> 8 ), static_cast<uint8_t>( count >> 16 ),
		static_cast<uint8_t>( count >> 24 ) };
	uint64_t crc = CrcBytes( 0, lengthBytes, sizeof( lengthBytes ) );
	if ( units != nullptr ) {
		crc = CrcBytes( crc, reinterpret_cast<const uint8_t *>( units ), static_cast<size_t>( count ) * 2 );
	}
	// For a count of 0 the register is still 0 here, and the result has all 64 bits set.
	return ~crc;
}

// Keys made of raw bytes (vertex keys, weld keys, material keys) use the same register as the
// string hash: callers start from 0, may feed several pieces, and complement the result.
uint64_t VString::Crc64Update( uint64_t crc, const void *bytes, size_t count ) {
	return CrcBytes( crc, static_cast<const uint8_t *>( bytes ), count );
}

// The one-piece form of Crc64Update. No length goes in first, so the bytes of a string give a
// different value here than in CalcHash64.
uint64_t VString::Crc64( const void *bytes, size_t count ) {
	return ~CrcBytes( 0, static_cast<const uint8_t *>( bytes ), count );
}

// The count must not exceed the units in the array. An empty array hashes the count alone.
uint64_t VString::ComputeHash( uint32_t count, VSharedArray<char16_t> array ) {
	return CalcHash64( count, array.IsEmpty() ? nullptr : array.Get() );
}

// One unit per sequence; a four-byte sequence gives a surrogate pair (U+FFFD when it encodes
// no character beyond the 16-bit range). Bytes that start no sequence are sign-extended. A 0
// byte inside a sequence ends the text and drops the partial unit.
uint32_t VString::DecodeUtf8( const char *text, char16_t *out ) {
	const unsigned char *p = reinterpret_cast<const unsigned char *>( text );
	uint32_t produced = 0;
	// With a null out the units are only counted, so counting and writing follow the same path.
	auto emit = [&]( char16_t unit ) {
		if ( out != nullptr ) {
			out[produced] = unit;
		}
		++produced;
	};
	while ( *p != 0 ) {
		const unsigned lead = *p;
		int trail = 0;
		uint32_t value = 0;
		// The lead byte tells how many bytes follow and holds the top bits of the value. For C3 A9
		// the lead leaves 3, and the next byte makes it 3 * 64 + 0x29 = 0xE9.
		if ( ( lead & 0xF0 ) == 0xE0 ) {
			trail = 2;
			value = lead & 0x0F;
		} else if ( ( lead & 0xE0 ) == 0xC0 ) {
			trail = 1;
			value = lead & 0x1F;
		} else if ( ( lead & 0xF8 ) == 0xF0 ) {
			trail = 3;
			value = lead & 0x07;
		} else {
			emit( WidenByte( static_cast<char>( lead ) ) );
			++p;
			continue;
		}
		++p;
		bool truncated = false;
		for ( int i = 0; i < trail; ++i ) {
			// Stopping at the terminator keeps a sequence that is cut short from reading past the
			// end of the text.
			if ( *p == 0 ) {
				truncated = true;
				break;
			}
			value = ( value << 6 ) | ( *p & 0x3F );
			++p;
		}
		if ( truncated ) {
			break;
		}
		if ( trail < 3 ) {
			emit( static_cast<char16_t>( value ) );
		} else if ( value >= 0x10000 && value <= 0x10FFFF ) {
			// Twenty bits remain, ten for each half. U+1F600 leaves 0xF600, which splits into 0x3D
			// and 0x200 and gives D83D DE00.
			value -= 0x10000;
			emit( static_cast<char16_t>( 0xD800 + ( value >> 10 ) ) );
			emit( static_cast<char16_t>( 0xDC00 + ( value & 0x3FF ) ) );
		} else {
			// Four bytes can hold values up to 0x1FFFFF, and those outside the tested range have
			// no surrogate pair.
			emit( 0xFFFD );
		}
	}
	return produced;
}

// A valid surrogate pair becomes one four-byte sequence; any other unit, a lone surrogate
// included, is encoded on its own in one to three bytes.
uint32_t VString::EncodeUtf8( const char16_t *units, uint32_t count, char *out ) {
	// As in DecodeUtf8, a null out makes this a counting pass.
	uint32_t produced = 0;
	auto emit = [&]( uint32_t byte ) {
		if ( out != nullptr ) {
			out[produced] = static_cast<char>( byte );
		}
		++produced;
	};
	for ( uint32_t i = 0; i < count; ++i ) {
		const uint32_t unit = units[i];
		if ( unit < 0x80 ) {
			emit( unit );
		} else if ( unit < 0x800 ) {
			emit( 0xC0 | ( unit >> 6 ) );
			emit( 0x80 | ( unit & 0x3F ) );
		} else if ( IsHighSurrogate( static_cast<char16_t>( unit ) ) && i + 1 < count && IsLowSurrogate( units[i + 1] ) ) {
			// The reverse of the split in DecodeUtf8: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
			// 0x1F600, written as F0 9F 98 80.
			const uint32_t cp = 0x10000 + ( ( unit - 0xD800 ) << 10 ) + ( units[i + 1] - 0xDC00u );
			emit( 0xF0 | ( cp >> 18 ) );
			emit( 0x80 | ( ( cp >> 12 ) & 0x3F ) );
			emit( 0x80 | ( ( cp >> 6 ) & 0x3F ) );
			emit( 0x80 | ( cp & 0x3F ) );
			// The low half has been used up with the high one and must not be encoded again.
			++i;
		} else {
			// For example 0x20AC becomes E2 82 AC. A lone surrogate takes this path too, and
			// DecodeUtf8 turns its three bytes back into the same unit.
			emit( 0xE0 | ( unit >> 12 ) );
			emit( 0x80 | ( ( unit >> 6 ) & 0x3F ) );
			emit( 0x80 | ( unit & 0x3F ) );
		}
	}
	return produced;
}

} // namespace VGE
