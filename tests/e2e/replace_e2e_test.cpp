// Files the editor replaces, as a user meets them: a map reached through a symbolic link, a pack
// optimized, a script saved past a file-size limit. The staged program in editor mode under
// openbox on an X server of its own, driven through XTest, judged by the boxes the display shows
// and by the files as md5sum and stat see them.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "e2e/editor_e2e_fixture.h"
#include "e2e/program_harness.h"

namespace VGE::E2E {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr Offset kMapSky{ 281, 147 };		   // inside the map view, above the scene: the page's keys
constexpr Offset kFirstScriptRow{ 1108, 127 }; // the script tree's first row
constexpr Offset kScriptTabs{ 10, 100 };	   // the script tabs' labels ...
constexpr Offset kScriptTabsSize{ 400, 24 };   // ... and their row
constexpr Offset kScriptText{ 400, 300 };	   // inside an open script's text

uint64_t Inode( const fs::path &file ) {
	struct stat st {};
	return stat( file.c_str(), &st ) == 0 ? st.st_ino : 0;
}

// The names of the temporary files left in the folders.
std::vector<std::string> TemporaryFiles( const std::vector<fs::path> &folders ) {
	std::vector<std::string> names;
	for ( const fs::path &folder : folders ) {
		for ( const auto &entry : fs::directory_iterator( folder ) ) {
			if ( entry.path().extension() == ".tmp" ) {
				names.push_back( entry.path().string() );
			}
		}
	}
	return names;
}

class ReplacedFiles : public EditorEndToEnd {
protected:
	// Ctrl+S, and the condition within the limit.
	bool SaveAndWait( const std::function<bool()> &saved ) {
		program.Key( "ctrl+s" );
		return program.WaitFor( saved, kReactLimit );
	}
};

// Maps/Linked.vmap is a link to a map outside the data folder: Ctrl+S writes the map the link
// leads to, with its mode, and the link stays; a second Ctrl+S saves again without asking about
// another program's change, which the first save's file is not.
TEST_F( ReplacedFiles, CtrlSOnAMapReachedThroughALinkWritesTheFileItLeadsTo ) {
	const fs::path outside = program.Root() / "outside";
	const fs::path target = outside / "Target.vmap";
	const fs::path link = program.Root() / "data" / "Maps" / "Linked.vmap";
	fs::create_directories( outside );
	fs::copy_file( program.Root() / "data" / "Maps" / "Default.vmap", target );
	fs::permissions( target, fs::perms( 0640 ) );
	fs::create_symlink( "../../outside/Target.vmap", link );
	const FileAsItIs before = Look( target );
	ASSERT_NO_FATAL_FAILURE( StartEditorOn( "/data/Maps/Linked.vmap" ) );
	ASSERT_TRUE( program.WaitForOutput( "World map loaded.", kStartLimit ) ) << program.Output();

	ClickAt( kMapSky );
	ASSERT_TRUE( SaveAndWait( [&] { return Look( target ).md5 != before.md5; } ) ) << "Ctrl+S did not write the file the link leads to";
	const FileAsItIs saved = Look( target );
	std::cout << "the map the link leads to before the save: " << before << "; after: " << saved << "\n";
	EXPECT_EQ( saved.mode, fs::perms( 0640 ) );
	ASSERT_TRUE( fs::is_symlink( link ) ) << "the link was replaced";
	EXPECT_EQ( fs::read_symlink( link ), "../../outside/Target.vmap" );

	const uint64_t first = Inode( target );
	ClickAt( kMapSky );
	EXPECT_TRUE( SaveAndWait( [&] { return Inode( target ) != first || program.HasWindow( kQuestionTitle ); } ) );
	EXPECT_FALSE( program.HasWindow( kQuestionTitle ) ) << "the second save asked about its own file";
	EXPECT_NE( Inode( target ), first ) << "the second save wrote nothing";
	program.SaveScreen( ProgramHarness::ShotFile( ".saved.png" ) );
	EXPECT_TRUE( fs::is_symlink( link ) );
	EXPECT_EQ( TemporaryFiles( { outside, link.parent_path() } ), std::vector<std::string>() );
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

// Optimize Package on the Default pack, its file kept from other users (0640): the compacted
// pack takes the file's place with the same mode.
TEST_F( ReplacedFiles, OptimizeKeepsThePackFilesMode ) {
	const fs::path file = program.Root() / "data" / "Maps" / "Default.mtp";
	fs::permissions( file, fs::perms( 0640 ) );
	const FileAsItIs before = Look( file );
	const uint64_t inode = Inode( file );
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	// "o" chooses Optimize Package
	const bool optimized = ChooseInTheDefaultPacksMenu( "o", [&] { return Inode( file ) != inode; } );
	ASSERT_TRUE( optimized ) << "Optimize Package did not replace the pack file";
	const FileAsItIs after = Look( file );
	std::cout << "the pack before Optimize: " << before << "; after: " << after << "\n";
	EXPECT_EQ( after.mode, fs::perms( 0640 ) );
	EXPECT_EQ( TemporaryFiles( { file.parent_path() } ), std::vector<std::string>() );
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

// The editor started under a file-size limit of 8,000,000 bytes (as `prlimit --fsize` starts
// it) saves a script whose file would pass it: the write fails as on a full disk, the failure
// box shows, the program goes on, and the script's file stays as it was with nothing beside it.
TEST_F( ReplacedFiles, ASaveBeyondAFileSizeLimitFailsWithItsBoxAndTheEditorGoesOn ) {
	constexpr rlim_t kLimit = 8000000;
	const fs::path script = program.Root() / "data" / "big.scr";
	{
		// 8-bit text, saved as two bytes a character: the saved file passes the limit.
		const std::string line = "// one line of a long script, long enough that its saved file passes the limit\n";
		std::ofstream out( script, std::ios::binary );
		for ( size_t written = 0; written * 2 <= kLimit + 100000; written += line.size() ) {
			out << line;
		}
	}
	const FileAsItIs before = Look( script );

	// The program inherits the limit from the process that starts it.
	rlimit saved{};
	ASSERT_EQ( getrlimit( RLIMIT_FSIZE, &saved ), 0 );
	rlimit limited = saved;
	limited.rlim_cur = kLimit;
	ASSERT_EQ( setrlimit( RLIMIT_FSIZE, &limited ), 0 );
	StartEditor( false );
	ASSERT_EQ( setrlimit( RLIMIT_FSIZE, &saved ), 0 );
	if ( HasFatalFailure() ) {
		return;
	}

	ASSERT_TRUE( ShowPage( kScriptTab ) );
	ASSERT_TRUE( WaitForSteady( kResourceTree, kResourceTreeSize ) ) << "the script tree did not settle";
	ASSERT_TRUE( OpenTabFromTree( kFirstScriptRow, kScriptTabs, kScriptTabsSize ) ) << "the script's tab did not open";
	ASSERT_TRUE( MarkTabByTyping( kScriptText, kScriptTabs, kScriptTabsSize ) ) << "the typed key did not mark the tab";

	const unsigned long box = KeyForWindow( "ctrl+s", kProgramTitle );
	Ending ending;
	ASSERT_FALSE( program.WaitForEnd( 0ms, ending ) ) << "the program ended: exit " << ending.exit << ", signal " << ending.signal;
	ASSERT_NE( box, 0ul ) << "the save showed no message box";
	ASSERT_NO_FATAL_FAILURE( AnswerBox( box, ".box.png" ) );
	EXPECT_TRUE( program.IsRunning() ) << "the program ended";
	EXPECT_EQ( Look( script ), before ) << "the script's file changed";
	std::cout << "the script before and after the save: " << before << "\n";
	EXPECT_EQ( TemporaryFiles( { script.parent_path() } ), std::vector<std::string>() );
	ExpectOnlyErrorsAbout( "Failed to save script /data/big.scr: File too large.", "big.scr" );
	program.SaveScreen( ProgramHarness::ShotFile( ".after.png" ) );
}

} // namespace
} // namespace VGE::E2E
