#include "ren_gpu_test_util.h"

#include <d3dcompiler.h>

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

std::vector<uint8_t> Compile( const char *hlsl, const char *profile ) {
	ID3DBlob *code = nullptr, *errors = nullptr;
	const HRESULT hr = D3DCompile( hlsl, std::strlen( hlsl ), "test", nullptr, nullptr, "main", profile, 0, 0, &code, &errors );
	EXPECT_EQ( hr, S_OK ) << ( errors != nullptr ? static_cast<const char *>( errors->GetBufferPointer() ) : "" );
	std::vector<uint8_t> out;
	if ( code != nullptr ) {
		const uint8_t *bytes = static_cast<const uint8_t *>( code->GetBufferPointer() );
		out.assign( bytes, bytes + code->GetBufferSize() );
		code->Release();
	}
	if ( errors != nullptr ) {
		errors->Release();
	}
	return out;
}

} // namespace VGE::RenderGpuTest
