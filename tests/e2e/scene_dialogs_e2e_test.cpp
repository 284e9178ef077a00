// The default map's shadows, the settings dialog's saving and "Boids Config"'s Enter, as a user
// meets them: the staged program on an X server of its own, input through XTest, pictures from
// the X server and settings read from the file the program wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/runcommand.h"
#include "common/strictskip.h"
#include "e2e/program_harness.h"

namespace VGE::E2E {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

struct Point3 {
	double x, y, z;
};

Point3 Minus( const Point3 &a, const Point3 &b ) {
	return { a.x - b.x, a.y - b.y, a.z - b.z };
}
double Dot( const Point3 &a, const Point3 &b ) {
	return a.x * b.x + a.y * b.y + a.z * b.z;
}
Point3 Cross( const Point3 &a, const Point3 &b ) {
	return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}
Point3 Unit( const Point3 &a ) {
	const double length = std::sqrt( Dot( a, a ) );
	return { a.x / length, a.y / length, a.z / length };
}

// The default map's unit is a centimetre; the places below are in metres.
constexpr double kMetre = 100.0;

// The default map's camera as the map stores it (eye, target, Z up, vertical field of view 0.9
// radians), as a pinhole: a world point to view pixels.
struct DefaultMapCamera {
	Point3 eye{ -9.0 * kMetre, -12.0 * kMetre, 7.0 * kMetre };
	Point3 forward = Unit( Minus( { 0.0, 0.0, 2.0 * kMetre }, eye ) );
	Point3 right = Unit( Cross( forward, { 0.0, 0.0, 1.0 } ) );
	Point3 up = Cross( right, forward );
	double tanHalf = std::tan( 0.45 );

	bool ToPixel( const Point3 &world, int width, int height, int &px, int &py ) const {
		const Point3 p = Minus( world, eye );
		const double depth = Dot( p, forward );
		if ( depth <= 0.0 ) {
			return false;
		}
		const double aspect = double( width ) / double( height );
		const double x = Dot( p, right ) / depth / ( tanHalf * aspect );
		const double y = Dot( p, up ) / depth / tanHalf;
		px = int( std::lround( ( x + 1.0 ) * 0.5 * width ) );
		py = int( std::lround( ( 1.0 - y ) * 0.5 * height ) );
		return px >= 0 && py >= 0 && px < width && py < height;
	}
};

// The mean grey level of the ground over a square of the given half size around (x, y, 0),
// sampled on a grid of world points.
double GroundMean( const Picture &view, const DefaultMapCamera &camera, double x, double y, double half ) {
	double sum = 0.0;
	int count = 0;
	constexpr int kSteps = 12;
	for ( int i = 0; i < kSteps; ++i ) {
		for ( int j = 0; j < kSteps; ++j ) {
			const Point3 point{ x - half + 2.0 * half * ( i + 0.5 ) / kSteps, y - half + 2.0 * half * ( j + 0.5 ) / kSteps, 0.0 };
			int px = 0, py = 0;
			if ( camera.ToPixel( point, view.width, view.height, px, py ) ) {
				const uint8_t *rgb = view.At( px, py );
				sum += ( rgb[0] + rgb[1] + rgb[2] ) / 3.0;
				++count;
			}
		}
	}
	return count == 0 ? -1.0 : sum / count;
}

// The pillar of the default map (1 x 1 x 4 m, static, its foot centred on (4, 3) m) and its sun:
// the sun's local -Z is tilted 35 degrees about X and turned 30 about Z, and the sun stands 25 m
// back along it from (0, 0, 1) m. The shadow map looks from the sun's position through a perspective
// frustum, so a point's shadow lies on the line from that position through the point, not along
// parallel rays: the pillar's shadow is longer than parallel light would make it and turned
// towards the line from the sun's foot. A ground point on the line through the pillar's middle
// lies in its shadow. The same patch moved by (3, -2) m, beside the pillar's sunlit side, is in the
// open; moving by whole metres keeps the checker's squares, so both patches mix the light and dark
// squares alike.
TEST( SceneEndToEnd, TheDefaultMapsGroundIsDarkerInThePillarsShadow ) {
	ProgramHarness harness;
	ASSERT_TRUE( harness.IsReady() );
	const unsigned long window = harness.StartDrawnClient( kStartLimit );
	ASSERT_NE( window, 0u ) << harness.Output();

	const double tilt = 0.6108652, turn = 0.5235988, back = 25.0 * kMetre;
	const Point3 sun{ std::sin( turn ) * std::sin( tilt ) * back, -std::cos( turn ) * std::sin( tilt ) * back,
		kMetre + std::cos( tilt ) * back };
	const Point3 middle{ 4.0 * kMetre, 3.0 * kMetre, 2.0 * kMetre };
	const double along = sun.z / ( sun.z - middle.z );
	const double shadowX = sun.x + ( middle.x - sun.x ) * along, shadowY = sun.y + ( middle.y - sun.y ) * along;
	const DefaultMapCamera camera;
	double shadowed = 0.0, open = 0.0;
	// shaders compile while the first frames draw: wait for the shadow rather than take the first picture
	const bool seen = harness.WaitForPicture(
		window,
		[&]( const Picture &view ) {
		shadowed = GroundMean( view, camera, shadowX, shadowY, 0.2 * kMetre );
		open = GroundMean( view, camera, shadowX + 3.0 * kMetre, shadowY - 2.0 * kMetre, 0.2 * kMetre );
		return shadowed >= 0.0 && open > 0.0 && shadowed < open * 0.7;
		},
		seconds( 120 ) );
	EXPECT_TRUE( seen ) << "in the shadow " << shadowed << ", in the open " << open;
}

std::string ReadAll( const fs::path &file ) {
	std::ifstream in( file, std::ios::binary );
	return std::string( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
}

// A store that holds the client's 1280 x 720, which Xvfb's display does not list: "Save &
// Close", with nothing touched, leaves the stored mode as it was; the full-screen box the user
// ticks is saved.
TEST( DialogsEndToEnd, SaveAndCloseStoresOnlyWhatTheUserChanged ) {
	ProgramHarness harness( true );
	ASSERT_TRUE( harness.IsReady() );
	const fs::path store = harness.Root() / "config" / "Velmor Game Enginex64m.conf";
	fs::create_directories( store.parent_path() );
	std::ofstream( store ) << "[VClientWnd]\nScreenWidth=1280\nScreenHeight=720\nScreenDepth=32\nScreenRefresh=75\nIsFullScreen=0\n";
	ASSERT_TRUE( harness.Start( { "-configure" } ) );
	const unsigned long window = harness.WaitForWindow( "Configurations", kStartLimit );
	ASSERT_NE( window, 0u ) << harness.Output();
	harness.Activate( window );
	// placed by the window manager after it shows
	const Area dialog = WaitForSteadyGeometry( harness, window, std::chrono::seconds( 1 ), kStartLimit );
	ASSERT_GT( dialog.width, 0 ) << "the dialog was never placed";
	ASSERT_TRUE( harness.WaitForPicture(
		window, []( const Picture &picture ) { return picture.Spread() > 5.0; }, seconds( 30 ) ) );
	// "Full Screen" at (10, 110), "Save & Close" at (520, 5), each 100 x 20 or more
	harness.Click( dialog.x + 20, dialog.y + 120 );
	harness.Click( dialog.x + 560, dialog.y + 15 );
	Ending ending;
	ASSERT_TRUE( harness.WaitForEnd( kEndLimit, ending ) ) << "the dialog is still open";
	const std::string saved = ReadAll( store );
	EXPECT_NE( saved.find( "ScreenWidth=1280" ), std::string::npos ) << saved;
	EXPECT_NE( saved.find( "ScreenHeight=720" ), std::string::npos ) << saved;
	EXPECT_NE( saved.find( "ScreenRefresh=75" ), std::string::npos ) << saved;
	EXPECT_NE( saved.find( "IsFullScreen=1" ), std::string::npos ) << saved;
}

// The resolution box as the configure dialog opens on a store that holds `mode` (width, height,
// depth, refresh); with `entries`, also how many entries its list offers, counted with the
// arrow keys, which step a box that has the focus through its list: up to the first entry, then
// down, one change of the shown text per further entry.
Picture ResolutionBoxOnStore( const int ( &mode )[4], int *entries ) {
	ProgramHarness harness;
	if ( !harness.IsReady() ) {
		ADD_FAILURE() << "no X server";
		return {};
	}
	const fs::path store = harness.Root() / "config" / "Velmor Game Enginex64m.conf";
	fs::create_directories( store.parent_path() );
	std::ofstream( store ) << "[VClientWnd]\nScreenWidth=" << mode[0] << "\nScreenHeight=" << mode[1] << "\nScreenDepth=" << mode[2]
						   << "\nScreenRefresh=" << mode[3] << "\n";
	if ( !harness.Start( { "-configure" } ) ) {
		ADD_FAILURE() << "the program did not start";
		return {};
	}
	const unsigned long window = harness.WaitForWindow( "Configurations", kStartLimit );
	if ( window == 0 ) {
		ADD_FAILURE() << "no dialog: " << harness.Output();
		return {};
	}
	harness.Activate( window );
	EXPECT_TRUE( harness.WaitForPicture(
		window, []( const Picture &picture ) { return picture.Spread() > 5.0; }, seconds( 30 ) ) );
	// the box's text, inside the box at (110, 80), 150 x 20 or wider
	const Area dialog = WaitForSteadyGeometry( harness, window, std::chrono::seconds( 1 ), kStartLimit );
	if ( dialog.width <= 0 ) {
		ADD_FAILURE() << "the dialog was never placed";
		return {};
	}
	const Area text{ dialog.x + 114, dialog.y + 82, 110, 16 };
	const Picture shown = harness.Grab( text );
	if ( entries != nullptr ) {
		// a click gives the box the focus, which rings it
		harness.Click( text.x + text.width / 2, text.y + text.height / 2 );
		EXPECT_TRUE( harness.WaitFor( [&] { return harness.Grab( text ).rgb != shown.rgb; }, seconds( 10 ) ) ) << "the box took no focus";
		const auto step = [&]( const char *key ) {
			const Picture before = harness.Grab( text );
			harness.Key( key );
			return harness.WaitFor( [&] { return harness.Grab( text ).rgb != before.rgb; }, seconds( 3 ) );
		};
		for ( int guard = 0; guard < 100 && step( "Up" ); ++guard ) {
		}
		*entries = 1;
		for ( int guard = 0; guard < 100 && step( "Down" ); ++guard ) {
			++*entries;
		}
	}
	// "Cancel" at (520, 35)
	harness.Click( dialog.x + 560, dialog.y + 45 );
	Ending ending;
	EXPECT_TRUE( harness.WaitForEnd( kEndLimit, ending ) ) << "the dialog is still open";
	return shown;
}

// The resolution box shows the stored mode, also one Xvfb's display does not list (the client
// opens its window at that size), not a stand-in; and it offers only colour modes: the stored
// one and the screen's size at 16, 24 and 32 bits, none of the 1, 4 and 8 bit pixmap depths the
// X server also reports.
TEST( DialogsEndToEnd, ResolutionBoxShowsTheStoredModeAndOnlyColourModes ) {
	int entries = 0;
	const Picture unlisted = ResolutionBoxOnStore( { 1280, 720, 32, 75 }, &entries );
	const Picture listed = ResolutionBoxOnStore( { 1280, 1024, 24, 0 }, nullptr );
	ASSERT_FALSE( unlisted.IsEmpty() );
	ASSERT_FALSE( listed.IsEmpty() );
	EXPECT_GT( unlisted.Spread(), 5.0 ) << "the box shows no text";
	EXPECT_GT( Difference( unlisted, listed ), 1.0 ) << "two stores with different modes show the same text";
	EXPECT_EQ( entries, 4 );
}

// The white runs of one column of a picture: [first, last] rows.
std::vector<std::pair<int, int>> WhiteRuns( const Picture &picture, int x ) {
	std::vector<std::pair<int, int>> runs;
	int start = -1;
	for ( int y = 0; y <= picture.height; ++y ) {
		const bool white =
			y < picture.height && picture.At( x, y )[0] >= 252 && picture.At( x, y )[1] >= 252 && picture.At( x, y )[2] >= 252;
		if ( white && start < 0 ) {
			start = y;
		} else if ( !white && start >= 0 ) {
			if ( y - start >= 12 ) {
				runs.emplace_back( start, y - 1 );
			}
			start = -1;
		}
	}
	return runs;
}

// The butterflies' own colours in the client's view: the orange model (1, 0.5, 0.1), unlike the
// red spheres (green a fifth of red) and the yellow box, and the blue one (0.2, 0.45, 1), unlike
// the sky (red half of blue). The window manager may place "Boids Config" over the view: its
// check boxes and focus ring are of the same blue, so the part it covers (`hidden`, in the
// view's coordinates) is not counted.
size_t ButterflyPixels( const Picture &view, const Area &hidden ) {
	size_t count = 0;
	for ( int y = 0; y < view.height; ++y ) {
		for ( int x = 0; x < view.width; ++x ) {
			if ( x >= hidden.x && x < hidden.x + hidden.width && y >= hidden.y && y < hidden.y + hidden.height ) {
				continue;
			}
			const int r = view.At( x, y )[0], g = view.At( x, y )[1], b = view.At( x, y )[2];
			const bool orange = r > 90 && g * 10 > r * 3 && g * 10 < r * 7 && b * 2 < g;
			const bool blue = b > 90 && r * 100 < b * 35 && g + 30 < b;
			count += orange || blue ? 1 : 0;
		}
	}
	return count;
}

// Where a field of "Boids Config" lies, the one `fromBottom` places from the bottom ("Num Boids" is
// the ninth), once it has the keyboard: the fields are the white boxes of the right column; the
// frame is measured once the window manager has placed it and two pictures agree.
Area FocusConfigField( ProgramHarness &harness, unsigned long config, size_t fromBottom ) {
	harness.Activate( config );
	std::vector<std::pair<int, int>> runs, last;
	Area area, lastArea;
	const bool measured = harness.WaitFor(
		[&] {
		area = harness.Geometry( config );
		const Picture frame = harness.Grab( config );
		runs.clear();
		for ( int x = frame.width - 8; x > frame.width / 2 && runs.size() < 9; x -= 4 ) {
			runs = WhiteRuns( frame, x );
		}
		const bool steady = runs.size() >= 9 && runs == last && area.x == lastArea.x && area.y == lastArea.y;
		last = runs;
		lastArea = area;
		return steady;
		},
		seconds( 30 ) );
	if ( !measured ) {
		ADD_FAILURE() << "no column of nine fields";
		return {};
	}
	const std::pair<int, int> rows = runs[runs.size() - fromBottom];
	const Area field{ area.x + area.width / 2, area.y + rows.first, area.width / 2 - 4, rows.second - rows.first + 1 };
	// The client's view holds the pointer, so the keyboard moves the focus: Tab until the field
	// shows the toolkit's blue focus ring. Each Tab is waited for (the fields' part of the dialog
	// changes, then stays the same for a moment), so that no key lands in another field: a field
	// applies its value when it loses the focus. "Update Time" above them changes by itself.
	const Area ring{ field.x - 3, field.y - 3, field.width + 6, field.height + 6 };
	const int fieldsTop = runs[runs.size() - 9].first - 4;
	const Area fields{ area.x, area.y + fieldsTop, area.width, area.height - fieldsTop };
	const auto focused = [&] {
		const Picture picture = harness.Grab( ring );
		int blue = 0;
		for ( int y = 0; y < picture.height; ++y ) {
			for ( int x = 0; x < picture.width; ++x ) {
				const uint8_t *p = picture.At( x, y );
				blue += p[2] > 170 && p[0] < 120 && p[1] > 90 && p[1] < 180 ? 1 : 0;
			}
		}
		return blue > field.width / 2;
	};
	for ( int tabs = 0; tabs < 14 && !focused(); ++tabs ) {
		Picture shown = harness.Grab( fields );
		harness.Key( "Tab" );
		// a Tab to a check box above the fields changes nothing here
		if ( harness.WaitFor( [&] { return harness.Grab( fields ).rgb != shown.rgb; }, seconds( 10 ) ) ) {
			auto since = std::chrono::steady_clock::now();
			harness.WaitFor(
				[&] {
				Picture now = harness.Grab( fields );
				if ( now.rgb != shown.rgb ) {
					shown = std::move( now );
					since = std::chrono::steady_clock::now();
				}
				return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds( 500 );
				},
				seconds( 20 ) );
		}
	}
	if ( !focused() ) {
		ADD_FAILURE() << "the field " << fromBottom << " from the bottom never took the focus";
		return {};
	}
	return field;
}

// "Num Boids" takes 0 typed into it on Enter: every butterfly leaves the view and none comes back.
TEST( DialogsEndToEnd, BoidsConfigAppliesATypedCountOnEnter ) {
	ProgramHarness harness( true );
	ASSERT_TRUE( harness.IsReady() );
	ASSERT_TRUE( harness.Start( { "-mod", "Boids", "-map", "/data/Maps/Boids.vmap" } ) );
	const unsigned long client = harness.WaitForWindow( "Client", kStartLimit );
	ASSERT_NE( client, 0u ) << harness.Output();
	const unsigned long config = harness.WaitForWindow( "Boids Config", kStartLimit );
	ASSERT_NE( config, 0u );
	// where "Boids Config" covers the view, once the window manager has placed both
	const auto covered = [&] {
		const Area view = harness.Geometry( client );
		const Area dialog = harness.FrameGeometry( config );
		return Area{ dialog.x - view.x, dialog.y - view.y, dialog.width, dialog.height };
	};
	const auto butterflies = [&]( const Picture &view ) { return ButterflyPixels( view, covered() ); };
	ASSERT_TRUE( harness.WaitForPicture(
		client, [&]( const Picture &view ) { return butterflies( view ) > 50; }, kStartLimit ) )
		<< "no butterflies in view";

	const Area field = FocusConfigField( harness, config, 9 );
	ASSERT_GT( field.width, 0 );
	const Picture before = harness.Grab( field );
	harness.Key( "ctrl+a" );
	harness.Key( "0" );
	const bool typed = harness.WaitFor( [&] { return harness.Grab( field ).rgb != before.rgb; }, seconds( 30 ) );
	ASSERT_TRUE( typed ) << "the field did not take the typing";
	// The flock flies in and out of the view: butterflies seen after the typing show that it
	// applied nothing; after Return none may show for a span of several frames.
	EXPECT_TRUE( harness.WaitForPicture(
		client, [&]( const Picture &view ) { return butterflies( view ) > 10; }, seconds( 30 ) ) )
		<< "typing alone applied the count";
	harness.Key( "Return" );
	constexpr auto kGone = std::chrono::seconds( 5 );
	auto clearSince = std::chrono::steady_clock::now();
	size_t left = 0;
	EXPECT_TRUE( harness.WaitForPicture(
		client,
		[&]( const Picture &view ) {
		left = butterflies( view );
		if ( left != 0 ) {
			clearSince = std::chrono::steady_clock::now();
		}
		return std::chrono::steady_clock::now() - clearSince >= kGone;
		},
		seconds( 60 ) ) )
		<< "the butterflies are still there: " << left << " pixels";
}

// A user of a French desktop types "12,75" into "Avoid Strength", with his language's decimal
// comma, and Return: the flock takes 12.75, as the program's log says, and no box refuses it. The
// French locale is made for the run alone when the system has none.
TEST( DialogsEndToEnd, BoidsConfigTakesADecimalCommaUnderAFrenchLocale ) {
	ProgramHarness harness( true );
	ASSERT_TRUE( harness.IsReady() );
	std::vector<std::pair<std::string, std::string>> french = { { "LANG", "fr_FR.UTF-8" }, { "LC_ALL", "fr_FR.UTF-8" } };
	std::string listed;
	VGE::Test::RunCommand( "locale -a", listed );
	if ( listed.find( "fr_FR.utf8" ) == std::string::npos ) {
		const fs::path locales = harness.Root() / "locales";
		std::string made;
		fs::create_directories( locales );
		if ( VGE::Test::RunCommand( "localedef -i fr_FR -f UTF-8 '" + ( locales / "fr_FR.UTF-8" ).string() + "' 2>&1", made ) != 0 ) {
			VELMOR_SKIP_UNLESS_STRICT() << "no French locale and none could be made: " << made;
		}
		french.emplace_back( "LOCPATH", locales.string() );
	}
	ASSERT_TRUE( harness.Start( { "-mod", "Boids", "-map", "/data/Maps/Boids.vmap" }, french ) );
	const unsigned long client = harness.WaitForWindow( "Client", kStartLimit );
	ASSERT_NE( client, 0u ) << harness.Output();
	const unsigned long config = harness.WaitForWindow( "Boids Config", kStartLimit );
	ASSERT_NE( config, 0u );
	const Area field = FocusConfigField( harness, config, 6 ); // "Avoid Strength"
	ASSERT_GT( field.width, 0 );
	const Picture before = harness.Grab( field );
	harness.Key( "ctrl+a" );
	harness.TypeByServer( { "1", "2", "comma", "7", "5" }, std::chrono::milliseconds( 150 ) );
	ASSERT_TRUE( harness.WaitFor( [&] { return harness.Grab( field ).rgb != before.rgb; }, seconds( 30 ) ) )
		<< "the field did not take the typing";
	harness.Key( "Return" );
	const bool taken = harness.WaitForOutput( "Boids Config: Avoid Strength is now 12.750.", seconds( 30 ) );
	harness.SaveScreen( ProgramHarness::ShotFile( ".typed.png" ) );
	const std::string output = harness.Output();
	const size_t applied = output.find( "Boids Config:" );
	EXPECT_TRUE( taken ) << "the flock did not take 12.75; "
						 << ( applied == std::string::npos ? "no value was applied" : output.substr( applied, 200 ) );
	const std::vector<std::string> errors = UnexpectedErrors( harness );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

} // namespace
} // namespace VGE::E2E
