// The client as a user starts it: the program's own renderer and physics back end, the "Demo"
// module and the default world map the build generates (with the staged helper and CEGUI
// data). The map is drawn lit, the statistics line shows in the top-left corner, the bodies fall
// onto the ground, and Escape ends the client. Listed with the other cases of the real renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "app/demo/vdemomodinterface.h"
#include "app/vclientwnd.h"
#include "app_test_rig.h"
#include "common/strictskip.h"
#include "engine/scene/vtransformobj.h"
#include "ren_renderingcontext.h"
#include "view_pixels.h"

namespace VGE {
namespace {

// The staged data the client reads, linked below the test's root.
void LinkStagedData( const char *folder ) {
	const std::filesystem::path root = AppTest::TempRoot();
	std::filesystem::create_directories( root / "data" );
	std::error_code ignored;
	std::filesystem::remove( root / "data" / folder, ignored );
	std::filesystem::create_directory_symlink( std::filesystem::path( VELMOR_STAGED_DATA ) / folder, root / "data" / folder );
}

// the height of each named body of the map
std::map<std::string, float> Heights( const VStrongRef<VWorldMap> &map, std::initializer_list<const char *> names ) {
	std::map<std::string, float> heights;
	for ( const char *name : names ) {
		const VStrongRef<VTransformObj> body( map->FindChildByPath( VString( name ) ) );
		if ( body.IsValid() ) {
			heights[name] = body->GetWorldMatrix()[14];
		}
	}
	return heights;
}

TEST( ClientDemo, TheDefaultMapIsDrawnLitWithTheStatisticsAndItsBodiesFall ) {
	const VRendererEntry &renderer = GetRendererTable()[0];
	const VPhysicsEntry &physics = GetPhysicsTable()[0];
	if ( !renderer.test() || !physics.test() ) {
		VELMOR_SKIP_UNLESS_STRICT() << "the renderer or the physics back end cannot start here";
	}
	for ( const char *folder : { "Helpers", "Maps", "CEGUI" } ) {
		LinkStagedData( folder );
	}
	AppTest::FreshStore();
	wxWeakRef<VClientWnd> frame = new VClientWnd( "Client", VString( "Demo" ), false, wxString(),
		VStrongRef<VRenderer>( renderer.create( true ) ), VStrongRef<VPhysicsInterface>( physics.create() ) );
	VStrongRef<VModDemo::VDemoModInterface> module;
	module.AssignCast( frame->GetModule() );
	ASSERT_TRUE( module.IsValid() );
	frame->SetClientSize( 640, 360 );
	const VStrongRef<VWorld> world = frame->GetWorld();
	VStrongRef<VRenderingContext> view = frame->GetView()->GetRenderingContext();
	auto *drawing = dynamic_cast<Ren_Dx11_FS11::DX11_RenderingContext *>( view.Get() );
	ASSERT_NE( drawing, nullptr );

	// each wait's message says how long the case had run, so a starved machine shows as such
	const auto started = std::chrono::steady_clock::now();
	const auto seconds = [&]() { return std::chrono::duration<double>( std::chrono::steady_clock::now() - started ).count(); };
	// the default map loads with its camera; once its shaders are made the frame draws its objects
	ASSERT_TRUE( AppTest::PumpUntil( [&]() { return module->GetWorldMap().IsValid(); }, std::chrono::seconds( 60 ) ) )
		<< "no map after " << seconds() << " s";
	const VStrongRef<VWorldMap> map = module->GetWorldMap();
	EXPECT_EQ( map->GetMapPath(), VString( VClientWnd::kDefaultMapPath ) );
	ASSERT_TRUE( map->GetActiveCamera().IsValid() );
	const auto bodies = { "Crate", "Block", "Ball" };
	// where vdefaultmap places them, in centimetres (the bodies may be falling already)
	const std::map<std::string, float> start = { { "Crate", 300.0f }, { "Block", 500.0f }, { "Ball", 700.0f } };
	ASSERT_TRUE( AppTest::PumpUntil( [&]() { return drawing->GetObjectsDrawn() > 3; }, std::chrono::seconds( 120 ) ) )
		<< "the map was loaded but its objects were not drawn after " << seconds() << " s";

	// white text in the overlay's corner
	const auto statisticsText = []( const AppTest::Picture &picture ) {
		uint64_t white = 0;
		for ( uint32_t y = 0; y < 30 && y < picture.height; ++y ) {
			for ( uint32_t x = 0; x < 256 && x < picture.width; ++x ) {
				const uint8_t *p = picture.At( x, y );
				white += p[0] > 240 && p[1] > 240 && p[2] > 240 ? 1 : 0;
			}
		}
		return white;
	};
	// each dynamic body at least a metre lower than where it started
	const auto fell = [&]() {
		const std::map<std::string, float> now = Heights( map, bodies );
		return now.size() == 3 &&
			   std::all_of( start.begin(), start.end(), [&]( const auto &body ) { return now.at( body.first ) < body.second - 100.0f; } );
	};
	AppTest::Picture picture;
	EXPECT_TRUE( AppTest::PumpUntil(
		[&]() {
		if ( !fell() ) {
			return false;
		}
		picture = AppTest::ReadBack( view.Get() );
		return statisticsText( picture ) > 30;
		},
		std::chrono::seconds( 30 ) ) )
		<< "the bodies did not fall or the statistics did not show after " << seconds() << " s (" << statisticsText( picture )
		<< " white pixels)";
	ASSERT_EQ( picture.width, 640u );
	ASSERT_EQ( picture.height, 360u );
	// the centre shows the lit scene, not the clear colour (0.4, 0.4, 0.8)
	const uint8_t *centre = picture.At( 320, 180 );
	const uint8_t clear[3] = { 102, 102, 204 };
	int off = 0;
	for ( int c = 0; c < 3; ++c ) {
		off = std::max( off, std::abs( int( centre[c] ) - int( clear[c] ) ) );
	}
	EXPECT_GT( off, 8 ) << "centre " << int( centre[0] ) << "," << int( centre[1] ) << "," << int( centre[2] );
	EXPECT_GT( int( centre[0] ) + centre[1] + centre[2], 30 ) << "the centre is unlit";
	EXPECT_GT( statisticsText( picture ), 30u ) << "no statistics text";

	// the dynamic bodies fell, and none went through the ground
	const std::map<std::string, float> now = Heights( map, bodies );
	ASSERT_EQ( now.size(), 3u );
	for ( const auto &[name, height] : start ) {
		EXPECT_LT( now.at( name ), height - 100.0f ) << name;
		EXPECT_GT( now.at( name ), 0.0f ) << name;
	}

	// Escape over the view ends the client
	world->OnKeyUp( VMsgHandler::Source( GetSelfRef<VGeneralObj>( view.Get() ) ), 27 );
	view.Release();
	ASSERT_TRUE( AppTest::PumpUntil( [&]() { return frame.get() == nullptr; } ) ) << "the client still open after " << seconds() << " s";
	EXPECT_FALSE( module->GetGuiContext().IsValid() );
	module.Release();
	AppTest::FreshStore();
}

} // namespace
} // namespace VGE
