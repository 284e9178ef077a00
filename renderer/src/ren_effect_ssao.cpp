#include "ren_effect_ssao.h"

#include <utility>

#include "engine/base/renderersharednames.h"
#include "ren_renderingcontext.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

const char *const EffectSsaoSource = "src\\ren_effect_ssao";

} // namespace

// Every target one level of R16G16B16A16_FLOAT; the occlusion and its x blur at half size.
DX11_Effect_SSAO::DX11_Effect_SSAO() : DX11_Effect( true ) {
	occlusionTarget = AddTarget( { Sizing::HalfScreen, 0, 1, 1, true, &RendererSharedNames::ssaoRenderTexture } );
	occlusionQuad = AddQuad( VString( "SSAO" ) );
	blurXTarget = AddTarget( { Sizing::HalfScreen, 0, 1, 1, true, &RendererSharedNames::ssaoBlurXRenderTexture } );
	blurXQuad = AddQuad( VString( "ssaoBlurX" ) );
	blurYTarget = AddTarget( { Sizing::Screen, 0, 1, 1, true, &RendererSharedNames::ssaoBlurYRenderTexture } );
	blurYQuad = AddQuad( VString( "ssaoBlurY" ) );
	SetInputTarget( blurYTarget );
}

void DX11_Effect_SSAO::BuildRenderTargets() {
	if ( !AllocateTarget( occlusionTarget ) ) {
		REN_LOG( 3, EffectSsaoSource, "Failed to allocate ssao render target." );
	}
	if ( !AllocateTarget( blurXTarget ) ) {
		REN_LOG( 3, EffectSsaoSource, "Failed to allocate blur X render target." );
	}
	if ( !AllocateTarget( blurYTarget ) ) {
		REN_LOG( 3, EffectSsaoSource, "Failed to allocate blur Y render target." );
	}
}

// Both half-size passes are fitted to the occlusion target's size; the last pass to the screen.
void DX11_Effect_SSAO::Apply( ContextRef context, ColorTargetRef colour, DepthTargetRef depth, ClearColour clear ) {
	if ( !context.IsValid() ) {
		return;
	}
	const DX11_QuadSize half = TargetQuadSize( occlusionTarget );
	ScreenPass( *context, occlusionTarget, occlusionQuad, clear, &half );
	ScreenPass( *context, blurXTarget, blurXQuad, clear, &half );
	FinalPass( *context, std::move( colour ), std::move( depth ), blurYQuad, clear );
}

} // namespace REN_NAMESPACE
