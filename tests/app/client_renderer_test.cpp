// The client frame with the program's own renderer. Listed last among the sources: the
// renderer keeps its libraries loaded once they loaded, and the selection tests need to see
// a library that fails to load first when every case runs in one process.
#include <gtest/gtest.h>

#include "app/vclientwnd.h"
#include "app/vsettings.h"
#include "app_test_rig.h"
#include "common/strictskip.h"

namespace VGE {
namespace {

// Its context makes a render window inside the view and keeps it at the view's size.
TEST( ClientRenderer, TheContextDrawsInsideTheViewAndFollowsItsSize ) {
	const VRendererEntry &entry = GetRendererTable()[0];
	if ( !entry.test() ) {
		VELMOR_SKIP_UNLESS_STRICT() << "the renderer cannot start here";
	}
	AppTest::FreshStore();
	VStrongRef<VRenderer> renderer( entry.create( true ) );
	ASSERT_TRUE( renderer.IsValid() );
	wxWeakRef<VClientWnd> frame =
		new VClientWnd( "Client", VString( "NoSuchModule" ), false, wxString(), std::move( renderer ), VStrongRef<VPhysicsInterface>() );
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

} // namespace
} // namespace VGE
