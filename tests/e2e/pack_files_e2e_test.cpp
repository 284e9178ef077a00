// Pack files as the editor leaves them when they cannot be written: the staged program in editor
// mode under openbox on an X server of its own, driven through XTest, judged by the message box it
// shows, by the pack file's MD5 sum and mode, and by its logs. The program runs as root here, which
// the kernel lets write any file whatever its mode.
//
// Places inside the editor frame are offsets from its client area's corner in the default layout
// (every run has settings of its own).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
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

constexpr int kFirstRow = 102;				 // the shader tree's first row
constexpr Offset kShaderTabs{ 10, 76 };		 // the shader tabs' labels ...
constexpr Offset kShaderTabsSize{ 400, 20 }; // ... and their row

class PackFilesEndToEnd : public EditorEndToEnd {
protected:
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
		const int first = labelEnd( kFirstRow ), second = labelEnd( kFirstRow + kTreeRowHeight );
		return second >= 0 && second < first ? kFirstRow + kTreeRowHeight : kFirstRow;
	}
};

// The Default pack open on its "Red" material (the preview's teapot turns red), then made
// read-only by another program: Ctrl+S shows the read-only box, and the pack file keeps its
// bytes and its mode although the stream the editor holds open could still write it.
TEST_F( PackFilesEndToEnd, CtrlSIntoAMaterialPackMadeReadOnlyWhileOpenShowsTheBoxAndKeepsTheFile ) {
	const fs::path file = program.Root() / "data" / "Maps" / "Default.mtp";
	Unshare( file );
	SaveIntoTheDefaultPack(
		[&] { fs::permissions( file, fs::perms( 0444 ) ); }, "Failed to save material Red: the pack /data/Maps/Default.mtp is read-only." );
}

// The Default pack's folder on a full disk: Ctrl+S on "Red" appends bytes the disk refuses once
// they are handed over. The box tells the disk's reason, and the pack file keeps its bytes, so
// the pack still opens with every material.
TEST_F( PackFilesEndToEnd, CtrlSIntoAMaterialPackOnAFullDiskShowsTheBoxAndKeepsThePack ) {
	const FullFolder full( program.Root() / "data" / "Maps", "Default.mtp" );
	if ( !full.Refusal().empty() )
		GTEST_SKIP() << full.Refusal();
	SaveIntoTheDefaultPack( [] {}, "Failed to save material Red into the pack /data/Maps/Default.mtp: No space left on device." );
}

// The Default pack with a directory record damaged before the editor starts: the marker of its
// last material's record ("Gold") is 0x02, which ends the list there, so the pack opens with
// "Ground", "Red" and "Blue". Ctrl+S on "Red" shows the box that names the damage, and the pack
// file keeps every byte, "Gold" with them.
TEST_F( PackFilesEndToEnd, CtrlSIntoAMaterialPackWithADamagedDirectoryRecordShowsTheBoxAndWritesNothing ) {
	const fs::path file = program.Root() / "data" / "Maps" / "Default.mtp";
	Unshare( file );
	std::string bytes;
	{
		std::ifstream in( file, std::ios::binary );
		bytes.assign( std::istreambuf_iterator<char>( in ), {} );
	}
	// the directory's last record, the one before the root list's end: "Gold" (4 units), no children
	const size_t gold = bytes.size() - 1 - ( 1 + 16 + 4 + 8 + 1 );
	ASSERT_GT( bytes.size(), 64u );
	ASSERT_EQ( bytes.compare( gold + 21, 8, std::string( "G\0o\0l\0d\0", 8 ) ), 0 ) << "no Gold record where expected";
	ASSERT_EQ( bytes[gold], '\x01' );
	bytes[gold] = '\x02';
	std::ofstream( file, std::ios::binary | std::ios::trunc ).write( bytes.data(), std::streamsize( bytes.size() ) );
	SaveIntoTheDefaultPack( [] {}, "Failed to save material Red: the pack /data/Maps/Default.mtp is damaged (a list of its directory "
								   "ends with the byte 0x02 at offset " +
									   std::to_string( gold ) + "), and nothing is written over it." );
}

// The Default pack with the marker of its directory's first record set to 0x00, which ends the
// list before that record: the pack lists no material, and Optimize Package on it shows the box
// that names the damage instead of compacting the pack down to its header, and the pack file
// keeps every byte ("Ground", "Red", "Blue" and "Gold" with them).
TEST_F( PackFilesEndToEnd, OptimizeOnAPackWhoseDirectoryListIsCutShowsTheBoxAndKeepsEveryByte ) {
	const fs::path file = program.Root() / "data" / "Maps" / "Default.mtp";
	Unshare( file );
	std::string bytes;
	{
		std::ifstream in( file, std::ios::binary );
		bytes.assign( std::istreambuf_iterator<char>( in ), {} );
	}
	ASSERT_GT( bytes.size(), 64u );
	uint64_t directory = 0;
	std::memcpy( &directory, bytes.data() + 5, 8 );
	ASSERT_LT( directory, bytes.size() );
	ASSERT_EQ( bytes[directory], '\x01' ) << "no record at the directory's start";
	bytes[directory] = '\0';
	std::ofstream( file, std::ios::binary | std::ios::trunc ).write( bytes.data(), std::streamsize( bytes.size() ) );
	const FileAsItIs before = Look( file );

	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	// "o" chooses Optimize Package
	ASSERT_TRUE( ChooseInTheDefaultPacksMenu( "o", [&] { return program.HasWindow( kProgramTitle ); } ) )
		<< "Optimize Package showed no message box";
	const unsigned long box = program.WaitForWindow( kProgramTitle, kReactLimit );
	ASSERT_NE( box, 0ul );
	AnswerBox( box, ".box.png" );
	EXPECT_EQ( Look( file ), before ) << "the pack file changed";
	std::cout << "the pack before and after Optimize: " << before << "\n";
	EXPECT_FALSE( fs::exists( file.string() + ".tmp" ) );
	ExpectOnlyErrorsAbout( "Failed to optimize the material pack: the pack /data/Maps/Default.mtp is damaged (a list of its directory "
						   "ends with the byte 0x00 at offset " +
							   std::to_string( directory ) + ", where the bytes after it read as a record of that list)",
		"/data/Maps/Default.mtp" );
}

// A shader of the helper pack open in a tab, the pack made read-only by another program, a key
// typed into the tab and Ctrl+S: the read-only box, the pack file as it was, and the tab still
// marked unsaved (its label changes when the mark goes).
TEST_F( PackFilesEndToEnd, CtrlSIntoAShaderPackMadeReadOnlyWhileOpenShowsTheBoxAndKeepsTheMark ) {
	const fs::path file = program.Root() / "data" / "Helpers" / "Helpers.shp";
	Unshare( file );
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	// The renderer makes the pack of its generated shaders in the editor's first drawings; its
	// folder joins the tree before or after "Helpers", as the pack came before or after the tree.
	program.WaitForFile( program.Root() / "data" / "Generated" / "Shaders.shp", kStartLimit );
	ASSERT_TRUE( ShowPage( kShaderTab ) );
	ASSERT_TRUE( WaitForSteady( kResourceTree, kResourceTreeSize ) ) << "the shader tree did not settle";
	const int helpers = HelpersRow();
	ASSERT_TRUE( OpenInTree( { 1042, helpers }, Inside( { 1080, helpers + 18 }, { 120, 16 } ) ) ) << "Helpers did not open";
	ASSERT_TRUE( OpenInTree( { 1057, helpers + kTreeRowHeight }, Inside( { 1110, helpers + kTreeRowHeight + 18 }, { 120, 16 } ) ) )
		<< "Helpers.shp did not open";
	ASSERT_TRUE( OpenTabFromTree( { 1141, helpers + 2 * kTreeRowHeight }, kShaderTabs, kShaderTabsSize ) )
		<< "the shader's tab did not open";
	ASSERT_TRUE( MarkTabByTyping( { 300, 300 }, kShaderTabs, kShaderTabsSize ) ) << "the typed key did not mark the tab";
	const Area tabs = Inside( kShaderTabs, kShaderTabsSize );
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
