#include "app/vwxstring.h"

#include <string>

namespace VGE {

namespace {

// clang-format off
constexpr wchar_t			kReplacement = 0xFFFD;   // stands for a lone surrogate
// clang-format on

bool IsHighSurrogate( char32_t unit ) {
	return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate( char32_t unit ) {
	return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

// wchar_t holds a whole code point here, so a surrogate pair becomes one character. The
// string's own length counts, not a terminator: text after an embedded zero is kept.
wxString ToWxString( const VString &text ) {
	const char16_t *units = text.GetData();
	const uint32_t length = text.GetLength();
	std::wstring wide;
	wide.reserve( length );
	for ( uint32_t i = 0; i < length; ++i ) {
		const char32_t unit = units[i];
		if ( IsHighSurrogate( unit ) && i + 1 < length && IsLowSurrogate( units[i + 1] ) ) {
			const char32_t low = units[++i];
			wide.push_back( static_cast<wchar_t>( 0x10000 + ( ( unit - 0xD800 ) << 10 ) + ( low - 0xDC00 ) ) );
		} else if ( IsHighSurrogate( unit ) || IsLowSurrogate( unit ) ) {
			wide.push_back( kReplacement );
		} else {
			wide.push_back( static_cast<wchar_t>( unit ) );
		}
	}
	return wxString( wide.data(), wide.size() );
}

// Code points above the basic plane become surrogate pairs; anything beyond Unicode's range or
// a surrogate code point on its own becomes the replacement character.
VString FromWxString( const wxString &text ) {
	const std::wstring wide = text.ToStdWstring();
	std::u16string units;
	units.reserve( wide.size() );
	for ( const wchar_t character : wide ) {
		const char32_t point = static_cast<char32_t>( character );
		if ( point >= 0x10000 && point <= 0x10FFFF ) {
			units.push_back( static_cast<char16_t>( 0xD800 + ( ( point - 0x10000 ) >> 10 ) ) );
			units.push_back( static_cast<char16_t>( 0xDC00 + ( ( point - 0x10000 ) & 0x3FF ) ) );
		} else if ( point > 0x10FFFF || IsHighSurrogate( point ) || IsLowSurrogate( point ) ) {
			units.push_back( static_cast<char16_t>( kReplacement ) );
		} else {
			units.push_back( static_cast<char16_t>( point ) );
		}
	}
	VString result;
	result.AssignRange( units.data(), 0, static_cast<uint32_t>( units.size() ) );
	return result;
}

} // namespace VGE
