/*
 * Compiles small shaders, draws with them on the fixture's device and brings the resulting texels
 * back to the CPU for the tests to compare. Both DrawFullTarget and ReadBackBuffer end in
 * ReadTextureLevel, which goes through a staging copy. Failures are recorded as non-fatal test
 * failures, so the functions carry on to their clean-up and hand back empty data; callers must
 * check the size before indexing. Each COM object made here is released here, because the
 * fixture's TearDown expects the device's last reference to be its own.
 */
#include "ren_gpu_test_util.h"

#include <d3dcompiler.h>

#include "ren_renderingcontext.h"

namespace VGE::RenderGpuTest {

VStrongRef<VRenderingObj> DeviceContext::CreateRenderingObj( uint32_t kind, VGeneralObj *resource ) {
	return DX11_NewRenderingObj( kind, resource );
}

std::vector<uint8_t> ReadTextureLevel(
	ID3D11Device *device, ID3D11DeviceContext *immediate, ID3D11Texture2D *texture, uint32_t level, uint32_t rowBytes, uint32_t rows ) {
	D3D11_TEXTURE2D_DESC desc;
	texture->GetDesc( &desc );
	// Size, format and level count stay those of the source, as CopyResource demands; a staging
	// texture may have no bind flags, and only staging usage with read access can be mapped for
	// reading here.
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
	// With no flags, Map waits until the copy has finished. The level serves as the subresource
	// index, which picks the first slice of an array.
	if ( immediate->Map( staging, level, D3D11_MAP_READ, 0, &mapped ) == S_OK ) {
		out.resize( size_t( rowBytes ) * rows );
		for ( uint32_t y = 0; y < rows; ++y ) {
			// The driver may pad its rows: with 12 bytes a row and a pitch of 256, row 2 is read
			// at 512 and written at 24.
			std::memcpy( &out[size_t( y ) * rowBytes], static_cast<uint8_t *>( mapped.pData ) + size_t( y ) * mapped.RowPitch, rowBytes );
		}
		immediate->Unmap( staging, level );
	}
	staging->Release();
	return out;
}

BackBuffer ReadBackBuffer( ID3D11Device *device, ID3D11DeviceContext *immediate, IDXGISwapChain *chain ) {
	BackBuffer picture;
	ID3D11Texture2D *back = nullptr;
	// GetBuffer adds a reference to the back buffer, which the Release below gives back.
	if ( chain == nullptr || chain->GetBuffer( 0, __uuidof( ID3D11Texture2D ), reinterpret_cast<void **>( &back ) ) != S_OK ) {
		ADD_FAILURE() << "no back buffer";
		return picture;
	}
	D3D11_TEXTURE2D_DESC desc{};
	back->GetDesc( &desc );
	picture.width = desc.Width;
	picture.height = desc.Height;
	// Four bytes a pixel are assumed, whatever format the chain's description names.
	picture.rgba = ReadTextureLevel( device, immediate, back, 0, desc.Width * 4, desc.Height );
	back->Release();
	return picture;
}

std::vector<uint8_t> Compile( const char *hlsl, const char *profile ) {
	ID3DBlob *code = nullptr, *errors = nullptr;
	// The error blob can also hold warnings of a successful compile, so it is released
	// independently of the code blob.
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

std::vector<uint8_t> GpuFixture::DrawFullTarget(
	const char *pixelShader, uint32_t width, uint32_t height, float clear, const std::function<void()> &bind ) {
	std::vector<uint8_t> out;
	const std::vector<uint8_t> vsCode = Compile( "float4 main(float3 pos : VERTEX) : SV_Position { return float4(pos, 1.0); }", "vs_5_0" );
	const std::vector<uint8_t> psCode = Compile( pixelShader, "ps_5_0" );
	if ( vsCode.empty() || psCode.empty() ) {
		return out;
	}
	ID3D11VertexShader *vs = nullptr;
	ID3D11PixelShader *ps = nullptr;
	ID3D11InputLayout *layout = nullptr;
	ID3D11Texture2D *target = nullptr;
	ID3D11RenderTargetView *rtv = nullptr;
	ID3D11Buffer *vb = nullptr;
	EXPECT_EQ( device->CreateVertexShader( vsCode.data(), vsCode.size(), nullptr, &vs ), S_OK ) << d3dgl::LastErrorMessage();
	EXPECT_EQ( device->CreatePixelShader( psCode.data(), psCode.size(), nullptr, &ps ), S_OK ) << d3dgl::LastErrorMessage();
	// The semantic must match the vertex shader's input, since the layout is checked against that
	// shader's bytecode.
	const D3D11_INPUT_ELEMENT_DESC element = { "VERTEX", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0 };
	EXPECT_EQ( device->CreateInputLayout( &element, 1, vsCode.data(), vsCode.size(), &layout ), S_OK );
	const D3D11_TEXTURE2D_DESC targetDesc = { width, height, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, { 1, 0 }, D3D11_USAGE_DEFAULT,
		D3D11_BIND_RENDER_TARGET, 0, 0 };
	EXPECT_EQ( device->CreateTexture2D( &targetDesc, nullptr, &target ), S_OK );
	if ( target != nullptr ) {
		EXPECT_EQ( device->CreateRenderTargetView( target, nullptr, &rtv ), S_OK );
	}
	// The corners (-1,-1), (-1,3) and (3,-1) cover the whole clip square, the long edge just
	// touching (1,1), and run clockwise, which is front-facing by default. The three values not
	// listed are zero.
	const float triangle[12] = { -1, -1, 0, -1, 3, 0, 3, -1, 0 }; // padded to the buffer's 48 bytes
	EXPECT_TRUE( context->CreateBuffer( &vb, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, sizeof( triangle ), triangle, true ) );
	// If an object is missing the draw is skipped, but the clean-up below still runs.
	if ( vs != nullptr && ps != nullptr && layout != nullptr && rtv != nullptr && vb != nullptr ) {
		const UINT stride = 12, offset = 0;
		const D3D11_VIEWPORT viewport = { 0, 0, float( width ), float( height ), 0, 1 };
		const float colour[4] = { clear, clear, clear, clear };
		immediate->ClearRenderTargetView( rtv, colour );
		immediate->OMSetRenderTargets( 1, &rtv, nullptr );
		immediate->RSSetViewports( 1, &viewport );
		immediate->IASetInputLayout( layout );
		immediate->IASetVertexBuffers( 0, 1, &vb, &stride, &offset );
		immediate->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST );
		immediate->VSSetShader( vs, nullptr, 0 );
		immediate->PSSetShader( ps, nullptr, 0 );
		// Called last before the draw, so what it binds is not overwritten by the set-up above.
		bind();
		immediate->Draw( 3, 0 );
		// Four 32-bit floats make 16 bytes a texel, so a target 2 wide has 32 byte rows.
		out = ReadLevel( target, 0, width * 16, height );
	}
	// Unbinding drops the context's references, including those to what the callback bound, and
	// keeps this state out of the next draw.
	immediate->ClearState();
	for ( IUnknown *object : std::initializer_list<IUnknown *>{ vb, rtv, target, layout, ps, vs } ) {
		if ( object != nullptr ) {
			object->Release();
		}
	}
	return out;
}

} // namespace VGE::RenderGpuTest
