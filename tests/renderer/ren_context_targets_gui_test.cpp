// The context's targets: the rebuild at the screen size, binding through the state caches (seen
// in the layer's call log) and the clears, read back from the targets.
#include <algorithm>
#include <cstring>

#include "ren_context_test_util.h"
#include "ren_gpu_test_util.h"

namespace VGE::RenderContextTest {
namespace {

using ColorRef = DX11_RenderingContext::ColorTargetRef;
using DepthRef = DX11_RenderingContext::DepthTargetRef;

class TargetBinding : public ContextFixture {
protected:
	void SetUp() override {
		ContextFixture::SetUp();
		ASSERT_NE( MakeContext(), nullptr );
		dx->AllocateScreenTargets();
		dx->ResizeRenderTargets();
		ASSERT_TRUE( Lines( 3 ).empty() );
	}
	size_t Calls( const char *name ) {
		const std::vector<std::string> calls = d3dgl::CallLogForTest();
		return size_t( std::count( calls.begin(), calls.end(), std::string( name ) ) );
	}
	ColorRef Main() { return ColorRef( dx->GetMainTarget() ); }
	DepthRef MainDepth() { return DepthRef( dx->GetMainTarget() ); }
	// The first pixel of a float target.
	std::vector<float> FirstPixel( ID3D11Texture2D *texture, uint32_t bytesPerPixel ) {
		const std::vector<uint8_t> bytes =
			RenderGpuTest::ReadTextureLevel( dx->GetDevice(), dx->GetDeviceContext(), texture, 0, bytesPerPixel, 1 );
		std::vector<float> out( bytesPerPixel / 4 );
		if ( bytes.size() == bytesPerPixel ) {
			std::memcpy( out.data(), bytes.data(), bytesPerPixel );
		}
		return out;
	}
};

// The rebuild makes every held target at the screen size: the main target on the swap chain
// (no shader view, the viewport of the size passed), the pick targets at 128 and 1, the
// others half-float; the main target is bound afterwards.
TEST_F( TargetBinding, ResizeBuildsEveryHeldTarget ) {
	const uint32_t width = uint32_t( dx->GetScreenWidth() ), height = uint32_t( dx->GetScreenHeight() );
	const auto main = dx->GetMainTarget();
	ASSERT_NE( main->GetColorTexture(), nullptr );
	EXPECT_EQ( main->GetColorView(), nullptr );
	EXPECT_NE( main->GetDepthStencilView(), nullptr );
	EXPECT_EQ( main->DX11_ColorTarget::GetViewport().Width, float( width ) );
	EXPECT_TRUE( dx->GetBoundColorTarget() == Main() );
	EXPECT_FALSE( dx->GetBoundDepthTarget().IsValid() );
	D3D11_TEXTURE2D_DESC desc;
	dx->GetScreenTarget( DX11_RenderingContext::Target_ColorPick )->GetColorTexture()->GetDesc( &desc );
	EXPECT_EQ( desc.Width, 128u );
	dx->GetScreenTarget( DX11_RenderingContext::Target_ColorPickSmall )->GetColorTexture()->GetDesc( &desc );
	EXPECT_EQ( desc.Width, 1u );
	for ( uint32_t which = DX11_RenderingContext::Target_NormalMap; which < DX11_RenderingContext::ScreenTarget_Count; ++which ) {
		const ColorRef target = dx->GetScreenTarget( DX11_RenderingContext::ScreenTarget( which ) );
		ASSERT_TRUE( target.IsValid() && target->GetColorTexture() != nullptr ) << which;
		target->GetColorTexture()->GetDesc( &desc );
		EXPECT_EQ( desc.Width, width ) << which;
		EXPECT_EQ( desc.Height, height ) << which;
		EXPECT_EQ( desc.Format, DXGI_FORMAT_R16G16B16A16_FLOAT ) << which;
	}

	// a swap-chain target's viewport is the size it was given, not the back buffer's
	DX11_FullTarget other;
	ASSERT_TRUE( other.Create4SwapChain( VStrongRef<VRenderingContext>( context ), { 50, 40 } ) );
	EXPECT_EQ( other.DX11_DepthTarget::GetViewport().Width, 50.0f );
	EXPECT_EQ( other.GetColorView(), nullptr );
}

// Without the small pick target the rebuild leaves that slot empty and makes the rest; a
// target whose create fails is dropped.
TEST_F( TargetBinding, ResizeWithoutTheSmallPickTarget ) {
	dx->SetScreenTarget( DX11_RenderingContext::Target_ColorPickSmall, ColorRef() );
	dx->SetScreenSize( 300, 200 );
	ASSERT_TRUE( PumpUntil( [this]() { return dx->GetScreenWidth() == 300.0f && dx->GetScreenHeight() == 200.0f; } ) );
	dx->ResizeRenderTargets();
	EXPECT_FALSE( dx->GetScreenTarget( DX11_RenderingContext::Target_ColorPickSmall ).IsValid() );
	D3D11_TEXTURE2D_DESC desc;
	dx->GetScreenTarget( DX11_RenderingContext::Target_GBuffer3 )->GetColorTexture()->GetDesc( &desc );
	EXPECT_EQ( desc.Width, 300u );
	dx->GetMainTarget()->GetDepthTexture()->GetDesc( &desc );
	EXPECT_EQ( desc.Height, 200u );
	EXPECT_NE( dx->GetScreenTarget( DX11_RenderingContext::Target_ColorPick )->GetColorTexture(), nullptr );

	d3dgl::FailNextCreateForTest( d3dgl::CreateKind::RenderTargetView );
	d3dgl::FailNextCreateForTest( d3dgl::CreateKind::RenderTargetView );
	d3dgl::FailNextCreateForTest( d3dgl::CreateKind::RenderTargetView ); // main target, pick target, normal map
	dx->ResizeRenderTargets();
	EXPECT_FALSE( dx->GetScreenTarget( DX11_RenderingContext::Target_ColorPick ).IsValid() );
	EXPECT_FALSE( dx->GetScreenTarget( DX11_RenderingContext::Target_NormalMap ).IsValid() );
	EXPECT_TRUE( dx->GetScreenTarget( DX11_RenderingContext::Target_GBuffer0 ).IsValid() );
	EXPECT_TRUE( dx->GetMainTarget().IsValid() ) << "the main target stays allocated";
	EXPECT_FALSE( dx->GetBoundColorTarget().IsValid() ) << "a failed main target is not bound";
	EXPECT_EQ( Lines( 3 ).size(), 3u );
}

// The same pair again does no device work; a new pair resets the pipeline once and binds the
// constant buffers, samplers and viewport; two empty handles clear the state and forget the pair.
// The hull and domain stages get buffers and samplers only where the build tessellates; the
// vertex and geometry stages get buffers, never samplers.
TEST_F( TargetBinding, BindingGoesThroughTheCache ) {
	const bool tessellates = RenderBuildTest::ThisBuild().tessellates;
	d3dgl::SetCallLogForTest( true );
	dx->SetRenderTargets( Main(), MainDepth() );
	EXPECT_EQ( Calls( "VSSetShader" ), 1u ) << "one reset";
	EXPECT_EQ( Calls( "OMSetRenderTargets" ), 1u );
	EXPECT_EQ( Calls( "OMSetDepthStencilState" ), 1u );
	EXPECT_EQ( Calls( "RSSetViewports" ), 1u );
	EXPECT_EQ( Calls( "PSSetConstantBuffers" ), 8u + 6u ) << "eight slots unbound, six bound";
	EXPECT_EQ( Calls( "PSSetSamplers" ), 3u );
	for ( const char *stage : { "VS", "GS" } ) {
		EXPECT_EQ( Calls( ( stage + std::string( "SetConstantBuffers" ) ).c_str() ), 8u + 6u ) << stage;
		EXPECT_EQ( Calls( ( stage + std::string( "SetSamplers" ) ).c_str() ), 0u ) << stage;
	}
	for ( const char *stage : { "HS", "DS" } ) {
		EXPECT_EQ( Calls( ( stage + std::string( "SetConstantBuffers" ) ).c_str() ), tessellates ? 8u + 6u : 0u ) << stage;
		EXPECT_EQ( Calls( ( stage + std::string( "SetSamplers" ) ).c_str() ), tessellates ? 3u : 0u ) << stage;
	}
	d3dgl::SetCallLogForTest( true );
	dx->SetRenderTargets( Main(), MainDepth() );
	EXPECT_TRUE( d3dgl::CallLogForTest().empty() );

	// the per-draw setters skip what is bound
	dx->SetDepthStencilState( dx->GetNormalDepthTest() );
	dx->SetDepthStencilState( dx->GetNormalDepthTest() );
	dx->SetBlendState( dx->GetAlphaBlend() );
	dx->SetBlendState( dx->GetAlphaBlend() );
	dx->SetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST );
	dx->SetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST );
	EXPECT_EQ(
		d3dgl::CallLogForTest(), ( std::vector<std::string>{ "OMSetDepthStencilState", "OMSetBlendState", "IASetPrimitiveTopology" } ) );

	// a reset forgets the caches, so the same states reach the device again
	d3dgl::SetCallLogForTest( true );
	dx->ResetPipeline();
	EXPECT_EQ( Calls( "OMSetBlendState" ), 1u );
	EXPECT_EQ( Calls( "IASetPrimitiveTopology" ), 1u );
	dx->SetBlendState( dx->GetAlphaBlend() );
	EXPECT_EQ( Calls( "OMSetBlendState" ), 2u );

	d3dgl::SetCallLogForTest( true );
	dx->SetRenderTargets( ColorRef(), DepthRef() );
	EXPECT_EQ( Calls( "ClearState" ), 1u );
	EXPECT_EQ( Calls( "PSSetSamplers" ), 1u ) << "the three slots nulled at once";
	EXPECT_EQ( Calls( "HSSetSamplers" ) + Calls( "DSSetSamplers" ), tessellates ? 2u : 0u );
	EXPECT_FALSE( dx->GetBoundColorTarget().IsValid() );
	EXPECT_FALSE( dx->GetBoundDepthTarget().IsValid() );

	// depth only binds the depth target's viewport
	d3dgl::SetCallLogForTest( true );
	dx->SetRenderTargets( ColorRef(), MainDepth() );
	EXPECT_EQ( Calls( "OMSetRenderTargets" ), 1u );
	EXPECT_TRUE( dx->GetBoundDepthTarget() == MainDepth() );
}

// The multiple-target binds keep the remembered pair and need a bound depth; a restore binds
// that pair again.
TEST_F( TargetBinding, MultipleTargetBindsKeepTheRememberedPair ) {
	dx->SetRenderTargets( Main(), DepthRef() );
	EXPECT_FALSE( dx->BindGBufferTargets() ) << "no depth bound";
	EXPECT_FALSE( dx->BindLightAccumulationTargets() );
	dx->SetRenderTargets( Main(), MainDepth() );
	d3dgl::SetCallLogForTest( true );
	ASSERT_TRUE( dx->BindGBufferTargets() );
	EXPECT_EQ( Calls( "ClearRenderTargetView" ), 4u );
	EXPECT_TRUE( dx->GetBoundColorTarget() == Main() );
	EXPECT_TRUE( dx->GetBoundDepthTarget() == MainDepth() );
	ASSERT_TRUE( dx->BindLightAccumulationTargets() );
	EXPECT_TRUE( dx->GetBoundColorTarget() == Main() );
	d3dgl::SetCallLogForTest( true );
	dx->RestoreBoundTargets();
	EXPECT_EQ( Calls( "OMSetRenderTargets" ), 1u );
	EXPECT_EQ( Calls( "VSSetShader" ), 1u );
	d3dgl::SetCallLogForTest( true );
	dx->SetRenderTargets( Main(), MainDepth() );
	EXPECT_TRUE( d3dgl::CallLogForTest().empty() ) << "the restored pair is still the remembered one";

	dx->SetScreenTarget( DX11_RenderingContext::Target_GBuffer0, ColorRef() );
	dx->SetScreenTarget( DX11_RenderingContext::Target_LightDiffuse, ColorRef() );
	EXPECT_FALSE( dx->BindGBufferTargets() );
	EXPECT_FALSE( dx->BindLightAccumulationTargets() );
}

// The G-buffer and accumulation binds clear their targets to 0; a full target's clear clears its
// colour (its depth clear is seen by drawing, in the state tests).
TEST_F( TargetBinding, ClearsReadBack ) {
	const float one[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
	for ( uint32_t which = DX11_RenderingContext::Target_GBuffer0; which < DX11_RenderingContext::ScreenTarget_Count; ++which ) {
		dx->ClearColor( dx->GetScreenTarget( DX11_RenderingContext::ScreenTarget( which ) ), one );
	}
	dx->SetRenderTargets( Main(), MainDepth() );
	ASSERT_TRUE( dx->BindGBufferTargets() );
	ASSERT_TRUE( dx->BindLightAccumulationTargets() );
	for ( uint32_t which = DX11_RenderingContext::Target_GBuffer0; which < DX11_RenderingContext::ScreenTarget_Count; ++which ) {
		const ColorRef target = dx->GetScreenTarget( DX11_RenderingContext::ScreenTarget( which ) );
		const std::vector<uint8_t> bytes =
			RenderGpuTest::ReadTextureLevel( dx->GetDevice(), dx->GetDeviceContext(), target->GetColorTexture(), 0, 8, 1 );
		EXPECT_EQ( bytes, std::vector<uint8_t>( 8, 0 ) ) << "target " << which;
	}

	const float colour[4] = { 0.5f, 0.25f, 0.125f, 1.0f };
	const VStrongRef<DX11_FullTarget> pick( dx->GetScreenTarget( DX11_RenderingContext::Target_ColorPick ) );
	dx->ClearTarget( pick, colour );
	EXPECT_EQ( FirstPixel( pick->GetColorTexture(), 16 ), ( std::vector<float>{ 0.5f, 0.25f, 0.125f, 1.0f } ) );
	dx->ClearColor( ColorRef(), colour );
	dx->ClearDepth( DepthRef() );
}

} // namespace
} // namespace VGE::RenderContextTest
