#include "engine/resource/vlayoutobj.h"

#include <new>

namespace VGE {

VLayoutObj::VLayoutObj( VWeakRef<VWorld> world, uint64_t key )
	: VWorld_Keeper( world ),
	  VRenderingInterface<VLayoutObj>( world, RenderingKind_Layout ),
	  layoutKey( key ),
	  shaderGroup( new ( std::nothrow ) VShaderGroupObj( world ) ) {
}

VLayoutObj::~VLayoutObj() {
	UpdateRenderingObjs();
	shaderGroup.Release();
}

} // namespace VGE
