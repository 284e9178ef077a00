// The client as a user meets it: the staged program on an X server of its own, keys and clicks
// through XTest, pictures from the X server and files read by ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "common/runcommand.h"
#include "e2e/program_harness.h"

namespace VGE::E2E {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Starting the program, loading the map and compiling its shaders take long under llvmpipe on a
// loaded machine; the limits are generous, a pass takes a fraction of them.
// clang-format off
constexpr int kWidth = 1280;              // the configured screen size, the defaults
// clang-format on
constexpr int kHeight = 720;
// The statistics line the "Demo" module draws in the view's top-left corner.
constexpr Area kStatistics{ 0, 0, 256, ProgramHarness::kStatisticsHeight };

Picture FlippedRows( const Picture &picture ) {
	Picture flipped = picture;
	const size_t row = size_t( picture.width ) * 3;
	for ( int y = 0; y < picture.height; ++y ) {
		std::copy_n( &picture.rgb[size_t( picture.height - 1 - y ) * row], row, &flipped.rgb[size_t( y ) * row] );
	}
	return flipped;
}

Picture Scene( const Picture &view ) {
	return ProgramHarness::Scene( view );
}
Picture Statistics( const Picture &view ) {
	return view.Crop( kStatistics.x, kStatistics.y, kStatistics.width, kStatistics.height );
}

// The statistics line is redrawn with the numbers of every new second: it changes while frames
// keep coming, without any input.
bool StatisticsMove( ProgramHarness &harness, unsigned long window ) {
	const Picture first = Statistics( harness.Grab( window ) );
	return harness.WaitFor( [&] { return Difference( Statistics( harness.Grab( window ) ), first ) > 0.0; }, kReactLimit );
}

// The default map's start view is drawn: the sky (the clear colour, blue) along the top of the
// scene and the ground below it. Before the first frame the view may hold whatever the window
// manager's move left there (its own title bar among it), which has spread but no sky.
bool ShowsTheStartView( const Picture &view ) {
	const Picture scene = Scene( view );
	if ( scene.IsEmpty() || scene.Spread() <= 12.0 ) {
		return false;
	}
	const uint8_t *top = scene.At( scene.width / 2, 0 );
	return top[2] > top[0] + 60 && top[2] > top[1] + 60;
}

// The client started on the default map under a window manager, once the window manager has
// placed and sized its frame (a grab before that reads another part of the screen) and the view
// shows the map there; 0 after a failure.
unsigned long StartPlacedClient( ProgramHarness &harness ) {
	const unsigned long window = harness.StartDrawnClient( kStartLimit );
	if ( window == 0 ) {
		return 0;
	}
	const Area view = WaitForSteadyGeometry( harness, window, std::chrono::milliseconds( 1000 ), kStartLimit );
	if ( view.width <= 0 ) {
		ADD_FAILURE() << "the window manager never settled the frame";
		return 0;
	}
	if ( !harness.WaitForPicture( window, ShowsTheStartView, kStartLimit ) ) {
		ADD_FAILURE() << "the placed view never showed the map";
		return 0;
	}
	return window;
}

// The placed client with its view focused, and its scene once it has come to rest: an empty
// picture, the case failed, when the client never showed it.
Picture StartSettledClient( ProgramHarness &harness, unsigned long &window ) {
	window = StartPlacedClient( harness );
	if ( window == 0 ) {
		ADD_FAILURE() << "the client never showed its view";
		return Picture();
	}
	harness.FocusView( window );
	const Picture scene = harness.StillScene( window, seconds( 60 ) );
	if ( scene.IsEmpty() ) {
		ADD_FAILURE() << "the scene never came to rest";
	}
	return scene;
}

// Under openbox the view is 1278 x 699; the cases that need an odd side stop on an even one.
void ExpectAnOddSide( ProgramHarness &harness, unsigned long window ) {
	const Area view = harness.Geometry( window );
	ASSERT_TRUE( view.width % 2 == 1 || view.height % 2 == 1 ) << "an even view: " << view.width << " x " << view.height;
}

// --- bad maps ---------------------------------------------------------------------------------

// The staged empty map (the material editor's preview map) with an object tree of 200,000 bytes
// of 0x02: 100,000 levels that make no object, which once ran the loader out of stack.
std::string DeepTreeMap() {
	std::ifstream in( fs::path( VELMOR_ROOT_DIR ) / "data" / "Helpers" / "materialEditorMapWnd.xmap", std::ios::binary );
	std::string bytes( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
	if ( bytes.size() < 14 + 16 ) {
		return {};
	}
	const std::string tree( 200000, '\x02' );
	const uint64_t head[2] = { 10, tree.size() }; // the world map's tree chunk
	bytes.resize( bytes.size() - 16 );
	bytes.append( reinterpret_cast<const char *>( head ), sizeof( head ) ).append( tree ).append( 16, '\0' );
	return bytes;
}

// The same map whose tree holds a complex object (its record carries a tree of its own), whose
// tree holds another under 1,000 levels that make no object, and so on, 200 deep: 600 KB that once
// ran the loader out of stack, as every tree counted its levels from 0.
std::string TreesInObjectsMap() {
	std::ifstream in( fs::path( VELMOR_ROOT_DIR ) / "data" / "Helpers" / "materialEditorMapWnd.xmap", std::ios::binary );
	std::string bytes( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
	if ( bytes.size() < 14 + 16 ) {
		return {};
	}
	const auto chunk = []( uint64_t id, const std::string &payload ) {
		const uint64_t head[2] = { id, payload.size() };
		return std::string( reinterpret_cast<const char *>( head ), sizeof( head ) ) + payload;
	};
	const uint64_t complexClass = 0x1f78e4d9c533ceaaull;
	const std::string end( 16, '\0' );
	std::string record;
	for ( int i = 0; i < 200; ++i ) {
		const int levels = record.empty() ? 0 : 1000;
		std::string tree( 1, '\0' );
		for ( int level = 0; level < levels; ++level ) {
			tree += "\x01\x02";
		}
		if ( !record.empty() ) {
			tree += "\x01\x01" + record + '\0';
		}
		tree.append( levels + 1, '\0' );
		record = std::string( reinterpret_cast<const char *>( &complexClass ), 8 ) + "VL.OBJ" + chunk( 41, tree ) + end;
	}
	bytes.resize( bytes.size() - 16 );
	return bytes + chunk( 10, std::string( "\0\x01\x01", 3 ) + record + std::string( 2, '\0' ) ) + end;
}

// clang-format off
struct BadMap {
	const char *name;
	const char *path;
	enum { Missing, Half, Foreign, Damaged, Deep, TreesInObjects, Pipe } content;
	const char *answer;                       // the key that answers the message box
	bool windowManager = false;               // openbox runs
	bool refused = false;                     // not a path below /data/: the box says how a map is named
	bool inRoot = false;                      // the path follows the root's own, as a shell completes it
	const char *reason = "";                  // why the file did not load, as the box and the line give it
};
// clang-format on

class ClientBadMap : public testing::TestWithParam<BadMap> {};

TEST_P( ClientBadMap, ShowsAMessageBoxNamingTheMapAndEnds ) {
	const BadMap &bad = GetParam();
	ProgramHarness harness( bad.windowManager );
	ASSERT_TRUE( harness.IsReady() );
	if ( bad.content != BadMap::Missing ) {
		fs::remove_all( harness.Root() / "data" / "Maps" );
		fs::create_directories( harness.Root() / "data" / "Maps" );
		std::string bytes;
		if ( bad.content == BadMap::Half ) {
			std::ifstream in( fs::path( VELMOR_ROOT_DIR ) / "data" / "Maps" / "Default.vmap", std::ios::binary );
			bytes.assign( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
			ASSERT_GT( bytes.size(), 64u );
			bytes.resize( bytes.size() / 2 );
		} else if ( bad.content == BadMap::Damaged ) {
			bytes = DamagedDefaultMap();
			ASSERT_FALSE( bytes.empty() );
		} else if ( bad.content == BadMap::Deep ) {
			bytes = DeepTreeMap();
			ASSERT_FALSE( bytes.empty() );
		} else if ( bad.content == BadMap::TreesInObjects ) {
			bytes = TreesInObjectsMap();
			ASSERT_FALSE( bytes.empty() );
		} else if ( bad.content != BadMap::Pipe ) {
			bytes = "<?xml version=\"1.0\"?>\n<map>not a Velmor map</map>\n" + std::string( 400, ' ' );
		}
		const fs::path file = harness.Root() / ( std::string( bad.path ).substr( 1 ) );
		if ( bad.content == BadMap::Pipe ) {
			// a pipe no program writes to: a reader that waited for one would wait for ever
			ASSERT_EQ( mkfifo( file.c_str(), 0644 ), 0 );
		} else {
			std::ofstream( file, std::ios::binary ) << bytes;
		}
	}
	const std::string path = bad.inRoot ? harness.Root().string() + bad.path : std::string( bad.path );
	ASSERT_TRUE( harness.Start( { "-client", "-mod", "Demo", "-map", path } ) );

	// titled with the program's name, not left untitled as GTK leaves a box captioned "Message"
	const unsigned long box = harness.WaitForWindow( "Velmor Game Engine", kStartLimit );
	ASSERT_NE( box, 0u ) << "no message box";
	// shown on screen: its text and button, not an empty rectangle
	EXPECT_TRUE( harness.WaitForPicture(
		box, []( const Picture &picture ) { return picture.Spread() > 8.0; }, kReactLimit ) );
	// a map's file is named with its place on disk and why it did not load
	const std::string line =
		bad.refused ? "Failed to load world map " + path + "."
					: "Failed to load world map " + path + " (" + ( harness.Root() / path.substr( 1 ) ).string() + ": " + bad.reason;
	EXPECT_TRUE( harness.WaitForLog( line, kReactLimit, 3 ) ) << testing::PrintToString( ErrorTexts( harness ) );
	if ( bad.refused ) {
		EXPECT_TRUE( harness.WaitForLog(
			line + "\nA map is named by its path below /data/, without \"..\": for example /data/Maps/Default.vmap.", kReactLimit, 3 ) )
			<< testing::PrintToString( ErrorTexts( harness ) );
	}
	EXPECT_TRUE( harness.IsRunning() ) << "the client waits for the box's answer";
	if ( bad.content == BadMap::Damaged ) {
		// the damage is named with its place
		EXPECT_TRUE( harness.WaitForLog( "Damaged.vmap at offset ", kReactLimit, 3 ) ) << testing::PrintToString( ErrorTexts( harness ) );
	}
	if ( bad.content == BadMap::Deep || bad.content == BadMap::TreesInObjects ) {
		EXPECT_TRUE( harness.WaitForLog( "Deep.vmap is nested deeper than 1024 levels.", kReactLimit, 3 ) )
			<< testing::PrintToString( ErrorTexts( harness ) );
	}

	harness.Activate( box );
	harness.Key( bad.answer );
	ExpectCleanEnd( harness, kEndLimit );
}

INSTANTIATE_TEST_SUITE_P( Maps, ClientBadMap,
	testing::Values(
		BadMap{ "Missing", "/data/Maps/Missing.vmap", BadMap::Missing, "Escape", false, false, false, "No such file or directory)." },
		BadMap{ "TruncatedHalf", "/data/Maps/Half.vmap", BadMap::Half, "Return", false, false, false,
			"chunk size beyond the end of its data at offset " },
		BadMap{ "Foreign", "/data/Maps/Foreign.vmap", BadMap::Foreign, "Return", false, false, false, "wrong signature)." },
		BadMap{ "DamagedHead", "/data/Maps/Damaged.vmap", BadMap::Damaged, "Return", true, false, false,
			"end chunk with a size at offset 90)." },
		BadMap{ "DeepTree", "/data/Maps/Deep.vmap", BadMap::Deep, "Return", true, false, false, "data its reader refuses at offset " },
		BadMap{ "TreesInObjects", "/data/Maps/Deep.vmap", BadMap::TreesInObjects, "Return", true, false, false,
			"data its reader refuses at offset " },
		BadMap{ "Pipe", "/data/Maps/fifo.vmap", BadMap::Pipe, "Escape", true, false, false, "" },
		BadMap{ "RefusedFilePath", "/data/Maps/Default.vmap", BadMap::Missing, "Return", true, true, true },
		BadMap{ "RefusedRelative", "Maps/Default.vmap", BadMap::Missing, "Return", true, true },
		BadMap{ "RefusedClimbing", "../data/Maps/Default.vmap", BadMap::Missing, "Return", true, true },
		BadMap{ "RefusedClimbingInside", "/data/Maps/../Maps/Default.vmap", BadMap::Missing, "Return", true, true } ),
	[]( const testing::TestParamInfo<BadMap> &info ) { return std::string( info.param.name ); } );

// Started from a folder whose parent holds no data (a user's shell elsewhere), the client looks
// for the default map below that parent: its box and its line name the file's place on disk and
// the system's reason, so the user sees where it looked and why nothing was there.
TEST( ClientElsewhere, StartedFromAnotherFolderItsBoxNamesWhereTheMapWasLookedForAndWhy ) {
	ProgramHarness harness;
	ASSERT_TRUE( harness.IsReady() );
	const fs::path elsewhere = harness.Root() / "elsewhere";
	fs::create_directories( elsewhere / "bin64" );
	ASSERT_TRUE( harness.StartFrom( elsewhere / "bin64", { "-client" } ) );

	const unsigned long box = harness.WaitForWindow( "Velmor Game Engine", kStartLimit );
	ASSERT_NE( box, 0u ) << "no message box: " << harness.Output();
	EXPECT_TRUE( harness.WaitForPicture(
		box, []( const Picture &picture ) { return picture.Spread() > 8.0; }, kReactLimit ) );
	const std::string line = "Failed to load world map /data/Maps/Default.vmap (" +
							 ( elsewhere / "data" / "Maps" / "Default.vmap" ).string() + ": No such file or directory).";
	EXPECT_TRUE( harness.WaitForOutput( line, kReactLimit ) ) << harness.Output();
	EXPECT_TRUE( harness.WaitForOutput( "Failed to open file /data/Maps/Default.vmap for reading (", kReactLimit ) ) << harness.Output();
	harness.SaveScreen( ProgramHarness::ShotFile( ".box.png" ) );
	std::cout << "the box is in " << ProgramHarness::ShotFile( ".box.png" ).string() << "\n";

	harness.Activate( box );
	harness.Key( "Return" );
	Ending ending;
	ASSERT_TRUE( harness.WaitForEnd( kEndLimit, ending ) ) << "the client did not end after the box";
	EXPECT_EQ( ending.signal, 0 );
	EXPECT_EQ( ending.exit, 0 );
}

// --- no usable renderer ----------------------------------------------------------------------

struct RendererlessMode {
	const char *name;
	const char *argument;
	const char *frameTitle;
};

class NoRenderer : public testing::TestWithParam<RendererlessMode> {};

// The frame stays blank without a renderer; a box says why and answering it ends the program.
TEST_P( NoRenderer, ABoxSaysWhyAndAnsweringItEndsTheProgram ) {
	const RendererlessMode &mode = GetParam();
	ProgramHarness harness;
	ASSERT_TRUE( harness.IsReady() );
	ASSERT_TRUE( harness.Start( { mode.argument }, NoOpenGlEnvironment() ) );

	// a box captioned "Message" carries the program's name as its title
	const unsigned long box = harness.WaitForWindow( "Velmor Game Engine", kStartLimit );
	ASSERT_NE( box, 0u ) << "no message box";
	EXPECT_NE( harness.WaitForWindow( mode.frameTitle, kReactLimit ), 0u ) << "the frame shows behind the box";
	// shown on screen: its text and button, not an empty rectangle
	EXPECT_TRUE( harness.WaitForPicture(
		box, []( const Picture &picture ) { return picture.Spread() > 8.0; }, kReactLimit ) );
	EXPECT_TRUE( harness.WaitForLog( "Failed loading dxgi", kReactLimit, 3 ) ) << testing::PrintToString( ErrorTexts( harness ) );
	EXPECT_TRUE( harness.WaitForLog( "No renderer could be started: drawing needs OpenGL 4.5 through EGL", kReactLimit, 3 ) )
		<< testing::PrintToString( ErrorTexts( harness ) );
	EXPECT_TRUE( harness.IsRunning() ) << "the program waits for the box's answer";

	harness.Activate( box );
	harness.Key( "Return" );
	ExpectCleanEnd( harness, kEndLimit );
}

INSTANTIATE_TEST_SUITE_P( Modes, NoRenderer,
	testing::Values( RendererlessMode{ "Client", "-client", "Client" }, RendererlessMode{ "Editor", "-editor", "Editor" } ),
	[]( const testing::TestParamInfo<RendererlessMode> &info ) { return std::string( info.param.name ); } );

// Another renderer can still be chosen: the configuration dialog needs none.
TEST( NoRendererConfigure, TheDialogOpensAndEscapeEndsTheProgram ) {
	ProgramHarness harness;
	ASSERT_TRUE( harness.IsReady() );
	ASSERT_TRUE( harness.Start( { "-configure" }, NoOpenGlEnvironment() ) );
	const unsigned long dialog = harness.WaitForWindow( "Configurations", kStartLimit );
	ASSERT_NE( dialog, 0u ) << "no configuration dialog";
	EXPECT_TRUE( harness.WaitForPicture(
		dialog, []( const Picture &picture ) { return picture.Spread() > 8.0; }, kReactLimit ) );
	harness.Activate( dialog );
	harness.Key( "Escape" );
	ExpectCleanEnd( harness, kEndLimit );
}

// --- ending a running client ------------------------------------------------------------------

struct Ender {
	const char *name;
	bool windowManager;
	enum {
		EscapeKey,
		AltF4,
		CloseBox
	} way;
};

class ClientEnds : public testing::TestWithParam<Ender> {};

TEST_P( ClientEnds, WithinSecondsOfTheUsersRequest ) {
	const Ender &ender = GetParam();
	ProgramHarness harness( ender.windowManager );
	ASSERT_TRUE( harness.IsReady() );
	const unsigned long window = harness.StartDrawnClient( kStartLimit );
	ASSERT_NE( window, 0u );
	harness.FocusView( window );
	switch ( ender.way ) {
	case Ender::EscapeKey:
		harness.Key( "Escape" );
		break;
	case Ender::AltF4:
		harness.Key( "alt+F4" );
		break;
	case Ender::CloseBox: {
		// openbox's close button is the last one on the right of the title bar
		const Area frame = harness.FrameGeometry( window );
		const Area client = harness.Geometry( window );
		const int title = client.y - frame.y;
		ASSERT_GT( title, 8 ) << "no title bar";
		harness.Click( frame.x + frame.width - title / 2 - 1, frame.y + title / 2 );
		break;
	}
	}
	ExpectCleanEnd( harness, kEndLimit );
	EXPECT_TRUE( harness.WaitForLog( "Finished main unloading procedures.", kReactLimit ) );
}

INSTANTIATE_TEST_SUITE_P( Ways, ClientEnds,
	testing::Values(
		Ender{ "Escape", false, Ender::EscapeKey }, Ender{ "AltF4", true, Ender::AltF4 }, Ender{ "CloseBox", true, Ender::CloseBox } ),
	[]( const testing::TestParamInfo<Ender> &info ) { return std::string( info.param.name ); } );

// --- ending while mouse look holds the pointer ---------------------------------------------------

struct LookingModule {
	const char *name;
	const char *map;
};

class ClientEndsInMouseLook : public testing::TestWithParam<LookingModule> {};

// Space turns mouse look on, which captures the pointer in the view; Escape then ends the client
// cleanly, the capture let go before the windows went: the toolkit reports nothing.
TEST_P( ClientEndsInMouseLook, WithoutAToolkitAssertion ) {
	const LookingModule &module = GetParam();
	ProgramHarness harness;
	ASSERT_TRUE( harness.IsReady() );
	ASSERT_TRUE( harness.Start( { "-client", "-mod", module.name, "-map", module.map } ) );
	const unsigned long window = harness.WaitForWindow( "Client", kStartLimit );
	ASSERT_NE( window, 0u ) << harness.Output();
	ASSERT_TRUE( harness.WaitForPicture(
		window, []( const Picture &view ) { return Scene( view ).Spread() > 12.0; }, kStartLimit ) )
		<< "the map was never drawn";
	harness.FocusView( window );
	harness.Key( "space" );
	ASSERT_TRUE( harness.WaitFor( [&] { return harness.IsPointerGrabbed(); }, kReactLimit ) ) << "Space did not capture the pointer";
	harness.Key( "Escape" );
	ExpectCleanEnd( harness, kEndLimit );
	EXPECT_TRUE( harness.WaitForLog( "Finished main unloading procedures.", kReactLimit ) );
	std::vector<std::string> toolkit;
	for ( const LogRecord &record : harness.Log() ) {
		if ( record.text.find( "Toolkit assertion" ) != std::string::npos || record.text.find( "mouse capture" ) != std::string::npos ) {
			toolkit.push_back( record.text );
		}
	}
	EXPECT_TRUE( toolkit.empty() ) << testing::PrintToString( toolkit );
	EXPECT_EQ( harness.Output().find( "mouse capture" ), std::string::npos ) << harness.Output();
}

INSTANTIATE_TEST_SUITE_P( Modules, ClientEndsInMouseLook,
	testing::Values( LookingModule{ "Demo", "/data/Maps/Default.vmap" }, LookingModule{ "Boids", "/data/Maps/Boids.vmap" } ),
	[]( const testing::TestParamInfo<LookingModule> &info ) { return std::string( info.param.name ); } );

// --- the running client -----------------------------------------------------------------------

// F1 switches depth of field: the scene stays drawn (blurred away from the focus) and frames keep
// coming; F1 again brings the plain picture back. Under a window manager, as users run the
// client, the view has an odd side (1278 x 699 under openbox), which depth of field must blur
// as it blurs an even one.
TEST( ClientEndToEnd, DepthOfFieldKeepsDrawingAndSwitchesBack ) {
	ProgramHarness harness( true );
	ASSERT_TRUE( harness.IsReady() );
	unsigned long window = 0;
	const Picture plain = StartSettledClient( harness, window );
	ASSERT_FALSE( plain.IsEmpty() );
	ASSERT_NO_FATAL_FAILURE( ExpectAnOddSide( harness, window ) );

	harness.Key( "F1" );
	Picture blurred;
	ASSERT_TRUE( harness.WaitForPicture(
		window,
		[&]( const Picture &view ) {
		blurred = Scene( view );
		return Difference( blurred, plain ) > 1.0;
		},
		seconds( 60 ) ) )
		<< "depth of field changed nothing";
	// still the scene, not a blank or one colour
	EXPECT_GT( blurred.Spread(), plain.Spread() * 0.4 );
	EXPECT_LT( Difference( blurred, plain ), 40.0 );
	EXPECT_TRUE( StatisticsMove( harness, window ) ) << "no new frames with depth of field on";

	harness.Key( "F1" );
	EXPECT_TRUE( harness.WaitForPicture(
		window, [&]( const Picture &view ) { return Difference( Scene( view ), plain ) < 0.5; }, seconds( 60 ) ) )
		<< "the plain picture did not come back";
	EXPECT_TRUE( StatisticsMove( harness, window ) ) << "no new frames after depth of field";
}

// --- the default map's scale ---------------------------------------------------------------

// The sky is the clear colour, the colour of the scene's top row.
struct Sky {
	uint8_t rgb[3];
	explicit Sky( const Picture &scene ) { std::copy_n( scene.At( scene.width / 2, 0 ), 3, rgb ); }
	bool Is( const uint8_t *p ) const { return std::abs( p[0] - rgb[0] ) + std::abs( p[1] - rgb[1] ) + std::abs( p[2] - rgb[2] ) <= 24; }
};

// How strongly coloured a pixel is: high on the crate, the block, the pillar and the ball, 0 on
// the grey ground and on the sky.
int Colourfulness( const uint8_t *p, const Sky &sky ) {
	return sky.Is( p ) ? 0 : std::max( { p[0], p[1], p[2] } ) - std::min( { p[0], p[1], p[2] } );
}

constexpr int kObjectColourfulness = 60;

size_t ObjectPixels( const Picture &picture, const Sky &sky ) {
	size_t count = 0;
	for ( int y = 0; y < picture.height; ++y ) {
		for ( int x = 0; x < picture.width; ++x ) {
			count += Colourfulness( picture.At( x, y ), sky ) > kObjectColourfulness ? 1 : 0;
		}
	}
	return count;
}

// The first row, from the top, that is mostly not sky; the picture's height when every row is.
int Horizon( const Picture &picture, const Sky &sky ) {
	for ( int y = 0; y < picture.height; ++y ) {
		int other = 0;
		for ( int x = 0; x < picture.width; ++x ) {
			other += sky.Is( picture.At( x, y ) ) ? 0 : 1;
		}
		if ( other * 2 > picture.width ) {
			return y;
		}
	}
	return picture.height;
}

double Grey( const Picture &picture, int x, int y ) {
	const uint8_t *p = picture.At( x, y );
	return ( int( p[0] ) + p[1] + p[2] ) / 3.0;
}

// How sharp the line between the far ground and the sky is: the steepest step of grey across
// it, by column, averaged. A blur spreads the step over several rows.
double HorizonSharpness( const Picture &picture, int horizon ) {
	double sum = 0.0;
	int columns = 0;
	for ( int x = 0; x < picture.width; x += 4, ++columns ) {
		double steepest = 0.0;
		for ( int y = std::max( horizon - 12, 0 ); y < std::min( horizon + 12, picture.height - 1 ); ++y ) {
			steepest = std::max( steepest, std::fabs( Grey( picture, x, y + 1 ) - Grey( picture, x, y ) ) );
		}
		sum += steepest;
	}
	return columns != 0 ? sum / columns : 0.0;
}

// How sharp the outlines of the bodies are: the steepest step of colourfulness along each row
// that crosses a body in `rows` (the bodies against the grey ground), averaged.
double OutlineSharpness( const Picture &picture, const Picture &rows, const Sky &sky ) {
	double sum = 0.0;
	int counted = 0;
	for ( int y = 0; y < picture.height; ++y ) {
		int inside = 0;
		for ( int x = 0; x < rows.width; ++x ) {
			inside += Colourfulness( rows.At( x, y ), sky ) > kObjectColourfulness ? 1 : 0;
		}
		if ( inside < 10 ) {
			continue;
		}
		int steepest = 0;
		for ( int x = 0; x + 1 < picture.width; ++x ) {
			const int step = Colourfulness( picture.At( x + 1, y ), sky ) - Colourfulness( picture.At( x, y ), sky );
			steepest = std::max( steepest, std::abs( step ) );
		}
		sum += steepest;
		++counted;
	}
	return counted != 0 ? sum / counted : 0.0;
}

// The camera flies 500 units a second, and a unit of the default map is a centimetre: from the
// start view a second of W in mouse look takes the camera a few metres towards the bodies, which
// stay in view and grow, over ground up to the horizon.
TEST( ClientEndToEnd, ASecondOfFlightKeepsTheBodiesInView ) {
	ProgramHarness harness( true );
	ASSERT_TRUE( harness.IsReady() );
	unsigned long window = 0;
	const Picture start = StartSettledClient( harness, window );
	ASSERT_FALSE( start.IsEmpty() );
	const Sky sky( start );
	const size_t startObjects = ObjectPixels( start, sky );
	ASSERT_GT( startObjects, size_t( start.width ) * start.height / 100 ) << "the start view shows no bodies";

	// Mouse look turns the camera by the pointer's distance from the look centre, where the
	// pointer is put first so that only W moves the camera.
	const Area view = harness.Geometry( window );
	harness.MovePointer( view.x + 10, view.y + 10 );
	harness.Key( "space" );
	ASSERT_GT( harness.HoldKeyForFrames( "w", window, 0, std::chrono::milliseconds( 1000 ), seconds( 60 ) ), 0 )
		<< "the view drew no frame";
	const Picture flown = harness.StillScene( window, seconds( 60 ) );
	ASSERT_FALSE( flown.IsEmpty() ) << "the view never came to rest after the flight";
	EXPECT_GT( Difference( flown, start ), 4.0 ) << "the flight changed nothing";
	EXPECT_GT( ObjectPixels( flown, sky ), startObjects * 3 / 2 ) << "the bodies left the view or did not come nearer";
	EXPECT_LT( Horizon( flown, sky ), flown.height / 3 ) << "the view holds mostly sky";

	harness.Key( "space" );
	harness.Key( "Escape" );
	ExpectCleanEnd( harness, kEndLimit );
}

// Depth of field focuses 7,500 units (75 m) away over 10,000: on the default map the line where
// the far ground meets the sky loses far more of its sharpness than the outlines of the bodies
// near the camera.
TEST( ClientEndToEnd, DepthOfFieldBlursTheFarGroundMoreThanTheNearBodies ) {
	ProgramHarness harness( true );
	ASSERT_TRUE( harness.IsReady() );
	unsigned long window = 0;
	const Picture plain = StartSettledClient( harness, window );
	ASSERT_FALSE( plain.IsEmpty() );
	ASSERT_NO_FATAL_FAILURE( ExpectAnOddSide( harness, window ) );
	const Sky sky( plain );
	const int horizon = Horizon( plain, sky );
	ASSERT_LT( horizon, plain.height / 3 ) << "no far ground in view";

	harness.Key( "F1" );
	ASSERT_TRUE( harness.WaitForPicture(
		window, [&]( const Picture &view ) { return Difference( Scene( view ), plain ) > 1.0; }, seconds( 60 ) ) )
		<< "depth of field changed nothing";
	const Picture blurred = harness.StillScene( window, seconds( 60 ) );
	ASSERT_FALSE( blurred.IsEmpty() );

	const double horizonPlain = HorizonSharpness( plain, horizon ), outlinePlain = OutlineSharpness( plain, plain, sky );
	ASSERT_GT( horizonPlain, 20.0 ) << "no sharp horizon to start from";
	ASSERT_GT( outlinePlain, 20.0 ) << "no bodies to start from";
	const double farKept = HorizonSharpness( blurred, horizon ) / horizonPlain;
	const double nearKept = OutlineSharpness( blurred, plain, sky ) / outlinePlain;
	EXPECT_LT( farKept, 0.5 ) << "the far ground stays sharp";
	EXPECT_GT( nearKept, farKept * 1.4 ) << "the bodies lose as much as the far ground: near " << nearKept << ", far " << farKept;

	harness.Key( "Escape" );
	ExpectCleanEnd( harness, kEndLimit );
}

// The share of a picture's pixels that are pure white.
double WhiteShare( const Picture &picture ) {
	size_t white = 0;
	for ( int y = 0; y < picture.height; ++y ) {
		for ( int x = 0; x < picture.width; ++x ) {
			const uint8_t *p = picture.At( x, y );
			white += p[0] == 255 && p[1] == 255 && p[2] == 255 ? 1 : 0;
		}
	}
	return picture.IsEmpty() ? 0.0 : double( white ) / ( double( picture.width ) * picture.height );
}

// F3 switches HDR: the exposure follows the scene's average brightness, and the sunlit ground,
// brighter than that average, is compressed below white rather than clipped to it. The far
// ground band (the first fifth of the scene below the horizon) keeps its grey with next to no
// pure white, and the view holds no more pure white than without HDR.
TEST( ClientEndToEnd, HdrCompressesTheSunlitGroundInsteadOfClippingIt ) {
	ProgramHarness harness( true );
	ASSERT_TRUE( harness.IsReady() );
	unsigned long window = 0;
	const Picture plain = StartSettledClient( harness, window );
	ASSERT_FALSE( plain.IsEmpty() );
	const Sky sky( plain );
	const int horizon = Horizon( plain, sky );
	ASSERT_LT( horizon, plain.height / 3 ) << "no far ground in view";
	const int band = ( plain.height - horizon ) / 5;
	const Picture farPlain = plain.Crop( 0, horizon, plain.width, band );
	ASSERT_LT( WhiteShare( farPlain ), 0.1 ) << "the far ground is white without HDR";

	harness.Key( "F3" );
	ASSERT_TRUE( harness.WaitForPicture(
		window, [&]( const Picture &view ) { return Difference( Scene( view ), plain ) > 1.0; }, seconds( 60 ) ) )
		<< "HDR changed nothing";
	// the eye adapts over a few seconds; the picture is judged once it has settled
	const Picture mapped = harness.StillScene( window, seconds( 60 ) );
	ASSERT_FALSE( mapped.IsEmpty() ) << "the scene never came to rest with HDR on";
	const Picture farMapped = mapped.Crop( 0, horizon, mapped.width, band );
	EXPECT_LT( WhiteShare( farMapped ), 0.05 ) << "the far ground is clipped to white";
	EXPECT_GT( farMapped.Spread(), 0.0 );
	double grey = 0.0;
	for ( int y = 0; y < farMapped.height; ++y ) {
		for ( int x = 0; x < farMapped.width; ++x ) {
			grey += Grey( farMapped, x, y );
		}
	}
	EXPECT_GT( grey / ( double( farMapped.width ) * farMapped.height ), 40.0 ) << "the far ground went dark";
	EXPECT_LE( WhiteShare( mapped ), WhiteShare( plain ) + 0.01 ) << "HDR whitens the view";

	harness.Key( "Escape" );
	ExpectCleanEnd( harness, kEndLimit );
}

// What the still picture of the default map shows at each pixel.
enum class Seen : uint8_t {
	Sky,
	Body,
	Ground
};

std::vector<Seen> WhatIsSeen( const Picture &picture, const Sky &sky ) {
	std::vector<Seen> seen( size_t( picture.width ) * picture.height, Seen::Ground );
	for ( int y = 0; y < picture.height; ++y ) {
		for ( int x = 0; x < picture.width; ++x ) {
			const uint8_t *p = picture.At( x, y );
			seen[size_t( y ) * picture.width + x] =
				sky.Is( p ) ? Seen::Sky : ( Colourfulness( p, sky ) > kObjectColourfulness ? Seen::Body : Seen::Ground );
		}
	}
	return seen;
}

// Ground with neither a body nor the sky within `margin` pixels: a running count of the other
// kinds over each row, then over each column, of a window 2 x margin + 1 wide.
std::vector<bool> OpenGround( const std::vector<Seen> &seen, int width, int height, int margin ) {
	std::vector<int> rows( seen.size(), 0 ), both( seen.size(), 0 );
	for ( int y = 0; y < height; ++y ) {
		int inside = 0;
		for ( int x = -margin; x < width; ++x ) {
			const int enter = x + margin, leave = x - margin - 1;
			inside += enter < width && seen[size_t( y ) * width + enter] != Seen::Ground ? 1 : 0;
			inside -= leave >= 0 && seen[size_t( y ) * width + leave] != Seen::Ground ? 1 : 0;
			if ( x >= 0 ) {
				rows[size_t( y ) * width + x] = inside;
			}
		}
	}
	for ( int x = 0; x < width; ++x ) {
		int inside = 0;
		for ( int y = -margin; y < height; ++y ) {
			const int enter = y + margin, leave = y - margin - 1;
			inside += enter < height ? rows[size_t( enter ) * width + x] : 0;
			inside -= leave >= 0 ? rows[size_t( leave ) * width + x] : 0;
			if ( y >= 0 ) {
				both[size_t( y ) * width + x] = inside;
			}
		}
	}
	std::vector<bool> open( seen.size() );
	for ( size_t i = 0; i < seen.size(); ++i ) {
		open[i] = seen[i] == Seen::Ground && both[i] == 0;
	}
	return open;
}

// The creases of a body resting on the ground, seen from above: the band of ground just below
// the body's lower outline, `depth` pixels deep.
std::vector<bool> Creases( const std::vector<Seen> &seen, int width, int height, int depth ) {
	std::vector<bool> crease( seen.size(), false );
	for ( int x = 0; x < width; ++x ) {
		for ( int y = 0; y + 1 < height; ++y ) {
			if ( seen[size_t( y ) * width + x] != Seen::Body || seen[size_t( y + 1 ) * width + x] != Seen::Ground ) {
				continue;
			}
			for ( int below = y + 1; below < std::min( y + 1 + depth, height ); ++below ) {
				if ( seen[size_t( below ) * width + x] != Seen::Ground ) {
					break;
				}
				crease[size_t( below ) * width + x] = true;
			}
		}
	}
	return crease;
}

// How the grey of the pixels in `where` went from `before` to `after`: the mean ratio, the mean
// absolute step and the share of pixels that moved by more than 2 levels.
struct GreyChange {
	double ratio = 1.0;
	double step = 0.0;
	double moved = 0.0;
	size_t pixels = 0;
};

GreyChange Change( const Picture &before, const Picture &after, const std::vector<bool> &where ) {
	GreyChange change;
	double ratios = 0.0, steps = 0.0, moved = 0.0;
	for ( int y = 0; y < before.height; ++y ) {
		for ( int x = 0; x < before.width; ++x ) {
			if ( !where[size_t( y ) * before.width + x] ) {
				continue;
			}
			const double a = Grey( before, x, y ), b = Grey( after, x, y );
			ratios += b / std::max( a, 1.0 );
			steps += std::fabs( b - a );
			moved += std::fabs( b - a ) > 2.0 ? 1.0 : 0.0;
			++change.pixels;
		}
	}
	if ( change.pixels != 0 ) {
		change.ratio = ratios / double( change.pixels );
		change.step = steps / double( change.pixels );
		change.moved = moved / double( change.pixels );
	}
	return change;
}

// F2 switches SSAO: on the default map (a unit is a centimetre) it darkens the ground in the
// creases where the crate, the block, the ball and the pillar stand on it, and leaves the open
// ground, well away from every body and from the horizon, as it was.
TEST( ClientEndToEnd, SsaoDarkensTheCreasesAndLeavesOpenGroundAlone ) {
	ProgramHarness harness( true );
	ASSERT_TRUE( harness.IsReady() );
	unsigned long window = 0;
	const Picture plain = StartSettledClient( harness, window );
	ASSERT_FALSE( plain.IsEmpty() );
	const Sky sky( plain );
	const std::vector<Seen> seen = WhatIsSeen( plain, sky );
	const std::vector<bool> creases = Creases( seen, plain.width, plain.height, 6 );
	const std::vector<bool> open = OpenGround( seen, plain.width, plain.height, 60 );

	harness.Key( "F2" );
	ASSERT_TRUE( harness.WaitForPicture(
		window, [&]( const Picture &view ) { return Difference( Scene( view ), plain ) > 0.0; }, seconds( 60 ) ) )
		<< "SSAO changed nothing at all";
	const Picture shaded = harness.StillScene( window, seconds( 60 ) );
	ASSERT_FALSE( shaded.IsEmpty() );

	const GreyChange crease = Change( plain, shaded, creases );
	const GreyChange ground = Change( plain, shaded, open );
	ASSERT_GT( crease.pixels, 200u ) << "no body stands on the ground in view";
	ASSERT_GT( ground.pixels, size_t( plain.width ) * plain.height / 20 ) << "no open ground in view";
	EXPECT_LT( crease.ratio, 0.85 ) << "the creases are not darker";
	EXPECT_GT( crease.moved, 0.5 ) << "most of the creases kept their grey";
	EXPECT_LT( ground.step, 0.5 ) << "the open ground changed";
	EXPECT_LT( ground.moved, 0.01 ) << "the open ground changed";

	harness.Key( "Escape" );
	ExpectCleanEnd( harness, kEndLimit );
}

// Print Screen writes the rendered frame, rows in the order its header states: ImageMagick reads
// the picture the window shows, sky on top. Without a window manager: openbox's default
// configuration takes the Print key for a screenshot tool of its own.
TEST( ClientEndToEnd, PrintScreenFileIsUprightAtTheRenderedSize ) {
	ProgramHarness harness;
	ASSERT_TRUE( harness.IsReady() );
	const unsigned long window = harness.StartDrawnClient( kStartLimit );
	ASSERT_NE( window, 0u );
	harness.FocusView( window );
	const Picture still = harness.StillScene( window, seconds( 60 ) );
	ASSERT_FALSE( still.IsEmpty() ) << "the scene never came to rest";
	const Picture view = harness.Grab( window );
	EXPECT_EQ( view.width, kWidth );
	EXPECT_EQ( view.height, kHeight );

	harness.Key( "Print" );
	fs::path shot;
	ASSERT_TRUE( harness.WaitFor(
		[&] {
		std::error_code error;
		for ( const fs::directory_entry &entry : fs::directory_iterator( harness.Root() / "data", error ) ) {
			if ( entry.path().filename().string().rfind( "scrrenshot_", 0 ) == 0 && entry.path().extension() == ".tga" ) {
				shot = entry.path();
				return true;
			}
		}
		return false;
		},
		seconds( 60 ) ) )
		<< "no screenshot";
	ASSERT_TRUE( harness.WaitForFile( shot, kReactLimit ) );
	const Picture file = ProgramHarness::ReadImageFile( shot );
	ASSERT_FALSE( file.IsEmpty() ) << "ImageMagick cannot read " << shot;
	EXPECT_EQ( file.width, kWidth );
	EXPECT_EQ( file.height, kHeight );
	ASSERT_EQ( file.width, view.width );
	ASSERT_EQ( file.height, view.height );

	// The file is the 3D picture without the statistics line: compared below it, the file as
	// read matches the window far better than the file turned upside down.
	const double upright = Difference( Scene( file ), Scene( view ) );
	const double turned = Difference( Scene( FlippedRows( file ) ), Scene( view ) );
	EXPECT_LT( upright, 8.0 );
	EXPECT_LT( upright * 3.0, turned ) << "upright " << upright << ", turned " << turned;
	// the sky on top: the file's top rows are the window's top rows
	const Picture fileTop = file.Crop( kStatistics.width, 0, file.width - kStatistics.width, file.height / 8 );
	const Picture viewTop = view.Crop( kStatistics.width, 0, view.width - kStatistics.width, view.height / 8 );
	EXPECT_LT( Difference( fileTop, viewTop ), 8.0 );

	harness.FocusView( window );
	harness.Key( "Escape" );
	ExpectCleanEnd( harness, kEndLimit );
}

// A first start (no settings folder yet) on the default map logs no error but the missing CUDA
// context manager, which the physics back end reports by design.
// The generated shader pack damaged between two runs: the marker of its directory's first record
// set to 0x02 ends the list there, so the pack reads no variant and would take none. The second
// run keeps the damaged file beside the new one as "Shaders.shp.damaged-1", byte for byte, with a
// level-3 line, composes the variants into a new pack that vpackls lists whole, and draws the map
// as the first run did.
TEST( ClientEndToEnd, ADamagedGeneratedShaderPackIsKeptAsideAndTheMapDrawsAsBefore ) {
	ProgramHarness harness( true );
	ASSERT_TRUE( harness.IsReady() );
	const fs::path pack = harness.Root() / "data" / "Generated" / "Shaders.shp";
	const auto bytesOf = []( const fs::path &file ) {
		std::ifstream in( file, std::ios::binary );
		return std::string( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
	};
	unsigned long window = 0;
	const Picture first = StartSettledClient( harness, window );
	ASSERT_FALSE( first.IsEmpty() );
	harness.Key( "Escape" );
	ExpectCleanEnd( harness, kEndLimit );
	std::string damaged = bytesOf( pack );
	ASSERT_GT( damaged.size(), 22u ) << "the first run composed no variant";
	uint64_t directory = 0;
	std::memcpy( &directory, damaged.data() + 5, 8 );
	ASSERT_LT( directory, damaged.size() );
	ASSERT_EQ( damaged[directory], '\x01' );
	damaged[directory] = '\x02';
	std::ofstream( pack, std::ios::binary | std::ios::trunc ) << damaged;

	const Picture second = StartSettledClient( harness, window );
	ASSERT_FALSE( second.IsEmpty() );
	harness.Key( "Escape" );
	ExpectCleanEnd( harness, kEndLimit );
	ProgramHarness::SavePicture( first, ProgramHarness::ShotFile( ".first.png" ) );
	ProgramHarness::SavePicture( second, ProgramHarness::ShotFile( ".second.png" ) );
	// The window manager may give the second frame a view a few rows taller: the bodies are
	// compared by their colours' pixels, which a body drawn without its shaders lacks.
	const auto bodies = []( const Picture &scene ) {
		size_t red = 0, blue = 0, gold = 0;
		for ( int y = 0; y < scene.height; ++y ) {
			for ( int x = 0; x < scene.width; ++x ) {
				const uint8_t *p = scene.At( x, y );
				red += p[0] > 150 && p[1] < 80 && p[2] < 80;
				blue += p[2] > 150 && p[0] < 60 && p[1] < 110;
				gold += p[0] > 170 && p[1] > 110 && p[2] < 80;
			}
		}
		return std::vector<size_t>{ red, blue, gold };
	};
	const std::vector<size_t> before = bodies( first ), after = bodies( second );
	for ( size_t colour = 0; colour < before.size(); ++colour ) {
		EXPECT_GT( before[colour], 500u ) << colour;
		EXPECT_NEAR( double( after[colour] ), double( before[colour] ), 0.1 * double( before[colour] ) )
			<< colour << ": the scenes are in " << ProgramHarness::ShotFile( ".first.png" ) << " and "
			<< ProgramHarness::ShotFile( ".second.png" );
	}
	EXPECT_EQ( bytesOf( pack.string() + ".damaged-1" ), damaged );
	std::string listing;
	EXPECT_EQ( VGE::Test::RunCommand( std::string( VPACKLS ) + " '" + pack.string() + "' 2>&1", listing ), 0 ) << listing;
	std::cout << listing.substr( listing.rfind( '\n', listing.size() - 2 ) + 1 );
	const std::vector<std::string> errors = UnexpectedErrors( harness );
	EXPECT_EQ( std::count_if(
				   errors.begin(), errors.end(),
				   []( const std::string &error ) {
		return error.find( "Pack file /data/Generated/Shaders.shp cannot be used whole: it is kept as "
						   "/data/Generated/Shaders.shp.damaged-1, and a new one is made!" ) != std::string::npos;
				   } ),
		1 )
		<< testing::PrintToString( errors );
}

TEST( ClientEndToEnd, CleanStartLogsNoErrorButCuda ) {
	ProgramHarness harness;
	ASSERT_TRUE( harness.IsReady() );
	ASSERT_FALSE( fs::exists( harness.Root() / "config" ) );
	const unsigned long window = harness.StartDrawnClient( kStartLimit );
	ASSERT_NE( window, 0u );
	harness.FocusView( window );
	harness.Key( "Escape" );
	ExpectCleanEnd( harness, kEndLimit );
	const std::vector<std::string> errors = UnexpectedErrors( harness );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
	EXPECT_TRUE( fs::exists( harness.Root() / "config" ) ) << "the settings folder was made";
}

// --- where the frame opens -------------------------------------------------------------------

// The windowed frame opens wholly on the screen, in its middle, where it fits, its view as large
// as the configured size where the screen leaves room for the decoration; one as large as the
// screen or larger opens at the top left, so that its title bar and the top left of its view are
// on the screen, with a window manager and without. Under openbox a frame as large as the screen
// opened three quarters off it: the toolkit believed the frame not yet placed to be at (0, 0)
// already, and asked for no move there. The frame is shown late when the window manager reports
// its frame extents quickly (a machine at rest), which is when a position set before showing was
// lost.
// clang-format off
struct Placement {
	const char *name;
	bool windowManager;                       // openbox runs
	int screenWidth;
	int screenHeight;
	int width;                                // the configured windowed size, decoration included
	int height;
};
// clang-format on

class ClientFramePlacement : public testing::TestWithParam<Placement> {};

TEST_P( ClientFramePlacement, OpensOnTheScreen ) {
	const Placement &place = GetParam();
	ProgramHarness harness( place.windowManager, place.screenWidth, place.screenHeight );
	ASSERT_TRUE( harness.IsReady() );
	const fs::path store = harness.Root() / "config" / "Velmor Game Enginex64m.conf";
	fs::create_directories( store.parent_path() );
	std::ofstream( store ) << "[VClientWnd]\nScreenWidth=" << place.width << "\nScreenHeight=" << place.height << "\nIsFullScreen=0\n";
	ASSERT_TRUE( harness.Start( { "-client", "-mod", "Demo" } ) );
	const unsigned long window = harness.WaitForWindow( "Client", kStartLimit );
	ASSERT_NE( window, 0u ) << harness.Output();

	// per side: in the middle where the frame fits, at the start where it does not
	const bool fitsAcross = place.width < place.screenWidth;
	const bool fitsDown = place.height < place.screenHeight;
	const auto placed = []( int start, int length, int room, bool fits ) {
		return fits ? std::abs( start + length / 2 - room / 2 ) <= 4 : start == 0;
	};
	Area frame;
	// the window manager may still move the frame while it settles
	EXPECT_TRUE( harness.WaitFor(
		[&] {
		frame = harness.FrameGeometry( window );
		return frame.width > 0 && placed( frame.x, frame.width, place.screenWidth, fitsAcross ) &&
			   placed( frame.y, frame.height, place.screenHeight, fitsDown );
		},
		kReactLimit ) )
		<< "frame at " << frame.x << "," << frame.y << " size " << frame.width << "x" << frame.height;
	const Area view = harness.Geometry( window );
	EXPECT_GE( view.x, 0 ) << "the view starts on screen";
	EXPECT_GE( view.y, 0 ) << "the view starts on screen";
	if ( fitsAcross && fitsDown ) {
		EXPECT_LE( frame.x + frame.width, place.screenWidth ) << "the frame ends on screen";
		EXPECT_LE( frame.y + frame.height, place.screenHeight ) << "the frame ends on screen";
		EXPECT_LE( view.width, place.width );
		EXPECT_LE( view.height, place.height );
		EXPECT_GT( view.height, place.height - 40 );
	}
}

INSTANTIATE_TEST_SUITE_P( Sizes, ClientFramePlacement,
	testing::Values( Placement{ "Default", true, 1280, 1024, kWidth, kHeight },
		Placement{ "DefaultWithoutWindowManager", false, 1600, 1000, kWidth, kHeight },
		Placement{ "ScreenSize", true, 1600, 1000, 1600, 1000 },
		Placement{ "ScreenSizeWithoutWindowManager", false, 1600, 1000, 1600, 1000 },
		Placement{ "LargerThanTheScreen", true, 1600, 1000, 1920, 1200 },
		Placement{ "LargerThanTheScreenWithoutWindowManager", false, 1600, 1000, 1920, 1200 } ),
	[]( const testing::TestParamInfo<Placement> &info ) { return std::string( info.param.name ); } );

// With the settings naming the screen's own mode (the one mode Xvfb lists, at refresh rate 0)
// and -fullscreen, under a window manager the frame covers the whole screen and the view fills
// it: the map is drawn down to the screen's bottom row and out to its right column, with no
// strip left black.
TEST( ClientEndToEnd, FullScreenCoversTheWholeScreen ) {
	constexpr int screenWidth = 1600, screenHeight = 1000;
	ProgramHarness harness( true, screenWidth, screenHeight );
	ASSERT_TRUE( harness.IsReady() );
	const fs::path store = harness.Root() / "config" / "Velmor Game Enginex64m.conf";
	fs::create_directories( store.parent_path() );
	std::ofstream( store ) << "[VClientWnd]\nScreenWidth=1600\nScreenHeight=1000\nScreenDepth=24\nScreenRefresh=0\nIsFullScreen=0\n";
	ASSERT_TRUE( harness.Start( { "-client", "-mod", "Demo", "-fullscreen" } ) );
	const unsigned long window = harness.WaitForWindow( "Client", kStartLimit );
	ASSERT_NE( window, 0u ) << harness.Output();
	// the frame is mapped at its windowed size first; the window manager makes it cover the screen
	const Area frame = WaitForSteadyGeometry( harness, window, std::chrono::milliseconds( 1000 ), kStartLimit, screenWidth, screenHeight );
	EXPECT_EQ( frame.x, 0 );
	EXPECT_EQ( frame.y, 0 );
	EXPECT_EQ( frame.width, screenWidth );
	EXPECT_EQ( frame.height, screenHeight );
	ASSERT_TRUE( harness.WaitForPicture( window, ShowsTheStartView, kStartLimit ) ) << "the map was never drawn";

	const Picture screen = harness.Grab( Area{ 0, 0, screenWidth, screenHeight } );
	ASSERT_EQ( screen.width, screenWidth );
	ASSERT_EQ( screen.height, screenHeight );
	const auto blackShare = []( const Picture &strip ) {
		size_t black = 0;
		for ( int y = 0; y < strip.height; ++y ) {
			for ( int x = 0; x < strip.width; ++x ) {
				const uint8_t *p = strip.At( x, y );
				black += p[0] + p[1] + p[2] <= 24 ? 1 : 0;
			}
		}
		return double( black ) / ( double( strip.width ) * strip.height );
	};
	// the start view shows the checkered ground along the bottom and the sky along the right edge
	EXPECT_LT( blackShare( screen.Crop( 0, screenHeight - 30, screenWidth, 30 ) ), 0.01 ) << "a black band along the bottom";
	EXPECT_LT( blackShare( screen.Crop( screenWidth - 4, 0, 4, screenHeight ) ), 0.01 ) << "a black band along the right";

	harness.FocusView( window );
	harness.Key( "Escape" );
	ExpectCleanEnd( harness, kEndLimit );
}

} // namespace
} // namespace VGE::E2E
