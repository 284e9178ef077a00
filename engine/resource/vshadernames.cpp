#include "engine/resource/vshadernames.h"

#include <string>

namespace VGE {

namespace {

// clang-format off
struct NameEntry {
	int32_t					key;
	const char *			name;
};
// clang-format on

// Passes 10 to 15 have no entry and take the first entry's name.
constexpr NameEntry kPassNames[] = {
	{ RenderPass_Mesh, "mesh" },
	{ RenderPass_MeshWireframe, "mesh" },
	{ RenderPass_Deferred, "defmesh" },
	{ RenderPass_DeferredWireframe, "defmesh" },
	{ RenderPass_Composite, "mesh" },
	{ RenderPass_CompositeWireframe, "mesh" },
	{ RenderPass_ViewNormal, "viewnormal" },
	{ RenderPass_Shadow, "shadow" },
	{ RenderPass_Normal, "normal" },
	{ RenderPass_NormalWireframe, "normal" },
	{ RenderPass_Pathfinding, "simplified" },
	{ RenderPass_PathfindingWireframe, "simplified" },
	{ RenderPass_ColourPick, "colorpick" },
};

constexpr NameEntry kKindNames[] = { { 0, "vs" }, { 1, "hs" }, { 2, "ds" }, { 3, "gs" }, { 4, "fs" } };

// clang-format off
constexpr NameEntry kTypeNames[] = {
	{ 0, "NONE" }, { 1, "GLSL_VS" }, { 2, "GLSL_HS" }, { 3, "GLSL_DS" }, { 4, "GLSL_GS" }, { 5, "GLSL_FS" },
	{ 10, "HLSL_VS" }, { 11, "HLSL_HS" }, { 12, "HLSL_DS" }, { 13, "HLSL_GS" }, { 14, "HLSL_FS" },
};
// clang-format on

template <size_t N>
const char *Lookup( const NameEntry ( &table )[N], int32_t key ) {
	for ( const NameEntry &entry : table ) {
		if ( entry.key == key ) {
			return entry.name;
		}
	}
	return table[0].name;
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
	return VString( Lookup( kPassNames, pass ) );
}

VString GetShaderKindName( int32_t kind ) {
	return VString( Lookup( kKindNames, kind ) );
}

VString GetShaderTypeName( int32_t code ) {
	return VString( Lookup( kTypeNames, code ) );
}

// Formatted as UTF-8 and decoded as UTF-8, so a base name outside ASCII keeps its letters.
VString FormatShaderFileName( const VString &baseName, const VString &rendererName, int32_t pass, int32_t kind ) {
	return FormatShaderFileName( MakeShaderFilePrefix( baseName, rendererName ), pass, kind );
}

VString FormatShaderFileName( const std::string &prefix, int32_t pass, int32_t kind ) {
	const std::string name = prefix + Lookup( kPassNames, pass ) + "." + Lookup( kKindNames, kind );
	return VString::FromUtf8( name.c_str() );
}

std::string MakeShaderFilePrefix( const VString &baseName, const VString &rendererName ) {
	return ToUtf8Text( baseName ) + "_" + ToUtf8Text( rendererName ) + "_";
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
