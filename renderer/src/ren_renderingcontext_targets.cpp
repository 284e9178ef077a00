// Render-target binding and clearing of the Direct3D 11 rendering context, the rebuild of its
// screen-sized targets and presentation. A change of the bound pair resets the pipeline and its
// caches and binds the constant buffers, the samplers and the viewport again; binding the same
// pair again does no device work.
#include "ren_renderingcontext.h"
#include "ren_stages.h"

#include <cassert>
#include <utility>

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

const char *const RenderingcontextTargetsSource = "src\\ren_renderingcontext";
const float kZero[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

// Both handles are converted to their DX11_TargetInfo base before the addresses are compared, so
// handles of different static types can be checked against each other. Two empty handles both give
// null and count as the same target.
template <typename T, typename U>
bool SameTarget( const VStrongRef<T> &a, const VStrongRef<U> &b ) {
	const void *left = a.IsValid() ? static_cast<const DX11_TargetInfo *>( a.Get() ) : nullptr;
	const void *right = b.IsValid() ? static_cast<const DX11_TargetInfo *>( b.Get() ) : nullptr;
	return left == right;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// the targets the context holds

DX11_RenderingContext::ColorTargetRef DX11_RenderingContext::GetScreenTarget( ScreenTarget which ) const {
	// The pick slots hold full targets and are converted to colour handles here, so callers can
	// treat every slot alike. The default branch maps a G-buffer value to its array index,
	// Target_GBuffer0 + 2 to index 2. Where asserts are compiled out, a value outside the range
	// gives an empty handle instead of reading past the array.
	switch ( which ) {
	case Target_ColorPick:
		return ColorTargetRef( colorPickTarget );
	case Target_ColorPickSmall:
		return ColorTargetRef( colorPickSmallTarget );
	case Target_NormalMap:
		return normalMapTarget;
	case Target_LightDiffuse:
		return lightDiffuseTarget;
	case Target_LightSpecular:
		return lightSpecularTarget;
	default:
		assert( which >= Target_GBuffer0 && which <= Target_GBuffer3 );
		return which >= Target_GBuffer0 && which <= Target_GBuffer3 ? gBufferTargets[which - Target_GBuffer0] : ColorTargetRef();
	}
}

// Storing an empty handle drops the slot's target, which is how CreateScreenTarget discards a
// failed one. The pick slots need a full target, so the colour handle is cast back to that type.
void DX11_RenderingContext::SetScreenTarget( ScreenTarget which, ColorTargetRef target ) {
	switch ( which ) {
	case Target_ColorPick:
		colorPickTarget.AssignCast( target );
		break;
	case Target_ColorPickSmall:
		colorPickSmallTarget.AssignCast( target );
		break;
	case Target_NormalMap:
		normalMapTarget = std::move( target );
		break;
	case Target_LightDiffuse:
		lightDiffuseTarget = std::move( target );
		break;
	case Target_LightSpecular:
		lightSpecularTarget = std::move( target );
		break;
	default:
		assert( which >= Target_GBuffer0 && which <= Target_GBuffer3 );
		if ( which >= Target_GBuffer0 && which <= Target_GBuffer3 ) {
			gBufferTargets[which - Target_GBuffer0] = std::move( target );
		}
		break;
	}
}

// Makes target objects without textures and keeps the ones already held; CreateScreenTarget gives
// them their textures later.
void DX11_RenderingContext::AllocateScreenTargets() {
	if ( !mainTarget.IsValid() ) {
		mainTarget.Reset( new DX11_FullTarget() );
	}
	for ( uint32_t which = 0; which < ScreenTarget_Count; ++which ) {
		AllocateScreenTarget( ScreenTarget( which ) );
	}
}

bool DX11_RenderingContext::AllocateScreenTarget( ScreenTarget which ) {
	if ( !GetScreenTarget( which ).IsValid() ) {
		// Picking binds and clears a depth buffer of its own, so these two need a full target; the
		// other screen targets are drawn with the depth target that is bound at the time.
		const bool full = which == Target_ColorPick || which == Target_ColorPickSmall;
		SetScreenTarget(
			which, full ? ColorTargetRef( FullTargetRef( new DX11_FullTarget() ) ) : ColorTargetRef( new DX11_ColorTarget() ) );
	}
	return GetScreenTarget( which ).IsValid();
}

// Targets the context does not hold are not made; one whose create fails is dropped until the
// frame allocates it again.
void DX11_RenderingContext::ResizeRenderTargets() {
	const DX11_TargetSize screen = { uint32_t( GetScreenWidth() ), uint32_t( GetScreenHeight() ) };
	// The order matters from here on: release the targets, unbind them, resize the swap chain,
	// then create again. DXGI refuses to resize while references to the back buffers remain.
	if ( mainTarget.IsValid() ) {
		mainTarget->Release();
	}
	for ( FullTargetRef *target : { &colorPickTarget, &colorPickSmallTarget } ) {
		if ( target->IsValid() ) {
			( *target )->Release();
		}
	}
	for ( ColorTargetRef *target : { &normalMapTarget, &gBufferTargets[0], &gBufferTargets[1], &gBufferTargets[2], &gBufferTargets[3],
			  &lightDiffuseTarget, &lightSpecularTarget } ) {
		if ( target->IsValid() ) {
			( *target )->Release();
		}
	}
	if ( effectChain.IsValid() ) {
		effectChain->ReleaseRenderTargets();
	}
	// The pipeline and the two bound handles can still hold the old targets, so both are emptied
	// before ResizeBuffers. An empty pair clears the device state whatever was bound before.
	SetRenderTargets( ColorTargetRef(), DepthTargetRef() );

	if ( swapChain != nullptr ) {
		DXGI_SWAP_CHAIN_DESC desc = {};
		swapChain->GetDesc( &desc );
		// Only the size changes; the buffer count and the format are read from the current
		// description and passed back.
		swapChain->ResizeBuffers( desc.BufferCount, screen.width, screen.height, desc.BufferDesc.Format, 0 );
	}
	const VStrongRef<VRenderingContext> self = SelfContext();
	if ( mainTarget.IsValid() && mainTarget->Create4SwapChain( self, screen ) ) {
		// Bound without depth for now. When the frame then asks for the main colour and depth, the
		// depth handle differs, so that call binds the full pair.
		SetRenderTargets( ColorTargetRef( mainTarget ), DepthTargetRef() );
	}
	for ( uint32_t which = 0; which < ScreenTarget_Count; ++which ) {
		// Empty slots return at once, and a failed create empties its own slot, so the result
		// needs no handling here.
		CreateScreenTarget( ScreenTarget( which ) );
	}
	if ( effectChain.IsValid() ) {
		effectChain->ResizeRenderTargets( VStrongRef<DX11_RenderingContext>( self ), screen.width, screen.height );
	}
}

// The pick targets have fixed sizes (128 x 128 and 1 x 1), the others the screen's; a target
// whose create fails is dropped.
bool DX11_RenderingContext::CreateScreenTarget( ScreenTarget which ) {
	const ColorTargetRef target = GetScreenTarget( which );
	if ( !target.IsValid() ) {
		return false;
	}
	const VStrongRef<VRenderingContext> self = SelfContext();
	bool made = false;
	if ( which == Target_ColorPick || which == Target_ColorPickSmall ) {
		const DX11_TargetSize size = which == Target_ColorPick ? DX11_TargetSize{ 128, 128 } : DX11_TargetSize{ 1, 1 };
		made = FullTargetRef( target )->Create( self, size, 1, 1, false );
	} else {
		made = target->CreateCT( self, { uint32_t( GetScreenWidth() ), uint32_t( GetScreenHeight() ) }, 1, 1, true );
	}
	if ( !made ) {
		// Users test the handle, so an empty slot switches its feature off. Without G-buffer 0,
		// for example, BindGBufferTargets returns false and DrawScene takes the forward passes.
		SetScreenTarget( which, ColorTargetRef() );
	}
	return made;
}

// ---------------------------------------------------------------------------------------------
// binding

void DX11_RenderingContext::BindSamplers() {
	ID3D11DeviceContext *immediate = GetImmediateContext();
	// The index is signed because the loop ends when it drops below zero; an unsigned one would
	// wrap round and never end.
	for ( int32_t slot = kSamplerCount - 1; slot >= 0; --slot ) {
		SetSamplersOn( immediate, kBuildLevel.samplerStages, slot, 1, &samplers[slot] );
	}
}

// Needs a device context, which the callers have checked. It follows a ResetPipeline, which has
// unbound the constant buffers, and the new target may differ in size from the last one.
void DX11_RenderingContext::BindCommonState( const D3D11_VIEWPORT &viewport ) {
	GetImmediateContext()->RSSetViewports( 1, &viewport );
	BindConstantBuffers();
	BindSamplers();
}

// One pair to the output stage with its depth state (stencil reference 1) and the common state;
// the viewport is the colour target's, or the depth target's without one.
void DX11_RenderingContext::BindPair( DX11_ColorTarget *colour, DX11_DepthTarget *depth ) {
	ID3D11DeviceContext *immediate = GetImmediateContext();
	ID3D11RenderTargetView *view = colour != nullptr ? colour->GetRenderTargetView() : nullptr;
	// A depth-only pair, as in the shadow pass, passes one null view. The call also empties the
	// output slots above 0, which takes the additional G-buffer or light targets off again.
	immediate->OMSetRenderTargets( 1, &view, depth != nullptr ? depth->GetDepthStencilView() : nullptr );
	immediate->OMSetDepthStencilState( depth != nullptr ? depth->GetDepthStencilState() : nullptr, 1 );
	if ( colour != nullptr ) {
		BindCommonState( colour->GetViewport() );
	} else if ( depth != nullptr ) {
		BindCommonState( depth->GetViewport() );
	} else {
		BindConstantBuffers();
		BindSamplers();
	}
}

// An empty pair is never skipped as unchanged, so passing one and then the real pair forces a
// complete rebind. DrawScene does this around OnRender, where other code may have altered the
// device state.
void DX11_RenderingContext::SetRenderTargets( ColorTargetRef colour, DepthTargetRef depth ) {
	ID3D11DeviceContext *immediate = GetImmediateContext();
	if ( immediate != nullptr && !colour.IsValid() && !depth.IsValid() ) {
		// ClearState resets the device but not the bound-state members, so ResetPipeline must
		// clear those as well. Otherwise they would still name states the device no longer has.
		ResetPipeline();
		ID3D11RenderTargetView *none = nullptr;
		immediate->OMSetRenderTargets( 1, &none, nullptr );
		immediate->OMSetDepthStencilState( nullptr, 1 );
		ID3D11SamplerState *noSamplers[kSamplerCount] = {};
		SetSamplersOn( immediate, kBuildLevel.samplerStages, 0, kSamplerCount, noSamplers );
		immediate->ClearState();
	} else if ( immediate != nullptr && ( !SameTarget( colour, boundColorTarget ) || !SameTarget( depth, boundDepthTarget ) ) ) {
		// Shader resources come off before the new outputs go on, because Direct3D 11 does not let
		// a texture be read by a shader while it is being written as a target.
		ResetPipeline();
		BindPair( colour.Get(), depth.Get() );
	}
	boundColorTarget = std::move( colour );
	boundDepthTarget = std::move( depth );
}

void DX11_RenderingContext::ResetPipeline() {
	ID3D11DeviceContext *immediate = GetImmediateContext();
	if ( immediate == nullptr ) {
		return;
	}
	immediate->VSSetShader( nullptr, nullptr, 0 );
	immediate->HSSetShader( nullptr, nullptr, 0 );
	immediate->DSSetShader( nullptr, nullptr, 0 );
	immediate->GSSetShader( nullptr, nullptr, 0 );
	immediate->PSSetShader( nullptr, nullptr, 0 );
	UnbindConstantBuffers();
	UnbindShaderResources();
	// A tracked state is reset only when its member says one is set. BindPair does not record its
	// depth state in boundDepthStencilState, so that state can outlast a reset until the next bind
	// replaces it.
	if ( boundBlendState != nullptr ) {
		// A null blend state means the default, without blending, and the full mask lets every
		// sample be written.
		immediate->OMSetBlendState( nullptr, nullptr, 0xFFFFFFFF );
		boundBlendState = nullptr;
	}
	if ( boundDepthStencilState != nullptr ) {
		immediate->OMSetDepthStencilState( nullptr, 0 );
		boundDepthStencilState = nullptr;
	}
	immediate->RSSetState( nullptr );
	immediate->RSSetScissorRects( 0, nullptr );
	// Zero is the value of D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED, so it doubles as the mark for no
	// topology set.
	if ( boundTopology != 0 ) {
		immediate->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED );
		boundTopology = 0;
	}
	UnbindInputLayout();
	SetMeshBuffers( 0, nullptr, 0, nullptr, 0, 0 );
}

// Changes the device outputs but not boundColorTarget or boundDepthTarget, so RestoreBoundTargets
// can return to the scene's pair. It returns false before touching any state when G-buffer 0 or a
// bound depth target is absent.
bool DX11_RenderingContext::BindGBufferTargets() {
	if ( GetImmediateContext() == nullptr || !gBufferTargets[0].IsValid() || !boundDepthTarget.IsValid() ) {
		return false;
	}
	ResetPipeline();
	ID3D11RenderTargetView *views[kGBufferCount] = {};
	for ( uint32_t index = 0; index < kGBufferCount; ++index ) {
		// A missing target leaves a null view in its own slot, so the later targets keep their
		// index and shader output 3 still reaches G-buffer 3.
		views[index] = gBufferTargets[index].IsValid() ? gBufferTargets[index]->GetRenderTargetView() : nullptr;
	}
	GetImmediateContext()->OMSetRenderTargets( kGBufferCount, views, boundDepthTarget->GetDepthStencilView() );
	// Only colour is cleared. The depth buffer is shared with the scene's pair and keeps what
	// earlier stages wrote.
	for ( const ColorTargetRef &target : gBufferTargets ) {
		ClearColor( target, kZero );
	}
	GetImmediateContext()->OMSetDepthStencilState( boundDepthTarget->GetDepthStencilState(), 1 );
	BindCommonState( boundDepthTarget->GetViewport() );
	return true;
}

// Works like BindGBufferTargets, with the bound pair left recorded for the restore. The diffuse
// target is required, while a missing specular one leaves slot 1 empty.
bool DX11_RenderingContext::BindLightAccumulationTargets() {
	if ( GetImmediateContext() == nullptr || !lightDiffuseTarget.IsValid() || !boundDepthTarget.IsValid() ) {
		return false;
	}
	ResetPipeline();
	ID3D11RenderTargetView *views[2] = {
		lightDiffuseTarget->GetRenderTargetView(),
		lightSpecularTarget.IsValid() ? lightSpecularTarget->GetRenderTargetView() : nullptr,
	};
	GetImmediateContext()->OMSetRenderTargets( 2, views, boundDepthTarget->GetDepthStencilView() );
	// Lights are summed into these targets, so they must start at zero: contributions of 0.2 and
	// 0.3 then give 0.5, with nothing left over from the previous frame.
	ClearColor( lightDiffuseTarget, kZero );
	ClearColor( lightSpecularTarget, kZero );
	GetImmediateContext()->OMSetDepthStencilState( boundDepthTarget->GetDepthStencilState(), 1 );
	BindCommonState( boundDepthTarget->GetViewport() );
	return true;
}

void DX11_RenderingContext::RestoreBoundTargets() {
	if ( GetImmediateContext() == nullptr ) {
		return;
	}
	// SetRenderTargets cannot do this job: the recorded pair has not changed, so it would see the
	// same targets and skip the device work.
	ResetPipeline();
	if ( boundColorTarget.IsValid() || boundDepthTarget.IsValid() ) {
		BindPair( boundColorTarget.Get(), boundDepthTarget.Get() );
	} else {
		// The reset has unbound the constant buffers even when no pair is recorded, so they are
		// bound again here.
		BindConstantBuffers();
		BindSamplers();
	}
}

// ---------------------------------------------------------------------------------------------
// clears and presentation

void DX11_RenderingContext::ClearDepth( DepthTargetRef target ) {
	if ( GetImmediateContext() != nullptr && target.IsValid() && target->GetDepthStencilView() != nullptr ) {
		// Depth goes to 1.0, the far end of the range. The flag selects depth alone, so the
		// stencil values stay and the final 0 has no effect.
		GetImmediateContext()->ClearDepthStencilView( target->GetDepthStencilView(), D3D11_CLEAR_DEPTH, 1.0f, 0 );
	}
}

void DX11_RenderingContext::ClearColor( ColorTargetRef target, const float rgba[4] ) {
	// Empty handles and targets without a view are skipped, so callers can pass optional targets
	// such as the specular one unchecked.
	if ( GetImmediateContext() != nullptr && target.IsValid() && target->GetRenderTargetView() != nullptr ) {
		GetImmediateContext()->ClearRenderTargetView( target->GetRenderTargetView(), rgba );
	}
}

void DX11_RenderingContext::ClearTarget( FullTargetRef target, const float rgba[4] ) {
	if ( !target.IsValid() ) {
		return;
	}
	ClearColor( ColorTargetRef( target ), rgba );
	ClearDepth( DepthTargetRef( target ) );
}

// A presentation that fails marks the context lost for good.
bool DX11_RenderingContext::Present() {
	if ( lost || swapChain == nullptr ) {
		return false;
	}
	// Only failure codes count. A success status such as DXGI_STATUS_OCCLUDED, returned for a
	// hidden window, does not mark the context lost.
	if ( FAILED( swapChain->Present( syncInterval, 0 ) ) ) {
		REN_LOG( 3, RenderingcontextTargetsSource, "Failed to present the frame!" );
		// RenderFrame tests this flag first and returns, so no later frame is drawn.
		lost = true;
		return false;
	}
	return true;
}

} // namespace REN_NAMESPACE
