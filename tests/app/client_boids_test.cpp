// The "Boids" module in the client with the program's own renderer, on the assets vboidsassets
// writes and the staged helper data: the butterflies are drawn and move, the "Boids Config"
// frame is shown, and Escape ends the client. Listed after the other case of the real renderer.
#include <gtest/gtest.h>

#include <d3d11.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/boids/vmodboidsinterface.h"
#include "app/vclientwnd.h"
#include "app_test_rig.h"
#include "common/runcommand.h"
#include "engine/scene/vrefobj.h"
#include "ren_gpu_test_util.h"
#include "ren_renderingcontext.h"

namespace VGE {
namespace {

struct Picture {
	uint32_t				width = 0;
	uint32_t				height = 0;
	std::vector<uint8_t>	rgba;
};

// The view's back buffer, top row first.
Picture ReadBack( VRenderingContext *view ) {
	Picture picture;
	auto *context = dynamic_cast<Ren_Dx11_FS11::DX11_RenderingContext *>( view );
	ID3D11Texture2D *back = nullptr;
	if ( context == nullptr || context->GetSwapChain() == nullptr ||
		 context->GetSwapChain()->GetBuffer( 0, __uuidof( ID3D11Texture2D ), reinterpret_cast<void **>( &back ) ) != S_OK ) {
		ADD_FAILURE() << "no back buffer";
		return picture;
	}
	D3D11_TEXTURE2D_DESC desc{};
	back->GetDesc( &desc );
	picture.width = desc.Width;
	picture.height = desc.Height;
	picture.rgba = RenderGpuTest::ReadTextureLevel( context->GetDevice(), context->GetDeviceContext(), back, 0, desc.Width * 4, desc.Height );
	back->Release();
	return picture;
}

// pixels of which a channel differs by more than a little
uint64_t Differing( const Picture &a, const Picture &b ) {
	if ( a.rgba.size() != b.rgba.size() ) {
		return UINT64_MAX;
	}
	uint64_t count = 0;
	for ( size_t i = 0; i < a.rgba.size(); i += 4 ) {
		for ( size_t c = 0; c < 3; ++c ) {
			if ( std::abs( int( a.rgba[i + c] ) - int( b.rgba[i + c] ) ) > 4 ) {
				++count;
				break;
			}
		}
	}
	return count;
}

void PumpFor( std::chrono::milliseconds span ) {
	AppTest::PumpUntil( []() { return false; }, span );
}

TEST( ClientBoids, TheButterfliesAreDrawnAndMoveAndEscapeEndsTheClient ) {
	const VRendererEntry &entry = GetRendererTable()[0];
	if ( !entry.test() ) {
		GTEST_SKIP() << "the renderer cannot start here";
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
	wxWeakRef<VClientWnd> frame = new VClientWnd( "Client", VString( "Boids" ), false, "/data/Maps/Boids.vmap", std::move( renderer ),
												  VStrongRef<VPhysicsInterface>() );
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

	// the flock and the box fly: frames a second apart differ
	PumpFor( std::chrono::milliseconds( 1500 ) );
	const Picture first = ReadBack( view.Get() );
	PumpFor( std::chrono::milliseconds( 1000 ) );
	const Picture second = ReadBack( view.Get() );
	EXPECT_GT( Differing( first, second ), 0u );

	// everything stands still (the flock off, the world's clock stopped); emptying the flock
	// changes the picture: the butterflies were drawn
	flock.active = false;
	world->SetClock( VWorld::Clock( []() { return uint64_t( 0 ); } ) );
	PumpFor( std::chrono::milliseconds( 300 ) );
	const Picture with = ReadBack( view.Get() );
	PumpFor( std::chrono::milliseconds( 200 ) );
	EXPECT_EQ( Differing( with, ReadBack( view.Get() ) ), 0u ) << "a still scene draws the same picture";
	flock.SetBoidCount( 0 );
	PumpFor( std::chrono::milliseconds( 300 ) );
	const Picture without = ReadBack( view.Get() );
	EXPECT_GT( Differing( with, without ), 0u ) << "the butterflies are drawn";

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
