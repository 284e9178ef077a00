/*
 * Creates a fresh Direct3D 11 device and context for each test, and wraps shader compilation,
 * resource creation, drawing and pixel read-back so that a test body stays short. Shader helpers
 * turn HLSL into bytecode and then into a shader object; the vertex shader's bytecode is also what
 * an input layout is built from. Drawing goes to a bound target, whose pixels come back through a
 * CPU-readable copy. Helpers report failures through non-fatal expectations and still return, so a
 * test may go on with a null object or empty data. Raw interface pointers they return belong to
 * the caller, and teardown checks that the device's last reference is gone.
 */
#include "d3d_fixture.h"

#include <cstring>

#include "d3dgl.h"

namespace d3dtest {

// The position passes through with w = 1, so tests give vertices directly in normalized device
// coordinates.
const char *const kPositionVS = R"(
float4 main(float3 pos : VERTEX) : SV_Position { return float4(pos, 1.0); }
)";

const char *const kColorPS = R"(
cbuffer Color : register(b0) { float4 color; };
float4 main(float4 pos : SV_Position) : SV_Target { return color; }
)";

void D3DTest::SetUp() {
	// Only one level is offered, so creation cannot fall back to a lower one.
	const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
	D3D_FEATURE_LEVEL obtained{};
	HRESULT hr =
		D3D11CreateDevice( nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device, &obtained, &context );
	ASSERT_TRUE( SUCCEEDED( hr ) ) << d3dgl::LastErrorMessage();
	ASSERT_EQ( obtained, level );
}

void D3DTest::TearDown() {
	if ( context ) {
		// The pipeline keeps its own references to bound objects; they must be dropped before the
		// device count is checked.
		context->ClearState();
		context->Release();
	}
	if ( device ) {
		// A count other than zero means something still holds the device, such as an object the
		// test did not release.
		EXPECT_EQ( device->Release(), 0u );
	}
}

std::vector<uint8_t> D3DTest::Compile( const std::string &hlsl, const char *profile ) {
	ID3DBlob *code = nullptr;
	ID3DBlob *errors = nullptr;
	HRESULT hr =
		D3DCompile( hlsl.data(), hlsl.size(), "none", nullptr, nullptr, "main", profile, D3DCOMPILE_ENABLE_STRICTNESS, 0, &code, &errors );
	std::string messages;
	// The error blob can also carry warnings of a successful compile, so it is released whatever
	// the result.
	if ( errors ) {
		messages.assign( static_cast<const char *>( errors->GetBufferPointer() ), errors->GetBufferSize() );
		errors->Release();
	}
	EXPECT_TRUE( SUCCEEDED( hr ) && code ) << profile << ": " << messages;
	std::vector<uint8_t> bytes;
	if ( code ) {
		const auto *p = static_cast<const uint8_t *>( code->GetBufferPointer() );
		bytes.assign( p, p + code->GetBufferSize() );
		code->Release();
	}
	return bytes;
}

ID3D11VertexShader *D3DTest::VS( const std::string &hlsl, std::vector<uint8_t> *codeOut ) {
	std::vector<uint8_t> code = Compile( hlsl, "vs_5_0" );
	ID3D11VertexShader *s = nullptr;
	EXPECT_EQ( device->CreateVertexShader( code.data(), code.size(), nullptr, &s ), S_OK ) << d3dgl::LastErrorMessage();
	if ( codeOut )
		*codeOut = code;
	return s;
}
ID3D11PixelShader *D3DTest::PS( const std::string &hlsl ) {
	std::vector<uint8_t> code = Compile( hlsl, "ps_5_0" );
	ID3D11PixelShader *s = nullptr;
	EXPECT_EQ( device->CreatePixelShader( code.data(), code.size(), nullptr, &s ), S_OK ) << d3dgl::LastErrorMessage();
	return s;
}
ID3D11HullShader *D3DTest::HS( const std::string &hlsl ) {
	std::vector<uint8_t> code = Compile( hlsl, "hs_5_0" );
	ID3D11HullShader *s = nullptr;
	EXPECT_EQ( device->CreateHullShader( code.data(), code.size(), nullptr, &s ), S_OK ) << d3dgl::LastErrorMessage();
	return s;
}
ID3D11DomainShader *D3DTest::DS( const std::string &hlsl ) {
	std::vector<uint8_t> code = Compile( hlsl, "ds_5_0" );
	ID3D11DomainShader *s = nullptr;
	EXPECT_EQ( device->CreateDomainShader( code.data(), code.size(), nullptr, &s ), S_OK ) << d3dgl::LastErrorMessage();
	return s;
}
ID3D11GeometryShader *D3DTest::GS( const std::string &hlsl ) {
	std::vector<uint8_t> code = Compile( hlsl, "gs_5_0" );
	ID3D11GeometryShader *s = nullptr;
	EXPECT_EQ( device->CreateGeometryShader( code.data(), code.size(), nullptr, &s ), S_OK ) << d3dgl::LastErrorMessage();
	return s;
}

// The caller owns the buffer. A dynamic buffer gets CPU write access because creation is refused
// without it; null `data` leaves the contents uninitialized.
ID3D11Buffer *D3DTest::Buffer( UINT bind, const void *data, UINT size, D3D11_USAGE usage ) {
	D3D11_BUFFER_DESC d = { size, usage, bind, usage == D3D11_USAGE_DYNAMIC ? (UINT)D3D11_CPU_ACCESS_WRITE : 0u, 0, 0 };
	D3D11_SUBRESOURCE_DATA init = { data, 0, 0 };
	ID3D11Buffer *b = nullptr;
	EXPECT_EQ( device->CreateBuffer( &d, data ? &init : nullptr, &b ), S_OK ) << d3dgl::LastErrorMessage();
	return b;
}

// The texture has one level, one slice and one sample. The texture and each requested view are
// separate references, which the caller must release.
ID3D11Texture2D *D3DTest::Target( UINT w, UINT h, DXGI_FORMAT format, ID3D11RenderTargetView **rtv, ID3D11ShaderResourceView **srv ) {
	D3D11_TEXTURE2D_DESC d = { w, h, 1, 1, format, { 1, 0 }, D3D11_USAGE_DEFAULT,
		D3D11_BIND_RENDER_TARGET | ( srv ? (UINT)D3D11_BIND_SHADER_RESOURCE : 0u ), 0, 0 };
	ID3D11Texture2D *t = nullptr;
	EXPECT_EQ( device->CreateTexture2D( &d, nullptr, &t ), S_OK ) << d3dgl::LastErrorMessage();
	if ( t && rtv ) {
		EXPECT_EQ( device->CreateRenderTargetView( t, nullptr, rtv ), S_OK );
	}
	if ( t && srv ) {
		EXPECT_EQ( device->CreateShaderResourceView( t, nullptr, srv ), S_OK );
	}
	return t;
}

std::vector<uint8_t> D3DTest::ReadBytes( ID3D11Texture2D *texture, UINT *rowPitch, UINT level ) {
	D3D11_TEXTURE2D_DESC d;
	texture->GetDesc( &d );
	// The copy keeps the size, level count and format, as CopyResource needs matching resources.
	// Bind flags must go because staging memory cannot be bound, and misc flags because mip
	// generation needs a render-target bind.
	d.Usage = D3D11_USAGE_STAGING;
	d.BindFlags = 0;
	d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
	d.MiscFlags = 0;
	Com<ID3D11Texture2D> staging;
	EXPECT_EQ( device->CreateTexture2D( &d, nullptr, &staging ), S_OK ) << d3dgl::LastErrorMessage();
	if ( !staging )
		return {};
	context->CopyResource( staging, texture );
	D3D11_MAPPED_SUBRESOURCE m = {};
	EXPECT_EQ( context->Map( staging, level, D3D11_MAP_READ, 0, &m ), S_OK );
	if ( !m.pData )
		return {};
	// Each level halves the size but never goes below one texel: 8 x 2 at level 2 gives 2 x 1.
	const UINT w = std::max( 1u, d.Width >> level ), h = std::max( 1u, d.Height >> level );
	// Formats not listed below are read as 4 bytes per texel, so one with another texel size needs
	// its own case.
	UINT bpp = 4;
	switch ( d.Format ) {
	case DXGI_FORMAT_R32G32B32A32_FLOAT:
	case DXGI_FORMAT_R32G32B32A32_UINT:
		bpp = 16;
		break;
	case DXGI_FORMAT_R16G16B16A16_FLOAT:
	case DXGI_FORMAT_R16G16B16A16_UNORM:
	case DXGI_FORMAT_R16G16B16A16_SNORM:
	case DXGI_FORMAT_R32G32_FLOAT:
		bpp = 8;
		break;
	case DXGI_FORMAT_R8G8_UNORM:
	case DXGI_FORMAT_R16_FLOAT:
		bpp = 2;
		break;
	case DXGI_FORMAT_R8_UNORM:
		bpp = 1;
		break;
	default:
		break;
	}
	std::vector<uint8_t> out( static_cast<size_t>( w ) * h * bpp );
	// Mapped rows may be padded: with a width of 4, 4 bytes per texel and a pitch of 256, row 1 is
	// read from byte 256 and written at byte 16.
	for ( UINT y = 0; y < h; ++y )
		std::memcpy( &out[y * w * bpp], static_cast<uint8_t *>( m.pData ) + y * m.RowPitch, w * bpp );
	if ( rowPitch )
		*rowPitch = m.RowPitch;
	context->Unmap( staging, level );
	return out;
}

// Reinterprets level 0 as four floats per texel, so the texture must be R32G32B32A32_FLOAT. Texel
// (x, y) is at index y * width + x: in a 4 x 4 texture, index 5 is (1, 1).
std::vector<Rgba> D3DTest::ReadFloat4( ID3D11Texture2D *texture ) {
	std::vector<uint8_t> bytes = ReadBytes( texture );
	std::vector<Rgba> out( bytes.size() / sizeof( Rgba ) );
	std::memcpy( out.data(), bytes.data(), out.size() * sizeof( Rgba ) );
	return out;
}

void D3DTest::BindTargets( UINT count, ID3D11RenderTargetView *const *rtvs, ID3D11DepthStencilView *dsv, UINT w, UINT h ) {
	context->OMSetRenderTargets( count, rtvs, dsv );
	D3D11_VIEWPORT vp = { 0, 0, static_cast<float>( w ), static_cast<float>( h ), 0, 1 };
	context->RSSetViewports( 1, &vp );
}

ID3D11InputLayout *D3DTest::PositionLayout( const std::vector<uint8_t> &vsCode ) {
	// The semantic name must match the input of the vertex shader, against whose bytecode the
	// layout is checked.
	D3D11_INPUT_ELEMENT_DESC e = { "VERTEX", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0 };
	ID3D11InputLayout *layout = nullptr;
	EXPECT_EQ( device->CreateInputLayout( &e, 1, vsCode.data(), vsCode.size(), &layout ), S_OK ) << d3dgl::LastErrorMessage();
	return layout;
}

void D3DTest::DrawPositions( const std::vector<float> &xyz ) {
	// Nine floats make a 36-byte buffer and three vertices of 12 bytes. The local reference ends
	// with this method, while the buffer stays bound in slot 0 through the pipeline's own
	// reference.
	Com<ID3D11Buffer> vb( Buffer( D3D11_BIND_VERTEX_BUFFER, xyz.data(), static_cast<UINT>( xyz.size() * 4 ) ) );
	const UINT stride = 12, offset = 0;
	context->IASetVertexBuffers( 0, 1, vb.addr(), &stride, &offset );
	context->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST );
	context->Draw( static_cast<UINT>( xyz.size() / 3 ), 0 );
}

void ColorDrawTest::SetUp() {
	D3DTest::SetUp();
	// A fatal assertion only leaves the base method, so this check keeps the code below from using
	// a null device.
	if ( HasFatalFailure() )
		return;
	vs_ = VS( kPositionVS, &vsCode_ );
	ps_ = PS( kColorPS );
	layout_ = PositionLayout( vsCode_ );
	context->IASetInputLayout( layout_ );
	context->VSSetShader( vs_, nullptr, 0 );
	context->PSSetShader( ps_, nullptr, 0 );
	SetColor( 1, 0, 0, 1 );
}

void ColorDrawTest::TearDown() {
	// These references must go before the base teardown, which expects the device count to reach
	// zero. Members are null when setup stopped early.
	for ( IUnknown *o : std::initializer_list<IUnknown *>{ vs_, ps_, layout_, colorCb_ } )
		if ( o )
			o->Release();
	D3DTest::TearDown();
}

void ColorDrawTest::SetColor( float r, float g, float b, float a ) {
	// Each colour gets a new buffer instead of an update; the old one stays alive in the pipeline
	// until the new one replaces it in slot 0.
	if ( colorCb_ )
		colorCb_->Release();
	const float c[4] = { r, g, b, a };
	colorCb_ = Buffer( D3D11_BIND_CONSTANT_BUFFER, c, 16 );
	context->PSSetConstantBuffers( 0, 1, &colorCb_ );
}

// Creates the state without binding it; the caller binds and releases it. Depth bias, scissor
// test, multisampling and line antialiasing are off.
ID3D11RasterizerState *ColorDrawTest::Rasterizer( D3D11_CULL_MODE cull, BOOL frontCcw, BOOL depthClip, D3D11_FILL_MODE fill ) {
	D3D11_RASTERIZER_DESC d = { fill, cull, frontCcw, 0, 0, 0, depthClip, FALSE, FALSE, FALSE };
	ID3D11RasterizerState *s = nullptr;
	EXPECT_EQ( device->CreateRasterizerState( &d, &s ), S_OK );
	return s;
}

DXGI_SWAP_CHAIN_DESC SwapChainDesc( UINT w, UINT h, HWND window ) {
	DXGI_SWAP_CHAIN_DESC desc = {};
	desc.BufferDesc = { w, h, { 75, 1 }, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED };
	desc.SampleDesc = { 1, 0 };
	desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
	desc.BufferCount = 1;
	desc.OutputWindow = window;
	desc.Windowed = TRUE;
	desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
	return desc;
}

} // namespace d3dtest
