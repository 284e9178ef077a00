/*
 * Carries the bookkeeping and drawing steps that concrete post effects share. A derived
 * constructor registers targets and quads and keeps the returned indices for later calls. Init
 * gives the quads their models, AllocateTarget makes the target objects, and ResizeRenderTargets
 * makes their GPU objects at the right size. An Apply is then composed of ScreenPass and
 * FinalPass, which both end in DrawQuad. A target reference can be empty, so the methods that
 * dereference one test it first.
 */
#include "ren_effect.h"

#include <atomic>
#include <cassert>
#include <new>
#include <utility>

#include "engine/base/renderersharednames.h"
#include "ren_objcall.h"
#include "ren_renderingcontext.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

// One count shared by all effects; AllocateTarget uses it up.
std::atomic<uint32_t> allocationFailures{ 0 };

bool TakeAllocationFailure() {
	uint32_t left = allocationFailures.load();
	// A failed exchange reloads left, so the loop tests zero again before each try and the
	// unsigned count cannot wrap below zero.
	while ( left != 0 ) {
		if ( allocationFailures.compare_exchange_weak( left, left - 1 ) ) {
			return true;
		}
	}
	return false;
}

} // namespace

DX11_Effect::DX11_Effect( bool enabledAtFirst ) : enabled( enabledAtFirst ) {
}

DX11_Effect::~DX11_Effect() {
	quads.clear();
	targets.clear();
}

void DX11_Effect::FailNextAllocationsForTest( uint32_t count ) {
	allocationFailures += count;
}

uint32_t DX11_Effect::GetType() const {
	return 0;
}

void DX11_Effect::Init( VStrongRef<VBasicObj> helper ) {
	if ( !helper.IsValid() ) {
		return;
	}
	for ( Quad &quad : quads ) {
		quad.object.AssignCast( helper->CloneTree( 0 ) );
		if ( quad.object.IsValid() ) {
			ApplyObjCall(
				VStrongRef<VBasicObj>( quad.object ), MakeSetMaterialCall( RendererSharedNames::helpersMaterialPack, quad.material ) );
		}
	}
}

void DX11_Effect::BuildRenderTargets() {
}

void DX11_Effect::ReleaseRenderTargets() {
	for ( Target &target : targets ) {
		if ( target.target.IsValid() ) {
			// The arrow matters: this releases what the target holds but keeps the target object,
			// so a later ResizeRenderTargets can call Create on it again.
			target.target->Release();
		}
	}
}

void DX11_Effect::ResizeRenderTargets( ContextRef context, uint32_t width, uint32_t height ) {
	// base holds its own reference, so the context stays alive after the parameter gives up its
	// own.
	const VStrongRef<VRenderingContext> base( context );
	context.Release();
	for ( Target &target : targets ) {
		if ( !target.target.IsValid() ) {
			continue;
		}
		const TargetSpec &spec = target.spec;
		if ( !target.target->Create(
				 base, SizeFor( spec, width, height ), spec.mipLevels, spec.generatedMipLevels, spec.halfFloat, spec.mipRule ) ) {
			// The dot drops the target object itself, unlike in ReleaseRenderTargets;
			// AllocateTarget makes only missing ones, so the empty reference is what lets it try
			// again.
			target.target.Release();
		}
	}
}

ID3D11ShaderResourceView *DX11_Effect::FindTarget( uint32_t, const VString &name, bool *found ) {
	for ( const Target &target : targets ) {
		if ( target.spec.name != nullptr && *target.spec.name == name ) {
			// Set even when the view is null, so a caller can tell an owned name without a picture
			// from an unknown one.
			if ( found != nullptr ) {
				*found = true;
			}
			return target.target.IsValid() ? target.target->GetColorView() : nullptr;
		}
	}
	return nullptr;
}

DX11_Effect::FullTargetRef DX11_Effect::GetInputTarget() {
	return input >= 0 ? targets[size_t( input )].target : FullTargetRef();
}

DX11_Effect::DepthTargetRef DX11_Effect::GetInputDepth() {
	return DepthTargetRef( GetInputTarget() );
}

void DX11_Effect::Apply( ContextRef, ColorTargetRef, DepthTargetRef, ClearColour ) {
}

DX11_Effect::FullTargetRef DX11_Effect::GetTarget( uint32_t index ) const {
	return index < targets.size() ? targets[index].target : FullTargetRef();
}

DX11_Effect::TransformRef DX11_Effect::GetQuad( uint32_t index ) const {
	return index < quads.size() ? quads[index].object : TransformRef();
}

// ---------------------------------------------------------------------------------------------
// the common pattern

uint32_t DX11_Effect::AddTarget( const TargetSpec &spec ) {
	targets.push_back( { spec, FullTargetRef() } );
	// Entries are only appended until the destructor, so an index stays valid for the effect's
	// life.
	return uint32_t( targets.size() - 1 );
}

uint32_t DX11_Effect::AddQuad( const VString &material ) {
	quads.push_back( { material, TransformRef() } );
	return uint32_t( quads.size() - 1 );
}

void DX11_Effect::SetInputTarget( uint32_t index ) {
	assert( index < targets.size() );
	input = int32_t( index );
}

bool DX11_Effect::AllocateTarget( uint32_t index ) {
	assert( index < targets.size() );
	FullTargetRef &target = targets[index].target;
	// An existing target is tested first, so it neither gets replaced nor uses up a requested
	// failure.
	if ( !target.IsValid() && !TakeAllocationFailure() ) {
		target.Reset( new ( std::nothrow ) DX11_FullTarget() );
	}
	return target.IsValid();
}

DX11_QuadSize DX11_Effect::TargetQuadSize( uint32_t index ) const {
	float width = 0.0f;
	float height = 0.0f;
	if ( index < targets.size() && targets[index].target.IsValid() ) {
		const D3D11_VIEWPORT &viewport = targets[index].target->GetViewport();
		width = viewport.Width;
		height = viewport.Height;
	}
	// A missing target or a zero side becomes 1, which keeps the division defined: no target gives
	// 1 x 1 with aspect 1, while 960 x 540 gives about 1.78.
	width = width == 0.0f ? 1.0f : width;
	height = height == 0.0f ? 1.0f : height;
	return { width, height, width / height };
}

DX11_TargetSize DX11_Effect::SizeFor( const TargetSpec &spec, uint32_t width, uint32_t height ) {
	switch ( spec.sizing ) {
	case Sizing::HalfScreen:
		// Halves round down: 1921 gives 960, and 1 or 0 gives 1.
		return { width < 2 ? 1 : width / 2, height < 2 ? 1 : height / 2 };
	case Sizing::Fixed:
		return { spec.side, spec.side };
	case Sizing::Screen:
		break;
	}
	return { width, height };
}

void DX11_Effect::ScreenPass(
	DX11_RenderingContext &context, uint32_t target, uint32_t quad, const ClearColour &clear, const DX11_QuadSize *size ) {
	const FullTargetRef &into = targets[target].target;
	if ( !into.IsValid() ) {
		return;
	}
	// The same target serves as colour and depth.
	context.SetRenderTargets( ColorTargetRef( into ), DepthTargetRef( into ) );
	context.ClearTarget( into, clear.data() );
	DrawQuad( context, quad, size );
}

// The quad covers the whole target, so a colour clear would only show where the quad does not
// draw: in the first frames an effect runs, while its quad's shaders still compile on a worker,
// that left the frame blank. The target keeps its last picture instead.
void DX11_Effect::FinalPass(
	DX11_RenderingContext &context, ColorTargetRef colour, DepthTargetRef depth, uint32_t quad, const ClearColour & ) {
	// depth is copied here because the next line still needs it; only that last use may move it.
	context.SetRenderTargets( std::move( colour ), depth );
	context.ClearDepth( std::move( depth ) );
	DrawQuad( context, quad, nullptr );
}

void DX11_Effect::DrawQuad( DX11_RenderingContext &context, uint32_t quad, const DX11_QuadSize *size ) {
	assert( quad < quads.size() );
	// The quads are drawn through the context's one orthographic camera, so it is fitted again
	// before each draw rather than keeping the previous quad's fit.
	const VStrongRef<VCameraObj> camera = context.GetOrthoCamera();
	const TransformRef &object = quads[quad].object;
	if ( size != nullptr ) {
		context.FitQuad( camera, object, *size );
	} else {
		context.FitScreenQuad( camera, object );
	}
	context.RenderHelperObj( camera, VStrongRef<VBasicObj>( object ) );
}

} // namespace REN_NAMESPACE
