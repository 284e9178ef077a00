#pragma once
// The engine string: UTF-16 text in a shared buffer, with its length and a 64-bit hash of
// length and text kept beside it. Equality is length and hash alone, so names, paths and
// class ids compare in constant time; the characters are never compared.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "vcore/refs/vsharedarray.h"

namespace VGE {

class VStringBuffer;

// clang-format off
class VString {
public:
	static constexpr uint64_t kEmptyHash = 0xFFFFFFFFFFFFFFFFull;

							VString();
							VString( const char *ascii );                   // as AssignAscii
	explicit				VString( const char16_t *wide );                // as AssignWide
							VString( const VString &other );                // shares the characters
							VString( VString &&other ) noexcept;
							~VString();
	VString &				operator=( const VString &other );
	VString &				operator=( VString &&other ) noexcept;

	// building
	VString &				Clear();
	VString &				AssignAscii( const char *text );                // bytes sign-extended (0x80-0xFF -> 0xFF80-0xFFFF)
	VString &				AssignWide( const char16_t *text );
	VString &				AssignRange( const char16_t *units, uint32_t index, uint32_t count );
	VString &				AssignBuffer( VSharedArray<char16_t> array, uint32_t length ); // shares length units of the array
	VString &				AssignShared( VSharedArray<char16_t> array );  // shares a terminated array
	VString &				AssignOwned( char16_t *array );                 // takes a terminated new[] array
	VString &				AssignUtf8( const char *text );                 // four-byte sequences become surrogate pairs
	VString &				CopyFrom( const VString &other );               // private copy (also of itself, to detach)
	int32_t					FormatAscii( const char *format, ... );         // length, or -1 when memory ran out
	int32_t					FormatWide( const char16_t *format, ... );      // %s is UTF-16, %S an 8-bit string
	int32_t					FormatWideV( const char16_t *format, va_list args );

	static VString			FromWide( const char16_t *text );
	static VString			FromBuffer( const VStringBuffer &buffer );    // shares the buffer's characters
	static VString			FromUtf8( const char *text );
	static const VString &	Empty();                                        // the shared empty string

	// reading
	const char16_t *		GetData() const;                                // never null
	uint32_t				GetLength() const;
	uint64_t				GetHash() const;
	bool					IsEmpty() const;
	char16_t				operator[]( uint32_t index ) const;
	const VSharedArray<char16_t> &GetArray() const;
	VSharedArray<char>		ToAscii() const;                                // low byte of each unit; empty for ""
	VSharedArray<char>		ToUtf8() const;                                 // surrogate pairs become four-byte sequences
	bool					EndsWith( const VString &tail ) const;          // true for an empty tail
	int32_t					FindLast( char16_t unit ) const;                // index, or -1
	bool					operator==( const VString &other ) const;       // same length and hash
	bool					operator!=( const VString &other ) const;

	// new strings
	VString					AppendPathSeparator() const;                    // always adds '/'
	VString					AppendAscii( const char *text ) const;
	VString					Append( const VString &other ) const;
	VString					Mid( uint32_t start, int32_t count = -1 ) const; // count -1: to the end
	VString					SubRange( uint32_t first, uint32_t last ) const; // inclusive
	// The whole text as a person can read it: control characters (NUL among them; not tabs and
	// line breaks, which messages are made of) and lone surrogates written as \uXXXX, everything
	// else as it stands (this very string when nothing needs it). For log lines and tools: names
	// read from files may hold any unit.
	VString					ToDisplayText() const;

	// in place
	VString &				MakeLower();                                    // 'A'-'Z' only
	VString &				RecomputeHash();

	// the hash
	static uint64_t			CalcHash64( uint32_t length, const char16_t *units ); // CRC-64 of the u32 length, then the units
	static uint64_t			ComputeHash( uint32_t length, VSharedArray<char16_t> array );
	static uint64_t			Crc64Update( uint64_t crc, const void *bytes, size_t count ); // the hash's CRC over raw bytes; start at 0, complement the end
	static uint64_t			Crc64( const void *bytes, size_t count );                     // the same over one block, complemented

	// UTF-8 <-> UTF-16 (out may be null to count)
	static uint32_t			DecodeUtf8( const char *text, char16_t *out );  // units produced
	static uint32_t			EncodeUtf8( const char16_t *units, uint32_t count, char *out ); // bytes produced

private:
	static constexpr char16_t kEmptyText[1] = { 0 };

	void					Adopt( VSharedArray<char16_t> array, uint32_t length ); // sets the text and the hash
	VString					Concat( uint32_t tailLength, const char16_t *wideTail, const char *asciiTail ) const;

	VSharedArray<char16_t>	characters;
	uint32_t				length;
	uint64_t				hash;
};
// clang-format on

// ---------------------------------------------------------------------------------------------
// Inline: the B-tree and every name comparison call these in their inner loops.

inline VString::VString() : length( 0 ), hash( kEmptyHash ) {
}

inline VString::VString( VString &&other ) noexcept
	: characters( std::move( other.characters ) ), length( other.length ), hash( other.hash ) {
	other.length = 0;
	other.hash = kEmptyHash;
}

inline VString &VString::operator=( VString &&other ) noexcept {
	if ( this != &other ) {
		characters = std::move( other.characters );
		length = other.length;
		hash = other.hash;
		other.length = 0;
		other.hash = kEmptyHash;
	}
	return *this;
}

inline const char16_t *VString::GetData() const {
	return characters.IsEmpty() ? kEmptyText : characters.Get();
}

inline uint32_t VString::GetLength() const {
	return length;
}

inline uint64_t VString::GetHash() const {
	return hash;
}

inline bool VString::IsEmpty() const {
	return length == 0;
}

inline bool VString::operator==( const VString &other ) const {
	return length == other.length && hash == other.hash;
}

inline bool VString::operator!=( const VString &other ) const {
	return !( *this == other );
}

} // namespace VGE
