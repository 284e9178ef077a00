#pragma once
// A vertex layout: one mesh's stream set tied to one material's shaders, as a world resource
// keyed by the layout key the renderer computes. The world's layout registry holds it weakly;
// the layout caches of the meshes and materials it was made for (VLayoutObjReference) own it,
// so it dies once both dropped it, and its GPU objects go with it.
#include <atomic>
#include <cstdint>

#include "engine/render/vrenderinginterface.h"
#include "engine/resource/vshadergroupobj.h"
#include "engine/world/vworld_object.h"

namespace VGE {

class VWorld;

class VLayoutObj : public VRenderingInterface<VLayoutObj> {
public:
	VLayoutObj( VWeakRef<VWorld> world, uint64_t key ); // with an empty shader group of its own
	~VLayoutObj() override;								// drops the GPU objects first

	uint64_t GetLayoutKey() const { return layoutKey; }
	VStrongRef<VShaderGroupObj> GetShaderGroup() const { return shaderGroup; } // the renderer's generated shaders

	// clang-format off
	// Composing the generated shaders, once per layout. Whoever draws the layout first while it
	// is neither composed nor queued claims it and queues the work; a work that could not run
	// (its material gone before it started) gives the claim back, so the next draw queues again.
	bool					ClaimShaderComposition();             // true for the one caller that must queue it
	void					ReturnShaderComposition();            // queued work that did nothing: unclaimed again
	void					FinishShaderComposition();            // composed (or never composable): no more claims
	bool					IsShaderCompositionFinished() const;

private:
	enum : uint32_t { Composition_None, Composition_Queued, Composition_Finished };

	uint64_t				layoutKey;
	VStrongRef<VShaderGroupObj> shaderGroup;
	std::atomic<uint32_t>	composition{ Composition_None };
};
// clang-format on

// A layout reads nothing: a request never waits for a load.
template <>
struct VWorld_ObjectFileLoader<VLayoutObj> {
	static bool Load( VStrongRef<VLayoutObj> ) { return true; }
};

} // namespace VGE
