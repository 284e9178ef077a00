// d3d11demo: a lit, textured, spinning cube drawn through the Direct3D 11 layer.
//
//   d3d11demo                      a 640x480 X11 window until it is closed (or Escape)
//   d3d11demo --screenshot x.png   one frame written to a PNG (no window needed without DISPLAY)
//   d3d11demo --frames N           stop after N frames
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d3d11.h"
#include "d3dcompiler.h"
#include "d3dgl.h"
#include "d3dx11.h"
#include "tools/common/vtoolswitches.h"

namespace {

// Builds the cube's geometry, a mipmapped checkerboard texture and two shaders once, then draws
// frames in a loop: window events first, then matrices from the elapsed time, then the upload, the
// draw and the present. The loop's normal end runs through frameLimit, which the command line, the
// close button, Escape and a finished screenshot set. Layouts are shared by hand between C++ and
// the shader text: Vertex with the input elements, and the constants with cbuffer Frame, so a
// change on one side needs the same on the other. Matrices are row-major and act on row vectors
// throughout.
const char *const kShaders = R"(
cbuffer Frame : register(b0) {
  row_major float4x4 worldViewProj;
  row_major float4x4 world;
  float4 lightDir;
};
struct VO { float4 pos : SV_Position; float3 normal : NORMAL; float2 uv : TEXCOORD0; };
#ifdef DEMO_VERTEX_STAGE
VO main(float3 pos : VERTEX, float3 normal : NORMAL, float2 uv : TVERTEX) {
  VO o;
  o.pos = mul(float4(pos, 1), worldViewProj);
  o.normal = mul(float4(normal, 0), world).xyz;
  o.uv = uv;
  return o;
}
#else
Texture2D tex : register(t0);
SamplerState samp : register(s0);
float4 main(VO i) : SV_Target {
  float light = 0.35 + 0.65 * saturate(dot(normalize(i.normal), -lightDir.xyz));
  return float4(tex.Sample(samp, i.uv).rgb * light, 1);
}
#endif
)";

struct Mat {
	float m[16];
};

// The sum adds into r, so r has to start at zero. Order matters: Multiply( world, viewProjection )
// applies the world turn first.
Mat Multiply( const Mat &a, const Mat &b ) { // row vectors: a then b
	Mat r{};
	for ( int i = 0; i < 4; ++i )
		for ( int j = 0; j < 4; ++j )
			for ( int k = 0; k < 4; ++k )
				r.m[i * 4 + j] += a.m[i * 4 + k] * b.m[k * 4 + j];
	return r;
}

// Angles are in radians. The yaw about y is applied first and the pitch about x second, so the
// pitch axis stays fixed to the view rather than turning with the cube.
Mat Rotation( float yaw, float pitch ) {
	const float cy = std::cos( yaw ), sy = std::sin( yaw ), cp = std::cos( pitch ), sp = std::sin( pitch );
	Mat y = { { cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1 } };
	Mat x = { { 1, 0, 0, 0, 0, cp, sp, 0, 0, -sp, cp, 0, 0, 0, 0, 1 } };
	return Multiply( y, x );
}

// Camera 3 units back along -z looking at the origin, depth 0..1 (left-handed).
Mat ViewProjection( float aspect ) {
	// fov is the vertical angle in radians, and dividing by aspect narrows x so that the cube
	// stays square in a wide window. At 640x480, ys is about 1.83 and xs about 1.37.
	const float fov = 1.0f, zn = 0.5f, zf = 10.0f;
	const float ys = 1.0f / std::tan( fov / 2 ), xs = ys / aspect;
	Mat view = { { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1 } };
	// The fourth column copies view z into w for the perspective divide. Depth is ( z - zn ) * zf
	// / ( zf - zn ) / z: 0 at z = 0.5, 1 at z = 10, and about 0.88 at the cube's centre, z = 3.
	Mat proj = { { xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, zf / ( zf - zn ), 1, 0, 0, -zn * zf / ( zf - zn ), 0 } };
	return Multiply( view, proj );
}

// Tightly packed floats, 32 bytes: pos at 0, normal at 12, uv at 24. The input elements in main
// repeat these offsets.
struct Vertex {
	float pos[3], normal[3], uv[2];
};

// Appends 24 vertices and 36 indices. Faces share no corners, because a corner needs a different
// normal and uv on each of the three faces it touches.
void Cube( std::vector<Vertex> &vertices, std::vector<uint32_t> &indices ) {
	for ( int face = 0; face < 6; ++face ) {
		// Faces 0 and 1 lie on x, 2 and 3 on y, 4 and 5 on z, the negative side first. Face 3, for
		// example, has axis 1 and sign +1, with u = 2 and v = 0. Taking u and v in cyclic order
		// keeps u cross v along +axis, which the winding below relies on.
		const int axis = face / 2;
		const float sign = face % 2 ? 1.0f : -1.0f;
		const int u = ( axis + 1 ) % 3, v = ( axis + 2 ) % 3;
		const uint32_t base = static_cast<uint32_t>( vertices.size() );
		for ( int corner = 0; corner < 4; ++corner ) {
			Vertex vx{};
			vx.pos[axis] = sign * 0.5f;
			// Bit 0 of corner picks the side along u and bit 1 the side along v, so corners 1 and
			// 2 are the ends of the diagonal that both triangles share.
			vx.pos[u] = corner & 1 ? 0.5f : -0.5f;
			vx.pos[v] = corner & 2 ? 0.5f : -0.5f;
			vx.normal[axis] = sign;
			vx.uv[0] = corner & 1 ? 1.0f : 0.0f;
			vx.uv[1] = corner & 2 ? 1.0f : 0.0f;
			vertices.push_back( vx );
		}
		// Clockwise when seen from outside, D3D's default front face.
		if ( sign < 0 )
			indices.insert( indices.end(), { base, base + 2, base + 1, base + 1, base + 2, base + 3 } );
		else
			indices.insert( indices.end(), { base, base + 1, base + 2, base + 2, base + 1, base + 3 } );
	}
}

// Writes 8-bit RGBA rows. pitch is the distance in bytes between rows and may exceed w * 4, as a
// mapped texture's rows can be padded.
bool WritePng( const char *path, const uint8_t *rgba, unsigned w, unsigned h, unsigned pitch ) {
	FILE *f = std::fopen( path, "wb" );
	if ( !f )
		return false;
	png_structp png = png_create_write_struct( PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr );
	png_infop info = png ? png_create_info_struct( png ) : nullptr;
	// libpng reports an error by jumping back to this setjmp, which then returns nonzero and takes
	// the cleanup branch. Such a jump runs no destructors, so keep objects that need them out of
	// this function.
	if ( !png || !info || setjmp( png_jmpbuf( png ) ) ) {
		png_destroy_write_struct( &png, &info );
		std::fclose( f );
		return false;
	}
	png_init_io( png, f );
	png_set_IHDR( png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT );
	png_write_info( png, info );
	for ( unsigned y = 0; y < h; ++y )
		png_write_row( png, const_cast<uint8_t *>( rgba + static_cast<size_t>( y ) * pitch ) );
	png_write_end( png, nullptr );
	png_destroy_write_struct( &png, &info );
	// Buffered data may reach the disk only here, so a failing fclose counts as a failed write.
	return std::fclose( f ) == 0;
}

// Both stages have an entry point called main in the same text, so the macro decides which one
// exists: DEMO_VERTEX_STAGE selects the vertex shader, any other name the pixel shader. The caller
// owns the returned blob; null means the compile failed.
ID3DBlob *Compile( const char *stageMacro, const char *profile ) {
	const D3D_SHADER_MACRO macros[] = { { stageMacro, "1" }, { nullptr, nullptr } };
	ID3DBlob *code = nullptr, *errors = nullptr;
	HRESULT hr = D3DCompile(
		kShaders, std::strlen( kShaders ), "d3d11demo", macros, nullptr, "main", profile, D3DCOMPILE_ENABLE_STRICTNESS, 0, &code, &errors );
	// The blob can hold warnings from a successful compile too, so it is printed whatever the
	// result.
	if ( errors ) {
		std::fprintf(
			stderr, "%.*s", static_cast<int>( errors->GetBufferSize() ), static_cast<const char *>( errors->GetBufferPointer() ) );
		errors->Release();
	}
	return SUCCEEDED( hr ) ? code : nullptr;
}

} // namespace

int main( int argc, char **argv ) {
	const char *usage = "usage: d3d11demo [--screenshot out.png] [--frames N]\n";
	if ( const int status = VGE::Tools::AnswerSwitches( argc, argv, usage, { { "--screenshot", 1 }, { "--frames", 1 } } ); status >= 0 )
		return status;
	const char *screenshot = nullptr;
	// Negative means no limit.
	long frameLimit = -1;
	for ( int i = 1; i < argc; ++i ) {
		if ( !std::strcmp( argv[i], "--screenshot" ) && i + 1 < argc ) {
			screenshot = argv[++i];
		} else if ( !std::strcmp( argv[i], "--frames" ) && i + 1 < argc ) {
			frameLimit = std::strtol( argv[++i], nullptr, 10 );
		} else {
			std::fputs( usage, stderr );
			return 2;
		}
	}
	unsigned width = 640, height = 480;
	Display *display = XOpenDisplay( nullptr );
	Window window = 0;
	Atom closeAtom = 0;
	if ( display ) {
		window = XCreateSimpleWindow( display, DefaultRootWindow( display ), 0, 0, width, height, 0, 0, 0 );
		XStoreName( display, window, "Velmor d3d11demo" );
		// Registering this protocol makes the window manager send a ClientMessage on close instead
		// of cutting the connection, so the loop can end and release everything.
		closeAtom = XInternAtom( display, "WM_DELETE_WINDOW", False );
		XSetWMProtocols( display, window, &closeAtom, 1 );
		// The mask has to be selected before the window is mapped; otherwise MapNotify would not
		// be delivered and the wait below would not end.
		XSelectInput( display, window, StructureNotifyMask | KeyPressMask );
		XMapWindow( display, window );
		XEvent e;
		do
			XNextEvent( display, &e );
		while ( e.type != MapNotify );
	} else if ( !screenshot ) {
		std::fprintf( stderr, "d3d11demo: no X display (use --screenshot to render without one)\n" );
		return 1;
	}

	DXGI_SWAP_CHAIN_DESC desc = {};
	desc.BufferDesc = { width, height, { 60, 1 }, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
		DXGI_MODE_SCALING_UNSPECIFIED };
	desc.SampleDesc = { 1, 0 };
	desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
	desc.BufferCount = 1;
	// Without a display this is a null window, and the frame is only read back for the screenshot.
	desc.OutputWindow = reinterpret_cast<HWND>( static_cast<uintptr_t>( window ) );
	desc.Windowed = TRUE;
	const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
	IDXGISwapChain *chain = nullptr;
	ID3D11Device *device = nullptr;
	ID3D11DeviceContext *context = nullptr;
	if ( FAILED( D3D11CreateDeviceAndSwapChain(
			 nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &desc, &chain, &device, nullptr, &context ) ) ) {
		std::fprintf( stderr, "d3d11demo: no device: %s\n", d3dgl::LastErrorMessage() );
		return 1;
	}

	ID3DBlob *vsCode = Compile( "DEMO_VERTEX_STAGE", "vs_5_0" );
	ID3DBlob *psCode = Compile( "DEMO_PIXEL_STAGE", "ps_5_0" );
	if ( !vsCode || !psCode )
		return 1;
	ID3D11VertexShader *vs = nullptr;
	ID3D11PixelShader *ps = nullptr;
	ID3D11InputLayout *layout = nullptr;
	// The semantic names must match the vertex shader's inputs. CreateInputLayout checks them
	// against the compiled code, which is why vsCode is kept until then.
	const D3D11_INPUT_ELEMENT_DESC elements[] = { { "VERTEX", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0 },
		{ "NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0 },
		{ "TVERTEX", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0 } };
	if ( FAILED( device->CreateVertexShader( vsCode->GetBufferPointer(), vsCode->GetBufferSize(), nullptr, &vs ) ) ||
		 FAILED( device->CreatePixelShader( psCode->GetBufferPointer(), psCode->GetBufferSize(), nullptr, &ps ) ) ||
		 FAILED( device->CreateInputLayout( elements, 3, vsCode->GetBufferPointer(), vsCode->GetBufferSize(), &layout ) ) ) {
		std::fprintf( stderr, "d3d11demo: %s\n", d3dgl::LastErrorMessage() );
		return 1;
	}

	std::vector<Vertex> vertices;
	std::vector<uint32_t> indices;
	Cube( vertices, indices );
	ID3D11Buffer *vb = nullptr, *ib = nullptr, *cb = nullptr;
	D3D11_BUFFER_DESC bd = { static_cast<UINT>( vertices.size() * sizeof( Vertex ) ), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0,
		0 };
	D3D11_SUBRESOURCE_DATA init = { vertices.data(), 0, 0 };
	device->CreateBuffer( &bd, &init, &vb );
	bd = { static_cast<UINT>( indices.size() * 4 ), D3D11_USAGE_DEFAULT, D3D11_BIND_INDEX_BUFFER, 0, 0, 0 };
	init.pSysMem = indices.data();
	device->CreateBuffer( &bd, &init, &ib );
	// 144 bytes are two 64-byte matrices and one 16-byte vector; a constant buffer's size must be
	// a multiple of 16. Dynamic usage with CPU write access lets each frame map it.
	bd = { 144, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0 };
	device->CreateBuffer( &bd, nullptr, &cb );

	// A checkerboard with a border, its mip chain built by D3DX11FilterTexture.
	const unsigned texSize = 64, levels = 7;
	// Seven levels halve 64 down to 1. texInit points into these vectors, so they must not be
	// resized before CreateTexture2D has read them.
	std::vector<std::vector<uint32_t>> texels( levels );
	std::vector<D3D11_SUBRESOURCE_DATA> texInit( levels );
	for ( unsigned l = 0; l < levels; ++l ) {
		const unsigned s = texSize >> l;
		texels[l].assign( static_cast<size_t>( s ) * s, 0xFF000000u );
		texInit[l] = { texels[l].data(), s * 4, 0 };
	}
	for ( unsigned y = 0; y < texSize; ++y )
		for ( unsigned x = 0; x < texSize; ++x ) {
			const bool border = x < 2 || y < 2 || x >= texSize - 2 || y >= texSize - 2;
			// Squares are 8 texels wide: x = 10, y = 3 gives 1 + 0, which is odd and so takes the
			// darker colour. 0xFF3070E0 lies in memory as E0 70 30 FF, making red the strongest
			// channel.
			const bool light = ( ( x / 8 ) + ( y / 8 ) ) % 2 == 0;
			texels[0][y * texSize + x] = border ? 0xFF202020u : light ? 0xFFE0F0FFu : 0xFF3070E0u; // ABGR in memory order
		}
	D3D11_TEXTURE2D_DESC td = { texSize, texSize, levels, 1, DXGI_FORMAT_R8G8B8A8_UNORM, { 1, 0 }, D3D11_USAGE_DEFAULT,
		D3D11_BIND_SHADER_RESOURCE, 0, 0 };
	ID3D11Texture2D *texture = nullptr;
	ID3D11ShaderResourceView *srv = nullptr;
	device->CreateTexture2D( &td, texInit.data(), &texture );
	// Fills levels 1 to 6 from level 0; until then they hold opaque black.
	D3DX11FilterTexture( context, texture, 0, D3DX11_FILTER_LINEAR );
	device->CreateShaderResourceView( texture, nullptr, &srv );
	D3D11_SAMPLER_DESC sd = { D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_WRAP, D3D11_TEXTURE_ADDRESS_WRAP,
		D3D11_TEXTURE_ADDRESS_WRAP, 0, 1, D3D11_COMPARISON_ALWAYS, { 0, 0, 0, 0 }, 0, D3D11_FLOAT32_MAX };
	ID3D11SamplerState *sampler = nullptr;
	device->CreateSamplerState( &sd, &sampler );

	ID3D11Texture2D *back = nullptr, *depth = nullptr;
	ID3D11RenderTargetView *rtv = nullptr;
	ID3D11DepthStencilView *dsv = nullptr;
	// Overwrites the four pointers, so the old objects must have been dropped first. It reads
	// width and height by reference, which keeps the depth buffer the size of the back buffer
	// after a resize.
	auto makeTargets = [&] {
		chain->GetBuffer( 0, __uuidof( ID3D11Texture2D ), reinterpret_cast<void **>( &back ) );
		device->CreateRenderTargetView( back, nullptr, &rtv );
		D3D11_TEXTURE2D_DESC dd = { width, height, 1, 1, DXGI_FORMAT_R32_TYPELESS, { 1, 0 }, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL,
			0, 0 };
		device->CreateTexture2D( &dd, nullptr, &depth );
		// The depth texture is typeless, so the view has to name a concrete format.
		D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc = {};
		dsvDesc.Format = DXGI_FORMAT_D32_FLOAT;
		dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
		device->CreateDepthStencilView( depth, &dsvDesc, &dsv );
	};
	// Unbinds first, since the context holds references of its own to bound views. ResizeBuffers
	// fails while references to the back buffer remain. Nulling the pointers makes a repeated call
	// harmless.
	auto dropTargets = [&] {
		context->OMSetRenderTargets( 0, nullptr, nullptr );
		for ( IUnknown **o : { reinterpret_cast<IUnknown **>( &dsv ), reinterpret_cast<IUnknown **>( &depth ),
				  reinterpret_cast<IUnknown **>( &rtv ), reinterpret_cast<IUnknown **>( &back ) } )
			if ( *o )
				( *o )->Release(), *o = nullptr;
	};
	makeTargets();

	const auto start = std::chrono::steady_clock::now();
	for ( long frame = 0; frameLimit < 0 || frame < frameLimit; ++frame ) {
		while ( display && XPending( display ) ) {
			XEvent e;
			XNextEvent( display, &e );
			// Setting the limit to the current frame makes the check after the event loop leave
			// before anything more is drawn.
			if ( ( e.type == ClientMessage && static_cast<Atom>( e.xclient.data.l[0] ) == closeAtom ) ||
				 ( e.type == KeyPress && XLookupKeysym( &e.xkey, 0 ) == XK_Escape ) )
				frameLimit = frame;
			// ConfigureNotify also arrives when a window merely moves, so the targets are rebuilt
			// only for a changed, nonzero size.
			if ( e.type == ConfigureNotify && e.xconfigure.width > 0 && e.xconfigure.height > 0 &&
				 ( static_cast<unsigned>( e.xconfigure.width ) != width || static_cast<unsigned>( e.xconfigure.height ) != height ) ) {
				width = static_cast<unsigned>( e.xconfigure.width );
				height = static_cast<unsigned>( e.xconfigure.height );
				dropTargets();
				chain->ResizeBuffers( 1, width, height, DXGI_FORMAT_UNKNOWN, 0 );
				makeTargets();
			}
		}
		if ( frameLimit >= 0 && frame >= frameLimit )
			break;
		// A screenshot uses a fixed time, so its pose does not depend on how long startup took:
		// yaw 0.6 and pitch 0.36.
		const float seconds = screenshot ? 0.6f : std::chrono::duration<float>( std::chrono::steady_clock::now() - start ).count();
		const Mat world = Rotation( seconds, seconds * 0.6f );
		const Mat wvp = Multiply( world, ViewProjection( static_cast<float>( width ) / static_cast<float>( height ) ) );
		D3D11_MAPPED_SUBRESOURCE m;
		// WRITE_DISCARD throws away the old contents, so all three parts are written every time.
		// The offsets count floats: 16 is byte 64 and 32 is byte 128. No transpose is needed, as
		// the shader declares both matrices row_major.
		if ( SUCCEEDED( context->Map( cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m ) ) ) {
			auto *f = static_cast<float *>( m.pData );
			std::memcpy( f, wvp.m, 64 );
			std::memcpy( f + 16, world.m, 64 );
			// The direction the light travels, about unit length; the shader negates it. A face
			// turned straight to the camera, normal ( 0, 0, -1 ), gets 0.35 + 0.65 * 0.9, about
			// 0.94.
			const float light[4] = { 0.2f, -0.4f, 0.9f, 0 };
			std::memcpy( f + 32, light, 16 );
			context->Unmap( cb, 0 );
		}
		const float clear[4] = { 0.4f, 0.4f, 0.8f, 1 };
		context->ClearRenderTargetView( rtv, clear );
		// 1.0 is the far plane, so under the default less-than test nearer surfaces pass.
		context->ClearDepthStencilView( dsv, D3D11_CLEAR_DEPTH, 1.0f, 0 );
		context->OMSetRenderTargets( 1, &rtv, dsv );
		const D3D11_VIEWPORT vp = { 0, 0, static_cast<float>( width ), static_cast<float>( height ), 0, 1 };
		context->RSSetViewports( 1, &vp );
		const UINT stride = sizeof( Vertex ), offset = 0;
		context->IASetVertexBuffers( 0, 1, &vb, &stride, &offset );
		context->IASetIndexBuffer( ib, DXGI_FORMAT_R32_UINT, 0 );
		context->IASetInputLayout( layout );
		context->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST );
		context->VSSetShader( vs, nullptr, 0 );
		context->PSSetShader( ps, nullptr, 0 );
		context->VSSetConstantBuffers( 0, 1, &cb );
		context->PSSetShaderResources( 0, 1, &srv );
		context->PSSetSamplers( 0, 1, &sampler );
		context->DrawIndexed( static_cast<UINT>( indices.size() ), 0, 0 );
		if ( screenshot ) {
			// The back buffer cannot be mapped by the CPU, so it is copied to a staging texture of
			// the same size and format. This comes before Present, after which the back buffer's
			// contents are no longer guaranteed.
			D3D11_TEXTURE2D_DESC bdesc;
			back->GetDesc( &bdesc );
			bdesc.Usage = D3D11_USAGE_STAGING;
			bdesc.BindFlags = 0;
			bdesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
			ID3D11Texture2D *staging = nullptr;
			bool ok = SUCCEEDED( device->CreateTexture2D( &bdesc, nullptr, &staging ) );
			if ( ok ) {
				context->CopyResource( staging, back );
				ok = SUCCEEDED( context->Map( staging, 0, D3D11_MAP_READ, 0, &m ) ) &&
					 WritePng( screenshot, static_cast<const uint8_t *>( m.pData ), width, height, m.RowPitch );
				context->Unmap( staging, 0 );
				staging->Release();
			}
			if ( !ok ) {
				std::fprintf( stderr, "d3d11demo: cannot write %s\n", screenshot );
				return 1;
			}
			// Ends the loop after this frame, whatever --frames asked for.
			frameLimit = frame + 1;
		}
		chain->Present( 1, 0 );
	}

	dropTargets();
	// Drops the pipeline's references, so that the releases below can free the objects.
	context->ClearState();
	for ( IUnknown *o :
		std::initializer_list<IUnknown *>{ sampler, srv, texture, cb, ib, vb, layout, ps, vs, vsCode, psCode, context, chain } )
		o->Release();
	device->Release();
	// The window outlives the swap chain that presents to it.
	if ( display ) {
		XDestroyWindow( display, window );
		XCloseDisplay( display );
	}
	return 0;
}
