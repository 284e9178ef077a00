#pragma once
// The post-effect chain of a rendering context: its effects in the order they were added. Each
// frame the camera's flags switch them on or off, the scene is drawn into the input target of
// the first enabled effect (or the main target when none is), and after the scene every enabled
// effect draws from its input into the next enabled effect's input, the last one into the main
// target. Materials reach the chain's images by name: the scene image, its depth, and the image
// the effect being applied reads.
//
// An enabled effect whose input target could not be allocated sits the frame out as if it were
// disabled: drawing the scene or an effect into no target would reset the pipeline and show
// nothing. Everything runs on the main thread.
#include <cstdint>

#include <d3d11.h>

#include "engine/scene/vcameraobj.h"
#include "ren_build.h"
#include "ren_effect.h"
#include "vcore/containers/vlist.h"
#include "vcore/refs/vmemoryallocator.h"
#include "vcore/refs/vtracker.h"
#include "vcore/refs/vweakref.h"

namespace REN_NAMESPACE {

class DX11_EffectChain : public VGE::VTracker<DX11_EffectChain>, public VGE::VMemoryAllocator {
public:
	using EffectRef = VGE::VStrongRef<DX11_Effect>;
	using ContextRef = DX11_Effect::ContextRef;
	using ColorTargetRef = DX11_Effect::ColorTargetRef;
	using DepthTargetRef = DX11_Effect::DepthTargetRef;
	using ClearColour = DX11_Effect::ClearColour;

	// camera flags of the effects that have no getter on the camera
	static constexpr uint32_t kScreenshotFlag = VGE::VCameraObj::Screenshot; // one frame per request; the chain clears it
	static constexpr uint32_t kDebugFlag = VGE::VCameraObj::DebugView;

	DX11_EffectChain() = default;
	~DX11_EffectChain();

	// clang-format off
	void					AddEffect( EffectRef effect );       // at the end of the list
	void					InitEffects( VGE::VStrongRef<VGE::VBasicObj> helper ); // every effect's Init, in order
	// Every effect's enabled flag from the camera's flags; clears the screenshot request.
	void					UpdateFromCamera( VGE::VStrongRef<VGE::VCameraObj> camera );
	// Binds and clears the target the scene is drawn into; colour and depth are the main target.
	void					PrepareEffects( ContextRef context, ColorTargetRef colour, DepthTargetRef depth, ClearColour clear );
	// Runs the enabled effects, the last one into colour and depth; only binds them when none is.
	void					ApplyEffects( ContextRef context, ColorTargetRef colour, DepthTargetRef depth, ClearColour clear );
	// The view of a chain image or of an effect's own target by name, found set; found false and
	// null for a name nobody here knows.
	ID3D11ShaderResourceView *FindEffectTarget( uint32_t pass, const VGE::VString &name, bool *found );

	// the effects' shared steps, called by the context in list order
	void					BuildRenderTargets();
	void					ReleaseRenderTargets();
	void					ResizeRenderTargets( ContextRef context, uint32_t width, uint32_t height );
	// clang-format on

	const VGE::VList<EffectRef> &GetEffects() const { return effects; }
	EffectRef FindEffect( uint32_t type ) const; // the first of that type; empty when none
	ColorTargetRef GetLastColorTarget() const { return lastColorTarget.Lock(); }
	DepthTargetRef GetLastDepthTarget() const { return lastDepthTarget.Lock(); }

	// clang-format off
private:
	using Node = VGE::VList<EffectRef>::Node;
	static bool				TakesPart( const EffectRef &effect ); // enabled, with an input target
	const Node *			FirstTakingPart( const Node *from ) const;

	VGE::VWeakRef<DX11_ColorTarget> lastColorTarget;
	VGE::VWeakRef<DX11_DepthTarget> lastDepthTarget;
	VGE::VList<EffectRef>	effects;
};
// clang-format on

} // namespace REN_NAMESPACE
