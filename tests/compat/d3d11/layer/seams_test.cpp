// The layer's test seams: switched-off driver types, injected creation, Present and Map failures,
// the log of immediate-context calls and the probe of what a draw had bound.
#include <algorithm>

#include "d3d_fixture.h"
#include "d3dgl.h"

namespace d3dtest {
namespace {

// Each test arms a hook in d3dgl, makes the Direct3D 11 call it should affect, then checks the
// HRESULT, the out pointers and that the following calls work again. The hooks are free functions
// that take no device, so what they hold is not tied to the fixture's objects. For that reason the
// two fixtures reset them in TearDown, while the driver-type test, which has no fixture, switches
// its hook off itself. Injected failures are used up one call at a time; the driver switch, the
// call log and the draw probe stay on until they are switched off.
HRESULT MakeDevice( D3D_DRIVER_TYPE type, ID3D11Device **device ) {
	const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
	return D3D11CreateDevice( nullptr, type, nullptr, 0, &level, 1, D3D11_SDK_VERSION, device, nullptr, nullptr );
}

// The switch is keyed by driver type and is not used up by a failing call: both hardware creations
// below fail on one setting, WARP still works in between, and hardware returns only after the
// explicit false.
TEST( D3D11Seams, SwitchedOffDriverTypeFailsOnlyThatType ) {
	d3dgl::SetDriverFailureForTest( D3D_DRIVER_TYPE_HARDWARE, true );
	ID3D11Device *device = nullptr;
	EXPECT_EQ( MakeDevice( D3D_DRIVER_TYPE_HARDWARE, &device ), DXGI_ERROR_UNSUPPORTED );
	EXPECT_EQ( device, nullptr );
	// The swap-chain form fails the same way.
	IDXGISwapChain *chain = nullptr;
	// This repeats the feature level that MakeDevice uses, so the two creation forms differ only
	// in the swap chain.
	const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
	const DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc( 16, 16, 0 );
	EXPECT_EQ( D3D11CreateDeviceAndSwapChain(
				   nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &desc, &chain, &device, nullptr, nullptr ),
		DXGI_ERROR_UNSUPPORTED );
	EXPECT_EQ( chain, nullptr );
	// Another type still works; switching the seam off restores the first.
	ASSERT_EQ( MakeDevice( D3D_DRIVER_TYPE_WARP, &device ), S_OK );
	// Release returns the references left. MakeDevice asks for no immediate context, so the caller
	// holds the sole outside reference, and 0 shows that the layer kept none of its own.
	EXPECT_EQ( device->Release(), 0u );
	d3dgl::SetDriverFailureForTest( D3D_DRIVER_TYPE_HARDWARE, false );
	ASSERT_EQ( MakeDevice( D3D_DRIVER_TYPE_HARDWARE, &device ), S_OK );
	EXPECT_EQ( device->Release(), 0u );
}

class D3D11SeamsDevice : public D3DTest {
protected:
	// The hooks are reset before the base class tears down, so a test that stops at a failed
	// ASSERT leaves no armed failure or running log for the next one.
	void TearDown() override {
		d3dgl::ClearCreateFailuresForTest();
		d3dgl::SetCallLogForTest( false );
		D3DTest::TearDown();
	}
};

// Failures are counted for each CreateKind. Two are armed for buffers, so the first two
// CreateBuffer calls fail and the third succeeds, while a texture made in between neither fails
// nor uses one up.
TEST_F( D3D11SeamsDevice, InjectedFailureHitsTheNextCreationOfItsKindOnce ) {
	const uint8_t bytes[16] = {};
	D3D11_BUFFER_DESC bd{};
	bd.ByteWidth = 16;
	bd.BindFlags = D3D11_BIND_VERTEX_BUFFER;
	const D3D11_SUBRESOURCE_DATA init{ bytes, 0, 0 };
	D3D11_TEXTURE2D_DESC td{};
	td.Width = td.Height = 4;
	td.MipLevels = td.ArraySize = 1;
	td.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
	td.SampleDesc.Count = 1;
	td.BindFlags = D3D11_BIND_SHADER_RESOURCE;

	// Arming twice adds up instead of setting a flag: with a flag, the second CreateBuffer below
	// would already succeed.
	d3dgl::FailNextCreateForTest( d3dgl::CreateKind::Buffer );
	d3dgl::FailNextCreateForTest( d3dgl::CreateKind::Buffer );
	// A texture is a different kind: it is made although buffers are set to fail.
	Com<ID3D11Texture2D> texture;
	EXPECT_EQ( device->CreateTexture2D( &td, nullptr, &texture ), S_OK );
	ID3D11Buffer *buffer = reinterpret_cast<ID3D11Buffer *>( &bd ); // not null: the seam must clear it
	EXPECT_EQ( device->CreateBuffer( &bd, &init, &buffer ), E_OUTOFMEMORY );
	EXPECT_EQ( buffer, nullptr );
	EXPECT_EQ( device->CreateBuffer( &bd, &init, &buffer ), E_OUTOFMEMORY );
	// ASSERT is used here because the next line dereferences the pointer. It is a raw pointer, so
	// the reference has to be released by hand.
	ASSERT_EQ( device->CreateBuffer( &bd, &init, &buffer ), S_OK );
	buffer->Release();

	// Views and states fail the same way; ClearCreateFailuresForTest drops failures not used.
	d3dgl::FailNextCreateForTest( d3dgl::CreateKind::ShaderResourceView );
	Com<ID3D11ShaderResourceView> srv;
	EXPECT_EQ( device->CreateShaderResourceView( texture, nullptr, &srv ), E_OUTOFMEMORY );
	d3dgl::FailNextCreateForTest( d3dgl::CreateKind::SamplerState );
	d3dgl::ClearCreateFailuresForTest();
	D3D11_SAMPLER_DESC sd{};
	sd.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
	sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
	sd.ComparisonFunc = D3D11_COMPARISON_NEVER;
	sd.MaxLOD = 1000.0f;
	Com<ID3D11SamplerState> sampler;
	// The sampler failure was armed and then cleared, so success here shows that clearing works.
	// The description must be valid in itself, or a refusal could be mistaken for a failure that
	// was left over.
	EXPECT_EQ( device->CreateSamplerState( &sd, &sampler ), S_OK );
	d3dgl::FailNextCreateForTest( d3dgl::CreateKind::Shader );
	// Compiling comes after arming and does not use the failure up; the CreatePixelShader call is
	// what meets it.
	std::vector<uint8_t> code = Compile( kColorPS, "ps_5_0" );
	ID3D11PixelShader *ps = nullptr;
	EXPECT_EQ( device->CreatePixelShader( code.data(), code.size(), nullptr, &ps ), E_OUTOFMEMORY );
	EXPECT_EQ( ps, nullptr );
}

// The log holds method names without arguments, one for each call. Comparing whole vectors checks
// order and count together, so an extra entry fails the test just as a missing one does.
TEST_F( D3D11SeamsDevice, CallLogRecordsWhatReachedTheContextInOrder ) {
	const float xyz[12] = {};
	// The buffer is made before logging starts. It has to be dynamic because the test maps it with
	// WRITE_DISCARD, which Direct3D 11 does not allow on a default-usage buffer.
	Com<ID3D11Buffer> vb( Buffer( D3D11_BIND_VERTEX_BUFFER, xyz, sizeof( xyz ), D3D11_USAGE_DYNAMIC ) );
	context->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST ); // before the log: not recorded
	d3dgl::SetCallLogForTest( true );
	const UINT stride = 12, offset = 0;
	context->IASetVertexBuffers( 0, 1, vb.addr(), &stride, &offset );
	// Binding a null view is a valid call that unbinds the slot, so the test needs no texture and
	// still expects both calls in the log.
	ID3D11ShaderResourceView *none = nullptr;
	context->PSSetShaderResources( 3, 1, &none );
	context->HSSetShaderResources( 3, 1, &none );
	D3D11_MAPPED_SUBRESOURCE mapped{};
	ASSERT_EQ( context->Map( vb, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped ), S_OK );
	context->Unmap( vb, 0 );
	// A draw of zero vertices is logged too: the log records the call, not whether it produced
	// pixels.
	context->Draw( 0, 0 );
	const std::vector<std::string> expected = { "IASetVertexBuffers", "PSSetShaderResources", "HSSetShaderResources", "Map", "Unmap",
		"Draw" };
	EXPECT_EQ( d3dgl::CallLogForTest(), expected );
	// Switching the log off (or on again) empties it, and nothing is recorded while it is off.
	d3dgl::SetCallLogForTest( false );
	context->Draw( 0, 0 );
	EXPECT_TRUE( d3dgl::CallLogForTest().empty() );
	// The log is empty after switching on again, so the draw made while it was off was not held
	// back and added later.
	d3dgl::SetCallLogForTest( true );
	EXPECT_TRUE( d3dgl::CallLogForTest().empty() );
}

TEST_F( D3D11SeamsDevice, StagingFailureSparesOtherTexturesAndMapFailureHitsOnlyItsType ) {
	D3D11_TEXTURE2D_DESC td{};
	td.Width = td.Height = 4;
	td.MipLevels = td.ArraySize = 1;
	td.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
	td.SampleDesc.Count = 1;
	td.BindFlags = D3D11_BIND_RENDER_TARGET;
	// The copy differs from the render target only in what makes it a staging texture: staging
	// usage, no bind flags, which Direct3D 11 requires for that usage, and CPU read access for the
	// later Map.
	D3D11_TEXTURE2D_DESC staging = td;
	staging.Usage = D3D11_USAGE_STAGING;
	staging.BindFlags = 0;
	staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;

	// This kind matches on usage. The render target made next is a 2D texture as well, yet it
	// succeeds and leaves the failure armed for the staging copy.
	d3dgl::FailNextCreateForTest( d3dgl::CreateKind::StagingTexture2D );
	Com<ID3D11Texture2D> target;
	EXPECT_EQ( device->CreateTexture2D( &td, nullptr, &target ), S_OK ); // not a staging texture
	ID3D11Texture2D *copy = nullptr;
	EXPECT_EQ( device->CreateTexture2D( &staging, nullptr, &copy ), E_OUTOFMEMORY );
	EXPECT_EQ( copy, nullptr );
	Com<ID3D11Texture2D> readBack;
	ASSERT_EQ( device->CreateTexture2D( &staging, nullptr, &readBack ), S_OK );

	// A read map fails once; a constant-buffer write in between is not touched.
	const float zero[4] = {};
	Com<ID3D11Buffer> cb( Buffer( D3D11_BIND_CONSTANT_BUFFER, zero, 16, D3D11_USAGE_DYNAMIC ) );
	// Map failures are keyed by map type, so the WRITE_DISCARD map that comes first passes and the
	// failure waits for the read.
	d3dgl::FailNextMapForTest( D3D11_MAP_READ );
	D3D11_MAPPED_SUBRESOURCE mapped{};
	ASSERT_EQ( context->Map( cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped ), S_OK );
	context->Unmap( cb, 0 );
	// The pointer is set to something other than null first, so the null check after the failed
	// Map proves that the layer cleared it.
	mapped.pData = &mapped;
	EXPECT_EQ( context->Map( readBack, 0, D3D11_MAP_READ, 0, &mapped ), E_OUTOFMEMORY );
	EXPECT_EQ( mapped.pData, nullptr );
	// Nothing stayed mapped: the next map of the same texture works.
	ASSERT_EQ( context->Map( readBack, 0, D3D11_MAP_READ, 0, &mapped ), S_OK );
	// Direct3D 11 refuses to map a subresource that is already mapped, so this success shows that
	// the injected failure came back without leaving the texture mapped.
	EXPECT_NE( mapped.pData, nullptr );
	context->Unmap( readBack, 0 );

	// Clearing drops the failures not used, of every seam.
	d3dgl::FailNextMapForTest( D3D11_MAP_WRITE_DISCARD );
	d3dgl::FailNextCreateForTest( d3dgl::CreateKind::StagingTexture2D );
	d3dgl::FailNextPresentForTest( DXGI_ERROR_DEVICE_RESET );
	// One call clears the failures of all three hooks, although its name speaks only of creation.
	// The WRITE_DISCARD map and the staging texture below would otherwise return E_OUTOFMEMORY.
	d3dgl::ClearCreateFailuresForTest();
	ASSERT_EQ( context->Map( cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped ), S_OK );
	context->Unmap( cb, 0 );
	Com<ID3D11Texture2D> second;
	EXPECT_EQ( device->CreateTexture2D( &staging, nullptr, &second ), S_OK );
}

TEST_F( D3D11SeamsDevice, InjectedPresentFailuresReportTheirResultInOrderThenPresentWorks ) {
	Com<IDXGISwapChain> chain;
	Com<ID3D11Device> chainDevice;
	const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
	const DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc( 16, 16, nullptr );
	ASSERT_EQ( D3D11CreateDeviceAndSwapChain( nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &desc, &chain,
				   &chainDevice, nullptr, nullptr ),
		S_OK );
	// A successful Present comes first, so the failures that follow can be put down to the hook
	// and not to the swap chain.
	EXPECT_EQ( chain->Present( 0, 0 ), S_OK );
	d3dgl::FailNextPresentForTest( DXGI_ERROR_DEVICE_REMOVED );
	// The two results differ so that their order shows: the queue is first in, first out, and each
	// Present takes one entry. The second failing call uses sync interval 1, which makes no
	// difference to the injected result.
	d3dgl::FailNextPresentForTest( DXGI_ERROR_DEVICE_RESET );
	EXPECT_EQ( chain->Present( 0, 0 ), DXGI_ERROR_DEVICE_REMOVED );
	EXPECT_EQ( chain->Present( 1, 0 ), DXGI_ERROR_DEVICE_RESET );
	EXPECT_EQ( chain->Present( 0, 0 ), S_OK );
}

class D3D11DrawProbe : public ColorDrawTest {
protected:
	// Probing is switched off before the base class releases its objects, so that recording does
	// not run on into the next test.
	void TearDown() override {
		d3dgl::SetDrawProbeForTest( false );
		ColorDrawTest::TearDown();
	}
};

// The bindings below are mostly different from the defaults and placed in unusual slots, so a
// field that was left unfilled or read from the wrong stage or slot would fail its check.
TEST_F( D3D11DrawProbe, RecordsTheBindingsOfEachDrawWhetherOrNotItCouldRun ) {
	d3dgl::DrawProbe probe;
	d3dgl::SetDrawProbeForTest( true );
	EXPECT_FALSE( d3dgl::DrawProbeForTest( &probe ) );
	// No target bound: the call is recorded, but the layer could not draw it.
	FullScreen( 0.5f );
	ASSERT_TRUE( d3dgl::DrawProbeForTest( &probe ) );
	// A draw that could not run still leaves a record, with executed false. The count of 3 is the
	// one triangle that FullScreen draws.
	EXPECT_FALSE( probe.executed );
	EXPECT_EQ( probe.context, context );
	EXPECT_EQ( probe.count, 3u );

	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11ShaderResourceView> targetView;
	Com<ID3D11Texture2D> target( Target( 8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, &rtv, &targetView ) );
	BindTargets( 1, rtv.addr(), nullptr, 8, 8 );
	Com<ID3D11RasterizerState> wire( Rasterizer( D3D11_CULL_FRONT, TRUE, FALSE, D3D11_FILL_WIREFRAME ) );
	context->RSSetState( wire );
	D3D11_BLEND_DESC bd{};
	bd.RenderTarget[0] = { TRUE, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD,
		D3D11_COLOR_WRITE_ENABLE_ALL };
	Com<ID3D11BlendState> add;
	ASSERT_EQ( device->CreateBlendState( &bd, &add ), S_OK );
	context->OMSetBlendState( add, nullptr, 0xFFFFFFFFu );
	// The zeroed description leaves depth and stencil off. The comparison function is set all the
	// same because 0 is not a valid value for it.
	D3D11_DEPTH_STENCIL_DESC dd{};
	dd.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
	Com<ID3D11DepthStencilState> noDepth;
	ASSERT_EQ( device->CreateDepthStencilState( &dd, &noDepth ), S_OK );
	context->OMSetDepthStencilState( noDepth, 3 );
	Com<ID3D11ShaderResourceView> srv;
	Com<ID3D11Texture2D> texture( Target( 4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, nullptr, &srv ) );
	// The same view goes to pixel slot 12 and domain slot 2. In the probe these appear as
	// stages[4] and stages[2], which ties the array index to the shader stage.
	context->PSSetShaderResources( 12, 1, srv.addr() );
	context->DSSetShaderResources( 2, 1, srv.addr() );

	FullScreen( 0.5f );
	const std::vector<d3dgl::DrawProbe> all = d3dgl::DrawProbesForTest();
	// Two draws have been made since probing began: the one without a target and this one. State
	// changes in between add no records, so all[1] is the draw with everything bound.
	ASSERT_EQ( all.size(), 2u );
	const d3dgl::DrawProbe &p = all[1];
	EXPECT_TRUE( p.executed );
	EXPECT_FALSE( p.indexed );
	EXPECT_EQ( p.vs, vs_ );
	EXPECT_EQ( p.ps, ps_ );
	EXPECT_EQ( p.hs, nullptr );
	EXPECT_EQ( p.ds, nullptr );
	EXPECT_EQ( p.gs, nullptr );
	EXPECT_EQ( p.inputLayout, layout_ );
	EXPECT_EQ( p.topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST );
	// The pointer shows which object was bound, and the copied description shows what it held;
	// both are checked for the rasterizer, blend and depth-stencil states.
	EXPECT_EQ( p.rasterizer, wire.get() );
	EXPECT_EQ( p.rasterizerDesc.FillMode, D3D11_FILL_WIREFRAME );
	EXPECT_EQ( p.rasterizerDesc.CullMode, D3D11_CULL_FRONT );
	EXPECT_EQ( p.blend, add.get() );
	EXPECT_EQ( p.blendDesc.RenderTarget[0].SrcBlend, D3D11_BLEND_ONE );
	EXPECT_EQ( p.depthStencil, noDepth.get() );
	EXPECT_FALSE( p.depthStencilDesc.DepthEnable );
	EXPECT_EQ( p.stencilRef, 3u );
	EXPECT_EQ( p.renderTargets[0], rtv.get() );
	EXPECT_EQ( p.renderTargets[1], nullptr );
	EXPECT_EQ( p.depthTarget, nullptr );
	EXPECT_EQ( p.stages[4].constantBuffers[0], colorCb_ );
	// The colour buffer is bound to the pixel stage alone, so the same slot of stage 0 has to read
	// as null.
	EXPECT_EQ( p.stages[0].constantBuffers[0], nullptr );
	EXPECT_EQ( p.stages[4].resources[12], srv.get() );
	// No domain shader is bound, as p.ds shows, yet its resource slot is reported: the probe reads
	// bindings whether or not a shader uses them.
	EXPECT_EQ( p.stages[2].resources[2], srv.get() );
	EXPECT_EQ( p.stages[4].resources[2], nullptr );
	EXPECT_EQ( p.stages[4].samplers[0], nullptr );

	// A resource bound as the output reads as none, as the draw sees it.
	context->PSSetShaderResources( 0, 1, targetView.addr() );
	FullScreen( 0.5f );
	ASSERT_TRUE( d3dgl::DrawProbeForTest( &probe ) );
	// targetView looks at the texture that is still bound as render target 0. Direct3D 11 does not
	// let a resource be read and written at once, so the slot reads as null although a view was
	// just passed for it.
	EXPECT_EQ( probe.stages[4].resources[0], nullptr );

	// Switching off empties the record and stops recording.
	d3dgl::SetDrawProbeForTest( false );
	FullScreen( 0.5f );
	EXPECT_FALSE( d3dgl::DrawProbeForTest( &probe ) );
	EXPECT_TRUE( d3dgl::DrawProbesForTest().empty() );
}

} // namespace
} // namespace d3dtest
