// The renderer's fixed state objects: rasterizer, depth-stencil, blend and sampler states.
#include <cmath>

#include "d3d_fixture.h"
#include "d3dgl.h"

namespace d3dtest {
namespace {

// Draws with the renderer's state objects into small float targets and reads the pixels back, so
// that each state is judged by its effect and not by its description. A test creates the state,
// binds it with a target, draws through DrawPositions or FullScreen and compares what ReadFloat4
// returns with values worked out by hand. The float format keeps results above 1 and allows exact
// comparison where no filtering is involved. State stays bound on the context between draws, so
// the order of clears, binds and draws is part of each test. The last test draws nothing and
// checks that invalid descriptions are refused.
class D3D11States : public ColorDrawTest {};

// The fields are filled by position: counter-clockwise faces are the front, the depth bias is 0
// with a slope-scaled bias of 2, and depth clipping, scissor, multisampling and line antialiasing
// are off. With scissor off, a test needs no scissor rectangle.
D3D11_RASTERIZER_DESC RendererRasterizer( D3D11_FILL_MODE fill, D3D11_CULL_MODE cull ) {
	return { fill, cull, TRUE, 0, 0.0f, 2.0f, FALSE, FALSE, FALSE, FALSE };
}

// Each of the four fill and cull pairs is drawn with both windings, and the expected pixels come
// from the case table.
TEST_F( D3D11States, RendererRasterizerStates ) {
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> tex( Target( 16, 16, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	BindTargets( 1, rtv.addr(), nullptr, 16, 16 );
	SetColor( 1, 1, 1, 1 );
	// Vertices on pixel centres (0.5,0.5), (12.5,0.5), (0.5,12.5): the wireframe covers row 0 and
	// column 0; pixel (3,3) is inside.
	const float a[2] = { -0.9375f, 0.9375f }, b[2] = { 0.5625f, 0.9375f }, c2[2] = { -0.9375f, -0.5625f };
	// Clip coordinates come from pixel positions by x = 2 * px / 16 - 1 and y = 1 - 2 * py / 16:
	// 0.5 gives -0.9375 in x and 0.9375 in y, and 12.5 gives 0.5625 and -0.5625. Going top left,
	// bottom left, top right is counter-clockwise on screen; the next list swaps the last two
	// corners.
	const std::vector<float> ccw = { a[0], a[1], 0, c2[0], c2[1], 0, b[0], b[1], 0 }; // front-facing with FrontCounterClockwise
	const std::vector<float> cw = { a[0], a[1], 0, b[0], b[1], 0, c2[0], c2[1], 0 };
	struct Case {
		D3D11_FILL_MODE fill;
		D3D11_CULL_MODE cull;
		bool frontDrawn, backDrawn, interiorFilled;
	} cases[] = { { D3D11_FILL_SOLID, D3D11_CULL_NONE, true, true, true }, { D3D11_FILL_SOLID, D3D11_CULL_FRONT, false, true, true },
		{ D3D11_FILL_SOLID, D3D11_CULL_BACK, true, false, true }, { D3D11_FILL_WIREFRAME, D3D11_CULL_NONE, true, true, false } };
	for ( const Case &c : cases ) {
		SCOPED_TRACE( testing::Message() << "fill " << c.fill << " cull " << c.cull );
		D3D11_RASTERIZER_DESC d = RendererRasterizer( c.fill, c.cull );
		Com<ID3D11RasterizerState> rs;
		ASSERT_EQ( device->CreateRasterizerState( &d, &rs ), S_OK );
		context->RSSetState( rs );
		for ( int face = 0; face < 2; ++face ) {
			const float black[4] = { 0, 0, 0, 0 };
			// The target is cleared for each face. Without this, pixels from the front face would
			// remain and make a culled back face look drawn.
			context->ClearRenderTargetView( rtv, black );
			DrawPositions( face == 0 ? ccw : cw );
			std::vector<Rgba> px = ReadFloat4( tex );
			const bool drawn = face == 0 ? c.frontDrawn : c.backDrawn;
			// A wireframe shows on the top edge; a solid triangle covers the interior.
			const Rgba &probe = c.interiorFilled ? px[3 * 16 + 3] : px[0 * 16 + 4];
			// Solid cases look at index 51, row 3 and column 3; the wireframe case looks at index
			// 4, which is on the top edge. A culled triangle leaves the cleared 0 at either place.
			EXPECT_FLOAT_EQ( probe.r, drawn ? 1.0f : 0.0f ) << "face " << face;
			// The interior is checked again because a wireframe must leave it black even when the
			// triangle is drawn. Without this check, a wireframe state that filled the triangle
			// would pass.
			EXPECT_FLOAT_EQ( px[3 * 16 + 3].r, drawn && c.interiorFilled ? 1.0f : 0.0f ) << "face " << face;
		}
	}
}

TEST_F( D3D11States, RendererDepthStencilStates ) {
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> tex( Target( 4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	// The typeless format lets one texture be both a depth target and a shader resource. It
	// carries no depth format of its own, so the view made from it has to name D32_FLOAT.
	D3D11_TEXTURE2D_DESC dd = { 4, 4, 1, 1, DXGI_FORMAT_R32_TYPELESS, { 1, 0 }, D3D11_USAGE_DEFAULT,
		D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE, 0, 0 };
	Com<ID3D11Texture2D> depth;
	ASSERT_EQ( device->CreateTexture2D( &dd, nullptr, &depth ), S_OK );
	D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc = {};
	dsvDesc.Format = DXGI_FORMAT_D32_FLOAT;
	dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
	Com<ID3D11DepthStencilView> dsv;
	ASSERT_EQ( device->CreateDepthStencilView( depth, &dsvDesc, &dsv ), S_OK );
	const D3D11_DEPTH_STENCILOP_DESC keep = { D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
		D3D11_COMPARISON_ALWAYS };
	// Zero is not a valid stencil operation or comparison. Such faces are accepted here because
	// every case creates its state with stencil off.
	const D3D11_DEPTH_STENCILOP_DESC zero = {};
	// In the first case z 0.25 passes against 0.5 and is written, so z 0.4 then fails against
	// 0.25. With writes masked off the depth stays 0.5 and 0.4 passes. With the test disabled
	// nothing is compared or written, whatever the write mask says, so all three draws appear.
	struct Case {
		const char *name;
		BOOL enable;
		D3D11_DEPTH_WRITE_MASK write;
		bool zeroFaces;
		bool farDrawn;	   // z 0.75 over depth 0.5
		bool nearDrawn;	   // z 0.25 over depth 0.5
		bool farAfterNear; // z 0.4 after the near draw: shows whether the near draw wrote depth
	} cases[] = { { "normalDepthTest", TRUE, D3D11_DEPTH_WRITE_MASK_ALL, false, false, true, false },
		{ "disabledDepthTest", FALSE, D3D11_DEPTH_WRITE_MASK_ALL, false, true, true, true },
		{ "disabledDepthWrite", TRUE, D3D11_DEPTH_WRITE_MASK_ZERO, false, false, true, true },
		{ "disabledDepthTestAndWrite", FALSE, D3D11_DEPTH_WRITE_MASK_ZERO, false, true, true, true },
		{ "depth target state", TRUE, D3D11_DEPTH_WRITE_MASK_ALL, true, false, true, false } };
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		D3D11_DEPTH_STENCIL_DESC d = { c.enable, c.write, D3D11_COMPARISON_LESS_EQUAL, FALSE, 0xFF, 0xFF, c.zeroFaces ? zero : keep,
			c.zeroFaces ? zero : keep };
		Com<ID3D11DepthStencilState> state;
		ASSERT_EQ( device->CreateDepthStencilState( &d, &state ), S_OK ) << d3dgl::LastErrorMessage();
		BindTargets( 1, rtv.addr(), dsv, 4, 4 );
		// The reference value of 1 goes with the zero-face case; with stencil off it has no effect
		// on the result.
		context->OMSetDepthStencilState( state, c.zeroFaces ? 1 : 0 );
		const float black[4] = { 0, 0, 0, 0 };
		// The helper clears colour but leaves depth alone, so each call shows just its own draw
		// while depth carries over from the call before. It reads index 5, the pixel at row 1 and
		// column 1.
		auto drawnAt = [&]( float z ) {
			context->ClearRenderTargetView( rtv, black );
			SetColor( 1, 0, 0, 1 );
			FullScreen( z );
			return ReadFloat4( tex )[5].r == 1.0f;
		};
		context->ClearDepthStencilView( dsv, D3D11_CLEAR_DEPTH, 0.5f, 0 );
		EXPECT_EQ( drawnAt( 0.75f ), c.farDrawn );
		// Depth goes back to 0.5 before the near draw, so that its result does not depend on the
		// far draw. There is no such clear before the 0.4 draw, because that one has to meet the
		// depth the near draw left behind.
		context->ClearDepthStencilView( dsv, D3D11_CLEAR_DEPTH, 0.5f, 0 );
		EXPECT_EQ( drawnAt( 0.25f ), c.nearDrawn );
		EXPECT_EQ( drawnAt( 0.4f ), c.farAfterNear );
	}
}

TEST_F( D3D11States, RendererBlendStates ) {
	Com<ID3D11RenderTargetView> rtv0, rtv1;
	Com<ID3D11Texture2D> tex0( Target( 2, 2, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv0 ) );
	Com<ID3D11Texture2D> tex1( Target( 2, 2, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv1 ) );
	D3D11_BLEND_DESC alpha = {};
	D3D11_BLEND_DESC additive = {};
	// With independent blending on, each target uses its own entry, so all eight are filled. The
	// alpha state leaves it off, and then entry 0 applies to every target.
	additive.IndependentBlendEnable = TRUE;
	for ( int i = 0; i < 8; ++i ) {
		alpha.RenderTarget[i] = { TRUE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD, D3D11_BLEND_ZERO,
			D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL };
		additive.RenderTarget[i] = { TRUE, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ONE,
			D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL };
	}
	Com<ID3D11BlendState> blend, defBlend;
	ASSERT_EQ( device->CreateBlendState( &alpha, &blend ), S_OK );
	ASSERT_EQ( device->CreateBlendState( &additive, &defBlend ), S_OK );
	// The second output is half the first, so the two targets end up with different values and a
	// mix-up between them would show.
	Com<ID3D11PixelShader> two( PS( R"(
cbuffer Color : register(b0) { float4 color; };
struct Out { float4 a : SV_Target0; float4 b : SV_Target1; };
Out main(float4 pos : SV_Position) { Out o; o.a = color; o.b = color * 0.5; return o; }
)" ) );
	D3D11_RASTERIZER_DESC rd = RendererRasterizer( D3D11_FILL_SOLID, D3D11_CULL_NONE );
	Com<ID3D11RasterizerState> rs;
	ASSERT_EQ( device->CreateRasterizerState( &rd, &rs ), S_OK );
	context->RSSetState( rs );
	ID3D11RenderTargetView *both[2] = { rtv0, rtv1 };
	BindTargets( 2, both, nullptr, 2, 2 );
	// The two-output shader is bound after BindTargets and stays bound for all the draws below.
	context->PSSetShader( two, nullptr, 0 );
	const float dst[4] = { 0, 0, 1, 1 };
	context->ClearRenderTargetView( rtv0, dst );
	context->ClearRenderTargetView( rtv1, dst );

	// Alpha blending writes destination alpha 0 (SrcBlendAlpha and DestBlendAlpha ZERO).
	context->OMSetBlendState( blend, nullptr, 0xFFFFFFFFu );
	// Source alpha is 0.25, so red becomes 1 * 0.25 + 0 * 0.75 = 0.25 and blue becomes 0 * 0.25 +
	// 1 * 0.75 = 0.75.
	SetColor( 1, 0, 0, 0.25f );
	FullScreen( 0 );
	Rgba p = ReadFloat4( tex0 )[0];
	EXPECT_FLOAT_EQ( p.r, 0.25f );
	EXPECT_FLOAT_EQ( p.b, 0.75f );
	EXPECT_FLOAT_EQ( p.a, 0.0f );

	// Additive into both targets.
	context->ClearRenderTargetView( rtv0, dst );
	context->ClearRenderTargetView( rtv1, dst );
	context->OMSetBlendState( defBlend, nullptr, 0xFFFFFFFFu );
	SetColor( 0.5f, 0.25f, 0.5f, 1 );
	FullScreen( 0 );
	// Drawing twice shows accumulation. In the first target blue is 1 + 0.5 + 0.5 = 2 and alpha is
	// 1 + 1 + 1 = 3, neither clamped by the float format. The second target adds half as much, so
	// its blue is 1 + 0.25 + 0.25 = 1.5.
	FullScreen( 0 );
	p = ReadFloat4( tex0 )[0];
	EXPECT_FLOAT_EQ( p.r, 1.0f );
	EXPECT_FLOAT_EQ( p.g, 0.5f );
	EXPECT_FLOAT_EQ( p.b, 2.0f );
	EXPECT_FLOAT_EQ( p.a, 3.0f );
	p = ReadFloat4( tex1 )[0];
	EXPECT_FLOAT_EQ( p.r, 0.5f );
	EXPECT_FLOAT_EQ( p.b, 1.5f );

	// NULL: no blending, the source replaces the destination.
	context->OMSetBlendState( nullptr, nullptr, 0xFFFFFFFFu );
	// The target is deliberately not cleared: it still holds red 1 and alpha 3, so reading 0.5 for
	// both shows that the old values were replaced.
	SetColor( 0.5f, 0.5f, 0.5f, 0.5f );
	FullScreen( 0 );
	p = ReadFloat4( tex0 )[0];
	EXPECT_FLOAT_EQ( p.r, 0.5f );
	EXPECT_FLOAT_EQ( p.a, 0.5f );
}

// The three samplers of the renderer on a 2x2 texture: linear/wrap, point/border white,
// point/clamp (whose comparison function must have no effect).
TEST_F( D3D11States, RendererSamplerStates ) {
	// The top row is red, green and the bottom row is blue, white. Texel centres lie at 0.25 and
	// 0.75 on both axes.
	const float texels[4][4] = { { 1, 0, 0, 1 }, { 0, 1, 0, 1 }, { 0, 0, 1, 1 }, { 1, 1, 1, 1 } };
	D3D11_TEXTURE2D_DESC td = { 2, 2, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, { 1, 0 }, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0,
		0 };
	// The row pitch is 32 bytes: two texels of four 4-byte floats.
	D3D11_SUBRESOURCE_DATA init = { texels, 32, 0 };
	Com<ID3D11Texture2D> tex;
	ASSERT_EQ( device->CreateTexture2D( &td, &init, &tex ), S_OK );
	Com<ID3D11ShaderResourceView> srv;
	ASSERT_EQ( device->CreateShaderResourceView( tex, nullptr, &srv ), S_OK );
	D3D11_SAMPLER_DESC descs[3] = { { D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_WRAP, D3D11_TEXTURE_ADDRESS_WRAP,
										D3D11_TEXTURE_ADDRESS_WRAP, 0, 1, D3D11_COMPARISON_ALWAYS, { 0, 0, 0, 0 }, 0, D3D11_FLOAT32_MAX },
		{ D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_BORDER, D3D11_TEXTURE_ADDRESS_BORDER, D3D11_TEXTURE_ADDRESS_BORDER, 0, 0,
			D3D11_COMPARISON_ALWAYS, { 1, 1, 1, 1 }, 0, 0.0f },
		{ D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1,
			D3D11_COMPARISON_LESS, { 0, 0, 0, 0 }, 0, D3D11_FLOAT32_MAX } };
	ID3D11SamplerState *samplers[3] = {};
	for ( int i = 0; i < 3; ++i )
		ASSERT_EQ( device->CreateSamplerState( &descs[i], &samplers[i] ), S_OK );
	// The pixel at column i samples uv[i] with sampler s0, s1 or s2 by row.
	Com<ID3D11PixelShader> ps( PS( R"(
Texture2D tex : register(t0);
SamplerState s0 : register(s0);
SamplerState s1 : register(s1);
SamplerState s2 : register(s2);
float4 main(float4 pos : SV_Position) : SV_Target {
  const float2 uv[4] = { float2(0.25, 0.25), float2(1.25, 0.25), float2(-0.25, 0.75), float2(0.5, 0.25) };
  float2 c = uv[(uint)pos.x];
  if (pos.y < 1) return tex.Sample(s0, c);
  if (pos.y < 2) return tex.Sample(s1, c);
  return tex.Sample(s2, c);
}
)" ) );
	// One draw covers every combination: the 4x3 target has a column for each coordinate and a row
	// for each sampler. Pixel centres lie at .5, so the cast of pos.x gives 0 to 3.
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> out( Target( 4, 3, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	BindTargets( 1, rtv.addr(), nullptr, 4, 3 );
	context->PSSetShader( ps, nullptr, 0 );
	context->PSSetShaderResources( 0, 1, srv.addr() );
	// The renderer's binding order: 2, 1, 0.
	for ( int i = 2; i >= 0; --i )
		context->PSSetSamplers( i, 1, &samplers[i] );
	// The context holds its own reference to a bound sampler, so the local ones can go before the
	// draw.
	for ( ID3D11SamplerState *s : samplers )
		s->Release();
	D3D11_RASTERIZER_DESC rd = RendererRasterizer( D3D11_FILL_SOLID, D3D11_CULL_NONE );
	Com<ID3D11RasterizerState> rs;
	ASSERT_EQ( device->CreateRasterizerState( &rd, &rs ), S_OK );
	context->RSSetState( rs );
	FullScreen( 0 );
	std::vector<Rgba> px = ReadFloat4( out );
	// The comparison allows 1e-3 because texture filtering may use weights of limited precision.
	auto expect = [&]( int row, int col, Rgba e ) {
		const Rgba &p = px[row * 4 + col];
		EXPECT_NEAR( p.r, e.r, 1e-3 ) << row << "," << col;
		EXPECT_NEAR( p.g, e.g, 1e-3 ) << row << "," << col;
		EXPECT_NEAR( p.b, e.b, 1e-3 ) << row << "," << col;
		EXPECT_NEAR( p.a, e.a, 1e-3 ) << row << "," << col;
	};
	expect( 0, 0, { 1, 0, 0, 1 } );		  // linear at a texel centre
	expect( 0, 1, { 1, 0, 0, 1 } );		  // wrap: 1.25 -> 0.25
	expect( 0, 2, { 1, 1, 1, 1 } );		  // wrap: (-0.25, 0.75) -> the centre of the bottom-right texel
	// u 0.5 lies midway between the centres 0.25 and 0.75, so red and green count half each. For
	// the point samplers it is the border between two texels, where rounding decides, and no value
	// is expected there.
	expect( 0, 3, { 0.5f, 0.5f, 0, 1 } ); // linear between red and green
	expect( 1, 0, { 1, 0, 0, 1 } );		  // point
	expect( 1, 1, { 1, 1, 1, 1 } );		  // border white
	expect( 1, 2, { 1, 1, 1, 1 } );
	// u 1.25 clamps to 1, which falls in the green texel. With wrap the same coordinate gave red,
	// and with border it gave white.
	expect( 2, 1, { 0, 1, 0, 1 } ); // clamp to the right edge
	expect( 2, 2, { 0, 0, 1, 1 } ); // clamp to the left edge, bottom row
}

TEST_F( D3D11States, InvalidDescriptionsAreRefused ) {
	// Direct3D 11 fill modes are 2 and 3 and its address modes start at 1, so the 1 here and the 0
	// in the sampler are outside their enums. The other fields are valid, which leaves one cause
	// for each refusal.
	D3D11_RASTERIZER_DESC rd = RendererRasterizer( static_cast<D3D11_FILL_MODE>( 1 ), D3D11_CULL_NONE );
	ID3D11RasterizerState *rs = nullptr;
	EXPECT_EQ( device->CreateRasterizerState( &rd, &rs ), E_INVALIDARG );
	D3D11_SAMPLER_DESC sd = { D3D11_FILTER_MIN_MAG_MIP_POINT, static_cast<D3D11_TEXTURE_ADDRESS_MODE>( 0 ), D3D11_TEXTURE_ADDRESS_WRAP,
		D3D11_TEXTURE_ADDRESS_WRAP, 0, 1, D3D11_COMPARISON_ALWAYS, { 0, 0, 0, 0 }, 0, 1 };
	ID3D11SamplerState *ss = nullptr;
	EXPECT_EQ( device->CreateSamplerState( &sd, &ss ), E_INVALIDARG );
	// Invalid stencil faces are refused only when stencil is on.
	D3D11_DEPTH_STENCIL_DESC dd = { TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS_EQUAL, TRUE, 0xFF, 0xFF, {}, {} };
	ID3D11DepthStencilState *ds = nullptr;
	// The empty faces are the same as those the depth test creates with stencil off, where they
	// are accepted; here StencilEnable is TRUE and they are refused.
	EXPECT_EQ( device->CreateDepthStencilState( &dd, &ds ), E_INVALIDARG );
	// The pointers started as null, so these checks show that no refused call handed out an
	// object.
	EXPECT_EQ( rs, nullptr );
	EXPECT_EQ( ss, nullptr );
	EXPECT_EQ( ds, nullptr );
}

} // namespace
} // namespace d3dtest
