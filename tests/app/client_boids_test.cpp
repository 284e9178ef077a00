// The "Boids" module in the client with the program's own renderer, on the assets vboidsassets
// writes and the staged helper data: the butterflies are drawn and move, the "Boids Config"
// frame is shown, and Escape ends the client. Listed after the other case of the real renderer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/boids/vmodboidsinterface.h"
#include "app/vclientwnd.h"
#include "app_test_rig.h"
#include "common/runcommand.h"
#include "common/strictskip.h"
#include "engine/base/vmsghandler.h"
#include "engine/scene/vrefobj.h"
#include "ren_renderingcontext.h"
#include "view_pixels.h"

namespace VGE {
namespace {

using AppTest::Differing;
using AppTest::Picture;
using AppTest::ReadBack;

// Counts the frames the world's views have drawn, so that a wait lasts a number of frames
// whatever the machine's speed: a still picture compared over frames that were never drawn
// would prove nothing.
class FrameCounter : public VMsgHandler {
public:
	void OnRender( Source, const VString &, float ) override { ++frames; }

	uint64_t frames = 0;
};

TEST( ClientBoids, TheButterfliesAreDrawnAndMoveAndEscapeEndsTheClient ) {
	const VRendererEntry &entry = GetRendererTable()[0];
	if ( !entry.test() ) {
		VELMOR_SKIP_UNLESS_STRICT() << "the renderer cannot start here";
	}
	// the module's assets and the renderer's helpers below the test's root
	const std::filesystem::path root = AppTest::TempRoot();
	std::filesystem::create_directories( root / "data" );
	std::error_code ignored;
	std::filesystem::remove( root / "data" / "Helpers", ignored );
	std::filesystem::create_directory_symlink( std::filesystem::path( VELMOR_STAGED_DATA ) / "Helpers", root / "data" / "Helpers" );
	std::string output;
	ASSERT_EQ( VGE::Test::RunCommand( std::string( VBOIDSASSETS ) + " '" + root.string() + "' 2>&1", output ), 0 ) << output;

	AppTest::FreshStore();
	VStrongRef<VRenderer> renderer( entry.create( true ) );
	ASSERT_TRUE( renderer.IsValid() );
	wxWeakRef<VClientWnd> frame = new VClientWnd(
		"Client", VString( "Boids" ), false, "/data/Maps/Boids.vmap", std::move( renderer ), VStrongRef<VPhysicsInterface>() );
	VStrongRef<VModBoids::VModBoidsInterface> module;
	module.AssignCast( frame->GetModule() );
	ASSERT_TRUE( module.IsValid() );
	frame->SetClientSize( 320, 240 );
	const VStrongRef<VWorld> world = frame->GetWorld();
	VStrongRef<VRenderingContext> view = frame->GetView()->GetRenderingContext();
	ASSERT_TRUE( view.IsValid() );

	// the map loads, the configuration frame opens and every butterfly gets its model
	VModBoids::VBoidFlock &flock = module->GetFlock();
	const auto dressed = [&flock]() {
		for ( const VStrongRef<VModBoids::VBoid> &boid : flock.GetBoids() ) {
			const VStrongRef<VRefObj> shown = boid->refObj.Lock();
			if ( !shown.IsValid() || !shown->GetComplexObj().IsValid() ) {
				return false;
			}
		}
		return !flock.GetBoids().empty();
	};
	ASSERT_TRUE( AppTest::PumpUntil( [&]() { return module->GetFrame() != nullptr && dressed(); }, std::chrono::seconds( 60 ) ) );
	EXPECT_TRUE( module->GetFrame()->IsShown() );
	EXPECT_EQ( flock.GetBoids().size(), 100u );

	// the renderer compiles the materials' shaders on the world's workers: objects are drawn then
	auto *drawing = dynamic_cast<Ren_Dx11_FS11::DX11_RenderingContext *>( view.Get() );
	ASSERT_NE( drawing, nullptr );
	ASSERT_TRUE( AppTest::PumpUntil( [&]() { return drawing->GetObjectsDrawn() > 2; }, std::chrono::seconds( 120 ) ) );

	VStrongRef<FrameCounter> counter( new FrameCounter() );
	world->AddMsgHandler( VWeakRef<VMsgHandler>( counter ) );
	const auto pumpFrames = [&]( uint64_t count ) {
		const uint64_t until = counter->frames + count;
		return AppTest::PumpUntil( [&]() { return counter->frames >= until; }, std::chrono::seconds( 60 ) );
	};

	// the flock and the box fly: a later frame differs (the pictures are read until one does,
	// within a bound)
	ASSERT_TRUE( pumpFrames( 10 ) ) << "the view stopped drawing";
	const Picture first = ReadBack( view.Get() );
	EXPECT_TRUE( AppTest::PumpUntil( [&]() { return Differing( first, ReadBack( view.Get() ) ) > 0; }, std::chrono::seconds( 20 ) ) )
		<< "the flock stood still";

	// everything stands still (the flock off, the world's clock stopped); emptying the flock
	// changes the picture: the butterflies were drawn
	// (a few frames first, for a step of the flock already under way to land)
	flock.active = false;
	world->SetClock( VWorld::Clock( []() { return uint64_t( 0 ); } ) );
	ASSERT_TRUE( pumpFrames( 3 ) ) << "the view stopped drawing";
	const Picture with = ReadBack( view.Get() );
	ASSERT_TRUE( pumpFrames( 10 ) ) << "the view stopped drawing";
	EXPECT_EQ( Differing( with, ReadBack( view.Get() ) ), 0u ) << "a still scene draws the same picture";
	flock.SetBoidCount( 0 );
	EXPECT_TRUE( AppTest::PumpUntil( [&]() { return Differing( with, ReadBack( view.Get() ) ) > 0; }, std::chrono::seconds( 20 ) ) )
		<< "the butterflies are drawn";

	// Escape over the view, through the world's input, ends the client; the module stopped
	world->OnKeyUp( VMsgHandler::Source( GetSelfRef<VGeneralObj>( view.Get() ) ), 27 );
	view.Release();
	ASSERT_TRUE( AppTest::PumpUntil( [&]() { return frame.get() == nullptr; } ) );
	EXPECT_EQ( module->GetFrame(), nullptr );
	EXPECT_FALSE( flock.GetTaskProcessor().IsValid() );
	module.Release();
	AppTest::FreshStore();
}

} // namespace
} // namespace VGE
