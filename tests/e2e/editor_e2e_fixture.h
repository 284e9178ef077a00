#pragma once
// The editor as a user meets it, for the end-to-end cases: the staged program in editor mode on
// the default map under openbox, driven through XTest, judged by what the X server shows.
//
// Places inside the editor frame are offsets from its client area's corner in the default
// layout (the frame's default size, no stored layout: every run has settings of its own);
// objects in the 3D views are found by their colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/program_harness.h"

namespace VGE::E2E {

using namespace std::chrono_literals;

// A loaded machine may draw the view seconds apart (seen: more than 20 s between a typed value
// and the frame that shows it), so what is judged in the view gets this long.
constexpr Milliseconds kViewLimit = 60s;
// A click that changes nothing when given twice is given again after this long without effect.
constexpr Milliseconds kAgainSoon = 10s;
// clang-format off
constexpr Milliseconds kRestSpan = 1500ms;       // several frames with the crate in one place
constexpr int kStillFrames = 6;                   // frames over which something at rest must stay put

struct Offset {
	int						x;
	int						y;
};
// clang-format on

// The default layout of the frame's client area.
constexpr Offset kEditorTab{ 34, 14 };
constexpr Offset kMaterialTab{ 284, 14 };
constexpr Offset kScriptTab{ 658, 14 };
constexpr Offset kTextureTab{ 540, 14 };
// clang-format off
constexpr int kTabMarkY = 6;                      // white above an active tab's label, grey above the others
// clang-format on
constexpr Offset kCameraTool{ 30, 78 };
constexpr Offset kCrateRow{ 97, 180 }; // "Crate" in the map tree, once the tree shows the map's objects
constexpr int kTreeRowHeight = 26;
constexpr Offset kPositionValue{ 186, 624 }; // the crate's "Position" row in the object grid
constexpr Offset kMapTab{ 261, 104 };		 // the map's tab above its view, its label marked "*" while changed ...
constexpr Offset kMapTabSize{ 240, 20 };	 // ... and its size
constexpr Offset kMapView{ 261, 127 };		 // the map view's corner ...
constexpr Offset kMapViewSize{ 758, 390 };	 // ... and size
constexpr Offset kPreviewSample{ 220, 150 }; // inside the material preview's backdrop, beside the teapot
constexpr Offset kShaderTab{ 409, 14 };
constexpr Offset kResourceTree{ 1030, 80 };		// the resource trees' rows on the right ...
constexpr Offset kResourceTreeSize{ 240, 240 }; // ... in the default layout
constexpr Offset kMaterialGrid{ 1030, 402 };	// the material grid's rows below the tree ...
constexpr Offset kMaterialGridSize{ 240, 280 }; // ... and its value column from here
constexpr int kGridValueX = 1155;
constexpr Offset kVerifyTool{ 223, 49 }; // the shader tool bar's Verify

constexpr uint8_t kSelectionBlue[3] = { 53, 132, 228 };
// clang-format off
constexpr char	  kProgramTitle[] = "Velmor Game Engine"; // the title of the program's message boxes
constexpr char	  kQuestionTitle[] = "Question!";          // and of its questions
// clang-format on

inline bool Is( const uint8_t *p, const uint8_t ( &colour )[3] ) {
	return p[0] == colour[0] && p[1] == colour[1] && p[2] == colour[2];
}

inline bool IsRed( const uint8_t *p ) {
	return p[0] > 120 && p[1] < 70 && p[2] < 70;
}

// The teapot lit in a blue diffuse colour; the preview's backdrop is a paler blue with red and
// green near 100.
inline bool IsDeepBlue( const uint8_t *p ) {
	return p[2] > 60 && p[0] < 40 && p[1] < 40;
}

// The crate's sides towards the camera, below its lit top and the gizmo's red axis (shown over it
// while it is selected). The crate comes to rest at a turn that depends on the frame times of its
// fall, so which side is lit varies from run to run (seen: the front at red 160-179 and the side
// at 100-119, or turned, the front at 200-209 and the side at 150-159).
inline bool IsCrateFront( const uint8_t *p ) {
	return p[0] > 90 && p[0] < 235 && p[1] < 50 && p[2] < 50;
}

// The centre of the pixels that pass, or (-1, -1) when fewer than `least` do.
template <class Test>
std::pair<double, double> CentreOf( const Picture &picture, Test test, int least = 20 ) {
	double sx = 0.0;
	double sy = 0.0;
	int count = 0;
	for ( int y = 0; y < picture.height; ++y ) {
		for ( int x = 0; x < picture.width; ++x ) {
			if ( test( picture.At( x, y ) ) ) {
				sx += x;
				sy += y;
				++count;
			}
		}
	}
	if ( count < least ) {
		return { -1.0, -1.0 };
	}
	return { sx / count, sy / count };
}

// A material or shader pack ("VL.MP", "VL.SP") whose directory is moved on by a gap, as
// superseded data leaves one, so that it ends where a block ends: the pack's next write goes
// right after its directory, into a block the file does not have yet.
inline void EndPackOnABlock( std::string &pack ) {
	uint64_t directory = 0;
	std::memcpy( &directory, pack.data() + 5, 8 );
	const size_t gap = ( 4096 - pack.size() % 4096 ) % 4096;
	pack.insert( size_t( directory ), gap, '\0' );
	directory += gap;
	std::memcpy( pack.data() + 5, &directory, 8 );
	std::memcpy( pack.data() + 13, &directory, 8 );
}

// A folder on a full disk for the program the case starts with Environment(): every file in it
// keeps the blocks it holds and gets no more, and a new file gets none (the full-disk preload,
// tests/e2e/fulldisk.cpp, which needs no right to mount a file system). One pack's directory
// ends on a block (EndPackOnABlock), so that its next byte needs a block the disk does not have.
class FullFolder {
public:
	FullFolder( const std::filesystem::path &folder, const std::filesystem::path &blockFilled ) : folder( folder ) {
		if ( blockFilled.empty() )
			return;
		std::string bytes;
		{
			std::ifstream in( folder / blockFilled, std::ios::binary );
			bytes.assign( std::istreambuf_iterator<char>( in ), {} );
		}
		EndPackOnABlock( bytes );
		std::ofstream( folder / blockFilled, std::ios::binary | std::ios::trunc ).write( bytes.data(), std::streamsize( bytes.size() ) );
	}
	std::vector<std::pair<std::string, std::string>> Environment() const { return FullDiskEnvironment( folder ); }

private:
	std::filesystem::path folder;
};

// A part of the screen once it has stayed the same for `steady` and its picture passes `settled`
// (a pane filled, a list done with the keys sent to it); an empty picture when that did not
// happen within the limit.
inline Picture WaitForSteadyArea( ProgramHarness &program, const Area &area, Milliseconds steady, Milliseconds limit,
	const std::function<bool( const Picture & )> &settled = {} ) {
	Picture shown;
	auto since = std::chrono::steady_clock::now();
	const bool done = program.WaitFor(
		[&] {
		Picture now = program.Grab( area );
		if ( now.rgb != shown.rgb ) {
			shown = std::move( now );
			since = std::chrono::steady_clock::now();
			return false;
		}
		return ( !settled || settled( shown ) ) && std::chrono::steady_clock::now() - since >= steady;
		},
		limit );
	return done ? shown : Picture();
}

class EditorEndToEnd : public testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE( program.IsReady() ) << "no X server or window manager"; }

	// The editor on the default map (or none), its frame found, raised and in its final place:
	// a click before the window manager has placed it lands where the frame no longer is.
	void StartEditor( bool withMap = true ) { StartEditorOn( withMap ? "/data/Maps/Default.vmap" : "" ); }

	// The editor on the map (none when empty), as StartEditor.
	void StartEditorOn( const std::string &map ) {
		std::vector<std::string> arguments = { "-editor" };
		if ( !map.empty() ) {
			arguments.insert( arguments.end(), { "-map", map } );
		}
		ASSERT_TRUE( program.Start( arguments, environment ) );
		TakeFrame();
	}

	// The frame of the editor just started, once the window manager has placed and sized it in
	// the default layout: raised and given the keyboard. Every case that drives the frame takes
	// it here, since a place read before then lies off the frame (a window just mapped stands at
	// a few pixels for as long as a busy machine takes).
	void TakeFrame() {
		frame = program.WaitForWindow( "Editor", kStartLimit );
		ASSERT_NE( frame, 0ul ) << program.Output();
		client = WaitForSteadyGeometry( program, frame, 2s, kStartLimit, 1200, 690 );
		ASSERT_GE( client.width, 1200 ) << "the frame was never placed in its default size: " << program.Output();
		ASSERT_GE( client.height, 690 );
		ASSERT_TRUE( program.Activate( frame, kStartLimit ) ) << "the frame never had the keyboard";
	}

	// The window manager may still move the frame after it has kept its place for a while, so
	// every place is taken from where the frame is now.
	Area Inside( Offset at, Offset size ) {
		const Area now = program.Geometry( frame );
		if ( now.width > 0 ) {
			client = now;
		}
		return { client.x + at.x, client.y + at.y, size.x, size.y };
	}

	const uint8_t *PixelAt( Offset at, Picture &holder ) {
		holder = program.Grab( Inside( at, { 1, 1 } ) );
		return holder.At( 0, 0 );
	}

	void ClickAt( Offset at, int button = 1 ) {
		const Area place = Inside( at, { 1, 1 } );
		program.Click( place.x, place.y, button );
	}

	// One click, and its effect within the limit. The editor compiles its shaders in its first
	// minute; on a loaded machine it answered a click more than 5 s late, so the wait is long
	// rather than the click given again: a program that lost the click fails the case.
	bool ClickAndWait( Offset at, const std::function<bool()> &shown ) {
		ClickAt( at );
		return program.WaitFor( shown, kReactLimit );
	}

	// An input a user gives again when it showed nothing (a click on a page's tab, on an expander
	// that stayed shut, on the object to select; a key that opens a window), and its effect
	// within the limit. The case gives it again too, saying so in its output; a second miss
	// fails. A second input after a first that was only slow would undo it (an expander) or open
	// a second window (a key), so it comes only after the whole limit; one that changes nothing
	// the first did (a click on a page's tab or on the object already chosen) may come sooner.
	bool GiveAgainIfLost( const std::string &what, const std::function<void()> &give, const std::function<bool()> &shown,
		Milliseconds firstWait = kReactLimit ) {
		give();
		if ( program.WaitFor( shown, firstWait ) ) {
			return true;
		}
		std::cout << what << " showed nothing within " << firstWait.count() << " ms: it is given again\n";
		give();
		return program.WaitFor( shown, kReactLimit );
	}

	bool IsActiveTab( Offset tab ) {
		Picture pixel;
		const uint8_t *p = PixelAt( { tab.x, kTabMarkY }, pixel );
		return p[0] == 255 && p[1] == 255 && p[2] == 255;
	}

	bool ShowPage( Offset tab ) {
		return GiveAgainIfLost(
			"a click on the page's tab", [&] { ClickAt( tab ); }, [&] { return IsActiveTab( tab ); }, kAgainSoon );
	}

	// Clicks a tree row's expander or label and waits until the rows below it change.
	bool ClickInTree( Offset at, Area below ) {
		const Picture before = program.Grab( below );
		return ClickAndWait( at, [&] { return program.Grab( below ).rgb != before.rgb; } );
	}

	Area MapView() { return Inside( kMapView, kMapViewSize ); }

	// The crate's centre in the map view, once the whole scene is drawn: a click picks among
	// the objects whose shaders are built, so a click before the ground shows may miss the crate.
	// When the wait runs out, the failure tells what the last look saw and keeps its picture.
	std::pair<double, double> WaitForScene() {
		std::pair<double, double> centre{ -1.0, -1.0 };
		const auto ground = [&] { return Inside( { kMapView.x, kMapView.y + kMapViewSize.y - 60 }, { kMapViewSize.x, 50 } ); };
		Picture view;
		Picture earlier;
		double spread = 0.0;
		// The crate falls onto the ground after the start; on a loaded machine a frame takes long
		// enough for a click at where it was drawn to land on the ground behind it.
		std::pair<double, double> resting{ -1.0, -1.0 };
		auto since = std::chrono::steady_clock::now();
		const bool drawn = program.WaitFor(
			[&] {
			earlier = std::move( view );
			view = program.Grab( MapView() );
			centre = CentreOf( view, IsCrateFront );
			spread = program.Grab( ground() ).Spread();
			if ( std::fabs( centre.first - resting.first ) > 1.0 || std::fabs( centre.second - resting.second ) > 1.0 ) {
				resting = centre;
				since = std::chrono::steady_clock::now();
			}
			return centre.first >= 0.0 && spread > 30.0 && std::chrono::steady_clock::now() - since >= kRestSpan;
			},
			kStartLimit );
		if ( !drawn ) {
			ADD_FAILURE() << "no drawn scene with the crate: " << SceneReport( view, earlier, spread );
		}
		return centre;
	}

	// What a look at the map view saw: where it looked, the crate's pixels and the nearest
	// colours to them, the ground's spread, and whether the view still changed.
	std::string SceneReport( const Picture &view, const Picture &earlier, double groundSpread ) {
		const Area area = MapView();
		std::ostringstream report;
		report << "frame client {" << client.x << "," << client.y << "} " << client.width << "x" << client.height << ", view {" << area.x
			   << "," << area.y << "} " << view.width << "x" << view.height << "; ground spread " << groundSpread
			   << "; the view changed since the look before: " << ( earlier.IsEmpty() ? -1.0 : Difference( view, earlier ) );
		int front = 0;
		int reddish = 0;
		int lo[3] = { 255, 255, 255 };
		int hi[3] = { 0, 0, 0 };
		for ( int y = 0; y < view.height; ++y ) {
			for ( int x = 0; x < view.width; ++x ) {
				const uint8_t *p = view.At( x, y );
				front += IsCrateFront( p ) ? 1 : 0;
				if ( p[0] > 90 && p[0] > 2 * p[1] && p[0] > 2 * p[2] ) {
					++reddish;
					for ( int c = 0; c < 3; ++c ) {
						lo[c] = std::min<int>( lo[c], p[c] );
						hi[c] = std::max<int>( hi[c], p[c] );
					}
				}
			}
		}
		report << "; crate-front pixels " << front << ", reddish pixels " << reddish;
		if ( reddish > 0 ) {
			report << " (R " << lo[0] << "-" << hi[0] << ", G " << lo[1] << "-" << hi[1] << ", B " << lo[2] << "-" << hi[2] << ")";
		}
		const std::filesystem::path file = ProgramHarness::ShotFile( ".view.png" );
		if ( ProgramHarness::SavePicture( view, file ) ) {
			report << "; the view is in " << file.string();
		}
		return report.str();
	}

	std::pair<double, double> Crate() { return CentreOf( program.Grab( MapView() ), IsCrateFront ); }

	// The map tree marks the crate's row alone: a click that missed the crate selects the ground,
	// the row above.
	bool TreeMarksCrateAlone() {
		Picture crateRow;
		Picture groundRow;
		return Is( PixelAt( kCrateRow, crateRow ), kSelectionBlue ) &&
			   !Is( PixelAt( { kCrateRow.x, kCrateRow.y - kTreeRowHeight }, groundRow ), kSelectionBlue );
	}

	// Selects the crate by a click on it in the view; the map tree marks it, and still does once
	// the events the click queued have all been handled: nothing but the user changes the
	// selection.
	void SelectCrate( std::pair<double, double> crate ) {
		const Offset at{ kMapView.x + int( crate.first ), kMapView.y + int( crate.second ) };
		ASSERT_TRUE( GiveAgainIfLost(
			"a click on the crate", [&] { ClickAt( at ); }, [&] { return TreeMarksCrateAlone(); }, kAgainSoon ) )
			<< "the map tree does not mark the crate";
		ASSERT_TRUE( KeysHandled() ) << "the editor did not handle the keys";
		ASSERT_TRUE( TreeMarksCrateAlone() ) << "the map tree marked the crate, then the selection left it with no click";
	}

	// On the Editor or the Material Editor page: Ctrl+Y, the page's Redo, which finds nothing to
	// redo while nothing was undone, so it changes nothing; once its trace is in the program's
	// output, every key and click sent before it has been handled (wherever the keyboard is in
	// the page: a cell's text keeps no history of its own). False when it never came, or when
	// `instead` held first (a window that took the keyboard, which the trace would never come
	// through).
	bool KeysHandled( const std::function<bool()> &instead = {} ) {
		static constexpr char kRedoTrace[] = "EditRedo"; // in either page's handler's name
		const auto traces = [&] {
			const std::string output = program.Output();
			size_t count = 0;
			for ( size_t at = output.find( kRedoTrace ); at != std::string::npos; at = output.find( kRedoTrace, at + 1 ) ) {
				++count;
			}
			return count;
		};
		const size_t before = traces();
		program.Key( "ctrl+y" );
		bool handled = false;
		program.WaitFor( [&] { return ( handled = traces() > before ) || ( instead && instead() ); }, kReactLimit );
		return handled;
	}

	// Clicks the grid's "Position" value and waits until its editor shows with its text selected,
	// so that the keys that follow reach the editor.
	void OpenPositionEditor() {
		ASSERT_TRUE( ClickAndWait( kPositionValue, [&] { return ShowsSelectedPosition(); } ) ) << "the Position editor did not open";
	}

	// The grid's "Position" value shows selected text, as its open editor does.
	bool ShowsSelectedPosition() {
		const Area value = Inside( { kPositionValue.x - 50, kPositionValue.y - 8 }, { 100, 16 } );
		return CentreOf( program.Grab( value ), []( const uint8_t *p ) { return Is( p, kSelectionBlue ); } ).first >= 0.0;
	}

	// Ctrl+O, then the file's path typed into the picker's path box (which opens with the typed
	// "/"), until the picker lists the last folder the path passes: a user presses Return once
	// the typing shows. The picker, or 0 when Ctrl+O opened none.
	unsigned long TypePathIntoOpenPicker( const std::filesystem::path &file ) {
		program.Key( "ctrl+o" );
		const unsigned long picker = program.WaitForWindow( "Open map file.", kReactLimit );
		if ( picker == 0 ) {
			return 0;
		}
		program.Key( "slash" );
		Type( file.string().substr( 1 ) );
		const Area box = program.Geometry( picker );
		WaitForSteadyArea( program, { box.x + box.width / 4, box.y + 60, box.width / 2, box.height / 2 }, 1s, kReactLimit );
		return picker;
	}

	// Characters as the keys a user presses.
	void Type( const std::string &text ) {
		for ( const char c : text ) {
			program.Key( KeyOf( c ) );
		}
	}

	// The keys that type the character.
	static std::string KeyOf( char c ) {
		switch ( c ) {
		case '-':
			return "minus";
		case ';':
			return "semicolon";
		case ' ':
			return "space";
		case '.':
			return "period";
		case '=':
			return "equal";
		case ',':
			return "comma";
		case '(':
			return "shift+parenleft";
		case ')':
			return "shift+parenright";
		case '"':
			return "shift+quotedbl";
		case '/':
			return "slash";
		case '_':
			return "shift+underscore";
		default:
			return ( std::isupper( static_cast<unsigned char>( c ) ) ? "shift+" : "" ) + std::string( 1, c );
		}
	}

	// Waits until the crate's centre passes the test, and keeps the last centre seen.
	bool WaitForCrateAt( const std::function<bool( double )> &test, std::pair<double, double> &seen ) {
		return program.WaitFor(
			[&] {
			seen = Crate();
			return seen.first >= 0.0 && test( seen.first );
			},
			kViewLimit );
	}

	// The crate's centre once it has held still for the rest span: the view draws the moved crate
	// a frame or more before the selection's gizmo follows it.
	std::pair<double, double> RestingCrate() {
		std::pair<double, double> resting = Crate();
		auto since = std::chrono::steady_clock::now();
		program.WaitFor(
			[&] {
			const std::pair<double, double> now = Crate();
			if ( std::fabs( now.first - resting.first ) > 1.0 || std::fabs( now.second - resting.second ) > 1.0 ) {
				resting = now;
				since = std::chrono::steady_clock::now();
			}
			return std::chrono::steady_clock::now() - since >= kRestSpan;
			},
			kViewLimit );
		return resting;
	}

	// A part of the frame has finished changing once it has stayed the same for a while: a tree
	// pane filling (a click on an expander while items are still being added lands on a row that
	// then moves), a tab's label drawn.
	bool WaitForSteady( Offset at, Offset size, double leastSpread = 10.0 ) {
		Picture shown;
		auto since = std::chrono::steady_clock::now();
		return program.WaitFor(
			[&] {
			Picture now = program.Grab( Inside( at, size ) );
			if ( now.rgb != shown.rgb ) {
				shown = std::move( now );
				since = std::chrono::steady_clock::now();
				return false;
			}
			return shown.Spread() > leastSpread && std::chrono::steady_clock::now() - since >= kRestSpan;
			},
			kStartLimit );
	}

	// Opens a folder by a click on its expander and waits until the rows below it change.
	bool OpenInTree( Offset expander, Area below ) {
		const Picture before = program.Grab( below );
		return GiveAgainIfLost(
			"a click on an expander", [&] { ClickAt( expander ); }, [&] { return program.Grab( below ).rgb != before.rgb; } );
	}

	// A text tab (a shader's, a script's) opened by a double click on its row in the tree: true
	// once the row of tabs has changed and settled.
	bool OpenTabFromTree( Offset row, Offset tabsAt, Offset tabsSize ) {
		const Area tabs = Inside( tabsAt, tabsSize );
		const Picture noTab = program.Grab( tabs );
		const Area place = Inside( row, { 1, 1 } );
		program.Click( place.x, place.y );
		program.Click( place.x, place.y );
		return program.WaitFor( [&] { return program.Grab( tabs ).rgb != noTab.rgb; }, kReactLimit ) && WaitForSteady( tabsAt, tabsSize );
	}

	// A click into the open tab's text gives it the keyboard, and a typed key marks the tab
	// unsaved (its label changes).
	bool MarkTabByTyping( Offset text, Offset tabsAt, Offset tabsSize ) {
		const Area tabs = Inside( tabsAt, tabsSize );
		const Picture saved = program.Grab( tabs );
		ClickAt( text );
		program.Key( "x" );
		return program.WaitFor( [&] { return program.Grab( tabs ).rgb != saved.rgb; }, kReactLimit );
	}

	// Maps, then Default.mtp, then its "Red" material, in the material tree; the teapot turns red.
	// On a loaded machine the Editor page has come back over the Material page a moment after its
	// tab was clicked (a few times in a whole suite with a busy loop on every core); a user clicks
	// the tab again, and so does the case, saying so.
	void OpenRedOfTheDefaultPack() {
		bool opened = false;
		for ( int attempt = 0; attempt < 2 && !opened; ++attempt ) {
			ASSERT_TRUE( ShowPage( kMaterialTab ) );
			ASSERT_TRUE( WaitForSteady( kResourceTree, kResourceTreeSize ) ) << "the material tree did not settle";
			opened = OpenInTree( { 1042, 92 }, Inside( { 1080, 110 }, { 120, 16 } ) );
			if ( opened || IsActiveTab( kMaterialTab ) ) {
				break;
			}
			std::cout << "the Material page was no longer shown: its tab is clicked again\n";
		}
		ASSERT_TRUE( opened ) << "Maps did not open" << ( IsActiveTab( kMaterialTab ) ? "" : "; the Material page is no longer shown" );
		ASSERT_TRUE( OpenInTree( { 1057, 118 }, Inside( { 1110, 162 }, { 60, 16 } ) ) ) << "Default.mtp did not open";
		ASSERT_TRUE( ClickAndWait( { 1131, 170 }, [&] { return CentreOf( program.Grab( Preview() ), IsRed, 500 ).first >= 0.0; } ) )
			<< "no red teapot";
	}

	// The Default pack's menu in the Material Editor (Maps opened, the pack's row chosen, a right
	// click on it), and the key that chooses an item of it; true once done() holds after the key.
	bool ChooseInTheDefaultPacksMenu( const std::string &key, const std::function<bool()> &done ) {
		constexpr Offset kDefaultPackRow{ 1110, 118 }; // "Default.mtp" in the material tree, once Maps is open
		if ( !ShowPage( kMaterialTab ) || !WaitForSteady( kResourceTree, kResourceTreeSize ) ||
			 !OpenInTree( { 1042, 92 }, Inside( { 1080, 110 }, { 120, 16 } ) ) ) {
			ADD_FAILURE() << "Maps did not open in the material tree";
			return false;
		}
		const bool chosen = ClickAndWait( kDefaultPackRow, [&] {
			Picture row;
			return Is( PixelAt( { kDefaultPackRow.x - 4, kDefaultPackRow.y }, row ), kSelectionBlue );
		} );
		if ( !chosen ) {
			ADD_FAILURE() << "the pack's row was not chosen";
			return false;
		}
		const Area menu = Inside( { kDefaultPackRow.x + 4, kDefaultPackRow.y + 4 }, { 120, 60 } );
		const Picture closed = program.Grab( menu );
		ClickAt( kDefaultPackRow, 3 );
		if ( !program.WaitFor( [&] { return program.Grab( menu ).rgb != closed.rgb; }, kReactLimit ) ) {
			ADD_FAILURE() << "the right click showed no menu";
			return false;
		}
		program.SaveScreen( ProgramHarness::ShotFile( ".menu.png" ) );
		program.Key( key );
		if ( !program.WaitFor( done, kReactLimit ) ) {
			ADD_FAILURE() << "the menu's item did not do its work";
			return false;
		}
		return true;
	}

	// clang-format off
	// The camera tool chosen on the tool bar: the free look holds the pointer, pinned on its home
	// point near the view's corner. The pointer moves as a hand moves it.
	struct FreeLook {
		Area	view;
		Area	tool;	   // the tool's button with its frame
		Picture unpressed; // the button before the tool was chosen
		Picture still;	   // the view before the free look turned it
		int		homeX = -1;
		int		homeY = -1;
	};
	// clang-format on
	// The free look chosen by `choose` has started once the tool shows pressed and has pinned
	// the pointer on its home point near the view's corner.
	void PinFreeLook( FreeLook &look, const std::function<void()> &choose ) {
		const Area view = MapView();
		look.view = view;
		// The tool's button as it looks unpressed, with the pointer away from the tool bar.
		ASSERT_TRUE( program.GlidePointer( view.x + view.width / 2, view.y + view.height / 2 ) ) << "the pointer did not reach the view";
		const Area tool = Inside( { kCameraTool.x - 15, kCameraTool.y - 15 }, { 30, 30 } );
		look.tool = tool;
		const Picture unpressed = program.Grab( tool );
		look.unpressed = unpressed;
		look.still = program.Grab( view );
		int homeX = -1, homeY = -1;
		const auto pinned = [&] {
			int x = 0, y = 0;
			if ( program.Grab( tool ).rgb == unpressed.rgb || !program.PointerPosition( x, y ) ) {
				return false;
			}
			homeX = x;
			homeY = y;
			return x >= view.x && x < view.x + 40 && y >= view.y && y < view.y + 40;
		};
		ASSERT_NO_FATAL_FAILURE( choose() );
		ASSERT_TRUE( program.WaitFor( pinned, kReactLimit ) )
			<< "the camera tool did not take the pointer: it was at " << homeX << "," << homeY << ", the view at " << view.x << ","
			<< view.y << ", the tool " << ( program.Grab( tool ).rgb == unpressed.rgb ? "unpressed" : "pressed" );
		look.homeX = homeX;
		look.homeY = homeY;
	}

	// The camera tool chosen on the tool bar, as a hand moves the pointer there and clicks.
	void StartFreeLook( FreeLook &look ) {
		ASSERT_NO_FATAL_FAILURE( PinFreeLook( look, [&] {
			const Area place = Inside( kCameraTool, { 1, 1 } );
			ASSERT_TRUE( program.GlideAndClick( place.x, place.y ) ) << "the pointer did not reach the camera tool";
		} ) );
		// the warp home may show before the capture has reached the X server
		EXPECT_TRUE( program.WaitFor( [&] { return program.IsPointerGrabbed(); }, kReactLimit ) )
			<< "the free look does not hold the pointer";
	}

	// A key that opens a window; the window, or 0 when none showed.
	unsigned long KeyForWindow( const std::string &keys, const std::string &title ) {
		return GiveAgainIfLost(
				   keys, [&] { program.Key( keys ); }, [&] { return program.HasWindow( title ); } )
				   ? program.WaitForWindow( title, kReactLimit )
				   : 0;
	}

	// Return in a file picker whose path box holds a typed path. While the picker still completes
	// the path, Return takes the completion: a user who sees the picker stay presses it again.
	// False when the second Return left it open too.
	bool ReturnClosesPicker( const std::string &title ) {
		return GiveAgainIfLost(
			"Return in the picker \"" + title + "\"", [&] { program.Key( "Return" ); }, [&] { return !program.HasWindow( title ); } );
	}

	// The program's box (or question) as the display shows it goes to a picture beside the test's
	// log, then the keys go to it.
	void PressOnBox( unsigned long box, const std::string &shot, const std::string &keys ) {
		EXPECT_TRUE( program.WaitForPicture(
			box, []( const Picture &shown ) { return shown.Spread() > 10.0; }, kReactLimit ) )
			<< "the box shows no text";
		program.SaveScreen( ProgramHarness::ShotFile( shot ) );
		std::cout << "the box is in " << ProgramHarness::ShotFile( shot ).string() << "\n";
		program.Activate( box );
		program.Key( keys );
	}

	// As PressOnBox, and the box goes with no other in its place.
	void AnswerBox( unsigned long box, const std::string &shot, const std::string &keys = "Return" ) {
		PressOnBox( box, shot, keys );
		EXPECT_TRUE(
			program.WaitFor( [&] { return !program.HasWindow( kProgramTitle ) && !program.HasWindow( kQuestionTitle ); }, kReactLimit ) )
			<< keys << " did not close the box";
	}

	// Ctrl+S shows the program's message box, and Return closes it.
	void SaveAndAnswerTheBox( const std::string &shot ) {
		const unsigned long box = KeyForWindow( "ctrl+s", kProgramTitle );
		ASSERT_NE( box, 0ul ) << "the save showed no message box";
		AnswerBox( box, shot );
	}

	// The refusal is logged, and every level-3 record is about the refused file.
	void ExpectOnlyErrorsAbout( const std::string &refusal, const std::string &file ) {
		const std::vector<std::string> errors = UnexpectedErrors( program );
		EXPECT_TRUE( std::any_of(
			errors.begin(), errors.end(), [&]( const std::string &error ) { return error.find( refusal ) != std::string::npos; } ) )
			<< testing::PrintToString( errors );
		for ( const std::string &error : errors ) {
			EXPECT_NE( error.find( file ), std::string::npos ) << error;
		}
	}

	// Ctrl+S on the Default pack's "Red" in the Material Editor once the pack is open: a box that
	// names the pack, and the file as it was before the key. The case has unshared the pack file.
	void SaveIntoTheDefaultPack( const std::function<void()> &opened, const std::string &refusal ) {
		const std::filesystem::path file = program.Root() / "data" / "Maps" / "Default.mtp";
		ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
		ASSERT_NO_FATAL_FAILURE( OpenRedOfTheDefaultPack() );
		opened();
		const FileAsItIs before = Look( file );
		ASSERT_NO_FATAL_FAILURE( SaveAndAnswerTheBox( ".box.png" ) );
		EXPECT_EQ( Look( file ), before ) << "the pack file changed";
		std::cout << "the pack before and after the save: " << before << "\n";
		EXPECT_FALSE( std::filesystem::exists( file.string() + ".tmp" ) );
		ExpectOnlyErrorsAbout( refusal, "/data/Maps/Default.mtp" );
	}

	Area Preview() {
		return Inside( { 150, 100 }, { 700, 480 } ); // inside the view, below the tool bar
	}

	// --- A typist in a grid cell: a key every 60 ms, the next value right after a Return ---

	// The text a key at a time at a typist's pace.
	void TypeAtTypistsPace( const std::string &text ) {
		for ( const char c : text ) {
			Type( std::string( 1, c ) );
			std::this_thread::sleep_for( 60ms );
		}
	}

	// In the open cell: Ctrl+A, the first value and Return, then after the gap (none at all, or
	// a pause a user makes) the second value and Return, with no click between.
	void TypeTwoValues( const std::string &first, Milliseconds gap, const std::string &second ) {
		program.Key( "ctrl+a" );
		TypeAtTypistsPace( first );
		program.Key( "Return" );
		std::this_thread::sleep_for( gap );
		TypeAtTypistsPace( second );
		program.Key( "Return" );
	}

	// With a material open, the grid's "Diffuse Color" cell opened by a click on its value. The
	// grid holds more rows than its pane shows: the wheel, a notch at a time once the rows have
	// come to rest, brings up the row, whose value cell starts with a red swatch ("Red" of the
	// default pack).
	void OpenDiffuseColourEditor() {
		std::pair<double, double> found{ -1.0, -1.0 };
		for ( int notch = 0; notch < 12; ++notch ) {
			ASSERT_TRUE( WaitForSteady( kMaterialGrid, kMaterialGridSize ) ) << "the grid did not settle";
			found = CentreOf( program.Grab( Inside( { kGridValueX, kMaterialGrid.y }, { 30, kMaterialGridSize.y } ) ), IsRed, 40 );
			if ( found.first >= 0.0 && found.second < kMaterialGridSize.y - 20 ) {
				break;
			}
			found = { -1.0, -1.0 };
			const Area grid = Inside( kMaterialGrid, kMaterialGridSize );
			program.Click( grid.x + grid.width / 2, grid.y + grid.height / 2, 5 );
		}
		ASSERT_GE( found.first, 0.0 ) << "no Diffuse Color row";
		const Offset value{ kGridValueX + 60, kMaterialGrid.y + int( found.second ) };
		const Area cell = Inside( { value.x - 25, value.y - 8 }, { 80, 16 } );
		ASSERT_TRUE( ClickAndWait( value,
			[&] { return CentreOf( program.Grab( cell ), []( const uint8_t *p ) { return Is( p, kSelectionBlue ); } ).first >= 0.0; } ) )
			<< "the Diffuse Color editor did not open";
	}

	// The teapot lit in a green diffuse colour, away from the backdrop's blue.
	static bool IsDeepGreen( const uint8_t *p ) { return p[1] > 60 && p[0] < 40 && p[2] < 40; }

	// The preview's teapot shows in one colour, and in none of the others the test knows.
	bool TeapotIs( bool ( *colour )( const uint8_t * ) ) {
		const Picture shown = program.Grab( Preview() );
		for ( bool ( *other )( const uint8_t * ) : { &IsRed, &IsDeepBlue, &IsDeepGreen } ) {
			if ( other != colour && CentreOf( shown, other, 20 ).first >= 0.0 ) {
				return false;
			}
		}
		return CentreOf( shown, colour, 500 ).first >= 0.0;
	}

	// clang-format off
	ProgramHarness			program{ true };
	unsigned long			frame = 0;
	Area					client;
	std::vector<std::pair<std::string, std::string>> environment; // what StartEditor adds to the program's variables
};
// clang-format on

} // namespace VGE::E2E
