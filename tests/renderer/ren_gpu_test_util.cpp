#include "ren_gpu_test_util.h"

namespace VGE::RenderGpuTest {

VStrongRef<VRenderingObj> DeviceContext::CreateRenderingObj( uint32_t kind, VGeneralObj * ) {
	switch ( kind ) {
	case RenderingKind_Mesh:
		return VStrongRef<VRenderingObj>( new DX11_Mesh() );
	case RenderingKind_Texture:
		return VStrongRef<VRenderingObj>( new DX11_Texture() );
	default:
		return VStrongRef<VRenderingObj>();
	}
}

} // namespace VGE::RenderGpuTest
