#include "ren_effect_debug.h"

#include <utility>

#include "ren_renderingcontext.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

const char *const EffectDebugSource = "src\\ren_effect_debug";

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
		context->ClearUndrawnTargets();
		FinalPass( *context, std::move( colour ), std::move( depth ), quad, clear );
	}
}

} // namespace REN_NAMESPACE
