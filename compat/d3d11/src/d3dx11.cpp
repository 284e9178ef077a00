// D3DX11FilterTexture: rebuilds a texture's mip chain from one level.
#include <algorithm>
#include <vector>

#include "d3dx11.h"
#include "objects.h"

using d3dgl::FormatKind;
using d3dgl::Texture2D;

namespace {

// Averages 2x2 texels (1x2 or 2x1 at odd edges) of a RGBA level `w` x `h` into the next level.
template <class T, class Acc>
std::vector<T> BoxDown( const std::vector<T> &src, uint32_t w, uint32_t h, uint32_t nw, uint32_t nh ) {
	std::vector<T> dst( static_cast<size_t>( nw ) * nh * 4 );
	for ( uint32_t y = 0; y < nh; ++y ) {
		for ( uint32_t x = 0; x < nw; ++x ) {
			// Clamping to the last texel covers a source one texel wide or high. With w = 1 and x
			// = 0 both columns are 0, so the same texel is counted twice and dividing by 4 still
			// gives the mean.
			const uint32_t x0 = std::min( 2 * x, w - 1 ), x1 = std::min( 2 * x + 1, w - 1 );
			const uint32_t y0 = std::min( 2 * y, h - 1 ), y1 = std::min( 2 * y + 1, h - 1 );
			for ( int c = 0; c < 4; ++c ) {
				// Acc has to hold four full-range values. Four texels of 0xFFFFFFFF sum to
				// 17179869180, which wraps in 32 bits but fits the uint64_t used for integers.
				// Integer division drops the remainder: 1 + 2 + 2 + 2 gives 1.
				Acc sum = Acc( src[( static_cast<size_t>( y0 ) * w + x0 ) * 4 + c] ) +
						  Acc( src[( static_cast<size_t>( y0 ) * w + x1 ) * 4 + c] ) +
						  Acc( src[( static_cast<size_t>( y1 ) * w + x0 ) * 4 + c] ) +
						  Acc( src[( static_cast<size_t>( y1 ) * w + x1 ) * 4 + c] );
				dst[( static_cast<size_t>( y ) * nw + x ) * 4 + c] = static_cast<T>( sum / Acc( 4 ) );
			}
		}
	}
	return dst;
}

template <class T, class Acc>
void CpuFilter( Texture2D &t, uint32_t srcLevel, GLenum format, GLenum type ) {
	uint32_t w = t.LevelWidth( srcLevel ), h = t.LevelHeight( srcLevel );
	std::vector<T> level( static_cast<size_t>( w ) * h * 4 );
	glGetTextureImage(
		t.name, static_cast<GLint>( srcLevel ), format, type, static_cast<GLsizei>( level.size() * sizeof( T ) ), level.data() );
	// Each level is built from the one just written, not from srcLevel again, so w and h must move
	// on together with `level`. Levels up to and including srcLevel are left alone.
	for ( uint32_t l = srcLevel + 1; l < t.desc.MipLevels; ++l ) {
		const uint32_t nw = t.LevelWidth( l ), nh = t.LevelHeight( l );
		level = BoxDown<T, Acc>( level, w, h, nw, nh );
		glTextureSubImage2D(
			t.name, static_cast<GLint>( l ), 0, 0, static_cast<GLsizei>( nw ), static_cast<GLsizei>( nh ), format, type, level.data() );
		w = nw;
		h = nh;
	}
}

} // namespace

HRESULT WINAPI D3DX11FilterTexture( ID3D11DeviceContext *pContext, ID3D11Resource *pTexture, UINT SrcLevel, UINT MipFilter ) {
	d3dgl::AssertMainThread();
	Texture2D *t = d3dgl::AsTexture( pTexture );
	if ( !pContext || !t )
		return E_INVALIDARG;
	if ( SrcLevel == D3DX11_DEFAULT )
		SrcLevel = 0;
	if ( MipFilter == D3DX11_DEFAULT )
		MipFilter = D3DX11_FILTER_BOX;
	// Only the low byte selects the filter; the higher bits are dropped. Past the range check,
	// only NONE is told apart, so the other filters all give the same result.
	const UINT filter = MipFilter & 0xFF;
	if ( filter < D3DX11_FILTER_NONE || filter > D3DX11_FILTER_BOX )
		return E_INVALIDARG;
	if ( SrcLevel >= t->desc.MipLevels )
		return E_INVALIDARG;
	if ( !t->name || t->multisampled() )
		return E_INVALIDARG;
	if ( filter == D3DX11_FILTER_NONE || SrcLevel + 1 == t->desc.MipLevels )
		return S_OK;
	// Block-compressed data cannot be filtered without decoding; the levels it came with stay.
	if ( t->format->kind == FormatKind::Compressed )
		return S_OK;
	if ( t->format->renderable && !t->format->integer ) {
		// GL generates mips from the base level downwards, so the base is moved to SrcLevel for
		// the call. It goes back to 0 afterwards, or sampling would lose the levels above
		// SrcLevel.
		glTextureParameteri( t->name, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>( SrcLevel ) );
		glGenerateTextureMipmap( t->name );
		glTextureParameteri( t->name, GL_TEXTURE_BASE_LEVEL, 0 );
		return S_OK;
	}
	if ( t->format->integer )
		CpuFilter<uint32_t, uint64_t>( *t, SrcLevel, GL_RGBA_INTEGER, GL_UNSIGNED_INT );
	else
		CpuFilter<float, float>( *t, SrcLevel, GL_RGBA, GL_FLOAT );
	return S_OK;
}
