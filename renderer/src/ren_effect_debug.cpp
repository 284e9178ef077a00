#include "ren_effect_debug.h"

#include <utility>

#include "ren_effect_ssao.h"
#include "ren_renderingcontext.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

const char *const EffectDebugSource = "src\\ren_effect_debug";
const float kNothing[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

} // namespace

DX11_Effect_Debug::DX11_Effect_Debug() : DX11_Effect( false ) {
	inputTarget = AddTarget( { Sizing::Screen, 0, 1, 1, true, nullptr } );
	quad = AddQuad( VString( "DebugScreen" ) );
	SetInputTarget( inputTarget );
}

void DX11_Effect_Debug::BuildRenderTargets() {
	if ( !AllocateTarget( inputTarget ) ) {
		REN_LOG( 3, EffectDebugSource, "Failed to allocate debug render target." );
	}
}

void DX11_Effect_Debug::Apply( ContextRef context, ColorTargetRef colour, DepthTargetRef depth, ClearColour clear ) {
	if ( context.IsValid() ) {
		ClearUndrawnImages( *context );
		FinalPass( *context, std::move( colour ), std::move( depth ), quad, clear );
	}
}

// What the material shows of the G-buffer, the light accumulation and the SSAO occlusion holds an
// older frame's picture when this frame did not draw it: cleared, its tile shows empty. The
// shadow map is left alone (clearing 4048 x 4048 depths every frame would cost more than the
// rest of the view): the material tells a frame without a shadow light by b3's identity matrix.
void DX11_Effect_Debug::ClearUndrawnImages( DX11_RenderingContext &context ) {
	using Context = DX11_RenderingContext;
	const uint32_t drawn = context.GetDrawnTargets();
	if ( ( drawn & Context::Drawn_GBuffer ) == 0 ) {
		context.ClearColor( context.GetScreenTarget( Context::Target_GBuffer1 ), kNothing );
		context.ClearColor( context.GetScreenTarget( Context::Target_GBuffer2 ), kNothing );
	}
	if ( ( drawn & Context::Drawn_LightAccumulation ) == 0 ) {
		context.ClearColor( context.GetScreenTarget( Context::Target_LightDiffuse ), kNothing );
		context.ClearColor( context.GetScreenTarget( Context::Target_LightSpecular ), kNothing );
	}
	const VStrongRef<DX11_EffectChain> chain = context.GetEffectChain();
	const VStrongRef<DX11_Effect> ssao = chain.IsValid() ? chain->FindEffect( DX11_Effect_SSAO::kType ) : VStrongRef<DX11_Effect>();
	if ( ssao.IsValid() && !ssao->IsEnabled() ) {
		context.ClearColor( ColorTargetRef( ssao->GetTarget( 0 ) ), kNothing ); // the occlusion
	}
}

} // namespace REN_NAMESPACE
