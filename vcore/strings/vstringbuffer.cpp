/*
 * Builds text in a zero-terminated array that strings and other buffers may hold too. Assignments
 * hand a whole array to SetText, which keeps array, length and capacity in step; appends to
 * existing text go through AppendUnits, which detaches and grows the array before writing. Methods
 * that return a new buffer share or copy the characters, so the source keeps its text.
 */
#include "vcore/strings/vstringbuffer.h"

#include <cstring>

#include "vcore/strings/vstring.h"

namespace VGE {

namespace {

constexpr char16_t kEmptyText[1] = { 0 };

// The C library's isspace reads a table indexed by the value, out of bounds above 255.
bool IsAsciiSpace( char16_t unit ) {
	return unit == u' ' || ( unit >= u'\t' && unit <= u'\r' );
}

} // namespace

VStringBuffer::VStringBuffer() : length( 0 ), capacity( 0 ) {
}

// An empty array or a zero length resets all three fields, so a failed allocation in AssignRange
// ends as an ordinary empty buffer. newCapacity counts the terminator.
void VStringBuffer::SetText( VSharedArray<char16_t> array, uint32_t newLength, uint32_t newCapacity ) {
	if ( array.IsEmpty() || newLength == 0 ) {
		characters.Release();
		length = 0;
		capacity = 0;
		return;
	}
	characters = std::move( array );
	length = newLength;
	capacity = newCapacity;
}

VStringBuffer &VStringBuffer::AssignAscii( const char *text ) {
	// Going through VString gives the bytes the same widening as in strings.
	const VString converted( text );
	return AssignRange( converted.GetData(), 0, converted.GetLength() );
}

VStringBuffer &VStringBuffer::AssignWide( const char16_t *text ) {
	uint32_t count = 0;
	if ( text != nullptr ) {
		while ( text[count] != 0 ) {
			++count;
		}
	}
	return AssignRange( text, 0, count );
}

VStringBuffer &VStringBuffer::AssignRange( const char16_t *units, uint32_t index, uint32_t count ) {
	// The limit is tested before count + 1 is formed, which leaves room for the terminator.
	if ( units == nullptr || count == 0 || count >= VSharedArray<char16_t>::kMaxElements ) {
		SetText( VSharedArray<char16_t>(), 0, 0 );
		return *this;
	}
	VSharedArray<char16_t> array = VSharedArray<char16_t>::Allocate( count + 1 );
	if ( !array.IsEmpty() ) {
		memcpy( array.Get(), units + index, count * sizeof( char16_t ) );
		array.Get()[count] = 0;
	}
	// The old array is let go only here, after the copy, so units may point into this buffer's own
	// text; CopyFrom( *this ) and Trim rely on that.
	SetText( std::move( array ), count, count + 1 );
	return *this;
}

VStringBuffer &VStringBuffer::CopyFrom( const VStringBuffer &other ) {
	return AssignRange( other.GetData(), 0, other.length );
}

// Growth allocates exactly what is needed: buffers hold short paths and log texts.
bool VStringBuffer::AppendUnits( const char16_t *units, uint32_t count ) {
	// Other holders would see a write into a shared array. The private copy has capacity length +
	// 1, so a non-empty append then grows it as well. If the copy fails, the buffer is left empty.
	if ( characters.IsShared() ) {
		CopyFrom( *this );
		if ( characters.IsEmpty() ) {
			return false;
		}
	}
	// Summed in 64 bits so that two large lengths cannot wrap. Length 3 plus 4 new units needs 8
	// with the terminator. A refusal here or a failed growth below keeps the present text.
	const uint64_t needed = static_cast<uint64_t>( length ) + count + 1;
	if ( needed >= VSharedArray<char16_t>::kMaxElements ) {
		return false;
	}
	if ( capacity < needed ) {
		VSharedArray<char16_t> grown = VSharedArray<char16_t>::Allocate( static_cast<uint32_t>( needed ) );
		if ( grown.IsEmpty() ) {
			return false;
		}
		// The terminator is copied along; for an empty buffer it comes from kEmptyText.
		memcpy( grown.Get(), GetData(), ( length + 1 ) * sizeof( char16_t ) );
		characters = std::move( grown );
		capacity = static_cast<uint32_t>( needed );
	}
	memcpy( characters.Get() + length, units, count * sizeof( char16_t ) );
	length += count;
	characters.Get()[length] = 0;
	return true;
}

VStringBuffer &VStringBuffer::AppendAscii( const char *text ) {
	if ( text == nullptr || *text == 0 ) {
		return *this;
	}
	if ( length == 0 ) {
		return AssignAscii( text );
	}
	const VString converted( text );
	AppendUnits( converted.GetData(), converted.GetLength() );
	return *this;
}

VStringBuffer &VStringBuffer::Append( const VString &text ) {
	if ( text.IsEmpty() ) {
		return *this;
	}
	if ( length == 0 ) {
		// Takes the string's array without copying; a later append detaches it if it is still
		// shared.
		SetText( text.GetArray(), text.GetLength(), text.GetLength() + 1 );
		return *this;
	}
	AppendUnits( text.GetData(), text.GetLength() );
	return *this;
}

VStringBuffer &VStringBuffer::Append( const VStringBuffer &text ) {
	if ( text.length == 0 ) {
		return *this;
	}
	if ( length == 0 ) {
		SetText( text.characters, text.length, text.capacity );
		return *this;
	}
	if ( &text == this ) {
		const VStringBuffer copy = text; // appending to itself: the source must survive the growth
		AppendUnits( copy.GetData(), copy.length );
		return *this;
	}
	AppendUnits( text.GetData(), text.length );
	return *this;
}

VStringBuffer &VStringBuffer::Trim( bool trailing ) {
	const char16_t *units = GetData();
	uint32_t blanks = 0;
	if ( trailing ) {
		while ( blanks < length && IsAsciiSpace( units[length - 1 - blanks] ) ) {
			++blanks;
		}
	} else {
		while ( blanks < length && IsAsciiSpace( units[blanks] ) ) {
			++blanks;
		}
	}
	// For "ab" followed by two blanks, blanks is 2 and length 4, so SubRange( 0, 1 ) keeps "ab".
	if ( blanks == 0 || blanks == length ) {
		return *this;
	}
	*this = trailing ? SubRange( 0, length - blanks - 1 ) : SubRange( blanks, length - 1 );
	return *this;
}

VStringBuffer VStringBuffer::AppendPathSeparator() const {
	VStringBuffer result = *this;
	result.AppendAscii( "/" );
	return result;
}

VStringBuffer VStringBuffer::Concat( const VString &text ) const {
	VStringBuffer result = *this;
	result.Append( text );
	return result;
}

VStringBuffer VStringBuffer::Mid( uint32_t start, int32_t count ) const {
	VStringBuffer result;
	if ( start >= length ) {
		return result;
	}
	const uint32_t available = length - start;
	// A negative count, or one past the end, takes what is left: with length 5, start 3 and count
	// 10 that is 2 units.
	const uint32_t taken = count < 0 || static_cast<uint32_t>( count ) > available ? available : static_cast<uint32_t>( count );
	return result.AssignRange( GetData(), start, taken );
}

VStringBuffer VStringBuffer::SubRange( uint32_t first, uint32_t last ) const {
	if ( last < first ) {
		return VStringBuffer();
	}
	const uint32_t span = last - first + 1;
	// A span too large for int32_t becomes -1, which Mid reads as up to the end.
	return Mid( first, span > 0x7FFFFFFFu ? -1 : static_cast<int32_t>( span ) );
}

VSharedArray<char16_t> VStringBuffer::GetBufferRef() const {
	return characters;
}

const char16_t *VStringBuffer::GetData() const {
	return characters.IsEmpty() ? kEmptyText : characters.Get();
}

uint32_t VStringBuffer::GetLength() const {
	return length;
}

uint32_t VStringBuffer::GetCapacity() const {
	return capacity;
}

bool VStringBuffer::IsEmpty() const {
	return length == 0;
}

bool VStringBuffer::operator==( const VStringBuffer &other ) const {
	// The lengths are compared first, so memcmp stays within both texts.
	return length == other.length && memcmp( GetData(), other.GetData(), length * sizeof( char16_t ) ) == 0;
}

} // namespace VGE
