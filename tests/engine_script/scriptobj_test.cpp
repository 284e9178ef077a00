/*
 * Tests for script objects whose text lives in a file under the data root: which encodings load,
 * what a save writes, and when a file must be left alone. A script is made directly on a world, or
 * through the world's registry where loading and sharing are the subject. Text and file bytes are
 * compared separately, since a save may fail while the text in memory changes. Script events wait
 * in the world until Update(), which Delivered() calls before handing over what the recorder
 * caught. Tests that drop the world stop its task processors first, as TearDown does.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../engine_world/world_test_util.h"
#include "common/filesizelimit.h"
#include "compat/win32/win32_file.h"
#include "engine/script/vscriptobj.h"
#include "engine/world/vworld.h"

using namespace VGE;
using namespace VGE::WorldTest;

namespace {

using Bytes = std::vector<uint8_t>;

std::u16string Units( const VString &text ) {
	return std::u16string( text.GetData(), text.GetLength() );
}

// The script events the world delivered: {id, key, script the payload names}.
struct ScriptEvents {
	// script is kept as a bare pointer for comparison. It holds no reference, so recording an
	// event does not keep a script alive and a test can still release the last one.
	struct Record {
		uint64_t id;
		std::string key;
		VScriptObj *script;
		bool operator==( const Record & ) const = default;
	};
	std::mutex mutex;
	std::vector<Record> records;

	void Connect( VEventHandler &world ) {
		// Both events carry the same payload type, so one handler serves them; it captures id by
		// value because the record needs to tell them apart.
		for ( uint64_t id : { VScriptObj::EventWorldAdd, VScriptObj::EventChange } ) {
			world.Connect( id, VEventCallback( [this, id]( VStrongRef<VEventData> data ) {
				VStrongRef<VEvent_WorldAdd<VScriptObj>> add( data );
				ASSERT_TRUE( add.IsValid() );
				Add( { id, Utf8( add->GetKey() ), add->GetObject().Lock().Get() } );
			} ) );
		}
		world.Connect( VScriptObj::EventWorldRemove, VEventCallback( [this]( VStrongRef<VEventData> data ) {
			VStrongRef<VEvent_WorldRemove<VScriptObj>> removed( data );
			ASSERT_TRUE( removed.IsValid() );
			Add( { VScriptObj::EventWorldRemove, Utf8( removed->GetKey() ), nullptr } );
		} ) );
	}
	void Add( const Record &record ) {
		std::lock_guard<std::mutex> hold( mutex );
		records.push_back( record );
	}
	std::vector<Record> Take() {
		std::lock_guard<std::mutex> hold( mutex );
		std::vector<Record> out;
		out.swap( records );
		return out;
	}
};

using Events = std::vector<ScriptEvents::Record>;

class ScriptObj : public CoreLogFixture {
protected:
	// The folder exists before the world opens on it, and the recorder is connected before a test
	// makes its first script, so no script event is missed.
	void SetUp() override {
		CoreLogFixture::SetUp();
		std::filesystem::create_directories( folder.Path() / "data" / "scripts" );
		world.Reset( new VWorld( VString( folder.Path().string().c_str() ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>() ) );
		world->CreateTaskProcessors();
		events.Connect( *world );
	}
	void TearDown() override {
		// Some tests release the world themselves; otherwise its workers are stopped here before
		// the fixture drops its reference.
		if ( world.IsValid() ) {
			world->StopTaskProcessors();
			world.Release();
		}
		CoreLogFixture::TearDown();
	}

	// This goes round the registry, so the script starts without being loaded and without a
	// world-add event.
	VStrongRef<VScriptObj> Make( const char *path ) {
		return VStrongRef<VScriptObj>( new VScriptObj( VWeakRef<VWorld>( world ), VString( path ) ) );
	}
	// Skips the leading slash: joined with an absolute path, operator/ would throw away the folder
	// and yield the absolute path itself. So /data/x becomes data/x below the scratch folder.
	std::filesystem::path File( const char *path ) { return folder.Path() / ( path + 1 ); }
	Bytes ReadBytes( const char *path ) {
		std::ifstream in( File( path ), std::ios::binary );
		return Bytes( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
	}
	void WriteBytes( const char *path, const Bytes &bytes ) {
		std::ofstream out( File( path ), std::ios::binary | std::ios::trunc );
		out.write( reinterpret_cast<const char *>( bytes.data() ), static_cast<std::streamsize>( bytes.size() ) );
	}
	Events Delivered() {
		world->Update();
		return events.Take();
	}

	ScratchFolder folder;
	VStrongRef<VWorld> world;
	ScriptEvents events;
};

TEST_F( ScriptObj, SaveWritesTheMarkThenLittleEndianUnitsAndLoadReadsThemBack ) {
	const VStrongRef<VScriptObj> script = Make( "/data/scripts/a.scr" );
	EXPECT_TRUE( script->Save() );
	EXPECT_EQ( ReadBytes( "/data/scripts/a.scr" ), ( Bytes{ 0xFF, 0xFE } ) );

	const std::u16string text = u"print(\"\u00e9\u20ac\U0001F600\");\r\nreturn 1;";
	script->SetSource( VString( text.c_str() ) );
	EXPECT_TRUE( script->Save() );
	const Bytes bytes = ReadBytes( "/data/scripts/a.scr" );
	ASSERT_EQ( bytes.size(), 2 + text.size() * 2 );
	EXPECT_EQ( Bytes( bytes.begin(), bytes.begin() + 8 ), ( Bytes{ 0xFF, 0xFE, 'p', 0, 'r', 0, 'i', 0 } ) );
	// Seven units precede the first non-ASCII character, so it starts at byte 2 + 7 * 2 = 16. Then
	// come U+00E9, U+20AC and the pair D83D DE00 for U+1F600, each unit with its low byte first.
	EXPECT_EQ( Bytes( bytes.begin() + 16, bytes.begin() + 24 ), ( Bytes{ 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE } ) );
	EXPECT_FALSE( std::filesystem::exists( File( "/data/scripts/a.scr.tmp" ) ) );

	const VStrongRef<VScriptObj> other = Make( "/data/scripts/a.scr" );
	EXPECT_TRUE( other->Load() );
	EXPECT_EQ( Units( other->GetSource() ), text );
}

TEST_F( ScriptObj, LoadReadsUtf8WithItsMarkAndPlainEightBitText ) {
	struct Case {
		const char *name;
		Bytes bytes;
		std::u16string text;
	};
	// In the plain 8-bit case each byte stands for one character, so E9 becomes U+00E9 instead of
	// being refused as broken UTF-8.
	const Case cases[] = {
		{ "utf-16 with its mark", { 0xFF, 0xFE, 'x', 0, 0xE9, 0 }, u"x\u00e9" },
		{ "utf-8 with its mark", { 0xEF, 0xBB, 0xBF, 'h', 0xC3, 0xA9, '\n' }, u"h\u00e9\n" },
		{ "plain ascii", { 'r', 'e', 't', 'u', 'r', 'n', ' ', '1', ';' }, u"return 1;" },
		{ "plain 8-bit", { 'c', 'a', 'f', 0xE9 }, u"caf\u00e9" },
		{ "empty file", {}, u"" },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		WriteBytes( "/data/scripts/in.scr", c.bytes );
		const VStrongRef<VScriptObj> script = Make( "/data/scripts/in.scr" );
		// Old text goes in first; without it the empty file case would pass even if Load did
		// nothing.
		script->SetSource( VString( u"old" ) );
		EXPECT_TRUE( script->Load() );
		EXPECT_EQ( Units( script->GetSource() ), c.text );
	}
}

TEST_F( ScriptObj, MissingFileLoadsAsEmptyTextAndIsStillAnnounced ) {
	const VStrongRef<VScriptObj> script = Make( "/data/scripts/none.scr" );
	script->SetSource( VString( u"text" ) );
	// Takes away the event from SetSource, so the one seen below comes from Load.
	Delivered();
	EXPECT_TRUE( script->Load() );
	EXPECT_TRUE( script->GetSource().IsEmpty() );
	EXPECT_EQ( Delivered(), ( Events{ { VScriptObj::EventChange, "/data/scripts/none.scr", script.Get() } } ) );
	EXPECT_FALSE( std::filesystem::exists( File( "/data/scripts/none.scr" ) ) );
	EXPECT_FALSE( script->HasLoadFailed() );
	// A missing file does not count as a failed load, so this save is allowed and creates the
	// file. In the next test a file that exists but cannot be read whole blocks saving.
	script->SetSource( VString( u"new" ) );
	EXPECT_TRUE( script->Save() );
	EXPECT_EQ( ReadBytes( "/data/scripts/none.scr" ), ( Bytes{ 0xFF, 0xFE, 'n', 0, 'e', 0, 'w', 0 } ) );
}

// A file that is there but does not read whole (it cannot be opened or read, is too large,
// holds a zero character where the text reading stops, or holds bytes that are not text in the
// encoding its mark names) leaves the script empty with a line naming the file and why, and
// every save leaves the file as it was, with no temporary file beside it. Once the file reads
// whole, the script loads and saves again.
TEST_F( ScriptObj, FileThatDoesNotReadWholeLoadsNothingAndIsNeverWritten ) {
	struct Case {
		const char *name;
		std::function<void( const std::filesystem::path & )> make;
		const char *reason;
	};
	const auto bytes = [this]( Bytes content ) {
		return [this, content]( const std::filesystem::path & ) { WriteBytes( "/data/scripts/bad.scr", content ); };
	};
	// Each entry expects one particular reason. The UTF-32 one starts with the UTF-16 mark
	// followed by two zero bytes, so the longer mark has to be recognised first; its second
	// character is 0x110000, one above the highest code point 0x10FFFF.
	std::vector<Case> cases = {
		{ "zero unit in utf-16", bytes( { 0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0 } ), "the text holds a zero character" },
		{ "zero byte in plain text", bytes( { 'a', ';', 0, 'b', ';' } ), "the text holds a zero character" },
		{ "zero byte in utf-8 with its mark", bytes( { 0xEF, 0xBB, 0xBF, 'a', 0, 'b' } ), "the text holds a zero character" },
		{ "utf-16 cut inside its last unit", bytes( { 0xFF, 0xFE, 'a', 0, 'b' } ), "the bytes are not text in the file's encoding" },
		{ "utf-8 mark over bytes that are not utf-8", bytes( { 0xEF, 0xBB, 0xBF, 'a', 0xC3, 'b' } ),
			"the bytes are not text in the file's encoding" },
		{ "utf-32 past the last code point", bytes( { 0xFF, 0xFE, 0, 0, 'a', 0, 0, 0, 0, 0, 0x11, 0 } ),
			"the bytes are not text in the file's encoding" },
		{ "256 MiB",
			[&]( const std::filesystem::path &file ) {
				// 0x10000000 is exactly 256 MiB, so the limit itself is already too large. The
				// stretch added by resize_file reads as zeros, yet the size is the reported
				// reason, so it takes precedence over the zero characters.
				WriteBytes( "/data/scripts/bad.scr", { 0xFF, 0xFE, 'a', 0 } );
				std::filesystem::resize_file( file, 0x10000000u ); // sparse: no disk is used
			},
			"the file is 256 MiB or larger" },
		{ "a folder in its place", []( const std::filesystem::path &file ) { std::filesystem::create_directory( file ); },
			"Is a directory" },
	};
	if ( geteuid() != 0 ) { // root reads any file
		cases.push_back( { "no read access",
			[&]( const std::filesystem::path &file ) {
			WriteBytes( "/data/scripts/bad.scr", { 0xFF, 0xFE, 'a', 0 } );
			// Writing stays allowed, so a save that leaves this file alone does so because of the
			// failed load and not for lack of permission.
			std::filesystem::permissions( file, std::filesystem::perms::owner_write );
						  },
			"the file could not be read" } );
	}
	const std::filesystem::path file = File( "/data/scripts/bad.scr" );
	// what a save would change: kind, mode, size and the first bytes
	const auto state = [&] {
		const std::filesystem::file_status status = std::filesystem::status( file );
		// A folder keeps size 0 and the zero-filled head, and an unreadable file gets an empty
		// head, so the state can be compared for these cases as well.
		std::string head( 4096, '\0' );
		uintmax_t size = 0;
		if ( std::filesystem::is_regular_file( status ) ) {
			size = std::filesystem::file_size( file );
			std::ifstream in( file, std::ios::binary );
			in.read( head.data(), static_cast<std::streamsize>( head.size() ) );
			head.resize( static_cast<size_t>( in.gcount() ) );
		}
		return std::make_tuple( status.type(), status.permissions(), size, head );
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		std::filesystem::remove_all( file );
		c.make( file );
		const auto before = state();
		log.Take();

		const VStrongRef<VScriptObj> script = Make( "/data/scripts/bad.scr" );
		script->SetSource( VString( u"old" ) );
		// Load returns true even here; HasLoadFailed() is what tells a file that was not read
		// whole from an empty one.
		EXPECT_TRUE( script->Load() );
		EXPECT_TRUE( script->HasLoadFailed() );
		EXPECT_TRUE( script->GetSource().IsEmpty() );
		EXPECT_EQ( log.Count( 3, std::string( "/data/scripts/bad.scr could not be read whole (" ) + c.reason + ")" ), 1u );

		// Setting new text does not lift the block. Save and CreateFile are both refused and each
		// logs the line once, hence the count of two.
		script->SetSource( VString( u"typed" ) );
		EXPECT_FALSE( script->Save() );
		EXPECT_FALSE( script->CreateFile() );
		EXPECT_EQ( log.Count( 3, "/data/scripts/bad.scr was not read whole from its file; it is not saved." ), 2u );
		EXPECT_EQ( state(), before );
		EXPECT_FALSE( std::filesystem::exists( file.string() + ".tmp" ) );

		// A later good load clears the failed state. The save then rewrites the plain two-byte
		// file as UTF-16 with its mark, six bytes.
		std::filesystem::remove_all( file );
		WriteBytes( "/data/scripts/bad.scr", { 'o', 'k' } );
		EXPECT_TRUE( script->Load() );
		EXPECT_FALSE( script->HasLoadFailed() );
		EXPECT_EQ( Units( script->GetSource() ), u"ok" );
		EXPECT_TRUE( script->Save() );
		EXPECT_EQ( ReadBytes( "/data/scripts/bad.scr" ), ( Bytes{ 0xFF, 0xFE, 'o', 0, 'k', 0 } ) );
	}
}

TEST_F( ScriptObj, CreateFileLeavesTextAndFileEmpty ) {
	WriteBytes( "/data/scripts/c.scr", { 'o', 'l', 'd' } );
	const VStrongRef<VScriptObj> script = Make( "/data/scripts/c.scr" );
	script->SetSource( VString( u"print(1);" ) );
	EXPECT_TRUE( script->CreateFile() );
	EXPECT_TRUE( script->GetSource().IsEmpty() );
	EXPECT_EQ( ReadBytes( "/data/scripts/c.scr" ), ( Bytes{ 0xFF, 0xFE } ) );
}

// The new file cannot be written (a full disk): the save fails and the old file stays as it was.
TEST_F( ScriptObj, FailedWriteKeepsTheOldFile ) {
	const VStrongRef<VScriptObj> script = Make( "/data/scripts/k.scr" );
	script->SetSource( VString( u"old" ) );
	ASSERT_TRUE( script->Save() );
	const Bytes old = ReadBytes( "/data/scripts/k.scr" );
	{
		const VGE::Test::FileSizeLimit full( 0 );
		ASSERT_TRUE( full.IsSet() );
		script->SetSource( VString( u"new" ) );
		EXPECT_FALSE( script->Save() );
		EXPECT_EQ( Units( script->GetSource() ), u"new" );
		EXPECT_EQ( ReadBytes( "/data/scripts/k.scr" ), old );

		// Unlike the failed Save, which keeps the new text, CreateFile leaves the text empty even
		// when the write fails. The file survives in both cases.
		EXPECT_FALSE( script->CreateFile() );
		EXPECT_TRUE( script->GetSource().IsEmpty() );
		EXPECT_EQ( ReadBytes( "/data/scripts/k.scr" ), old );
	}

	// a folder that does not exist holds no file
	const VStrongRef<VScriptObj> lost = Make( "/data/nowhere/x.scr" );
	EXPECT_FALSE( lost->Save() );
	EXPECT_FALSE( std::filesystem::exists( File( "/data/nowhere" ) ) );
}

// A script reached through a link is saved into the file the link leads to; the link stays, and
// the script's mark is the new file's: another program's change to that file tells, the
// script's own save does not. A folder that will not sync after the rename leaves the script
// saved and marked all the same; a link to a read-only file is refused.
TEST_F( ScriptObj, SaveThroughALinkReachesTheFileItLeadsTo ) {
	const std::filesystem::path outside = folder.Path() / "outside";
	const std::filesystem::path target = outside / "t.scr";
	std::filesystem::create_directories( outside );
	std::ofstream( target, std::ios::binary ) << "old";
	// The link text is resolved from the link's own folder, data/scripts, so two steps up and into
	// outside reaches the target.
	std::filesystem::create_symlink( "../../outside/t.scr", File( "/data/scripts/linked.scr" ) );
	const auto linkText = [&] {
		// With the error code, read_symlink returns an empty path instead of throwing when the
		// link has been replaced by a plain file, so the comparison reports it.
		std::error_code noLink;
		return std::filesystem::read_symlink( File( "/data/scripts/linked.scr" ), noLink ).string();
	};
	const auto targetBytes = [&] {
		std::ifstream in( target, std::ios::binary );
		return Bytes( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
	};
	const auto temporaryFiles = [&] {
		size_t n = 0;
		for ( const auto &where : { outside, File( "/data/scripts" ) } ) {
			for ( const auto &entry : std::filesystem::directory_iterator( where ) ) {
				n += entry.path().extension() == ".tmp";
			}
		}
		return n;
	};

	const VStrongRef<VScriptObj> script = Make( "/data/scripts/linked.scr" );
	ASSERT_TRUE( script->Load() );
	EXPECT_EQ( Units( script->GetSource() ), u"old" );
	script->SetSource( VString( u"new" ) );
	ASSERT_TRUE( script->Save() );
	EXPECT_EQ( linkText(), "../../outside/t.scr" );
	EXPECT_EQ( targetBytes(), ( Bytes{ 0xFF, 0xFE, 'n', 0, 'e', 0, 'w', 0 } ) );
	EXPECT_EQ( temporaryFiles(), 0u );
	EXPECT_TRUE( script->IsFileAsLeft() );
	std::ofstream( target, std::ios::binary | std::ios::trunc ) << "another"; // another program's text
	EXPECT_FALSE( script->IsFileAsLeft() );

	ASSERT_TRUE( script->Load() );
	script->SetSource( VString( u"ab" ) );
	log.Take();
	Win32SetFolderSyncFailureForTest( EINVAL );
	// The result is kept and the simulated failure switched off before the checks run, so it
	// touches this one save and not the ones after it.
	const bool saved = script->Save();
	Win32SetFolderSyncFailureForTest( 0 );
	EXPECT_TRUE( saved );
	EXPECT_TRUE( script->IsFileAsLeft() );
	EXPECT_EQ( targetBytes(), ( Bytes{ 0xFF, 0xFE, 'a', 0, 'b', 0 } ) );
	EXPECT_EQ( log.Count( 3, "" ), 1u );
	EXPECT_EQ( log.Count( 3, "could not be synced" ), 1u );

	// The folder stays writable, so a rename could still replace the target; the refusal has to
	// come from looking at the file itself.
	std::filesystem::permissions( target, std::filesystem::perms( 0444 ) );
	script->SetSource( VString( u"refused" ) );
	EXPECT_FALSE( script->Save() );
	EXPECT_EQ( targetBytes(), ( Bytes{ 0xFF, 0xFE, 'a', 0, 'b', 0 } ) );
	EXPECT_EQ( linkText(), "../../outside/t.scr" );
	EXPECT_EQ( log.Count( 3, "is read-only" ), 1u );
	EXPECT_EQ( temporaryFiles(), 0u );
}

TEST_F( ScriptObj, PathThatLeavesTheRootNamesNoFile ) {
	// The first .. cancels data and the second climbs above the scratch folder, which is why the
	// last check looks in its parent.
	const VStrongRef<VScriptObj> script = Make( "/data/../../escape.scr" );
	script->SetSource( VString( u"x" ) );
	EXPECT_FALSE( script->Save() );
	EXPECT_EQ( log.Count( 3, "leaves the data root" ), 1u );
	EXPECT_TRUE( script->Load() );
	EXPECT_TRUE( script->GetSource().IsEmpty() );
	EXPECT_FALSE( std::filesystem::exists( folder.Path().parent_path() / "escape.scr" ) );
}

TEST_F( ScriptObj, WithoutItsWorldAScriptWritesNothing ) {
	const VStrongRef<VScriptObj> script = Make( "/data/scripts/w.scr" );
	WriteBytes( "/data/scripts/w.scr", { 'k', 'e', 'e', 'p' } );
	script->SetSource( VString( u"text" ) );
	world->StopTaskProcessors();
	world.Release();

	// The script was given its world as a weak reference, so releasing the world leaves it without
	// a place to save. CreateFile still empties the text although it returns false.
	EXPECT_FALSE( script->Save() );
	EXPECT_FALSE( script->CreateFile() );
	EXPECT_TRUE( script->GetSource().IsEmpty() );
	script->SetSource( VString( u"again" ) );
	EXPECT_TRUE( script->Load() );
	EXPECT_TRUE( script->GetSource().IsEmpty() );
	EXPECT_EQ( ReadBytes( "/data/scripts/w.scr" ), ( Bytes{ 'k', 'e', 'e', 'p' } ) );
}

TEST_F( ScriptObj, LoadAndSetSourceEachAnnounceTheScriptOnce ) {
	VStrongRef<VScriptObj> script = Make( "/data/scripts/e.scr" );
	const Events change = { { VScriptObj::EventChange, "/data/scripts/e.scr", script.Get() } };
	EXPECT_TRUE( script->Load() );
	EXPECT_EQ( Delivered(), change );
	script->SetSource( VString( u"a" ) );
	EXPECT_EQ( Delivered(), change );
	// Setting the very same text still posts a change, so a listener cannot take the event as
	// proof that the text differs.
	const VString same = script->GetSource();
	script->SetSource( same );
	EXPECT_EQ( Delivered(), change );
	EXPECT_TRUE( script->Save() );
	EXPECT_TRUE( Delivered().empty() ) << "saving changes no text";

	// This drops the last reference, since the expected events hold a bare pointer. The removal
	// event can then carry the path but no script.
	script.Release();
	EXPECT_EQ( Delivered(), ( Events{ { VScriptObj::EventWorldRemove, "/data/scripts/e.scr", nullptr } } ) );
	EXPECT_TRUE( Delivered().empty() );

	// once the world is gone a script's end is posted nowhere
	VStrongRef<VScriptObj> late = Make( "/data/scripts/late.scr" );
	world->StopTaskProcessors();
	world.Release();
	late.Release();
	EXPECT_TRUE( events.Take().empty() );
}

TEST_F( ScriptObj, RegistryLoadsOneScriptPerPathAndAnnouncesItAtTheNextUpdate ) {
	WriteBytes( "/data/scripts/r.scr", { 'o', 'n', 'e' } );
	const VStrongRef<VScriptObj> first = world->LoadScriptObj( VString( "/data/scripts/r.scr" ), LoadFlag_KeepPresent );
	ASSERT_TRUE( first.IsValid() );
	EXPECT_EQ( Units( first->GetSource() ), u"one" );
	EXPECT_EQ( Units( first->GetPath() ), u"/data/scripts/r.scr" );

	WriteBytes( "/data/scripts/r.scr", { 't', 'w', 'o' } );
	const VStrongRef<VScriptObj> second = world->LoadScriptObj( VString( "/data/scripts/r.scr" ), LoadFlag_KeepPresent );
	EXPECT_TRUE( first == second );
	EXPECT_EQ( Units( second->GetSource() ), u"one" ) << "a present script is not read again";

	// The change from loading arrives before the registry's add event, and the second request for
	// the same path brings no event of its own.
	EXPECT_EQ( Delivered(), ( Events{ { VScriptObj::EventChange, "/data/scripts/r.scr", first.Get() },
								{ VScriptObj::EventWorldAdd, "/data/scripts/r.scr", first.Get() } } ) );
	EXPECT_TRUE( Delivered().empty() );
}

TEST_F( ScriptObj, RegistryMakesTheEditorsNewScriptWithItsFile ) {
	// The completion sets made before counting down, and the test reads it after the wait, which
	// orders the two even on different threads.
	std::latch done( 1 );
	VStrongRef<VScriptObj> made;
	// CreateStep is passed as the step to run, so the file is made with its mark. The expected
	// events show an add without a change.
	world->GetRegistry<VScriptObj>().LoadAsync( VString( "/data/scripts/new.scr" ), 0,
		VWorld::ScriptCompletion( [&]( VStrongRef<VScriptObj> script ) {
			made = script;
			done.count_down();
		} ),
		&VScriptObj::CreateStep );
	done.wait();
	ASSERT_TRUE( made.IsValid() );
	EXPECT_TRUE( made->GetSource().IsEmpty() );
	EXPECT_EQ( ReadBytes( "/data/scripts/new.scr" ), ( Bytes{ 0xFF, 0xFE } ) );
	EXPECT_EQ( Delivered(), ( Events{ { VScriptObj::EventWorldAdd, "/data/scripts/new.scr", made.Get() } } ) );
}

// The registry reads the script on a worker while the main thread edits and saves it: every
// edit ends with the whole text in the file, so whenever the read falls the last text wins.
TEST_F( ScriptObj, LoadOnAWorkerAndEditsOnTheMainThreadShareTheScript ) {
	const std::u16string text( 3000, u'q' );
	WriteBytes( "/data/scripts/s.scr", { 0xFF, 0xFE, 'a', 0 } );
	std::latch done( 1 );
	VStrongRef<VScriptObj> script;
	uint32_t flags = 0;
	// RequestLoad hands out the script without waiting for its file, so the edits below can run
	// while the load is still under way.
	world->GetRegistry<VScriptObj>().RequestLoad( script, nullptr, VString( "/data/scripts/s.scr" ), flags,
		VWorld::ScriptCompletion( [&]( VStrongRef<VScriptObj> ) { done.count_down(); } ), VWorld::ScriptCompletion() );
	ASSERT_TRUE( script.IsValid() );
	for ( int i = 0; i < 50; ++i ) {
		script->SetSource( VString( text.c_str() ) );
		EXPECT_TRUE( script->Save() );
	}
	// The completion refers to done, so the wait must come before this function returns; it also
	// puts the final checks after the load has completed.
	done.wait();
	EXPECT_TRUE( Units( script->GetSource() ) == text );
	EXPECT_EQ( ReadBytes( "/data/scripts/s.scr" ).size(), 2 + text.size() * 2 );
}

} // namespace
