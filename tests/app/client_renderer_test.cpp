// The client frame with the program's own renderer. Listed last among the sources: the
// renderer keeps its libraries loaded once they loaded, and the selection tests need to see
// a library that fails to load first when every case runs in one process.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include "app/vclientwnd.h"
#include "app/vcontextwnd.h"
#include "app/vsettings.h"
#include "app_test_rig.h"
#include "common/strictskip.h"

namespace VGE {
namespace {

// A module that draws nothing and loads no map: the view's context is the test's alone.
class IdleModule : public VModInterface {
public:
	explicit IdleModule( VWeakRef<VWorld> world ) : VModInterface( std::move( world ) ) {}
	static VModInterface *Create( VWeakRef<VWorld> world ) { return new IdleModule( std::move( world ) ); }
	void AttachView( VStrongRef<VRenderingContext> ) override {}
	void DetachView( VWeakRef<VRenderingContext> ) override {}
	bool Start() override { return true; }
	void LoadMap( VString ) override {}
	bool Update() override { return true; }
	void Stop() override {}
};

// Its context makes a render window inside the view and keeps it at the view's size.
TEST( ClientRenderer, TheContextDrawsInsideTheViewAndFollowsItsSize ) {
	const VRendererEntry &entry = GetRendererTable()[0];
	if ( !entry.test() ) {
		VELMOR_SKIP_UNLESS_STRICT() << "the renderer cannot start here";
	}
	AppTest::FreshStore();
	VStrongRef<VRenderer> renderer( entry.create( true ) );
	ASSERT_TRUE( renderer.IsValid() );
	const VModuleEntry idle[] = { { "Idle", IdleModule::Create } };
	VClientWnd::SetModuleTable( idle );
	wxWeakRef<VClientWnd> frame =
		new VClientWnd( "Client", VString( "Idle" ), false, wxString(), std::move( renderer ), VStrongRef<VPhysicsInterface>() );
	VClientWnd::SetModuleTable( GetModuleTable() );
	const VWeakRef<VWorld> world( frame->GetWorld() );
	ClientViewWnd *view = frame->GetView();
	ASSERT_NE( view, nullptr );
	VStrongRef<VRenderingContext> context = view->GetRenderingContext();
	ASSERT_TRUE( context.IsValid() );
	wxWindow *surface = dynamic_cast<wxWindow *>( context.Get() );
	ASSERT_NE( surface, nullptr );
	EXPECT_EQ( surface->GetParent(), view );

	frame->SetClientSize( 640, 400 );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return surface->GetSize() == wxSize( 640, 400 ); } ) )
		<< surface->GetSize().x << "x" << surface->GetSize().y;
	EXPECT_EQ( context->GetScreenWidth(), 640.0f );
	EXPECT_EQ( context->GetScreenHeight(), 400.0f );

	// The render window is a child of the view: it goes with the view.
	const VWeakRef<VRenderingContext> watch( context );
	context.Release();
	frame->Close();
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return frame.get() == nullptr; } ) );
	EXPECT_TRUE( world.IsExpired() );
	EXPECT_TRUE( watch.IsExpired() );
	AppTest::FreshStore();
}

// The render window is a child of the view window, so the toolkit deletes it with the view:
// the context must have left the renderer's list by then, whether or not the world outlived
// the view. A list entry left behind names a deleted window, which the renderer's next walk or
// its own teardown would touch.
TEST( ClientRenderer, TheViewTakesItsContextOutOfTheRenderersListWhenItGoes ) {
	const VRendererEntry &entry = GetRendererTable()[0];
	if ( !entry.test() ) {
		VELMOR_SKIP_UNLESS_STRICT() << "the renderer cannot start here";
	}
	struct Case {
		const char *name;
		bool worldFirst; // the world is dropped before the view is destroyed
	};
	const Case cases[] = { { "world alive", false }, { "world gone first", true } };
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		VStrongRef<VRenderer> renderer( entry.create( false ) );
		ASSERT_TRUE( renderer.IsValid() );
		VStrongRef<VWorld> world( new VWorld( VString( AppTest::TempRoot().c_str() ), renderer, VStrongRef<VPhysicsInterface>() ) );
		wxFrame *frame = new wxFrame( nullptr, wxID_ANY, "View", wxDefaultPosition, wxSize( 320, 240 ) );
		frame->Show();
		VContextWnd *view = new VContextWnd( frame, world );
		const VWeakRef<VRenderingContext> watch( view->GetRenderingContext() );
		ASSERT_FALSE( watch.IsExpired() );
		ASSERT_EQ( renderer->GetContextCount(), 1u );
		if ( c.worldFirst ) {
			world.Release();
		}
		view->Destroy();
		EXPECT_EQ( renderer->GetContextCount(), 0u );
		EXPECT_TRUE( watch.IsExpired() );
		world.Release();
		frame->Destroy();
		ASSERT_TRUE( AppTest::PumpUntil( [] { return wxTopLevelWindows.IsEmpty(); } ) );
		const VWeakRef<VRenderer> rendererGone( renderer );
		renderer.Release();
		EXPECT_TRUE( rendererGone.IsExpired() );
	}
}

} // namespace
} // namespace VGE
