// Blend, depth-stencil, rasterizer and sampler state objects.
#include "objects.h"

namespace d3dgl {
namespace {

HRESULT Invalid( const char *why ) {
	SetLastError( why );
	return E_INVALIDARG;
}

// The enumerators run from 1 to 8 without gaps, so a range test is enough. A zeroed field fails,
// as 0 is not a comparison.
bool ValidComparison( D3D11_COMPARISON_FUNC f ) {
	return f >= D3D11_COMPARISON_NEVER && f <= D3D11_COMPARISON_ALWAYS;
}
bool ValidStencilOp( D3D11_STENCIL_OP op ) {
	return op >= D3D11_STENCIL_OP_KEEP && op <= D3D11_STENCIL_OP_DECR;
}
// Accepts the run from ZERO to SRC_ALPHA_SAT, 1 to 11, plus 14 and 15. The gap at 12 and 13 and
// everything above 15 fail.
bool ValidBlend( D3D11_BLEND b ) {
	return ( b >= D3D11_BLEND_ZERO && b <= D3D11_BLEND_SRC_ALPHA_SAT ) || b == 14 || b == 15;
}
// D3D does not allow colour factors in the alpha equation, so the four are taken out of the set
// ValidBlend accepts.
bool ValidBlendAlpha( D3D11_BLEND b ) {
	return ValidBlend( b ) && b != D3D11_BLEND_SRC_COLOR && b != D3D11_BLEND_INV_SRC_COLOR && b != D3D11_BLEND_DEST_COLOR &&
		   b != D3D11_BLEND_INV_DEST_COLOR;
}
bool ValidBlendOp( D3D11_BLEND_OP op ) {
	return op >= D3D11_BLEND_OP_ADD && op <= D3D11_BLEND_OP_MAX;
}
bool ValidAddress( D3D11_TEXTURE_ADDRESS_MODE m ) {
	return m >= D3D11_TEXTURE_ADDRESS_WRAP && m <= D3D11_TEXTURE_ADDRESS_MIRROR_ONCE;
}

// CreateSamplerState checks the modes before a sampler is built, so the final return is a fallback
// for values it would have refused.
GLenum GlAddress( D3D11_TEXTURE_ADDRESS_MODE m ) {
	switch ( m ) {
	case D3D11_TEXTURE_ADDRESS_WRAP:
		return GL_REPEAT;
	case D3D11_TEXTURE_ADDRESS_MIRROR:
		return GL_MIRRORED_REPEAT;
	case D3D11_TEXTURE_ADDRESS_CLAMP:
		return GL_CLAMP_TO_EDGE;
	case D3D11_TEXTURE_ADDRESS_BORDER:
		return GL_CLAMP_TO_BORDER;
	case D3D11_TEXTURE_ADDRESS_MIRROR_ONCE:
		return GL_MIRROR_CLAMP_TO_EDGE;
	}
	return GL_REPEAT;
}

} // namespace

// The table is indexed directly by the D3D value, with a filler at 0: LESS_EQUAL is 4 and gives
// GL_LEQUAL. Values outside 1 to 8 compare as always.
GLenum GlComparison( D3D11_COMPARISON_FUNC f ) {
	static const GLenum map[] = { GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS };
	return ( f >= 1 && f <= 8 ) ? map[f] : GL_ALWAYS;
}

// Translates the whole description into a GL sampler object once, at creation. It relies on
// CreateSamplerState having checked the fields.
SamplerState::SamplerState( Device *device, const D3D11_SAMPLER_DESC &d ) : Child( device ), desc( d ) {
	glCreateSamplers( 1, &name );
	const unsigned f = static_cast<unsigned>( desc.Filter );
	const bool anisotropic = ( f & 0x40 ) != 0;
	// The filter is a bit field: 0x10 is linear minification, 0x04 linear magnification, 0x01
	// linear between mip levels, and 0x40 forces all three. For example 0x14 filters linearly
	// within a level but picks the nearest one, giving GL_LINEAR_MIPMAP_NEAREST.
	const bool minLinear = anisotropic || ( f & 0x10 ), magLinear = anisotropic || ( f & 0x04 ), mipLinear = anisotropic || ( f & 0x01 );
	const GLenum minFilter = minLinear ? ( mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST )
									   : ( mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST );
	glSamplerParameteri( name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>( minFilter ) );
	glSamplerParameteri( name, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST );
	// CreateSamplerState lets a MaxAnisotropy of 0 through; GL rejects values below 1, so it is
	// raised here.
	if ( anisotropic )
		glSamplerParameterf( name, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float>( desc.MaxAnisotropy < 1 ? 1 : desc.MaxAnisotropy ) );
	glSamplerParameteri( name, GL_TEXTURE_WRAP_S, static_cast<GLint>( GlAddress( desc.AddressU ) ) );
	glSamplerParameteri( name, GL_TEXTURE_WRAP_T, static_cast<GLint>( GlAddress( desc.AddressV ) ) );
	glSamplerParameteri( name, GL_TEXTURE_WRAP_R, static_cast<GLint>( GlAddress( desc.AddressW ) ) );
	glSamplerParameterfv( name, GL_TEXTURE_BORDER_COLOR, desc.BorderColor );
	glSamplerParameterf( name, GL_TEXTURE_MIN_LOD, desc.MinLOD );
	glSamplerParameterf( name, GL_TEXTURE_MAX_LOD, desc.MaxLOD );
	glSamplerParameterf( name, GL_TEXTURE_LOD_BIAS, desc.MipLODBias );
	// With the comparison bit a lookup returns the result of a depth comparison. Without it the GL
	// default, no comparison, stays and ComparisonFunc is not read.
	if ( f & 0x80 ) {
		glSamplerParameteri( name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE );
		glSamplerParameteri( name, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>( GlComparison( desc.ComparisonFunc ) ) );
	}
}

SamplerState::~SamplerState() {
	// Forgotten before deletion, because GL may give the same name to the next sampler.
	ForgetSampler( name );
	glDeleteSamplers( 1, &name );
}

HRESULT Device::CreateBlendState( const D3D11_BLEND_DESC *pDesc, ID3D11BlendState **ppBlendState ) {
	AssertMainThread();
	if ( CreateFailsForTest( CreateKind::BlendState ) ) {
		if ( ppBlendState )
			*ppBlendState = nullptr;
		return E_OUTOFMEMORY;
	}
	if ( !pDesc )
		return Invalid( "CreateBlendState: no description" );
	// Without independent blending only the first target counts, so the other seven descriptions
	// may hold anything and are not checked.
	const int targets = pDesc->IndependentBlendEnable ? 8 : 1;
	for ( int i = 0; i < targets; ++i ) {
		const D3D11_RENDER_TARGET_BLEND_DESC &rt = pDesc->RenderTarget[i];
		// The mask has one bit per colour channel and applies with blending off too, so it is
		// checked before the skip below.
		if ( rt.RenderTargetWriteMask > 0xF )
			return Invalid( "CreateBlendState: bad write mask" );
		// Factors and operations have no effect on a target that does not blend, so zeroed ones
		// are accepted there.
		if ( !rt.BlendEnable )
			continue;
		if ( !ValidBlend( rt.SrcBlend ) || !ValidBlend( rt.DestBlend ) || !ValidBlendAlpha( rt.SrcBlendAlpha ) ||
			 !ValidBlendAlpha( rt.DestBlendAlpha ) || !ValidBlendOp( rt.BlendOp ) || !ValidBlendOp( rt.BlendOpAlpha ) )
			return Invalid( "CreateBlendState: bad blend factor or operation" );
	}
	// As with the other state objects, a null output pointer means validate only, and S_FALSE
	// reports a good description.
	if ( !ppBlendState )
		return S_FALSE;
	*ppBlendState = new BlendState( this, *pDesc );
	return S_OK;
}

HRESULT Device::CreateDepthStencilState( const D3D11_DEPTH_STENCIL_DESC *pDesc, ID3D11DepthStencilState **ppState ) {
	AssertMainThread();
	if ( CreateFailsForTest( CreateKind::DepthStencilState ) ) {
		if ( ppState )
			*ppState = nullptr;
		return E_OUTOFMEMORY;
	}
	if ( !pDesc )
		return Invalid( "CreateDepthStencilState: no description" );
	// The depth function is checked even when DepthEnable is off, so a zeroed description is
	// refused.
	if ( pDesc->DepthWriteMask > D3D11_DEPTH_WRITE_MASK_ALL || !ValidComparison( pDesc->DepthFunc ) )
		return Invalid( "CreateDepthStencilState: bad depth write mask or function" );
	// Face descriptions matter only with stencil on; D3D accepts any values otherwise.
	if ( pDesc->StencilEnable ) {
		// Both faces must pass the same test, even if the application draws only one of them.
		for ( const D3D11_DEPTH_STENCILOP_DESC *face : { &pDesc->FrontFace, &pDesc->BackFace } )
			if ( !ValidStencilOp( face->StencilFailOp ) || !ValidStencilOp( face->StencilDepthFailOp ) ||
				 !ValidStencilOp( face->StencilPassOp ) || !ValidComparison( face->StencilFunc ) )
				return Invalid( "CreateDepthStencilState: bad stencil face" );
	}
	if ( !ppState )
		return S_FALSE;
	*ppState = new DepthStencilState( this, *pDesc );
	return S_OK;
}

HRESULT Device::CreateRasterizerState( const D3D11_RASTERIZER_DESC *pDesc, ID3D11RasterizerState **ppState ) {
	AssertMainThread();
	if ( CreateFailsForTest( CreateKind::RasterizerState ) ) {
		if ( ppState )
			*ppState = nullptr;
		return E_OUTOFMEMORY;
	}
	if ( !pDesc )
		return Invalid( "CreateRasterizerState: no description" );
	// The two fill modes are compared by name and the cull modes as a range from NONE to BACK.
	// Both enumerations start above 0, so a zeroed description fails. The remaining fields are
	// passed on unchecked.
	if ( ( pDesc->FillMode != D3D11_FILL_SOLID && pDesc->FillMode != D3D11_FILL_WIREFRAME ) || pDesc->CullMode < D3D11_CULL_NONE ||
		 pDesc->CullMode > D3D11_CULL_BACK )
		return Invalid( "CreateRasterizerState: bad fill or cull mode" );
	if ( !ppState )
		return S_FALSE;
	*ppState = new RasterizerState( this, *pDesc );
	return S_OK;
}

HRESULT Device::CreateSamplerState( const D3D11_SAMPLER_DESC *pDesc, ID3D11SamplerState **ppState ) {
	AssertMainThread();
	if ( CreateFailsForTest( CreateKind::SamplerState ) ) {
		if ( ppState )
			*ppState = nullptr;
		return E_OUTOFMEMORY;
	}
	if ( !pDesc )
		return Invalid( "CreateSamplerState: no description" );
	const unsigned f = static_cast<unsigned>( pDesc->Filter );
	// 0xD5 is the sum of the known bits 0x80, 0x40, 0x10, 0x04 and 0x01; any other bit is refused.
	// The anisotropic bit also needs all three linear bits, so 0x55 and 0xD5 pass while 0x40 alone
	// fails.
	if ( ( f & ~0xD5u ) != 0 || ( ( f & 0x40 ) && ( f & 0x55 ) != 0x55 ) )
		return Invalid( "CreateSamplerState: bad filter" );
	if ( !ValidAddress( pDesc->AddressU ) || !ValidAddress( pDesc->AddressV ) || !ValidAddress( pDesc->AddressW ) )
		return Invalid( "CreateSamplerState: bad address mode" );
	// The limit holds for every filter, although the SamplerState constructor reads the value only
	// for anisotropic ones.
	if ( pDesc->MaxAnisotropy > 16 )
		return Invalid( "CreateSamplerState: MaxAnisotropy above 16" );
	// The function matters only with the comparison bit, so plain samplers may leave it at 0.
	if ( ( f & 0x80 ) && !ValidComparison( pDesc->ComparisonFunc ) )
		return Invalid( "CreateSamplerState: bad comparison" );
	if ( !ppState )
		return S_FALSE;
	*ppState = new SamplerState( this, *pDesc );
	return S_OK;
}

} // namespace d3dgl
