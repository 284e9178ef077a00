/*
 * Tone maps the scene through a fixed series of screen passes. The constructor registers one
 * target and one quad per step, and the preceding stage draws into the hdr target. Apply first
 * draws the luminance levels from 512 x 512 down to 1 x 1, then the suppress pass, the two
 * half-size blurs and the final quad. The targets carry shared names by which materials find them,
 * so the passes pass no textures along themselves.
 */
#include "ren_effect_hdr.h"

#include <utility>

#include "engine/base/renderersharednames.h"
#include "ren_renderingcontext.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

const char *const EffectHdrSource = "src\\ren_effect_hdr";

// The luminance levels' sizes, from the smallest: level k is fitted to record 6 - k and its
// target is the record's width square.
// clang-format off
const DX11_QuadSize LuminanceSizes[DX11_Effect_Hdr::kLuminanceLevels] = {
	{ 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f },
	{ 16.0f, 16.0f, 1.0f }, { 64.0f, 64.0f, 1.0f }, { 512.0f, 512.0f, 1.0f },
};
// clang-format on

const DX11_QuadSize &LuminanceSize( uint32_t level ) {
	// Reverses the table: level 0 takes record 6 (512), level 1 record 5 (64), level 2 record 4
	// (16), and levels 3 to 6 the records of side 1.
	return LuminanceSizes[DX11_Effect_Hdr::kLuminanceLevels - 1 - level];
}

} // namespace

// The luminance levels one level of R32G32B32A32_FLOAT, the image targets R16G16B16A16_FLOAT.
DX11_Effect_Hdr::DX11_Effect_Hdr() : DX11_Effect( true ) {
	for ( uint32_t level = 0; level < kLuminanceLevels; ++level ) {
		// The spec stores the name's address, not a copy, so the shared string has to outlive the
		// effect.
		luminanceTargets[level] = AddTarget( { Sizing::Fixed, uint32_t( LuminanceSize( level ).width ), 1, 1, false,
			&RendererSharedNames::computeLuminanceTexture[level] } );
		VString material;
		// Gives computeLuminance0 to computeLuminance6, one material per level.
		material.FormatAscii( "computeLuminance%d", int( level ) );
		luminanceQuads[level] = AddQuad( material );
	}
	supressTarget = AddTarget( { Sizing::Screen, 0, 1, 1, true, &RendererSharedNames::supressLDRRenderTexture } );
	supressQuad = AddQuad( VString( "supressLDR" ) );
	blurXTarget = AddTarget( { Sizing::HalfScreen, 0, 1, 1, true, &RendererSharedNames::blurXRenderTexture } );
	blurXQuad = AddQuad( VString( "blurX" ) );
	blurYTarget = AddTarget( { Sizing::HalfScreen, 0, 1, 1, true, &RendererSharedNames::blurYRenderTexture } );
	blurYQuad = AddQuad( VString( "blurY" ) );
	hdrTarget = AddTarget( { Sizing::Screen, 0, 1, 1, true, &RendererSharedNames::hdrRenderTexture } );
	hdrQuad = AddQuad( VString( "hdr" ) );
	SetInputTarget( hdrTarget );
}

void DX11_Effect_Hdr::BuildRenderTargets() {
	for ( const uint32_t target : luminanceTargets ) {
		if ( !AllocateTarget( target ) ) {
			// A failure is logged and the loop goes on; ScreenPass later skips the level whose
			// target is missing.
			REN_LOG( 3, EffectHdrSource, "Failed to allocate luminance Compute render target." );
		}
	}
	if ( !AllocateTarget( supressTarget ) ) {
		REN_LOG( 3, EffectHdrSource, "Failed to allocate supress LDR render target." );
	}
	if ( !AllocateTarget( blurXTarget ) ) {
		REN_LOG( 3, EffectHdrSource, "Failed to allocate blur X render target." );
	}
	if ( !AllocateTarget( blurYTarget ) ) {
		REN_LOG( 3, EffectHdrSource, "Failed to allocate blur Y render target." );
	}
	if ( !AllocateTarget( hdrTarget ) ) {
		REN_LOG( 3, EffectHdrSource, "Failed to allocate hdr render target." );
	}
}

// Each luminance level is cleared just before it is drawn, so level 4 still reads the last
// frame's adapted value in level 6.
void DX11_Effect_Hdr::Apply( ContextRef context, ColorTargetRef colour, DepthTargetRef depth, ClearColour clear ) {
	if ( !context.IsValid() ) {
		return;
	}
	// Ascending order, so a level can read the smaller-numbered ones already drawn this frame.
	for ( uint32_t level = 0; level < kLuminanceLevels; ++level ) {
		ScreenPass( *context, luminanceTargets[level], luminanceQuads[level], clear, &LuminanceSize( level ) );
	}
	ScreenPass( *context, supressTarget, supressQuad, clear, nullptr );
	// Both blur targets use HalfScreen sizing, so one size fits both quads: a 1920 x 1080 screen
	// gives 960 x 540.
	const DX11_QuadSize half = TargetQuadSize( blurXTarget );
	ScreenPass( *context, blurXTarget, blurXQuad, clear, &half );
	ScreenPass( *context, blurYTarget, blurYQuad, clear, &half );
	FinalPass( *context, std::move( colour ), std::move( depth ), hdrQuad, clear );
}

} // namespace REN_NAMESPACE
