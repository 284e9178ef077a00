// The in-game GUI layer at 1280 x 720 on the layer's GL context (llvmpipe), on real views of
// the GUI toolkit (run under xvfb-run):
// - the layer's work per frame for the "Demo" module's GUI (Render with MakeCurrent, the
//   foreign-GL section, the time pulses and drawing, then the overlay text), against
//   System::renderAllGUIContexts called directly on the same system inside one foreign-GL
//   section (goal: ratio at most 1.3); both wait for the GL work they queued;
// - the foreign-GL section alone (the state reset on the way in, the cache dropped on the way out);
// - MakeCurrent alternating between the systems of two views: ns per switch.
// What the GUI adds to a whole "Demo" frame of the default map is measured by client_loop_bench.
#include <benchmark/benchmark.h>

#include <CEGUI/CEGUI.h>
#include <CEGUI/RendererModules/OpenGL/GL3Renderer.h>

#include <d3dgl.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>

#include "app/demo/vdemomodinterface.h"
#include "app/gui/vguicegui.h"
#include "common/ratio_reporter.h"
#include "common/wxpump.h"
#include "engine/world/vworld.h"
#include "ren_renderer.h"
#include "ren_renderingcontext.h"
#include "vcore/logs/vcore.h"

using namespace VGE;
using namespace Ren_Dx11_FS11;

namespace {

const char *const kStats = "Fps 60 - 0.0166 NrO 1234 NrV 567890\n";

// clang-format off
struct Views {
	wxFrame *				frame = nullptr;
	VStrongRef<DX11_Renderer> renderer;
	VStrongRef<VWorld>		world;
	VRenderer::ContextRef	first;
	VRenderer::ContextRef	second;
	VStrongRef<VModDemo::VDemoModInterface> module;
	// clang-format on

	bool Make() {
		frame = new wxFrame( nullptr, wxID_ANY, "gui bench", wxPoint( 0, 0 ), wxSize( 1300, 760 ) );
		wxPanel *panel = new wxPanel( frame, wxID_ANY, wxPoint( 0, 0 ), wxSize( 1280, 720 ) );
		wxPanel *other = new wxPanel( frame, wxID_ANY, wxPoint( 0, 0 ), wxSize( 320, 200 ) );
		frame->Show();
		if ( !Test::PumpToolkitUntil( [&]() { return frame->IsShownOnScreen(); }, std::chrono::seconds( 10 ) ) ) {
			return false;
		}
		renderer.Reset( new DX11_Renderer( true ) );
		world.Reset( new VWorld( VString( VELMOR_BENCH_ROOT ), VStrongRef<VRenderer>( renderer ), VStrongRef<VPhysicsInterface>() ) );
		first = renderer->CreateRenderingContext( panel, VWeakRef<VWorld>( world ) );
		second = renderer->CreateRenderingContext( other, VWeakRef<VWorld>( world ) );
		module.Reset( new VModDemo::VDemoModInterface( VWeakRef<VWorld>( world ) ) );
		module->AttachView( first );
		module->Start();
		return module->GetRootWindow() != nullptr;
	}
	DX11_RenderingContext *View() const { return dynamic_cast<DX11_RenderingContext *>( first.Get() ); }
	VRendererCegui::VCeguiContext *Gui() const { return dynamic_cast<VRendererCegui::VCeguiContext *>( module->GetGuiContext().Get() ); }
};

Views *views = nullptr;

void BM_GuiLayerFrame( benchmark::State &state ) {
	const VMsgHandler::Source source( GetSelfRef<VGeneralObj>( views->first.Get() ) );
	const VString stats( kStats );
	for ( auto _ : state ) {
		views->module->OnRender( source, stats, 0.016f );
		glFinish(); // the context stays current after the section
	}
}
BENCHMARK( BM_GuiLayerFrame )->Unit( benchmark::kMicrosecond )->UseRealTime();

void BM_RenderAllGUIContexts( benchmark::State &state ) {
	VRendererCegui::VCeguiContext::MakeCurrent( views->Gui() );
	VRendererCegui::VCeguiContext::ForeignGL gl( views->View()->GetSwapChain() );
	for ( auto _ : state ) {
		CEGUI::System::getSingleton().renderAllGUIContexts();
		glFinish();
	}
}
BENCHMARK( BM_RenderAllGUIContexts )->Unit( benchmark::kMicrosecond )->UseRealTime();

// The foreign-GL section alone: the back buffer handed over upright and back.
void BM_ForeignGLSection( benchmark::State &state ) {
	for ( auto _ : state ) {
		VRendererCegui::VCeguiContext::ForeignGL gl( views->View()->GetSwapChain() );
		glFinish();
	}
}
BENCHMARK( BM_ForeignGLSection )->Unit( benchmark::kMicrosecond )->UseRealTime();

void BM_MakeCurrentSwitch( benchmark::State &state ) {
	VStrongRef<VRendererCegui::VGuiCegui> gui( new VRendererCegui::VGuiCegui( VWeakRef<VWorld>( views->world ) ) );
	const VRendererGui::StateRef a = gui->CreateContext( VWeakRef<VRenderingContext>( views->first ) );
	const VRendererGui::StateRef b = gui->CreateContext( VWeakRef<VRenderingContext>( views->second ) );
	auto *first = dynamic_cast<VRendererCegui::VCeguiContext *>( a.Get() );
	auto *second = dynamic_cast<VRendererCegui::VCeguiContext *>( b.Get() );
	for ( auto _ : state ) {
		VRendererCegui::VCeguiContext::MakeCurrent( first );
		VRendererCegui::VCeguiContext::MakeCurrent( second );
	}
	state.SetItemsProcessed( state.iterations() * 2 );
	gui.Release();
}
BENCHMARK( BM_MakeCurrentSwitch );

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	if ( getenv( "DISPLAY" ) == nullptr ) {
		fprintf( stderr, "gui_bench opens real windows: run it under xvfb-run\n" );
		return 1;
	}
	setenv( "GDK_BACKEND", "x11", 1 );
	wxApp::SetInstance( new wxApp() );
	int toolkitArgc = 1;
	char *toolkitArgv[] = { argv[0], nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		return 1;
	}
	setlocale( LC_NUMERIC, "C" );
	StartCore();
	views = new Views();
	if ( !views->Make() ) {
		fprintf( stderr, "the views or the GUI did not come up\n" );
		return 1;
	}
	// a few frames first: glyphs and shaders are made on first use
	for ( int i = 0; i < 5; ++i ) {
		views->module->OnRender( VMsgHandler::Source( GetSelfRef<VGeneralObj>( views->first.Get() ) ), VString( kStats ), 0.016f );
	}
	Bench::RatioReporter reporter( Bench::RunFigure::RealTime, true );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	reporter.PrintRatio( 44, "GUI layer frame / renderAllGUIContexts:", "BM_GuiLayerFrame", "BM_RenderAllGUIContexts" );
	const double perSwitch = reporter.Get( "BM_MakeCurrentSwitch" );
	if ( perSwitch > 0.0 ) {
		printf( "%-44s %.1f\n", "MakeCurrent switch (ns):", perSwitch * 1e9 / 2.0 );
	}
	views->module->Stop();
	views->module.Release();
	views->renderer->ReleaseRenderingContext( views->second );
	views->renderer->ReleaseRenderingContext( views->first );
	views->second.Release();
	views->first.Release();
	views->world.Release();
	views->renderer.Release();
	views->frame->Destroy();
	delete views;
	StopCore();
	wxEntryCleanup();
	return 0;
}
