/*
 * Routes a frame through a list of post effects: each one taking part draws into the input of the
 * next, the last into the main target. UpdateFromCamera comes first, then PrepareEffects, the
 * scene and ApplyEffects. Prepare, apply and name lookup all choose effects through
 * FirstTakingPart, so the enabled flags and input targets must not change in between, or the scene
 * would lie in a target that no effect reads. The two weak references track which image is
 * currently being read.
 */
#include "ren_effectchain.h"

#include <utility>

#include "engine/base/renderersharednames.h"
#include "ren_renderingcontext.h"

namespace REN_NAMESPACE {

using namespace VGE;

DX11_EffectChain::~DX11_EffectChain() {
	effects.Clear();
	lastColorTarget.Release();
	lastDepthTarget.Release();
}

void DX11_EffectChain::AddEffect( EffectRef effect ) {
	// Empty references are dropped here, which is why the loops below use node->value without a
	// check.
	if ( effect.IsValid() ) {
		effects.PushBack( std::move( effect ) );
	}
}

void DX11_EffectChain::InitEffects( VStrongRef<VBasicObj> helper ) {
	for ( Node *node = effects.GetFirst(); node != nullptr; node = node->next ) {
		node->value->Init( helper );
	}
}

// The three effects with a getter on the camera read their bit through it, the screenshot and the
// debug view theirs from the word read first.
void DX11_EffectChain::UpdateFromCamera( VStrongRef<VCameraObj> camera ) {
	// Without a camera the effects keep the enabled flags they had.
	if ( !camera.IsValid() ) {
		return;
	}
	const uint32_t flags = camera->GetCameraFlags();
	for ( Node *node = effects.GetFirst(); node != nullptr; node = node->next ) {
		DX11_Effect &effect = *node->value;
		switch ( effect.GetType() ) {
		case 1:
			effect.SetEnabled( camera->IsSSAO() );
			break;
		case 2:
			effect.SetEnabled( camera->IsDOF() );
			break;
		case 3:
			effect.SetEnabled( camera->IsHDR() );
			break;
		case 4:
			effect.SetEnabled( ( flags & kScreenshotFlag ) != 0 );
			break;
		case 5:
			effect.SetEnabled( ( flags & kDebugFlag ) != 0 );
			break;
		default:
			break;
		}
	}
	// Cleared after the loop, since the effect has taken its bit by then. It stays enabled for
	// this frame, and the next update switches it off unless a new request has come in.
	camera->ClearCameraFlags( kScreenshotFlag );
}

bool DX11_EffectChain::TakesPart( const EffectRef &effect ) {
	return effect->IsEnabled() && effect->GetInputTarget().IsValid();
}

// The search includes the given node, so passing effect->next continues after an effect. With A
// on, B off and C on, starting at A->next returns C; past the end it returns null.
const DX11_EffectChain::Node *DX11_EffectChain::FirstTakingPart( const Node *from ) const {
	while ( from != nullptr && !TakesPart( from->value ) ) {
		from = from->next;
	}
	return from;
}

void DX11_EffectChain::PrepareEffects( ContextRef context, ColorTargetRef colour, DepthTargetRef depth, ClearColour clear ) {
	ColorTargetRef sceneColour = colour;
	DepthTargetRef sceneDepth = depth;
	if ( const Node *first = FirstTakingPart( effects.GetFirst() ); first != nullptr ) {
		sceneColour = ColorTargetRef( first->value->GetInputTarget() );
		sceneDepth = first->value->GetInputDepth();
	}
	// Only a target other than the main one is recorded. When the scene goes straight into the
	// main target, the "last" names resolve to a null view. Colour and depth are decided
	// separately.
	if ( sceneColour == colour ) {
		lastColorTarget.Release();
	} else {
		lastColorTarget = VWeakRef<DX11_ColorTarget>( sceneColour );
	}
	if ( sceneDepth == depth ) {
		lastDepthTarget.Release();
	} else {
		lastDepthTarget = VWeakRef<DX11_DepthTarget>( sceneDepth );
	}
	if ( !context.IsValid() ) {
		return;
	}
	context->SetRenderTargets( sceneColour, sceneDepth );
	context->ClearColor( sceneColour, clear.data() );
	context->ClearDepth( sceneDepth );
}

void DX11_EffectChain::ApplyEffects( ContextRef context, ColorTargetRef colour, DepthTargetRef depth, ClearColour clear ) {
	const Node *effect = FirstTakingPart( effects.GetFirst() );
	// With no effect taking part the scene is already in the main target, so binding it again for
	// later draws is all that is left.
	if ( effect == nullptr ) {
		if ( context.IsValid() ) {
			context->SetRenderTargets( std::move( colour ), std::move( depth ) );
		}
		return;
	}
	while ( effect != nullptr ) {
		// The successor is needed before the effect runs, because its input is the output. With
		// SSAO and HDR on and DOF off between them, SSAO draws into HDR's input and HDR into
		// colour and depth.
		const Node *next = FirstTakingPart( effect->next );
		if ( next != nullptr ) {
			const ColorTargetRef nextColour( next->value->GetInputTarget() );
			const DepthTargetRef nextDepth = next->value->GetInputDepth();
			effect->value->Apply( context, nextColour, nextDepth, clear );
			// Updated only after Apply: while an effect draws, the references must still name the
			// image it reads, set by PrepareEffects or the previous turn. Moving this up would
			// offer the effect its own output as a texture.
			lastColorTarget = VWeakRef<DX11_ColorTarget>( nextColour );
			lastDepthTarget = VWeakRef<DX11_DepthTarget>( nextDepth );
		} else {
			effect->value->Apply( context, colour, depth, clear );
			lastColorTarget.Release();
			lastDepthTarget.Release();
		}
		effect = next;
	}
}

// The four chain names are tested before the effects are asked, so an effect's target of the same
// name would be hidden. A chain name counts as found even when it has no image now: found is true
// and the view null.
ID3D11ShaderResourceView *DX11_EffectChain::FindEffectTarget( uint32_t pass, const VString &name, bool *found ) {
	bool known = true;
	ID3D11ShaderResourceView *view = nullptr;
	const Node *first = FirstTakingPart( effects.GetFirst() );
	if ( name == RendererSharedNames::colorRenderTexture ) {
		const DX11_Effect::FullTargetRef input = first != nullptr ? first->value->GetInputTarget() : DX11_Effect::FullTargetRef();
		view = input.IsValid() ? input->GetColorView() : nullptr;
	} else if ( name == RendererSharedNames::depthRenderTexture ) {
		const DepthTargetRef input = first != nullptr ? first->value->GetInputDepth() : DepthTargetRef();
		view = input.IsValid() ? input->GetDepthView() : nullptr;
	} else if ( name == RendererSharedNames::lastColorRenderTexture ) {
		const ColorTargetRef last = lastColorTarget.Lock();
		view = last.IsValid() ? last->GetColorView() : nullptr;
	} else if ( name == RendererSharedNames::lastDepthRenderTexture ) {
		const DepthTargetRef last = lastDepthTarget.Lock();
		view = last.IsValid() ? last->GetDepthView() : nullptr;
	} else {
		known = false;
		// Disabled effects are asked too, and the first in list order that knows the name wins.
		for ( Node *node = effects.GetFirst(); node != nullptr && !known; node = node->next ) {
			view = node->value->FindTarget( pass, name, &known );
		}
		if ( !known ) {
			view = nullptr;
		}
	}
	if ( found != nullptr ) {
		*found = known;
	}
	return view;
}

// Disabled effects allocate as well, so a camera flag can switch one on without building targets
// in the middle of a frame.
void DX11_EffectChain::BuildRenderTargets() {
	for ( Node *node = effects.GetFirst(); node != nullptr; node = node->next ) {
		node->value->BuildRenderTargets();
	}
}

void DX11_EffectChain::ReleaseRenderTargets() {
	for ( Node *node = effects.GetFirst(); node != nullptr; node = node->next ) {
		node->value->ReleaseRenderTargets();
	}
}

void DX11_EffectChain::ResizeRenderTargets( ContextRef context, uint32_t width, uint32_t height ) {
	for ( Node *node = effects.GetFirst(); node != nullptr; node = node->next ) {
		node->value->ResizeRenderTargets( context, width, height );
	}
}

DX11_EffectChain::EffectRef DX11_EffectChain::FindEffect( uint32_t type ) const {
	for ( Node *node = effects.GetFirst(); node != nullptr; node = node->next ) {
		if ( node->value->GetType() == type ) {
			return node->value;
		}
	}
	return EffectRef();
}

} // namespace REN_NAMESPACE
