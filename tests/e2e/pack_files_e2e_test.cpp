// Pack files as the editor leaves them when they cannot be written: the staged program in editor
// mode under openbox on an X server of its own, driven through XTest, judged by the message box it
// shows, by the pack file's MD5 sum and mode, and by its logs. The program runs as root here, which
// the kernel lets write any file whatever its mode.
//
// Places inside the editor frame are offsets from its client area's corner in the default layout
// (every run has settings of its own).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "common/runcommand.h"
#include "e2e/program_harness.h"

namespace VGE::E2E {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr Milliseconds kStartLimit = 120s;
constexpr Milliseconds kReactLimit = 20s;
constexpr Milliseconds kViewLimit = 60s;
constexpr Milliseconds kRestSpan = 1500ms;

struct Offset {
	int x;
	int y;
};

// The default layout of the frame's client area.
constexpr Offset kMaterialTab{ 284, 14 };
constexpr Offset kShaderTab{ 409, 14 };
constexpr int kTabMarkY = 6;						   // white above an active tab's label
constexpr Offset kResourceTree{ 1030, 80 };			   // the resource trees' rows on the right ...
constexpr Offset kResourceTreeSize{ 240, 240 };		   // ... in the default layout
constexpr int kFirstRow = 102;						   // the shader tree's first row ...
constexpr int kRowHeight = 26;						   // ... and the rows' height
constexpr Offset kShaderTabs{ 10, 76 };				   // the shader tabs' labels ...
constexpr Offset kShaderTabsSize{ 400, 20 };		   // ... and their row
constexpr char kProgramTitle[] = "Velmor Game Engine"; // the title of the program's message boxes

// A file as the user's disk holds it: its MD5 sum, as md5sum reads it, and its mode.
struct FileAsItIs {
	std::string md5;
	fs::perms mode = fs::perms::unknown;
	bool operator==( const FileAsItIs & ) const = default;
};

FileAsItIs Look( const fs::path &file ) {
	std::string output;
	VGE::Test::RunCommand( "md5sum '" + file.string() + "'", output );
	return { output.substr( 0, output.find( ' ' ) ), fs::status( file ).permissions() };
}

std::ostream &operator<<( std::ostream &out, const FileAsItIs &file ) {
	return out << "md5 " << file.md5 << ", mode " << std::oct << static_cast<unsigned>( file.mode ) << std::dec;
}

// The harness's root shares its data files with the staged build by hard links: the pack a case
// changes the mode of gets a copy of its own first, so the staged one stays as built.
void Unshare( const fs::path &file ) {
	const fs::path own = file.string() + ".own";
	fs::copy_file( file, own, fs::copy_options::overwrite_existing );
	fs::rename( own, file );
}

bool IsRed( const uint8_t *p ) {
	return p[0] > 120 && p[1] < 70 && p[2] < 70;
}

bool HasRed( const Picture &picture, int least ) {
	int count = 0;
	for ( int y = 0; y < picture.height; ++y ) {
		for ( int x = 0; x < picture.width; ++x ) {
			count += IsRed( picture.At( x, y ) ) ? 1 : 0;
		}
	}
	return count >= least;
}

class PackFilesEndToEnd : public testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE( program.IsReady() ) << "no X server or window manager"; }

	// The editor without a map, its frame raised and in its final place.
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

	bool ShowPage( Offset tab ) {
		return ClickUntil( tab, [&] {
			const Picture pixel = program.Grab( Inside( { tab.x, kTabMarkY }, { 1, 1 } ) );
			const uint8_t *p = pixel.At( 0, 0 );
			return p[0] == 255 && p[1] == 255 && p[2] == 255;
		} );
	}

	// A part of the frame has finished changing once it has stayed the same for a while: the
	// resource tree filling, a tab's label drawn.
	bool WaitForSteady( Area area ) {
		Picture shown;
		auto since = std::chrono::steady_clock::now();
		return program.WaitFor(
			[&] {
			Picture now = program.Grab( area );
			if ( now.rgb != shown.rgb ) {
				shown = std::move( now );
				since = std::chrono::steady_clock::now();
				return false;
			}
			return shown.Spread() > 10.0 && std::chrono::steady_clock::now() - since >= kRestSpan;
			},
			kStartLimit );
	}
	bool WaitForSteadyTree() { return WaitForSteady( Inside( kResourceTree, kResourceTreeSize ) ); }

	// The top row of the two top folders of the shader tree whose label is the shorter:
	// "Helpers", beside "Generated" (the row alone when the tree shows one folder).
	int HelpersRow() {
		const auto labelEnd = [&]( int row ) {
			const Picture label = program.Grab( Inside( { 1060, row - 6 }, { 170, 12 } ) );
			int end = -1;
			for ( int y = 0; y < label.height; ++y ) {
				for ( int x = 0; x < label.width; ++x ) {
					const uint8_t *p = label.At( x, y );
					end = p[0] < 80 && p[1] < 80 && p[2] < 80 ? std::max( end, x ) : end;
				}
			}
			return end;
		};
		const int first = labelEnd( kFirstRow ), second = labelEnd( kFirstRow + kRowHeight );
		return second >= 0 && second < first ? kFirstRow + kRowHeight : kFirstRow;
	}

	// One click on a folder's expander, and the rows below it change.
	bool OpenInTree( Offset expander, Area below ) {
		const Picture before = program.Grab( below );
		ClickAt( expander );
		return program.WaitFor( [&] { return program.Grab( below ).rgb != before.rgb; }, kViewLimit );
	}

	// Ctrl+S until the program's message box shows (a busy editor may lose the first key); the
	// display with the box goes to a picture beside the test's log, and Return closes the box.
	void SaveAndAnswerTheBox( const std::string &shot ) {
		unsigned long box = 0;
		for ( int attempt = 0; attempt < 4 && box == 0; ++attempt ) {
			program.Key( "ctrl+s" );
			box = program.WaitForWindow( kProgramTitle, 10s );
		}
		ASSERT_NE( box, 0ul ) << "the save showed no message box";
		EXPECT_TRUE( program.WaitForPicture(
			box, []( const Picture &shown ) { return shown.Spread() > 10.0; }, kReactLimit ) )
			<< "the box shows no text";
		program.SaveScreen( ProgramHarness::ShotFile( shot ) );
		program.Activate( box );
		program.Key( "Return" );
		EXPECT_TRUE( program.WaitFor( [&] { return !program.HasWindow( kProgramTitle ); }, kReactLimit ) )
			<< "Return did not close the box";
	}

	// The refusal is logged, and every level-3 record is about the refused pack.
	void ExpectOnlyErrorsAbout( const std::string &refusal, const std::string &pack ) {
		const std::vector<std::string> errors = UnexpectedErrors( program );
		EXPECT_TRUE( std::any_of(
			errors.begin(), errors.end(), [&]( const std::string &error ) { return error.find( refusal ) != std::string::npos; } ) )
			<< testing::PrintToString( errors );
		for ( const std::string &error : errors ) {
			EXPECT_NE( error.find( pack ), std::string::npos ) << error;
		}
	}

	ProgramHarness program{ true };
	unsigned long frame = 0;
	Area client;
};

// The Default pack open on its "Red" material (the preview's teapot turns red), then made
// read-only by another program: Ctrl+S shows the read-only box, and the pack file keeps its
// bytes and its mode although the stream the editor holds open could still write it.
TEST_F( PackFilesEndToEnd, CtrlSIntoAMaterialPackMadeReadOnlyWhileOpenShowsTheBoxAndKeepsTheFile ) {
	const fs::path file = program.Root() / "data" / "Maps" / "Default.mtp";
	Unshare( file );
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_TRUE( ShowPage( kMaterialTab ) );
	ASSERT_TRUE( WaitForSteadyTree() ) << "the material tree did not settle";
	ASSERT_TRUE( OpenInTree( { 1042, 92 }, Inside( { 1080, 110 }, { 120, 16 } ) ) ) << "Maps did not open";
	ASSERT_TRUE( OpenInTree( { 1057, 118 }, Inside( { 1110, 162 }, { 60, 16 } ) ) ) << "Default.mtp did not open";
	ASSERT_TRUE( ClickUntil(
		{ 1131, 170 },
		[&] {
		return HasRed( program.Grab( Inside( { 150, 100 }, { 700, 480 } ) ), 500 );
		},
		6 ) )
		<< "no red teapot";
	fs::permissions( file, fs::perms( 0444 ) );
	const FileAsItIs before = Look( file );
	ASSERT_NO_FATAL_FAILURE( SaveAndAnswerTheBox( ".box.png" ) );
	EXPECT_EQ( Look( file ), before ) << "the pack file changed";
	std::cout << "the material pack before and after the save: " << before << "\n";
	EXPECT_FALSE( fs::exists( file.string() + ".tmp" ) );
	ExpectOnlyErrorsAbout( "Failed to save material Red: the pack /data/Maps/Default.mtp is read-only.", "/data/Maps/Default.mtp" );
}

// A shader of the helper pack open in a tab, the pack made read-only by another program, a key
// typed into the tab and Ctrl+S: the read-only box, the pack file as it was, and the tab still
// marked unsaved (its label changes when the mark goes).
TEST_F( PackFilesEndToEnd, CtrlSIntoAShaderPackMadeReadOnlyWhileOpenShowsTheBoxAndKeepsTheMark ) {
	const fs::path file = program.Root() / "data" / "Helpers" / "Helpers.shp";
	Unshare( file );
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	// The renderer makes the pack of its generated shaders in the editor's first drawings; its
	// folder joins the tree before or after "Helpers", as the pack came before or after the tree.
	program.WaitForFile( program.Root() / "data" / "Generated" / "Shaders.shp", kStartLimit );
	ASSERT_TRUE( ShowPage( kShaderTab ) );
	ASSERT_TRUE( WaitForSteadyTree() ) << "the shader tree did not settle";
	const int helpers = HelpersRow();
	ASSERT_TRUE( OpenInTree( { 1042, helpers }, Inside( { 1080, helpers + 18 }, { 120, 16 } ) ) ) << "Helpers did not open";
	ASSERT_TRUE( OpenInTree( { 1057, helpers + kRowHeight }, Inside( { 1110, helpers + kRowHeight + 18 }, { 120, 16 } ) ) )
		<< "Helpers.shp did not open";
	const Area tabs = Inside( kShaderTabs, kShaderTabsSize );
	const Picture noTab = program.Grab( tabs );
	bool opened = false;
	for ( int attempt = 0; attempt < 4 && !opened; ++attempt ) {
		const Area row = Inside( { 1141, helpers + 2 * kRowHeight }, { 1, 1 } );
		program.Click( row.x, row.y );
		program.Click( row.x, row.y );
		opened = program.WaitFor( [&] { return program.Grab( tabs ).rgb != noTab.rgb; }, 10s );
	}
	ASSERT_TRUE( opened ) << "the shader's tab did not open";
	ASSERT_TRUE( WaitForSteady( tabs ) ) << "the tab's label kept changing";
	const Picture saved = program.Grab( tabs );

	// A click into the text gives it the keyboard; the typed key marks the tab.
	ClickAt( { 300, 300 } );
	bool marked = false;
	for ( int attempt = 0; attempt < 4 && !marked; ++attempt ) {
		program.Key( "x" );
		marked = program.WaitFor( [&] { return program.Grab( tabs ).rgb != saved.rgb; }, 10s );
	}
	ASSERT_TRUE( marked ) << "the typed key did not mark the tab";
	const Picture unsaved = program.Grab( tabs );
	program.SaveScreen( ProgramHarness::ShotFile( ".unsaved.png" ) );

	fs::permissions( file, fs::perms( 0444 ) );
	const FileAsItIs before = Look( file );
	ASSERT_NO_FATAL_FAILURE( SaveAndAnswerTheBox( ".box.png" ) );
	EXPECT_EQ( Look( file ), before ) << "the pack file changed";
	std::cout << "the shader pack before and after the save: " << before << "\n";
	EXPECT_FALSE( fs::exists( file.string() + ".tmp" ) );
	// The mark stays: the label is drawn as it was before the key.
	EXPECT_TRUE( program.WaitFor( [&] { return program.Grab( tabs ).rgb == unsaved.rgb; }, kReactLimit ) ) << "the tab lost its mark";
	program.SaveScreen( ProgramHarness::ShotFile( ".after.png" ) );
	ExpectOnlyErrorsAbout( "the pack /data/Helpers/Helpers.shp is read-only.", "/data/Helpers/Helpers.shp" );
}

} // namespace
} // namespace VGE::E2E
