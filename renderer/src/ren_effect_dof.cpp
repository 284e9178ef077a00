#include "ren_effect_dof.h"

#include <utility>

#include "ren_renderingcontext.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

const char *const EffectDofSource = "src\\ren_effect_dof";

} // namespace

// Three generated levels at every screen size: the material blurs by reading the reduced levels
// only, so a chain cut to one level (as the even-halvings rule cuts any odd side) would leave
// the picture sharp. Rounded-down halvings shift a level's texels by under one screen pixel.
DX11_Effect_DepthOfField::DX11_Effect_DepthOfField() : DX11_Effect( true ) {
	inputTarget = AddTarget( { Sizing::Screen, 0, 0, 3, true, nullptr, DX11_MipRule::AnySize } );
	quad = AddQuad( VString( "DepthOfField" ) );
	SetInputTarget( inputTarget );
}

void DX11_Effect_DepthOfField::BuildRenderTargets() {
	if ( !AllocateTarget( inputTarget ) ) {
		REN_LOG( 3, EffectDofSource, "Failed to allocate depth of field render target." );
	}
}

void DX11_Effect_DepthOfField::Apply( ContextRef context, ColorTargetRef colour, DepthTargetRef depth, ClearColour clear ) {
	if ( !context.IsValid() ) {
		return;
	}
	if ( const FullTargetRef input = GetTarget( inputTarget ); input.IsValid() ) {
		input->GenerateMips( VStrongRef<VRenderingContext>( context ) );
	}
	FinalPass( *context, std::move( colour ), std::move( depth ), quad, clear );
}

} // namespace REN_NAMESPACE
