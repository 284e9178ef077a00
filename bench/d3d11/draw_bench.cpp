// One frame = 10,000 draws of a 12-triangle mesh, each with a constant-buffer update and a
// texture bind, through the layer and through raw GL with the same translated shaders and the
// same buffer uploads. Compare the per-frame times of the two benchmarks (same run).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "d3d11.h"
#include "d3dcompiler.h"
#include "glcontext.h"
#include "shader/translate.h"

namespace {

// Also the value of the "draws" counter in both frame benchmarks. It is 100 times 100, so
// Transform hands each draw of a frame its own pair of offsets.
constexpr int kDrawsPerFrame = 10000;
// clang-format off
constexpr UINT kCbSize = 304;  // the renderer's global constant buffer
// clang-format on

const char *const kVS = R"(
cbuffer Object : register(b0) { float4x4 world; float4 tint; float4 pad[14]; };
struct VO { float4 pos : SV_Position; float2 uv : TEXCOORD0; float4 tint : COLOR0; };
VO main(float3 pos : VERTEX, float2 uv : TVERTEX) {
  VO o; o.pos = mul(float4(pos, 1), world); o.uv = uv; o.tint = tint; return o;
}
)";
const char *const kPS = R"(
Texture2D tex : register(t0);
SamplerState samp : register(s0);
float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0, float4 tint : COLOR0) : SV_Target {
  return tex.Sample(samp, uv) * tint;
}
)";

// Returns the bytecode as a copy, so the blob can go at once and the bytes outlive it. A text that
// does not compile ends the program.
std::vector<uint8_t> Compile( const char *text, const char *profile ) {
	ID3DBlob *code = nullptr;
	if ( FAILED( D3DCompile( text, strlen( text ), "none", nullptr, nullptr, "main", profile, 0, 0, &code, nullptr ) ) )
		abort();
	const auto *p = static_cast<const uint8_t *>( code->GetBufferPointer() );
	std::vector<uint8_t> out( p, p + code->GetBufferSize() );
	code->Release();
	return out;
}

// A cube: 24 vertices (position, uv), 36 indices.
struct Mesh {
	// Five floats a vertex, position then uv: 20 bytes, with the uv at byte 12. Both vertex
	// formats below, the layer's and raw GL's, repeat these numbers.
	std::vector<float> vertices;
	std::vector<uint32_t> indices;
	Mesh() {
		const float s = 0.01f; // a few pixels on screen: the benchmark measures submission, not fill
		for ( int face = 0; face < 6; ++face ) {
			// Faces 0 and 1 lie across x, 2 and 3 across y, 4 and 5 across z, the even one on the
			// negative side. Face 3 gives axis 1 and sign +1: p[1] is 0.01 at its four corners,
			// while bit 0 of the corner picks the sign of p[2] and bit 1 that of p[0].
			const int axis = face / 2;
			const float sign = face % 2 ? 1.0f : -1.0f;
			for ( int corner = 0; corner < 4; ++corner ) {
				float p[3];
				p[axis] = sign * s;
				p[( axis + 1 ) % 3] = ( corner & 1 ? s : -s );
				p[( axis + 2 ) % 3] = ( corner & 2 ? s : -s );
				vertices.insert( vertices.end(), { p[0], p[1], p[2], corner & 1 ? 1.0f : 0.0f, corner & 2 ? 1.0f : 0.0f } );
			}
			// Faces share no vertices, since each has its own uv corners. Face 2 starts at vertex
			// 8 and gives 8, 9, 10 and 10, 9, 11: two triangles that meet at the edge 9-10.
			const uint32_t b = static_cast<uint32_t>( face * 4 );
			indices.insert( indices.end(), { b, b + 1, b + 2, b + 2, b + 1, b + 3 } );
		}
	}
};

// Writes 16 floats, so m needs room for 64 bytes. i / 100 is an integer division: draw 250 gives
// 250 % 100 = 50, so m[12] = 0, and 250 / 100 = 2, so m[13] = -0.96. Over a frame both run from -1
// to 0.98.
void Transform( float *m, int i ) {
	std::memset( m, 0, 64 );
	m[0] = m[5] = m[10] = m[15] = 1.0f;
	m[12] = ( ( i % 100 ) / 50.0f ) - 1.0f; // translation in the last register
	m[13] = ( ( i / 100 ) / 50.0f ) - 1.0f;
}

// Holds one reference to each object, made once and used by every layer frame. The bytecode stays
// in members because the other two benchmarks work from the same bytes.
struct LayerScene {
	ID3D11Device *device = nullptr;
	ID3D11DeviceContext *context = nullptr;
	ID3D11Texture2D *target = nullptr;
	ID3D11RenderTargetView *rtv = nullptr;
	ID3D11Buffer *vb = nullptr, *ib = nullptr, *cb = nullptr;
	ID3D11ShaderResourceView *srv[2] = {};
	ID3D11Texture2D *tex[2] = {};
	ID3D11SamplerState *sampler = nullptr;
	ID3D11VertexShader *vs = nullptr;
	ID3D11PixelShader *ps = nullptr;
	ID3D11InputLayout *layout = nullptr;
	std::vector<uint8_t> vsCode = Compile( kVS, "vs_5_0" ), psCode = Compile( kPS, "ps_5_0" );

	LayerScene() {
		const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
		if ( FAILED( D3D11CreateDevice( nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, 7, &device, nullptr, &context ) ) )
			abort();
		D3D11_TEXTURE2D_DESC td = { 256, 256, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, { 1, 0 }, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0,
			0 };
		device->CreateTexture2D( &td, nullptr, &target );
		device->CreateRenderTargetView( target, nullptr, &rtv );
		Mesh mesh;
		D3D11_BUFFER_DESC bd = { static_cast<UINT>( mesh.vertices.size() * 4 ), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0 };
		D3D11_SUBRESOURCE_DATA init = { mesh.vertices.data(), 0, 0 };
		device->CreateBuffer( &bd, &init, &vb );
		bd = { static_cast<UINT>( mesh.indices.size() * 4 ), D3D11_USAGE_DEFAULT, D3D11_BIND_INDEX_BUFFER, 0, 0, 0 };
		init.pSysMem = mesh.indices.data();
		device->CreateBuffer( &bd, &init, &ib );
		// Dynamic and CPU-writable, because Frame maps it anew for each draw. The size is that of
		// the shader's Object buffer: 64 bytes of world, 16 of tint and 14 * 16 of pad make 304, a
		// multiple of 16 as D3D11 demands.
		bd = { kCbSize, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0 };
		device->CreateBuffer( &bd, nullptr, &cb );
		// Two plain textures of different colour, so that alternating between them makes each bind
		// a real change. A row is 16 texels of 4 bytes, hence the pitch of 64.
		for ( int i = 0; i < 2; ++i ) {
			std::vector<uint32_t> texels( 16 * 16, i ? 0xFF00FF00u : 0xFFFF0000u );
			D3D11_TEXTURE2D_DESC d = { 16, 16, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, { 1, 0 }, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE,
				0, 0 };
			D3D11_SUBRESOURCE_DATA data = { texels.data(), 64, 0 };
			device->CreateTexture2D( &d, &data, &tex[i] );
			device->CreateShaderResourceView( tex[i], nullptr, &srv[i] );
		}
		D3D11_SAMPLER_DESC sd = { D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_WRAP, D3D11_TEXTURE_ADDRESS_WRAP,
			D3D11_TEXTURE_ADDRESS_WRAP, 0, 1, D3D11_COMPARISON_ALWAYS, { 0, 0, 0, 0 }, 0, D3D11_FLOAT32_MAX };
		device->CreateSamplerState( &sd, &sampler );
		device->CreateVertexShader( vsCode.data(), vsCode.size(), nullptr, &vs );
		device->CreatePixelShader( psCode.data(), psCode.size(), nullptr, &ps );
		const D3D11_INPUT_ELEMENT_DESC elements[] = { { "VERTEX", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0 },
			{ "TVERTEX", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0 } };
		device->CreateInputLayout( elements, 2, vsCode.data(), vsCode.size(), &layout );
		if ( !vs || !ps || !layout )
			abort();
	}
	~LayerScene() {
		// Unbinds everything first, so the context holds on to none of the objects released next.
		// The device goes last, after all that was made from it.
		context->ClearState();
		for ( IUnknown *o :
			std::initializer_list<IUnknown *>{ rtv, target, vb, ib, cb, srv[0], srv[1], tex[0], tex[1], sampler, vs, ps, layout, context } )
			o->Release();
		device->Release();
	}
	// The state that the draws share is set once, so the loop holds only what changes: the
	// constants, the texture and the draw itself.
	void Frame() {
		const float clear[4] = { 0, 0, 0, 1 };
		context->ClearRenderTargetView( rtv, clear );
		context->OMSetRenderTargets( 1, &rtv, nullptr );
		D3D11_VIEWPORT vp = { 0, 0, 256, 256, 0, 1 };
		context->RSSetViewports( 1, &vp );
		const UINT stride = 20, offset = 0;
		context->IASetVertexBuffers( 0, 1, &vb, &stride, &offset );
		context->IASetIndexBuffer( ib, DXGI_FORMAT_R32_UINT, 0 );
		context->IASetInputLayout( layout );
		context->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST );
		context->VSSetShader( vs, nullptr, 0 );
		context->PSSetShader( ps, nullptr, 0 );
		context->VSSetConstantBuffers( 0, 1, &cb );
		context->PSSetSamplers( 0, 1, &sampler );
		for ( int i = 0; i < kDrawsPerFrame; ++i ) {
			D3D11_MAPPED_SUBRESOURCE m;
			// Discard hands out fresh memory, so the write need not wait for queued draws that
			// still use the old contents.
			context->Map( cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m );
			auto *f = static_cast<float *>( m.pData );
			// The mapped contents are undefined after a discard, so world (floats 0 to 15) and
			// tint (16 to 19) are both written for each draw. The shader does not read pad, which
			// is left as it comes.
			Transform( f, i );
			f[16] = f[17] = f[18] = f[19] = 1.0f;
			context->Unmap( cb, 0 );
			context->PSSetShaderResources( 0, 1, &srv[i & 1] );
			context->DrawIndexed( 36, 0, 0 );
		}
		// Waits until the frame is really drawn; otherwise the time could cover little more than
		// the queueing of commands. BM_RawGlFrame ends its frame the same way.
		glFinish();
	}
};

// Made on the first call and kept until the program ends. The benchmarks call it before their
// loops, so making the device and the shaders is not timed.
LayerScene &Scene() {
	static LayerScene scene;
	return scene;
}

void BM_LayerFrame( benchmark::State &state ) {
	LayerScene &scene = Scene();
	// BM_RawGlFrame binds its own GL objects in the same context, so the layer must not rely on
	// what it remembers having bound.
	d3dgl::InvalidateState();
	for ( auto _ : state )
		scene.Frame();
	state.counters["draws"] = kDrawsPerFrame;
}
BENCHMARK( BM_LayerFrame )->Unit( benchmark::kMillisecond )->MinTime( 2.0 );

// The same frame in GL: the layer's GLSL for the same blobs, the same VAO format, the same
// uniform-buffer upload per draw, a texture bind per draw, and a flush as often as the layer
// flushes (without it Mesa's software rasterizer bins the whole frame into one scene, which is
// at times 10-30 times slower for raw GL and layer alike).
void BM_RawGlFrame( benchmark::State &state ) {
	LayerScene &scene = Scene(); // for the context and the shared data
	d3dgl::TranslatedShader vsInfo, psInfo;
	std::string error;
	if ( !d3dgl::TranslateToGlsl( scene.vsCode.data(), scene.vsCode.size(), vsInfo, error ) ||
		 !d3dgl::TranslateToGlsl( scene.psCode.data(), scene.psCode.size(), psInfo, error ) ) {
		state.SkipWithError( error.c_str() );
		return;
	}
	// Does not look at the compile status: a shader that failed to compile makes the link fail,
	// which is checked below.
	auto compile = []( GLenum type, const std::string &text ) {
		GLuint s = glCreateShader( type );
		const char *p = text.c_str();
		glShaderSource( s, 1, &p, nullptr );
		glCompileShader( s );
		return s;
	};
	GLuint program = glCreateProgram();
	GLuint vs = compile( GL_VERTEX_SHADER, vsInfo.glsl ), ps = compile( GL_FRAGMENT_SHADER, psInfo.glsl );
	glAttachShader( program, vs );
	glAttachShader( program, ps );
	glLinkProgram( program );
	GLint linked = 0;
	glGetProgramiv( program, GL_LINK_STATUS, &linked );
	// The sampler and the constant buffer are tested too, since element 0 of each list is read
	// next; an empty list reports the same message as a failed link.
	if ( !linked || psInfo.samplers.empty() || vsInfo.cbuffers.empty() ) {
		state.SkipWithError( "raw GL program did not link" );
		return;
	}
	const GLuint unit = psInfo.samplers[0].unit, uboBinding = vsInfo.cbuffers[0].glBinding;
	Mesh mesh;
	GLuint vb, ib, ubo, vao, fbo, target, sampler, tex[2];
	glCreateBuffers( 1, &vb );
	glNamedBufferStorage( vb, static_cast<GLsizeiptr>( mesh.vertices.size() * 4 ), mesh.vertices.data(), 0 );
	glCreateBuffers( 1, &ib );
	glNamedBufferStorage( ib, static_cast<GLsizeiptr>( mesh.indices.size() * 4 ), mesh.indices.data(), 0 );
	glCreateBuffers( 1, &ubo );
	// Mutable storage, unlike the vertex and index buffers: glNamedBufferData respecifies it for
	// each draw, which immutable storage does not permit.
	glNamedBufferData( ubo, kCbSize, nullptr, GL_STREAM_DRAW );
	glCreateVertexArrays( 1, &vao );
	const GLuint posLoc = static_cast<GLuint>( d3dgl::VertexAttribLocation( "VERTEX", 0 ) );
	const GLuint uvLoc = static_cast<GLuint>( d3dgl::VertexAttribLocation( "TVERTEX", 0 ) );
	glEnableVertexArrayAttrib( vao, posLoc );
	glVertexArrayAttribFormat( vao, posLoc, 3, GL_FLOAT, GL_FALSE, 0 );
	glVertexArrayAttribBinding( vao, posLoc, 0 );
	glEnableVertexArrayAttrib( vao, uvLoc );
	glVertexArrayAttribFormat( vao, uvLoc, 2, GL_FLOAT, GL_FALSE, 12 );
	glVertexArrayAttribBinding( vao, uvLoc, 0 );
	glVertexArrayVertexBuffer( vao, 0, vb, 0, 20 );
	glVertexArrayElementBuffer( vao, ib );
	glCreateTextures( GL_TEXTURE_2D, 1, &target );
	glTextureStorage2D( target, 1, GL_RGBA8, 256, 256 );
	glCreateFramebuffers( 1, &fbo );
	glNamedFramebufferTexture( fbo, GL_COLOR_ATTACHMENT0, target, 0 );
	glCreateTextures( GL_TEXTURE_2D, 2, tex );
	for ( int i = 0; i < 2; ++i ) {
		std::vector<uint32_t> texels( 16 * 16, i ? 0xFF00FF00u : 0xFFFF0000u );
		glTextureStorage2D( tex[i], 1, GL_RGBA8, 16, 16 );
		glTextureSubImage2D( tex[i], 0, 0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, texels.data() );
	}
	glCreateSamplers( 1, &sampler );
	// The layer's sampler in GL terms: linear within and between levels. Wrapping is left unset
	// because GL repeats by default.
	glSamplerParameteri( sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR );
	glSamplerParameteri( sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR );
	std::vector<float> cpu( kCbSize / 4, 0.0f );

	for ( auto _ : state ) {
		const float clear[4] = { 0, 0, 0, 1 };
		glClearNamedFramebufferfv( fbo, GL_COLOR, 0, clear );
		glBindFramebuffer( GL_DRAW_FRAMEBUFFER, fbo );
		glViewport( 0, 0, 256, 256 );
		// Matches the layer's frame, which binds no depth view and keeps the default rasterizer
		// state, where back faces are culled.
		glDisable( GL_DEPTH_TEST );
		glEnable( GL_CULL_FACE );
		glUseProgram( program );
		glBindVertexArray( vao );
		glBindBufferBase( GL_UNIFORM_BUFFER, uboBinding, ubo );
		glBindSampler( unit, sampler );
		for ( int i = 0; i < kDrawsPerFrame; ++i ) {
			Transform( cpu.data(), i );
			cpu[16] = cpu[17] = cpu[18] = cpu[19] = 1.0f;
			// Respecifying the whole store lets earlier draws keep their data, the counterpart of
			// the layer's discarding map.
			glNamedBufferData( ubo, kCbSize, cpu.data(), GL_STREAM_DRAW );
			glBindTextureUnit( unit, tex[i & 1] );
			glDrawElements( GL_TRIANGLES, 36, GL_UNSIGNED_INT, nullptr );
			if ( ( i + 1 ) % d3dgl::kDrawsPerFlush == 0 )
				glFlush();
		}
		glFinish();
	}
	state.counters["draws"] = kDrawsPerFrame;
	glDeleteProgram( program );
	glDeleteShader( vs );
	glDeleteShader( ps );
	glDeleteBuffers( 1, &vb );
	glDeleteBuffers( 1, &ib );
	glDeleteBuffers( 1, &ubo );
	glDeleteVertexArrays( 1, &vao );
	glDeleteFramebuffers( 1, &fbo );
	glDeleteTextures( 1, &target );
	glDeleteTextures( 2, tex );
	glDeleteSamplers( 1, &sampler );
	d3dgl::InvalidateState(); // the layer's view of GL is stale now
}
BENCHMARK( BM_RawGlFrame )->Unit( benchmark::kMillisecond )->MinTime( 2.0 );

// Creating a pixel shader from stored code: translation to GLSL and the GL compile, no HLSL.
void BM_CreatePixelShaderFromStoredCode( benchmark::State &state ) {
	LayerScene &scene = Scene();
	for ( auto _ : state ) {
		ID3D11PixelShader *ps = nullptr;
		if ( FAILED( scene.device->CreatePixelShader( scene.psCode.data(), scene.psCode.size(), nullptr, &ps ) ) ) {
			state.SkipWithError( "CreatePixelShader failed" );
			return;
		}
		// Released inside the loop so that shaders do not pile up; the time of a release is thus
		// part of the figure.
		ps->Release();
	}
}
BENCHMARK( BM_CreatePixelShaderFromStoredCode )->Unit( benchmark::kMillisecond );

} // namespace

BENCHMARK_MAIN();
