/*
 * Maps DXGI formats to their GL storage and transfer formats, and works out how a level's data is
 * laid out in the caller's memory. FindFormat searches a constant table and returns a pointer into
 * static storage, which callers may keep and must not free. RowBytes and RowCount take such an
 * entry and branch on its kind, so the product of their results is the tightly packed size of a
 * level.
 */
#include "format.h"

namespace d3dgl {
namespace {

// Entries follow the member order of FormatInfo, and flags left out are false, so the compressed
// ones are neither renderable nor integer. Those also have 0 as client format and type. B8G8R8A8
// is stored as RGBA8, and GL_BGRA makes GL swap the channels on transfer.
constexpr FormatInfo kFormats[] = {
	{ DXGI_FORMAT_R32G32B32A32_FLOAT, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, FormatKind::Color, true },
	{ DXGI_FORMAT_R32G32B32A32_UINT, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 16, FormatKind::Color, false, true },
	{ DXGI_FORMAT_R32G32B32_FLOAT, GL_RGB32F, GL_RGB, GL_FLOAT, 12, FormatKind::Color, false },
	{ DXGI_FORMAT_R16G16B16A16_FLOAT, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, FormatKind::Color, true },
	{ DXGI_FORMAT_R16G16B16A16_UNORM, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, FormatKind::Color, true },
	{ DXGI_FORMAT_R16G16B16A16_SNORM, GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, 8, FormatKind::Color, false },
	{ DXGI_FORMAT_R32G32_FLOAT, GL_RG32F, GL_RG, GL_FLOAT, 8, FormatKind::Color, true },
	{ DXGI_FORMAT_R10G10B10A2_UNORM, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, FormatKind::Color, true },
	{ DXGI_FORMAT_R8G8B8A8_UNORM, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, FormatKind::Color, true },
	{ DXGI_FORMAT_B8G8R8A8_UNORM, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, FormatKind::Color, true },
	{ DXGI_FORMAT_R16G16_FLOAT, GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, FormatKind::Color, true },
	{ DXGI_FORMAT_R16G16_UNORM, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, FormatKind::Color, true },
	{ DXGI_FORMAT_R32_TYPELESS, GL_R32F, GL_RED, GL_FLOAT, 4, FormatKind::Color, true },
	{ DXGI_FORMAT_D32_FLOAT, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, FormatKind::Depth, false },
	{ DXGI_FORMAT_R32_FLOAT, GL_R32F, GL_RED, GL_FLOAT, 4, FormatKind::Color, true },
	{ DXGI_FORMAT_R32_UINT, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 4, FormatKind::Color, false, true },
	{ DXGI_FORMAT_R8G8_UNORM, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, FormatKind::Color, true },
	{ DXGI_FORMAT_R16_FLOAT, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, FormatKind::Color, true },
	{ DXGI_FORMAT_R16_UNORM, GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2, FormatKind::Color, true },
	{ DXGI_FORMAT_R8_UNORM, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, FormatKind::Color, true },
	{ DXGI_FORMAT_A8_UNORM, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, FormatKind::Color, true, false, true },
	{ DXGI_FORMAT_R8G8_B8G8_UNORM, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, FormatKind::PackedPairs, true },
	{ DXGI_FORMAT_G8R8_G8B8_UNORM, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, FormatKind::PackedPairs, true },
	{ DXGI_FORMAT_BC1_UNORM, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, FormatKind::Compressed },
	{ DXGI_FORMAT_BC2_UNORM, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, FormatKind::Compressed },
	{ DXGI_FORMAT_BC3_UNORM, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, FormatKind::Compressed },
	{ DXGI_FORMAT_BC4_UNORM, GL_COMPRESSED_RED_RGTC1, 0, 0, 8, FormatKind::Compressed },
	{ DXGI_FORMAT_BC4_SNORM, GL_COMPRESSED_SIGNED_RED_RGTC1, 0, 0, 8, FormatKind::Compressed },
	{ DXGI_FORMAT_BC5_UNORM, GL_COMPRESSED_RG_RGTC2, 0, 0, 16, FormatKind::Compressed },
	{ DXGI_FORMAT_BC5_SNORM, GL_COMPRESSED_SIGNED_RG_RGTC2, 0, 0, 16, FormatKind::Compressed },
	{ DXGI_FORMAT_B5G6R5_UNORM, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, FormatKind::Color, true },
	{ DXGI_FORMAT_B5G5R5A1_UNORM, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, FormatKind::Color, true },
};

// The table holds R32_TYPELESS as a colour format; this is the same 4-byte texel with depth
// storage.
constexpr FormatInfo kTypelessDepth = { DXGI_FORMAT_R32_TYPELESS, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, FormatKind::Depth,
	false };

} // namespace

const FormatInfo *FindFormat( DXGI_FORMAT format, bool depthBinding ) {
	// Only R32_TYPELESS has two forms. Other formats get their table entry whatever the flag says,
	// so asking for a depth binding does not reject a colour format.
	if ( depthBinding && format == DXGI_FORMAT_R32_TYPELESS )
		return &kTypelessDepth;
	for ( const FormatInfo &info : kFormats )
		if ( info.dxgi == format )
			return &info;
	return nullptr;
}

uint32_t RowBytes( const FormatInfo &info, uint32_t width ) {
	switch ( info.kind ) {
	case FormatKind::Compressed:
		// A partly filled block takes its full size: a BC1 row 5 pixels wide has (5 + 3) / 4 = 2
		// blocks, 16 bytes, and a 1-pixel row still takes 8.
		return ( ( width + 3 ) / 4 ) * info.bytes;
	case FormatKind::PackedPairs:
		// An odd last pixel still needs a whole pair: width 5 gives 3 pairs, 12 bytes.
		return ( ( width + 1 ) / 2 ) * 4;
	default:
		return width * info.bytes;
	}
}

uint32_t RowCount( const FormatInfo &info, uint32_t height ) {
	// Packed pairs share data along a row only, so they keep the full height. A compressed level 5
	// pixels high has 2 block rows.
	return info.kind == FormatKind::Compressed ? ( height + 3 ) / 4 : height;
}

} // namespace d3dgl
