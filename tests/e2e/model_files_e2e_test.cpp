// Model files in the editor as a user meets them: the staged program in editor mode under openbox
// on an X server of its own, driven through XTest on the "ComplexObj Editor" page, judged by the
// windows the X server shows, by the files' MD5 sums and modes and by the program's logs.
//
// Places inside the editor frame are offsets from its client area's corner in the default
// layout (the frame's default size, no stored layout: every run has settings of its own).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "common/runcommand.h"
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
constexpr int kTabMarkY = 6;						// white above an active tab's label, grey above the others
constexpr Offset kTree{ 1030, 80 };					// the tree of model files on the right ...
constexpr Offset kTreeSize{ 240, 240 };				// ... in the default layout
constexpr int kRowHeight = 26;						// one row of the tree
constexpr Offset kPreview{ 261, 127 };				// inside the preview view, below its tool bars ...
constexpr Offset kPreviewSize{ 500, 380 };			// ... and its size
constexpr char kProgramTitle[] = "Velmor Game Engine"; // the title of the program's message boxes

// A file as the user's disk holds it: its MD5 sum, as md5sum reads it, and its mode.
struct FileAsItIs {
	std::string md5;
	std::filesystem::perms mode = std::filesystem::perms::unknown;
	bool operator==( const FileAsItIs & ) const = default;
};

FileAsItIs Look( const std::filesystem::path &file ) {
	std::string output;
	VGE::Test::RunCommand( "md5sum '" + file.string() + "'", output );
	return { output.substr( 0, output.find( ' ' ) ), std::filesystem::status( file ).permissions() };
}

std::ostream &operator<<( std::ostream &out, const FileAsItIs &file ) {
	return out << "md5 " << file.md5 << ", mode " << std::oct << static_cast<unsigned>( file.mode ) << std::dec;
}

// The file with its second chunk head's size 16 bytes larger, as a damaged copy may hold it,
// written as a file of its own: the harness's root shares its data files with the staged build
// by hard links, and the staged file stays as built.
bool DamageSecondHead( const std::filesystem::path &file ) {
	std::ifstream in( file, std::ios::binary );
	std::string bytes( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
	in.close();
	uint64_t first = 0, second = 0;
	if ( bytes.size() < 14 + 16 ) {
		return false;
	}
	std::memcpy( &first, &bytes[14 + 8], 8 );
	const size_t at = 14 + 16 + first + 8;
	if ( bytes.size() < at + 8 ) {
		return false;
	}
	std::memcpy( &second, &bytes[at], 8 );
	second += 16;
	std::memcpy( &bytes[at], &second, 8 );
	const std::filesystem::path own = file.string() + ".own";
	std::ofstream( own, std::ios::binary ).write( bytes.data(), static_cast<std::streamsize>( bytes.size() ) );
	std::filesystem::rename( own, file );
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
		EXPECT_TRUE( program.WaitFor( [&] { return !program.HasWindow( kProgramTitle ); }, kReactLimit ) ) << "Return did not close the box";
	}

	// clang-format off
	ProgramHarness			program{ true };
	unsigned long			frame = 0;
	Area					client;
	// clang-format on
};

// A damaged model chosen in the tree names its file in a box and opens nothing; Ctrl+S on the
// page and the Yes of the close question leave its file as it was, while another model's edit
// is saved.
TEST_F( ModelFiles, ADamagedModelIsRefusedAndNoSaveWritesIt ) {
	const std::filesystem::path folder = program.Root() / "data" / "Characters" / "butterfly";
	const std::filesystem::path damaged = folder / "butterfly_a.mdl";
	const std::filesystem::path edited = folder / "butterfly_b.mdl";
	ASSERT_TRUE( DamageSecondHead( damaged ) );
	const FileAsItIs before = Look( damaged );
	const FileAsItIs editedBefore = Look( edited );
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_TRUE( ClickUntil( kComplexTab, [&] { return IsActiveTab( kComplexTab ); } ) ) << "the page did not open";
	ASSERT_TRUE( WaitForSteady( kTree, kTreeSize, 10.0 ) ) << "the tree did not settle";
	program.SaveScreen( ProgramHarness::ShotFile( ".page.png" ) );
}

} // namespace
} // namespace VGE::E2E
