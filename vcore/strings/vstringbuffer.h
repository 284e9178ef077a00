#pragma once
// Growable UTF-16 text without a hash, for building paths and texts piece by piece. Its
// characters may be shared with strings; a shared array is copied before any change.
#include <cstdint>

#include "vcore/refs/vsharedarray.h"

namespace VGE {

class VString;

// clang-format off
class VStringBuffer {
public:
							VStringBuffer();
							VStringBuffer( const VStringBuffer &other ) = default;  // shares the characters
	VStringBuffer &			operator=( const VStringBuffer &other ) = default;

	VStringBuffer &			AssignAscii( const char *text );           // bytes sign-extended, as VString does
	VStringBuffer &			AssignWide( const char16_t *text );
	VStringBuffer &			AssignRange( const char16_t *units, uint32_t index, uint32_t count );
	VStringBuffer &			CopyFrom( const VStringBuffer &other );    // private copy (also of itself, to detach)
	VStringBuffer &			AppendAscii( const char *text );           // in place
	VStringBuffer &			Append( const VString &text );             // in place
	VStringBuffer &			Append( const VStringBuffer &text );       // in place
	VStringBuffer &			Trim( bool trailing );                     // ASCII white space at one end; all-blank text is kept

	VStringBuffer			AppendPathSeparator() const;               // new buffer with '/' added
	VStringBuffer			Concat( const VString &text ) const;       // new buffer with the text added
	VStringBuffer			Mid( uint32_t start, int32_t count = -1 ) const;
	VStringBuffer			SubRange( uint32_t first, uint32_t last ) const; // inclusive

	VSharedArray<char16_t>	GetBufferRef() const;                      // shares the characters
	const char16_t *		GetData() const;                           // never null
	uint32_t				GetLength() const;
	uint32_t				GetCapacity() const;                       // units allocated, terminator included
	bool					IsEmpty() const;
	bool					operator==( const VStringBuffer &other ) const; // length and every unit

private:
	bool					AppendUnits( const char16_t *units, uint32_t count );
	void					SetText( VSharedArray<char16_t> array, uint32_t length, uint32_t capacity );

	VSharedArray<char16_t>	characters;
	uint32_t				length;
	uint32_t				capacity;
};
// clang-format on

} // namespace VGE
