// Render targets on a device made through the layer: level counts, the descriptions the creates
// make, and what a failed create leaves behind.
#include <gtest/gtest.h>

#include <d3dgl.h>

#include "ren_gpu_test_util.h"
#include "ren_target.h"

namespace VGE::RenderGpuTest {
namespace {

using TargetTest = GpuFixture;

TEST( TargetMipCount, HalvingsWhileBothSidesStayEven ) {
	struct Case {
		uint32_t width, height, levels;
	};
	const Case cases[] = { { 1280, 720, 4 }, { 128, 128, 7 }, { 4, 4, 2 }, { 2, 2, 1 }, { 1, 1, 1 }, { 127, 128, 1 }, { 128, 33, 1 },
		{ 0, 0, 0 }, { 0, 16, 0 }, { 16, 0, 0 }, { 4048, 4048, 4 }, { 1024, 8, 3 } };
	for ( const Case &c : cases ) {
		EXPECT_EQ( DX11_TargetMipCount( c.width, c.height ), c.levels ) << c.width << " x " << c.height;
	}
}

// Every level the device allows, odd sides rounded down, to 1 x 1.
TEST( TargetChainLength, HalvingsRoundedDownToOneByOne ) {
	struct Case {
		uint32_t width, height, levels;
	};
	const Case cases[] = { { 1280, 720, 11 }, { 1279, 719, 11 }, { 1278, 699, 11 }, { 3, 1, 2 }, { 1, 1, 1 }, { 2, 1, 2 }, { 1, 1024, 11 },
		{ 0, 0, 0 }, { 0, 16, 0 }, { 16, 0, 0 } };
	for ( const Case &c : cases ) {
		EXPECT_EQ( DX11_TargetChainLength( c.width, c.height ), c.levels ) << c.width << " x " << c.height;
	}
}

// (mipLevels, generatedMipLevels) chooses between a fixed chain and one that GenerateMips fills;
// the rule caps the levels by exact halvings (an odd side allows one) or by every level.
TEST_F( TargetTest, ColourTargetLevelsFollowTheRequestAndTheSize ) {
	struct Case {
		uint32_t width, height, mips, generated, textureLevels, viewLevels;
		bool generate;
		DX11_MipRule rule = DX11_MipRule::EvenHalvings;
	};
	const Case cases[] = {
		{ 1280, 720, 0, 3, 3, 3, true },
		{ 1280, 720, 1, 1, 1, 1, false },
		{ 128, 128, 8, 8, 7, 7, false },
		{ 127, 64, 8, 8, 1, 1, false },
		{ 1280, 720, 4, 2, 4, 2, false },
		{ 64, 64, 0, 9, 6, 6, true },
		{ 1279, 719, 0, 3, 1, 1, true },
		{ 1279, 719, 0, 3, 3, 3, true, DX11_MipRule::AnySize },
		{ 1278, 699, 0, 3, 3, 3, true, DX11_MipRule::AnySize },
		{ 3, 1, 0, 3, 2, 2, true, DX11_MipRule::AnySize },
		{ 1280, 720, 0, 3, 3, 3, true, DX11_MipRule::AnySize },
		{ 127, 64, 8, 8, 7, 7, false, DX11_MipRule::AnySize },
	};
	const VStrongRef<VRenderingContext> owner( context );
	for ( const Case &c : cases ) {
		SCOPED_TRACE( ::testing::Message() << c.width << " x " << c.height << " (" << c.mips << ", " << c.generated << ")"
										   << ( c.rule == DX11_MipRule::AnySize ? " at any size" : "" ) );
		DX11_ColorTarget target;
		ASSERT_TRUE( target.CreateCT( owner, { c.width, c.height }, c.mips, c.generated, false, c.rule ) );
		D3D11_TEXTURE2D_DESC desc;
		target.GetColorTexture()->GetDesc( &desc );
		EXPECT_EQ( desc.MipLevels, c.textureLevels );
		EXPECT_EQ( desc.Format, DXGI_FORMAT_R32G32B32A32_FLOAT );
		EXPECT_EQ( desc.BindFlags, UINT( D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE ) );
		EXPECT_EQ( ( desc.MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS ) != 0, c.generate );
		D3D11_SHADER_RESOURCE_VIEW_DESC view;
		target.GetColorView()->GetDesc( &view );
		EXPECT_EQ( view.Texture2D.MipLevels, c.viewLevels );
		EXPECT_EQ( view.Format, desc.Format );
		EXPECT_EQ( target.GetViewport().Width, float( c.width ) );
		EXPECT_EQ( target.GetViewport().Height, float( c.height ) );
		EXPECT_EQ( target.GetViewport().MaxDepth, 1.0f );
		EXPECT_TRUE( target.GenerateMips( owner ) );
	}
	DX11_ColorTarget half;
	ASSERT_TRUE( half.CreateCT( owner, { 8, 8 }, 1, 1, true ) );
	D3D11_TEXTURE2D_DESC desc;
	half.GetColorTexture()->GetDesc( &desc );
	EXPECT_EQ( desc.Format, DXGI_FORMAT_R16G16B16A16_FLOAT );
	EXPECT_TRUE( Lines( 3 ).empty() );
}

// A full target's depth half: R32 typeless with a D32 view, an R32 shader view and its own
// depth state; both halves share one viewport.
TEST_F( TargetTest, FullTargetPairsADepthBufferOfTheSameSize ) {
	const VStrongRef<DX11_FullTarget> target( new DX11_FullTarget() );
	ASSERT_TRUE( target->Create( VStrongRef<VRenderingContext>( context ), { 64, 32 }, 1, 1, false ) );
	D3D11_TEXTURE2D_DESC desc;
	target->GetDepthTexture()->GetDesc( &desc );
	EXPECT_EQ( desc.Format, DXGI_FORMAT_R32_TYPELESS );
	EXPECT_EQ( desc.Width, 64u );
	EXPECT_EQ( desc.Height, 32u );
	EXPECT_EQ( desc.SampleDesc.Count, 1u );
	D3D11_DEPTH_STENCIL_VIEW_DESC depthView;
	target->GetDepthStencilView()->GetDesc( &depthView );
	EXPECT_EQ( depthView.Format, DXGI_FORMAT_D32_FLOAT );
	EXPECT_EQ( depthView.ViewDimension, D3D11_DSV_DIMENSION_TEXTURE2D );
	D3D11_SHADER_RESOURCE_VIEW_DESC view;
	target->GetDepthView()->GetDesc( &view );
	EXPECT_EQ( view.Format, DXGI_FORMAT_R32_FLOAT );
	D3D11_DEPTH_STENCIL_DESC state;
	target->GetDepthStencilState()->GetDesc( &state );
	EXPECT_TRUE( state.DepthEnable );
	EXPECT_EQ( state.DepthFunc, D3D11_COMPARISON_LESS_EQUAL );
	EXPECT_EQ( state.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ALL );
	const DX11_ColorTarget &colour = *target;
	const DX11_DepthTarget &depth = *target;
	EXPECT_EQ( &colour.GetViewport(), &depth.GetViewport() ) << "one viewport for both halves";
	EXPECT_EQ( depth.GetViewport().Width, 64.0f );

	// the release frees both halves; a create is also a resize
	target->Release();
	EXPECT_EQ( target->GetColorTexture(), nullptr );
	EXPECT_EQ( target->GetDepthStencilState(), nullptr );
	ASSERT_TRUE( target->Create( VStrongRef<VRenderingContext>( context ), { 16, 16 }, 1, 1, false ) );
	target->GetDepthTexture()->GetDesc( &desc );
	EXPECT_EQ( desc.Width, 16u );
}

// Each failing step names itself; a failed shader view of a colour target takes all three
// objects with it, and a full target does not try its depth half after a failed colour half.
TEST_F( TargetTest, FailedCreatesSayWhichStepFailed ) {
	const VStrongRef<VRenderingContext> owner( context );
	struct Case {
		d3dgl::CreateKind kind;
		const char *message;
	};
	const Case colourCases[] = {
		{ d3dgl::CreateKind::Texture2D, "Failed to create render target texture!" },
		{ d3dgl::CreateKind::RenderTargetView, "Failed to create colorMapView!" },
		{ d3dgl::CreateKind::ShaderResourceView, "Failed to create shader resource view!" },
	};
	for ( const Case &c : colourCases ) {
		SCOPED_TRACE( c.message );
		DX11_ColorTarget target;
		d3dgl::FailNextCreateForTest( c.kind );
		EXPECT_FALSE( target.CreateCT( owner, { 8, 8 }, 1, 1, false ) );
		const auto lines = Lines( 3 );
		ASSERT_EQ( lines.size(), 1u );
		EXPECT_NE( lines[0].find( c.message ), std::string::npos ) << lines[0];
		EXPECT_EQ( lines[0].rfind( "src\\ren_", 0 ), 0u ) << lines[0];
		if ( c.kind == d3dgl::CreateKind::ShaderResourceView ) {
			EXPECT_EQ( target.GetColorTexture(), nullptr );
			EXPECT_EQ( target.GetRenderTargetView(), nullptr );
		}
	}
	const Case depthCases[] = {
		{ d3dgl::CreateKind::Texture2D, "Failed to create depth stencil texture!" },
		{ d3dgl::CreateKind::DepthStencilView, "Failed to create depth stencil view!" },
		{ d3dgl::CreateKind::ShaderResourceView, "Failed to create depth stencil shader view!" },
		{ d3dgl::CreateKind::DepthStencilState, "Failed to create depth stencil state!" },
	};
	for ( const Case &c : depthCases ) {
		SCOPED_TRACE( c.message );
		DX11_DepthTarget target;
		d3dgl::FailNextCreateForTest( c.kind );
		EXPECT_FALSE( target.CreateDM( owner, { 8, 8 }, nullptr ) );
		const auto lines = Lines( 3 );
		ASSERT_FALSE( lines.empty() );
		EXPECT_NE( lines.back().find( c.message ), std::string::npos ) << lines.back();
		EXPECT_EQ( target.GetViewport().Width, 0.0f ) << "the viewport is set only by a create that succeeds";
	}
	DX11_FullTarget full;
	d3dgl::FailNextCreateForTest( d3dgl::CreateKind::RenderTargetView );
	EXPECT_FALSE( full.Create( owner, { 8, 8 }, 1, 1, false ) );
	EXPECT_EQ( full.GetDepthTexture(), nullptr ) << "no depth half after a failed colour half";
	EXPECT_EQ( Lines( 3 ).size(), 1u );

	// without a device every create fails at its first step; a swap-chain target needs a
	// context with a swap chain
	context->AttachDevice( nullptr, nullptr );
	DX11_FullTarget detached;
	EXPECT_FALSE( detached.Create( owner, { 8, 8 }, 1, 1, false ) );
	EXPECT_FALSE( detached.CreateDM( owner, { 8, 8 }, nullptr ) );
	EXPECT_FALSE( detached.Create4SwapChain( owner, { 8, 8 } ) );
	const auto lines = Lines( 3 );
	ASSERT_EQ( lines.size(), 3u );
	EXPECT_NE( lines[2].find( "Failed to get swapchain backbuffer!" ), std::string::npos ) << lines[2];
}

} // namespace
} // namespace VGE::RenderGpuTest
