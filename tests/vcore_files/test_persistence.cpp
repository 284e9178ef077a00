#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "common/strictskip.h"
#include "compat/win32/win32_file.h"
#include "log_capture.h"
#include "vcore/containers/vgeneralobj.h"
#include "vcore/files/vdatablockobj.h"

using namespace VGE;
using namespace VGE::FilesTest;

namespace VGE::FilesTest {

// A persistent test class: chunk 1 a u32, chunk 2 a string, chunk 3 an optional nested child
// stored without class id; its own file starts with "VL.TST".
// clang-format off
class PersistObj : public VGeneralObj, public VDataBlock_Obj<PersistObj> {
public:
	static constexpr uint64_t kClassId = 0x1122334455667788ull;
	uint32_t				  value = 0;
	VString					  name;
	VStrongRef<PersistObj>	  child;
	VString					  ownPath;
	bool					  failSave = false;
	bool					  childThroughBlock = false; // the child is saved with SaveNested
	uint64_t				  readPartly = 0;			 // chunk id of which only 2 bytes are read
	int						  resets = 0;
	std::vector<bool>		  loadEnds, saveEnds;
	std::vector<uint64_t>	  fails;
	// clang-format on

	uint32_t GetSignatureSize() const override { return 6; }
	const uint8_t *GetSignature() const override { return reinterpret_cast<const uint8_t *>( "VL.TST" ); }
	VStrongRef<VFile> GetInternalVF( bool write ) override {
		if ( write )
			return OpenFileForSave( ownPath );
		return OpenFile( ownPath, VFileFlag::Read );
	}
	bool Reset() override {
		++resets;
		value = 0;
		name.Clear();
		return true;
	}
	void LoadBlock( uint64_t id, VDataBlock &b ) override {
		if ( id == readPartly ) {
			uint16_t two;
			b.Read( two );
			return;
		}
		if ( id == 1 )
			b.ReadU32( value );
		if ( id == 2 )
			b.ReadString( name );
		if ( id == 3 ) {
			child.Reset( new PersistObj );
			if ( !child->Load( b.GetFile(), false ) )
				b.Fail();
		}
	}
	void OnLoadFail( uint64_t id, VString path ) override {
		fails.push_back( id );
		VDataBlock_Obj<PersistObj>::OnLoadFail( id, path );
	}
	void OnLoadEnd( bool ok ) override { loadEnds.push_back( ok ); }
	bool WriteClassId( VDataBlock &b ) override { return b.WriteU64( kClassId ); }
	void SaveBlocks( VDataBlock &b ) override {
		if ( b.BeginChunk( 1 ) ) {
			b.WriteU32( value );
			b.EndChunk();
		}
		if ( b.BeginChunk( 2 ) ) {
			b.WriteString( name );
			b.EndChunk();
		}
		if ( child.IsValid() && b.BeginChunk( 3 ) ) {
			if ( childThroughBlock )
				child->SaveNested( b, false );
			else
				child->Save( b.GetFile(), false );
			b.EndChunk();
		}
		if ( failSave )
			b.Fail( VDataBlockFault::ShortWrite );
	}
	void OnSaveEnd( bool ok ) override { saveEnds.push_back( ok ); }
};

} // namespace VGE::FilesTest

namespace {

std::vector<uint8_t> Sig() {
	return { 'V', 'L', '.', 'T', 'S', 'T' };
}

class Persistence : public CoreLogFixture {
protected:
	bool LoadBytes( PersistObj &o, const std::vector<uint8_t> &bytes, bool classId = false ) {
		WriteAll( dir.Path( "f" ), bytes );
		return o.Load( OpenFile( dir.VPath( "f" ), VFileFlag::Read ), classId );
	}
};

} // namespace

TEST_F( Persistence, EmptyObjectImageAndRoundTrip ) {
	VStrongRef<PersistObj> o( new PersistObj );
	MemFile *m;
	VStrongRef<VFile> f = Mem( m );
	// No chunks at all: class id, signature, end chunk.
	struct Bare : PersistObj {
		void SaveBlocks( VDataBlock & ) override {}
	};
	VStrongRef<Bare> bare( new Bare );
	ASSERT_TRUE( bare->Save( f, true ) );
	std::vector<uint8_t> id;
	PutU64( id, PersistObj::kClassId );
	EXPECT_EQ( m->bytes, Cat( { id, Sig(), Head( 0, 0 ) } ) );
	m->pos = 0;
	bare->value = 9;
	EXPECT_TRUE( bare->Load( f, true ) );
	EXPECT_EQ( bare->value, 0u );
	EXPECT_EQ( bare->loadEnds, std::vector<bool>{ true } );

	o->value = 42;
	o->name = VString( "crate" );
	o->child.Reset( new PersistObj );
	o->child->value = 7;
	MemFile *m2;
	VStrongRef<VFile> f2 = Mem( m2 );
	ASSERT_TRUE( o->Save( f2, true ) );
	m2->pos = 0;
	VStrongRef<PersistObj> back( new PersistObj );
	ASSERT_TRUE( back->Load( f2, true ) );
	EXPECT_EQ( back->value, 42u );
	EXPECT_EQ( back->name, VString( "crate" ) );
	ASSERT_TRUE( back->child.IsValid() );
	EXPECT_EQ( back->child->value, 7u );
	EXPECT_TRUE( back->fails.empty() );
	EXPECT_EQ( capture.Take().size(), 0u );
}

TEST_F( Persistence, LoadFailureTable ) {
	struct Case {
		const char *name;
		std::vector<uint8_t> bytes;
		bool classId;
		const char *message;
	};
	const Case cases[] = {
		{ "empty file", {}, false, "Failed to read signature!" },
		{ "short signature", { 'V', 'L' }, false, "Failed to read signature!" },
		{ "bad signature", Cat( { { 'V', 'L', '.', 'M', 'A', 'P' }, Head( 0, 0 ) } ), false, "Bad signature!" },
		{ "no class id", { 1, 2, 3 }, true, "Failed to read data type!" },
	};
	for ( const Case &c : cases ) {
		VStrongRef<PersistObj> o( new PersistObj );
		o->value = 5;
		EXPECT_FALSE( LoadBytes( *o, c.bytes, c.classId ) ) << c.name;
		EXPECT_EQ( o->resets, 1 ) << c.name;
		EXPECT_EQ( o->value, 0u ) << c.name;
		EXPECT_TRUE( o->loadEnds.empty() ) << c.name;
		auto lines = capture.Take();
		ASSERT_EQ( lines.size(), 1u ) << c.name;
		EXPECT_EQ( lines[0].first, 3 );
		EXPECT_NE( lines[0].second.find( c.message ), std::string::npos ) << lines[0].second;
		EXPECT_NE( lines[0].second.find( "VGE::VDataBlock_Obj<class VGE::FilesTest::PersistObj>::Load" ), std::string::npos )
			<< lines[0].second;
	}
}

// What a load that reads whole passes over (chunks no reader knows, the tails of chunks longer
// than their readers take) is kept, with their places, until a save replaces the object's own
// file; the load of the whole file names the file and the first place in one line.
TEST_F( Persistence, ChunksReadOffTheirEndAreReportedAndSkipped ) {
	std::vector<uint8_t> ten( 10, 0 ), four;
	PutU32( four, 77 );
	// Chunk 9 nobody reads, an empty chunk 8, chunk 5 read only in part, then chunk 1.
	const auto bytes = Cat( { Sig(), Head( 9, 10 ), ten, Head( 8, 0 ), Head( 5, 10 ), ten, Head( 1, 4 ), four, Head( 0, 0 ) } );
	VStrongRef<PersistObj> o( new PersistObj );
	o->readPartly = 5;
	o->ownPath = dir.VPath( "f" );
	VUnreadChunks unread;
	WriteAll( dir.Path( "f" ), bytes );
	EXPECT_TRUE( o->Load( VStrongRef<VFile>(), false, &unread ) );
	EXPECT_EQ( o->value, 77u );
	EXPECT_EQ( o->fails, ( std::vector<uint64_t>{ 9, 5 } ) );
	EXPECT_EQ( o->loadEnds, std::vector<bool>{ true } );
	EXPECT_EQ( unread, ( VUnreadChunks{ { 6, 9, 10, 0 }, { 48, 5, 10, 2 } } ) );
	EXPECT_TRUE( o->HasUnreadParts() );
	auto lines = capture.Take();
	ASSERT_EQ( lines.size(), 3u );
	EXPECT_NE( lines[0].second.find( "Failed to load data type 9 from file " + dir.Path( "f" ) + "!" ), std::string::npos )
		<< lines[0].second;
	EXPECT_NE( lines[0].second.find( "VGE::VDataBlock_Obj<class VGE::FilesTest::PersistObj>::OnLoadFail" ), std::string::npos );
	EXPECT_EQ( lines[2].first, 3 );
	EXPECT_NE(
		lines[2].second.find( "File " + dir.Path( "f" ) + " holds chunks this build does not read whole (2, the first at offset 6)" ),
		std::string::npos )
		<< lines[2].second;

	// A save into another file leaves them in the own file; one that replaces it drops them.
	MemFile *m;
	ASSERT_TRUE( o->Save( Mem( m ), false ) );
	EXPECT_TRUE( o->HasUnreadParts() );
	ASSERT_TRUE( o->Save( VStrongRef<VFile>(), false ) );
	EXPECT_FALSE( o->HasUnreadParts() );
	ASSERT_TRUE( o->Load( VStrongRef<VFile>(), false, &unread ) );
	EXPECT_TRUE( unread.empty() );
	EXPECT_FALSE( o->HasUnreadParts() );

	// A nested object's parts are the whole file's: one line, for the file, with the first place.
	const auto nested = Cat( { Sig(), Head( 3, 62 ), Sig(), Head( 7, 4 ), four, Head( 1, 4 ), four, Head( 0, 0 ), Head( 0, 0 ) } );
	capture.Take();
	EXPECT_TRUE( LoadBytes( *o, nested ) );
	ASSERT_TRUE( o->child.IsValid() );
	EXPECT_EQ( o->child->value, 77u );
	EXPECT_TRUE( o->HasUnreadParts() );
	lines = capture.Take();
	ASSERT_EQ( lines.size(), 2u );
	EXPECT_NE( lines[1].second.find( "holds chunks this build does not read whole (1, the first at offset 28)" ), std::string::npos )
		<< lines[1].second;

	// A chunk the class says it does not know passes without a report.
	struct Picky : PersistObj {
		bool IsBlockKnown( uint64_t id ) override { return id != 9; }
	};
	VStrongRef<Picky> p( new Picky );
	EXPECT_TRUE( LoadBytes( *p, Cat( { Sig(), Head( 9, 10 ), ten, Head( 1, 4 ), four, Head( 0, 0 ) } ) ) );
	EXPECT_TRUE( p->fails.empty() );
	EXPECT_EQ( p->value, 77u );
	EXPECT_FALSE( p->HasUnreadParts() );
	EXPECT_TRUE( capture.Take().empty() );
}

// A class that finds a chunk it always writes missing refuses the file as damaged, at the end
// chunk, with the load's line.
TEST_F( Persistence, AFileWithoutAChunkItsClassNeedsIsRefused ) {
	struct Needy : PersistObj {
		bool HasNeededBlocks( const VDataBlock & ) override { return value != 0; }
	};
	std::vector<uint8_t> four;
	PutU32( four, 77 );
	VStrongRef<Needy> o( new Needy );
	EXPECT_TRUE( LoadBytes( *o, Cat( { Sig(), Head( 1, 4 ), four, Head( 0, 0 ) } ) ) );
	EXPECT_FALSE( LoadBytes( *o, Cat( { Sig(), Head( 2, 4 ), { 0, 0, 0, 0 }, Head( 0, 0 ) } ) ) );
	EXPECT_EQ( o->loadEnds, ( std::vector<bool>{ true, false } ) );
	const auto lines = capture.Take();
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_NE( lines[0].second.find(
				   "Failed to read data from file " + dir.Path( "f" ) + " at offset 26: a chunk its kind always holds is missing!" ),
		std::string::npos )
		<< lines[0].second;
}

TEST_F( Persistence, BrokenSequencesFail ) {
	std::vector<uint8_t> four;
	PutU32( four, 1 );
	struct Case {
		const char *name;
		std::vector<uint8_t> bytes;
		std::vector<uint64_t> fails;
		const char *line;
	};
	const Case cases[] = {
		{ "file cut inside a chunk", Cat( { Sig(), Head( 1, 4 ), { 1, 2 } } ), {}, "chunk size beyond" },
		{ "no end chunk", Cat( { Sig(), Head( 1, 4 ), four } ), {}, "unexpected end of data" },
		{ "chunk size wraps", Cat( { Sig(), Head( 1, 0xFFFFFFFFFFFFFFF0ull ), four, Head( 0, 0 ) } ), {}, "chunk size beyond" },
		{ "string count beyond its chunk", Cat( { Sig(), Head( 2, 4 ), { 0xFE, 0xFF, 0xFF, 0x0F }, Head( 0, 0 ) } ), { 2 },
			"Failed to load data type 2" },
		{ "an end chunk with a size", Cat( { Sig(), Head( 1, 4 ), four, Head( 0, 8 ), std::vector<uint8_t>( 8, 0 ) } ), {},
			"at offset 26: end chunk with a size" },
		{ "bytes after the end", Cat( { Sig(), Head( 1, 4 ), four, Head( 0, 0 ), { 1 } } ), {},
			"at offset 26: sequence ends where its data does not" },
		{ "a nested sequence ending early",
			Cat( { Sig(), Head( 3, 58 ), Sig(), Head( 1, 4 ), four, Head( 0, 0 ), std::vector<uint8_t>( 16, 0 ), Head( 0, 0 ) } ), { 3 },
			"at offset 48: sequence ends where its data does not" },
	};
	for ( const Case &c : cases ) {
		VStrongRef<PersistObj> o( new PersistObj );
		EXPECT_FALSE( LoadBytes( *o, c.bytes ) ) << c.name;
		EXPECT_EQ( o->fails, c.fails ) << c.name;
		EXPECT_EQ( o->loadEnds, std::vector<bool>{ false } ) << c.name;
		// the chunk that failed (if any) and one line that names the file and the place
		auto lines = capture.Take();
		ASSERT_EQ( lines.size(), c.fails.size() + 1 ) << c.name;
		size_t named = 0, matched = 0;
		for ( const auto &line : lines ) {
			named += line.second.find( "Failed to read data from file " + dir.Path( "f" ) + " at offset " ) != std::string::npos;
			matched += line.second.find( c.line ) != std::string::npos;
		}
		EXPECT_EQ( named, 1u ) << c.name;
		EXPECT_GE( matched, 1u ) << c.name;
	}

	// A read that fails inside a chunk is reported for that chunk, and with its place.
	MemFile *m;
	VStrongRef<VFile> f = Mem( m, Cat( { Sig(), Head( 1, 4 ), four, Head( 1, 4 ), four, Head( 0, 0 ) } ) );
	m->readBudget = 6 + 16 + 4 + 16 + 2;
	VStrongRef<PersistObj> o( new PersistObj );
	EXPECT_FALSE( o->Load( f, false ) );
	EXPECT_EQ( o->fails, std::vector<uint64_t>{ 1 } );
	EXPECT_EQ( o->loadEnds, std::vector<bool>{ false } );
	const auto lines = capture.Take();
	ASSERT_EQ( lines.size(), 2u );
	EXPECT_NE( lines[1].second.find( "at offset 44: unexpected end of data" ), std::string::npos ) << lines[1].second;
}

TEST_F( Persistence, OwnFileIsReplacedOnlyByACompleteSave ) {
	VStrongRef<PersistObj> o( new PersistObj );
	o->ownPath = dir.VPath( "own.tst" );
	o->value = 1;
	ASSERT_TRUE( o->Save( VStrongRef<VFile>(), false ) );
	const auto first = ReadAll( dir.Path( "own.tst" ) );
	EXPECT_EQ( first.size(), 6u + 16 + 4 + 16 + 4 + 16 );
	EXPECT_FALSE( Exists( dir.Path( "own.tst.tmp" ) ) );

	o->value = 2;
	o->failSave = true;
	EXPECT_FALSE( o->Save( VStrongRef<VFile>(), false ) );
	EXPECT_EQ( o->saveEnds, ( std::vector<bool>{ true, false } ) );
	EXPECT_EQ( ReadAll( dir.Path( "own.tst" ) ), first ); // the old file as it was
	EXPECT_FALSE( Exists( dir.Path( "own.tst.tmp" ) ) );

	// A nested object written into the same pending file does not commit it early.
	o->failSave = false;
	o->child.Reset( new PersistObj );
	o->child->value = 3;
	ASSERT_TRUE( o->Save( VStrongRef<VFile>(), false ) );
	VStrongRef<PersistObj> back( new PersistObj );
	back->ownPath = o->ownPath;
	ASSERT_TRUE( back->Load( VStrongRef<VFile>(), false ) );
	EXPECT_EQ( back->value, 2u );
	ASSERT_TRUE( back->child.IsValid() );
	EXPECT_EQ( back->child->value, 3u );

	// No file to write: false, nothing written, nothing called.
	VStrongRef<PersistObj> lost( new PersistObj );
	lost->ownPath = dir.VPath( "missing/own.tst" );
	EXPECT_FALSE( lost->Save( VStrongRef<VFile>(), false ) );
	EXPECT_TRUE( lost->saveEnds.empty() );
	EXPECT_FALSE( lost->Load( VStrongRef<VFile>(), false ) );
	EXPECT_EQ( lost->resets, 1 );
}

TEST_F( Persistence, ResetAndCopyRunUnderTheLock ) {
	struct Copyable : PersistObj {
		std::vector<bool> changes;
		bool CopyFrom( uint32_t *options, const VStrongRef<PersistObj> &src ) override {
			value = src->value + ( options ? *options : 0 );
			return true;
		}
		void OnChanged( bool ok ) override { changes.push_back( ok ); }
	};
	VStrongRef<Copyable> a( new Copyable ), b( new Copyable );
	b->value = 10;
	uint32_t add = 5;
	EXPECT_TRUE( a->CopyData( &add, VStrongRef<PersistObj>( b ) ) );
	EXPECT_EQ( a->value, 15u );
	EXPECT_TRUE( a->ResetData() );
	EXPECT_EQ( a->value, 0u );
	EXPECT_EQ( a->changes, std::vector<bool>{ true } );
}

// A nested object saved through its owner's block (no reference of its own to the file) writes
// the bytes that a save through the file reference writes, and leaves committing to the owner.
TEST_F( Persistence, NestedSaveThroughTheOwnersBlockWritesTheSameFile ) {
	std::vector<std::vector<uint8_t>> images;
	for ( const bool throughBlock : { false, true } ) {
		SCOPED_TRACE( throughBlock ? "SaveNested" : "Save with the block's file" );
		VStrongRef<PersistObj> o( new PersistObj );
		o->ownPath = dir.VPath( "nested.tst" );
		o->value = 1;
		o->childThroughBlock = throughBlock;
		o->child.Reset( new PersistObj );
		o->child->value = 3;
		o->child->name = VString( "inner" );
		ASSERT_TRUE( o->Save( VStrongRef<VFile>(), false ) );
		EXPECT_EQ( o->saveEnds, std::vector<bool>{ true } );
		EXPECT_EQ( o->child->saveEnds, std::vector<bool>{ true } );
		EXPECT_FALSE( Exists( dir.Path( "nested.tst.tmp" ) ) );
		images.push_back( ReadAll( dir.Path( "nested.tst" ) ) );
	}
	EXPECT_EQ( images[0], images[1] );
	VStrongRef<PersistObj> back( new PersistObj );
	back->ownPath = dir.VPath( "nested.tst" );
	ASSERT_TRUE( back->Load( VStrongRef<VFile>(), false ) );
	ASSERT_TRUE( back->child.IsValid() );
	EXPECT_EQ( back->child->value, 3u );
	EXPECT_EQ( back->child->name, VString( "inner" ) );
}

// The system refuses bytes beyond a file-size limit (as a full disk would): a save that loses
// bytes, in the middle of the file or in the last bytes handed over when it is committed, fails
// and leaves the old file as it was and no temporary file.
TEST_F( Persistence, SaveThatTheSystemCutsShortLeavesTheOldFile ) {
	VStrongRef<PersistObj> o( new PersistObj );
	o->ownPath = dir.VPath( "big.tst" );
	o->value = 1;
	o->name = VString( std::u16string( 100000, u'x' ).c_str() );
	ASSERT_TRUE( o->Save( VStrongRef<VFile>(), false ) );
	const std::vector<uint8_t> old = ReadAll( dir.Path( "big.tst" ) );
	ASSERT_GT( old.size(), 200000u );

	const rlim_t cuts[] = { 70000, rlim_t( old.size() - 10 ) };
	for ( const rlim_t cut : cuts ) {
		SCOPED_TRACE( "limit " + std::to_string( cut ) );
		o->value = 2;
		bool written;
		{
			const FileSizeLimit limit( cut );
			ASSERT_TRUE( limit.IsSet() );
			written = o->Save( VStrongRef<VFile>(), false );
		}
		EXPECT_FALSE( written );
		EXPECT_FALSE( o->saveEnds.back() );
		EXPECT_TRUE( ReadAll( dir.Path( "big.tst" ) ) == old );
		EXPECT_FALSE( Exists( dir.Path( "big.tst.tmp" ) ) );
	}
}

// A save puts a new file in the old one's place: it takes the old file's permission bits, so a
// file kept from other users stays so; a file that did not exist is made as any new file is.
TEST_F( Persistence, ASaveKeepsTheReplacedFilesPermissions ) {
	VStrongRef<PersistObj> o( new PersistObj );
	o->ownPath = dir.VPath( "own.tst" );
	for ( const auto mode : { std::filesystem::perms( 0600 ), std::filesystem::perms( 0640 ), std::filesystem::perms( 0660 ),
			  std::filesystem::perms( 0604 ) } ) {
		SCOPED_TRACE( static_cast<int>( mode ) );
		WriteAll( dir.Path( "own.tst" ), { 1 } );
		std::filesystem::permissions( dir.Path( "own.tst" ), mode );
		ASSERT_TRUE( o->Save( VStrongRef<VFile>(), false ) );
		EXPECT_EQ( std::filesystem::status( dir.Path( "own.tst" ) ).permissions(), mode );
		EXPECT_GT( ReadAll( dir.Path( "own.tst" ) ).size(), 1u );
	}
	WriteAll( dir.Path( "plain" ), { 1 } );
	std::filesystem::remove( dir.Path( "own.tst" ) );
	ASSERT_TRUE( o->Save( VStrongRef<VFile>(), false ) );
	EXPECT_EQ(
		std::filesystem::status( dir.Path( "own.tst" ) ).permissions(), std::filesystem::status( dir.Path( "plain" ) ).permissions() );
}

namespace {

std::string LinkText( const std::string &link ) {
	std::error_code error;
	const std::filesystem::path text = std::filesystem::read_symlink( link, error );
	return error ? std::string() : text.string();
}

std::filesystem::perms Mode( const std::string &path ) {
	return std::filesystem::status( path ).permissions();
}

} // namespace

// A failed save leaves the system's reason noted for the file it would have replaced, for
// whoever tells the user after the saving object is gone: taken once, by the path or a link to
// it, and forgotten by the next save of the file. A save that succeeds leaves none.
TEST_F( Persistence, AFailedSaveNotesTheSystemsReasonForItsFile ) {
	struct Case {
		const char *name;
		std::function<void()> spoil; // the file is own.tst, with a big name to write
		std::string path;			 // the path saved, and the one the reason is taken by
		int why;
	};
	const std::string own = dir.Path( "own.tst" );
	std::optional<FileSizeLimit> full;
	const Case cases[] = {
		{ "a full disk (a file-size limit)", [&] { full.emplace( 70000 ); }, own, EFBIG },
		{ "a full disk, saved through a link", [&] { full.emplace( 70000 ); }, dir.Path( "link.tst" ), EFBIG },
		{ "a folder in the file's place", [&] { std::filesystem::remove( own ), std::filesystem::create_directory( own ); }, own, EISDIR },
		{ "a read-only file", [&] { std::filesystem::permissions( own, std::filesystem::perms( 0444 ) ); }, own, EACCES },
		{ "a folder that is not there", [] {}, dir.Path( "gone/own.tst" ), ENOENT },
		{ "a loop of links", [] {}, dir.Path( "loop.tst" ), ELOOP },
	};
	ASSERT_EQ( symlink( own.c_str(), dir.Path( "link.tst" ).c_str() ), 0 );
	ASSERT_EQ( symlink( dir.Path( "loop.tst" ).c_str(), dir.Path( "loop.tst" ).c_str() ), 0 );
	VStrongRef<PersistObj> o( new PersistObj );
	o->name = VString( std::u16string( 100000, u'x' ).c_str() );
	const auto mend = [&] {
		if ( std::filesystem::is_directory( own ) )
			std::filesystem::remove( own );
		if ( !Exists( own ) )
			WriteAll( own, { 1 } );
		std::filesystem::permissions( own, std::filesystem::perms( 0644 ) );
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		mend();
		o->ownPath = VString::FromUtf8( c.path.c_str() );
		c.spoil();
		const bool saved = o->Save( VStrongRef<VFile>(), false );
		full.reset();
		EXPECT_FALSE( saved );
		EXPECT_EQ( TakeSaveFailure( o->ownPath ), c.why );
		EXPECT_EQ( TakeSaveFailure( o->ownPath ), 0 ) << "taken twice";
		EXPECT_EQ( std::distance( std::filesystem::directory_iterator( dir.Root() ), {} ), 3 ) << "own.tst and two links, nothing else";

		mend();
		if ( c.path == own ) {
			// noted again, then forgotten by a save that succeeds; taken by the spelling of a caller
			// that joins a root to a path
			c.spoil();
			EXPECT_FALSE( o->Save( VStrongRef<VFile>(), false ) );
			full.reset();
			mend();
			EXPECT_TRUE( o->Save( VStrongRef<VFile>(), false ) );
			EXPECT_EQ( TakeSaveFailure( VString::FromUtf8( ( dir.Root() + "//own.tst" ).c_str() ) ), 0 );
		}
	}
	// The file a link leads to names the same note as the link.
	full.emplace( 70000 );
	o->ownPath = dir.VPath( "link.tst" );
	EXPECT_FALSE( o->Save( VStrongRef<VFile>(), false ) );
	full.reset();
	EXPECT_EQ( TakeSaveFailure( VString::FromUtf8( ( dir.Root() + "//own.tst" ).c_str() ) ), EFBIG );
}

namespace {

// Owner and group of a file, as stat gives them.
std::pair<uid_t, gid_t> OwnerOf( const std::string &path ) {
	struct stat st {};
	stat( path.c_str(), &st );
	return { st.st_uid, st.st_gid };
}

// Why the system refuses this process to give a file to each of the owners (only root may);
// empty when it does not.
std::string GivingAwayRefused( const std::string &scratch, std::initializer_list<std::pair<uid_t, gid_t>> owners ) {
	WriteAll( scratch, { 1 } );
	std::string refusal;
	for ( const auto &[user, group] : owners ) {
		if ( refusal.empty() && chown( scratch.c_str(), user, group ) != 0 )
			refusal = "giving a file to " + std::to_string( user ) + ":" + std::to_string( group ) +
					  " is refused here (only root may): " + std::strerror( errno );
	}
	std::filesystem::remove( scratch );
	return refusal;
}

// Why the system refuses this thread the file-system identity of uid and gid 65534 and a list of
// groups of its choice (only root may); empty when it does not.
std::string TakingAnIdentityRefused() {
	std::vector<gid_t> groups( 64 );
	const int count = getgroups( static_cast<int>( groups.size() ), groups.data() );
	if ( count < 0 || setgroups( static_cast<size_t>( count ), groups.data() ) != 0 )
		return std::string( "setting the groups is refused here (only root may): " ) + std::strerror( errno );
	const uid_t user = setfsuid( 65534 );
	const bool taken = setfsuid( static_cast<uid_t>( -1 ) ) == 65534;
	setfsuid( user );
	return taken ? std::string() : "taking uid 65534 is refused here (only root may)";
}

// The file-system identity a case acts as where file modes must bind it: the test's own when
// they bind it, else (root, whom no mode binds) uid and gid 65534, which only root may take.
class BoundUser {
public:
	explicit BoundUser( const std::string &scratch ) {
		if ( ModesBind( scratch ) )
			return;
		other = TakingAnIdentityRefused().empty();
		if ( !other || !ModesBind( scratch ) ) {
			other = false;
			refusal = "file modes do not bind this process, and it may not take an identity they bind (only root may)";
		}
	}
	const std::string &Refusal() const { return refusal; }
	void Take() const {
		if ( other ) {
			setfsgid( 65534 );
			setfsuid( 65534 );
		}
	}
	void GiveBack() const {
		if ( other ) {
			setfsuid( 0 );
			setfsgid( 0 );
		}
	}

private:
	// A folder of mode 0555 refuses the identity a new file.
	bool ModesBind( const std::string &scratch ) const {
		std::filesystem::create_directories( scratch );
		chmod( scratch.c_str(), 0555 );
		Take();
		const int file = open( ( scratch + "/probe" ).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644 );
		GiveBack();
		if ( file >= 0 )
			close( file );
		chmod( scratch.c_str(), 0755 );
		std::filesystem::remove_all( scratch );
		return file < 0;
	}

	bool other = false;
	std::string refusal;
};

} // namespace

// A save by a user the system lets give files away (root here) keeps the replaced file's owner
// and group as it keeps its mode: a file shared through its group stays so.
TEST_F( Persistence, ASaveKeepsTheReplacedFilesOwnerAndGroup ) {
	if ( const std::string refusal = GivingAwayRefused( dir.Path( "probe" ), { { 65534, 65534 }, { 1234, 0 }, { 0, 65534 } } );
		 !refusal.empty() ) {
		VELMOR_NOT_RUN( refusal );
	}
	const std::string own = dir.Path( "own.tst" );
	VStrongRef<PersistObj> o( new PersistObj );
	o->ownPath = dir.VPath( "own.tst" );
	for ( const std::pair<uid_t, gid_t> owner :
		{ std::pair<uid_t, gid_t>{ 65534, 65534 }, std::pair<uid_t, gid_t>{ 1234, 0 }, std::pair<uid_t, gid_t>{ 0, 65534 } } ) {
		SCOPED_TRACE( std::to_string( owner.first ) + ":" + std::to_string( owner.second ) );
		WriteAll( own, { 1 } );
		ASSERT_EQ( chown( own.c_str(), owner.first, owner.second ), 0 );
		ASSERT_EQ( chmod( own.c_str(), 0664 ), 0 );
		capture.Take();
		++o->value;
		ASSERT_TRUE( o->Save( VStrongRef<VFile>(), false ) );
		EXPECT_GT( ReadAll( own ).size(), 1u );
		EXPECT_EQ( OwnerOf( own ), owner );
		EXPECT_EQ( Mode( own ), std::filesystem::perms( 0664 ) );
		EXPECT_EQ( capture.Count( "did not let it keep" ), 0u );
	}
}

// A user the system does not let give a file away, who may still write it (here through its
// group or its mode), saves it all the same: the file becomes the user's, keeps its group where
// the user belongs to it, and a level-3 line says what was not kept. The test thread takes the
// file-system identity of uid and gid 65534, in group 4321 besides, as such a user.
TEST_F( Persistence, AUserWhoMayNotGiveAFileAwaySavesItAndSaysSo ) {
	std::string refusal = GivingAwayRefused( dir.Path( "probe" ), { { 1234, 4321 }, { 1234, 65534 }, { 1234, 1234 } } );
	if ( refusal.empty() )
		refusal = TakingAnIdentityRefused();
	if ( !refusal.empty() ) {
		VELMOR_NOT_RUN( refusal );
	}
	struct Case {
		std::pair<uid_t, gid_t> before, after;
		const char *says;
	};
	const Case cases[] = {
		{ { 1234, 4321 }, { 65534, 4321 }, "did not let it keep its owner: Operation not permitted." },
		{ { 1234, 65534 }, { 65534, 65534 }, "did not let it keep its owner: Operation not permitted." },
		{ { 1234, 1234 }, { 65534, 65534 }, "did not let it keep its owner and group: Operation not permitted." },
	};
	std::vector<gid_t> groups( 64 );
	const int count = getgroups( static_cast<int>( groups.size() ), groups.data() );
	ASSERT_GE( count, 0 );
	groups.resize( static_cast<size_t>( count ) );
	const gid_t member = 4321;
	ASSERT_EQ( setgroups( 1, &member ), 0 );
	const std::string folder = dir.Path( "shared" );
	const std::string own = folder + "/own.tst";
	ASSERT_EQ( chmod( dir.Root().c_str(), 0755 ), 0 );
	std::filesystem::create_directories( folder );
	ASSERT_EQ( chmod( folder.c_str(), 0777 ), 0 );
	VStrongRef<PersistObj> o( new PersistObj );
	o->ownPath = VString::FromUtf8( own.c_str() );
	for ( const Case &c : cases ) {
		SCOPED_TRACE( std::to_string( c.before.first ) + ":" + std::to_string( c.before.second ) );
		WriteAll( own, { 1 } );
		ASSERT_EQ( chown( own.c_str(), c.before.first, c.before.second ), 0 );
		ASSERT_EQ( chmod( own.c_str(), 0666 ), 0 );
		capture.Take();
		++o->value;
		setfsgid( 65534 );
		setfsuid( 65534 );
		const bool saved = o->Save( VStrongRef<VFile>(), false );
		setfsuid( 0 );
		setfsgid( 0 );
		EXPECT_TRUE( saved );
		EXPECT_EQ( OwnerOf( own ), c.after );
		EXPECT_EQ( Mode( own ), std::filesystem::perms( 0666 ) );
		EXPECT_EQ( capture.Count( c.says ), 1u );
		EXPECT_FALSE( Exists( own + ".tmp" ) );
		VStrongRef<PersistObj> back( new PersistObj );
		back->ownPath = o->ownPath;
		ASSERT_TRUE( back->Load( VStrongRef<VFile>(), false ) );
		EXPECT_EQ( back->value, o->value );
	}
	EXPECT_EQ( setgroups( groups.size(), groups.data() ), 0 );
}

// A save through a symbolic link replaces the file the link leads to, the temporary file made
// beside that file, and every link on the way stays as it was. A read-only file is refused
// through a link as it is without one; a loop of links leads to no file.
TEST_F( Persistence, ASaveThroughALinkReplacesTheFileItLeadsTo ) {
	struct Case {
		const char *name;
		std::vector<std::pair<std::string, std::string>> links; // in "maps": name, the text it holds
		const char *target;										// in "elsewhere": the file the save reaches
		std::filesystem::perms mode;							// the target's before, none when missing
		bool saved;
	};
	const std::string elsewhere = dir.Path( "elsewhere" );
	const auto none = std::filesystem::perms::none;
	const Case cases[] = {
		{ "an absolute link", { { "own.tst", elsewhere + "/t.tst" } }, "t.tst", std::filesystem::perms( 0640 ), true },
		{ "a relative link", { { "own.tst", "../elsewhere/t.tst" } }, "t.tst", std::filesystem::perms( 0604 ), true },
		{ "a chain of links", { { "own.tst", "hop.tst" }, { "hop.tst", "../elsewhere/t.tst" } }, "t.tst", std::filesystem::perms( 0600 ),
			true },
		// the file is made where the link points, as writing through the link would make it
		{ "a link to no file yet", { { "own.tst", "../elsewhere/new.tst" } }, "new.tst", none, true },
		{ "a link to a read-only file", { { "own.tst", "../elsewhere/t.tst" } }, "t.tst", std::filesystem::perms( 0444 ), false },
		{ "a loop of links", { { "own.tst", "hop.tst" }, { "hop.tst", "own.tst" } }, "t.tst", std::filesystem::perms( 0644 ), false },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		std::filesystem::remove_all( dir.Path( "maps" ) );
		std::filesystem::remove_all( elsewhere );
		std::filesystem::create_directories( dir.Path( "maps" ) );
		std::filesystem::create_directories( elsewhere );
		const std::string target = elsewhere + "/" + c.target;
		if ( c.mode != none ) {
			WriteAll( target, { 1, 2, 3 } );
			std::filesystem::permissions( target, c.mode );
		}
		for ( const auto &[name, text] : c.links )
			ASSERT_EQ( symlink( text.c_str(), dir.Path( "maps/" + name ).c_str() ), 0 );
		const std::vector<uint8_t> before = ReadAll( target );
		capture.Take();

		VStrongRef<PersistObj> o( new PersistObj );
		o->ownPath = dir.VPath( "maps/own.tst" );
		o->value = 7;
		EXPECT_EQ( o->Save( VStrongRef<VFile>(), false ), c.saved );
		for ( const auto &[name, text] : c.links )
			EXPECT_EQ( LinkText( dir.Path( "maps/" + name ) ), text ) << name;
		size_t inMaps = 0;
		for ( const auto &entry : std::filesystem::directory_iterator( dir.Path( "maps" ) ) )
			inMaps += entry.path().extension() == ".tmp" ? 100 : 1;
		EXPECT_EQ( inMaps, c.links.size() ); // the links, and no temporary file beside them
		EXPECT_FALSE( Exists( target + ".tmp" ) );
		if ( c.saved ) {
			VStrongRef<PersistObj> back( new PersistObj );
			back->ownPath = VString::FromUtf8( target.c_str() );
			EXPECT_TRUE( back->Load( VStrongRef<VFile>(), false ) );
			EXPECT_EQ( back->value, 7u );
			if ( c.mode != none ) {
				EXPECT_EQ( Mode( target ), c.mode );
			}
		} else {
			EXPECT_EQ( ReadAll( target ), before );
			EXPECT_EQ( Mode( target ), c.mode );
			EXPECT_EQ( capture.Count( c.mode == std::filesystem::perms( 0444 ) ? "is read-only" : "leads to no file" ), 1u );
		}
	}
}

// The file a save writes until it takes the old one's place is made new, under a name of its own:
// whatever stands at the name an older program used ("<file>.tmp") is left as it was and written
// through by no save, and the file is saved all the same.
TEST_F( Persistence, ASaveWritesThroughNothingThatStandsBesideTheFile ) {
	struct Case {
		const char *name;
		std::function<void( const std::string &beside )> place; // puts something at own.tst.tmp
	};
	const std::string victim = dir.Path( "outside/victim.txt" ), other = dir.Path( "maps/other.tst" );
	const Case cases[] = {
		{ "a link to a file outside", [&]( const std::string &beside ) { ASSERT_EQ( symlink( victim.c_str(), beside.c_str() ), 0 ); } },
		{ "a link to no file", [&]( const std::string &beside ) { ASSERT_EQ( symlink( "../outside/made.txt", beside.c_str() ), 0 ); } },
		{ "a hard link to another file", [&]( const std::string &beside ) { ASSERT_EQ( link( other.c_str(), beside.c_str() ), 0 ); } },
		{ "a folder", []( const std::string &beside ) { std::filesystem::create_directory( beside ); } },
		{ "a file", []( const std::string &beside ) { WriteAll( beside, { 9, 9 } ); } },
	};
	const std::string own = dir.Path( "maps/own.tst" ), beside = own + ".tmp";
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		std::filesystem::remove_all( dir.Path( "maps" ) );
		std::filesystem::remove_all( dir.Path( "outside" ) );
		std::filesystem::create_directories( dir.Path( "maps" ) );
		std::filesystem::create_directories( dir.Path( "outside" ) );
		WriteAll( own, { 1 } );
		WriteAll( victim, { 'v', 'i', 'c' } );
		WriteAll( other, { 'o', 't', 'h' } );
		c.place( beside );
		const std::filesystem::file_status before = std::filesystem::symlink_status( beside );
		const std::string linkText = LinkText( beside );

		VStrongRef<PersistObj> o( new PersistObj );
		o->ownPath = VString::FromUtf8( own.c_str() );
		o->value = 11;
		EXPECT_TRUE( o->Save( VStrongRef<VFile>(), false ) );
		VStrongRef<PersistObj> back( new PersistObj );
		back->ownPath = o->ownPath;
		ASSERT_TRUE( back->Load( VStrongRef<VFile>(), false ) );
		EXPECT_EQ( back->value, 11u );
		EXPECT_TRUE( std::filesystem::is_regular_file( std::filesystem::symlink_status( own ) ) );

		EXPECT_EQ( std::filesystem::symlink_status( beside ).type(), before.type() );
		EXPECT_EQ( LinkText( beside ), linkText );
		EXPECT_EQ( ReadAll( victim ), ( std::vector<uint8_t>{ 'v', 'i', 'c' } ) );
		EXPECT_EQ( ReadAll( other ), ( std::vector<uint8_t>{ 'o', 't', 'h' } ) );
		EXPECT_FALSE( Exists( dir.Path( "outside/made.txt" ) ) );
		size_t inMaps = 0;
		for ( const auto &entry : std::filesystem::directory_iterator( dir.Path( "maps" ) ) )
			inMaps += entry.path() == beside || entry.path() == own || entry.path() == other ? 1 : 100;
		EXPECT_EQ( inMaps, 3u ); // the file, what stood beside it, and no temporary file
	}
}

// A file whose name is as long as the system allows is saved as any other, and a file whose
// name is not UTF-8 is saved under its own bytes.
TEST_F( Persistence, AFileOfAnyNameTheSystemHoldsIsSaved ) {
	const std::string names[] = { std::string( 251, 'n' ) + ".tst", "bad\xFF.tst", "\xC3( \xED\xA0\x80.tst" };
	for ( const std::string &name : names ) {
		SCOPED_TRACE( name.size() );
		std::filesystem::remove_all( dir.Path( "maps" ) );
		std::filesystem::create_directories( dir.Path( "maps" ) );
		const std::string file = dir.Path( "maps/" + name );
		WriteAll( file, { 1 } );
		std::u16string path( file.size() + 1, u'\0' );
		path.resize( size_t( std::max( 0, Win32Utf8ToUtf16( file.c_str(), path.data(), path.size() ) ) ) );

		VStrongRef<PersistObj> o( new PersistObj );
		o->ownPath = VString( path.c_str() );
		o->value = 12;
		EXPECT_TRUE( o->Save( VStrongRef<VFile>(), false ) );
		EXPECT_EQ( TakeSaveFailure( o->ownPath ), 0 );
		VStrongRef<PersistObj> back( new PersistObj );
		back->ownPath = o->ownPath;
		ASSERT_TRUE( back->Load( VStrongRef<VFile>(), false ) );
		EXPECT_EQ( back->value, 12u );
		EXPECT_GT( ReadAll( file ).size(), 1u );
		std::vector<std::string> inMaps;
		for ( const auto &entry : std::filesystem::directory_iterator( dir.Path( "maps" ) ) )
			inMaps.push_back( entry.path().filename().string() );
		EXPECT_EQ( inMaps, std::vector<std::string>{ name } );
	}
}

namespace {

// Runs midway, once, when a save has written its chunks and not yet committed its file.
class MidwayObj : public PersistObj {
public:
	std::function<void()> midway;
	void SaveBlocks( VDataBlock &b ) override {
		PersistObj::SaveBlocks( b );
		if ( midway )
			std::exchange( midway, nullptr )();
	}
};

} // namespace

// Two saves of one file at once (two programs, or two objects of one) each write a file of their
// own: the one that ends last replaces the file whole, and neither fails or writes into the other.
TEST_F( Persistence, TwoSavesOfOneFileAtOnceShareNoTemporaryFile ) {
	const std::string own = dir.Path( "own.tst" );
	VStrongRef<MidwayObj> first( new MidwayObj ), second( new MidwayObj );
	first->ownPath = second->ownPath = VString::FromUtf8( own.c_str() );
	first->value = 1;
	first->name = VString( std::u16string( 70000, u'a' ).c_str() );
	second->value = 2;
	bool secondSaved = false;
	// the second save runs whole on another thread while the first has written its chunks
	first->midway = [&] { std::thread( [&] { secondSaved = second->Save( VStrongRef<VFile>(), false ); } ).join(); };
	EXPECT_TRUE( first->Save( VStrongRef<VFile>(), false ) );
	EXPECT_TRUE( secondSaved );
	VStrongRef<PersistObj> back( new PersistObj );
	back->ownPath = first->ownPath;
	ASSERT_TRUE( back->Load( VStrongRef<VFile>(), false ) );
	EXPECT_EQ( back->value, 1u );
	EXPECT_EQ( back->name.GetLength(), 70000u );
	size_t entries = 0;
	for ( const auto &entry : std::filesystem::directory_iterator( dir.Root() ) )
		entries += entry.path() == own ? 1 : 100;
	EXPECT_EQ( entries, 1u );
}

// Once the new file has taken the old one's place the save is done: a folder that will not be
// synced after the rename (one its user may not read; a filesystem that refuses to sync
// folders) leaves a saved file and a save that says so, with a level-3 line for the folder.
TEST_F( Persistence, AFolderThatWillNotSyncLeavesTheSaveDone ) {
	const std::string folder = dir.Path( "locked" );
	const std::string file = folder + "/own.tst";
	auto saveWith = [&]( uint32_t value, const std::function<void()> &setUp ) {
		std::filesystem::create_directories( folder );
		WriteAll( file, { 1 } );
		setUp();
		VStrongRef<PersistObj> o( new PersistObj );
		o->ownPath = VString::FromUtf8( file.c_str() );
		o->value = value;
		return o;
	};

	// A filesystem that refuses folder syncs (EINVAL), for any user.
	{
		const VStrongRef<PersistObj> o = saveWith( 5, [] {} );
		capture.Take();
		Win32SetFolderSyncFailureForTest( EINVAL );
		const bool saved = o->Save( VStrongRef<VFile>(), false );
		Win32SetFolderSyncFailureForTest( 0 );
		EXPECT_TRUE( saved );
		EXPECT_EQ( o->saveEnds, std::vector<bool>{ true } );
		EXPECT_EQ( capture.Count( "could not be synced" ), 1u );
	}
	VStrongRef<PersistObj> back( new PersistObj );
	back->ownPath = VString::FromUtf8( file.c_str() );
	ASSERT_TRUE( back->Load( VStrongRef<VFile>(), false ) );
	EXPECT_EQ( back->value, 5u );
	EXPECT_FALSE( Exists( file + ".tmp" ) );

	// A folder with write and search rights but no read right (0333), saved into by a user the
	// folder's mode binds: uid 65534 when the test runs as root, which no mode binds.
	std::filesystem::remove_all( folder );
	const VStrongRef<PersistObj> o = saveWith( 6, [&] {
		ASSERT_EQ( chmod( dir.Root().c_str(), 0755 ), 0 );
		ASSERT_EQ( chown( file.c_str(), 65534, 65534 ), 0 );
		ASSERT_EQ( chmod( folder.c_str(), 0333 ), 0 );
	} );
	const pid_t child = fork();
	ASSERT_GE( child, 0 );
	if ( child == 0 ) {
		if ( geteuid() == 0 && ( setgid( 65534 ) != 0 || setuid( 65534 ) != 0 ) )
			_exit( 2 );
		if ( Win32SyncFolderOf( o->ownPath.GetData() ) )
			_exit( 3 ); // the folder syncs: nothing to show here
		_exit( o->Save( VStrongRef<VFile>(), false ) ? 0 : 1 );
	}
	int status = 0;
	ASSERT_EQ( waitpid( child, &status, 0 ), child );
	ASSERT_TRUE( WIFEXITED( status ) );
	ASSERT_NE( WEXITSTATUS( status ), 2 ) << "could not become uid 65534";
	ASSERT_NE( WEXITSTATUS( status ), 3 ) << "the folder synced";
	EXPECT_EQ( WEXITSTATUS( status ), 0 ) << "the save failed";
	ASSERT_EQ( chmod( folder.c_str(), 0755 ), 0 );
	ASSERT_TRUE( back->Load( VStrongRef<VFile>(), false ) );
	EXPECT_EQ( back->value, 6u );
	EXPECT_FALSE( Exists( file + ".tmp" ) );
}

namespace {

// The names in a folder, sorted.
std::vector<std::string> NamesIn( const std::string &folder ) {
	std::vector<std::string> names;
	for ( const auto &entry : std::filesystem::directory_iterator( folder ) )
		names.push_back( entry.path().filename().string() );
	std::sort( names.begin(), names.end() );
	return names;
}

} // namespace

// A device, a pipe or a socket at the path a save is asked to replace stays what it is: the save
// is refused with a line naming it, whether the path names it or a link leads to it, and the
// rename that ends every save does not put a file in such a node's place either.
TEST_F( Persistence, ASaveNeverReplacesADeviceOrAPipe ) {
	struct Case {
		const char *name;
		std::function<void( const std::string &node )> make;
		mode_t type;
	};
	std::vector<Case> cases = {
		{ "a pipe", []( const std::string &node ) { ASSERT_EQ( mkfifo( node.c_str(), 0666 ), 0 ); }, S_IFIFO },
	};
	if ( geteuid() == 0 ) // the null device, made in the test's own folder
		cases.push_back( { "a character device",
			[]( const std::string &node ) { ASSERT_EQ( mknod( node.c_str(), S_IFCHR | 0666, makedev( 1, 3 ) ), 0 ); }, S_IFCHR } );
	const std::string folder = dir.Path( "nodes" );
	for ( const Case &c : cases ) {
		for ( const bool throughLink : { false, true } ) {
			SCOPED_TRACE( std::string( c.name ) + ( throughLink ? ", through a link" : "" ) );
			std::filesystem::remove_all( folder );
			std::filesystem::create_directories( folder );
			const std::string node = folder + "/node.tst", link = folder + "/link.tst";
			c.make( node );
			ASSERT_EQ( symlink( "node.tst", link.c_str() ), 0 );
			VStrongRef<PersistObj> o( new PersistObj );
			o->ownPath = VString::FromUtf8( ( throughLink ? link : node ).c_str() );
			o->value = 3;
			capture.Take();
			EXPECT_FALSE( o->Save( VStrongRef<VFile>(), false ) );
			struct stat st {};
			ASSERT_EQ( lstat( node.c_str(), &st ), 0 );
			EXPECT_EQ( st.st_mode & S_IFMT, c.type );
			EXPECT_EQ( LinkText( link ), "node.tst" );
			EXPECT_EQ( NamesIn( folder ), ( std::vector<std::string>{ "link.tst", "node.tst" } ) ) << "no temporary file stays";
			EXPECT_EQ( capture.Count( ( throughLink ? link : node ) + " is a device, a pipe or a socket" ), 1u );
			EXPECT_EQ( TakeSaveFailureClause( o->ownPath ),
				VString( ": it is a device, a pipe or a socket, not a file, and a save does not replace it" ) );

			// a node made at the path while the save was written is not renamed over either
			const std::string file = folder + "/file.tst";
			WriteAll( file, { 1 } );
			errno = 0;
			EXPECT_FALSE( MoveFileExW(
				VString::FromUtf8( file.c_str() ).GetData(), VString::FromUtf8( node.c_str() ).GetData(), MOVEFILE_REPLACE_EXISTING ) );
			EXPECT_EQ( errno, ENXIO );
			ASSERT_EQ( lstat( node.c_str(), &st ), 0 );
			EXPECT_EQ( st.st_mode & S_IFMT, c.type );
		}
	}
}

// The folder is named when it refused the save (a new file may not be made in it), so the user
// knows what to change; a file that refused is named as before, without the folder. The saves
// are a user's whom the modes bind (BoundUser).
TEST_F( Persistence, AFailedSaveNamesTheFolderWhenTheFolderRefused ) {
	struct Case {
		const char *name;
		mode_t folderMode, fileMode;
		std::string clause; // after the folder's name when it is named
		bool namesFolder;
	};
	const Case cases[] = {
		{ "a folder no one may write", 0555, 0666, " may not be written: Permission denied", true },
		{ "a file no one may write", 0777, 0444, ": Permission denied", false },
	};
	ASSERT_EQ( chmod( dir.Root().c_str(), 0755 ), 0 );
	const BoundUser user( dir.Path( "probe" ) );
	if ( !user.Refusal().empty() ) {
		VELMOR_NOT_RUN( user.Refusal() );
	}
	const std::string folder = dir.Path( "maps" );
	const std::string own = folder + "/own.tst";
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		std::filesystem::create_directories( folder );
		ASSERT_EQ( chmod( folder.c_str(), 0777 ), 0 );
		WriteAll( own, { 1 } );
		ASSERT_EQ( chmod( own.c_str(), c.fileMode ), 0 );
		ASSERT_EQ( chmod( folder.c_str(), c.folderMode ), 0 );
		VStrongRef<PersistObj> o( new PersistObj );
		o->ownPath = VString::FromUtf8( own.c_str() );
		user.Take();
		const bool saved = o->Save( VStrongRef<VFile>(), false );
		user.GiveBack();
		EXPECT_FALSE( saved );
		const std::string expected = c.namesFolder ? ": the folder " + folder + "/" + c.clause : c.clause;
		EXPECT_EQ( TakeSaveFailureClause( o->ownPath ), VString::FromUtf8( expected.c_str() ) );
		EXPECT_EQ( ReadAll( own ), std::vector<uint8_t>{ 1 } );
		ASSERT_EQ( chmod( folder.c_str(), 0777 ), 0 );
		std::filesystem::remove_all( folder );
	}
}

// A save killed before its rename leaves its new file; a later save in the folder removes it,
// with a level-2 line, while a save that still runs (in another process or this one) keeps its
// own, and nothing else that stands in the folder is touched.
TEST_F( Persistence, ASaveRemovesWhatAKilledSaveLeftButNotWhatARunningSaveHolds ) {
	const std::string folder = dir.Path( "maps" );
	std::filesystem::create_directories( folder );
	const std::string own = folder + "/own.tst", other = folder + "/other.tst";
	WriteAll( own, { 1 } );
	// what stands there and is not a save's: a link and a folder named as a save's file, and
	// files named almost so
	const std::vector<std::string> kept = { ".vsave-aaaaaaaaaaaa.tmp", ".vsave-bbbbbbbbbbbb.tmp", ".vsave-short.tmp",
		".vsave-cccccccccccc.tmp.x", "own.tst.tmp" };
	ASSERT_EQ( symlink( "own.tst", ( folder + "/" + kept[0] ).c_str() ), 0 );
	std::filesystem::create_directory( folder + "/" + kept[1] );
	for ( size_t i = 2; i < kept.size(); ++i )
		WriteAll( folder + "/" + kept[i], { 7 } );

	// a save in another process, held midway until it is killed
	const std::vector<std::string> before = NamesIn( folder );
	int ready[2];
	ASSERT_EQ( pipe( ready ), 0 );
	const pid_t child = fork();
	ASSERT_GE( child, 0 );
	if ( child == 0 ) {
		VStrongRef<MidwayObj> o( new MidwayObj );
		o->ownPath = VString::FromUtf8( own.c_str() );
		o->name = VString( std::u16string( 100000, u'k' ).c_str() );
		o->midway = [&] {
			const char byte = 1;
			if ( write( ready[1], &byte, 1 ) == 1 )
				pause();
		};
		o->Save( VStrongRef<VFile>(), false );
		_exit( 1 );
	}
	char byte = 0;
	ASSERT_EQ( read( ready[0], &byte, 1 ), 1 );
	close( ready[0] );
	close( ready[1] );
	const auto madeSince = [&]( const std::vector<std::string> &earlier ) {
		std::vector<std::string> now = NamesIn( folder ), made;
		std::set_difference( now.begin(), now.end(), earlier.begin(), earlier.end(), std::back_inserter( made ) );
		return made;
	};
	const std::vector<std::string> killed = madeSince( before );
	ASSERT_EQ( killed.size(), 1u );
	ASSERT_EQ( killed[0].rfind( ".vsave-", 0 ), 0u );

	// while that save runs, a save of another file in the folder leaves its file alone
	VStrongRef<PersistObj> second( new PersistObj );
	second->ownPath = VString::FromUtf8( other.c_str() );
	capture.Take();
	EXPECT_TRUE( second->Save( VStrongRef<VFile>(), false ) );
	EXPECT_EQ( madeSince( before ), ( std::vector<std::string>{ killed[0], "other.tst" } ) );
	EXPECT_EQ( capture.Count( "which a save that did not finish left behind" ), 0u );

	kill( child, SIGKILL );
	int status = 0;
	ASSERT_EQ( waitpid( child, &status, 0 ), child );
	ASSERT_TRUE( WIFSIGNALED( status ) );

	// the next save in the folder removes what the killed one left, and keeps its own file from
	// a save that runs meanwhile
	VStrongRef<MidwayObj> running( new MidwayObj );
	running->ownPath = VString::FromUtf8( own.c_str() );
	running->value = 21;
	running->midway = [&] {
		const std::vector<std::string> made = madeSince( before );
		ASSERT_EQ( made.size(), 2u ) << "other.tst and the running save's own file";
		EXPECT_NE( made[0], killed[0] );
		std::thread( [&] { EXPECT_TRUE( second->Save( VStrongRef<VFile>(), false ) ); } ).join();
		EXPECT_EQ( madeSince( before ), made );
	};
	capture.Take();
	EXPECT_TRUE( running->Save( VStrongRef<VFile>(), false ) );
	const auto lines = capture.Take();
	size_t told = 0;
	for ( const auto &line : lines )
		told += line.first == 2 && line.second.find( "which a save that did not finish left behind" ) != std::string::npos;
	EXPECT_EQ( told, 1u );
	std::vector<std::string> expected = kept;
	expected.push_back( "other.tst" );
	expected.push_back( "own.tst" );
	std::sort( expected.begin(), expected.end() );
	EXPECT_EQ( NamesIn( folder ), expected );
	EXPECT_EQ( LinkText( folder + "/" + kept[0] ), "own.tst" );
	VStrongRef<PersistObj> back( new PersistObj );
	back->ownPath = running->ownPath;
	ASSERT_TRUE( back->Load( VStrongRef<VFile>(), false ) );
	EXPECT_EQ( back->value, 21u );
}
