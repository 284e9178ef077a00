// Device creation, library stand-ins, several devices on the one GL context, and reference
// counting of bound objects.
#include <epoxy/gl.h>

#include <array>
#include <thread>
#include <utility>

#include "d3d_fixture.h"
#include "d3dgl.h"

namespace d3dtest {
namespace {

TEST( D3D11Device, GrantsEachRequestedLevelOnEveryDriverType ) {
	for ( D3D_FEATURE_LEVEL level : { D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3 } ) {
		for ( D3D_DRIVER_TYPE type : { D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP, D3D_DRIVER_TYPE_REFERENCE } ) {
			ID3D11Device *device = nullptr;
			ID3D11DeviceContext *context = nullptr;
			D3D_FEATURE_LEVEL obtained{};
			HRESULT hr = D3D11CreateDevice( nullptr, type, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device, &obtained, &context );
			ASSERT_TRUE( SUCCEEDED( hr ) ) << d3dgl::LastErrorMessage();
			EXPECT_EQ( obtained, level );
			EXPECT_EQ( device->GetFeatureLevel(), level );
			context->Release();
			EXPECT_EQ( device->Release(), 0u );
		}
	}
}

TEST( D3D11Device, RefusesBadArguments ) {
	const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
	ID3D11Device *device = nullptr;
	EXPECT_EQ( D3D11CreateDevice( nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, 6, &device, nullptr, nullptr ), E_INVALIDARG );
	EXPECT_EQ(
		D3D11CreateDevice( nullptr, D3D_DRIVER_TYPE_NULL, nullptr, 0, &level, 1, 7, &device, nullptr, nullptr ), DXGI_ERROR_UNSUPPORTED );
	const D3D_FEATURE_LEVEL tooNew = D3D_FEATURE_LEVEL_11_1;
	EXPECT_EQ( D3D11CreateDevice( nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &tooNew, 1, 7, &device, nullptr, nullptr ),
		DXGI_ERROR_UNSUPPORTED );
	EXPECT_EQ( device, nullptr );
	// Without out pointers the call only says whether a device could be made.
	EXPECT_EQ( D3D11CreateDevice( nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, 7, nullptr, nullptr, nullptr ), S_FALSE );
}

TEST( D3D11Device, SwapChainWithoutWindowPresentsOffScreen ) {
	const DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc( 64, 32, nullptr );
	const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
	IDXGISwapChain *chain = nullptr;
	ID3D11Device *device = nullptr;
	ID3D11DeviceContext *context = nullptr;
	D3D_FEATURE_LEVEL obtained{};
	ASSERT_EQ( D3D11CreateDeviceAndSwapChain(
				   nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, 7, &desc, &chain, &device, &obtained, &context ),
		S_OK )
		<< d3dgl::LastErrorMessage();
	ID3D11Texture2D *back = nullptr;
	ASSERT_EQ( chain->GetBuffer( 0, __uuidof( ID3D11Texture2D ), reinterpret_cast<void **>( &back ) ), S_OK );
	D3D11_TEXTURE2D_DESC td;
	back->GetDesc( &td );
	EXPECT_EQ( td.Width, 64u );
	EXPECT_EQ( td.Format, DXGI_FORMAT_R8G8B8A8_UNORM );
	EXPECT_EQ( chain->Present( 0, 0 ), S_OK );
	back->Release();
	EXPECT_EQ( chain->ResizeBuffers( 1, 16, 8, DXGI_FORMAT_UNKNOWN, 0 ), S_OK );
	ASSERT_EQ( chain->GetBuffer( 0, IID_ID3D11Texture2D, reinterpret_cast<void **>( &back ) ), S_OK );
	back->GetDesc( &td );
	EXPECT_EQ( td.Width, 16u );
	EXPECT_EQ( td.Height, 8u );
	back->Release();
	DXGI_SWAP_CHAIN_DESC got;
	ASSERT_EQ( chain->GetDesc( &got ), S_OK );
	EXPECT_EQ( got.BufferCount, 1u );
	EXPECT_EQ( got.BufferDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM );
	context->Release();
	chain->Release();
	EXPECT_EQ( device->Release(), 0u );
}

TEST( D3D11Device, LibraryStandInsAnswerForTheFourLibraries ) {
	for ( const char16_t *name : { u"dxgi.dll", u"d3d11.dll", u"D3DX11_43.dll", u"d3dcompiler_43.dll" } ) {
		EXPECT_TRUE( d3dgl::LayerLibraryAvailable( name ) );
		d3dgl::SetLibraryFailureForTest( name, true );
		EXPECT_FALSE( d3dgl::LayerLibraryAvailable( name ) );
		d3dgl::SetLibraryFailureForTest( name, false );
		EXPECT_TRUE( d3dgl::LayerLibraryAvailable( name ) );
	}
	EXPECT_FALSE( d3dgl::LayerLibraryAvailable( u"d3d9.dll" ) );
	EXPECT_FALSE( d3dgl::LayerLibraryAvailable( nullptr ) );
}

class D3D11Objects : public D3DTest {};

// Two devices share the GL context; each draw must see its own device's state.
TEST_F( D3D11Objects, TwoDevicesDrawWithTheirOwnState ) {
	const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
	ID3D11Device *device2 = nullptr;
	ID3D11DeviceContext *context2 = nullptr;
	ASSERT_EQ( D3D11CreateDevice( nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, 7, &device2, nullptr, &context2 ), S_OK );
	struct Setup {
		ID3D11Device *dev;
		ID3D11DeviceContext *ctx;
		float color[4];
		ID3D11Texture2D *tex = nullptr;
		ID3D11RenderTargetView *rtv = nullptr;
		ID3D11Buffer *cb = nullptr;
	} setups[2] = { { device, context, { 1, 0, 0, 1 } }, { device2, context2, { 0, 0, 1, 1 } } };
	const float tri[] = { -1, -1, 0, -1, 3, 0, 3, -1, 0 };
	for ( Setup &s : setups ) {
		std::swap( device, s.dev );
		std::swap( context, s.ctx );
		std::vector<uint8_t> vsCode;
		Com<ID3D11VertexShader> vs( VS( kPositionVS, &vsCode ) );
		Com<ID3D11PixelShader> ps( PS( kColorPS ) );
		Com<ID3D11InputLayout> layout( PositionLayout( vsCode ) );
		s.tex = Target( 4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT, &s.rtv );
		s.cb = Buffer( D3D11_BIND_CONSTANT_BUFFER, s.color, 16 );
		ID3D11Buffer *vb = Buffer( D3D11_BIND_VERTEX_BUFFER, tri, sizeof tri );
		const UINT stride = 12, offset = 0;
		context->IASetVertexBuffers( 0, 1, &vb, &stride, &offset );
		vb->Release();
		context->IASetInputLayout( layout );
		context->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST );
		context->VSSetShader( vs, nullptr, 0 );
		context->PSSetShader( ps, nullptr, 0 );
		context->PSSetConstantBuffers( 0, 1, &s.cb );
		BindTargets( 1, &s.rtv, nullptr, 4, 4 );
		std::swap( device, s.dev );
		std::swap( context, s.ctx );
	}
	// Interleave draws: every switch of device must re-apply that device's state.
	for ( int round = 0; round < 2; ++round )
		for ( Setup &s : setups )
			s.ctx->Draw( 3, 0 );
	for ( Setup &s : setups ) {
		std::swap( device, s.dev );
		std::swap( context, s.ctx );
		std::vector<Rgba> px = ReadFloat4( s.tex );
		EXPECT_FLOAT_EQ( px[5].r, s.color[0] );
		EXPECT_FLOAT_EQ( px[5].b, s.color[2] );
		std::swap( device, s.dev );
		std::swap( context, s.ctx );
		s.rtv->Release();
		s.tex->Release();
		s.cb->Release();
	}
	context2->Release();
	EXPECT_EQ( device2->Release(), 0u );
}

// The pipeline holds its own references: objects released while bound keep working, and the
// device still goes away once the pipeline lets go.
TEST_F( D3D11Objects, ReleasingBoundObjectsIsSafe ) {
	std::vector<uint8_t> vsCode;
	ID3D11VertexShader *vs = VS( kPositionVS, &vsCode );
	ID3D11PixelShader *ps = PS( kColorPS );
	ID3D11InputLayout *layout = PositionLayout( vsCode );
	ID3D11RenderTargetView *rtv = nullptr;
	Com<ID3D11Texture2D> tex( Target( 4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	const float green[4] = { 0, 1, 0, 1 };
	ID3D11Buffer *cb = Buffer( D3D11_BIND_CONSTANT_BUFFER, green, 16 );
	D3D11_RASTERIZER_DESC rd = { D3D11_FILL_SOLID, D3D11_CULL_NONE, TRUE, 0, 0, 2.0f, FALSE, FALSE, FALSE, FALSE };
	ID3D11RasterizerState *rs = nullptr;
	ASSERT_EQ( device->CreateRasterizerState( &rd, &rs ), S_OK );
	context->IASetInputLayout( layout );
	context->VSSetShader( vs, nullptr, 0 );
	context->PSSetShader( ps, nullptr, 0 );
	context->PSSetConstantBuffers( 0, 1, &cb );
	context->RSSetState( rs );
	BindTargets( 1, &rtv, nullptr, 4, 4 );
	for ( IUnknown *object : std::initializer_list<IUnknown *>{ vs, ps, layout, cb, rs, rtv } )
		object->Release();
	DrawPositions( { -1, -1, 0, 3, -1, 0, -1, 3, 0 } ); // counter-clockwise: drawn only because culling is off
	std::vector<Rgba> px = ReadFloat4( tex );
	EXPECT_FLOAT_EQ( px[0].g, 1.0f );
}

TEST_F( D3D11Objects, ClearStateRestoresDefaults ) {
	std::vector<uint8_t> vsCode;
	Com<ID3D11VertexShader> vs( VS( kPositionVS, &vsCode ) );
	Com<ID3D11PixelShader> ps( PS( kColorPS ) );
	Com<ID3D11InputLayout> layout( PositionLayout( vsCode ) );
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> tex( Target( 4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	const float white[4] = { 1, 1, 1, 1 };
	Com<ID3D11Buffer> cb( Buffer( D3D11_BIND_CONSTANT_BUFFER, white, 16 ) );
	auto bindAll = [&] {
		context->IASetInputLayout( layout );
		context->VSSetShader( vs, nullptr, 0 );
		context->PSSetShader( ps, nullptr, 0 );
		context->PSSetConstantBuffers( 0, 1, cb.addr() );
	};
	bindAll();
	BindTargets( 1, rtv.addr(), nullptr, 4, 4 );
	context->ClearState();
	// No viewport, no shaders, no targets: nothing is drawn.
	bindAll();
	context->OMSetRenderTargets( 1, rtv.addr(), nullptr );
	DrawPositions( { -1, -1, 0, -1, 3, 0, 3, -1, 0 } );
	EXPECT_FLOAT_EQ( ReadFloat4( tex )[0].r, 0.0f );
	// The default rasterizer culls back faces with clockwise fronts.
	BindTargets( 1, rtv.addr(), nullptr, 4, 4 );
	DrawPositions( { -1, -1, 0, 3, -1, 0, -1, 3, 0 } ); // counter-clockwise on screen
	EXPECT_FLOAT_EQ( ReadFloat4( tex )[0].r, 0.0f );
	DrawPositions( { -1, -1, 0, -1, 3, 0, 3, -1, 0 } ); // clockwise
	EXPECT_FLOAT_EQ( ReadFloat4( tex )[0].r, 1.0f );
}

// A GL program of the other user's own: a triangle over GL's upper-left quarter (its NDC y
// points up), in plain white.
GLuint ForeignTriangleProgram() {
	const char *vs = "#version 450 core\n"
					 "void main() { const vec2 p[3] = vec2[3](vec2(-1, 0), vec2(0, 1), vec2(-1, 1));\n"
					 "  gl_Position = vec4(p[gl_VertexID], 0, 1); }\n";
	const char *fs = "#version 450 core\nout vec4 colour; void main() { colour = vec4(1); }\n";
	GLuint program = glCreateProgram();
	for ( auto [type, text] : { std::pair{ GL_VERTEX_SHADER, vs }, std::pair{ GL_FRAGMENT_SHADER, fs } } ) {
		GLuint shader = glCreateShader( type );
		glShaderSource( shader, 1, &text, nullptr );
		glCompileShader( shader );
		glAttachShader( program, shader );
		glDeleteShader( shader );
	}
	glLinkProgram( program );
	GLint linked = 0;
	glGetProgramiv( program, GL_LINK_STATUS, &linked );
	EXPECT_EQ( linked, GL_TRUE );
	return program;
}

// Another GL user draws in GL's conventions between BeginForeignGL and EndForeignGL, straight into
// the back buffer where the driver can flip it and on a copy elsewhere: its clears, scissor and
// triangles come out upright over what the layer drew before, its own framebuffers keep GL's
// layout, and the layer's own drawing works again afterwards.
TEST_F( D3D11Objects, ForeignGlDrawsUprightIntoTheBackBuffer ) {
	for ( bool copy : { false, true } ) {
		SCOPED_TRACE( copy ? "on a copy" : "straight into the back buffer" );
		d3dgl::SetForeignCopyForTest( copy );
		const DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc( 8, 8, nullptr );
		const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
		Com<IDXGISwapChain> chain;
		Com<ID3D11Device> dev;
		Com<ID3D11DeviceContext> ctx;
		ASSERT_EQ( D3D11CreateDeviceAndSwapChain(
					   nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, 7, &desc, &chain, &dev, nullptr, &ctx ),
			S_OK );
		std::swap( device, *&dev );
		std::swap( context, *&ctx );
		Com<ID3D11Texture2D> back;
		ASSERT_EQ( chain->GetBuffer( 0, __uuidof( ID3D11Texture2D ), reinterpret_cast<void **>( &back ) ), S_OK );
		Com<ID3D11RenderTargetView> rtv;
		ASSERT_EQ( device->CreateRenderTargetView( back, nullptr, &rtv ), S_OK );
		const float blue[4] = { 0, 0, 1, 1 };
		context->ClearRenderTargetView( rtv, blue );

		d3dgl::BeginForeignGL( chain );
		GLint bound = 0, flipped = 0;
		glGetIntegerv( GL_DRAW_FRAMEBUFFER_BINDING, &bound );
		if ( bound != 0 && epoxy_has_gl_extension( "GL_MESA_framebuffer_flip_y" ) )
			glGetNamedFramebufferParameteriv( static_cast<GLuint>( bound ), 0x8BBB, &flipped );
		EXPECT_EQ( flipped != 0, !copy && epoxy_has_gl_extension( "GL_MESA_framebuffer_flip_y" ) );
		glEnable( GL_SCISSOR_TEST );
		glScissor( 4, 4, 4, 4 ); // GL's upper-right quarter: y counts up from the bottom
		glClearColor( 1, 0, 0, 1 );
		glClear( GL_COLOR_BUFFER_BIT );
		glDisable( GL_SCISSOR_TEST );
		const GLuint program = ForeignTriangleProgram();
		GLuint vao = 0;
		glCreateVertexArrays( 1, &vao );
		glUseProgram( program );
		glBindVertexArray( vao );
		glDrawArrays( GL_TRIANGLES, 0, 3 );
		// A framebuffer of the user's own (the GUI library's texture targets) keeps GL's layout.
		GLuint own = 0, ownFbo = 0;
		glCreateTextures( GL_TEXTURE_2D, 1, &own );
		glTextureStorage2D( own, 1, GL_RGBA8, 8, 8 );
		glCreateFramebuffers( 1, &ownFbo );
		glNamedFramebufferTexture( ownFbo, GL_COLOR_ATTACHMENT0, own, 0 );
		glBindFramebuffer( GL_FRAMEBUFFER, ownFbo );
		glClearColor( 0, 0, 0, 0 );
		glClear( GL_COLOR_BUFFER_BIT );
		glDrawArrays( GL_TRIANGLES, 0, 3 );
		std::vector<uint8_t> ownPx( 8 * 8 * 4 );
		glGetTextureImage( own, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>( ownPx.size() ), ownPx.data() );
		EXPECT_EQ( ownPx[( 7 * 8 + 0 ) * 4], 255 ); // GL's row 7 is its top: the triangle
		EXPECT_EQ( ownPx[0], 0 );
		glBindFramebuffer( GL_FRAMEBUFFER, static_cast<GLuint>( bound ) );
		glDeleteFramebuffers( 1, &ownFbo );
		glDeleteTextures( 1, &own );
		glDeleteVertexArrays( 1, &vao );
		glDeleteProgram( program );
		glPixelStorei( GL_UNPACK_ALIGNMENT, 8 ); // left behind on purpose
		d3dgl::EndForeignGL();

		std::vector<uint8_t> px = ReadBytes( back );
		auto at = [&]( int x, int y ) {
			return std::array<uint8_t, 3>{ px[( y * 8 + x ) * 4], px[( y * 8 + x ) * 4 + 1], px[( y * 8 + x ) * 4 + 2] };
		};
		const std::array<uint8_t, 3> red{ 255, 0, 0 }, white{ 255, 255, 255 }, blueB{ 0, 0, 255 };
		EXPECT_EQ( at( 7, 0 ), red ); // the top right: the scissored clear
		EXPECT_EQ( at( 4, 3 ), red );
		EXPECT_EQ( at( 7, 4 ), blueB ); // below it, the layer's picture is kept
		EXPECT_EQ( at( 0, 0 ), white ); // the top left: the triangle
		EXPECT_EQ( at( 0, 2 ), white );
		EXPECT_EQ( at( 3, 3 ), blueB ); // the triangle's far side
		EXPECT_EQ( at( 0, 7 ), blueB ); // the bottom row

		// The layer's own drawing still follows its conventions.
		std::vector<uint8_t> vsCode;
		Com<ID3D11VertexShader> vs( VS( kPositionVS, &vsCode ) );
		Com<ID3D11PixelShader> ps( PS( kColorPS ) );
		Com<ID3D11InputLayout> layout( PositionLayout( vsCode ) );
		const float green[4] = { 0, 1, 0, 1 };
		Com<ID3D11Buffer> cb( Buffer( D3D11_BIND_CONSTANT_BUFFER, green, 16 ) );
		context->IASetInputLayout( layout );
		context->VSSetShader( vs, nullptr, 0 );
		context->PSSetShader( ps, nullptr, 0 );
		context->PSSetConstantBuffers( 0, 1, cb.addr() );
		BindTargets( 1, rtv.addr(), nullptr, 8, 8 );
		DrawPositions( { -1, 1, 0, 1, 1, 0, -1, 0, 0 } ); // clockwise, the top half's upper-left triangle
		context->OMSetRenderTargets( 0, nullptr, nullptr );
		px = ReadBytes( back );
		EXPECT_EQ( at( 1, 0 ), ( std::array<uint8_t, 3>{ 0, 255, 0 } ) ); // top-left: green
		EXPECT_EQ( at( 0, 7 ), blueB );									  // bottom row still blue
		context->ClearState();
		std::swap( device, *&dev );
		std::swap( context, *&ctx );
	}
	d3dgl::SetForeignCopyForTest( false );
}

// Descriptions D3D refuses get E_INVALIDARG and no object, never a crash.
TEST_F( D3D11Objects, InvalidResourceDescriptionsAreRefused ) {
	const D3D11_BUFFER_DESC badBuffers[] = { { 0, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0 }, // empty
		{ 100, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0 },				// not 16-aligned
		{ 65552, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0 },			// too large
		{ 64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0 },										// dynamic, no CPU write
		{ 64, D3D11_USAGE_STAGING, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_READ, 0, 0 },					// staging with binds
		{ 64, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER | D3D11_BIND_VERTEX_BUFFER, 0, 0, 0 } };		// CB mixed
	for ( const D3D11_BUFFER_DESC &d : badBuffers ) {
		ID3D11Buffer *b = nullptr;
		EXPECT_EQ( device->CreateBuffer( &d, nullptr, &b ), E_INVALIDARG ) << d.ByteWidth << " " << d.BindFlags;
		EXPECT_EQ( b, nullptr );
	}
	const D3D11_TEXTURE2D_DESC good = { 8, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, { 1, 0 }, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE,
		0, 0 };
	std::vector<D3D11_TEXTURE2D_DESC> badTextures( 9, good );
	badTextures[0].Width = 0;
	badTextures[1].Height = 1u << 20;
	badTextures[2].MipLevels = 5; // 8x8 has 4
	badTextures[3].ArraySize = 6;
	badTextures[4].Format = DXGI_FORMAT_UNKNOWN;
	badTextures[5].Format = DXGI_FORMAT_BC1_UNORM, badTextures[5].Width = 6; // blocks need multiples of 4
	badTextures[6].BindFlags = D3D11_BIND_DEPTH_STENCIL;					 // a colour format as depth
	badTextures[7].MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;			 // without a render-target bind
	badTextures[8].SampleDesc.Count = 0;
	for ( size_t i = 0; i < badTextures.size(); ++i ) {
		ID3D11Texture2D *t = nullptr;
		EXPECT_EQ( device->CreateTexture2D( &badTextures[i], nullptr, &t ), E_INVALIDARG ) << "case " << i;
		EXPECT_EQ( t, nullptr );
	}
	// Rows of initial data must be at least a row long.
	const std::vector<uint8_t> texels( 8 * 8 * 4, 0 );
	const D3D11_SUBRESOURCE_DATA shortRows = { texels.data(), 16, 0 };
	ID3D11Texture2D *t = nullptr;
	EXPECT_EQ( device->CreateTexture2D( &good, &shortRows, &t ), E_INVALIDARG );
	EXPECT_EQ( t, nullptr );
	// Views must fit their resource.
	Com<ID3D11Texture2D> tex;
	ASSERT_EQ( device->CreateTexture2D( &good, nullptr, &tex ), S_OK );
	ID3D11RenderTargetView *rtv = nullptr;
	EXPECT_EQ( device->CreateRenderTargetView( tex, nullptr, &rtv ), E_INVALIDARG ); // no render-target bind
	D3D11_SHADER_RESOURCE_VIEW_DESC sd = {};
	sd.Format = DXGI_FORMAT_R32_FLOAT;
	sd.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
	sd.Texture2D = { 0, 1 };
	ID3D11ShaderResourceView *srv = nullptr;
	EXPECT_EQ( device->CreateShaderResourceView( tex, &sd, &srv ), E_INVALIDARG ); // another format
	sd.Format = DXGI_FORMAT_UNKNOWN;
	sd.Texture2D = { 1, 4 };
	EXPECT_EQ( device->CreateShaderResourceView( tex, &sd, &srv ), E_INVALIDARG ); // levels beyond the texture
	// Code that is not the layer's is refused by every shader stage and by input layouts.
	const uint8_t junk[64] = { 'D', 'X', 'B', 'C' };
	ID3D11PixelShader *ps = nullptr;
	EXPECT_EQ( device->CreatePixelShader( junk, sizeof junk, nullptr, &ps ), E_INVALIDARG );
	ID3D11InputLayout *layout = nullptr;
	D3D11_INPUT_ELEMENT_DESC e = { "VERTEX", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0 };
	EXPECT_EQ( device->CreateInputLayout( &e, 1, junk, sizeof junk, &layout ), E_INVALIDARG );
	EXPECT_EQ( rtv, nullptr );
	EXPECT_EQ( srv, nullptr );
	EXPECT_EQ( ps, nullptr );
	EXPECT_EQ( layout, nullptr );
}

#ifndef NDEBUG
// Builds that keep asserts (the default, and the one the tests run in) stop a device or context
// call made off the thread that owns the GL context.
TEST_F( D3D11Objects, CallsOffTheMainThreadAbortInDebugBuilds ) {
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
	EXPECT_DEATH(
		{
			std::thread worker( [this] { context->ClearState(); } );
			worker.join();
		},
		"off the main thread" );
}
#endif

} // namespace
} // namespace d3dtest
