// The editor as a user meets it: the staged program in editor mode under openbox on an X server
// of its own, driven through XTest at the editor's own timer period, judged by what the X server
// shows, by the files the program writes and by its logs (the fixture: editor_e2e_fixture.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/runcommand.h"
#include "e2e/editor_e2e_fixture.h"
#include "e2e/program_harness.h"

// last: X11's headers define names (None, Bool) that the other headers use
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace VGE::E2E {
namespace {

using namespace std::chrono_literals;

// A typed position is committed by Return, moves the crate in the view, survives the grid's
// idle refreshes and the physics step, and is one undo step. The crate rests on the ground
// (height 50), so only the typed X moves it.
TEST_F( EditorEndToEnd, TypedPositionMovesTheCrateAndUndoesInOneStep ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	ASSERT_NO_FATAL_FAILURE( SelectCrate( Crate() ) );
	ASSERT_NO_FATAL_FAILURE( OpenPositionEditor() );
	const std::pair<double, double> before = Crate();
	ASSERT_GE( before.first, 0.0 );
	program.Key( "ctrl+a" );
	Type( "-500; 0; 50" );
	program.Key( "Return" );

	// X from about -200 to -500: the crate goes left in the view and stays there.
	std::pair<double, double> moved{ -1.0, -1.0 };
	ASSERT_TRUE( WaitForCrateAt( [&]( double x ) { return x < before.first - 40.0; }, moved ) )
		<< "the crate did not move: centre " << moved.first << " from " << before.first;
	moved = RestingCrate();
	// Many frames later, each one an editor timer period of the grid's refreshes and the physics
	// step, it is still there.
	const Area view = MapView();
	FrameCounter frames( program.DisplayName(), view.x + view.width / 2, view.y + view.height / 2 );
	ASSERT_TRUE( frames.IsReady() ) << "the X server reports no damage";
	EXPECT_TRUE( program.WaitFor( [&] { return frames.Count() >= kStillFrames; }, kViewLimit ) )
		<< "the view drew " << frames.Count() << " frames";
	const std::pair<double, double> still = Crate();
	EXPECT_LT( std::fabs( still.first - moved.first ), 8.0 ) << "the typed position did not stick";

	// The focus leaves the grid's editor for the view's sky, where a click selects nothing;
	// one Ctrl+Z takes the crate back.
	ClickAt( { kMapView.x + 20, kMapView.y + 20 } );
	program.Key( "ctrl+z" );
	std::pair<double, double> back{ -1.0, -1.0 };
	EXPECT_TRUE( WaitForCrateAt( [&]( double x ) { return std::fabs( x - before.first ) < 8.0; }, back ) )
		<< "one undo did not restore the crate: centre " << back.first << " from " << before.first;
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

// Every map file below the data folder.
std::vector<std::filesystem::path> MapFiles( const std::filesystem::path &data ) {
	std::vector<std::filesystem::path> files;
	std::error_code error;
	for ( auto entry = std::filesystem::recursive_directory_iterator( data, error );
		  !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment( error ) ) {
		if ( entry->path().extension() == ".vmap" ) {
			files.push_back( entry->path() );
		}
	}
	std::sort( files.begin(), files.end() );
	return files;
}

// Ctrl+A in a grid cell selects the cell's text: no Save As picker opens, the typed value
// replaces the whole text, and no map file is written. Return commits the value and leaves the
// cell open with its text selected: Ctrl+A there, and what the user types and enters after it,
// still open no picker and write no map either.
TEST_F( EditorEndToEnd, CtrlAInAGridCellSelectsItsText ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	ASSERT_NO_FATAL_FAILURE( SelectCrate( Crate() ) );
	ASSERT_NO_FATAL_FAILURE( OpenPositionEditor() );
	const std::pair<double, double> crate = Crate();
	const auto picker = [&] { return program.HasWindow( "Save map file." ); };
	program.Key( "ctrl+a" );
	EXPECT_TRUE( KeysHandled( picker ) ) << "the keys were never handled";
	EXPECT_FALSE( picker() ) << "Ctrl+A opened Save As";
	Type( "-500; 0; 50" );
	program.Key( "Return" );
	EXPECT_FALSE( program.HasWindow( "Save map file." ) );
	std::pair<double, double> moved{ -1.0, -1.0 };
	EXPECT_TRUE( WaitForCrateAt( [&]( double x ) { return x < crate.first - 40.0; }, moved ) )
		<< "the typed text did not replace the cell's whole text";
	EXPECT_FALSE( std::filesystem::exists( program.Root() / "data" / "-500; 0; 50.vmap" ) );

	const std::vector<std::filesystem::path> maps = MapFiles( program.Root() / "data" );
	program.Key( "ctrl+a" );
	EXPECT_TRUE( KeysHandled( picker ) ) << "the keys were never handled";
	const bool opened = picker();
	EXPECT_FALSE( opened ) << "Ctrl+A after Return opened Save As";
	Type( "-5; 0; 3" );
	program.Key( "Return" );
	if ( opened ) {
		program.Key( "Escape" ); // a picker that stayed open takes no name
	}
	// A stray save is written by the time the keys after it have been handled.
	EXPECT_TRUE( KeysHandled( picker ) ) << "the keys were never handled";
	EXPECT_FALSE( picker() );
	EXPECT_EQ( MapFiles( program.Root() / "data" ), maps ) << "a map file was written";
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

// Text in a grid cell's editor: the dark pixels of its glyphs (and of the caret, a line of
// fewer than kCaretPixels), and whether any of it shows selected.
constexpr int kCaretPixels = 30;

int CellTextPixels( const Picture &cell ) {
	int dark = 0;
	for ( int y = 0; y < cell.height; ++y ) {
		for ( int x = 0; x < cell.width; ++x ) {
			const uint8_t *p = cell.At( x, y );
			dark += p[0] < 100 && p[1] < 100 && p[2] < 100 ? 1 : 0;
		}
	}
	return dark;
}

bool ShowsSelectedText( const Picture &cell ) {
	return CentreOf( cell, []( const uint8_t *p ) { return Is( p, kSelectionBlue ); } ).first >= 0.0;
}

// While the grid's Position editor has the focus, Ctrl+A, C, X and V edit its text (the copied
// or cut text comes back by Ctrl+V); a position then typed and committed by Return is one step
// for the page's Undo and Redo: Ctrl+Z right after Return, the cell's editor still open, takes
// the crate back and the change mark off the map's tab, and Ctrl+Y moves it again and marks the
// tab. None of the keys opens Save As or writes a map.
TEST_F( EditorEndToEnd, ReturnedPositionUndoesAndRedoesAndTheCellKeepsItsTextKeys ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	ASSERT_NO_FATAL_FAILURE( SelectCrate( Crate() ) );
	const std::vector<std::filesystem::path> maps = MapFiles( program.Root() / "data" );
	const auto mapTab = [&] { return program.Grab( Inside( kMapTab, kMapTabSize ) ); };
	const Picture saved = mapTab();
	const auto cell = [&] { return program.Grab( Inside( { kPositionValue.x - 50, kPositionValue.y - 8 }, { 100, 16 } ) ); };
	// Cut or deleted, nothing but the caret is left; pasted, the text shows again (the toolkit
	// pastes once the clipboard has answered, which may come after the next key).
	const auto emptied = [&] { return !ShowsSelectedText( cell() ) && CellTextPixels( cell() ) < kCaretPixels; };
	const auto refilled = [&] { return CellTextPixels( cell() ) > 2 * kCaretPixels; };

	ASSERT_NO_FATAL_FAILURE( OpenPositionEditor() );
	const std::pair<double, double> before = Crate();
	ASSERT_GE( before.first, 0.0 );
	program.Key( "ctrl+a" );
	program.Key( "ctrl+c" );
	program.Key( "Delete" );
	EXPECT_TRUE( program.WaitFor( emptied, kReactLimit ) ) << "Ctrl+A and Delete left text: " << CellTextPixels( cell() ) << " dark pixels";
	program.Key( "ctrl+v" );
	EXPECT_TRUE( program.WaitFor( refilled, kReactLimit ) ) << "Ctrl+V did not paste the copied text";
	program.Key( "ctrl+a" );
	EXPECT_TRUE( program.WaitFor( [&] { return ShowsSelectedText( cell() ); }, kReactLimit ) ) << "Ctrl+A selected no text";
	program.Key( "ctrl+x" );
	EXPECT_TRUE( program.WaitFor( emptied, kReactLimit ) ) << "Ctrl+X left text: " << CellTextPixels( cell() ) << " dark pixels";
	program.Key( "ctrl+v" );
	EXPECT_TRUE( program.WaitFor( refilled, kReactLimit ) ) << "Ctrl+V did not paste the cut text";
	EXPECT_FALSE( program.HasWindow( "Save map file." ) ) << "a key opened Save As";

	program.Key( "ctrl+a" );
	Type( "-500; 0; 50" );
	program.Key( "Return" );
	std::pair<double, double> seen{ -1.0, -1.0 };
	ASSERT_TRUE( WaitForCrateAt( [&]( double x ) { return x < before.first - 40.0; }, seen ) )
		<< "the crate did not move: centre " << seen.first << " from " << before.first;
	const std::pair<double, double> moved = RestingCrate();
	EXPECT_TRUE( program.WaitFor( [&] { return mapTab().rgb != saved.rgb; }, kReactLimit ) ) << "the map's tab shows no change";

	program.Key( "ctrl+z" );
	EXPECT_TRUE( WaitForCrateAt( [&]( double x ) { return std::fabs( x - before.first ) < 8.0; }, seen ) )
		<< "Ctrl+Z after Return did not take the crate back: centre " << seen.first << " from " << before.first;
	EXPECT_TRUE( program.WaitFor( [&] { return mapTab().rgb == saved.rgb; }, kReactLimit ) ) << "the tab still shows a change";
	program.Key( "ctrl+y" );
	EXPECT_TRUE( WaitForCrateAt( [&]( double x ) { return std::fabs( x - moved.first ) < 8.0; }, seen ) )
		<< "Ctrl+Y did not move the crate again: centre " << seen.first << " from " << moved.first;
	EXPECT_TRUE( program.WaitFor( [&] { return mapTab().rgb != saved.rgb; }, kReactLimit ) ) << "the tab shows no change again";

	// A stray save is written by the time the keys after it have been handled.
	EXPECT_TRUE( KeysHandled( [&] { return program.HasWindow( "Save map file." ); } ) ) << "the keys were never handled";
	EXPECT_FALSE( program.HasWindow( "Save map file." ) ) << "a key opened Save As";
	EXPECT_EQ( MapFiles( program.Root() / "data" ), maps ) << "a map file was written";
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

// Escape ends the free-look camera as Ctrl+Space does; the notebook's tabs answer again.
// The pointer moves as a hand moves it: while the tool holds the pointer it puts it back on its
// home point after every move, and a jump sent before that warp has arrived would be undone by
// it, so each move waits until the tool has answered the one before.
TEST_F( EditorEndToEnd, EscapeLeavesFreeLookAndATabClickSwitchesThePage ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	FreeLook look;
	ASSERT_NO_FATAL_FAILURE( StartFreeLook( look ) );
	const Area &view = look.view;
	const Area &tool = look.tool;
	const Picture &unpressed = look.unpressed;
	const Picture &still = look.still;
	const int homeX = look.homeX, homeY = look.homeY;
	// A hand's moves turn the camera, and the tool puts the pointer home again after each: a
	// move at a time, each once the one before is home, until the view has changed.
	for ( int step = 0; step < 8 && program.Grab( view ).rgb == still.rgb; ++step ) {
		program.MovePointer( homeX + 20, homeY );
		ASSERT_TRUE( program.WaitFor(
			[&] {
			int x = 0, y = 0;
			return program.PointerPosition( x, y ) && x == homeX && y == homeY;
			},
			kReactLimit ) )
			<< "the free look did not put the pointer home after a move";
	}
	ASSERT_TRUE( program.WaitFor( [&] { return program.Grab( view ).rgb != still.rgb; }, kViewLimit ) )
		<< "the view did not turn with the pointer";
	// Escape ends the tool: its button shows unpressed and the pointer is let go.
	program.Key( "Escape" );
	ASSERT_TRUE( program.WaitFor( [&] { return program.Grab( tool ).rgb == unpressed.rgb && !program.IsPointerGrabbed(); }, kReactLimit ) )
		<< "Escape did not end the free look";
	// The pointer goes where the hand takes it, and a click on the Material tab shows the
	// material page, whose preview fills the place of the map view with its own blue.
	const Area tab = Inside( kMaterialTab, { 1, 1 } );
	ASSERT_TRUE( program.GlideAndClick( tab.x, tab.y ) ) << "the pointer is still held";
	EXPECT_TRUE( program.WaitFor(
		[&] {
		Picture pixel;
		const uint8_t *p = PixelAt( kPreviewSample, pixel );
		return p[0] == 98 && p[1] == 118 && p[2] == 217;
		},
		kReactLimit ) )
		<< "the tab click did not switch the page";
}

// The free look started while another program holds the pointer: the view's grab is refused
// then, and the free look takes the pointer as soon as the other program lets it go, as it would
// have at once. Ctrl+Space starts it, since a click would reach the other program.
TEST_F( EditorEndToEnd, FreeLookTakesThePointerOnceAnotherProgramLetsItGo ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	// A click into the view gives it the keyboard, as a user's would; the view holds the pointer
	// until it has handled the button's release.
	ClickAt( { kMapView.x + kMapViewSize.x / 2, kMapView.y + 20 } );
	ASSERT_TRUE( program.WaitFor( [&] { return program.HoldPointer(); }, kReactLimit ) ) << "the harness could not take the pointer";
	FreeLook look;
	ASSERT_NO_FATAL_FAILURE( PinFreeLook( look, [&] { program.Key( "ctrl+space" ); } ) );
	// the warp home follows the refused grab
	program.LetGoOfPointer();
	EXPECT_TRUE( program.WaitFor( [&] { return program.IsPointerGrabbed(); }, kReactLimit ) )
		<< "the free look does not hold the pointer once it is free";
	// and holds it: a move comes back home
	program.MovePointer( look.homeX + 20, look.homeY );
	EXPECT_TRUE( program.WaitFor(
		[&] {
		int x = 0, y = 0;
		return program.PointerPosition( x, y ) && x == look.homeX && y == look.homeY;
		},
		kReactLimit ) )
		<< "the free look did not put the pointer home after a move";
	EXPECT_TRUE( program.IsPointerGrabbed() );
}

// Closing the editor while the free look holds the pointer ends the program cleanly: the view
// lets go of the pointer before its windows go, and the toolkit reports nothing.
TEST_F( EditorEndToEnd, ClosingDuringFreeLookLeavesNoToolkitAssertion ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	FreeLook look;
	ASSERT_NO_FATAL_FAILURE( StartFreeLook( look ) );
	program.Key( "alt+F4" );
	ASSERT_NO_FATAL_FAILURE( ExpectCleanEnd( program, kReactLimit ) );
	std::vector<std::string> toolkit;
	for ( const LogRecord &record : program.Log() ) {
		if ( record.text.find( "Toolkit assertion" ) != std::string::npos ) {
			toolkit.push_back( record.text );
		}
	}
	EXPECT_TRUE( toolkit.empty() ) << testing::PrintToString( toolkit );
	EXPECT_EQ( program.Output().find( "mouse capture" ), std::string::npos ) << program.Output();
}

// The free look flies 700 units a second, and a unit of the default map is a centimetre: a
// second and a half of W takes the camera about ten metres towards the bodies, and the crate is
// still in view, nearer than before.
TEST_F( EditorEndToEnd, FreeLookFlightKeepsTheCrateInView ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	const auto crateSize = []( const Picture &picture ) {
		size_t count = 0;
		for ( int y = 0; y < picture.height; ++y ) {
			for ( int x = 0; x < picture.width; ++x ) {
				count += IsCrateFront( picture.At( x, y ) ) ? 1 : 0;
			}
		}
		return count;
	};
	FreeLook look;
	ASSERT_NO_FATAL_FAILURE( StartFreeLook( look ) );
	const Area &tool = look.tool;
	const Picture &unpressed = look.unpressed;
	const size_t startCrate = crateSize( look.still );
	ASSERT_GT( startCrate, 20u ) << "no crate in the start view";

	const KeyCode w = XKeysymToKeycode( program.X(), XK_w );
	ASSERT_NE( w, 0 );
	XTestFakeKeyEvent( program.X(), w, True, CurrentTime );
	XSync( program.X(), False );
	const auto until = std::chrono::steady_clock::now() + 1500ms;
	program.WaitFor( [&] { return std::chrono::steady_clock::now() >= until; }, 10s );
	XTestFakeKeyEvent( program.X(), w, False, CurrentTime );
	XSync( program.X(), False );

	program.Key( "Escape" );
	ASSERT_TRUE( program.WaitFor( [&] { return program.Grab( tool ).rgb == unpressed.rgb && !program.IsPointerGrabbed(); }, kReactLimit ) )
		<< "Escape did not end the free look";
	// the view draws the flight's end a frame or two later
	size_t flownCrate = 0;
	EXPECT_TRUE( program.WaitFor(
		[&] {
		flownCrate = crateSize( program.Grab( MapView() ) );
		return flownCrate > startCrate * 3 / 2;
		},
		kViewLimit ) )
		<< "the crate left the view or did not come nearer: " << flownCrate << " pixels from " << startCrate;
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

// The arrows turn the free look a quarter turn a second, for as long as they are held. Four
// holds of Left of a second each, timed by the X server, turn the view a whole turn: each of
// the first three leaves the crate out of the view, and after the fourth it stands where it
// stood. A resting editor draws only on its timer's wake-ups, and the holds begin at moments
// that bear no relation to its frames.
TEST_F( EditorEndToEnd, FourOneSecondHoldsOfLeftTurnTheFreeLookAWholeTurn ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	FreeLook look;
	ASSERT_NO_FATAL_FAILURE( StartFreeLook( look ) );
	const std::pair<double, double> start = RestingCrate();
	ASSERT_GE( start.first, 0.0 ) << "no crate in the free look's view";
	const Picture startView = program.Grab( look.view );

	Picture afterFirst;
	std::vector<Milliseconds> held;
	// The frames the view draws while the keys are held, for the record: the server reports a
	// drawing once until the report is taken back, so a watcher takes them as they come.
	std::atomic<bool> holding = false, watching = true;
	std::atomic<int> framesHeld = 0;
	std::thread watcher( [&] {
		FrameCounter frames( program.DisplayName(), look.view.x + look.view.width / 2, look.view.y + look.view.height / 2 );
		int seen = frames.Count();
		while ( watching ) {
			const int now = frames.Count();
			framesHeld += holding ? now - seen : 0;
			seen = now;
			std::this_thread::sleep_for( 5ms );
		}
	} );
	// the pause before each hold: the hand's moment, not a wait for the editor
	for ( const Milliseconds pause : { 130ms, 370ms, 610ms, 250ms } ) {
		SCOPED_TRACE( held.size() );
		std::this_thread::sleep_for( pause );
		holding = true;
		held.push_back( program.HoldKeysByServer( "Left", 1000ms ) );
		holding = false;
		if ( held.size() < 4 ) {
			EXPECT_TRUE( program.WaitFor( [&] { return Crate().first < 0.0; }, kViewLimit ) )
				<< "a second of Left, a quarter turn, left the crate in view";
		}
		if ( held.size() == 1 ) {
			afterFirst = program.Grab( look.view );
		}
	}
	watching = false;
	watcher.join();
	const std::pair<double, double> back = RestingCrate();
	std::printf( "the crate came back at %.1f,%.1f; it stood at %.1f,%.1f in a view %d wide (keys down %lld, %lld, %lld, %lld ms; "
				 "%d frames drawn while they were held)\n",
		back.first, back.second, start.first, start.second, look.view.width, static_cast<long long>( held[0].count() ),
		static_cast<long long>( held[1].count() ), static_cast<long long>( held[2].count() ), static_cast<long long>( held[3].count() ),
		framesHeld.load() );
	EXPECT_GE( back.first, 0.0 ) << "the crate did not come back into the view";
	// The editor times each press and release by the key event's own time, so a hold counts as
	// long as the key was held however late the editor handled the events, after whatever frame
	// it was drawing. What is left is how much longer than a second the keys really were down:
	// the X server lets a key go when a busy machine gives it the time, some milliseconds late.
	// A tenth of the view's width bounds that even with every core busy and the editor drawing
	// a few frames a second.
	EXPECT_LT( std::fabs( back.first - start.first ), look.view.width / 10.0 );
	EXPECT_LT( std::fabs( back.second - start.second ), look.view.height / 8.0 );
	if ( HasFailure() ) {
		ProgramHarness::SavePicture( startView, ProgramHarness::ShotFile( ".start.png" ) );
		ProgramHarness::SavePicture( afterFirst, ProgramHarness::ShotFile( ".first.png" ) );
		ProgramHarness::SavePicture( program.Grab( look.view ), ProgramHarness::ShotFile( ".back.png" ) );
	}
}

// The debug screen's lines: one-pixel grey (0.2) lines between its three by three tiles.
bool IsTileLine( const uint8_t *p ) {
	return p[0] == 51 && p[1] == 51 && p[2] == 51;
}

// The places (columns, or rows when `rows`) that are tile lines from end to end.
std::vector<int> TileLines( const Picture &picture, bool rows ) {
	std::vector<int> lines;
	const int across = rows ? picture.height : picture.width;
	const int along = rows ? picture.width : picture.height;
	for ( int i = 0; i < across; ++i ) {
		bool line = true;
		for ( int j = 0; j < along && line; ++j ) {
			line = IsTileLine( rows ? picture.At( j, i ) : picture.At( i, j ) );
		}
		if ( line ) {
			lines.push_back( i );
		}
	}
	return lines;
}

// F12 in the map view shows the debug screen: the view parted into three by three labelled
// tiles of what the frame is built from. The default map's camera draws forward without SSAO,
// its sun casting shadows: the scene tile holds the crate, the depth tile is a grey gradient
// lighter towards the viewer, the normals rebuilt from the depth give the ground facing up the
// normals' green-blue, the shadow map shows the sun's view, and the G-buffer, SSAO and light
// tiles are black. F12 again brings the scene back.
TEST_F( EditorEndToEnd, F12ShowsTheDebugScreenAndF12AgainTheScene ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	const Area view = MapView();
	// a middle click (a pan that goes nowhere) gives the view the keyboard and selects nothing
	ASSERT_TRUE( program.GlideAndClick( view.x + view.width / 2, view.y + view.height / 2, 2 ) );
	// at rest over frames drawn: on a busy machine two looks in a row can fall between frames
	const Picture scene = program.StillPicture(
		view, []( const Picture &shown ) { return shown; }, kStillFrames, kRestSpan, kViewLimit );
	ASSERT_FALSE( scene.IsEmpty() ) << "the view did not hold still";
	ASSERT_TRUE( TileLines( scene, false ).empty() );

	program.Key( "F12" );
	Picture tiles;
	std::vector<int> columns, rows;
	const bool tiled = program.WaitFor(
		[&] {
		tiles = program.Grab( view );
		columns = TileLines( tiles, false );
		rows = TileLines( tiles, true );
		return columns.size() == 4 && rows.size() == 4;
		},
		kViewLimit );
	ASSERT_TRUE( tiled ) << "no tiles: lines at " << testing::PrintToString( columns ) << " and " << testing::PrintToString( rows )
						 << ", the view in "
						 << ( ProgramHarness::SavePicture( tiles, ProgramHarness::ShotFile( ".view.png" ) ) ? "" : "no " ) << "picture";
	// two lines of one pixel each at a third and two thirds of the view's width and height
	for ( const auto &[lines, size] : { std::pair{ columns, view.width }, std::pair{ rows, view.height } } ) {
		EXPECT_EQ( lines[1], lines[0] + 1 );
		EXPECT_EQ( lines[3], lines[2] + 1 );
		EXPECT_NEAR( lines[1], size / 3, 1 );
		EXPECT_NEAR( lines[3], 2 * size / 3, 1 );
	}
	// tile (column, row) without its lines, and its part below the label
	const auto tile = [&]( int column, int row ) {
		const int x0 = column == 0 ? 0 : columns[2 * column - 1] + 1, y0 = row == 0 ? 0 : rows[2 * row - 1] + 1;
		const int x1 = column == 2 ? tiles.width : columns[2 * column], y1 = row == 2 ? tiles.height : rows[2 * row];
		return tiles.Crop( x0, y0, x1 - x0, y1 - y0 );
	};
	const auto below = []( const Picture &t ) { return t.Crop( 0, 40, t.width, t.height - 40 ); };
	const auto share = []( const Picture &t, const std::function<bool( const uint8_t * )> &test ) {
		int count = 0;
		for ( int y = 0; y < t.height; ++y ) {
			for ( int x = 0; x < t.width; ++x ) {
				count += test( t.At( x, y ) ) ? 1 : 0;
			}
		}
		return double( count ) / double( std::max( 1, t.width * t.height ) );
	};
	const auto white = []( const uint8_t *p ) { return p[0] == 255 && p[1] == 255 && p[2] == 255; };
	const auto black = []( const uint8_t *p ) { return p[0] < 4 && p[1] < 4 && p[2] < 4; };
	// every tile has its label: white glyphs in its top left corner
	for ( int index = 0; index < 9; ++index ) {
		const Picture t = tile( index % 3, index / 3 );
		EXPECT_GT( share( t.Crop( 0, 0, std::min( t.width, 120 ), 30 ), white ), 0.03 ) << "no label on tile " << index;
	}
	// the scene, a third of its size, with the crate
	const Picture sceneTile = tile( 0, 0 );
	EXPECT_GE( CentreOf( below( sceneTile ), IsCrateFront, 5 ).first, 0.0 ) << "no crate in the scene tile";
	// the depth: grey, the lower part (nearer the eye) lighter than the upper
	const Picture depth = below( tile( 1, 0 ) );
	EXPECT_GT( share( depth, []( const uint8_t *p ) { return p[0] == p[1] && p[1] == p[2]; } ), 0.99 );
	const auto light = [&]( const Picture &part ) { return share( part, []( const uint8_t *p ) { return p[0] > 128; } ); };
	const double upper = light( depth.Crop( 0, 0, depth.width, depth.height / 3 ) );
	const double lower = light( depth.Crop( 0, 2 * depth.height / 3, depth.width, depth.height / 3 ) );
	EXPECT_GT( lower, upper + 0.3 ) << "light (near) pixels: " << upper << " at the top, " << lower << " at the bottom";
	// the normals: the ground faces up, towards an eye that looks down on it
	EXPECT_GT(
		share( below( tile( 2, 0 ) ), []( const uint8_t *p ) { return p[0] >= 100 && p[0] <= 156 && p[1] >= 170 && p[2] >= 130; } ), 0.5 );
	// the shadow map: the sun's view of the ground and the bodies, no empty tile
	const Picture shadow = below( tile( 2, 2 ) );
	EXPECT_LT( share( shadow, black ), 0.5 );
	EXPECT_GT( shadow.Spread(), 5.0 );
	// the stages a forward frame without SSAO does not draw
	for ( const auto &[column, row] : { std::pair{ 0, 1 }, std::pair{ 1, 1 }, std::pair{ 2, 1 }, std::pair{ 0, 2 }, std::pair{ 1, 2 } } ) {
		EXPECT_GT( share( below( tile( column, row ) ), black ), 0.99 ) << "tile " << column << "," << row << " is not empty";
	}

	program.Key( "F12" );
	Picture back;
	EXPECT_TRUE( program.WaitFor(
		[&] {
		back = program.Grab( view );
		return TileLines( back, false ).empty() && Difference( back, scene ) < 2.0;
		},
		kViewLimit ) )
		<< "the scene did not come back: differs by " << Difference( back, scene );
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

// The debug screen is the view's, not the map's: the default map saved (Ctrl+S) while F12 shows
// the debug screen, and the editor closed, the client on that map draws the scene, not the tiles.
TEST_F( EditorEndToEnd, AMapSavedWithTheDebugScreenOnPlaysWithoutIt ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	const Area view = MapView();
	// a middle click (a pan that goes nowhere) gives the view the keyboard and selects nothing
	ASSERT_TRUE( program.GlideAndClick( view.x + view.width / 2, view.y + view.height / 2, 2 ) );
	program.Key( "F12" );
	Picture tiles;
	ASSERT_TRUE( program.WaitFor(
		[&] {
		tiles = program.Grab( view );
		return TileLines( tiles, false ).size() == 4 && TileLines( tiles, true ).size() == 4;
		},
		kViewLimit ) )
		<< "no debug screen, the view in " << ( ProgramHarness::SavePicture( tiles, ProgramHarness::ShotFile( ".view.png" ) ) ? "" : "no " )
		<< "picture";
	// the save puts a new file in the place of the one the harness linked there
	const std::filesystem::path mapFile = program.Root() / "data" / "Maps" / "Default.vmap";
	const std::filesystem::file_time_type staged = std::filesystem::last_write_time( mapFile );
	program.Key( "ctrl+s" );
	ASSERT_TRUE( program.WaitFor(
		[&] {
		std::error_code error;
		return std::filesystem::last_write_time( mapFile, error ) != staged && !error;
		},
		kReactLimit ) )
		<< "Ctrl+S wrote no map";
	program.Key( "alt+F4" );
	ASSERT_NO_FATAL_FAILURE( ExpectCleanEnd( program, kStartLimit ) );
	EXPECT_TRUE( UnexpectedErrors( program ).empty() ) << testing::PrintToString( UnexpectedErrors( program ) );

	const unsigned long client = program.StartDrawnClient( kStartLimit );
	ASSERT_NE( client, 0ul );
	ASSERT_GT( WaitForSteadyGeometry( program, client, 1s, kStartLimit ).width, 0 ) << "the window manager never settled the client";
	// the default map's start view has the sky (the clear colour, blue) along the top of the
	// scene; the debug screen has its depth tile there
	const auto sky = []( const Picture &scene ) {
		const uint8_t *top = scene.At( scene.width / 2, 0 );
		return top[2] > top[0] + 60 && top[2] > top[1] + 60;
	};
	const auto tiled = []( const Picture &scene ) { return !TileLines( scene, false ).empty() || !TileLines( scene, true ).empty(); };
	Picture scene;
	EXPECT_TRUE( program.WaitForPicture(
		client,
		[&]( const Picture &view ) {
		scene = ProgramHarness::Scene( view );
		return scene.Spread() > 12.0 && ( sky( scene ) || tiled( scene ) );
		},
		kStartLimit ) );
	EXPECT_TRUE( !tiled( scene ) && sky( scene ) )
		<< "the client shows " << ( tiled( scene ) ? "the debug screen" : "no start view" ) << ", in "
		<< ( ProgramHarness::SavePicture( scene, ProgramHarness::ShotFile( ".client.png" ) ) ? "" : "no " ) << "picture";
}

// A material of Default.mtp shows on the teapot.
TEST_F( EditorEndToEnd, MaterialOfTheDefaultPackShowsOnTheTeapot ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_NO_FATAL_FAILURE( OpenRedOfTheDefaultPack() );
}

// A new script, typed, saved and run, prints into the log.
TEST_F( EditorEndToEnd, NewScriptRunsAndPrintsToTheLog ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_TRUE( ShowPage( kScriptTab ) );
	// The drop-down "Edit" menu, then its "New Script" once the menu shows. The menu takes a
	// click on an item the pointer has entered, once it marks the item; a move that came before
	// the menu was on the screen entered nothing, so the pointer keeps moving within the item, as
	// a user's hand does.
	const Area item = Inside( { 40, 64 }, { 90, 16 } );
	const Picture closed = program.Grab( item );
	const auto marked = [&] {
		return CentreOf( program.Grab( item ), []( const uint8_t *p ) { return Is( p, kSelectionBlue ); } ).first >= 0.0;
	};
	ASSERT_TRUE( ClickAndWait( { 45, 46 }, [&] { return program.Grab( item ).rgb != closed.rgb; } ) ) << "no Edit menu";
	const Area newScript = Inside( { 79, 72 }, { 1, 1 } );
	int nudge = 0;
	ASSERT_TRUE( program.WaitFor(
		[&] {
		program.MovePointer( newScript.x + ( nudge++ % 2 ) * 4, newScript.y );
		return marked();
		},
		kReactLimit ) )
		<< "the menu does not mark New Script";
	ClickAt( { 79, 72 } );
	ASSERT_NE( program.WaitForWindow( "Create new script file.", kReactLimit ), 0ul ) << "New Script opened no picker";
	program.Key( "Return" );
	const std::filesystem::path file = program.Root() / "data" / "Default.scr";
	ASSERT_TRUE( program.WaitForFile( file, kReactLimit ) );
	// The text pane takes the keys once a click has given it the focus: its text shows.
	const Area text = Inside( { 10, 90 }, { 700, 400 } );
	const Picture empty = program.Grab( text );
	ClickAt( { 400, 300 } );
	program.Key( "space" );
	ASSERT_TRUE( program.WaitFor( [&] { return program.Grab( text ).rgb != empty.rgb; }, kReactLimit ) )
		<< "the script's text pane takes no keys";
	Type( "print(\"velmor script ran\");" );
	// Run runs the saved script: it goes once the file holds the typed line (the engine stores
	// its text as UTF-16).
	const auto saved = [&] {
		std::ifstream in( file, std::ios::binary );
		const std::string bytes( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
		std::string wide;
		for ( const char c : std::string( "velmor script ran" ) ) {
			wide += c;
			wide += '\0';
		}
		return bytes.find( wide ) != std::string::npos || bytes.find( "velmor script ran" ) != std::string::npos;
	};
	program.Key( "ctrl+s" );
	ASSERT_TRUE( program.WaitFor( saved, kReactLimit ) ) << "Ctrl+S did not save the script";
	// Every record also goes to the program's standard output as it is written, where the log
	// file may keep it until the program ends.
	ClickAt( { 125, 78 } ); // Run
	EXPECT_TRUE( program.WaitForOutput( "velmor script ran", kReactLimit ) ) << "no output of the script; the program's output:\n"
																			 << program.Output();
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

// A texture folder chosen in the tree shows its images.
TEST_F( EditorEndToEnd, ATextureFolderShowsItsImages ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_TRUE( ShowPage( kTextureTab ) );
	// A click on the expander is made once the tree has finished filling.
	ASSERT_TRUE( WaitForSteady( kResourceTree, kResourceTreeSize ) ) << "the texture tree did not settle";
	ASSERT_TRUE( program.Grab( Inside( { 1080, 125 }, { 60, 16 } ) ).Spread() > 10.0 ) << "no CEGUI folder";
	ASSERT_TRUE( OpenInTree( { 1042, 133 }, Inside( { 1080, 150 }, { 120, 16 } ) ) ) << "CEGUI did not open";
	ClickAt( { 1119, 160 } ); // its "imagesets" folder
	const Area page = Inside( { 10, 50 }, { 280, 250 } );
	EXPECT_TRUE( program.WaitFor( [&] { return program.Grab( page ).Spread() > 20.0; }, kViewLimit ) ) << "no thumbnail shows";
}

// A TGA that stores its top row first, and says so in its header as ImageMagick writes it, shows
// the right way up among a folder's thumbnails: red above blue, as ImageMagick itself reads it.
TEST_F( EditorEndToEnd, ATopRowFirstTgaShowsUpright ) {
	// "0" sorts it first among the folder's images: its thumbnail fills the page's top left.
	const std::filesystem::path file = program.Root() / "data" / "CEGUI" / "imagesets" / "0upright.tga";
	std::string output;
	ASSERT_EQ( VGE::Test::RunCommand( "convert -size 64x32 xc:red -size 64x32 xc:blue -append -orient TopLeft -depth 8 -type TrueColor "
									  "'TGA:" +
										  file.string() + "' 2>&1",
				   output ),
		0 )
		<< output;
	ASSERT_EQ( VGE::Test::RunCommand( "identify -format '%[orientation]' '" + file.string() + "'", output ), 0 );
	ASSERT_EQ( output, "TopLeft" ) << "ImageMagick wrote no top-row-first file";
	ASSERT_EQ(
		VGE::Test::RunCommand( "convert '" + file.string() + "' -auto-orient -crop 1x1+0+0 -depth 8 rgb:- | od -An -tu1", output ), 0 );
	std::istringstream topLeft( output );
	int r = -1, g = -1, b = -1;
	topLeft >> r >> g >> b;
	ASSERT_TRUE( r == 255 && g == 0 && b == 0 ) << "ImageMagick reads no red top row: " << output;

	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_TRUE( ShowPage( kTextureTab ) );
	ASSERT_TRUE( WaitForSteady( kResourceTree, kResourceTreeSize ) ) << "the texture tree did not settle";
	ASSERT_TRUE( OpenInTree( { 1042, 133 }, Inside( { 1080, 150 }, { 120, 16 } ) ) ) << "CEGUI did not open";
	ClickAt( { 1119, 160 } ); // its "imagesets" folder
	const Area page = Inside( { 10, 50 }, { 280, 250 } );
	std::pair<double, double> red{ -1.0, -1.0 }, blue{ -1.0, -1.0 };
	const bool shown = program.WaitFor(
		[&] {
		const Picture now = program.Grab( page );
		red = CentreOf(
			now, []( const uint8_t *p ) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }, 2000 );
		blue = CentreOf(
			now, []( const uint8_t *p ) { return p[2] > 200 && p[0] < 60 && p[1] < 60; }, 2000 );
		return red.first >= 0.0 && blue.first >= 0.0;
		},
		kViewLimit );
	if ( !shown ) {
		ProgramHarness::SavePicture( program.Grab( page ), ProgramHarness::ShotFile( ".page.png" ) );
	}
	ASSERT_TRUE( shown ) << "no thumbnail of red and blue halves";
	EXPECT_LT( red.second + 40.0, blue.second ) << "red at " << red.second << ", blue at " << blue.second << ": upside down";
}

// With no map open, Ctrl+O after a click on the page's tab opens the Open picker, and a path
// typed into its path box opens on Return.
TEST_F( EditorEndToEnd, CtrlOAfterATabClickOpensAMapTypedInThePicker ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_TRUE( ShowPage( kMaterialTab ) );
	ASSERT_TRUE( ShowPage( kEditorTab ) );
	ASSERT_NE( TypePathIntoOpenPicker( program.Root() / "data" / "Maps" / "Default.vmap" ), 0ul ) << "Ctrl+O opened no picker";
	EXPECT_TRUE( ReturnClosesPicker( "Open map file." ) ) << "Return did not close the picker";
	EXPECT_GE( WaitForScene().first, 0.0 ) << "the map did not open";
}

// The page opens on the teapot in its own material, before any material is chosen.
TEST_F( EditorEndToEnd, MaterialPageOpensOnTheTeapot ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_TRUE( ShowPage( kMaterialTab ) );
	// The teapot's own material is grey, in the drawn view's blue backdrop (the view is a flat
	// light grey until it first draws).
	EXPECT_TRUE( program.WaitFor(
		[&] {
		const Picture shown = program.Grab( Preview() );
		const bool backdrop = CentreOf(
								  shown, []( const uint8_t *p ) { return p[2] > p[0] + 60; }, 20000 )
								  .first >= 0.0;
		const bool grey =
			CentreOf(
				shown, []( const uint8_t *p ) { return p[0] > 60 && std::abs( p[0] - p[2] ) < 12 && std::abs( p[0] - p[1] ) < 12; }, 20000 )
				.first >= 0.0;
		return backdrop && grey;
		},
		kViewLimit ) )
		<< "no teapot before a material is chosen";
}

// With the default map open, which opens Default.mtp for its objects before the material tree
// lists it, the pack still opens in the tree and shows its materials.
TEST_F( EditorEndToEnd, WithTheDefaultMapOpenItsMaterialPackOpensInTheTree ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	// The map is drawn first: seen on a loaded machine, a page chosen while the map was still
	// loading gave way to the Editor page again.
	ASSERT_GE( WaitForScene().first, 0.0 );
	ASSERT_TRUE( ShowPage( kMaterialTab ) );
	ASSERT_TRUE( WaitForSteady( kResourceTree, kResourceTreeSize ) ) << "the material tree did not settle";
	ASSERT_TRUE( OpenInTree( { 1042, 92 }, Inside( { 1080, 110 }, { 120, 16 } ) ) ) << "Maps did not open";
	EXPECT_TRUE( OpenInTree( { 1057, 118 }, Inside( { 1110, 162 }, { 60, 16 } ) ) ) << "Default.mtp did not open";
}

// A diffuse colour typed into the material grid and committed by Return recolours the teapot.
TEST_F( EditorEndToEnd, DiffuseColourTypedInTheMaterialGridRecoloursTheTeapot ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_NO_FATAL_FAILURE( OpenRedOfTheDefaultPack() );
	ASSERT_NO_FATAL_FAILURE( OpenDiffuseColourEditor() );
	program.Key( "ctrl+a" );
	Type( "0; 0; 1; 1" );
	program.Key( "Return" );
	EXPECT_TRUE( program.WaitFor(
		[&] {
		const Picture shown = program.Grab( Preview() );
		return CentreOf( shown, IsDeepBlue, 500 ).first >= 0.0 && CentreOf( shown, IsRed, 20 ).first < 0.0;
		},
		kViewLimit ) )
		<< "the teapot did not turn blue";
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

// A shader of the helper pack opens in a tab on the Shader page, and Verify shows the
// compiler's verdict in a message box titled with the program's name (the toolkit would leave
// the caption "Message" off the title bar on this platform). The check leaves no error in the log.
TEST_F( EditorEndToEnd, AHelperShaderOpensAndVerifyShowsItsMessage ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_TRUE( ShowPage( kShaderTab ) );
	ASSERT_TRUE( WaitForSteady( kResourceTree, kResourceTreeSize ) ) << "the shader tree did not settle";
	// Helpers, then Helpers.shp, then a double click on its first shader.
	ASSERT_TRUE( OpenInTree( { 1042, 128 }, Inside( { 1080, 146 }, { 120, 16 } ) ) ) << "Helpers did not open";
	ASSERT_TRUE( OpenInTree( { 1057, 154 }, Inside( { 1110, 172 }, { 120, 16 } ) ) ) << "Helpers.shp did not open";
	const Area tabs = Inside( { 10, 76 }, { 400, 20 } );
	const Picture noTab = program.Grab( tabs );
	const Area row = Inside( { 1141, 180 }, { 1, 1 } );
	program.Click( row.x, row.y );
	program.Click( row.x, row.y );
	ASSERT_TRUE( program.WaitFor( [&] { return program.Grab( tabs ).rgb != noTab.rgb; }, kReactLimit ) ) << "the shader's tab did not open";
	ClickAt( kVerifyTool );
	const unsigned long box = program.WaitForWindow( kProgramTitle, kReactLimit );
	ASSERT_NE( box, 0ul ) << "Verify showed no message box";
	EXPECT_TRUE( program.WaitForPicture(
		box, []( const Picture &shown ) { return shown.Spread() > 10.0; }, kReactLimit ) )
		<< "the box shows no text";
	program.Activate( box );
	program.Key( "Return" );
	EXPECT_TRUE( program.WaitFor( [&] { return !program.HasWindow( kProgramTitle ); }, kReactLimit ) ) << "Return did not close the box";
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

class EditorSaveRefusals : public EditorEndToEnd {};

// Ctrl+S on a map whose file is read-only (the program runs as root here, which the kernel lets
// write anything): the save's failure box, and the file keeps its bytes and mode.
TEST_F( EditorSaveRefusals, CtrlSOverAReadOnlyMapShowsTheFailureAndKeepsTheFile ) {
	const std::filesystem::path file = program.Root() / "data" / "Maps" / "Default.vmap";
	std::filesystem::permissions( file, std::filesystem::perms( 0444 ) );
	const FileAsItIs before = Look( file );
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	ClickAt( { kMapView.x + 20, kMapView.y + 20 } ); // the view's sky: the page's keys
	ASSERT_NO_FATAL_FAILURE( SaveAndAnswerTheBox( ".box.png" ) );
	EXPECT_EQ( Look( file ), before ) << "the read-only map changed";
	std::cout << "the map before and after the save: " << before << "\n";
	EXPECT_FALSE( std::filesystem::exists( file.string() + ".tmp" ) );
	ExpectOnlyErrorsAbout( "Failed to save map /data/Maps/Default.vmap: Permission denied.", "map" );
}

// The pack file is read-only, so the pack opens read-only, also for root.
TEST_F( EditorSaveRefusals, CtrlSIntoAReadOnlyPackShowsTheFailureAndKeepsTheFile ) {
	const std::filesystem::path file = program.Root() / "data" / "Maps" / "Default.mtp";
	std::filesystem::permissions( file, std::filesystem::perms( 0444 ) );
	SaveIntoTheDefaultPack( [] {}, "Failed to save material Red: the pack /data/Maps/Default.mtp is read-only." );
}

// Another program copies the Boids pack over the open Default pack: Ctrl+S asks before it saves
// into what that program wrote, and Escape leaves its copy as it is.
TEST_F( EditorSaveRefusals, CtrlSIntoAPackReplacedWhileOpenAsksAndEscapeKeepsTheNewFile ) {
	const std::filesystem::path data = program.Root() / "data" / "Maps";
	const std::filesystem::path file = data / "Default.mtp";
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_NO_FATAL_FAILURE( OpenRedOfTheDefaultPack() );
	std::filesystem::copy_file( data / "Boids.mtp", file, std::filesystem::copy_options::overwrite_existing );
	const FileAsItIs before = Look( file );
	const unsigned long question = KeyForWindow( "ctrl+s", kQuestionTitle );
	ASSERT_NE( question, 0ul ) << "the save asked nothing";
	AnswerBox( question, ".question.png", "Escape" );
	EXPECT_EQ( Look( file ), before ) << "Escape changed the other program's pack";
	std::cout << "the pack before and after Escape: " << before << "\n";
}

// On a screen of 1024 x 768 the first start opens the frame inside the screen, its close box and
// right pane in reach: as wide as the screen, as high as its default where the screen has room.
TEST( EditorOnASmallScreen, TheFirstStartOpensTheFrameInsideTheScreen ) {
	constexpr int kWidth = 1024;
	constexpr int kHeight = 768;
	ProgramHarness program( true, kWidth, kHeight );
	ASSERT_TRUE( program.IsReady() ) << "no X server or window manager";
	ASSERT_TRUE( program.Start( { "-editor" } ) );
	const unsigned long frame = program.WaitForWindow( "Editor", kStartLimit );
	ASSERT_NE( frame, 0ul ) << program.Output();
	// a window just mapped stands a while at a few pixels until the window manager places it,
	// longer than any steady span on a busy machine
	program.WaitFor( [&] { return program.Geometry( frame ).width >= kWidth / 2; }, kStartLimit );
	ASSERT_GT( WaitForSteadyGeometry( program, frame, 2s, kStartLimit ).width, 0 ) << "the frame never settled";
	const Area outer = program.FrameGeometry( frame );
	// the picture once the frame has drawn its pages (a window just mapped is black)
	EXPECT_TRUE( program.WaitForPicture(
		frame, []( const Picture &shown ) { return shown.Spread() > 20.0; }, kStartLimit ) );
	program.SaveScreen( ProgramHarness::ShotFile( ".screen.png" ) );
	std::cout << "the frame with its decoration: " << outer.x << "," << outer.y << " " << outer.width << "x" << outer.height
			  << "; the screen is in " << ProgramHarness::ShotFile( ".screen.png" ).string() << "\n";
	EXPECT_GE( outer.x, 0 );
	EXPECT_GE( outer.y, 0 );
	EXPECT_LE( outer.x + outer.width, kWidth ) << "the frame's right edge is off the screen";
	EXPECT_LE( outer.y + outer.height, kHeight ) << "the frame's bottom edge is off the screen";
	EXPECT_GE( outer.width, kWidth - 8 ) << "the frame does not use the screen's width";
	EXPECT_GE( outer.height, 700 ) << "the frame lost its default height";
	program.Activate( frame );
	program.Key( "alt+F4" );
	ExpectCleanEnd( program, kReactLimit );
}

// The editor frame's client area on an 800 x 600 screen, once the window manager has placed it
// and it fills the screen's width; an empty area when it did not.
Area PlacedEditorFrame( ProgramHarness &program ) {
	const unsigned long frame = program.WaitForWindow( "Editor", kStartLimit );
	if ( frame == 0 ) {
		return {};
	}
	program.Activate( frame );
	program.WaitFor( [&] { return program.Geometry( frame ).width >= 700; }, kStartLimit );
	return WaitForSteadyGeometry( program, frame, 2s, kStartLimit );
}

// On an 800 x 600 screen the script tree shows some 17 of 40 scripts. Down, pressed at a typist's
// pace from the first, selects the 31st and scrolls the tree to it: its blue shows in the tree's
// lower rows. Up as often scrolls the tree back to the first, at the top.
TEST( EditorOnASmallScreen, ArrowsScrollTheScriptTreeToTheRowTheySelect ) {
	ProgramHarness program( true, 800, 600 );
	ASSERT_TRUE( program.IsReady() ) << "no X server or window manager";
	for ( int i = 1; i <= 40; ++i ) {
		char name[32];
		std::snprintf( name, sizeof( name ), "script%02d.scr", i );
		std::ofstream( program.Root() / "data" / name, std::ios::binary ) << "// " << name;
	}
	ASSERT_TRUE( program.Start( { "-editor" } ) );
	const Area client = PlacedEditorFrame( program );
	ASSERT_GE( client.width, 700 ) << "the frame never settled: " << program.Output();
	const auto tabMarked = [&] {
		const Picture mark = program.Grab( Area{ client.x + kScriptTab.x, client.y + kTabMarkY, 1, 1 } );
		return !mark.IsEmpty() && mark.At( 0, 0 )[0] == 255 && mark.At( 0, 0 )[1] == 255 && mark.At( 0, 0 )[2] == 255;
	};
	program.Click( client.x + kScriptTab.x, client.y + kScriptTab.y );
	ASSERT_TRUE( program.WaitFor( tabMarked, kReactLimit ) ) << "the Script Editor page did not show";

	// the right pane's rows, below its caption; the tree fills once the data folder is scanned
	const Area tree{ client.x + client.width - 245, client.y + 118, 235, client.height - 130 };
	ASSERT_FALSE(
		WaitForSteadyArea( program, tree, 1500ms, kStartLimit, []( const Picture &rows ) { return rows.Spread() > 10.0; } ).IsEmpty() )
		<< "the script tree did not fill";
	const auto selectedRow = [&]( const Picture &picture ) {
		return CentreOf( picture, []( const uint8_t *p ) { return Is( p, kSelectionBlue ); } ).second;
	};
	// a click on the first row gives the tree the keyboard, as a user's would
	program.Click( tree.x + 95, tree.y + 12 );
	ASSERT_TRUE( program.WaitFor( [&] { return selectedRow( program.Grab( tree ) ) >= 0.0; }, kReactLimit ) )
		<< "a click did not select the first script";
	program.SaveScreen( ProgramHarness::ShotFile( ".first.png" ) );

	// Each way: the tree has taken every key once it shows the blue row and stays put.
	const auto settled = [&]( const char *key, const std::function<bool( double )> &where ) {
		program.TypeByServer( std::vector<std::string>( 30, key ), 150ms );
		const bool seen = !WaitForSteadyArea( program, tree, 1500ms, kReactLimit, [&]( const Picture &rows ) {
			const double row = selectedRow( rows );
			return row >= 0.0 && where( row );
		} ).IsEmpty();
		program.SaveScreen( ProgramHarness::ShotFile( std::string( "." ) + key + ".png" ) );
		return seen;
	};
	EXPECT_TRUE( settled( "Down", [&]( double row ) { return row > tree.height / 2; } ) )
		<< "after Down the selected script is not in the tree's lower rows";
	EXPECT_TRUE( settled( "Up", [&]( double row ) { return row < 30.0; } ) ) << "after Up the first script is not the top row";
	program.Key( "alt+F4" );
	ExpectCleanEnd( program, kReactLimit );
}

// On an 800 x 600 screen the crate's grid shows four rows. A click on the first one's label, then
// Down six times at a typist's pace, steps through the grid, which scrolls to the row reached:
// its blue shows in the grid, and the map tree still marks the crate (the keys did not go on
// stepping through the tree the crate was chosen in).
TEST( EditorOnASmallScreen, DownStepsTheGridFromARowClickedAndScrollsToIt ) {
	ProgramHarness program( true, 800, 600 );
	ASSERT_TRUE( program.IsReady() ) << "no X server or window manager";
	ASSERT_TRUE( program.Start( { "-editor", "-map", "/data/Maps/Default.vmap" } ) );
	const Area client = PlacedEditorFrame( program );
	ASSERT_GE( client.width, 700 ) << "the frame never settled: " << program.Output();
	const auto at = [&]( Offset offset, Offset size ) { return Area{ client.x + offset.x, client.y + offset.y, size.x, size.y }; };
	const auto marked = [&]( const Area &area ) {
		return CentreOf( program.Grab( area ), []( const uint8_t *p ) { return Is( p, kSelectionBlue ); } ).first >= 0.0;
	};
	const Area crateRow = at( { kCrateRow.x - 10, kCrateRow.y - 6 }, { 30, 12 } );
	// the map's root unfolds by its expander once the map is loaded and the tree, filled anew
	// then, has settled; a click on "Crate" selects it
	ASSERT_TRUE( program.WaitForOutput( "World map loaded.", kStartLimit ) ) << "the map did not load";
	const Area mapTree = at( { 4, 110 }, { 245, 120 } );
	ASSERT_FALSE(
		WaitForSteadyArea( program, mapTree, 1500ms, kStartLimit, []( const Picture &rows ) { return rows.Spread() > 10.0; } ).IsEmpty() )
		<< "the map tree did not fill";
	const auto crateShown = [&] { return program.Grab( crateRow ).Spread() > 10.0; };
	if ( !crateShown() ) {
		program.Click( client.x + 19, client.y + 128 );
		ASSERT_TRUE( program.WaitFor( crateShown, kReactLimit ) ) << "the map's root did not unfold";
	}
	program.Click( client.x + kCrateRow.x, client.y + kCrateRow.y );
	ASSERT_TRUE( program.WaitFor( [&] { return marked( crateRow ); }, kReactLimit ) ) << "the map tree did not mark the crate";
	const Area grid = at( { 4, 440 }, { 245, 130 } );
	ASSERT_FALSE(
		WaitForSteadyArea( program, grid, 1500ms, kStartLimit, []( const Picture &rows ) { return rows.Spread() > 10.0; } ).IsEmpty() )
		<< "the grid did not show the crate";
	program.Click( client.x + 79, client.y + 492 ); // the first row's label
	program.TypeByServer( std::vector<std::string>( 6, "Down" ), 150ms );
	EXPECT_FALSE( WaitForSteadyArea( program, grid, 1500ms, kReactLimit, [&]( const Picture & ) { return marked( grid ); } ).IsEmpty() )
		<< "Down left no row of the grid marked in view";
	program.SaveScreen( ProgramHarness::ShotFile( ".down.png" ) );
	EXPECT_TRUE( marked( crateRow ) ) << "Down stepped through the map tree";
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

} // namespace
} // namespace VGE::E2E
