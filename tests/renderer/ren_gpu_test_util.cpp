#include "ren_gpu_test_util.h"

namespace VGE::RenderGpuTest {

VStrongRef<VRenderingObj> DeviceContext::CreateRenderingObj( uint32_t kind, VGeneralObj *resource ) {
	switch ( kind ) {
	case RenderingKind_Mesh:
		return VStrongRef<VRenderingObj>( new DX11_Mesh() );
	case RenderingKind_Texture:
		return VStrongRef<VRenderingObj>( new DX11_Texture() );
	case RenderingKind_Shader:
		return DX11_NewShaderStage( resource );
	case RenderingKind_Layout:
		return VStrongRef<VRenderingObj>( new DX11_Layout() );
	default:
		return VStrongRef<VRenderingObj>();
	}
}

} // namespace VGE::RenderGpuTest
