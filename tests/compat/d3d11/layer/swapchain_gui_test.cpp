// A swap chain on a real X11 window (run under Xvfb): the presented frame is upright on screen,
// and ResizeBuffers gives a back buffer of the new size.
#include "d3d_fixture.h"
#include "d3dgl.h"

#include <memory>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Xlib's macros would collide with test names below.
#undef None
#undef Bool
#undef Status

namespace d3dtest {
namespace {

// Draws through the D3D11 layer into a real X11 window and reads single pixels back with Xlib to
// check what is on screen. Window11 owns a display connection and one mapped window, whose id goes
// to the swap chain as its HWND. One test presents, resizes the buffers, presents again and checks
// that the last device reference is gone. The other destroys the window under a live chain and
// expects an error code from Present. A null display means the window was not made, so both tests
// check it first.
struct Window11 {
	Display *display = nullptr;
	unsigned long window = 0;
	Window11( unsigned w, unsigned h ) {
		// A null name makes Xlib read the DISPLAY variable. A constructor has no result, so
		// failure shows only as a null display.
		display = XOpenDisplay( nullptr );
		if ( !display )
			return;
		window = XCreateSimpleWindow( display, DefaultRootWindow( display ), 0, 0, w, h, 0, 0, 0 );
		// The mask must be set before the window is mapped, or no MapNotify arrives and the loop
		// below waits forever.
		XSelectInput( display, window, StructureNotifyMask );
		XMapWindow( display, window );
		XEvent e;
		do
			XNextEvent( display, &e ); // blocks until the server has mapped the window
		while ( e.type != MapNotify );
	}
	~Window11() {
		if ( !display )
			return;
		// Destroying the window needs the connection, so the connection is closed last.
		XDestroyWindow( display, window );
		XCloseDisplay( display );
	}
	// The window's pixel as 0xRRGGBB.
	unsigned long Pixel( int x, int y ) {
		// Waits until the server has handled this connection's requests; the 0 keeps queued
		// events.
		XSync( display, 0 );
		XImage *image = XGetImage( display, window, x, y, 1, 1, AllPlanes, ZPixmap );
		// A failed read gives a value no real pixel can have, since real ones are masked to 24
		// bits, so the caller's comparison fails.
		if ( !image )
			return 0xFFFFFFFFul;
		unsigned long p = XGetPixel( image, 0, 0 ) & 0xFFFFFFul;
		XDestroyImage( image );
		return p;
	}
};

TEST( D3D11SwapChain, PresentsUprightToAnX11WindowAndResizes ) {
	Window11 win( 64, 48 );
	ASSERT_NE( win.display, nullptr ) << "no X display (run under xvfb-run)";
	const DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc( 64, 48, reinterpret_cast<HWND>( static_cast<uintptr_t>( win.window ) ) );
	const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
	IDXGISwapChain *chain = nullptr;
	ID3D11Device *device = nullptr;
	ID3D11DeviceContext *context = nullptr;
	D3D_FEATURE_LEVEL obtained{};
	ASSERT_EQ( D3D11CreateDeviceAndSwapChain( nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &desc, &chain,
				   &device, &obtained, &context ),
		S_OK )
		<< d3dgl::LastErrorMessage();

	ID3D11Texture2D *back = nullptr;
	ASSERT_EQ( chain->GetBuffer( 0, __uuidof( ID3D11Texture2D ), reinterpret_cast<void **>( &back ) ), S_OK );
	ID3D11RenderTargetView *rtv = nullptr;
	ASSERT_EQ( device->CreateRenderTargetView( back, nullptr, &rtv ), S_OK );
	// Top half red, bottom half blue: a triangle pair over the top half on a blue clear.
	const float blue[4] = { 0, 0, 1, 1 };
	context->ClearRenderTargetView( rtv, blue );
	const char *vsText = "float4 main(float3 p : VERTEX) : SV_Position { return float4(p, 1); }";
	const char *psText = "float4 main(float4 p : SV_Position) : SV_Target { return float4(1, 0, 0, 1); }";
	ID3DBlob *vsCode = nullptr, *psCode = nullptr;
	// The name "none" is what compiler messages would show in place of a file name.
	ASSERT_EQ( D3DCompile( vsText, strlen( vsText ), "none", nullptr, nullptr, "main", "vs_5_0", 0, 0, &vsCode, nullptr ), S_OK );
	ASSERT_EQ( D3DCompile( psText, strlen( psText ), "none", nullptr, nullptr, "main", "ps_5_0", 0, 0, &psCode, nullptr ), S_OK );
	ID3D11VertexShader *vs = nullptr;
	ID3D11PixelShader *ps = nullptr;
	ASSERT_EQ( device->CreateVertexShader( vsCode->GetBufferPointer(), vsCode->GetBufferSize(), nullptr, &vs ), S_OK );
	ASSERT_EQ( device->CreatePixelShader( psCode->GetBufferPointer(), psCode->GetBufferSize(), nullptr, &ps ), S_OK );
	D3D11_INPUT_ELEMENT_DESC e = { "VERTEX", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0 };
	ID3D11InputLayout *layout = nullptr;
	ASSERT_EQ( device->CreateInputLayout( &e, 1, vsCode->GetBufferPointer(), vsCode->GetBufferSize(), &layout ), S_OK );
	// Two triangles spanning x -1 to 1 and y 0 to 1 in clip space, which is rows 0 to 23 of the
	// 48.
	const float quad[] = { -1, 0, 0, -1, 1, 0, 1, 0, 0, 1, 0, 0, -1, 1, 0, 1, 1, 0 };
	D3D11_BUFFER_DESC bd = { sizeof quad, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0 };
	D3D11_SUBRESOURCE_DATA init = { quad, 0, 0 };
	ID3D11Buffer *vb = nullptr;
	ASSERT_EQ( device->CreateBuffer( &bd, &init, &vb ), S_OK );
	// FrontCounterClockwise is TRUE and the triangles above run clockwise, so they count as back
	// faces; culling has to be off for them to appear.
	D3D11_RASTERIZER_DESC rd = { D3D11_FILL_SOLID, D3D11_CULL_NONE, TRUE, 0, 0, 2.0f, FALSE, FALSE, FALSE, FALSE };
	ID3D11RasterizerState *rs = nullptr;
	ASSERT_EQ( device->CreateRasterizerState( &rd, &rs ), S_OK );
	// Three floats of 4 bytes per vertex.
	const UINT stride = 12, offset = 0;
	context->IASetVertexBuffers( 0, 1, &vb, &stride, &offset );
	context->IASetInputLayout( layout );
	context->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST );
	context->VSSetShader( vs, nullptr, 0 );
	context->PSSetShader( ps, nullptr, 0 );
	context->RSSetState( rs );
	context->OMSetRenderTargets( 1, &rtv, nullptr );
	D3D11_VIEWPORT vp = { 0, 0, 64, 48, 0, 1 };
	context->RSSetViewports( 1, &vp );
	context->Draw( 6, 0 );
	ASSERT_EQ( chain->Present( 1, 0 ), S_OK );
	// Row 5 lies in the red half and row 40 in the blue one; an upside-down image would swap the
	// two colours.
	EXPECT_EQ( win.Pixel( 10, 5 ), 0xFF0000ul );  // top of the window: red
	EXPECT_EQ( win.Pixel( 10, 40 ), 0x0000FFul ); // bottom: blue

	// Resizing: the old buffer and its view are let go first, as the renderer does.
	context->OMSetRenderTargets( 0, nullptr, nullptr );
	// ResizeBuffers needs every outside reference to the back buffer gone, and the view holds one
	// too.
	rtv->Release();
	back->Release();
	// The buffer count and format are read back so that only the size changes.
	DXGI_SWAP_CHAIN_DESC current;
	ASSERT_EQ( chain->GetDesc( &current ), S_OK );
	EXPECT_EQ( chain->ResizeBuffers( current.BufferCount, 100, 30, current.BufferDesc.Format, 0 ), S_OK );
	ASSERT_EQ( chain->GetBuffer( 0, __uuidof( ID3D11Texture2D ), reinterpret_cast<void **>( &back ) ), S_OK );
	D3D11_TEXTURE2D_DESC td;
	back->GetDesc( &td );
	EXPECT_EQ( td.Width, 100u );
	EXPECT_EQ( td.Height, 30u );
	ASSERT_EQ( device->CreateRenderTargetView( back, nullptr, &rtv ), S_OK );
	const float green[4] = { 0, 1, 0, 1 };
	context->ClearRenderTargetView( rtv, green );
	ASSERT_EQ( chain->Present( 0, 0 ), S_OK );
	// The window is still 64 by 48, so this is its middle pixel.
	EXPECT_EQ( win.Pixel( 32, 24 ), 0x00FF00ul ); // the new buffer fills the window

	for ( IUnknown *o : std::initializer_list<IUnknown *>{ rtv, back, vb, rs, layout, vs, ps, vsCode, psCode } )
		o->Release();
	// Drops the references the context's bindings hold, so that the device count can reach zero
	// below.
	context->ClearState();
	context->Release();
	chain->Release();
	EXPECT_EQ( device->Release(), 0u );
}

TEST( D3D11SwapChain, PresentToAWindowThatIsGoneReportsTheDeviceLostAndNeverThrows ) {
	// Held by pointer so that the window can be destroyed in the middle of the test.
	auto win = std::make_unique<Window11>( 32, 32 );
	ASSERT_NE( win->display, nullptr ) << "no X display (run under xvfb-run)";
	const DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc( 32, 32, reinterpret_cast<HWND>( static_cast<uintptr_t>( win->window ) ) );
	const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
	IDXGISwapChain *chain = nullptr;
	ID3D11Device *device = nullptr;
	ASSERT_EQ( D3D11CreateDeviceAndSwapChain(
				   nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &desc, &chain, &device, nullptr, nullptr ),
		S_OK )
		<< d3dgl::LastErrorMessage();
	// A first successful Present shows that the later failure comes from the missing window.
	ASSERT_EQ( chain->Present( 0, 0 ), S_OK );
	win.reset(); // the window and its connection are gone
	// Starting from S_OK, a call that throws before assigning also fails the check on the code.
	HRESULT result = S_OK;
	EXPECT_NO_THROW( result = chain->Present( 0, 0 ) );
	EXPECT_TRUE( result == DXGI_ERROR_DEVICE_REMOVED || result == DXGI_ERROR_DEVICE_RESET ) << std::hex << result;
	chain->Release();
	// Teardown must still free everything after the failed Present.
	EXPECT_EQ( device->Release(), 0u );
}

} // namespace
} // namespace d3dtest
