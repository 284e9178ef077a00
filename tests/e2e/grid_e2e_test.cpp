// The editor's property grids as a user types into them: the staged program in editor mode under
// openbox, keys through XTest at a typist's pace, judged by where the crate shows in the view, by
// the colour of the material preview's teapot and by the map's tab.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/editor_e2e_fixture.h"
#include "e2e/program_harness.h"

namespace VGE::E2E {
namespace {

using namespace std::chrono_literals;

// How long the user pauses after a value's Return before typing the next one: not at all, or
// for a moment. A busy editor handles a typist's keys in bursts, so either way the next value's
// keys may come before it has finished with the Return.
class GridNextValue : public EditorEndToEnd, public testing::WithParamInterface<Milliseconds> {};

std::string PauseName( const testing::TestParamInfo<Milliseconds> &pause ) {
	return pause.param.count() == 0 ? "NoPause" : "Pause" + std::to_string( pause.param.count() ) + "ms";
}

// Return leaves the crate's "Position" cell open with its text selected, so a user goes straight
// on typing: each value moves the crate as typed, and is an undo step of its own. The values keep
// the crate on the ground (height 50) and put it left of where it rests, then further left (a
// value that lost its first keys, "900" or "00", would put it right of its rest). Ctrl+Z, the
// cell still open, takes the crate back to the first value, then to where it rested.
TEST_P( GridNextValue, EachPositionTypedMovesTheCrateAndUndoesAsAStep ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	ASSERT_NO_FATAL_FAILURE( SelectCrate( Crate() ) );
	const auto mapTab = [&] { return program.Grab( Inside( kMapTab, kMapTabSize ) ); };
	const Picture saved = mapTab();
	const auto selectedSoon = [&] { return program.WaitFor( [&] { return ShowsSelectedPosition(); }, kReactLimit ); };
	ASSERT_NO_FATAL_FAILURE( OpenPositionEditor() );
	const std::pair<double, double> start = Crate();
	ASSERT_GE( start.first, 0.0 );
	// the values typed go to the objects the tree marks
	ASSERT_TRUE( TreeMarksCrateAlone() ) << "the selection left the crate before the values were typed";

	// In the default view -500 shows some 80 pixels left of the crate's rest, -900 some 220.
	TypeTwoValues( "-500; 0; 50", GetParam(), "-900; 0; 50" );
	std::pair<double, double> seen{ -1.0, -1.0 };
	EXPECT_TRUE( WaitForCrateAt( [&]( double x ) { return x < start.first - 150.0; }, seen ) )
		<< "the second value did not move the crate as typed: centre " << seen.first << ", at rest " << start.first
		<< ( TreeMarksCrateAlone() ? "" : "; the map tree no longer marks the crate alone" );
	const std::pair<double, double> second = RestingCrate();
	EXPECT_TRUE( selectedSoon() ) << "Return left the cell's text unselected";
	program.SaveScreen( ProgramHarness::ShotFile( ".second.png" ) );

	program.Key( "ctrl+z" );
	EXPECT_TRUE(
		WaitForCrateAt( [&]( double x ) { return x > start.first - 130.0 && x < start.first - 40.0 && x > second.first + 60.0; }, seen ) )
		<< "one Ctrl+Z did not take the crate back to the first value: centre " << seen.first << ", at rest " << start.first
		<< ", at the second value " << second.first;
	RestingCrate();
	EXPECT_TRUE( selectedSoon() ) << "the cell closed or lost its selection";
	program.SaveScreen( ProgramHarness::ShotFile( ".undone.png" ) );
	program.Key( "ctrl+z" );
	EXPECT_TRUE( WaitForCrateAt( [&]( double x ) { return std::fabs( x - start.first ) < 8.0; }, seen ) )
		<< "a second Ctrl+Z did not take the crate back to where it rested: centre " << seen.first << " from " << start.first;
	EXPECT_TRUE( program.WaitFor( [&] { return mapTab().rgb == saved.rgb; }, kReactLimit ) ) << "the tab still shows a change";
	EXPECT_FALSE( program.HasWindow( "Save map file." ) ) << "a key opened Save As";
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

// The material grid's "Diffuse Color" cell the same way: blue, then green typed right after the
// Return; Ctrl+Z takes the teapot back to blue, then to the red it was.
TEST_P( GridNextValue, EachColourTypedRecoloursTheTeapotAndUndoesAsAStep ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_NO_FATAL_FAILURE( OpenRedOfTheDefaultPack() );
	ASSERT_NO_FATAL_FAILURE( OpenDiffuseColourEditor() );
	TypeTwoValues( "0; 0; 1; 1", GetParam(), "0; 1; 0; 1" );
	EXPECT_TRUE( program.WaitFor( [&] { return TeapotIs( &IsDeepGreen ); }, kViewLimit ) ) << "the teapot did not turn green";
	program.SaveScreen( ProgramHarness::ShotFile( ".second.png" ) );
	program.Key( "ctrl+z" );
	EXPECT_TRUE( program.WaitFor( [&] { return TeapotIs( &IsDeepBlue ); }, kViewLimit ) ) << "one Ctrl+Z did not bring back the blue";
	program.Key( "ctrl+z" );
	EXPECT_TRUE( program.WaitFor( [&] { return TeapotIs( &IsRed ); }, kViewLimit ) ) << "a second Ctrl+Z did not bring back the red";
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

INSTANTIATE_TEST_SUITE_P( Paces, GridNextValue, testing::Values( Milliseconds( 0 ), Milliseconds( 150 ) ), PauseName );

// The key a user presses between one row's value and the next: Tab, or Down.
class GridRows : public EditorEndToEnd, public testing::WithParamInterface<std::string> {};

// Up from the open "Diffuse Color" cell opens "Ambient Color"; three colours typed at a typist's
// pace, Return and the key between them, land one in each colour row: black ambient, blue
// diffuse, black specular, so the teapot turns blue. Ctrl+Z takes them back a value at a time:
// the first brings the highlight back on a teapot still blue, the second the red, the third the
// red's own ambient.
TEST_P( GridRows, ThreeColoursLandOneInEachRowAndUndoAValueAtATime ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_NO_FATAL_FAILURE( OpenRedOfTheDefaultPack() );
	ASSERT_NO_FATAL_FAILURE( OpenDiffuseColourEditor() );
	program.Key( "Up" );
	std::this_thread::sleep_for( 60ms );
	const std::vector<std::string> colours = { "0; 0; 0; 1", "0; 0; 1; 1", "0; 0; 0; 1" };
	for ( size_t i = 0; i < colours.size(); ++i ) {
		if ( i != 0 ) {
			program.Key( GetParam() );
			std::this_thread::sleep_for( 60ms );
		}
		TypeAtTypistsPace( colours[i] );
		program.Key( "Return" );
		std::this_thread::sleep_for( 60ms );
	}
	EXPECT_TRUE( program.WaitFor( [&] { return TeapotIs( &IsDeepBlue ); }, kViewLimit ) ) << "the blue did not land in Diffuse Color";
	program.SaveScreen( ProgramHarness::ShotFile( ".typed.png" ) );
	const auto changedFrom = [&]( const Picture &before, bool ( *colour )( const uint8_t * ) ) {
		return program.WaitFor( [&] { return program.Grab( Preview() ).rgb != before.rgb && TeapotIs( colour ); }, kViewLimit );
	};
	Picture shown = program.Grab( Preview() );
	program.Key( "ctrl+z" );
	EXPECT_TRUE( changedFrom( shown, &IsDeepBlue ) ) << "one Ctrl+Z did not take back the specular colour alone";
	shown = program.Grab( Preview() );
	program.Key( "ctrl+z" );
	EXPECT_TRUE( changedFrom( shown, &IsRed ) ) << "a second Ctrl+Z did not bring back the red";
	shown = program.Grab( Preview() );
	program.Key( "ctrl+z" );
	EXPECT_TRUE( changedFrom( shown, &IsRed ) ) << "a third Ctrl+Z did not bring back the red's ambient";
	program.SaveScreen( ProgramHarness::ShotFile( ".undone.png" ) );
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

INSTANTIATE_TEST_SUITE_P( Keys, GridRows, testing::Values( "Tab", "Down" ) );

// The keyboard alone, a key at a time at a typist's pace, judged by what the screen shows.
class KeysAlone : public EditorEndToEnd {
protected:
	// The key, then a moment for a busy editor to handle it.
	void Press( const std::string &keys ) {
		program.Key( keys );
		std::this_thread::sleep_for( 150ms );
	}

	// A pane's rows once the keys sent so far have been handled and the pane drawn since.
	Picture RowsAfterTheKeys( const Area &pane ) {
		EXPECT_TRUE( KeysHandled() ) << "the keys were never handled";
		return WaitForSteadyArea( program, pane, 500ms, kReactLimit );
	}
};

// From the page's tabs: Tab reaches the scene tree, Right unfolds it and Down selects the crate,
// Tab reaches the grid; F6 goes on through the panes back to the tabs; End shows the Script Editor, F6 reaches its
// tree and Right, Down and Return open a script, whose tab takes what is typed next.
TEST_F( KeysAlone, ThePanesAreReachedAnObjectSelectedAndAScriptOpened ) {
	std::ofstream( program.Root() / "data" / "keys.scr", std::ios::binary ) << "// keys";
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	ClickAt( kEditorTab );
	std::this_thread::sleep_for( 500ms );
	Press( "Tab" );
	program.SaveScreen( ProgramHarness::ShotFile( ".tree.png" ) );
	Press( "Right" ); // unfolds the scene root
	Press( "Right" ); // its first object
	// the tree is looked at once the keys before have been handled and it is drawn since
	const Area tree = Inside( { 5, 60 }, { 240, 340 } );
	RowsAfterTheKeys( tree );
	for ( int press = 0; press < 12 && !TreeMarksCrateAlone(); ++press ) {
		Press( "Down" );
		RowsAfterTheKeys( tree );
	}
	ASSERT_TRUE( TreeMarksCrateAlone() ) << "Right and Down in the scene tree did not reach the crate";
	program.SaveScreen( ProgramHarness::ShotFile( ".crate.png" ) );
	const Area grid = Inside( { 5, 420 }, { 240, 280 } );
	ASSERT_TRUE( WaitForSteady( { 5, 420 }, { 240, 280 } ) ) << "the grid did not settle on the crate";
	const Picture shown = program.Grab( grid );
	Press( "Tab" );
	Press( "Down" ); // the first row, marked as the keyboard's
	EXPECT_TRUE( program.WaitFor( [&] { return program.Grab( grid ).rgb != shown.rgb; }, kReactLimit ) ) << "Tab did not reach the grid";
	program.SaveScreen( ProgramHarness::ShotFile( ".grid.png" ) );
	for ( int press = 0; press < 4; ++press ) { // the complex tree, the view, the log, the tabs
		Press( "F6" );
	}
	Press( "End" ); // the last page: the Script Editor
	EXPECT_TRUE( program.WaitFor( [&] { return IsActiveTab( kScriptTab ); }, kReactLimit ) ) << "End on the tabs did not show the scripts";
	Press( "F6" );
	const Area tabs = Inside( { 10, 100 }, { 400, 24 } );
	const Picture noTab = program.Grab( tabs );
	bool opened = false;
	for ( int step = 0; step < 10 && !opened; ++step ) {
		Press( "Right" ); // unfolds a folder, or steps into it; nothing on a script
		Press( "Return" );
		opened = program.WaitFor( [&] { return program.Grab( tabs ).rgb != noTab.rgb; }, 3s );
		if ( !opened ) {
			Press( "Down" );
		}
	}
	program.SaveScreen( ProgramHarness::ShotFile( ".script.png" ) );
	ASSERT_TRUE( opened ) << "no script opened by Return";
	const Picture saved = program.Grab( tabs );
	Type( "x" );
	EXPECT_TRUE( program.WaitFor( [&] { return program.Grab( tabs ).rgb != saved.rgb; }, kReactLimit ) )
		<< "the opened script did not take the key typed";
	program.SaveScreen( ProgramHarness::ShotFile( ".typed.png" ) );
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

// Down from the crate's "Position" cell walks every row below it, "Physics Type" among them, and
// changes nothing: the map's tab stays unmarked once the keys have been handled. On "Physics
// Type" (the fourth row below "Position", its value parts collapsed; the eleventh below the
// group's row, where Up ends) F4 opens its list, Down steps it and Escape closes it with nothing
// changed; opened again, Down and Return take the next type, and the tab is marked.
TEST_F( KeysAlone, DownWalksEveryRowAndOnlyAnOpenedChoiceChanges ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	ASSERT_NO_FATAL_FAILURE( SelectCrate( Crate() ) );
	const auto mapTab = [&] { return program.Grab( Inside( kMapTab, kMapTabSize ) ); };
	const Picture saved = mapTab();
	const Area grid = Inside( { 5, 420 }, { 240, 280 } );
	// The list opens over the grid's rows; F4 shows it and Down moves its mark, each seen there
	// before the next key.
	const auto listArea = [&] { return Inside( { 5, 420 }, { 240, 280 } ); };
	const auto list = [&] { return program.Grab( listArea() ); };
	const auto stepTheList = [&]( const char *last ) {
		const Picture closed = WaitForSteadyArea( program, listArea(), 500ms, kReactLimit );
		Press( "F4" );
		ASSERT_TRUE( program.WaitFor( [&] { return list().rgb != closed.rgb; }, kReactLimit ) ) << "F4 did not open the list";
		const Picture opened = WaitForSteadyArea( program, listArea(), 500ms, kReactLimit );
		Press( "Down" );
		ASSERT_TRUE( program.WaitFor( [&] { return list().rgb != opened.rgb; }, kReactLimit ) ) << "Down did not step the open list";
		program.SaveScreen( ProgramHarness::ShotFile( std::string( ".opened" ) + last + ".png" ) );
		Press( last );
	};
	ASSERT_NO_FATAL_FAILURE( OpenPositionEditor() );
	for ( int press = 0; press < 4; ++press ) {
		Press( "Down" );
	}
	ASSERT_NO_FATAL_FAILURE( stepTheList( "Escape" ) );
	for ( int press = 0; press < 60; ++press ) {
		Press( "Down" );
	}
	RowsAfterTheKeys( grid );
	program.SaveScreen( ProgramHarness::ShotFile( ".walked.png" ) );
	EXPECT_TRUE( mapTab().rgb == saved.rgb ) << "walking the rows, or the list stepped and put back by Escape, changed the map";

	for ( int press = 0; press < 60; ++press ) {
		Press( "Up" );
	}
	for ( int press = 0; press < 11; ++press ) {
		Press( "Down" );
	}
	ASSERT_NO_FATAL_FAILURE( stepTheList( "Return" ) );
	EXPECT_TRUE( program.WaitFor( [&] { return mapTab().rgb != saved.rgb; }, kReactLimit ) ) << "Return did not take the type stepped to";
	program.SaveScreen( ProgramHarness::ShotFile( ".taken.png" ) );
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
	// each Down that scrolled the grid moved an editor it had closed, which GTK complained of
	EXPECT_EQ( program.Output().find( "Gtk-CRITICAL" ), std::string::npos ) << program.Output();
}

// Tab from the crate's "Position" cell opens each later row that takes text; past the last one
// the keyboard leaves the grid for the panes after it, so a key typed then leaves the grid as it
// was. Each look at the grid waits until the keys before it have been handled.
TEST_F( KeysAlone, TabLeavesTheGridAfterItsLastRow ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	ASSERT_NO_FATAL_FAILURE( SelectCrate( Crate() ) );
	ASSERT_NO_FATAL_FAILURE( OpenPositionEditor() );
	const Area grid = Inside( { 5, 420 }, { 240, 280 } );
	// Each Tab that opens a row changes the grid; the first that does not has left it.
	bool left = false;
	Picture rows = RowsAfterTheKeys( grid );
	for ( int press = 0; press < 40 && !left; ++press ) {
		Press( "Tab" );
		Picture now = RowsAfterTheKeys( grid );
		left = now.rgb == rows.rgb;
		rows = std::move( now );
	}
	ASSERT_TRUE( left ) << "every Tab opened another row";
	// A key typed now goes to where the keyboard went; in the last row's cell it would show there.
	Type( "x" );
	EXPECT_EQ( RowsAfterTheKeys( grid ).rgb, rows.rgb ) << "a key typed after the last row went to the grid";
	program.SaveScreen( ProgramHarness::ShotFile( ".left.png" ) );
}

// Shift+Tab in "Position", the grid's first row that takes text, leaves the grid for the scene
// tree before it, where Down selects the object below the crate.
TEST_F( KeysAlone, ShiftTabLeavesTheGridBeforeItsFirstRow ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	ASSERT_NO_FATAL_FAILURE( SelectCrate( Crate() ) );
	ASSERT_NO_FATAL_FAILURE( OpenPositionEditor() );
	Press( "shift+Tab" );
	Press( "Down" );
	EXPECT_TRUE( program.WaitFor( [&] { return !TreeMarksCrateAlone(); }, kReactLimit ) )
		<< "Shift+Tab and Down did not move the scene tree's selection";
	program.SaveScreen( ProgramHarness::ShotFile( ".back.png" ) );
}

// Reset on the Editor page (Ctrl+R, the Verify key of the Script and Shader pages) asks before
// it empties the map: Escape and Return (No is the marked answer) leave the crate and the
// unmarked tab; Yes (Alt+Y) empties the map and marks its tab, and closing the editor then asks
// about the unsaved map. The file keeps its bytes.
TEST_F( KeysAlone, ResetAsksFirstAndLeavesTheMapMarkedChanged ) {
	const std::filesystem::path file = program.Root() / "data" / "Maps" / "Default.vmap";
	const FileAsItIs before = Look( file );
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	ASSERT_NO_FATAL_FAILURE( SelectCrate( Crate() ) );
	const auto mapTab = [&] { return program.Grab( Inside( kMapTab, kMapTabSize ) ); };
	const Picture saved = mapTab();
	for ( const std::string answer : { "Escape", "Return", "alt+y" } ) {
		program.Key( "ctrl+r" );
		const unsigned long box = program.WaitForWindow( kQuestionTitle, kReactLimit );
		ASSERT_NE( box, 0ul ) << "Ctrl+R asked nothing";
		AnswerBox( box, ".reset" + answer + ".png", answer );
		if ( answer != "alt+y" ) {
			EXPECT_TRUE( KeysHandled() );
			// the view draws the part the box hid when it next draws
			EXPECT_TRUE( program.WaitFor( [&] { return Crate().first >= 0.0; }, kViewLimit ) ) << answer << " emptied the map";
			EXPECT_EQ( mapTab().rgb, saved.rgb ) << answer << " marked the map changed";
		}
	}
	EXPECT_TRUE( program.WaitFor( [&] { return Crate().first < 0.0; }, kViewLimit ) ) << "Yes left the crate";
	EXPECT_TRUE( program.WaitFor( [&] { return mapTab().rgb != saved.rgb; }, kReactLimit ) ) << "the emptied map is not marked changed";
	program.SaveScreen( ProgramHarness::ShotFile( ".emptied.png" ) );
	program.Key( "alt+F4" );
	const unsigned long close = program.WaitForWindow( kProgramTitle, kReactLimit );
	ASSERT_NE( close, 0ul ) << "the editor closed without asking about the emptied map";
	AnswerBox( close, ".close.png", "Escape" );
	EXPECT_TRUE( program.IsRunning() ) << "Escape at the close question ended the editor";
	EXPECT_EQ( Look( file ), before ) << "the file changed without a save";
}

// "Ambient" chosen in the map tree, Ctrl+Delete and Yes (Alt+Y; No is the marked answer), then
// Ctrl+Z: the light is back in its row between "Pillar" and "Sun", and Ctrl+S writes the bytes
// the map saved to before the delete (an undo that put the light back as the map's last child
// wrote the map in another order).
TEST_F( KeysAlone, ADeleteUndoneSavesTheMapAsItWas ) {
	const std::filesystem::path file = program.Root() / "data" / "Maps" / "Default.vmap";
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	// A save writes a new file and moves it over the old one: once the file's time has moved,
	// it holds what the save wrote.
	const auto save = [&] {
		std::error_code error;
		const auto before = std::filesystem::last_write_time( file, error );
		program.Key( "ctrl+s" );
		ASSERT_TRUE( program.WaitFor(
			[&] {
			std::error_code now;
			return std::filesystem::last_write_time( file, now ) != before && !now;
			},
			kReactLimit ) )
			<< "Ctrl+S saved nothing";
	};
	ASSERT_NO_FATAL_FAILURE( save() );
	const FileAsItIs saved = Look( file );
	ASSERT_NO_FATAL_FAILURE( SelectCrate( Crate() ) ); // the tree shows the map's objects, the crate marked
	constexpr Offset kAmbientRow{ kCrateRow.x, kCrateRow.y + 4 * kTreeRowHeight };
	// the rows below the crate's: "Block" to "Camera"
	const Area rows = Inside( { kCrateRow.x - 40, kCrateRow.y + kTreeRowHeight / 2 }, { 160, 6 * kTreeRowHeight } );
	const Picture listed = WaitForSteadyArea( program, rows, 500ms, kReactLimit );
	ASSERT_TRUE( ClickAndWait(
		kAmbientRow,
		[&] {
		Picture row;
		return Is( PixelAt( kAmbientRow, row ), kSelectionBlue );
		} ) )
		<< "the click did not choose Ambient";
	const Picture chosen = program.Grab( rows );
	program.Key( "ctrl+Delete" );
	const unsigned long box = program.WaitForWindow( kQuestionTitle, kReactLimit );
	ASSERT_NE( box, 0ul ) << "Ctrl+Delete asked nothing";
	AnswerBox( box, ".delete.png", "alt+y" );
	EXPECT_TRUE( program.WaitFor( [&] { return program.Grab( rows ).rgb != chosen.rgb; }, kReactLimit ) ) << "Yes left Ambient";
	program.SaveScreen( ProgramHarness::ShotFile( ".deleted.png" ) );
	program.Key( "ctrl+z" );
	// the crate marked again, as it was when the rows were first seen
	EXPECT_TRUE( ClickAndWait( kCrateRow, [&] { return TreeMarksCrateAlone(); } ) ) << "the click did not choose the crate";
	EXPECT_TRUE( program.WaitFor( [&] { return program.Grab( rows ).rgb == listed.rgb; }, kReactLimit ) )
		<< "the tree does not list the objects as before the delete";
	program.SaveScreen( ProgramHarness::ShotFile( ".undone.png" ) );
	ASSERT_NO_FATAL_FAILURE( save() );
	EXPECT_EQ( Look( file ), saved ) << "the map saved after the undo differs from the map saved before the delete";
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

class GridRefusal : public EditorEndToEnd {};

constexpr char kRefusalTitle[] = "Property Error"; // the title of a grid's box for a refused value

// What is not a colour's numbers is refused in the program's box and changes nothing: three
// values run together ("0.1.2"), a comma where ';' parts the numbers. The teapot stays red; the
// text stays in the cell, so Ctrl+A and a colour typed over it land.
TEST_F( GridRefusal, AColourCellRefusesWhatIsNotItsNumbersInTheProgramsBox ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_NO_FATAL_FAILURE( OpenRedOfTheDefaultPack() );
	ASSERT_NO_FATAL_FAILURE( OpenDiffuseColourEditor() );
	int shot = 0;
	for ( const char *typed : { "0.1.2", "0,5; 0; 1; 1" } ) {
		program.Key( "ctrl+a" );
		TypeAtTypistsPace( typed );
		program.Key( "Return" );
		const unsigned long box = program.WaitForWindow( kRefusalTitle, kReactLimit );
		ASSERT_NE( box, 0ul ) << "no box for \"" << typed << "\"";
		AnswerBox( box, ".refused" + std::to_string( ++shot ) + ".png" );
		EXPECT_TRUE( program.WaitFor( [&] { return !program.HasWindow( kRefusalTitle ); }, kReactLimit ) ) << "Return left the box open";
		EXPECT_TRUE( TeapotIs( &IsRed ) ) << typed << " changed the teapot";
		// The cell still holds the refused text: Return refuses it again.
		program.Key( "Return" );
		const unsigned long again = program.WaitForWindow( kRefusalTitle, kReactLimit );
		ASSERT_NE( again, 0ul ) << "after the box the cell no longer held \"" << typed << "\"";
		AnswerBox( again, ".again" + std::to_string( shot ) + ".png" );
		EXPECT_TRUE( program.WaitFor( [&] { return !program.HasWindow( kRefusalTitle ); }, kReactLimit ) ) << "Return left the box open";
	}
	program.Key( "ctrl+a" );
	TypeAtTypistsPace( "0; 0; 1; 1" );
	program.Key( "Return" );
	EXPECT_TRUE( program.WaitFor( [&] { return TeapotIs( &IsDeepBlue ); }, kViewLimit ) ) << "the mended colour did not land";
	EXPECT_FALSE( program.HasWindow( kRefusalTitle ) ) << "the mended colour was refused";
}

} // namespace
} // namespace VGE::E2E
