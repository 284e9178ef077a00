#include "view_pixels.h"

#include <gtest/gtest.h>

#include <d3d11.h>

#include <cstdlib>

#include "ren_gpu_test_util.h"
#include "ren_renderingcontext.h"

namespace VGE::AppTest {

Picture ReadBack( VRenderingContext *view ) {
	Picture picture;
	auto *context = dynamic_cast<Ren_Dx11_FS11::DX11_RenderingContext *>( view );
	ID3D11Texture2D *back = nullptr;
	if ( context == nullptr || context->GetSwapChain() == nullptr ||
		 context->GetSwapChain()->GetBuffer( 0, __uuidof( ID3D11Texture2D ), reinterpret_cast<void **>( &back ) ) != S_OK ) {
		ADD_FAILURE() << "no back buffer";
		return picture;
	}
	D3D11_TEXTURE2D_DESC desc{};
	back->GetDesc( &desc );
	picture.width = desc.Width;
	picture.height = desc.Height;
	picture.rgba =
		RenderGpuTest::ReadTextureLevel( context->GetDevice(), context->GetDeviceContext(), back, 0, desc.Width * 4, desc.Height );
	back->Release();
	return picture;
}

uint64_t Differing( const Picture &a, const Picture &b ) {
	if ( a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size() ) {
		return UINT64_MAX;
	}
	uint64_t count = 0;
	for ( size_t i = 0; i < a.rgba.size(); i += 4 ) {
		for ( size_t c = 0; c < 3; ++c ) {
			if ( std::abs( int( a.rgba[i + c] ) - int( b.rgba[i + c] ) ) > 4 ) {
				++count;
				break;
			}
		}
	}
	return count;
}

} // namespace VGE::AppTest
