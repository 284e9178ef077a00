#include "engine/resource/vshadernames.h"

#include <string>

namespace VGE {

namespace {

struct NameEntry {
	int32_t					key;
	const char16_t *		name;
};

// Passes 10 to 15 have no entry and take the first entry's name.
constexpr NameEntry kPassNames[] = {
	{ 0, u"mesh" }, { 1, u"mesh" }, { 2, u"defmesh" }, { 3, u"defmesh" }, { 4, u"mesh" }, { 5, u"mesh" }, { 6, u"viewnormal" },
	{ 7, u"shadow" }, { 8, u"normal" }, { 9, u"normal" }, { 16, u"simplified" }, { 17, u"simplified" }, { 18, u"colorpick" },
};

constexpr NameEntry kKindNames[] = { { 0, u"vs" }, { 1, u"hs" }, { 2, u"ds" }, { 3, u"gs" }, { 4, u"fs" } };

constexpr NameEntry kTypeNames[] = {
	{ 0, u"NONE" }, { 1, u"GLSL_VS" }, { 2, u"GLSL_HS" }, { 3, u"GLSL_DS" }, { 4, u"GLSL_GS" }, { 5, u"GLSL_FS" },
	{ 10, u"HLSL_VS" }, { 11, u"HLSL_HS" }, { 12, u"HLSL_DS" }, { 13, u"HLSL_GS" }, { 14, u"HLSL_FS" },
};

template <size_t N>
VString Lookup( const NameEntry ( &table )[N], int32_t key ) {
	for ( const NameEntry &entry : table ) {
		if ( entry.key == key ) {
			return VString::FromWide( entry.name );
		}
	}
	return VString::FromWide( table[0].name );
}

std::string ToUtf8Text( const VString &text ) {
	const VSharedArray<char> bytes = text.ToUtf8();
	return bytes.Get() != nullptr ? std::string( bytes.Get() ) : std::string();
}

int32_t FindFirst( const VString &text, char16_t unit ) {
	for ( uint32_t i = 0; i < text.GetLength(); ++i ) {
		if ( text[i] == unit ) {
			return static_cast<int32_t>( i );
		}
	}
	return -1;
}

} // namespace

VString GetShaderPassName( int32_t pass ) {
	return Lookup( kPassNames, pass );
}

VString GetShaderKindName( int32_t kind ) {
	return Lookup( kKindNames, kind );
}

VString GetShaderTypeName( int32_t code ) {
	return Lookup( kTypeNames, code );
}

// Formatted as UTF-8 and decoded as UTF-8, so a base name outside ASCII keeps its letters.
VString FormatShaderFileName( const VString &baseName, const VString &rendererName, int32_t pass, int32_t kind ) {
	const std::string name = ToUtf8Text( baseName ) + "_" + ToUtf8Text( rendererName ) + "_" + ToUtf8Text( GetShaderPassName( pass ) ) +
							 "." + ToUtf8Text( GetShaderKindName( kind ) );
	return VString::FromUtf8( name.c_str() );
}

// The kind after the last '.', then the pass after the last '_', then the renderer after the
// first '_' are cut off; a base name with a '_' of its own is cut at it.
VString ParseShaderFileName( const VString &name ) {
	const int32_t dot = name.FindLast( u'.' );
	if ( dot < 0 ) {
		return name;
	}
	VString kept = name.Mid( 0, dot );
	const int32_t pass = kept.FindLast( u'_' );
	if ( pass < 0 ) {
		return kept;
	}
	kept = kept.Mid( 0, pass );
	const int32_t renderer = FindFirst( kept, u'_' );
	return renderer < 0 ? kept : kept.Mid( 0, renderer );
}

} // namespace VGE
