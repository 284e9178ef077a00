/*
 * Reads back, clears and measures a view's back buffer, and builds the rig for the GUI tests.
 * SetUp makes the world, its data folder and the first view before the GUI layer, and TearDown
 * undoes this in reverse. A test usually clears the buffer, renders, reads a Picture and counts
 * the pixels that changed.
 */
#include "gui_test_util.h"

#include <filesystem>
#include <utility>

#include "ren_gpu_test_util.h"

namespace VGE::GuiTest {

// Does no range check. With a width of 320, the pixel (2, 1) starts at byte (320 + 2) * 4 = 1288.
Rgba Picture::At( uint32_t x, uint32_t y ) const {
	const uint8_t *p = &rgba[( size_t( y ) * width + x ) * 4];
	return Rgba{ p[0], p[1], p[2], p[3] };
}

// Alpha is ignored, and an empty rectangle gives 0.
uint64_t Picture::CountOther( Rgba colour, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1 ) const {
	uint64_t count = 0;
	for ( uint32_t y = y0; y < y1 && y < height; ++y ) {
		for ( uint32_t x = x0; x < x1 && x < width; ++x ) {
			const Rgba at = At( x, y );
			count += ( at.r != colour.r || at.g != colour.g || at.b != colour.b ) ? 1 : 0;
		}
	}
	return count;
}

std::vector<uint32_t> Picture::WhiteRows() const {
	std::vector<uint32_t> rows;
	for ( uint32_t y = 0; y < height; ++y ) {
		for ( uint32_t x = 0; x < width; ++x ) {
			const Rgba at = At( x, y );
			if ( at.r > 200 && at.g > 200 && at.b > 200 ) {
				rows.push_back( y );
				// One bright pixel is enough, so each row is listed once, in ascending order.
				break;
			}
		}
	}
	return rows;
}

Picture ReadBackBuffer( DX11_RenderingContext *context ) {
	RenderGpuTest::BackBuffer back =
		RenderGpuTest::ReadBackBuffer( context->GetDevice(), context->GetDeviceContext(), context->GetSwapChain() );
	return Picture{ back.width, back.height, std::move( back.rgba ) };
}

void ClearBackBuffer( DX11_RenderingContext *context, Rgba colour ) {
	ID3D11Texture2D *back = nullptr;
	ASSERT_EQ( context->GetSwapChain()->GetBuffer( 0, __uuidof( ID3D11Texture2D ), reinterpret_cast<void **>( &back ) ), S_OK );
	ID3D11RenderTargetView *view = nullptr;
	ASSERT_EQ( context->GetDevice()->CreateRenderTargetView( back, nullptr, &view ), S_OK );
	const float rgba[4] = { colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f };
	context->GetDeviceContext()->ClearRenderTargetView( view, rgba );
	view->Release();
	// GetBuffer added a reference; while one is held, the swap chain cannot be resized.
	back->Release();
}

void GuiFixture::SetUp() {
	ContextFixture::SetUp();
	// A fatal failure in the base only returns from the base, so it has to be checked here.
	if ( HasFatalFailure() ) {
		return;
	}
	std::filesystem::create_directories( root.Path() / "data" );
	std::filesystem::create_directory_symlink( VELMOR_TEST_CEGUI_DATA, root.Path() / "data" / "CEGUI" );
	ASSERT_NE( MakeContext(), nullptr );
	ASSERT_NE( dx->GetSwapChain(), nullptr );
	gui.Reset( new VRendererCegui::VGuiCegui( VWeakRef<VWorld>( world ) ) );
}

// The layer goes before the views: its contexts hold the swap chains.
void GuiFixture::TearDown() {
	// The switch is static and would otherwise carry over into the next test.
	VRendererCegui::VCeguiContext::FailSetupForTest( false );
	gui.Release();
	if ( secondContext.IsValid() ) {
		renderer->ReleaseRenderingContext( secondContext );
		secondContext.Release();
	}
	ContextFixture::TearDown();
}

DX11_RenderingContext *GuiFixture::MakeSecondContext() {
	// Call this once per test: TearDown releases only the context held last.
	secondPanel = new wxPanel( frame, wxID_ANY, wxPoint( 320, 0 ), wxSize( 300, 200 ) );
	secondContext = renderer->CreateRenderingContext( secondPanel, VWeakRef<VWorld>( world ) );
	return dynamic_cast<DX11_RenderingContext *>( secondContext.Get() );
}

VMsgHandler::Source GuiFixture::SourceOf( VRenderingContext *context ) {
	return VMsgHandler::Source( GetSelfRef<VGeneralObj>( context ) );
}

VRendererCegui::VCeguiContext *GuiFixture::Cegui( const VRendererGui::StateRef &state ) {
	return dynamic_cast<VRendererCegui::VCeguiContext *>( state.Get() );
}

} // namespace VGE::GuiTest
