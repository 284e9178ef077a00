// The client as a user meets it: the staged program on an X server of its own, keys and clicks
// through XTest, pictures from the X server and files read by ImageMagick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/program_harness.h"

namespace VGE::E2E {
namespace {

using std::chrono::seconds;

// Starting the program, loading the map and compiling its shaders take long under llvmpipe on a
// loaded machine; the limits are generous, a pass takes a fraction of them.
constexpr seconds kStartLimit{ 180 };
constexpr seconds kEndLimit{ 10 };

// The default map drawn: the view is far from one flat colour.
bool Drawn( const Picture &view ) { return view.Spread() > 12.0; }

TEST( ClientEndToEnd, DrawsTheDefaultMapAndEscapeEndsIt ) {
	ProgramHarness harness;
	ASSERT_TRUE( harness.IsReady() );
	ASSERT_TRUE( harness.Start( { "-client", "-mod", "Demo", "-map", "/data/Maps/Default.vmap" } ) );
	const unsigned long window = harness.WaitForWindow( "Client", kStartLimit );
	ASSERT_NE( window, 0u ) << "no client window";
	ASSERT_TRUE( harness.WaitForPicture( window, Drawn, kStartLimit ) ) << "the map was never drawn";
	harness.Activate( window );
	const Area view = harness.Geometry( window );
	harness.Click( view.x + view.width / 2, view.y + view.height / 2 );
	harness.Key( "Escape" );
	Ending ending;
	ASSERT_TRUE( harness.WaitForEnd( kEndLimit, ending ) ) << "the client still runs";
	EXPECT_EQ( ending.signal, 0 );
	EXPECT_EQ( ending.exit, 0 );
	EXPECT_TRUE( harness.WaitForLog( "Finished main unloading procedures.", seconds( 5 ) ) );
}

} // namespace
} // namespace VGE::E2E
