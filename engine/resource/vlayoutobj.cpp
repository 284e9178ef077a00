/*
 * Tracks a layout's shader composition in one atomic word, from none to queued to finished,
 * without a lock.
 */
#include "engine/resource/vlayoutobj.h"

#include <new>

namespace VGE {

// Without memory the group stays empty, so users of GetShaderGroup must check it.
VLayoutObj::VLayoutObj( VWeakRef<VWorld> world, uint64_t key )
	: VWorld_Keeper( world ), VRenderingInterface<VLayoutObj>( world, RenderingKind_Layout ), layoutKey( key ),
	  shaderGroup( new ( std::nothrow ) VShaderGroupObj( world ) ) {
}

VLayoutObj::~VLayoutObj() {
	UpdateRenderingObjs();
	shaderGroup.Release();
}

bool VLayoutObj::ClaimShaderComposition() {
	uint32_t expected = Composition_None;
	return composition.compare_exchange_strong( expected, Composition_Queued, std::memory_order_acq_rel );
}

void VLayoutObj::ReturnShaderComposition() {
	// Swaps only from queued, so a finished composition stays finished.
	uint32_t expected = Composition_Queued;
	composition.compare_exchange_strong( expected, Composition_None, std::memory_order_acq_rel );
}

void VLayoutObj::FinishShaderComposition() {
	// Pairs with the acquire load in IsShaderCompositionFinished: whoever reads finished also sees
	// the writes made before this store.
	composition.store( Composition_Finished, std::memory_order_release );
}

bool VLayoutObj::IsShaderCompositionFinished() const {
	return composition.load( std::memory_order_acquire ) == Composition_Finished;
}

} // namespace VGE
