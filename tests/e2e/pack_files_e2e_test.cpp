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
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <unistd.h>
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

std::string ReadFile( const fs::path &file ) {
	std::ifstream in( file, std::ios::binary );
	return std::string( std::istreambuf_iterator<char>( in ), {} );
}

void WriteFile( const fs::path &file, const std::string &bytes ) {
	std::ofstream( file, std::ios::binary | std::ios::trunc ).write( bytes.data(), std::streamsize( bytes.size() ) );
}

uint64_t U64At( const std::string &bytes, size_t at ) {
	uint64_t value = 0;
	std::memcpy( &value, bytes.data() + at, 8 );
	return value;
}

// Both header copies of a material pack ("VL.MP": they follow its 5 bytes).
void PointHeaderAt( std::string &bytes, uint64_t directory ) {
	std::memcpy( bytes.data() + 5, &directory, 8 );
	std::memcpy( bytes.data() + 13, &directory, 8 );
}

// What vpackls prints for the pack file (with its options), and its exit code.
std::string PackListing( const fs::path &file, int &code, const std::string &options = "" ) {
	const std::string command = std::string( VELMOR_VPACKLS ) + " " + options + " '" + file.string() + "' 2>&1";
	std::string out;
	FILE *pipe = popen( command.c_str(), "r" );
	if ( pipe == nullptr ) {
		code = -1;
		return out;
	}
	char buffer[4096];
	for ( size_t got; ( got = fread( buffer, 1, sizeof( buffer ), pipe ) ) > 0; ) {
		out.append( buffer, got );
	}
	const int status = pclose( pipe );
	code = WIFEXITED( status ) ? WEXITSTATUS( status ) : -1;
	return out;
}

// A field of the process's status in bytes ("VmHWM:", "VmRSS:").
uint64_t StatusBytes( pid_t process, const std::string &field ) {
	std::ifstream status( "/proc/" + std::to_string( process ) + "/status" );
	for ( std::string line; std::getline( status, line ); ) {
		if ( line.rfind( field, 0 ) == 0 ) {
			return std::stoull( line.substr( field.size() ) ) * 1024;
		}
	}
	return 0;
}

// The records of a material pack's root list as its header finds them; empty when an entry
// holds entries of its own (none of this writer's) or the list is cut.
struct Record {
	std::string name;
	uint64_t offset = 0, size = 0;
	size_t begin = 0, end = 0; // the record's bytes in the file
};
std::vector<Record> RootRecords( const std::string &bytes ) {
	std::vector<Record> records;
	size_t at = bytes.size() >= 21 ? U64At( bytes, 5 ) : bytes.size();
	while ( at + 21 <= bytes.size() && bytes[at] == '\x01' ) {
		Record record{ {}, U64At( bytes, at + 1 ), U64At( bytes, at + 9 ), at, 0 };
		uint32_t units = 0;
		std::memcpy( &units, bytes.data() + at + 17, 4 );
		at += 21;
		for ( uint32_t unit = 0; unit < units && at + 1 < bytes.size(); ++unit, at += 2 ) {
			record.name += bytes[at];
		}
		if ( at >= bytes.size() || bytes[at] != '\0' ) {
			return {};
		}
		record.end = ++at;
		records.push_back( record );
	}
	return at < bytes.size() && bytes[at] == '\0' ? records : std::vector<Record>();
}

// What another program's write leaves: the file's last write time moves on.
void StampLater( const fs::path &file ) {
	fs::last_write_time( file, fs::last_write_time( file ) + 2s );
}

// Another program's writer: the data of a root entry of a material pack rewritten in place (its
// first 32.0f, the specular power, made 16.0f, so its offset and size stay). False when the pack
// lists no such entry or it holds no 32.0f.
bool RewriteInPlace( const fs::path &file, const std::string &name ) {
	const std::string bytes = ReadFile( file );
	for ( const Record &record : RootRecords( bytes ) ) {
		if ( record.name != name || record.offset + record.size > bytes.size() ) {
			continue;
		}
		const size_t power = bytes.substr( record.offset, record.size ).find( std::string( "\0\0\0\x42", 4 ) );
		if ( power == std::string::npos ) {
			return false;
		}
		std::fstream out( file, std::ios::in | std::ios::out | std::ios::binary );
		out.seekp( std::streamoff( record.offset + power + 2 ) );
		out.write( "\x80\x41", 2 );
		const bool written = out.good();
		out.close();
		StampLater( file );
		return written;
	}
	return false;
}

// Another program's writer: a root entry removed as a pack removes one, by a directory without
// it after the file's end that the header then points at.
bool RemoveEntry( const fs::path &file, const std::string &name ) {
	std::string bytes = ReadFile( file );
	std::string directory;
	bool found = false;
	for ( const Record &record : RootRecords( bytes ) ) {
		found = found || record.name == name;
		if ( record.name != name ) {
			directory += bytes.substr( record.begin, record.end - record.begin );
		}
	}
	if ( !found ) {
		return false;
	}
	PointHeaderAt( bytes, bytes.size() );
	WriteFile( file, bytes + directory + std::string( 1, '\0' ) );
	StampLater( file );
	return true;
}

class PackFilesEndToEnd : public EditorEndToEnd {
protected:
	// A question another question follows at once, answered as AnswerBox answers it: the next
	// question's window, 0 when none came.
	unsigned long AnswerForTheNext( unsigned long box, const std::string &shot, const std::string &keys ) {
		PressOnBox( box, shot, keys );
		unsigned long next = 0;
		program.WaitFor(
			[&] {
			next = program.WaitForWindow( kQuestionTitle, 200ms );
			return next != 0 && next != box;
			},
			kReactLimit );
		return next != box ? next : 0;
	}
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

	// The Default pack's bytes damaged before the editor starts (damage says what the box names),
	// then Optimize Package on it: the box that names the damage, and the file with every byte.
	void OptimizeTheDefaultPackDamagedBy( const std::function<std::string( std::string & )> &damage ) {
		const fs::path file = program.Root() / "data" / "Maps" / "Default.mtp";
		std::string bytes;
		{
			std::ifstream in( file, std::ios::binary );
			bytes.assign( std::istreambuf_iterator<char>( in ), {} );
		}
		ASSERT_GT( bytes.size(), 64u );
		const std::string refusal = damage( bytes );
		ASSERT_FALSE( refusal.empty() );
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
		ExpectOnlyErrorsAbout( "Failed to optimize the material pack: the pack /data/Maps/Default.mtp is damaged (" + refusal + ")",
			"/data/Maps/Default.mtp" );
	}
};

// The Default pack open on its "Red" material (the preview's teapot turns red), then made
// read-only by another program: Ctrl+S shows the read-only box, and the pack file keeps its
// bytes and its mode although the stream the editor holds open could still write it.
TEST_F( PackFilesEndToEnd, CtrlSIntoAMaterialPackMadeReadOnlyWhileOpenShowsTheBoxAndKeepsTheFile ) {
	const fs::path file = program.Root() / "data" / "Maps" / "Default.mtp";
	SaveIntoTheDefaultPack(
		[&] { fs::permissions( file, fs::perms( 0444 ) ); }, "Failed to save material Red: the pack /data/Maps/Default.mtp is read-only." );
}

// The Default pack's folder on a full disk: Ctrl+S on "Red" appends bytes the disk refuses once
// they are handed over. The box tells the disk's reason, and the pack file keeps its bytes, so
// the pack still opens with every material.
TEST_F( PackFilesEndToEnd, CtrlSIntoAMaterialPackOnAFullDiskShowsTheBoxAndKeepsThePack ) {
	environment = FullFolder( program.Root() / "data" / "Maps", "Default.mtp" ).Environment();
	SaveIntoTheDefaultPack( [] {}, "Failed to save material Red into the pack /data/Maps/Default.mtp: No space left on device." );
}

// The Default pack with a directory record damaged before the editor starts: the marker of its
// last material's record ("Gold") is 0x02, which ends the list there, so the pack opens with
// "Ground", "Red" and "Blue". Ctrl+S on "Red" shows the box that names the damage, and the pack
// file keeps every byte, "Gold" with them.
TEST_F( PackFilesEndToEnd, CtrlSIntoAMaterialPackWithADamagedDirectoryRecordShowsTheBoxAndWritesNothing ) {
	const fs::path file = program.Root() / "data" / "Maps" / "Default.mtp";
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
	OptimizeTheDefaultPackDamagedBy( []( std::string &bytes ) {
		uint64_t directory = 0;
		std::memcpy( &directory, bytes.data() + 5, 8 );
		if ( directory >= bytes.size() || bytes[directory] != '\x01' )
			return std::string(); // no record at the directory's start
		bytes[directory] = '\0';
		return "a list of its directory ends with the byte 0x00 at offset " + std::to_string( directory ) +
			   ", where the bytes after it read as a record of that list";
	} );
}

// The Default pack with both header copies moved one byte back, onto the last 0x00 of its last
// material's data, and what a killed write leaves after its directory: the header points at an
// empty list, yet the directory after it lists every material. Optimize Package shows the box
// that names the damage instead of compacting the pack down to its header, and the pack file
// keeps every byte.
TEST_F( PackFilesEndToEnd, OptimizeOnAPackWhoseHeaderWasMovedShowsTheBoxAndKeepsEveryByte ) {
	OptimizeTheDefaultPackDamagedBy( []( std::string &bytes ) {
		uint64_t directory = 0;
		std::memcpy( &directory, bytes.data() + 5, 8 );
		if ( directory >= bytes.size() || bytes[directory - 1] != '\0' )
			return std::string(); // the data before the directory does not end with 0x00
		const uint64_t moved = directory - 1;
		std::memcpy( bytes.data() + 5, &moved, 8 );
		std::memcpy( bytes.data() + 13, &moved, 8 );
		bytes.append( 100, '\x5A' );
		return "the directory its header points at, at offset " + std::to_string( moved ) + ", does not account for the list at offset " +
			   std::to_string( directory ) + " after it, which lists data no write from that directory lists";
	} );
}

// A shader of the helper pack open in a tab, the pack made read-only by another program, a key
// typed into the tab and Ctrl+S: the read-only box, the pack file as it was, and the tab still
// marked unsaved (its label changes when the mark goes).
TEST_F( PackFilesEndToEnd, CtrlSIntoAShaderPackMadeReadOnlyWhileOpenShowsTheBoxAndKeepsTheMark ) {
	const fs::path file = program.Root() / "data" / "Helpers" / "Helpers.shp";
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

// The Default pack with both header copies moved short of its directory onto a 0x00 whose next
// byte begins no record: the header points at no directory that accounts for the file, so the
// pack is damaged. New Material on it shows the box that names the damage and writes nothing:
// the file keeps every byte, and vpackls names the damage too.
TEST_F( PackFilesEndToEnd, NewMaterialInAPackWhoseHeaderPointsShortShowsTheBoxAndKeepsEveryByte ) {
	const fs::path file = program.Root() / "data" / "Maps" / "Default.mtp";
	const std::string original = ReadFile( file );
	ASSERT_GT( original.size(), 64u );
	const uint64_t directory = U64At( original, 5 );
	uint64_t wrong = directory - 2;
	while ( wrong > 21 && !( original[wrong] == '\0' && original[wrong + 1] != '\x01' ) ) {
		--wrong;
	}
	ASSERT_GT( wrong, 21u ) << "no 0x00 before the directory";
	std::string misplaced = original;
	PointHeaderAt( misplaced, wrong );
	WriteFile( file, misplaced );
	const FileAsItIs before = Look( file );

	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	// "n" chooses New Material
	ASSERT_TRUE( ChooseInTheDefaultPacksMenu( "n", [&] { return program.HasWindow( kProgramTitle ); } ) )
		<< "New Material showed no message box";
	const unsigned long box = program.WaitForWindow( kProgramTitle, kReactLimit );
	ASSERT_NE( box, 0ul );
	AnswerBox( box, ".box.png" );
	EXPECT_EQ( Look( file ), before ) << "the pack file changed";
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( std::any_of( errors.begin(), errors.end(),
		[]( const std::string &error ) { return error.find( "/data/Maps/Default.mtp is damaged" ) != std::string::npos; } ) )
		<< testing::PrintToString( errors );
	int code = 0;
	const std::string listing = PackListing( file, code );
	std::cout << "vpackls on the pack:\n" << listing;
	EXPECT_NE( code, 0 ) << "vpackls took the pack for a whole one";
}

// The Default pack with 2 GiB of sparse tail after its directory (as a killed write or a tool may
// leave it): F2 on "Red" in the material tree renames it, and the editor's resident peak grows by
// far less than the tail: the tail is neither read nor written over.
TEST_F( PackFilesEndToEnd, ARenameInAPackWithALongSparseTailCostsNoMemoryForTheTail ) {
	const fs::path file = program.Root() / "data" / "Maps" / "Default.mtp";
	const uint64_t tail = uint64_t( 2 ) << 30;
	const uint64_t length = fs::file_size( file ) + tail;
	ASSERT_EQ( truncate( file.c_str(), static_cast<off_t>( length ) ), 0 );
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_NO_FATAL_FAILURE( OpenRedOfTheDefaultPack() );
	const pid_t process = program.Process();
	ASSERT_NE( process, 0 ) << "the program's process was not found";
	std::ofstream( "/proc/" + std::to_string( process ) + "/clear_refs" ) << "5";
	const uint64_t before = StatusBytes( process, "VmRSS:" );
	ClickAt( { 1131, 170 } );
	program.Key( "F2" );
	Type( "Rose" );
	program.Key( "Return" );
	ASSERT_TRUE( program.WaitFor( [&] { return fs::file_size( file ) != length; }, kReactLimit ) ) << "the rename wrote nothing";
	EXPECT_GT( fs::file_size( file ), length ) << "the tail was cut off";
	const uint64_t peak = StatusBytes( process, "VmHWM:" );
	std::cout << "resident before the rename " << before / 1024 << " KiB, peak after it " << peak / 1024 << " KiB\n";
	program.SaveScreen( ProgramHarness::ShotFile( ".renamed.png" ) );
	EXPECT_LT( peak, before + ( uint64_t( 64 ) << 20 ) );
	program.Kill();
	int code = 0;
	const std::string listing = PackListing( file, code );
	std::cout << listing;
	EXPECT_EQ( code, 0 );
	EXPECT_NE( listing.find( "Rose" ), std::string::npos );
	EXPECT_NE( listing.find( "4 entries" ), std::string::npos );
}

// The Default pack open on "Red", its mode changed and changed back by another program (its
// change time moves, its contents do not): Ctrl+S saves with no box, the pack file grows by the
// material, and vpackls lists every material.
TEST_F( PackFilesEndToEnd, CtrlSIntoAMaterialPackWhoseModeChangedWhileOpenSaves ) {
	const fs::path file = program.Root() / "data" / "Maps" / "Default.mtp";
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_NO_FATAL_FAILURE( OpenRedOfTheDefaultPack() );
	const fs::perms mode = fs::status( file ).permissions();
	fs::permissions( file, fs::perms( 0444 ) );
	fs::permissions( file, mode );
	const FileAsItIs before = Look( file );
	const uintmax_t size = fs::file_size( file );
	std::cout << "the pack before the save: " << before << "\n";
	program.Key( "ctrl+s" );
	EXPECT_TRUE( program.WaitFor( [&] { return fs::file_size( file ) > size; }, kReactLimit ) ) << "the save wrote nothing";
	EXPECT_TRUE( KeysHandled( [&] { return program.HasWindow( kProgramTitle ); } ) ) << "the keys were never handled";
	EXPECT_FALSE( program.HasWindow( kProgramTitle ) ) << "a box showed";
	program.SaveScreen( ProgramHarness::ShotFile( ".saved.png" ) );
	const FileAsItIs after = Look( file );
	std::cout << "the pack after the save: " << after << "\n";
	EXPECT_NE( after.md5, before.md5 );
	EXPECT_EQ( after.mode, before.mode );
	EXPECT_TRUE( UnexpectedErrors( program ).empty() ) << testing::PrintToString( UnexpectedErrors( program ) );
	program.Kill();
	int code = 0;
	const std::string listing = PackListing( file, code );
	std::cout << listing;
	EXPECT_EQ( code, 0 );
	EXPECT_NE( listing.find( "4 entries" ), std::string::npos );
}

// The Default pack open on "Red"; another program rewrites Red's data in place (its offset and
// size stay). Ctrl+S asks whether to save into the changed pack and, on Yes, about Red by name:
// No writes nothing, and so does the No at the same question the next Ctrl+S asks again; Yes at
// the third writes the editor's Red, and vpackls decodes it beside every material.
TEST_F( PackFilesEndToEnd, CtrlSOverAMaterialAnotherProgramRewroteInPlaceAsksByNameEveryTime ) {
	const fs::path file = program.Root() / "data" / "Maps" / "Default.mtp";
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_NO_FATAL_FAILURE( OpenRedOfTheDefaultPack() );
	const uintmax_t size = fs::file_size( file );
	ASSERT_TRUE( RewriteInPlace( file, "Red" ) );
	ASSERT_EQ( fs::file_size( file ), size );
	const FileAsItIs theirs = Look( file );
	int code = 0;
	const std::string rewritten = PackListing( file, code, "--decode" );
	std::cout << "as the other program left it:\n" << rewritten;
	const auto redsSpecular = []( const std::string &listing ) {
		const size_t red = listing.find( "\nRed " ), specular = listing.find( "specular", red );
		return red == std::string::npos || specular == std::string::npos
				   ? std::string()
				   : listing.substr( specular, listing.find( '\n', specular ) - specular );
	};
	EXPECT_EQ( redsSpecular( rewritten ), "specular 0.4 0.4 0.4 16" );

	const unsigned long packChanged = KeyForWindow( "ctrl+s", kQuestionTitle );
	ASSERT_NE( packChanged, 0ul ) << "the save asked nothing";
	const unsigned long redToo = AnswerForTheNext( packChanged, ".pack-changed.png", "Return" );
	ASSERT_NE( redToo, 0ul ) << "Red was not asked about";
	AnswerBox( redToo, ".red-too.png", "alt+n" );
	EXPECT_EQ( Look( file ), theirs ) << "the No wrote";

	const unsigned long again = KeyForWindow( "ctrl+s", kQuestionTitle );
	ASSERT_NE( again, 0ul ) << "the next save did not ask again";
	AnswerBox( again, ".red-again.png", "alt+n" );
	EXPECT_EQ( Look( file ), theirs ) << "the second No wrote";

	const unsigned long yes = KeyForWindow( "ctrl+s", kQuestionTitle );
	ASSERT_NE( yes, 0ul ) << "the third save did not ask";
	AnswerBox( yes, ".red-yes.png", "alt+y" );
	EXPECT_TRUE( program.WaitFor( [&] { return fs::file_size( file ) > size; }, kReactLimit ) ) << "the Yes wrote nothing";
	program.SaveScreen( ProgramHarness::ShotFile( ".saved.png" ) );
	program.Kill();
	const std::string listing = PackListing( file, code, "--decode" );
	std::cout << "after the Yes:\n" << listing;
	EXPECT_EQ( code, 0 );
	EXPECT_NE( listing.find( "4 entries" ), std::string::npos );
	EXPECT_EQ( redsSpecular( listing ), "specular 0.4 0.4 0.4 32" ) << "the editor's Red";
}

// The Default pack open; another program deletes "Blue" while the editor shows it. Ctrl+S on
// Blue asks, by name, whether to save it again, and No keeps it deleted, at the next Ctrl+S too.
// The other program then rewrites "Gold": Ctrl+Delete on "Red" reads the pack again as a save
// does (asking first) and deletes Red, keeping Gold as that program wrote it. With the pack's
// folder removed, F2 on "Ground" fails with a box and the tree keeps "Ground"; with the folder
// back, the same rename makes the pack anew. vpackls decodes each state.
TEST_F( PackFilesEndToEnd, DeletesByAnotherProgramStayAndAFailedRenameChangesNothing ) {
	const fs::path file = program.Root() / "data" / "Maps" / "Default.mtp";
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_NO_FATAL_FAILURE( OpenRedOfTheDefaultPack() );
	constexpr Offset kGround{ 1131, 170 - kTreeRowHeight }, kRed{ 1131, 170 }, kBlue{ 1131, 170 + kTreeRowHeight };
	ClickAt( kBlue );
	ASSERT_TRUE( program.WaitFor( [&] { return CentreOf( program.Grab( Preview() ), IsRed, 500 ).first < 0.0; }, kReactLimit ) )
		<< "Blue was not shown";
	ASSERT_TRUE( RemoveEntry( file, "Blue" ) );
	const FileAsItIs theirs = Look( file );
	int code = 0;
	std::cout << "Blue deleted by the other program:\n" << PackListing( file, code );

	const unsigned long packChanged = KeyForWindow( "ctrl+s", kQuestionTitle );
	ASSERT_NE( packChanged, 0ul ) << "the save asked nothing";
	const unsigned long firstBlueGone = AnswerForTheNext( packChanged, ".pack-changed.png", "Return" );
	for ( const char *shot : { ".blue-gone.png", ".blue-gone-again.png" } ) {
		const unsigned long blueGone = std::string( shot ) == ".blue-gone.png" ? firstBlueGone : KeyForWindow( "ctrl+s", kQuestionTitle );
		ASSERT_NE( blueGone, 0ul ) << shot << ": Blue was not asked about";
		AnswerBox( blueGone, shot, "alt+n" );
		EXPECT_EQ( Look( file ), theirs ) << shot << ": the No wrote";
	}

	ASSERT_TRUE( RewriteInPlace( file, "Gold" ) );
	ASSERT_TRUE( ClickAndWait( kRed, [&] { return CentreOf( program.Grab( Preview() ), IsRed, 500 ).first >= 0.0; } ) )
		<< "Red was not shown";
	const unsigned long sure = KeyForWindow( "ctrl+Delete", kQuestionTitle );
	ASSERT_NE( sure, 0ul ) << "the delete asked nothing";
	const unsigned long deleteChanged = AnswerForTheNext( sure, ".sure.png", "alt+y" );
	ASSERT_NE( deleteChanged, 0ul ) << "the delete did not ask about the changed pack";
	AnswerBox( deleteChanged, ".delete-pack-changed.png", "alt+y" );
	ASSERT_TRUE( program.WaitFor( [&] { return PackListing( file, code ).find( "\nRed " ) == std::string::npos; }, kReactLimit ) )
		<< "Red was not deleted";
	EXPECT_TRUE( KeysHandled( [&] { return program.HasWindow( kProgramTitle ); } ) ) << "the keys were never handled";
	EXPECT_FALSE( program.HasWindow( kProgramTitle ) ) << "a failure showed";
	program.SaveScreen( ProgramHarness::ShotFile( ".deleted.png" ) );
	const std::string deleted = PackListing( file, code, "--decode" );
	std::cout << "Red deleted by the editor:\n" << deleted;
	EXPECT_NE( deleted.find( "2 entries" ), std::string::npos );
	EXPECT_NE( deleted.find( "specular 0.4 0.4 0.4 16" ), std::string::npos ) << "Gold as the other program wrote it";

	const fs::path folder = file.parent_path(), aside = folder.string() + ".aside";
	fs::rename( folder, aside );
	ClickAt( kGround );
	ASSERT_TRUE( WaitForSteady( kResourceTree, kResourceTreeSize ) );
	const Picture tree = program.Grab( Inside( kResourceTree, kResourceTreeSize ) );
	program.Key( "F2" );
	Type( "Crimson" );
	const unsigned long failed = KeyForWindow( "Return", kProgramTitle );
	ASSERT_NE( failed, 0ul ) << "the failed rename showed no box";
	AnswerBox( failed, ".rename-failed.png", "Return" );
	program.SaveScreen( ProgramHarness::ShotFile( ".after-failed-rename.png" ) );
	EXPECT_EQ( Difference( program.Grab( Inside( kResourceTree, kResourceTreeSize ) ), tree ), 0.0 ) << "the tree changed";
	// Ground, still selected, clicked again as a user does before F2, and the name typed at a
	// typist's pace: the slow second click's own edit, due half a second later, must not start
	// anew over the one F2 opened and lose the keys typed so far. The rename is done once the
	// pack made anew lists the new name; the tree's label proves no write.
	fs::create_directory( folder );
	ClickAt( kGround );
	program.Key( "F2" );
	std::vector<std::string> keys;
	for ( const char c : std::string( "Crimson" ) )
		keys.push_back( KeyOf( c ) );
	program.TypeByServer( keys, 150ms );
	program.Key( "Return" );
	std::string renamed;
	EXPECT_TRUE( program.WaitFor(
		[&] {
		renamed = fs::exists( file ) ? PackListing( file, code, "--decode" ) : std::string();
		return renamed.find( "Crimson" ) != std::string::npos;
		},
		kReactLimit ) )
		<< "the pack made anew does not list the new name:\n"
		<< renamed;
	EXPECT_TRUE( program.WaitFor(
		[&] { return Difference( program.Grab( Inside( kResourceTree, kResourceTreeSize ) ), tree ) > 0.0; }, kReactLimit ) )
		<< "the tree does not show the new name";
	program.SaveScreen( ProgramHarness::ShotFile( ".renamed.png" ) );
	program.Kill();
	renamed = PackListing( file, code, "--decode" );
	std::cout << "renamed into the pack made anew:\n" << renamed;
	EXPECT_EQ( code, 0 );
	EXPECT_NE( renamed.find( "Crimson" ), std::string::npos );
	EXPECT_EQ( renamed.find( "Ground" ), std::string::npos );
	EXPECT_EQ( renamed.find( "Blue" ), std::string::npos );
	EXPECT_NE( renamed.find( "2 entries" ), std::string::npos );
	fs::remove_all( folder );
	fs::rename( aside, folder );
}

} // namespace
} // namespace VGE::E2E
