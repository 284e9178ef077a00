// D3D conventions: origin, depth range and clamping, facing, clears, multiple targets, depth
// textures read as R32_FLOAT, and the read/write hazard rule.
#include <cstring>

#include "d3d_fixture.h"
#include "d3dgl.h"

namespace d3dtest {
namespace {

// Draws clip-space triangles into small targets and compares single pixels and depth values with
// what D3D prescribes. Colour is read back directly, while depth goes through ReadDepth, which
// draws the depth texture's shader view into a float target. ReadDepth therefore replaces the
// bound targets and the depth, blend and rasterizer states, and tests that loop must bind theirs
// again in each round. A texture cannot be an output and a shader input at once, so tests take the
// depth view off the output stage before reading it.
class D3D11Render : public ColorDrawTest {
protected:
	// An R32_TYPELESS depth texture with a D32_FLOAT view and an R32_FLOAT shader view.
	ID3D11Texture2D *Depth( UINT w, UINT h, ID3D11DepthStencilView **dsv, ID3D11ShaderResourceView **srv ) {
		// The typeless format is what allows one texture to have both a D32_FLOAT depth view and
		// an R32_FLOAT shader view; both bind flags are needed for the same reason.
		D3D11_TEXTURE2D_DESC d = { w, h, 1, 1, DXGI_FORMAT_R32_TYPELESS, { 1, 0 }, D3D11_USAGE_DEFAULT,
			D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE, 0, 0 };
		ID3D11Texture2D *t = nullptr;
		EXPECT_EQ( device->CreateTexture2D( &d, nullptr, &t ), S_OK ) << d3dgl::LastErrorMessage();
		D3D11_DEPTH_STENCIL_VIEW_DESC dd = {};
		dd.Format = DXGI_FORMAT_D32_FLOAT;
		dd.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
		EXPECT_EQ( device->CreateDepthStencilView( t, &dd, dsv ), S_OK ) << d3dgl::LastErrorMessage();
		D3D11_SHADER_RESOURCE_VIEW_DESC sd = {};
		sd.Format = DXGI_FORMAT_R32_FLOAT;
		sd.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
		// Most detailed mip 0 and one level, the only one the texture has.
		sd.Texture2D = { 0, 1 };
		EXPECT_EQ( device->CreateShaderResourceView( t, &sd, srv ), S_OK ) << d3dgl::LastErrorMessage();
		// The caller owns three references: the returned texture and the two views written through
		// dsv and srv.
		return t;
	}
	// Reads a depth texture as floats through a pixel shader that loads its R32_FLOAT view.
	std::vector<float> ReadDepth( ID3D11ShaderResourceView *depthSrv, UINT w, UINT h ) {
		// Load takes whole texel coordinates. A pixel centre such as 2.5 truncates to 2, so with a
		// target as large as the depth texture each pixel reads its own texel without filtering.
		Com<ID3D11PixelShader> load( PS( R"(
Texture2D<float> depth : register(t0);
float4 main(float4 pos : SV_Position) : SV_Target { return float4(depth.Load(int3(pos.xy, 0)), 0, 0, 1); }
)" ) );
		Com<ID3D11RenderTargetView> rtv;
		Com<ID3D11Texture2D> out( Target( w, h, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
		// Comes before the shader view is bound: while the depth texture is still an output,
		// binding its view would bind nothing and the shader would read zeros.
		BindTargets( 1, rtv.addr(), nullptr, w, h );
		context->PSSetShader( load, nullptr, 0 );
		context->PSSetShaderResources( 0, 1, &depthSrv );
		context->OMSetDepthStencilState( nullptr, 0 );
		// Null restores the default of no blending and full writes, so a blend state with a zero
		// write mask left by the test cannot suppress this draw.
		context->OMSetBlendState( nullptr, nullptr, 0xFFFFFFFFu );
		Com<ID3D11RasterizerState> none( Rasterizer( D3D11_CULL_NONE, FALSE, TRUE ) );
		context->RSSetState( none );
		DrawPositions( { -1, -1, 0, -1, 3, 0, 3, -1, 0 } );
		std::vector<float> result;
		for ( const Rgba &p : ReadFloat4( out ) )
			result.push_back( p.r );
		// Takes the view off slot 0 again, so the next test round can bind the depth texture as an
		// output without a conflict.
		ID3D11ShaderResourceView *nothing = nullptr;
		context->PSSetShaderResources( 0, 1, &nothing );
		// Later DrawPositions calls expect the fixture's colour shader. A different shader set by
		// the test is not brought back.
		context->PSSetShader( ps_, nullptr, 0 );
		return result;
	}
};

// Upper-left origin: a triangle in the top-left of clip space lands in the first rows.
TEST_F( D3D11Render, TopOfClipSpaceIsRowZero ) {
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> tex( Target( 8, 8, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	BindTargets( 1, rtv.addr(), nullptr, 8, 8 );
	Com<ID3D11RasterizerState> none( Rasterizer( D3D11_CULL_NONE, FALSE, TRUE ) );
	context->RSSetState( none );
	// In pixels the corners are (0, 0), (4, 0) and (0, 4), so pixels with centre x + y below 4 are
	// red. With a flipped y axis the red corner would appear in row 7.
	DrawPositions( { -1, 1, 0, 0, 1, 0, -1, 0, 0 } ); // the top-left quarter, cut on its diagonal
	std::vector<Rgba> px = ReadFloat4( tex );
	EXPECT_FLOAT_EQ( px[0 * 8 + 0].r, 1.0f ); // top-left corner
	EXPECT_FLOAT_EQ( px[7 * 8 + 0].r, 0.0f ); // bottom-left corner
	EXPECT_FLOAT_EQ( px[0 * 8 + 7].r, 0.0f ); // top-right corner
	// Centre (1.5, 1.5) sums to 3, still on the inner side of the diagonal.
	EXPECT_FLOAT_EQ( px[1 * 8 + 1].r, 1.0f );
}

// Depth is z/w in 0..1; with depth clipping off, geometry beyond 0..1 is clamped, not clipped.
TEST_F( D3D11Render, DepthIsZeroToOneAndClampsWithoutClipping ) {
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> tex( Target( 4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	Com<ID3D11DepthStencilView> dsv;
	Com<ID3D11ShaderResourceView> depthSrv;
	Com<ID3D11Texture2D> depth( Depth( 4, 4, &dsv, &depthSrv ) );
	// ALWAYS with writes on stores the depth of each drawn fragment whatever the buffer held, so
	// only clipping and clamping decide the outcome.
	D3D11_DEPTH_STENCIL_DESC dd = { TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_ALWAYS, FALSE, 0xFF, 0xFF, {}, {} };
	Com<ID3D11DepthStencilState> always;
	ASSERT_EQ( device->CreateDepthStencilState( &dd, &always ), S_OK );
	// An undrawn case keeps the cleared 0.75, a value no drawn case produces. z 0.25 must be
	// stored as 0.25; a depth range of -1..1 would turn it into 0.625. With clipping off, 1.5 is
	// stored as 1 and -0.5 as 0.
	struct Case {
		float z;
		BOOL depthClip;
		bool drawn;
		float depth;
	} cases[] = { { 0.25f, TRUE, true, 0.25f }, { 1.5f, TRUE, false, 0.75f }, { 1.5f, FALSE, true, 1.0f }, { -0.5f, FALSE, true, 0.0f },
		{ -0.5f, TRUE, false, 0.75f } };
	for ( const Case &c : cases ) {
		SCOPED_TRACE( testing::Message() << "z " << c.z << " clip " << c.depthClip );
		const float black[4] = { 0, 0, 0, 0 };
		context->ClearRenderTargetView( rtv, black );
		context->ClearDepthStencilView( dsv, D3D11_CLEAR_DEPTH, 0.75f, 0 );
		// Bound anew for each case, because ReadDepth at the end of the previous one left its own
		// target and states on the context.
		BindTargets( 1, rtv.addr(), dsv, 4, 4 );
		context->OMSetDepthStencilState( always, 0 );
		Com<ID3D11RasterizerState> rs( Rasterizer( D3D11_CULL_NONE, TRUE, c.depthClip ) );
		context->RSSetState( rs );
		DrawPositions( { -1, -1, c.z, -1, 3, c.z, 3, -1, c.z } );
		EXPECT_FLOAT_EQ( ReadFloat4( tex )[5].r, c.drawn ? 1.0f : 0.0f );
		// Releases the depth texture from the output stage so that its shader view can be read.
		context->OMSetRenderTargets( 0, nullptr, nullptr );
		EXPECT_NEAR( ReadDepth( depthSrv, 4, 4 )[5], c.depth, 1e-6 );
	}
}

// Draws the same full-target triangle in both windings under each state. An image rendered upside
// down would also mirror the winding, so a wrong flip shows up here as swapped results.
TEST_F( D3D11Render, CullingFollowsWindingAndFrontCounterClockwise ) {
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> tex( Target( 4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	BindTargets( 1, rtv.addr(), nullptr, 4, 4 );
	const std::vector<float> ccw = { -1, -1, 0, 3, -1, 0, -1, 3, 0 }; // counter-clockwise in clip space (y up)
	// The same corners with the last two swapped, which reverses the winding and leaves the
	// coverage unchanged.
	const std::vector<float> cw = { -1, -1, 0, -1, 3, 0, 3, -1, 0 };
	// With frontCcw TRUE the counter-clockwise triangle is the front face, so culling back keeps
	// it and culling front removes it. FALSE swaps the two, and NONE keeps both.
	struct Case {
		D3D11_CULL_MODE cull;
		BOOL frontCcw;
		bool ccwDrawn, cwDrawn;
	} cases[] = { { D3D11_CULL_BACK, TRUE, true, false }, { D3D11_CULL_BACK, FALSE, false, true }, { D3D11_CULL_FRONT, TRUE, false, true },
		{ D3D11_CULL_FRONT, FALSE, true, false }, { D3D11_CULL_NONE, TRUE, true, true } };
	for ( const Case &c : cases ) {
		SCOPED_TRACE( testing::Message() << "cull " << c.cull << " frontCCW " << c.frontCcw );
		Com<ID3D11RasterizerState> rs( Rasterizer( c.cull, c.frontCcw, FALSE ) );
		context->RSSetState( rs );
		for ( int winding = 0; winding < 2; ++winding ) {
			// Cleared for each winding, since a culled draw would otherwise leave the previous
			// triangle's red in place.
			const float black[4] = { 0, 0, 0, 0 };
			context->ClearRenderTargetView( rtv, black );
			DrawPositions( winding == 0 ? ccw : cw );
			EXPECT_FLOAT_EQ( ReadFloat4( tex )[0].r, ( winding == 0 ? c.ccwDrawn : c.cwDrawn ) ? 1.0f : 0.0f ) << "winding " << winding;
		}
	}
}

// Clears ignore the colour write mask, the depth write mask and the scissor.
TEST_F( D3D11Render, ClearsIgnoreMasksAndScissor ) {
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> tex( Target( 4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	Com<ID3D11DepthStencilView> dsv;
	Com<ID3D11ShaderResourceView> depthSrv;
	Com<ID3D11Texture2D> depth( Depth( 4, 4, &dsv, &depthSrv ) );
	// Zero is not a member of the blend factor and operation enums, so they are given valid values
	// although blending stays off. The write mask of 0 is what the test is about.
	D3D11_BLEND_DESC bd = {};
	bd.RenderTarget[0].RenderTargetWriteMask = 0;
	bd.RenderTarget[0].SrcBlend = bd.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
	bd.RenderTarget[0].DestBlend = bd.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ZERO;
	bd.RenderTarget[0].BlendOp = bd.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
	Com<ID3D11BlendState> noWrites;
	ASSERT_EQ( device->CreateBlendState( &bd, &noWrites ), S_OK );
	D3D11_DEPTH_STENCIL_DESC dd = { TRUE, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_LESS_EQUAL, FALSE, 0xFF, 0xFF, {}, {} };
	Com<ID3D11DepthStencilState> noDepthWrites;
	ASSERT_EQ( device->CreateDepthStencilState( &dd, &noDepthWrites ), S_OK );
	D3D11_RASTERIZER_DESC rd = { D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, TRUE, FALSE, FALSE };
	Com<ID3D11RasterizerState> scissored;
	ASSERT_EQ( device->CreateRasterizerState( &rd, &scissored ), S_OK );
	// One pixel of sixteen. A clear that obeyed the scissor would leave the other fifteen as they
	// were.
	const D3D11_RECT one = { 0, 0, 1, 1 };
	BindTargets( 1, rtv.addr(), dsv, 4, 4 );
	context->OMSetBlendState( noWrites, nullptr, 0xFFFFFFFFu );
	context->OMSetDepthStencilState( noDepthWrites, 0 );
	context->RSSetState( scissored );
	context->RSSetScissorRects( 1, &one );
	// The states must have reached the pipeline before the clears; without a draw in between,
	// clears that pass would prove little.
	DrawPositions( { -1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f } ); // applies all the masks to GL
	const float blue[4] = { 0, 0, 1, 0.5f };
	context->ClearRenderTargetView( rtv, blue );
	context->ClearDepthStencilView( dsv, D3D11_CLEAR_DEPTH, 0.25f, 0 );
	// The masked draw after the clears still writes nothing.
	DrawPositions( { -1, -1, 0.0f, -1, 3, 0.0f, 3, -1, 0.0f } );
	context->OMSetRenderTargets( 0, nullptr, nullptr );
	// The draw after the clears has z 0, which passes LESS_EQUAL against 0.25. In the one pixel
	// inside the scissor only the two write masks keep the cleared colour and depth intact.
	for ( const Rgba &p : ReadFloat4( tex ) ) {
		EXPECT_FLOAT_EQ( p.b, 1.0f );
		EXPECT_FLOAT_EQ( p.a, 0.5f );
	}
	for ( float d : ReadDepth( depthSrv, 4, 4 ) )
		EXPECT_FLOAT_EQ( d, 0.25f );
}

// A clear of a bound view reaches that view whole and nothing else, whichever slot it is bound
// at and whatever sizes the other bound targets have; draws after it still go to the bound set.
TEST_F( D3D11Render, ClearsOfBoundViewsReachTheWholeViewOnly ) {
	Com<ID3D11RenderTargetView> rtv4[3], rtvSmall;
	Com<ID3D11Texture2D> tex4[3] = { Com<ID3D11Texture2D>( Target( 4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv4[0] ) ),
		Com<ID3D11Texture2D>( Target( 4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv4[1] ) ),
		Com<ID3D11Texture2D>( Target( 4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv4[2] ) ) };
	Com<ID3D11Texture2D> small( Target( 2, 2, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtvSmall ) );
	Com<ID3D11DepthStencilView> dsv4, dsv8;
	Com<ID3D11ShaderResourceView> srv4, srv8;
	Com<ID3D11Texture2D> depth4( Depth( 4, 4, &dsv4, &srv4 ) ), depth8( Depth( 8, 8, &dsv8, &srv8 ) );
	Com<ID3D11RasterizerState> none( Rasterizer( D3D11_CULL_NONE, FALSE, TRUE ) );
	const float gray[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
	const float blue[4] = { 0, 0, 1, 1 };
	// Between them the cases clear a view in a slot other than 0, a colour view next to a larger
	// depth, a depth view next to a smaller colour, and a view that is not bound at all. bound[0]
	// is never null; the checks below rely on it.
	struct Case {
		const char *name;
		std::vector<ID3D11RenderTargetView *> bound;
		ID3D11DepthStencilView *depth;
		ID3D11RenderTargetView *clearColour; // cleared to blue, or none
		ID3D11DepthStencilView *clearDepth;	 // cleared to 0.25, or none
	} cases[] = {
		{ "middle slot of three", { rtv4[0], rtv4[1], rtv4[2] }, dsv4, rtv4[1], nullptr },
		{ "colour with a larger depth", { rtv4[0] }, dsv8, rtv4[0], dsv8 },
		{ "depth with a smaller colour", { rtvSmall }, dsv4, nullptr, dsv4 },
		{ "colour not bound", { rtv4[0] }, dsv4, rtv4[2], nullptr },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		// Puts all four colour targets and both depth textures back to known values, so that a
		// clear that spills over shows up against gray or 1.0.
		for ( int i = 0; i < 3; ++i )
			context->ClearRenderTargetView( rtv4[i], gray );
		context->ClearRenderTargetView( rtvSmall, gray );
		context->ClearDepthStencilView( dsv4, D3D11_CLEAR_DEPTH, 1.0f, 0 );
		context->ClearDepthStencilView( dsv8, D3D11_CLEAR_DEPTH, 1.0f, 0 );
		// The size follows the colour target, so with the 8 x 8 depth bound only its upper-left 4
		// x 4 is drawn to. The clear has to reach the rest regardless.
		const UINT side = c.bound[0] == rtvSmall ? 2 : 4;
		BindTargets( static_cast<UINT>( c.bound.size() ), c.bound.data(), c.depth, side, side );
		context->RSSetState( none );
		if ( c.clearColour )
			context->ClearRenderTargetView( c.clearColour, blue );
		if ( c.clearDepth )
			context->ClearDepthStencilView( c.clearDepth, D3D11_CLEAR_DEPTH, 0.25f, 0 );
		// red into a single bound target where the depth test passes (z 0.5 against 1.0; nothing
		// against 0.25); with several bound, a shader of one output leaves the others undefined
		const bool draws = c.bound.size() == 1;
		if ( draws )
			DrawPositions( { -1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f } );
		context->OMSetRenderTargets( 0, nullptr, nullptr );
		// True whenever no red is expected: either the depth was cleared to 0.25, where z 0.5
		// fails the default LESS test, or no draw took place.
		const bool depthCleared = c.clearDepth != nullptr || !draws;
		for ( int i = 0; i < 3; ++i ) {
			const std::vector<Rgba> px = ReadFloat4( tex4[i] );
			for ( size_t p = 0; p < px.size(); ++p ) {
				const bool drawn = rtv4[i] == c.bound[0] && !depthCleared;
				const bool cleared = rtv4[i] == c.clearColour;
				// The draw comes after the clear, so red wins over blue where both apply. In the
				// case "colour not bound", target 0 ends red, target 1 gray and target 2 blue.
				const float r = drawn ? 1.0f : cleared ? 0.0f : 0.5f;
				const float b = drawn ? 0.0f : cleared ? 1.0f : 0.5f;
				ASSERT_FLOAT_EQ( px[p].r, r ) << "target " << i << " pixel " << p;
				ASSERT_FLOAT_EQ( px[p].b, b ) << "target " << i << " pixel " << p;
			}
		}
		for ( const Rgba &p : ReadFloat4( small ) )
			ASSERT_FLOAT_EQ( p.r, c.bound[0] == rtvSmall && !depthCleared ? 1.0f : 0.5f );
		const std::vector<float> d4 = ReadDepth( srv4, 4, 4 ), d8 = ReadDepth( srv8, 8, 8 );
		// With dsv4 cleared the whole 4 x 4 must read 0.25, although the colour target bound with
		// it is only 2 x 2. Where it was bound and drawn it holds the triangle's 0.5, otherwise
		// the 1.0 of the reset.
		for ( float d : d4 )
			ASSERT_FLOAT_EQ( d, c.clearDepth == dsv4 ? 0.25f : c.depth == dsv4 && draws ? 0.5f : 1.0f );
		for ( size_t p = 0; p < d8.size(); ++p ) {
			// the larger depth is drawn only where the 4 x 4 viewport covers it
			const bool covered = p % 8 < 4 && p / 8 < 4;
			const float expected = c.clearDepth == dsv8 ? 0.25f : c.depth == dsv8 && covered && draws ? 0.5f : 1.0f;
			ASSERT_FLOAT_EQ( d8[p], expected ) << "pixel " << p;
		}
	}
}

// Four targets with NULL holes: only the bound targets are written, each with its output.
TEST_F( D3D11Render, MultipleTargetsWithNullHoles ) {
	Com<ID3D11PixelShader> mrt( PS( R"(
struct Out { float4 a : SV_Target0; float4 b : SV_Target1; float4 c : SV_Target2; float4 d : SV_Target3; };
Out main(float4 pos : SV_Position) {
  Out o; o.a = float4(1, 0, 0, 1); o.b = float4(0, 1, 0, 1); o.c = float4(0, 0, 1, 1); o.d = float4(1, 1, 1, 1);
  return o;
}
)" ) );
	// Raw pointers because the bind call takes a plain array; the loop at the end releases them.
	ID3D11RenderTargetView *rtv[4] = {};
	ID3D11Texture2D *tex[4] = {};
	for ( int i = 0; i < 4; ++i )
		tex[i] = Target( 2, 2, DXGI_FORMAT_R16G16B16A16_FLOAT, &rtv[i] );
	const float gray[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
	for ( auto *r : rtv )
		context->ClearRenderTargetView( r, gray );
	// Slot 1 is the hole. Its target was cleared too and must stay gray, and slots 2 and 3 must
	// not move up: if the hole were closed, target 2 would receive the green of SV_Target1.
	ID3D11RenderTargetView *bound[4] = { rtv[0], nullptr, rtv[2], rtv[3] };
	BindTargets( 4, bound, nullptr, 2, 2 );
	context->PSSetShader( mrt, nullptr, 0 );
	Com<ID3D11RasterizerState> none( Rasterizer( D3D11_CULL_NONE, FALSE, TRUE ) );
	context->RSSetState( none );
	DrawPositions( { -1, -1, 0, -1, 3, 0, 3, -1, 0 } );
	context->OMSetRenderTargets( 0, nullptr, nullptr );
	const float expected[4][4] = { { 1, 0, 0, 1 }, { 0.5f, 0.5f, 0.5f, 0.5f }, { 0, 0, 1, 1 }, { 1, 1, 1, 1 } };
	for ( int i = 0; i < 4; ++i ) {
		std::vector<uint8_t> bytes = ReadBytes( tex[i] );
		uint16_t half[4];
		std::memcpy( half, bytes.data(), 8 );
		// Half floats keep a 5-bit exponent biased by 15 above 10 fraction bits, so 1.0 is 15 <<
		// 10 = 0x3C00 and 0.5 is 14 << 10 = 0x3800. The table holds only 0, 0.5 and 1, all exact,
		// so the bits can be compared directly.
		const uint16_t expectHalf[4] = { static_cast<uint16_t>( expected[i][0] == 1		 ? 0x3C00
																: expected[i][0] == 0.5f ? 0x3800
																						 : 0 ),
			static_cast<uint16_t>( expected[i][1] == 1		? 0x3C00
								   : expected[i][1] == 0.5f ? 0x3800
															: 0 ),
			static_cast<uint16_t>( expected[i][2] == 1		? 0x3C00
								   : expected[i][2] == 0.5f ? 0x3800
															: 0 ),
			static_cast<uint16_t>( expected[i][3] == 1		? 0x3C00
								   : expected[i][3] == 0.5f ? 0x3800
															: 0 ) };
		for ( int c = 0; c < 4; ++c )
			EXPECT_EQ( half[c], expectHalf[c] ) << "target " << i << " channel " << c;
	}
	for ( int i = 0; i < 4; ++i ) {
		rtv[i]->Release();
		tex[i]->Release();
	}
}

// A view whose resource is bound as an output reads nothing, as D3D unbinds it.
TEST_F( D3D11Render, ShaderResourceOfABoundTargetReadsZero ) {
	// The added 0.25 alpha tells a draw that read zeros, giving (0, 0, 0, 0.25), from a draw that
	// never happened.
	Com<ID3D11PixelShader> sample( PS( R"(
Texture2D tex : register(t0);
float4 main(float4 pos : SV_Position) : SV_Target { return tex.Load(int3(0, 0, 0)) + float4(0, 0, 0, 0.25); }
)" ) );
	Com<ID3D11RenderTargetView> srcRtv, dstRtv;
	Com<ID3D11ShaderResourceView> srcSrv;
	Com<ID3D11Texture2D> src( Target( 2, 2, DXGI_FORMAT_R32G32B32A32_FLOAT, &srcRtv, &srcSrv ) );
	Com<ID3D11Texture2D> dst( Target( 2, 2, DXGI_FORMAT_R32G32B32A32_FLOAT, &dstRtv ) );
	const float red[4] = { 1, 0, 0, 0.5f };
	context->ClearRenderTargetView( srcRtv, red );
	context->PSSetShader( sample, nullptr, 0 );
	Com<ID3D11RasterizerState> none( Rasterizer( D3D11_CULL_NONE, FALSE, TRUE ) );
	context->RSSetState( none );
	const std::vector<float> full = { -1, -1, 0, -1, 3, 0, 3, -1, 0 };

	// Readable while only dst is bound.
	BindTargets( 1, dstRtv.addr(), nullptr, 2, 2 );
	context->PSSetShaderResources( 0, 1, srcSrv.addr() );
	DrawPositions( full );
	EXPECT_FLOAT_EQ( ReadFloat4( dst )[0].r, 1.0f );

	// Binding src as a second output unbinds its view: the shader reads zero.
	ID3D11RenderTargetView *both[2] = { dstRtv, srcRtv };
	BindTargets( 2, both, nullptr, 2, 2 );
	DrawPositions( full );
	std::vector<Rgba> px = ReadFloat4( dst );
	// Red 0 together with alpha 0.25 shows that the draw ran and read zero. Had it not run, dst
	// would still hold red 1 and alpha 0.75 from the first draw.
	EXPECT_FLOAT_EQ( px[0].r, 0.0f );
	EXPECT_FLOAT_EQ( px[0].a, 0.25f );

	// Binding the view while its resource is an output binds nothing either.
	context->PSSetShaderResources( 0, 1, srcSrv.addr() );
	DrawPositions( full );
	EXPECT_FLOAT_EQ( ReadFloat4( dst )[0].r, 0.0f );
}

} // namespace
} // namespace d3dtest

namespace d3dtest {
namespace {

// A 4-sample target: the edge pixels of a diagonal get partial coverage, read through a
// TEXTURE2DMS view sample by sample.
TEST_F( D3D11Render, MultisampledTargetKeepsPerSampleCoverage ) {
	// The pair { 4, 0 } asks for four samples per pixel at quality level 0.
	D3D11_TEXTURE2D_DESC d = { 4, 4, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, { 4, 0 }, D3D11_USAGE_DEFAULT,
		D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0 };
	Com<ID3D11Texture2D> ms;
	ASSERT_EQ( device->CreateTexture2D( &d, nullptr, &ms ), S_OK ) << d3dgl::LastErrorMessage();
	Com<ID3D11RenderTargetView> msRtv;
	ASSERT_EQ( device->CreateRenderTargetView( ms, nullptr, &msRtv ), S_OK );
	D3D11_SHADER_RESOURCE_VIEW_DESC sd = {};
	sd.Format = d.Format;
	// The multisampled dimension has no mip fields to fill in, so the rest of the description
	// stays zero.
	sd.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
	Com<ID3D11ShaderResourceView> msSrv;
	ASSERT_EQ( device->CreateShaderResourceView( ms, &sd, &msSrv ), S_OK ) << d3dgl::LastErrorMessage();
	const float black[4] = { 0, 0, 0, 0 };
	context->ClearRenderTargetView( msRtv, black );
	BindTargets( 1, msRtv.addr(), nullptr, 4, 4 );
	Com<ID3D11RasterizerState> none( Rasterizer( D3D11_CULL_NONE, FALSE, TRUE ) );
	context->RSSetState( none );
	DrawPositions( { -1, 1, 0, 1, 1, 0, -1, -1, 0 } ); // the upper-left half, cut on the diagonal

	// Each sample holds either 1 or 0 in red, so the average is the covered share of the pixel in
	// steps of 0.25.
	Com<ID3D11PixelShader> average( PS( R"(
Texture2DMS<float4, 4> samples : register(t0);
float4 main(float4 pos : SV_Position) : SV_Target {
  float4 sum = 0;
  for (int s = 0; s < 4; ++s) sum += samples.Load(int2(pos.xy), s);
  return sum / 4;
}
)" ) );
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> out( Target( 4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	// Takes the multisampled texture off the output stage before its view is bound for reading.
	BindTargets( 1, rtv.addr(), nullptr, 4, 4 );
	context->PSSetShader( average, nullptr, 0 );
	context->PSSetShaderResources( 0, 1, msSrv.addr() );
	DrawPositions( { -1, -1, 0, -1, 3, 0, 3, -1, 0 } );
	std::vector<Rgba> px = ReadFloat4( out );
	EXPECT_FLOAT_EQ( px[0].r, 1.0f );	// fully inside
	EXPECT_FLOAT_EQ( px[15].r, 0.0f );	// fully outside
	// The diagonal is x + y = 4 in pixels. Column 1, row 2 has its centre at (1.5, 2.5), exactly
	// on it, while pixel 0 reaches only to a sum of 2 and pixel 15 starts at 6.
	const float edge = px[2 * 4 + 1].r; // centred on the diagonal: some samples in, some out
	EXPECT_GT( edge, 0.0f );
	EXPECT_LT( edge, 1.0f );
}

// Without a pixel shader only depth is written; the colour target keeps its contents.
TEST_F( D3D11Render, DrawWithoutPixelShaderWritesDepthOnly ) {
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> tex( Target( 4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	Com<ID3D11DepthStencilView> dsv;
	Com<ID3D11ShaderResourceView> depthSrv;
	Com<ID3D11Texture2D> depth( Depth( 4, 4, &dsv, &depthSrv ) );
	const float gray[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
	context->ClearRenderTargetView( rtv, gray );
	context->ClearDepthStencilView( dsv, D3D11_CLEAR_DEPTH, 1.0f, 0 );
	BindTargets( 1, rtv.addr(), dsv, 4, 4 );
	// Replaces the fixture's colour shader with none. No depth state is set, so the default LESS
	// test with writes lets z 0.5 through against the cleared 1.0.
	context->PSSetShader( nullptr, nullptr, 0 );
	Com<ID3D11RasterizerState> none( Rasterizer( D3D11_CULL_NONE, FALSE, TRUE ) );
	context->RSSetState( none );
	DrawPositions( { -1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f } );
	context->OMSetRenderTargets( 0, nullptr, nullptr );
	for ( const Rgba &p : ReadFloat4( tex ) )
		EXPECT_FLOAT_EQ( p.r, 0.5f );
	// ReadDepth brings its own pixel shader, so the null one set above does not affect the
	// read-back.
	EXPECT_FLOAT_EQ( ReadDepth( depthSrv, 4, 4 )[5], 0.5f );
}

} // namespace
} // namespace d3dtest
