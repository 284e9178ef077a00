// The context's fixed states as they draw: each family drawn into a small float target with
// shaders of the test's own and read back.
#include <cstring>
#include <map>

#include "ren_context_test_util.h"
#include "ren_gpu_test_util.h"

namespace VGE::RenderContextTest {
namespace {

using ColorRef = DX11_RenderingContext::ColorTargetRef;
using DepthRef = DX11_RenderingContext::DepthTargetRef;
using Pixel = std::vector<float>;

// A full-viewport triangle at depth z: counter-clockwise on the screen, or clockwise.
// clang-format off
struct Triangle {
	float					z;
	bool					clockwise = false;
};
// clang-format on

class StateDrawing : public ContextFixture {
protected:
	void SetUp() override {
		ContextFixture::SetUp();
		ASSERT_NE( MakeContext(), nullptr );
		target.Reset( new DX11_FullTarget() );
		ASSERT_TRUE( target->Create( VStrongRef<VRenderingContext>( context ), { 4, 4 }, 1, 1, false ) );
		vsCode = RenderGpuTest::Compile( "float4 main(float3 pos : VERTEX) : SV_Position { return float4(pos, 1.0); }", "vs_5_0" );
		ASSERT_FALSE( vsCode.empty() );
		ASSERT_EQ( dx->GetDevice()->CreateVertexShader( vsCode.data(), vsCode.size(), nullptr, &vs ), S_OK );
		const D3D11_INPUT_ELEMENT_DESC element = { "VERTEX", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0 };
		ASSERT_EQ( dx->GetDevice()->CreateInputLayout( &element, 1, vsCode.data(), vsCode.size(), &layout ), S_OK );
		Bind();
	}
	void TearDown() override {
		for ( auto &[source, shader] : pixelShaders ) {
			shader->Release();
		}
		for ( IUnknown *object : std::initializer_list<IUnknown *>{ vs, layout, vertices } ) {
			if ( object != nullptr ) {
				object->Release();
			}
		}
		target.Release();
		ContextFixture::TearDown();
	}
	void Bind() {
		dx->SetRenderTargets( ColorRef( target ), DepthRef( target ) );
		dx->GetDeviceContext()->RSSetState( dx->GetRasterizerState( DX11_RenderingContext::Rasterizer_SolidCullNone ) );
	}
	// Draws the triangle with a pixel shader whose body is given; the states stay as the test set them.
	void Draw( const Triangle &triangle, const std::string &body ) {
		const float z = triangle.z;
		// padded to the buffer's 48 bytes, which the device reads whole
		const float ccw[12] = { -1, -1, z, 3, -1, z, -1, 3, z };
		const float cw[12] = { -1, -1, z, -1, 3, z, 3, -1, z };
		if ( vertices != nullptr ) {
			vertices->Release();
			vertices = nullptr;
		}
		ASSERT_TRUE( dx->CreateBuffer(
			&vertices, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, sizeof( ccw ), triangle.clockwise ? cw : ccw, true ) );
		ID3D11PixelShader *&ps = pixelShaders[body];
		if ( ps == nullptr ) {
			const std::vector<uint8_t> code = RenderGpuTest::Compile( body.c_str(), "ps_5_0" );
			ASSERT_FALSE( code.empty() );
			ASSERT_EQ( dx->GetDevice()->CreatePixelShader( code.data(), code.size(), nullptr, &ps ), S_OK );
		}
		const UINT stride = 12, offset = 0;
		ID3D11DeviceContext *immediate = dx->GetDeviceContext();
		dx->SetInputLayout( layout );
		immediate->IASetVertexBuffers( 0, 1, &vertices, &stride, &offset );
		dx->SetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST );
		immediate->VSSetShader( vs, nullptr, 0 );
		immediate->PSSetShader( ps, nullptr, 0 );
		immediate->Draw( 3, 0 );
	}
	static std::string Solid( const char *rgba ) {
		return std::string( "float4 main(float4 pos : SV_Position) : SV_Target { return float4(" ) + rgba + "); }";
	}
	// Pixel (1, 1) of a 4 x 4 float target.
	Pixel Read( ID3D11Texture2D *texture ) {
		const std::vector<uint8_t> bytes = RenderGpuTest::ReadTextureLevel( dx->GetDevice(), dx->GetDeviceContext(), texture, 0, 64, 4 );
		Pixel pixel( 4, -1.0f );
		if ( bytes.size() == 256 ) {
			std::memcpy( pixel.data(), &bytes[64 + 16], 16 );
		}
		return pixel;
	}
	Pixel Read() { return Read( target->GetColorTexture() ); }
	void Clear( const Pixel &rgba ) { dx->ClearTarget( target, rgba.data() ); }

	// clang-format off
	VStrongRef<DX11_FullTarget> target;
	std::vector<uint8_t>	vsCode;
	ID3D11VertexShader *	vs = nullptr;
	ID3D11InputLayout *		layout = nullptr;
	ID3D11Buffer *			vertices = nullptr;
	std::map<std::string, ID3D11PixelShader *> pixelShaders;
};
// clang-format on

const Pixel kBlackPixel = { 0, 0, 0, 0 };
const Pixel kRedPixel = { 1, 0, 0, 1 };

// Front faces are counter-clockwise: cull front drops them, cull back keeps them, and the other
// way round for clockwise ones; the wireframe state draws only the edges.
TEST_F( StateDrawing, CullModesAndWireframe ) {
	struct Case {
		uint32_t state;
		bool clockwise;
		bool drawn;
	};
	const Case cases[] = { { 0, false, true }, { 0, true, true }, { 1, false, false }, { 1, true, true }, { 2, false, true },
		{ 2, true, false }, { 3, false, false } };
	for ( const Case &c : cases ) {
		Clear( kBlackPixel );
		dx->GetDeviceContext()->RSSetState( dx->GetRasterizerState( c.state ) );
		Draw( { 0.5f, c.clockwise }, Solid( "1, 0, 0, 1" ) );
		EXPECT_EQ( Read(), c.drawn ? kRedPixel : kBlackPixel )
			<< "state " << c.state << ( c.clockwise ? ", clockwise" : ", counter-clockwise" );
	}
}

// The four depth states: a test against the buffer and a write into it, each on or off; a depth
// clear clears while a state that writes no depth is bound.
TEST_F( StateDrawing, DepthStatesTestAndWriteAsNamed ) {
	Clear( kBlackPixel );
	dx->SetDepthStencilState( dx->GetNormalDepthTest() );
	Draw( { 0.5f }, Solid( "1, 0, 0, 1" ) );
	EXPECT_EQ( Read(), kRedPixel );
	Draw( { 0.7f }, Solid( "0, 1, 0, 1" ) );
	EXPECT_EQ( Read(), kRedPixel ) << "behind: rejected";
	dx->SetDepthStencilState( dx->GetDisabledDepthTest() );
	Draw( { 0.9f }, Solid( "0, 0, 1, 1" ) );
	EXPECT_EQ( Read(), ( Pixel{ 0, 0, 1, 1 } ) ) << "no test";
	dx->SetDepthStencilState( dx->GetDisabledDepthWrite() );
	Draw( { 0.3f }, Solid( "1, 1, 0, 1" ) );
	EXPECT_EQ( Read(), ( Pixel{ 1, 1, 0, 1 } ) ) << "tested and passed";
	dx->SetDepthStencilState( dx->GetNormalDepthTest() );
	Draw( { 0.4f }, Solid( "0, 1, 1, 1" ) );
	EXPECT_EQ( Read(), ( Pixel{ 0, 1, 1, 1 } ) ) << "0.3 was not written: the buffer holds 0.5";
	dx->SetDepthStencilState( dx->GetDisabledDepthTestAndWrite() );
	Draw( { 0.9f }, Solid( "1, 0, 1, 1" ) );
	EXPECT_EQ( Read(), ( Pixel{ 1, 0, 1, 1 } ) );
	dx->SetDepthStencilState( dx->GetNormalDepthTest() );
	Draw( { 0.45f }, Solid( "1, 1, 1, 1" ) );
	EXPECT_EQ( Read(), ( Pixel{ 1, 0, 1, 1 } ) ) << "0.9 was not written: the buffer holds 0.4";

	dx->SetDepthStencilState( dx->GetDisabledDepthWrite() );
	dx->ClearDepth( DepthRef( target ) );
	dx->SetDepthStencilState( dx->GetNormalDepthTest() );
	Draw( { 0.99f }, Solid( "0, 0, 0, 1" ) );
	EXPECT_EQ( Read(), ( Pixel{ 0, 0, 0, 1 } ) ) << "the clear reached the buffer";
}

// `blend` mixes by source alpha and writes destination alpha 0; `defBlend` adds into each of two
// targets, here the light-accumulation pair.
TEST_F( StateDrawing, BlendStatesMixAndAdd ) {
	Clear( { 0, 0, 1, 1 } );
	dx->SetDepthStencilState( dx->GetDisabledDepthTestAndWrite() );
	dx->SetBlendState( dx->GetAlphaBlend() );
	Draw( { 0.5f }, Solid( "1, 0, 0, 0.25" ) );
	EXPECT_EQ( Read(), ( Pixel{ 0.25f, 0, 0.75f, 0 } ) );

	const VStrongRef<VRenderingContext> owner( context );
	const ColorRef diffuse( new DX11_ColorTarget() ), specular( new DX11_ColorTarget() );
	ASSERT_TRUE( diffuse->CreateCT( owner, { 4, 4 }, 1, 1, false ) );
	ASSERT_TRUE( specular->CreateCT( owner, { 4, 4 }, 1, 1, false ) );
	const float one[4] = { 1, 1, 1, 1 };
	dx->ClearColor( diffuse, one );
	dx->ClearColor( specular, one );
	dx->SetScreenTarget( DX11_RenderingContext::Target_LightDiffuse, diffuse );
	dx->SetScreenTarget( DX11_RenderingContext::Target_LightSpecular, specular );
	ASSERT_TRUE( dx->BindLightAccumulationTargets() );
	dx->GetDeviceContext()->RSSetState( dx->GetRasterizerState( DX11_RenderingContext::Rasterizer_SolidCullNone ) );
	dx->SetBlendState( dx->GetAdditiveBlend() );
	dx->SetDepthStencilState( dx->GetDisabledDepthTestAndWrite() );
	const std::string both =
		"struct Out { float4 a : SV_Target0; float4 b : SV_Target1; };\n"
		"Out main(float4 pos : SV_Position) { Out o; o.a = float4(0.25, 0.5, 0, 1); o.b = float4(0, 0.125, 0.25, 0.5); return o; }";
	Draw( { 0.5f }, both );
	Draw( { 0.5f }, both );
	EXPECT_EQ( Read( diffuse->GetColorTexture() ), ( Pixel{ 0.5f, 1, 0, 2 } ) ) << "cleared to 0 by the bind, then two additions";
	EXPECT_EQ( Read( specular->GetColorTexture() ), ( Pixel{ 0, 0.25f, 0.5f, 1 } ) );
}

// Sampler 0 wraps with linear filtering, sampler 1 gives its white border outside the texture,
// sampler 2 clamps.
TEST_F( StateDrawing, SamplersAddressAsNamed ) {
	const float texels[16] = { 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0.5f, 0.5f, 0.5f, 1 };
	const D3D11_TEXTURE2D_DESC desc = { 2, 2, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, { 1, 0 }, D3D11_USAGE_DEFAULT,
		D3D11_BIND_SHADER_RESOURCE, 0, 0 };
	const D3D11_SUBRESOURCE_DATA data = { texels, 32, 0 };
	ID3D11Texture2D *texture = nullptr;
	ID3D11ShaderResourceView *view = nullptr;
	ASSERT_EQ( dx->GetDevice()->CreateTexture2D( &desc, &data, &texture ), S_OK );
	ASSERT_EQ( dx->GetDevice()->CreateShaderResourceView( texture, nullptr, &view ), S_OK );
	struct Case {
		const char *sampler;
		const char *uv;
		Pixel expected;
	};
	const Case cases[] = {
		{ "s0", "1.25, 0.25", { 1, 0, 0, 1 } },			 // wrapped onto texel (0, 0)
		{ "s0", "0.75, 1.75", { 0.5f, 0.5f, 0.5f, 1 } }, // wrapped onto texel (1, 1)
		{ "s1", "0.75, 0.25", { 0, 1, 0, 1 } },			 // inside: texel (1, 0)
		{ "s1", "1.5, 0.25", { 1, 1, 1, 1 } },			 // outside: the border
	};
	for ( const Case &c : cases ) {
		Clear( kBlackPixel );
		dx->SetShaderResource( 0, view );
		Draw( { 0.5f }, std::string( "Texture2D tex : register(t0);\nSamplerState smp : register(" ) + c.sampler +
							");\nfloat4 main(float4 pos : SV_Position) : SV_Target { return tex.SampleLevel(smp, float2(" + c.uv +
							"), 0); }" );
		const Pixel seen = Read();
		for ( int i = 0; i < 4; ++i ) {
			EXPECT_NEAR( seen[i], c.expected[i], 1e-4 ) << c.sampler << " at " << c.uv << ", component " << i;
		}
	}
	dx->UnbindShaderResources();
	view->Release();
	texture->Release();

	// sampler 2 (the shadow lookups') clamps: outside the texture it reads the edge texel of a
	// depth buffer, where a border would read its zero colour
	DX11_DepthTarget depth;
	ASSERT_TRUE( depth.CreateDM( VStrongRef<VRenderingContext>( context ), { 2, 2 }, nullptr ) );
	dx->GetDeviceContext()->ClearDepthStencilView( depth.GetDepthStencilView(), D3D11_CLEAR_DEPTH, 0.5f, 0 );
	Clear( kBlackPixel );
	dx->SetShaderResource( 0, depth.GetDepthView() );
	Draw( { 0.5f }, "Texture2D<float> depth : register(t0);\nSamplerState smp : register(s2);\n"
					"float4 main(float4 pos : SV_Position) : SV_Target { return depth.SampleLevel(smp, float2(1.5, -0.5), 0).xxxx; }" );
	EXPECT_EQ( Read()[0], 0.5f );
	dx->UnbindShaderResources();
}

// The context's writes reach the buffers its target binds put on the stages: b0's projection, b4's
// identity entry and b5 at the screen size.
TEST_F( StateDrawing, ConstantWritesReachTheBoundBuffers ) {
	VMatrixT4nrf projection;
	projection.m[1] = 5.0f;
	projection.m[3] = -2.0f;
	const VMatrixT4nrf identity;
	dx->UpdateConstantBufferGlobal(
		projection, VVector3nrf( 1, 2, 3 ), identity, identity, VVector4nrf( 0, 0, 0, 0 ), VVector4nrf( 1, 1, 1, 1 ) );
	dx->UpdateBoneMatrices( VStrongRef<VMeshObj>() );
	dx->UpdateConstantBufferScreenInfo( 0.5f, 2.0f, 0, 0, 0, 0, 0, 7.0f, 8.0f, identity );
	dx->SetDepthStencilState( dx->GetDisabledDepthTestAndWrite() );
	const char *const reads[3][2] = {
		{ "cbuffer Global : register(b0) { row_major float4x4 projection; };\n", "projection[0]" },
		{ "cbuffer Bones : register(b4) { row_major float4x4 bones[64]; };\n", "bones[0][0]" },
		{ "cbuffer Screen : register(b5) { float4 times; float4 hdr; float4 dof; };\n", "float4(times.z, times.w, dof.w, times.x)" },
	};
	const Pixel expected[3] = { { 1, 5, 0, -2 }, { 1, 0, 0, 0 }, { dx->GetScreenWidth(), dx->GetScreenHeight(), 3.0f, 0.5f } };
	for ( int i = 0; i < 3; ++i ) {
		Clear( kBlackPixel );
		Draw( { 0.5f }, std::string( reads[i][0] ) + "float4 main(float4 pos : SV_Position) : SV_Target { return " + reads[i][1] + "; }" );
		EXPECT_EQ( Read(), expected[i] ) << reads[i][1];
	}
}

} // namespace
} // namespace VGE::RenderContextTest
