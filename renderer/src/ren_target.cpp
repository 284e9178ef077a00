/*
 * Creates and releases the Direct3D 11 objects that rendering draws into: a colour texture with
 * its views, a depth buffer that can also be sampled, or both under one shared viewport. Each
 * create first releases the part it rebuilds, then makes texture, views and state in turn and
 * stops at the first call that fails. A full target makes its colour part first, because the depth
 * texture takes its sampling from the finished colour texture. Objects made before a failure may
 * stay held until the next release, so the returned bool, not a non-null getter, tells whether the
 * target can be used.
 */
#include "ren_target.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "ren_deviceowner.h"
#include "ren_renderingcontext.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

const char *const TargetSource = "src\\ren_target";

// Null when the reference is empty, the context has no device owner or the owner has no device, so
// callers need a single test. CreateCT walks the same chain itself because it also needs the
// owner.
ID3D11Device *DeviceOf( const VStrongRef<VRenderingContext> &context ) {
	DX11_DeviceOwner *owner = context.IsValid() ? DX11_DeviceOf( context.Get() ) : nullptr;
	return owner != nullptr ? owner->GetDevice() : nullptr;
}

} // namespace

uint32_t DX11_TargetMipCount( uint32_t width, uint32_t height ) {
	if ( width == 0 || height == 0 ) {
		return 0;
	}
	// The trailing zero bits of a side count its exact halvings. 1920 x 1080 has 7 and 3, which
	// gives 3 levels: 1920 x 1080, 960 x 540 and 480 x 270; the next, 240 x 135, has an odd side.
	// Zero sides must leave above, since countr_zero returns 32 for them.
	const uint32_t halvings = uint32_t( std::min( std::countr_zero( width ), std::countr_zero( height ) ) );
	// An odd side has no exact halving, yet level 0 still exists.
	return std::max( 1u, halvings );
}

uint32_t DX11_TargetChainLength( uint32_t width, uint32_t height ) {
	if ( width == 0 || height == 0 ) {
		return 0;
	}
	// 1920 x 1080 gives 11, the bits needed for 1920: the larger side takes ten halvings to reach
	// 1, and the smaller one stays at 1 once it gets there.
	return uint32_t( std::bit_width( std::max( width, height ) ) );
}

void DX11_TargetInfo::SetViewport( DX11_TargetSize size ) {
	viewport = { 0.0f, 0.0f, float( size.width ), float( size.height ), 0.0f, 1.0f };
}

// ---------------------------------------------------------------------------------------------
// colour targets

DX11_ColorTarget::~DX11_ColorTarget() {
	Release();
}

// This can run twice on one object, from the full target's destructor and then from this class's
// own, so the pointers have to be null after the first pass.
void DX11_ColorTarget::Release() {
	DX11_Release( colorView );
	DX11_Release( renderTargetView );
	DX11_Release( colorTexture );
}

bool DX11_ColorTarget::CreateCT(
	ContextRef context, const DX11_TargetSize &size, uint32_t mipLevels, uint32_t generatedMipLevels, bool halfFloat, DX11_MipRule rule ) {
	Release();
	DX11_DeviceOwner *owner = context.IsValid() ? DX11_DeviceOf( context.Get() ) : nullptr;
	ID3D11Device *device = owner != nullptr ? owner->GetDevice() : nullptr;
	const uint32_t levels =
		rule == DX11_MipRule::AnySize ? DX11_TargetChainLength( size.width, size.height ) : DX11_TargetMipCount( size.width, size.height );
	// Both requests are capped by the size: 8 levels asked for at 640 x 360 become 3 under
	// EvenHalvings.
	const uint32_t fixed = std::min( mipLevels, levels );
	const uint32_t generated = std::min( generatedMipLevels, levels );

	// a fixed chain, or one that GenerateMips fills from level 0
	D3D11_TEXTURE2D_DESC desc = {};
	desc.Width = size.width;
	desc.Height = size.height;
	// A fixed chain wins when both counts are given; the generated count then only limits the
	// shader view below.
	desc.MipLevels = fixed != 0 ? fixed : generated;
	desc.ArraySize = 1;
	desc.Format = halfFloat ? DXGI_FORMAT_R16G16B16A16_FLOAT : DXGI_FORMAT_R32G32B32A32_FLOAT;
	desc.SampleDesc = { 1, 0 };
	desc.Usage = D3D11_USAGE_DEFAULT;
	desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
	// Direct3D fills levels itself only for textures with this flag, and the flag requires both
	// bind flags set above.
	desc.MiscFlags = fixed == 0 ? D3D11_RESOURCE_MISC_GENERATE_MIPS : 0;
	if ( device == nullptr || FAILED( device->CreateTexture2D( &desc, nullptr, &colorTexture ) ) ) {
		REN_LOG( 3, TargetSource, "Failed to create render target texture!" );
		return false;
	}
	// A null view description covers mip level 0 in the texture's own format, so drawing always
	// lands in the first level.
	if ( FAILED( device->CreateRenderTargetView( colorTexture, nullptr, &renderTargetView ) ) ) {
		REN_LOG( 3, TargetSource, "Failed to create colorMapView!" );
		return false;
	}
	SetViewport( size );

	D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
	view.Format = desc.Format;
	view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
	view.Texture2D.MostDetailedMip = 0;
	// With a fixed chain the view may show fewer levels than the texture has: 4 fixed and 1
	// generated make a 4-level texture of which shaders see only level 0.
	view.Texture2D.MipLevels = fixed == 0 ? generated : std::min( fixed, generated );
	// The owner needs no null test here, because a non-null device could only have come from it.
	if ( !owner->CreateShaderResourceView( colorTexture, &view, &colorView ) ) {
		Release();
		return false;
	}
	return true;
}

bool DX11_ColorTarget::CreateCT4SwapChain( ContextRef context, const DX11_TargetSize &size ) {
	Release();
	ID3D11Device *device = DeviceOf( context );
	// Only this context class is asked for a swap chain; any other kind casts to null and fails
	// below like a missing one.
	DX11_RenderingContext *owner = context.IsValid() ? dynamic_cast<DX11_RenderingContext *>( context.Get() ) : nullptr;
	IDXGISwapChain *swapChain = owner != nullptr ? owner->GetSwapChain() : nullptr;
	// GetBuffer returns a counted reference to the back buffer. It must be given up through
	// Release before the swap chain can resize its buffers.
	if ( device == nullptr || swapChain == nullptr ||
		 FAILED( swapChain->GetBuffer( 0, __uuidof( ID3D11Texture2D ), reinterpret_cast<void **>( &colorTexture ) ) ) ) {
		REN_LOG( 3, TargetSource, "Failed to get swapchain backbuffer!" );
		return false;
	}
	if ( FAILED( device->CreateRenderTargetView( colorTexture, nullptr, &renderTargetView ) ) ) {
		REN_LOG( 3, TargetSource, "Failed to create colorMapView!" );
		return false;
	}
	// the size asked for, which may differ from the back buffer's
	SetViewport( size );
	// The shader view stays null from the release at the top, so GenerateMips does nothing for a
	// back buffer.
	return true;
}

bool DX11_ColorTarget::GenerateMips( ContextRef context ) {
	DX11_DeviceOwner *owner = context.IsValid() ? DX11_DeviceOf( context.Get() ) : nullptr;
	// A missing view, owner or immediate context skips the work without being reported; the result
	// is true either way.
	if ( colorView != nullptr && owner != nullptr && owner->GetImmediateContext() != nullptr ) {
		owner->GetImmediateContext()->GenerateMips( colorView );
	}
	return true;
}

// ---------------------------------------------------------------------------------------------
// depth targets

DX11_DepthTarget::~DX11_DepthTarget() {
	Release();
}

void DX11_DepthTarget::Release() {
	DX11_Release( depthStencilState );
	DX11_Release( depthView );
	DX11_Release( depthStencilView );
	DX11_Release( depthTexture );
}

bool DX11_DepthTarget::CreateDM( ContextRef context, const DX11_TargetSize &size, ID3D11Texture2D *colourTexture ) {
	Release();
	ID3D11Device *device = DeviceOf( context );
	// the sampling of the colour texture, so that the two bind together
	DXGI_SAMPLE_DESC samples = { 1, 0 };
	if ( colourTexture != nullptr ) {
		D3D11_TEXTURE2D_DESC colour = {};
		colourTexture->GetDesc( &colour );
		samples = colour.SampleDesc;
	}
	// A multisampled texture can only be viewed through the multisample dimensions, so this flag
	// picks the dimension of both views below.
	const bool multisampled = samples.Count > 1;

	D3D11_TEXTURE2D_DESC desc = {};
	desc.Width = size.width;
	desc.Height = size.height;
	desc.MipLevels = 1;
	desc.ArraySize = 1;
	// Typeless storage lets one texture be written as D32_FLOAT through the depth view and read as
	// R32_FLOAT in shaders; a texture created as D32_FLOAT could not have the second view.
	desc.Format = DXGI_FORMAT_R32_TYPELESS;
	desc.SampleDesc = samples;
	desc.Usage = D3D11_USAGE_DEFAULT;
	desc.BindFlags = D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE;
	if ( device == nullptr || FAILED( device->CreateTexture2D( &desc, nullptr, &depthTexture ) ) ) {
		REN_LOG( 3, TargetSource, "Failed to create depth stencil texture!" );
		return false;
	}

	D3D11_DEPTH_STENCIL_VIEW_DESC depthDesc = {};
	depthDesc.Format = DXGI_FORMAT_D32_FLOAT;
	depthDesc.ViewDimension = multisampled ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
	// The multisample dimension has no mip fields, so this value counts only for a single-sampled
	// buffer.
	depthDesc.Texture2D.MipSlice = 0;
	if ( FAILED( device->CreateDepthStencilView( depthTexture, &depthDesc, &depthStencilView ) ) ) {
		REN_LOG( 3, TargetSource, "Failed to create depth stencil view!" );
		return false;
	}

	D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
	view.Format = DXGI_FORMAT_R32_FLOAT;
	view.ViewDimension = multisampled ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D;
	view.Texture2D.MostDetailedMip = 0;
	view.Texture2D.MipLevels = 1;
	if ( FAILED( device->CreateShaderResourceView( depthTexture, &view, &depthView ) ) ) {
		REN_LOG( 3, TargetSource, "Failed to create shader resource view!" );
		REN_LOG( 3, TargetSource, "Failed to create depth stencil shader view!" );
		return false;
	}

	D3D11_DEPTH_STENCIL_DESC state = {};
	state.DepthEnable = TRUE;
	state.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
	// Equal depth passes, so geometry drawn again at the same depth is not rejected.
	state.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
	state.StencilEnable = FALSE;
	state.StencilReadMask = 0xFF;
	state.StencilWriteMask = 0xFF;
	if ( FAILED( device->CreateDepthStencilState( &state, &depthStencilState ) ) ) {
		REN_LOG( 3, TargetSource, "Failed to create depth stencil state!" );
		return false;
	}
	SetViewport( size );
	return true;
}

// ---------------------------------------------------------------------------------------------
// full targets

DX11_FullTarget::~DX11_FullTarget() {
	Release();
}

// Both bases have a Release of their own, so each call has to be qualified. Neither is virtual:
// the release inside CreateCT or CreateDM frees just that class's part, which keeps the new colour
// texture alive while the depth part is rebuilt.
void DX11_FullTarget::Release() {
	DX11_ColorTarget::Release();
	DX11_DepthTarget::Release();
}

bool DX11_FullTarget::Create(
	ContextRef context, const DX11_TargetSize &size, uint32_t mipLevels, uint32_t generatedMipLevels, bool halfFloat, DX11_MipRule rule ) {
	if ( !CreateCT( context, size, mipLevels, generatedMipLevels, halfFloat, rule ) ) {
		return false;
	}
	return CreateDM( std::move( context ), size, GetColorTexture() );
}

bool DX11_FullTarget::Create4SwapChain( ContextRef context, const DX11_TargetSize &size ) {
	if ( !CreateCT4SwapChain( context, size ) ) {
		return false;
	}
	// The back buffer's sample count is set by the swap chain, so the depth texture reads it from
	// the texture instead of assuming one sample.
	return CreateDM( std::move( context ), size, GetColorTexture() );
}

} // namespace REN_NAMESPACE
