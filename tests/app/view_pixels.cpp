/*
 * Copies the back buffer of a Direct3D 11 view into a plain Picture and counts the pixels in which
 * two such pictures differ.
 */
#include "view_pixels.h"

#include <gtest/gtest.h>

#include <d3d11.h>

#include <cstdlib>
#include <utility>

#include "ren_gpu_test_util.h"
#include "ren_renderingcontext.h"

namespace VGE::AppTest {

Picture ReadBack( VRenderingContext *view ) {
	auto *context = dynamic_cast<Ren_Dx11_FS11::DX11_RenderingContext *>( view );
	if ( context == nullptr ) {
		ADD_FAILURE() << "not a Direct3D 11 view";
		return Picture();
	}
	RenderGpuTest::BackBuffer back =
		RenderGpuTest::ReadBackBuffer( context->GetDevice(), context->GetDeviceContext(), context->GetSwapChain() );
	return Picture{ back.width, back.height, std::move( back.rgba ) };
}

uint64_t Differing( const Picture &a, const Picture &b ) {
	if ( a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size() ) {
		return UINT64_MAX;
	}
	uint64_t count = 0;
	for ( size_t i = 0; i < a.rgba.size(); i += 4 ) {
		for ( size_t c = 0; c < 3; ++c ) {
			// Widening to int lets the difference go negative: 100 against 104 passes, 100 against
			// 105 counts. The fourth byte is not compared, and the break counts a pixel once.
			if ( std::abs( int( a.rgba[i + c] ) - int( b.rgba[i + c] ) ) > 4 ) {
				++count;
				break;
			}
		}
	}
	return count;
}

} // namespace VGE::AppTest
