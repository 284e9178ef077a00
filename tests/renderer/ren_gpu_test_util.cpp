#include "ren_gpu_test_util.h"

#include <d3dcompiler.h>

#include "ren_renderingcontext.h"

namespace VGE::RenderGpuTest {

VStrongRef<VRenderingObj> DeviceContext::CreateRenderingObj( uint32_t kind, VGeneralObj *resource ) {
	return DX11_RenderingContext::NewRenderingObj( kind, resource );
}

std::vector<uint8_t> ReadTextureLevel( ID3D11Device *device, ID3D11DeviceContext *immediate, ID3D11Texture2D *texture,
									   uint32_t level, uint32_t rowBytes, uint32_t rows ) {
	D3D11_TEXTURE2D_DESC desc;
	texture->GetDesc( &desc );
	desc.Usage = D3D11_USAGE_STAGING;
	desc.BindFlags = 0;
	desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
	desc.MiscFlags = 0;
	ID3D11Texture2D *staging = nullptr;
	EXPECT_EQ( device->CreateTexture2D( &desc, nullptr, &staging ), S_OK ) << d3dgl::LastErrorMessage();
	std::vector<uint8_t> out;
	if ( staging == nullptr ) {
		return out;
	}
	immediate->CopyResource( staging, texture );
	D3D11_MAPPED_SUBRESOURCE mapped = {};
	if ( immediate->Map( staging, level, D3D11_MAP_READ, 0, &mapped ) == S_OK ) {
		out.resize( size_t( rowBytes ) * rows );
		for ( uint32_t y = 0; y < rows; ++y ) {
			std::memcpy( &out[size_t( y ) * rowBytes], static_cast<uint8_t *>( mapped.pData ) + size_t( y ) * mapped.RowPitch, rowBytes );
		}
		immediate->Unmap( staging, level );
	}
	staging->Release();
	return out;
}

std::vector<uint8_t> CompileShader( const char *hlsl, const char *profile ) {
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
