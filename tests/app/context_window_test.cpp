// The context window with a recording renderer, and the engine-to-toolkit string conversion.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include "app/vcontextwnd.h"
#include "app/vwxstring.h"
#include "app_test_rig.h"
#include "recording_renderer.h"

namespace VGE {
namespace {

using AppTest::RecordingContext;
using AppTest::RecordingRenderer;

class ContextWindow : public testing::Test {
protected:
	void SetUp() override {
		frame = new wxFrame( nullptr, wxID_ANY, "Context", wxDefaultPosition, wxSize( 400, 300 ) );
		frame->Show();
	}
	void TearDown() override { frame->Destroy(); }

	VStrongRef<VWorld> MakeWorld( VStrongRef<VRenderer> renderer ) {
		return VStrongRef<VWorld>(
			new VWorld( VString( AppTest::TempRoot().c_str() ), std::move( renderer ), VStrongRef<VPhysicsInterface>() ) );
	}
	static RecordingContext *Recorded( const VContextWnd &window ) {
		return dynamic_cast<RecordingContext *>( window.GetRenderingContext().Get() );
	}

	wxFrame *frame = nullptr;
};

TEST_F( ContextWindow, AsksTheRendererForAContextBoundToItselfAndKeepsItsSize ) {
	RecordingRenderer *recorder = new RecordingRenderer();
	VStrongRef<VRenderer> renderer( recorder );
	VStrongRef<VWorld> world = MakeWorld( renderer );
	VContextWnd *window = new VContextWnd( frame, world );
	RecordingContext *context = Recorded( *window );
	ASSERT_NE( context, nullptr );
	EXPECT_EQ( recorder->made, 1 );
	EXPECT_EQ( context->parent, static_cast<void *>( static_cast<wxWindow *>( window ) ) );
	EXPECT_EQ( renderer->GetContextCount(), 1u );
	// The first size is the window's client size at construction.
	ASSERT_EQ( context->sizes.size(), 1u );
	const wxSize first = window->GetClientSize();
	EXPECT_EQ( context->sizes[0].width, static_cast<float>( first.GetWidth() ) );

	window->SetSize( 320, 200 );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return !context->sizes.empty() && context->sizes.back().width == 320.0f; } ) );
	EXPECT_EQ( context->sizes.back().height, 200.0f );
	EXPECT_EQ( context->GetAspectRatio(), 1.6f );

	// A side of zero is passed as it is; the context keeps 1 for it.
	window->SetSize( 0, 100 );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return context->sizes.back().height == 100.0f; } ) );
	EXPECT_EQ( context->sizes.back().width, 0.0f );
	EXPECT_EQ( context->GetScreenWidth(), 1.0f );

	// Destroy hands the context back exactly once, while other destroy handlers still run.
	VWeakRef<VRenderingContext> watch( window->GetRenderingContext() );
	int otherHandler = 0;
	window->Bind( wxEVT_DESTROY, [&]( wxWindowDestroyEvent &event ) {
		++otherHandler;
		event.Skip();
	} );
	window->Destroy();
	ASSERT_EQ( recorder->released.size(), 1u );
	EXPECT_EQ( recorder->released[0], static_cast<VRenderingContext *>( context ) );
	EXPECT_EQ( otherHandler, 1 );
	EXPECT_EQ( renderer->GetContextCount(), 0u );
	EXPECT_TRUE( watch.IsExpired() );
}

TEST_F( ContextWindow, WithoutARendererOrAContextNothingIsCalled ) {
	struct Case {
		const char *name;
		bool renderer;
		bool makes;
	};
	const Case cases[] = { { "no renderer", false, false }, { "renderer makes none", true, false } };
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		RecordingRenderer *recorder = new RecordingRenderer( c.makes );
		VStrongRef<VRenderer> renderer( recorder );
		VStrongRef<VWorld> world = MakeWorld( c.renderer ? renderer : VStrongRef<VRenderer>() );
		VContextWnd *window = new VContextWnd( frame, world );
		EXPECT_FALSE( window->GetRenderingContext().IsValid() );
		EXPECT_EQ( recorder->made, c.renderer ? 1 : 0 );
		window->SetSize( 50, 60 );
		AppTest::PumpUntilQuiet();
		window->Destroy();
		// The renderer hears of no context, and none was made to be sized.
		for ( VRenderingContext *released : recorder->released ) {
			EXPECT_EQ( released, nullptr );
		}
		EXPECT_EQ( renderer->GetContextCount(), 0u );
	}
}

// The render window goes with this window, so the renderer that made the context gets it back
// even when the world went first; once the renderer is gone too, the window's own release is
// the context's last.
TEST_F( ContextWindow, WithTheWorldGoneTheContextStillGoesBackToItsRenderer ) {
	struct Case {
		const char *name;
		bool rendererGone;
	};
	const Case cases[] = { { "renderer alive", false }, { "renderer gone", true } };
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		std::vector<VRenderingContext *> released;
		RecordingRenderer *recorder = new RecordingRenderer();
		recorder->releasedOutside = &released;
		VStrongRef<VRenderer> renderer( recorder );
		VStrongRef<VWorld> world = MakeWorld( renderer );
		VContextWnd *window = new VContextWnd( frame, world );
		VWeakRef<VRenderingContext> watch( window->GetRenderingContext() );
		ASSERT_FALSE( watch.IsExpired() );
		VRenderingContext *context = window->GetRenderingContext().Get();
		world.Release();
		if ( c.rendererGone ) {
			renderer.Release();
		}
		window->Destroy();
		EXPECT_EQ( released, c.rendererGone ? std::vector<VRenderingContext *>() : std::vector<VRenderingContext *>{ context } );
		if ( !c.rendererGone ) {
			EXPECT_EQ( renderer->GetContextCount(), 0u );
		}
		EXPECT_TRUE( watch.IsExpired() );
	}
}

TEST( ToWxString, ConvertsUtf16IncludingSurrogatePairs ) {
	EXPECT_EQ( ToWxString( VString() ), wxString() );
	EXPECT_TRUE( ToWxString( VString() ).empty() );

	const VString greeting( u"Gr\u00FC\u00DFe" );
	const wxString shown = ToWxString( greeting );
	EXPECT_EQ( shown, wxString( L"Gr\u00FC\u00DFe" ) );
	EXPECT_EQ( FromWxString( shown ), greeting );

	// One code point above the basic plane: a pair of units, one toolkit character.
	const VString face( u"a\U0001F600b" );
	ASSERT_EQ( face.GetLength(), 4u );
	const wxString faceShown = ToWxString( face );
	ASSERT_EQ( faceShown.length(), 3u );
	EXPECT_EQ( static_cast<uint32_t>( faceShown[1].GetValue() ), 0x1F600u );
	EXPECT_EQ( faceShown.utf8_string(), "a\xF0\x9F\x98\x80"
										"b" );
	EXPECT_EQ( FromWxString( faceShown ), face );

	// A surrogate without its partner is replaced, and the rest of the text stays.
	const char16_t lone[] = { u'x', 0xD83D, u'y', 0xDE00, 0 };
	EXPECT_EQ( ToWxString( VString( lone ) ), wxString( L"x\uFFFDy\uFFFD" ) );
}

} // namespace
} // namespace VGE
