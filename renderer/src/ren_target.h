#pragma once
// The render targets of a Direct3D 11 rendering context and its post effects. A colour target
// is a 2D texture that is drawn into and then sampled; a depth target a depth buffer that can
// also be sampled, with the depth-stencil state that binding it sets; a full target a colour and
// a depth target of one size that share one viewport. A target object is allocated empty, gets
// its GPU objects from a create operation (which first releases what it held, so a create is
// also a resize) and gives them up in its release operation and its destructor.
//
// The creates reach the device through the rendering context they are given; a context without
// a device makes them fail at their first step.
#include <cstdint>

#include <d3d11.h>

#include "engine/render/vrenderingcontext.h"
#include "ren_build.h"
#include "vcore/containers/vgeneralobj.h"

namespace REN_NAMESPACE {

// clang-format off
struct DX11_TargetSize {
	uint32_t				width = 0;
	uint32_t				height = 0;
};

// The number of mip levels a target of this size can have: 0 for an empty size, else one level
// and one more for every halving of both sides that keeps both even and non-zero.
uint32_t					DX11_TargetMipCount( uint32_t width, uint32_t height );
// Every level the device allows: sides halved and rounded down until both are 1 (0 when empty).
uint32_t					DX11_TargetChainLength( uint32_t width, uint32_t height );
// clang-format on

// Which of the two counts caps a colour target's levels. Exact halvings keep each level's texels
// on whole 2 x 2 blocks of the one above; a blur that only reads reduced copies needs its levels
// at every size (under a window manager most views have an odd side).
enum class DX11_MipRule : uint8_t {
	EvenHalvings, // DX11_TargetMipCount
	AnySize		  // DX11_TargetChainLength
};

// The viewport a target is bound with; all zero until a create succeeds.
class DX11_TargetInfo : public virtual VGE::VGeneralObj {
public:
	using ContextRef = VGE::VStrongRef<VGE::VRenderingContext>;

	const D3D11_VIEWPORT &GetViewport() const { return viewport; }

	// clang-format off
protected:
	void					SetViewport( DX11_TargetSize size );  // {0, 0, width, height, 0, 1}

	D3D11_VIEWPORT			viewport = {};
};

class DX11_ColorTarget : public virtual DX11_TargetInfo {
public:
							DX11_ColorTarget() = default;
							~DX11_ColorTarget() override;

	// mipLevels levels (clipped to what the size allows under rule) of which drawing fills the
	// first, or with mipLevels 0 up to generatedMipLevels levels that GenerateMips fills from the first
	bool					CreateCT( ContextRef context, const DX11_TargetSize &size, uint32_t mipLevels,
									  uint32_t generatedMipLevels, bool halfFloat,
									  DX11_MipRule rule = DX11_MipRule::EvenHalvings );
	bool					CreateCT4SwapChain( ContextRef context, const DX11_TargetSize &size ); // the back buffer; no shader view
	void					Release();                           // view, render view, texture
	bool					GenerateMips( ContextRef context );  // true

	// clang-format on
	ID3D11Texture2D *GetColorTexture() const { return colorTexture; }
	ID3D11RenderTargetView *GetRenderTargetView() const { return renderTargetView; }
	ID3D11ShaderResourceView *GetColorView() const { return colorView; }

	// clang-format off
private:
	ID3D11Texture2D *		colorTexture = nullptr;
	ID3D11RenderTargetView *renderTargetView = nullptr;
	ID3D11ShaderResourceView *colorView = nullptr;
};

class DX11_DepthTarget : public virtual DX11_TargetInfo {
public:
							DX11_DepthTarget() = default;
							~DX11_DepthTarget() override;

	// colourTexture, when given, lends its sample count and quality so that the pair binds together
	bool					CreateDM( ContextRef context, const DX11_TargetSize &size, ID3D11Texture2D *colourTexture );
	void					Release();                           // state, view, depth view, texture

	// clang-format on
	ID3D11Texture2D *GetDepthTexture() const { return depthTexture; }
	ID3D11DepthStencilView *GetDepthStencilView() const { return depthStencilView; }
	ID3D11ShaderResourceView *GetDepthView() const { return depthView; }
	ID3D11DepthStencilState *GetDepthStencilState() const { return depthStencilState; }

	// clang-format off
private:
	ID3D11Texture2D *		depthTexture = nullptr;
	ID3D11DepthStencilView *depthStencilView = nullptr;
	ID3D11ShaderResourceView *depthView = nullptr;
	ID3D11DepthStencilState *depthStencilState = nullptr;
};

class DX11_FullTarget : public DX11_ColorTarget, public DX11_DepthTarget {
public:
							DX11_FullTarget() = default;
							~DX11_FullTarget() override;         // colour part, then depth part

	bool					Create( ContextRef context, const DX11_TargetSize &size, uint32_t mipLevels,
									uint32_t generatedMipLevels, bool halfFloat,
									DX11_MipRule rule = DX11_MipRule::EvenHalvings ); // no depth after a failed colour part
	bool					Create4SwapChain( ContextRef context, const DX11_TargetSize &size );
	void					Release();
};
// clang-format on

} // namespace REN_NAMESPACE
