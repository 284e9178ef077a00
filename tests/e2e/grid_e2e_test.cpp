// The editor's property grid as a user types into it: the staged program in editor mode on the
// default map under openbox, keys through XTest, judged by where the crate shows in the view and
// by the map's tab.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "e2e/editor_e2e_fixture.h"
#include "e2e/program_harness.h"

namespace VGE::E2E {
namespace {

using namespace std::chrono_literals;

class GridEndToEnd : public EditorEndToEnd {};

// Return leaves the crate's "Position" cell open with its text selected, so a user goes straight
// on typing: the next value replaces the text and its Return moves the crate again, as a step of
// its own. Ctrl+Z, the cell still open, takes back the second value, then the first. The values
// keep the crate on the ground (height 50) and put it left, then right of where it rests, far
// enough apart to tell each place in the view.
TEST_F( GridEndToEnd, AValueTypedRightAfterReturnMovesTheCrateAsTheNextUndoStep ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	ASSERT_NO_FATAL_FAILURE( SelectCrate( Crate() ) );
	const auto mapTab = [&] { return program.Grab( Inside( kMapTab, kMapTabSize ) ); };
	const Picture saved = mapTab();
	const auto selectedSoon = [&] { return program.WaitFor( [&] { return ShowsSelectedPosition(); }, kReactLimit ); };
	ASSERT_NO_FATAL_FAILURE( OpenPositionEditor() );
	const std::pair<double, double> start = Crate();
	ASSERT_GE( start.first, 0.0 );

	program.Key( "ctrl+a" );
	Type( "-500; 0; 50" );
	program.Key( "Return" );
	std::pair<double, double> seen{ -1.0, -1.0 };
	ASSERT_TRUE( WaitForCrateAt( [&]( double x ) { return x < start.first - 40.0; }, seen ) )
		<< "the first value did not move the crate: centre " << seen.first << " from " << start.first;
	const std::pair<double, double> left = RestingCrate();
	EXPECT_TRUE( selectedSoon() ) << "Return left the cell's text unselected";

	// No click and no Ctrl+A: the keys go where Return left them.
	Type( "100; 0; 50" );
	program.Key( "Return" );
	EXPECT_TRUE( WaitForCrateAt( [&]( double x ) { return x > start.first + 20.0; }, seen ) )
		<< "the second value went nowhere: centre " << seen.first << ", at rest " << start.first << ", after the first value "
		<< left.first;
	RestingCrate();
	EXPECT_TRUE( selectedSoon() ) << "Return left the cell's text unselected";
	program.SaveScreen( ProgramHarness::ShotFile( ".second.png" ) );

	program.Key( "ctrl+z" );
	EXPECT_TRUE( WaitForCrateAt( [&]( double x ) { return std::fabs( x - left.first ) < 8.0; }, seen ) )
		<< "one Ctrl+Z did not take the crate back to the first value: centre " << seen.first << " from " << left.first;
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

} // namespace
} // namespace VGE::E2E
