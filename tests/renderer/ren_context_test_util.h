#pragma once
// Fixture of the rendering-context tests: the GUI toolkit started once per process on the X
// server of the test command (GDK's X11 back end), a shown frame with a panel as the view
// window, a world on a temporary root whose queues only the test runs, the Direct3D 11 renderer
// and a recording handler on the world. The settings store lives in a temporary folder and
// starts empty in every case.
#include <gtest/gtest.h>

#include <d3d11.h>
#include <d3dgl.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/panel.h>

#include "engine/base/vmsghandler.h"
#include "engine/world/vworld.h"
#include "engine_world/world_test_util.h"
#include "ren_build_expect.h"
#include "ren_renderer.h"
#include "ren_renderingcontext.h"

namespace VGE::RenderContextTest {

using namespace REN_NAMESPACE;

// Every message the world forwards, one line each ("down 0 12,30", "wheel 120 -120", ...).
class MessageRecorder : public VMsgHandler {
public:
	void OnFocus( Source ) override { lines.push_back( "focus" ); }
	void OnKillFocus( Source ) override { lines.push_back( "killfocus" ); }
	void OnMouseDown( Source, int32_t button, VMsgPoint at, VMsgPoint origin, VMsgPoint size ) override {
		Mouse( "down", button, at, origin, size );
	}
	void OnMouseUp( Source, int32_t button, VMsgPoint at, VMsgPoint origin, VMsgPoint size ) override {
		Mouse( "up", button, at, origin, size );
	}
	void OnMouseDoubleClick( Source, int32_t button, VMsgPoint at, VMsgPoint origin, VMsgPoint size ) override {
		Mouse( "dclick", button, at, origin, size );
	}
	void OnMouseWheel( Source, int32_t delta, int32_t rotation ) override {
		lines.push_back( "wheel " + std::to_string( delta ) + " " + std::to_string( rotation ) );
	}
	void OnMouseMove( Source, VMsgPoint at, VMsgPoint origin, VMsgPoint size ) override;
	void OnKeyDown( Source, uint16_t key ) override { lines.push_back( "keydown " + std::to_string( key ) ); }
	void OnKeyUp( Source, uint16_t key ) override { lines.push_back( "keyup " + std::to_string( key ) ); }
	void OnRender( Source source, const VString &frameStats, float seconds ) override;

	// clang-format off
	std::vector<std::string> Without( const std::string &prefix ) const; // the lines not starting with prefix
	size_t					Count( const std::string &prefix ) const;

	std::vector<std::string> lines;
	VMsgPoint				lastPointer{ -1, -1 };
	VMsgPoint				lastOrigin{ -1, -1 };
	VMsgPoint				lastSize{ -1, -1 };
	// the render messages: how many, and the last one's text, seconds and whether its source was
	// the context and a target was bound while it ran
	int						renders = 0;
	std::string				lastStats;
	float					lastSeconds = -1.0f;
	bool					lastHadTarget = false;

private:
	void					Mouse( const char *what, int32_t button, VMsgPoint at, VMsgPoint origin, VMsgPoint size );
};

// Runs the toolkit's pending events until the condition holds; false at the limit.
bool						PumpUntil( const std::function<bool()> &condition,
									   std::chrono::milliseconds limit = std::chrono::seconds( 10 ) );
void						PumpFor( std::chrono::milliseconds span );   // lets the X server's answers arrive

class ContextFixture : public WorldTest::CoreLogFixture {
protected:
	void					SetUp() override;
	void					TearDown() override;

	// The context made by the renderer for the panel, as the view window asks for it.
	DX11_RenderingContext *	MakeContext();
	void					ReleaseContext();                   // through the renderer
	void					Drain();                            // both world queues until empty
	void					WriteHelperModels();                // both helper models, a geometry child "Quad" each
	std::vector<std::string> Lines( uint8_t level );            // texts of one level so far

	VGE::Test::TempFolder	root{ "velmor-context" };
	wxFrame *				frame = nullptr;
	wxPanel *				panel = nullptr;
	VStrongRef<DX11_Renderer> renderer;
	VStrongRef<VWorld>		world;
	VStrongRef<MessageRecorder> recorder;
	VRenderer::ContextRef	context;
	DX11_RenderingContext *	dx = nullptr;
};
// clang-format on

} // namespace VGE::RenderContextTest
