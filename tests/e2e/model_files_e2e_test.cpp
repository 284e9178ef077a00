// Model files in the editor as a user meets them: the staged program in editor mode under openbox
// on an X server of its own, driven through XTest on the "ComplexObj Editor" page, judged by the
// windows the X server shows, by the files' MD5 sums and modes and by the program's logs.
//
// Places inside the editor frame are offsets from its client area's corner in the default
// layout (the frame's default size, no stored layout: every run has settings of its own).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "e2e/program_harness.h"

namespace VGE::E2E {
namespace {

using namespace std::chrono_literals;

constexpr Milliseconds kStartLimit = 120s;
constexpr Milliseconds kReactLimit = 20s;
constexpr Milliseconds kRestSpan = 1500ms;

// clang-format off
struct Offset {
	int						x;
	int						y;
};
// clang-format on

// The default layout of the frame's client area.
constexpr Offset kComplexTab{ 150, 14 };
constexpr int kTabMarkY = 6;						   // white above an active tab's label, grey above the others
constexpr Offset kComplexObjectsMenu{ 140, 48 };	   // the "Complex Objects" menu tool
constexpr Offset kTree{ 1030, 80 };					   // the tree of model files on the right ...
constexpr Offset kTreeSize{ 240, 240 };				   // ... in the default layout
constexpr int kFirstRowY = 99;						   // its first row, "Characters"
constexpr int kRowHeight = 26;						   // one row of the tree
constexpr int kFileLabelX = 1130;					   // the labels of the files in "Characters/butterfly" ...
constexpr int kFileExpanderX = 1072;				   // ... and their expanders
constexpr Offset kPreview{ 261, 127 };				   // inside the preview view, below its tool bars ...
constexpr Offset kPreviewSize{ 500, 380 };			   // ... and its size
constexpr char kProgramTitle[] = "Velmor Game Engine"; // the title of the program's message boxes

// The file with its second chunk head's size 16 bytes larger, in a file of its own.
bool DamageSecondHead( const std::filesystem::path &file ) {
	const std::string bytes = DamagedSceneFile( file );
	if ( bytes.empty() ) {
		return false;
	}
	Unshare( file );
	std::ofstream( file, std::ios::binary | std::ios::trunc ).write( bytes.data(), static_cast<std::streamsize>( bytes.size() ) );
	return true;
}

class ModelFiles : public testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE( program.IsReady() ) << "no X server or window manager"; }

	// The editor without a map, its frame found, raised and in its final place.
	void StartEditor() {
		ASSERT_TRUE( program.Start( { "-editor" } ) );
		frame = program.WaitForWindow( "Editor", kStartLimit );
		ASSERT_NE( frame, 0ul ) << program.Output();
		program.Activate( frame );
		program.WaitFor( [&] { return program.Geometry( frame ).width >= 1200; }, kStartLimit );
		client = WaitForSteadyGeometry( program, frame, 2s, kStartLimit );
		ASSERT_GE( client.width, 1200 );
		ASSERT_GE( client.height, 690 );
	}

	Area Inside( Offset at, Offset size ) {
		const Area now = program.Geometry( frame );
		if ( now.width > 0 ) {
			client = now;
		}
		return { client.x + at.x, client.y + at.y, size.x, size.y };
	}

	void ClickAt( Offset at ) {
		const Area place = Inside( at, { 1, 1 } );
		program.Click( place.x, place.y );
	}

	// Clicks until the click shows its effect, as a user clicks again when nothing happened.
	bool ClickUntil( Offset at, const std::function<bool()> &shown, int attempts = 4 ) {
		for ( int attempt = 0; attempt < attempts; ++attempt ) {
			ClickAt( at );
			if ( program.WaitFor( shown, 10s ) ) {
				return true;
			}
		}
		return false;
	}

	bool IsActiveTab( Offset tab ) {
		const Picture pixel = program.Grab( Inside( { tab.x, kTabMarkY }, { 1, 1 } ) );
		const uint8_t *p = pixel.At( 0, 0 );
		return p[0] == 255 && p[1] == 255 && p[2] == 255;
	}

	// A picture has settled once it has stayed the same for the rest span.
	bool WaitForSteady( Offset at, Offset size, double leastSpread ) {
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

	// Opens a folder by one click on its expander and waits until the rows below it change.
	bool OpenInTree( Offset expander ) {
		const Area below = Inside( { kTree.x, expander.y + kRowHeight / 2 }, { kTreeSize.x, kRowHeight } );
		const Picture before = program.Grab( below );
		ClickAt( expander );
		return program.WaitFor( [&] { return program.Grab( below ).rgb != before.rgb; }, kReactLimit );
	}

	// A message box of the program, shown with its text; its picture goes beside the test's log.
	unsigned long WaitForBox( const std::string &shot ) {
		const unsigned long box = program.WaitForWindow( kProgramTitle, kReactLimit );
		if ( box == 0 ) {
			return 0;
		}
		EXPECT_TRUE( program.WaitForPicture(
			box, []( const Picture &shown ) { return shown.Spread() > 10.0; }, kReactLimit ) )
			<< "the box shows no text";
		program.SaveScreen( ProgramHarness::ShotFile( shot ) );
		return box;
	}

	// Return answers the box with its default button (OK, or Yes).
	void AnswerBox( unsigned long box ) {
		program.Activate( box );
		program.Key( "Return" );
		EXPECT_TRUE( program.WaitFor( [&] { return !program.HasWindow( kProgramTitle ); }, kReactLimit ) )
			<< "Return did not close the box";
	}

	// clang-format off
	ProgramHarness			program{ true };
	unsigned long			frame = 0;
	Area					client;
	// clang-format on
};

// A damaged model chosen in the tree names its file in a box and opens nothing; Ctrl+S on the
// page and the Yes of the close question leave its file as it was, while the close question
// saves another model's change.
TEST_F( ModelFiles, ADamagedModelIsRefusedAndNoSaveWritesIt ) {
	const std::filesystem::path folder = program.Root() / "data" / "Characters" / "butterfly";
	const std::filesystem::path damaged = folder / "butterfly_a.mdl";
	ASSERT_TRUE( DamageSecondHead( damaged ) );
	const FileAsItIs before = Look( damaged );
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_TRUE( ClickUntil( kComplexTab, [&] { return IsActiveTab( kComplexTab ); } ) ) << "the page did not open";
	ASSERT_TRUE( WaitForSteady( kTree, kTreeSize, 10.0 ) ) << "the tree did not settle";
	ASSERT_TRUE( OpenInTree( { 1042, kFirstRowY } ) ) << "Characters did not open";
	ASSERT_TRUE( OpenInTree( { 1057, kFirstRowY + kRowHeight } ) ) << "butterfly did not open";

	// The folder's three models in the order the folder scan found them: each chosen in turn
	// until a good one is shown, the damaged one answering with its box.
	const Picture empty = program.Grab( Inside( kPreview, kPreviewSize ) );
	const auto rowY = []( int row ) { return kFirstRowY + ( 2 + row ) * kRowHeight; };
	int damagedRow = -1, goodRow = -1;
	for ( int row = 0; row < 3 && goodRow < 0; ++row ) {
		bool drawn = false;
		ASSERT_TRUE( ClickUntil(
			{ kFileLabelX, rowY( row ) },
			[&] {
			drawn = Difference( program.Grab( Inside( kPreview, kPreviewSize ) ), empty ) > 1.0;
			return drawn || program.HasWindow( kProgramTitle );
			} ) )
			<< "the model of row " << row << " was neither shown nor refused";
		if ( drawn ) {
			goodRow = row;
		} else {
			damagedRow = row;
			const unsigned long box = WaitForBox( ".box.png" );
			ASSERT_NE( box, 0ul );
			AnswerBox( box );
		}
	}
	ASSERT_GE( goodRow, 0 ) << "no model of the folder was shown";
	// "Update Bounding Info", the first item of the "Complex Objects" menu, changes the shown model
	const std::filesystem::path others[] = { folder / "butterfly_b.mdl", folder / "butterfly_c.mdl" };
	const std::filesystem::file_time_type staged[] = { std::filesystem::last_write_time( others[0] ),
		std::filesystem::last_write_time( others[1] ) };
	const Area below = Inside( { kComplexObjectsMenu.x, kComplexObjectsMenu.y + 20 }, { 200, 120 } );
	const Picture closed = program.Grab( below );
	ASSERT_TRUE( ClickUntil( kComplexObjectsMenu, [&] { return program.Grab( below ).rgb != closed.rgb; } ) ) << "the menu did not open";
	program.Key( "Down" );
	program.Key( "Return" );
	ASSERT_TRUE( program.WaitFor( [&] { return program.Grab( below ).rgb == closed.rgb; }, kReactLimit ) ) << "the menu did not close";
	// the shown model's objects, listed below its file, fold away again
	ASSERT_TRUE( OpenInTree( { kFileExpanderX, rowY( goodRow ) } ) ) << "the shown model's objects did not fold";

	// the damaged one chosen: again when it came before the good one, else the rows after that
	unsigned long box = 0;
	for ( int row = damagedRow >= 0 ? damagedRow : goodRow + 1; row < 3 && box == 0; ++row ) {
		ClickAt( { kFileLabelX, rowY( row ) } );
		box = WaitForBox( ".box.png" );
		if ( box == 0 ) {
			ASSERT_TRUE( OpenInTree( { kFileExpanderX, rowY( row ) } ) ) << "row " << row << " showed no box and no objects to fold";
		}
	}
	ASSERT_NE( box, 0ul ) << "the damaged model showed no box";
	AnswerBox( box );
	EXPECT_TRUE( program.WaitForLog( "Failed to load complex object /data/Characters/butterfly/butterfly_a.mdl.", kReactLimit, 3 ) );

	program.Key( "ctrl+s" );
	program.Key( "alt+F4" );
	const unsigned long question = WaitForBox( ".question.png" );
	ASSERT_NE( question, 0ul ) << "the editor closed without its question";
	AnswerBox( question );
	ASSERT_NO_FATAL_FAILURE( ExpectCleanEnd( program, kStartLimit ) );
	EXPECT_EQ( Look( damaged ), before ) << "the damaged model's file changed";
	std::cout << "the damaged model before and after: " << before << "\n";
	EXPECT_FALSE( std::filesystem::exists( damaged.string() + ".tmp" ) );
	EXPECT_NE(
		( std::filesystem::last_write_time( others[0] ) != staged[0] ) + ( std::filesystem::last_write_time( others[1] ) != staged[1] ), 0 )
		<< "the changed model was not saved";
	for ( const std::string &error : UnexpectedErrors( program ) ) {
		EXPECT_NE( error.find( "butterfly_a.mdl" ), std::string::npos ) << error;
	}
}

} // namespace
} // namespace VGE::E2E
