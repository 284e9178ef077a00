// Saving in the editor as a user meets it: the staged program in editor mode under openbox on an
// X server of its own, driven through XTest, judged by the boxes the display shows and by the
// files as md5sum and stat see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/runcommand.h"
#include "e2e/editor_e2e_fixture.h"
#include "e2e/program_harness.h"
#include "editor/scene_file_bytes.h"

namespace VGE::E2E {
namespace {

using namespace std::chrono_literals;

constexpr Offset kMapSky{ 281, 147 }; // inside the map view, above the scene: the page's keys
// chunks of a map file's own sequence: its object tree and its active camera's name
constexpr uint64_t kMapTreeChunk = 10;
constexpr uint64_t kMapCameraChunk = 11;

class EditorSaves : public EditorEndToEnd {
protected:
	// The editor on a map, its frame raised and in its final place, the map loaded.
	void StartEditorLoaded( const std::string &map ) {
		ASSERT_NO_FATAL_FAILURE( StartEditorOn( map ) );
		ASSERT_TRUE( program.WaitForOutput( "World map loaded.", kStartLimit ) ) << program.Output();
	}

	// The area has shown the same for a second, bar a text cursor's blink.
	bool WaitUntilSteady( Area area ) {
		Picture shown;
		auto since = std::chrono::steady_clock::now();
		return program.WaitFor(
			[&] {
			Picture now = program.Grab( area );
			if ( shown.IsEmpty() || Difference( now, shown ) > 0.5 ) {
				shown = std::move( now );
				since = std::chrono::steady_clock::now();
				return false;
			}
			return std::chrono::steady_clock::now() - since >= 1s;
			},
			kReactLimit );
	}

	// The crate moved by a position typed into the object grid, as a user edits the map: where the
	// view shows it then.
	void MoveCrate( std::pair<double, double> &moved ) {
		ASSERT_NO_FATAL_FAILURE( SelectCrate( Crate() ) );
		ASSERT_NO_FATAL_FAILURE( OpenPositionEditor() );
		const std::pair<double, double> crate = Crate();
		program.Key( "ctrl+a" );
		Type( "-500; 0; 50" );
		program.Key( "Return" );
		ASSERT_TRUE( WaitForCrateAt( [&]( double x ) { return x < crate.first - 40.0; }, moved ) ) << "the edit did not move the crate";
	}

	// How many maps the editor has loaded so far.
	size_t MapsLoaded() {
		const std::string output = program.Output();
		size_t count = 0;
		for ( size_t at = output.find( "World map loaded." ); at != std::string::npos; at = output.find( "World map loaded.", at + 1 ) )
			++count;
		return count;
	}

	// Ctrl+O on the map page and the map's file typed into the picker's path box, as a user opens
	// another map: its page is shown, its scene drawn.
	void OpenMapTyped( const std::filesystem::path &file ) {
		const size_t loaded = MapsLoaded();
		ClickAt( kMapSky );
		const unsigned long picker = KeyForWindow( "ctrl+o", "Open map file." );
		ASSERT_NE( picker, 0ul ) << "Ctrl+O opened no picker";
		ASSERT_TRUE( WaitUntilSteady( program.Geometry( picker ) ) ) << "the picker did not settle";
		program.Key( "slash" ); // opens the picker's path box
		Type( file.string().substr( 1 ) );
		ASSERT_TRUE( WaitUntilSteady( program.Geometry( picker ) ) ) << "the picker did not settle";
		ASSERT_TRUE( ReturnClosesPicker( "Open map file." ) ) << "Return did not close the picker";
		ASSERT_TRUE( program.WaitFor( [&] { return MapsLoaded() == loaded + 1; }, kReactLimit ) ) << "no page for " << file;
		ASSERT_GE( WaitForScene().first, 0.0 );
	}

	// Ctrl+S on the map page, and its question answered by the key; false when it asked nothing.
	bool CtrlSAnswered( const char *shot, const char *key, const char *nothing ) {
		ClickAt( kMapSky );
		const unsigned long question = KeyForWindow( "ctrl+s", kQuestionTitle );
		EXPECT_NE( question, 0ul ) << nothing;
		if ( question == 0ul )
			return false;
		AnswerBox( question, shot, key );
		return true;
	}

	// Ctrl+S over a file the map page must not replace unasked: its question, and Escape, then No,
	// each leave the file as it is; a third Ctrl+S asks again and Yes writes it. The file as Yes
	// left it.
	FileAsItIs EscapeAndNoKeepThenYesSaves( const std::filesystem::path &file, const char *what ) {
		const FileAsItIs before = Look( file );
		if ( !CtrlSAnswered( ".escaped.png", "Escape", "Ctrl+S asked nothing" ) )
			return before;
		EXPECT_EQ( Look( file ), before ) << "Escape changed " << what;
		std::cout << what << " before and after Escape: " << before << "\n";
		if ( !CtrlSAnswered( ".question.png", "alt+n", "the second Ctrl+S asked nothing" ) )
			return before;
		EXPECT_EQ( Look( file ), before ) << "No changed " << what;
		std::cout << what << " before and after No: " << before << "\n";

		if ( !CtrlSAnswered( ".again.png", "alt+y", "the third Ctrl+S asked nothing" ) )
			return before;
		EXPECT_TRUE( program.WaitFor( [&] { return Look( file ).md5 != before.md5; }, kReactLimit ) ) << "Yes saved nothing";
		const FileAsItIs saved = Look( file );
		std::cout << what << " after Yes: " << saved << "\n";
		return saved;
	}
};

// The maps' folder on a full disk: Ctrl+S on the default map shows the failure box, which with
// its record gives the disk's reason, and the map file keeps its bytes with nothing beside it.
TEST_F( EditorSaves, CtrlSOfAMapOnAFullDiskSaysWhyAndKeepsTheFile ) {
	const std::filesystem::path file = program.Root() / "data" / "Maps" / "Default.vmap";
	environment = FullFolder( file.parent_path(), {} ).Environment();
	const FileAsItIs before = Look( file );
	ASSERT_NO_FATAL_FAILURE( StartEditorLoaded( "/data/Maps/Default.vmap" ) );
	ClickAt( kMapSky );
	ASSERT_NO_FATAL_FAILURE( SaveAndAnswerTheBox( ".box.png" ) );
	EXPECT_EQ( Look( file ), before ) << "the map file changed";
	std::cout << "the map before and after the save: " << before << "\n";
	EXPECT_FALSE( std::filesystem::exists( file.string() + ".tmp" ) );
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_EQ( errors.size(), 1u ) << testing::PrintToString( errors );
	for ( const std::string &error : errors ) {
		EXPECT_NE( error.find( "Failed to save map /data/Maps/Default.vmap: No space left on device." ), std::string::npos ) << error;
	}
}

// Four changed maps, the last on a full disk: the exit question's Yes saves the three it can, and
// the box that keeps the editor open names the map it could not save, as its line does; the tabs
// of the three saved maps lose their changed mark while the box is up, the fourth keeps it.
TEST_F( EditorSaves, SaveAllAtExitNamesTheMapItCouldNotSaveAndEachTabFollowsItsMap ) {
	const std::filesystem::path maps = program.Root() / "data" / "Maps";
	const std::filesystem::path fullFolder = program.Root() / "data" / "Full";
	std::filesystem::create_directories( fullFolder );
	for ( const char *name : { "A.vmap", "B.vmap", "C.vmap" } )
		std::filesystem::copy_file( maps / "Default.vmap", maps / name );
	std::filesystem::copy_file( maps / "Default.vmap", fullFolder / "D.vmap" );
	environment = FullFolder( fullFolder, {} ).Environment();
	const std::filesystem::path files[] = { maps / "A.vmap", maps / "B.vmap", maps / "C.vmap", fullFolder / "D.vmap" };
	std::vector<FileAsItIs> before;
	for ( const std::filesystem::path &file : files )
		before.push_back( Look( file ) );

	ASSERT_NO_FATAL_FAILURE( StartEditorLoaded( "/data/Maps/A.vmap" ) );
	ASSERT_GE( WaitForScene().first, 0.0 );
	std::pair<double, double> moved{ -1.0, -1.0 };
	ASSERT_NO_FATAL_FAILURE( MoveCrate( moved ) );
	for ( size_t i = 1; i < std::size( files ); ++i ) {
		ASSERT_NO_FATAL_FAILURE( OpenMapTyped( files[i] ) );
		ASSERT_NO_FATAL_FAILURE( MoveCrate( moved ) );
	}
	const Area tabs = Inside( kMapTab, { kMapViewSize.x, kMapTabSize.y } );
	ASSERT_TRUE( WaitUntilSteady( tabs ) ) << "the tabs did not settle";
	const Picture changed = program.Grab( tabs );
	program.SaveScreen( ProgramHarness::ShotFile( ".changed.png" ) );
	std::cout << "the four changed tabs are in " << ProgramHarness::ShotFile( ".changed.png" ).string() << "\n";

	const unsigned long question = KeyForWindow( "alt+F4", kProgramTitle );
	ASSERT_NE( question, 0ul ) << "Alt+F4 asked nothing";
	ASSERT_TRUE( program.WaitForPicture(
		question, []( const Picture &shown ) { return shown.Spread() > 10.0; }, kReactLimit ) );
	program.Activate( question );
	program.Key( "alt+y" );
	ASSERT_TRUE( program.WaitForOutput( "Some changes could not be saved.", kReactLimit ) ) << "Yes saved everything";
	const unsigned long box = program.WaitForWindow( kProgramTitle, kReactLimit );
	ASSERT_NE( box, 0ul ) << "no box after Yes";
	EXPECT_TRUE( program.WaitForPicture(
		box, []( const Picture &shown ) { return shown.Spread() > 10.0; }, kReactLimit ) );
	// the marks follow while the box is up, without a click on a tab
	EXPECT_TRUE( program.WaitFor( [&] { return Difference( program.Grab( tabs ), changed ) > 0.5; }, kReactLimit ) )
		<< "no tab lost its changed mark";
	program.SaveScreen( ProgramHarness::ShotFile( ".box.png" ) );
	std::cout << "the box and the tabs are in " << ProgramHarness::ShotFile( ".box.png" ).string() << "\n";

	const std::vector<std::string> errors = UnexpectedErrors( program );
	const auto named = [&]( const std::string &text ) {
		return std::count_if(
			errors.begin(), errors.end(), [&]( const std::string &error ) { return error.find( text ) != std::string::npos; } );
	};
	EXPECT_EQ( named( "Failed to save map /data/Full/D.vmap: No space left on device." ), 1 ) << testing::PrintToString( errors );
	for ( const char *saved : { "/data/Maps/A.vmap", "/data/Maps/B.vmap", "/data/Maps/C.vmap" } )
		EXPECT_EQ( named( std::string( "Failed to save map " ) + saved ), 0 ) << testing::PrintToString( errors );
	for ( size_t i = 0; i < std::size( files ); ++i ) {
		const FileAsItIs now = Look( files[i] );
		std::cout << files[i].filename().string() << " before and after Yes: " << before[i] << ", " << now << "\n";
		if ( i + 1 < std::size( files ) )
			EXPECT_NE( now.md5, before[i].md5 ) << files[i] << " was not saved";
		else
			EXPECT_EQ( now, before[i] ) << "the map on the full disk changed";
	}
	EXPECT_FALSE( std::filesystem::exists( fullFolder / "D.vmap.tmp" ) );

	// The box keeps the editor open; No at the next question ends it.
	program.Activate( box );
	program.Key( "Return" );
	ASSERT_TRUE( program.WaitFor( [&] { return !program.HasWindow( kProgramTitle ); }, kReactLimit ) ) << "Return did not close the box";
	const unsigned long again = KeyForWindow( "alt+F4", kProgramTitle );
	ASSERT_NE( again, 0ul ) << "the second Alt+F4 asked nothing";
	program.Activate( again );
	program.Key( "alt+n" );
	Ending ending;
	EXPECT_TRUE( program.WaitForEnd( 60s, ending ) ) << "No did not end the editor";
}

// A script the editor holds (its Script Editor lists it), and Save As of the map onto the script's
// file, confirmed in the picker's own question: the map page's failure box, and the script and the
// map keep their bytes.
TEST_F( EditorSaves, SaveAsOfTheMapOntoAScriptTheEditorHoldsShowsTheFailureAndKeepsTheScript ) {
	const std::filesystem::path script = program.Root() / "data" / "hello.scr";
	std::ofstream( script, std::ios::binary ) << "print(\"hello\");";
	const std::filesystem::path map = program.Root() / "data" / "Maps" / "Default.vmap";
	ASSERT_NO_FATAL_FAILURE( StartEditorLoaded( "/data/Maps/Default.vmap" ) );
	const FileAsItIs scriptBefore = Look( script ), mapBefore = Look( map );

	// The Script Editor lists the script: the editor holds it.
	ClickAt( kScriptTab );
	ASSERT_TRUE( WaitUntilSteady( Area{ client.x + 980, client.y + 110, 280, 60 } ) ) << "the script tree did not settle";
	program.SaveScreen( ProgramHarness::ShotFile( ".script.png" ) );

	// Save As on the map page, the script's name typed over the picker's.
	ClickAt( kEditorTab );
	ClickAt( kMapSky );
	const unsigned long picker = KeyForWindow( "ctrl+a", "Save map file." );
	ASSERT_NE( picker, 0ul ) << "Ctrl+A opened no picker";
	// Keys typed while the picker still fills its list may start its search instead: a user types
	// once it has settled, and presses Return once the typing shows.
	ASSERT_TRUE( WaitUntilSteady( program.Geometry( picker ) ) ) << "the picker did not settle";
	program.Key( "ctrl+a" );
	for ( const char *key : { "h", "e", "l", "l", "o", "period", "s", "c", "r" } ) {
		program.Key( key );
	}
	ASSERT_TRUE( WaitUntilSteady( program.Geometry( picker ) ) ) << "the picker did not settle";
	// Return, then Return on the picker's question (its Replace is the default) once it shows
	// over the middle of the list: the map page's box follows.
	const Area box = program.Geometry( picker );
	const Area middle{ box.x + box.width / 4, box.y + box.height / 3, box.width / 2, box.height / 3 };
	const Picture typed = program.Grab( middle );
	program.Key( "Return" );
	EXPECT_TRUE( program.WaitFor( [&] { return Difference( program.Grab( middle ), typed ) > 0.5; }, kReactLimit ) )
		<< "the picker did not ask before replacing";
	program.SaveScreen( ProgramHarness::ShotFile( ".replace.png" ) );
	const unsigned long failure = KeyForWindow( "Return", kProgramTitle );
	ASSERT_NE( failure, 0ul ) << "no box after the picker";
	ASSERT_NO_FATAL_FAILURE( AnswerBox( failure, ".box.png", "Return" ) );
	EXPECT_EQ( Look( script ), scriptBefore ) << "the script changed";
	EXPECT_EQ( Look( map ), mapBefore ) << "the map changed";
	std::cout << "the script before and after: " << scriptBefore << "; the map: " << mapBefore << "\n";
	program.SaveScreen( ProgramHarness::ShotFile( ".after.png" ) );
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_EQ( errors.size(), 1u ) << testing::PrintToString( errors );
	for ( const std::string &error : errors ) {
		EXPECT_NE( error.find( "Failed to save map /data/hello.scr." ), std::string::npos ) << error;
	}
}

// Another program copies a map over the one open in the editor; Ctrl+S asks first. Escape and No
// keep the copy; Yes saves the editor's map, and the file keeps its mode.
TEST_F( EditorSaves, CtrlSOverAMapAnotherProgramCopiedOverAsksFirst ) {
	const std::filesystem::path maps = program.Root() / "data" / "Maps";
	std::filesystem::copy_file( maps / "Default.vmap", maps / "Work.vmap" );
	std::filesystem::permissions( maps / "Work.vmap", std::filesystem::perms( 0660 ) );
	ASSERT_NO_FATAL_FAILURE( StartEditorLoaded( "/data/Maps/Work.vmap" ) );
	std::string output;
	ASSERT_EQ(
		VGE::Test::RunCommand( "cp '" + ( maps / "Boids.vmap" ).string() + "' '" + ( maps / "Work.vmap" ).string() + "'", output ), 0 )
		<< output;
	ASSERT_EQ( Look( maps / "Work.vmap" ).md5, Look( maps / "Boids.vmap" ).md5 );

	const FileAsItIs saved = EscapeAndNoKeepThenYesSaves( maps / "Work.vmap", "the copy" );
	ASSERT_FALSE( HasFailure() );
	EXPECT_EQ( saved.mode, std::filesystem::perms( 0660 ) );
	const std::vector<std::string> errors = UnexpectedErrors( program );
	for ( const std::string &error : errors ) {
		EXPECT_NE( error.find( "/data/Maps/Work.vmap was" ), std::string::npos ) << error;
	}
}

// The default map with one chunk's id complemented (as a newer version's chunk, or a damaged
// head, shows) in a copy beside it.
std::filesystem::path CopyWithIdComplemented( const std::filesystem::path &maps, uint64_t id, const char *name ) {
	std::string bytes;
	EXPECT_EQ( VGE::Test::RunCommand( "cat '" + ( maps / "Default.vmap" ).string() + "'", bytes ), 0 );
	const size_t head = EditorTest::TopChunkHead( bytes, id );
	EXPECT_NE( head, std::string::npos ) << "no chunk " << id;
	if ( head != std::string::npos ) {
		EditorTest::ComplementChunkId( bytes, head );
	}
	std::ofstream( maps / name, std::ios::binary | std::ios::trunc ).write( bytes.data(), static_cast<std::streamsize>( bytes.size() ) );
	return maps / name;
}

// The copy whose camera chunk no reader knows opens, says so in a level-3 line, and Ctrl+S asks
// before it drops the chunk: Escape and No keep the file, Yes saves.
TEST_F( EditorSaves, CtrlSOverAMapWithAChunkTheEditorCannotReadAsksFirst ) {
	const std::filesystem::path copy = CopyWithIdComplemented( program.Root() / "data" / "Maps", kMapCameraChunk, "Newer.vmap" );
	ASSERT_NO_FATAL_FAILURE( StartEditorLoaded( "/data/Maps/Newer.vmap" ) );
	EXPECT_TRUE( program.WaitForLog( "Newer.vmap holds chunks this build does not read whole", kReactLimit, 3 ) );

	EscapeAndNoKeepThenYesSaves( copy, "the map" );
	ASSERT_FALSE( HasFailure() );
	EXPECT_TRUE( program.WaitForLog( "/data/Maps/Newer.vmap was not saved over.", kReactLimit, 3 ) );
	for ( const std::string &error : UnexpectedErrors( program ) ) {
		EXPECT_NE( error.find( "Newer.vmap" ), std::string::npos ) << error;
	}
}

// The default map with the Transient bit set in the flags of the object named name, in a copy
// beside it: the object's name chunk followed by its flags chunk.
std::filesystem::path CopyWithObjectMarkedTransient( const std::filesystem::path &maps, const std::string &name, const char *copy ) {
	std::string bytes;
	EXPECT_EQ( VGE::Test::RunCommand( "cat '" + ( maps / "Default.vmap" ).string() + "'", bytes ), 0 );
	std::string chunks( 16 + 4, '\0' );
	const uint64_t nameHead[2] = { 1, 4 + 2 * name.size() }, flagsHead[2] = { 2, 4 };
	const uint32_t units = uint32_t( name.size() );
	std::memcpy( chunks.data(), nameHead, 16 );
	std::memcpy( chunks.data() + 16, &units, 4 );
	for ( const char c : name ) {
		chunks += c;
		chunks += '\0';
	}
	chunks.append( reinterpret_cast<const char *>( flagsHead ), 16 );
	const size_t at = bytes.find( chunks );
	EXPECT_NE( at, std::string::npos ) << "no object " << name;
	if ( at != std::string::npos ) {
		bytes[at + chunks.size()] |= 0x4;
	}
	std::ofstream( maps / copy, std::ios::binary | std::ios::trunc ).write( bytes.data(), static_cast<std::streamsize>( bytes.size() ) );
	return maps / copy;
}

// The copy whose ground is marked Transient (one bit of damage: no save writes such an object)
// opens with the ground, says so in a level-3 line, and Ctrl+S asks before it drops the ground:
// Escape and No keep the file, Yes saves it without the ground.
TEST_F( EditorSaves, CtrlSOverAMapWithAnObjectMarkedTransientAsksFirst ) {
	const std::filesystem::path copy = CopyWithObjectMarkedTransient( program.Root() / "data" / "Maps", "Ground", "Transient.vmap" );
	const FileAsItIs before = Look( copy );
	const uintmax_t size = std::filesystem::file_size( copy );
	ASSERT_NO_FATAL_FAILURE( StartEditorLoaded( "/data/Maps/Transient.vmap" ) );
	EXPECT_TRUE( program.WaitForLog( "is marked Transient, which no save writes", kReactLimit, 3 ) );
	EXPECT_TRUE( program.WaitForLog( "Transient.vmap holds chunks this build does not read whole", kReactLimit, 3 ) );

	EscapeAndNoKeepThenYesSaves( copy, "the map" );
	ASSERT_FALSE( HasFailure() );
	EXPECT_LT( std::filesystem::file_size( copy ), size ) << "Yes kept the ground";
	std::cout << "the map's size before and after Yes: " << size << ", " << std::filesystem::file_size( copy ) << "\n";
	EXPECT_TRUE( program.WaitForLog( "/data/Maps/Transient.vmap was not saved over.", kReactLimit, 3 ) );
	for ( const std::string &error : UnexpectedErrors( program ) ) {
		EXPECT_NE( error.find( "Transient.vmap" ), std::string::npos ) << error;
	}
}

// The copy whose tree chunk no reader knows opens nothing (its box names the file), and Ctrl+S
// writes nothing.
TEST_F( EditorSaves, AMapWhoseTreeChunkIdIsDamagedOpensNothingAndIsNotWritten ) {
	const std::filesystem::path copy = CopyWithIdComplemented( program.Root() / "data" / "Maps", kMapTreeChunk, "NoTree.vmap" );
	const FileAsItIs before = Look( copy );
	ASSERT_NO_FATAL_FAILURE( StartEditorOn( "/data/Maps/NoTree.vmap" ) );
	const unsigned long box = program.WaitForWindow( kProgramTitle, kStartLimit );
	ASSERT_NE( box, 0ul ) << "the map without its tree showed no box";
	ASSERT_NO_FATAL_FAILURE( AnswerBox( box, ".refused.png" ) );
	EXPECT_TRUE( program.WaitForLog( "Failed to load world map /data/Maps/NoTree.vmap (" + copy.string() + ": ", kReactLimit, 3 ) );
	// Ctrl+S finds no page to save
	ClickAt( kMapSky );
	program.Key( "ctrl+s" );
	EXPECT_TRUE( program.WaitForLog( "No active map present.", kReactLimit, 3 ) ) << "Ctrl+S went unanswered";
	EXPECT_EQ( Look( copy ), before ) << "the map without its tree changed";
	std::cout << "the map without its tree before and after: " << before << "\n";
}

// Ctrl+N makes a map the editor never read from a file; another program then writes a map at its
// path. Ctrl+S asks before replacing it: Escape and No keep the other program's file; Yes saves.
TEST_F( EditorSaves, CtrlSOfANewMapOverAFileAnotherProgramMadeMeanwhileAsksFirst ) {
	const std::filesystem::path maps = program.Root() / "data" / "Maps";
	const std::filesystem::path made = program.Root() / "data" / "New1.vmap";
	ASSERT_NO_FATAL_FAILURE( StartEditorLoaded( "/data/Maps/Default.vmap" ) );
	const auto loaded = [&] {
		const std::string output = program.Output();
		size_t count = 0;
		for ( size_t at = output.find( "World map loaded." ); at != std::string::npos; at = output.find( "World map loaded.", at + 1 ) ) {
			++count;
		}
		return count;
	};
	ASSERT_EQ( loaded(), 1u );

	ClickAt( kMapSky );
	const unsigned long picker = KeyForWindow( "ctrl+n", "Create new map file." );
	ASSERT_NE( picker, 0ul ) << "Ctrl+N opened no picker";
	ASSERT_TRUE( WaitUntilSteady( program.Geometry( picker ) ) ) << "the picker did not settle";
	program.Key( "ctrl+a" );
	Type( "New1.vmap" );
	ASSERT_TRUE( WaitUntilSteady( program.Geometry( picker ) ) ) << "the picker did not settle";
	program.Key( "Return" );
	ASSERT_TRUE( program.WaitFor( [&] { return loaded() == 2u; }, kReactLimit ) ) << "no page for the new map";
	ASSERT_FALSE( std::filesystem::exists( made ) ) << "New wrote a file";

	std::string output;
	ASSERT_EQ( VGE::Test::RunCommand( "cp '" + ( maps / "Boids.vmap" ).string() + "' '" + made.string() + "'", output ), 0 ) << output;
	EscapeAndNoKeepThenYesSaves( made, "the other program's file" );
	ASSERT_FALSE( HasFailure() );
	for ( const std::string &error : UnexpectedErrors( program ) ) {
		EXPECT_NE( error.find( "/data/New1.vmap was" ), std::string::npos ) << error;
	}
}

// Ctrl+R after an edit of the map asks before it throws the map's objects away: No keeps the
// crate where the edit put it; Yes empties the map. The map's file is never written.
TEST_F( EditorSaves, CtrlRAfterAnEditAsksAndNoKeepsTheMap ) {
	const std::filesystem::path map = program.Root() / "data" / "Maps" / "Default.vmap";
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	const FileAsItIs before = Look( map );
	ASSERT_GE( WaitForScene().first, 0.0 );
	std::pair<double, double> moved{ -1.0, -1.0 };
	ASSERT_NO_FATAL_FAILURE( MoveCrate( moved ) );
	moved = RestingCrate();

	ClickAt( kMapSky );
	const unsigned long question = KeyForWindow( "ctrl+r", kQuestionTitle );
	ASSERT_NE( question, 0ul ) << "Ctrl+R asked nothing";
	ASSERT_NO_FATAL_FAILURE( AnswerBox( question, ".question.png", "alt+n" ) );
	// Frames drawn after the answer still show the moved crate.
	const Area view = MapView();
	FrameCounter frames( program.DisplayName(), view.x + view.width / 2, view.y + view.height / 2 );
	ASSERT_TRUE( frames.IsReady() ) << "the X server reports no damage";
	ASSERT_TRUE( program.WaitFor( [&] { return frames.Count() >= kStillFrames; }, kViewLimit ) ) << "the view drew no frames";
	const std::pair<double, double> kept = Crate();
	program.SaveScreen( ProgramHarness::ShotFile( ".kept.png" ) );
	std::cout << "after No the screen is in " << ProgramHarness::ShotFile( ".kept.png" ).string() << "\n";
	EXPECT_GE( kept.first, 0.0 ) << "No emptied the map";
	EXPECT_LT( std::fabs( kept.first - moved.first ), 20.0 )
		<< "No took the edit back: crate at " << kept.first << ", moved to " << moved.first;

	ClickAt( kMapSky );
	const unsigned long again = KeyForWindow( "ctrl+r", kQuestionTitle );
	ASSERT_NE( again, 0ul ) << "the second Ctrl+R asked nothing";
	ASSERT_NO_FATAL_FAILURE( AnswerBox( again, ".again.png", "alt+y" ) );
	EXPECT_TRUE( program.WaitFor( [&] { return Crate().first < 0.0; }, kViewLimit ) ) << "Yes left the crate";
	program.SaveScreen( ProgramHarness::ShotFile( ".reset.png" ) );
	EXPECT_EQ( Look( map ), before ) << "the map's file changed";
	std::cout << "the map's file before and after: " << before << "\n";
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

// Someone who can write the maps' folder has put a link where older saves wrote first
// ("Default.vmap.tmp", leading out of the data folder). Ctrl+S after an edit saves the map; the
// link stays a link, the file it leads to keeps its bytes, and nothing else is left in the folder.
TEST_F( EditorSaves, CtrlSWritesThroughNothingThatStandsBesideTheMap ) {
	namespace fs = std::filesystem;
	const fs::path maps = program.Root() / "data" / "Maps", map = maps / "Default.vmap", victim = program.Root() / "victim.txt";
	std::ofstream( victim ) << "the victim's own bytes\n";
	ASSERT_EQ( symlink( "../../victim.txt", ( maps / "Default.vmap.tmp" ).c_str() ), 0 );
	std::vector<std::string> names;
	for ( const fs::directory_entry &entry : fs::directory_iterator( maps ) )
		names.push_back( entry.path().filename().string() );
	std::sort( names.begin(), names.end() );
	const FileAsItIs mapBefore = Look( map ), victimBefore = Look( victim );

	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	std::pair<double, double> moved{ -1.0, -1.0 };
	ASSERT_NO_FATAL_FAILURE( MoveCrate( moved ) );
	ClickAt( kMapSky );
	program.Key( "ctrl+s" );
	EXPECT_TRUE( program.WaitFor( [&] { return Look( map ).md5 != mapBefore.md5; }, kReactLimit ) ) << "Ctrl+S saved nothing";
	EXPECT_TRUE( fs::is_regular_file( fs::symlink_status( map ) ) ) << "the map became a link";
	EXPECT_TRUE( fs::is_symlink( maps / "Default.vmap.tmp" ) );
	EXPECT_EQ( fs::read_symlink( maps / "Default.vmap.tmp" ), "../../victim.txt" );
	EXPECT_EQ( Look( victim ), victimBefore ) << "the save wrote through the link";
	std::vector<std::string> after;
	for ( const fs::directory_entry &entry : fs::directory_iterator( maps ) )
		after.push_back( entry.path().filename().string() );
	std::sort( after.begin(), after.end() );
	EXPECT_EQ( after, names ) << "a file left beside the map";
	std::cout << "the map before: " << mapBefore << ", after: " << Look( map ) << "; the link's file before and after: " << victimBefore
			  << "\n";
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

// A new script, a line typed at a typist's pace (a key every 60 ms by the X server's clock), then
// Return and Ctrl+S at the same pace: the file holds the line as typed, byte for byte.
TEST_F( EditorSaves, CtrlSRightAfterReturnSavesTheScriptAsTyped ) {
	const std::filesystem::path script = program.Root() / "data" / "Default.scr";
	const auto bytes = [&] {
		std::ifstream in( script, std::ios::binary );
		return std::string( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
	};
	const std::string mark( "\xFF\xFE", 2 );
	ASSERT_NO_FATAL_FAILURE( StartEditorLoaded( "/data/Maps/Default.vmap" ) );
	ASSERT_TRUE( ShowPage( kScriptTab ) );
	const Area page{ client.x + 200, client.y + 200, 400, 200 }; // inside the page's text tabs
	ASSERT_TRUE( WaitUntilSteady( page ) ) << "the script page did not settle";
	const Picture empty = program.Grab( page );
	const unsigned long picker = KeyForWindow( "ctrl+n", "Create new script file." );
	ASSERT_NE( picker, 0ul ) << "Ctrl+N opened no picker";
	ASSERT_TRUE( WaitUntilSteady( program.Geometry( picker ) ) ) << "the picker did not settle";
	program.Key( "Return" );
	ASSERT_TRUE( program.WaitFor( [&] { return !program.HasWindow( "Create new script file." ) && bytes() == mark; }, kReactLimit ) )
		<< "the picker made no script";
	ASSERT_TRUE( program.WaitFor( [&] { return Difference( program.Grab( page ), empty ) > 1.0; }, kReactLimit ) )
		<< "no tab opened for the new script";
	ASSERT_TRUE( WaitUntilSteady( page ) ) << "the new tab did not settle";
	ClickAt( { 400, 300 } );

	const std::string line = "local typed = 42;";
	std::vector<std::string> keys;
	for ( const char c : line ) {
		keys.push_back( KeyOf( c ) );
	}
	keys.insert( keys.end(), { "Return", "ctrl+s" } );
	program.TypeByServer( keys, 60ms );
	std::string expected = mark;
	for ( const char c : line + "\n" ) {
		expected += { c, '\0' };
	}
	EXPECT_TRUE( program.WaitFor( [&] { return bytes() == expected; }, kReactLimit ) )
		<< "the file holds " << bytes().size() << " bytes, not the " << expected.size() << " typed";
	program.SaveScreen( ProgramHarness::ShotFile( ".saved.png" ) );
	std::cout << "the saved script: " << Look( script ) << "\n";
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

// The terminal closing (SIGHUP) and a request to end (SIGTERM) after an edit reach the editor as
// its close box does: it asks, Cancel keeps it running, No ends it cleanly; the map's file is
// never written. With nothing unsaved the same signal ends it cleanly without a question.
TEST_F( EditorSaves, HangupAndTerminateAfterAnEditAskAndNothingIsWrittenUnasked ) {
	const std::filesystem::path map = program.Root() / "data" / "Maps" / "Default.vmap";
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	const FileAsItIs before = Look( map );
	ASSERT_GE( WaitForScene().first, 0.0 );
	const auto mapTab = [&] { return program.Grab( Inside( kMapTab, kMapTabSize ) ); };
	const Picture unmarked = mapTab();
	std::pair<double, double> moved{ -1.0, -1.0 };
	ASSERT_NO_FATAL_FAILURE( MoveCrate( moved ) );
	ASSERT_TRUE( program.WaitFor( [&] { return mapTab().rgb != unmarked.rgb; }, kReactLimit ) ) << "the map's tab shows no change";

	struct Case {
		int signal;
		const char *shot;
		const char *answer;
	};
	for ( const Case &c : { Case{ SIGHUP, ".hangup.png", "Escape" }, Case{ SIGTERM, ".terminate.png", "alt+n" } } ) {
		SCOPED_TRACE( c.shot );
		ASSERT_TRUE( program.Signal( c.signal ) );
		const unsigned long question = program.WaitForWindow( kProgramTitle, kReactLimit );
		ASSERT_NE( question, 0ul ) << "no question; the program " << ( program.IsRunning() ? "runs" : "ended" );
		EXPECT_TRUE( program.IsRunning() );
		EXPECT_EQ( Look( map ), before ) << "the map's file changed before the answer";
		ASSERT_NO_FATAL_FAILURE( AnswerBox( question, c.shot, c.answer ) );
	}
	// Cancel kept the editor (the second signal asked again); No ended it, the map unwritten.
	ASSERT_NO_FATAL_FAILURE( ExpectCleanEnd( program, kReactLimit ) );
	EXPECT_EQ( Look( map ), before ) << "the map's file changed";
	std::cout << "the map's file before and after: " << before << "\n";
	EXPECT_TRUE( program.WaitForLog( "Finished main unloading procedures.", kReactLimit ) );
}

TEST_F( EditorSaves, HangupWithNothingUnsavedEndsTheEditorCleanly ) {
	ASSERT_NO_FATAL_FAILURE( StartEditor() );
	ASSERT_GE( WaitForScene().first, 0.0 );
	ASSERT_TRUE( program.Signal( SIGHUP ) );
	ASSERT_NO_FATAL_FAILURE( ExpectCleanEnd( program, kReactLimit ) );
	EXPECT_FALSE( program.HasWindow( kProgramTitle ) );
	EXPECT_TRUE( program.WaitForLog( "Finished main unloading procedures.", kReactLimit ) );
	const std::vector<std::string> errors = UnexpectedErrors( program );
	EXPECT_TRUE( errors.empty() ) << testing::PrintToString( errors );
}

// Started under nohup (the hang-up ignored, as the programs it starts inherit it), the editor
// outlives its terminal: after the hang-up it still turns its pages, over several rounds (a close
// the signal had begun would end it at the first idle time, with nothing unsaved). A request to
// end (SIGTERM) still goes the close box's way and, with nothing unsaved, ends it cleanly.
TEST_F( EditorSaves, UnderNohupAHangupLeavesTheEditorRunning ) {
	struct sigaction ignore = {};
	struct sigaction kept = {};
	ignore.sa_handler = SIG_IGN;
	sigemptyset( &ignore.sa_mask );
	ASSERT_EQ( sigaction( SIGHUP, &ignore, &kept ), 0 );
	const bool started = program.Start( { "-editor", "-map", "/data/Maps/Default.vmap" } );
	sigaction( SIGHUP, &kept, nullptr );
	ASSERT_TRUE( started );
	ASSERT_NO_FATAL_FAILURE( TakeFrame() );
	ASSERT_TRUE( program.WaitForOutput( "World map loaded.", kStartLimit ) ) << program.Output();

	ASSERT_TRUE( program.Signal( SIGHUP ) );
	for ( int round = 0; round < 3; ++round ) {
		for ( const Offset tab : { kScriptTab, kEditorTab } ) {
			ASSERT_TRUE( ShowPage( tab ) ) << "the page did not turn after the hang-up; the editor "
										   << ( program.IsRunning() ? "runs" : "ended" );
		}
	}
	program.SaveScreen( ProgramHarness::ShotFile( ".after.png" ) );
	EXPECT_TRUE( program.IsRunning() );
	EXPECT_EQ( program.Output().find( "Finished main unloading procedures." ), std::string::npos );

	ASSERT_TRUE( program.Signal( SIGTERM ) );
	ASSERT_NO_FATAL_FAILURE( ExpectCleanEnd( program, kReactLimit ) );
	EXPECT_TRUE( program.WaitForLog( "Finished main unloading procedures.", kReactLimit ) );
}

// A script chosen in the Script Editor's tree, and Edit > Delete Script: its question. Escape
// keeps the script's file; asked again, Yes deletes it.
TEST_F( EditorSaves, EscapeAtTheDeleteScriptQuestionKeepsTheScript ) {
	constexpr Offset kScriptRow{ 1110, 126 }; // the tree's only row, "hello.scr"
	const std::filesystem::path script = program.Root() / "data" / "hello.scr";
	std::ofstream( script, std::ios::binary ) << "print(\"hello\");";
	const FileAsItIs before = Look( script );
	ASSERT_NO_FATAL_FAILURE( StartEditor( false ) );
	ASSERT_TRUE( ShowPage( kScriptTab ) );
	ASSERT_TRUE( WaitUntilSteady( Inside( { 980, 60 }, { 280, 300 } ) ) ) << "the script tree did not settle";
	const Area menu = Inside( { 40, 64 }, { 90, 16 } );
	// The row chosen, the Edit menu opened once it shows, and its Delete Script by its mnemonic.
	const auto askToDelete = [&]( const char *shot ) {
		ClickAt( kScriptRow );
		const Picture closed = program.Grab( menu );
		unsigned long question = 0;
		if ( ClickAndWait( { 45, 46 }, [&] { return program.Grab( menu ).rgb != closed.rgb; } ) ) {
			program.Key( "d" );
			question = program.WaitForWindow( kQuestionTitle, kReactLimit );
		} else {
			ADD_FAILURE() << "the Edit menu did not open";
		}
		EXPECT_NE( question, 0ul ) << "Delete Script asked nothing";
		if ( question != 0 ) {
			program.SaveScreen( ProgramHarness::ShotFile( shot ) );
		}
		return question;
	};

	const unsigned long question = askToDelete( ".question.png" );
	ASSERT_NE( question, 0ul );
	ASSERT_NO_FATAL_FAILURE( AnswerBox( question, ".escaped.png", "Escape" ) );
	EXPECT_TRUE( std::filesystem::exists( script ) ) << "Escape deleted the script";
	EXPECT_EQ( Look( script ), before ) << "Escape changed the script";
	std::cout << "the script before and after Escape: " << before << "\n";

	const unsigned long again = askToDelete( ".again.png" );
	ASSERT_NE( again, 0ul );
	ASSERT_NO_FATAL_FAILURE( AnswerBox( again, ".yes.png", "alt+y" ) );
	EXPECT_TRUE( program.WaitFor( [&] { return !std::filesystem::exists( script ); }, kReactLimit ) ) << "Yes kept the script";
}

} // namespace
} // namespace VGE::E2E
