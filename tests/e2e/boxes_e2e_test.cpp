// What a user meets in the program's boxes, under openbox: each opens over the middle of its
// frame, a mistyped module is named in a box, and the configuration dialog says why it lists no
// renderer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/program_harness.h"

namespace VGE::E2E {
namespace {

// Starting the program, loading the map and compiling its shaders take long under llvmpipe on a
// loaded machine; the limits are generous, a pass takes a fraction of them.

// --- where the boxes open ---------------------------------------------------------------------

// clang-format off
struct FailingStart {
	const char *name;
	std::vector<std::string> arguments;
	bool noOpenGl;
	const char *foreignMap;                   // written into the root first; null: none
	const char *frameTitle;
};
// clang-format on

class BoxPlace : public testing::TestWithParam<FailingStart> {};

// A box the window manager places by itself lands in the screen's top-left corner, away from
// the frame it speaks for: each one opens over the middle of its frame. It is made without the
// toolkit's warnings on the terminal.
TEST_P( BoxPlace, TheBoxOpensCentredOnItsFrame ) {
	const FailingStart &start = GetParam();
	ProgramHarness harness( true );
	ASSERT_TRUE( harness.IsReady() );
	if ( start.foreignMap != nullptr ) {
		std::ofstream( harness.Root() / std::filesystem::path( start.foreignMap ).relative_path(), std::ios::binary )
			<< "<?xml version=\"1.0\"?>\n<map>not a Velmor map</map>\n"
			<< std::string( 400, ' ' );
	}
	ASSERT_TRUE(
		harness.Start( start.arguments, start.noOpenGl ? NoOpenGlEnvironment() : std::vector<std::pair<std::string, std::string>>() ) );
	const unsigned long box = harness.WaitForWindow( "Velmor Game Engine", kStartLimit );
	ASSERT_NE( box, 0u ) << "no message box: " << testing::PrintToString( ErrorTexts( harness ) );
	const unsigned long frame = harness.WaitForWindow( start.frameTitle, kReactLimit );
	ASSERT_NE( frame, 0u ) << "no frame behind the box";
	// The program moves its frame once it is shown and the box follows it there, each move done
	// by the window manager when it gets to it. With cases side by side on a loaded machine the
	// window manager and the X server have been seen to take longer than a 10 s wait to place and
	// draw them (the screen still black at the failure, the box not yet moved after its frame),
	// so the wait has the generous limit of what one input shows.
	Area boxArea, frameArea;
	EXPECT_TRUE( harness.WaitFor(
		[&] {
		boxArea = harness.FrameGeometry( box );
		frameArea = harness.FrameGeometry( frame );
		return std::abs( ( boxArea.x + boxArea.width / 2 ) - ( frameArea.x + frameArea.width / 2 ) ) <= 4 &&
			   std::abs( ( boxArea.y + boxArea.height / 2 ) - ( frameArea.y + frameArea.height / 2 ) ) <= 4;
		},
		kReactLimit ) )
		<< "box at " << boxArea.x << "," << boxArea.y << " size " << boxArea.width << "x" << boxArea.height << ", frame at " << frameArea.x
		<< "," << frameArea.y << " size " << frameArea.width << "x" << frameArea.height
		<< ( harness.IsRunning() ? "" : "; the program has ended" );
	// on top of the frame: the screen shows its text and button there, not the frame's blank face
	EXPECT_TRUE( harness.WaitFor( [&] { return harness.Grab( harness.Geometry( box ) ).Spread() > 8.0; }, kReactLimit ) )
		<< "the box is hidden";
	if ( HasFailure() ) {
		harness.SaveScreen( ProgramHarness::ShotFile( ".screen.png" ) );
	}
	harness.Activate( box );
	harness.Key( "Return" );
	ExpectCleanEnd( harness, kEndLimit );
	EXPECT_EQ( harness.Output().find( "Gtk-CRITICAL" ), std::string::npos ) << "the box was made with toolkit warnings:\n"
																			<< harness.Output();
}

INSTANTIATE_TEST_SUITE_P( Boxes, BoxPlace,
	testing::Values( FailingStart{ "NoRendererClient", { "-client" }, true, nullptr, "Client" },
		FailingStart{ "NoRendererEditor", { "-editor" }, true, nullptr, "Editor" },
		FailingStart{
			"NotAMap", { "-client", "-mod", "Demo", "-map", "/data/Maps/Foreign.vmap" }, false, "/data/Maps/Foreign.vmap", "Client" },
		FailingStart{ "UnknownModule", { "-client", "-mod", "Nope" }, false, nullptr, "Client" } ),
	[]( const testing::TestParamInfo<FailingStart> &info ) { return std::string( info.param.name ); } );

// --- a module that is not there ----------------------------------------------------------------

// A mistyped module (the lookup is exact: "demo" is not "Demo") is named in a box with the
// modules there are, after a level-3 line with the same text, over the frame; the answer ends the
// program.
TEST( ClientUnknownModule, ABoxNamesItAndTheModulesAndTheAnswerEnds ) {
	for ( const char *name : { "Nope", "demo" } ) {
		SCOPED_TRACE( name );
		ProgramHarness harness( true );
		ASSERT_TRUE( harness.IsReady() );
		ASSERT_TRUE( harness.Start( { "-client", "-mod", name } ) );
		const unsigned long box = harness.WaitForWindow( "Velmor Game Engine", kStartLimit );
		ASSERT_NE( box, 0u ) << "no message box: " << testing::PrintToString( ErrorTexts( harness ) );
		EXPECT_TRUE( harness.HasWindow( "Client" ) ) << "the frame shows behind the box";
		EXPECT_TRUE( harness.WaitForPicture(
			box, []( const Picture &picture ) { return picture.Spread() > 8.0; }, kReactLimit ) );
		const std::string text = std::string( "There is no game module \"" ) + name + "\". The game modules are \"Demo\" and \"Boids\".";
		EXPECT_TRUE( harness.WaitForLog( text, kReactLimit, 3 ) ) << testing::PrintToString( ErrorTexts( harness ) );
		EXPECT_TRUE( harness.IsRunning() ) << "the program waits for the box's answer";

		harness.Activate( box );
		harness.Key( "Return" );
		ExpectCleanEnd( harness, kEndLimit );
	}
}

// --- the configuration dialog without a renderer -------------------------------------------------

// The renderer box lists nothing where no renderer can start; the reason stands in its place in
// its row, where the box alone would leave an empty, greyed field.
TEST( NoRendererConfigure, TheReasonStandsInPlaceOfTheEmptyRendererBox ) {
	ProgramHarness harness( true );
	ASSERT_TRUE( harness.IsReady() );
	ASSERT_TRUE( harness.Start( { "-configure" }, NoOpenGlEnvironment() ) );
	const unsigned long dialog = harness.WaitForWindow( "Configurations", kStartLimit );
	ASSERT_NE( dialog, 0u ) << "no configuration dialog";
	// Drawn once it is light (a window just mapped is black until it paints) and stays the same.
	Picture drawn;
	ASSERT_TRUE( harness.WaitFor(
		[&] {
		Picture now = harness.Grab( dialog );
		const bool settled = !now.IsEmpty() && now.At( 2, 2 )[0] > 200 && now.rgb == drawn.rgb;
		drawn = std::move( now );
		return settled;
		},
		kReactLimit ) )
		<< "the dialog was never drawn";
	// The renderer's row, right of its label: the reason's dark letters on the light face, where
	// the box alone would leave a light, empty field.
	int dark = 0;
	for ( int y = 31; y < 45 && y < drawn.height; ++y ) {
		for ( int x = 200; x < 380 && x < drawn.width; ++x ) {
			const uint8_t *p = drawn.At( x, y );
			dark += ( p[0] + p[1] + p[2] ) / 3 < 110 ? 1 : 0;
		}
	}
	EXPECT_GT( dark, 60 ) << "no text beside the renderer box";
	if ( HasFailure() ) {
		ProgramHarness::SavePicture( drawn, ProgramHarness::ShotFile( ".dialog.png" ) );
	}
	harness.Activate( dialog );
	harness.Key( "Escape" );
	ExpectCleanEnd( harness, kEndLimit );
}

} // namespace
} // namespace VGE::E2E
