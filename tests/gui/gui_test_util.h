#pragma once
// Fixture of the GUI-layer and "Demo" module tests: the rendering-context rig (real render
// windows on the test command's X server) with CEGUI's data below the world's root, a GUI layer
// on the world, a second view on demand, and the back buffer of a view's swap chain cleared and
// read back. A recording view without a device stands in where only the module's requests
// matter.
#include <cstdint>
#include <string>
#include <vector>

#include "app/gui/vguicegui.h"
#include "common/recordingview.h"
#include "ren_context_test_util.h"

namespace VGE::GuiTest {

using namespace RenderContextTest;

// clang-format off
struct Rgba {
	uint8_t					r = 0, g = 0, b = 0, a = 0;
	bool					operator==( const Rgba & ) const = default;
};

// A back buffer read back, top row first.
struct Picture {
	uint32_t				width = 0;
	uint32_t				height = 0;
	std::vector<uint8_t>	rgba;

	Rgba					At( uint32_t x, uint32_t y ) const;
	// pixels of the rectangle [x0, x1) x [y0, y1) that differ from colour
	uint64_t				CountOther( Rgba colour, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1 ) const;
	// the rows of the picture that hold a pixel brighter than 200 in every channel
	std::vector<uint32_t>	WhiteRows() const;
};

Picture						ReadBackBuffer( DX11_RenderingContext *context );
void						ClearBackBuffer( DX11_RenderingContext *context, Rgba colour );
// clang-format on

// The view a module asks to capture, warp, focus and draw, one line per request.
using RecordingContext = VGE::Test::RecordingView;

// clang-format off
class GuiFixture : public ContextFixture {
protected:
	void					SetUp() override;
	void					TearDown() override;

	DX11_RenderingContext *	MakeSecondContext();                    // a second view beside the first
	static VMsgHandler::Source SourceOf( VRenderingContext *context ); // as the render window sends it
	VRendererCegui::VCeguiContext *Cegui( const VRendererGui::StateRef &state );

	VStrongRef<VRendererCegui::VGuiCegui> gui;
	wxPanel *				secondPanel = nullptr;
	VRenderer::ContextRef	secondContext;
};
// clang-format on

} // namespace VGE::GuiTest
