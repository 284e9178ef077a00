#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "files_test_util.h"
#include "vcore/containers/vuniquename.h"
#include "vcore/files/vdirectoryscan.h"
#include "vcore/files/vfileread.h"

using namespace VGE;
using namespace VGE::FilesTest;
namespace F = VGE::VFileFlag;

namespace {

std::u16string Mode( uint32_t flags, bool creating ) {
	return VFFile::OpenMode( flags, creating );
}

std::string Utf8( const VString &s ) {
	VSharedArray<char> a = s.ToUtf8();
	return a.IsEmpty() ? std::string() : std::string( a.Get() );
}

} // namespace

TEST( Files, OpenModeTable ) {
	struct Case {
		uint32_t flags;
		bool creating;
		const char16_t *mode;
	};
	const Case cases[] = {
		{ 0x2, false, u"rb" },
		{ 0x6, false, u"rb+" },
		{ 0x4, false, u"rb+" },
		{ 0x66, false, u"rb+" },
		{ 0x66, true, u"wb+" },
		{ 0x2066, true, u"wb+" },
		{ 0x1006, false, u"rb+D" },
		{ 0x1026, true, u"wb+D" },
		{ 0x1002, false, u"rbD" },
	};
	for ( const Case &c : cases )
		EXPECT_EQ( Mode( c.flags, c.creating ), std::u16string( c.mode ) ) << std::hex << c.flags;
}

TEST( Files, OpenRefusalsCreationAndReopen ) {
	TempDir dir;
	VFFile f;
	EXPECT_FALSE( f.Open( dir.VPath( "a" ), 0 ) );
	EXPECT_FALSE( f.Open( dir.VPath( "a" ), F::Truncate | F::Read | F::Create ) );
	EXPECT_FALSE( Exists( dir.Path( "a" ) ) );						// refused without touching the disk
	EXPECT_FALSE( f.Open( dir.VPath( "a" ), F::Read | F::Write ) ); // missing, no Create
	EXPECT_TRUE( f.GetPath().IsEmpty() );
	EXPECT_EQ( f.GetFlags(), 0u );

	ASSERT_TRUE( f.Open( dir.VPath( "a" ), 0x66 ) );
	EXPECT_TRUE( Exists( dir.Path( "a" ) ) );
	EXPECT_EQ( f.GetFlags(), 0x67u );
	EXPECT_EQ( Utf8( f.GetPath() ), dir.Path( "a" ) );
	EXPECT_EQ( f.Write( "hello", 5 ), 5u );
	EXPECT_EQ( f.Write( nullptr, 5 ), 0u );
	EXPECT_EQ( f.Write( "x", 0 ), 0u );
	f.Close();
	EXPECT_TRUE( f.GetPath().IsEmpty() );
	EXPECT_TRUE( f.IsEof() );
	EXPECT_EQ( f.GetSize(), 0u );

	ASSERT_TRUE( f.Open( dir.VPath( "a" ), F::Read ) );
	EXPECT_EQ( f.Write( "zz", 2 ), 0u ); // read only
	char buf[8] = {};
	EXPECT_EQ( f.Read( buf, 8 ), 5u );
	EXPECT_EQ( std::string( buf ), "hello" );
	EXPECT_TRUE( f.IsEof() );

	// AtEnd, Truncate; reopening closes (and removes) the previous temporary file.
	ASSERT_TRUE( f.Open( dir.VPath( "a" ), F::Read | F::Write | F::AtEnd ) );
	EXPECT_EQ( f.Tell(), 5u );
	ASSERT_TRUE( f.Open( dir.VPath( "t" ), F::Read | F::Write | F::Create | F::RemoveOnClose ) );
	EXPECT_TRUE( Exists( dir.Path( "t" ) ) );
	ASSERT_TRUE( f.Open( dir.VPath( "a" ), F::Read | F::Write | F::Truncate ) );
	EXPECT_FALSE( Exists( dir.Path( "t" ) ) );
	EXPECT_EQ( f.GetSize(), 0u );
	ASSERT_TRUE( f.Open( dir.VPath( "tmp" ), F::Write | F::Create | F::Temporary ) );
	f.Close();
	EXPECT_FALSE( Exists( dir.Path( "tmp" ) ) );
	EXPECT_FALSE( f.Open( VString(), F::Read | F::Write | F::Create ) ); // empty name
	EXPECT_FALSE( f.Open( dir.VPath( "missing/x" ), 0x66 ) );			 // missing folder
}

TEST( Files, TransfersRunInPiecesOf65000 ) {
	std::vector<uint64_t> pieces;
	uint64_t total = VFFile::TransferInPieces( 2 * 65000 + 1, [&]( uint64_t offset, uint64_t size ) {
		EXPECT_EQ( offset, 65000u * pieces.size() );
		pieces.push_back( size );
		return pieces.size() == 1 ? size - 10 : size; // a short piece does not end the loop
	} );
	EXPECT_EQ( pieces, ( std::vector<uint64_t>{ 65000, 65000, 1 } ) );
	EXPECT_EQ( total, 2u * 65000 + 1 - 10 );
	pieces.clear();
	VFFile::TransferInPieces( 65000, [&]( uint64_t, uint64_t size ) {
		pieces.push_back( size );
		return size;
	} );
	EXPECT_EQ( pieces, ( std::vector<uint64_t>{ 65000 } ) );

	TempDir dir;
	VFFile f;
	ASSERT_TRUE( f.Open( dir.VPath( "big" ), 0x66 ) );
	std::vector<uint8_t> data( 2 * 65000 + 1 );
	for ( size_t i = 0; i < data.size(); ++i )
		data[i] = uint8_t( i * 7 );
	EXPECT_EQ( f.Write( data.data(), data.size() ), data.size() );
	EXPECT_EQ( f.Seek( 0, VFile::SeekStart ), 0u );
	std::vector<uint8_t> back( data.size() );
	EXPECT_EQ( f.Read( back.data(), back.size() ), back.size() );
	EXPECT_EQ( back, data );
	// Switching from reading to writing in the middle of the file lands where expected.
	EXPECT_EQ( f.Seek( 10, VFile::SeekStart ), 10u );
	uint8_t b;
	EXPECT_EQ( f.Read( &b, 1 ), 1u );
	EXPECT_EQ( f.Write( "Q", 1 ), 1u );
	EXPECT_EQ( f.Seek( -2, VFile::SeekCurrent ), 10u );
	uint8_t two[2];
	EXPECT_EQ( f.Read( two, 2 ), 2u );
	EXPECT_EQ( two[1], 'Q' );
}

TEST( Files, ResizeBothWays ) {
	TempDir dir;
	VFFile f;
	ASSERT_TRUE( f.Open( dir.VPath( "r" ), 0x66 ) );
	f.Write( "0123456789", 10 );
	EXPECT_EQ( f.Resize( 4 ), 4u );
	EXPECT_EQ( f.Tell(), 4u ); // the position was beyond the new end
	EXPECT_EQ( f.Resize( 8 ), 8u );
	EXPECT_EQ( f.Tell(), 4u );
	f.Close();
	EXPECT_EQ( ReadAll( dir.Path( "r" ) ), ( std::vector<uint8_t>{ '0', '1', '2', '3', 0, 0, 0, 0 } ) );
	ASSERT_TRUE( f.Open( dir.VPath( "r" ), F::Read ) );
	EXPECT_EQ( f.Resize( 1 ), 0u ); // not open for writing
	EXPECT_EQ( f.GetSize(), 8u );
}

TEST( Files, ReadFileBytesAndTextMarks ) {
	TempDir dir;
	uint64_t size = 77;
	EXPECT_TRUE( ReadFileBytes( dir.VPath( "none" ), size ).IsEmpty() );
	EXPECT_EQ( size, 77u );
	WriteAll( dir.Path( "b" ), { 1, 2, 3 } );
	VSharedArray<uint8_t> bytes = ReadFileBytes( dir.VPath( "b" ), size );
	ASSERT_FALSE( bytes.IsEmpty() );
	EXPECT_EQ( size, 3u );
	EXPECT_EQ( bytes.Get()[3], 0 );
	EXPECT_EQ( bytes.Get()[4], 0 );
	WriteAll( dir.Path( "empty" ), {} );
	EXPECT_TRUE( ReadFileBytes( dir.VPath( "empty" ), size ).IsEmpty() );
	EXPECT_EQ( size, 0u );

	struct Case {
		const char *name;
		std::vector<uint8_t> bytes;
		std::u16string text;
	};
	const Case cases[] = {
		{ "utf-8 mark", { 0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9 }, u"a\u00E9" },
		{ "utf-16 le", { 0xFF, 0xFE, 'h', 0, 'i', 0 }, u"hi" },
		{ "utf-16 le stops at zero", { 0xFF, 0xFE, 'h', 0, 0, 0, 'i', 0 }, u"h" },
		{ "utf-16 be", { 0xFE, 0xFF, 0, 'h', 0x20, 0xAC }, u"h\u20AC" },
		{ "utf-32 le", { 0xFF, 0xFE, 0, 0, 'x', 0, 0, 0, 0x00, 0xF6, 0x01, 0x00 }, u"x\U0001F600" },
		{ "utf-32 be", { 0, 0, 0xFE, 0xFF, 0, 0, 0, 'y' }, u"y" },
		{ "mark only", { 0xFF, 0xFE }, u"" },
		{ "plain 8-bit", { 'a', 'b', 'c' }, u"abc" },
		{ "one byte", { 'z' }, u"z" },
		{ "utf-8 without mark", { 'd', 0xC3, 0xA9, 'j' }, u"d\u00E9j" },
		{ "latin-1 without mark", { 'd', 0xE9, 'j' }, u"d\u00E9j" },
	};
	for ( const Case &c : cases ) {
		WriteAll( dir.Path( "t" ), c.bytes );
		VString s = ReadTextFile( dir.VPath( "t" ) );
		EXPECT_EQ( std::u16string( s.GetData(), s.GetLength() ), c.text ) << c.name;
	}
}

TEST( Files, UniqueNamesDrawFromOneAtomicCounter ) {
	auto never = VDelegate<bool( VString )>( []( VString ) { return false; } );
	EXPECT_EQ( Utf8( MakeUniqueName( VString( "box" ), never ) ), "box" );

	int calls = 0;
	VDelegate<bool( VString )> takenOnce( [&calls]( VString ) { return calls++ == 0; } );
	std::string first = Utf8( MakeUniqueName( VString( "box" ), takenOnce ) );
	ASSERT_EQ( first.rfind( "box(", 0 ), 0u );
	const unsigned long n = std::stoul( first.substr( 4 ) );
	calls = 0;
	EXPECT_EQ( Utf8( MakeUniqueName( VString( "cone" ), takenOnce ) ), "cone(" + std::to_string( n + 1 ) + ")" );

	// Every try advances the counter, and threads never draw the same number.
	std::atomic<int> tries{ 0 };
	std::vector<std::string> names( 8 * 50 );
	std::vector<std::thread> threads;
	for ( int t = 0; t < 8; ++t )
		threads.emplace_back( [&, t] {
			for ( int i = 0; i < 50; ++i ) {
				int local = 0;
				VDelegate<bool( VString )> takenOnceHere( [&local]( VString ) { return local++ == 0; } );
				names[t * 50 + i] = Utf8( MakeUniqueName( VString( "n" ), takenOnceHere ) );
				++tries;
			}
		} );
	for ( auto &th : threads )
		th.join();
	EXPECT_EQ( std::set<std::string>( names.begin(), names.end() ).size(), names.size() );
}

TEST( Files, FolderScan ) {
	TempDir dir;
	EXPECT_EQ( OpenDirectoryScan( VString::FromUtf8( dir.Path( "missing" ).c_str() ).GetData() ), nullptr );
	mkdir( dir.Path( "sub" ).c_str(), 0755 );
	WriteAll( dir.Path( "file.txt" ), { 1 } );
	WriteAll( dir.Path( "\xC3\xA9t\xC3\xA9.vmap" ), { 1 } );
	ASSERT_EQ( symlink( dir.Path( "sub" ).c_str(), dir.Path( "link" ).c_str() ), 0 );

	VString folder = VString::FromUtf8( dir.Root().c_str() );
	VDirectoryScan *scan = OpenDirectoryScan( folder.GetData() );
	ASSERT_NE( scan, nullptr );
	std::map<std::string, uint32_t> seen;
	while ( const char *name = ReadDirectoryEntry( scan ) )
		seen[name] = GetDirectoryEntryKind( scan );
	EXPECT_EQ( ReadDirectoryEntry( scan ), nullptr );
	EXPECT_EQ( CloseDirectoryScan( scan ), 0 );
	const std::map<std::string, uint32_t> expected = {
		{ ".", VDirEntryFolder }, { "..", VDirEntryFolder }, { "sub", VDirEntryFolder }, { "file.txt", VDirEntryFile },
		{ "\xC3\xA9t\xC3\xA9.vmap", VDirEntryFile }, { "link", VDirEntryFile }, // links are not entered
	};
	EXPECT_EQ( seen, expected );

	// A trailing separator is not doubled; a path too long for the pattern is refused.
	VString withSlash = VString::FromUtf8( ( dir.Root() + "/" ).c_str() );
	scan = OpenDirectoryScan( withSlash.GetData() );
	ASSERT_NE( scan, nullptr );
	CloseDirectoryScan( scan );
	std::u16string longPath( 300, u'a' );
	EXPECT_EQ( OpenDirectoryScan( longPath.c_str() ), nullptr );
}

// Random writes, reads, seeks and resizes against a byte vector: the window the file keeps in
// memory must never show or store anything the file itself would not.
TEST( Files, RandomTransfersMatchAPlainModel ) {
	TempDir dir;
	std::mt19937 rng( 99 );
	for ( int round = 0; round < 4; ++round ) {
		VFFile f;
		ASSERT_TRUE( f.Open( dir.VPath( "model" ), 0x66 ) );
		std::vector<uint8_t> model;
		uint64_t pos = 0;
		for ( int step = 0; step < 400; ++step ) {
			const int op = int( rng() % 10 );
			auto length = [&] {
				uint32_t kind = rng() % 8;
				return kind == 0 ? 65000 + rng() % 80000 : kind < 3 ? rng() % 70000 : rng() % 40;
			};
			if ( op < 4 ) {
				std::vector<uint8_t> data( length() );
				for ( auto &b : data )
					b = uint8_t( rng() );
				EXPECT_EQ( f.Write( data.data(), data.size() ), data.size() );
				if ( pos + data.size() > model.size() )
					model.resize( pos + data.size() );
				std::copy( data.begin(), data.end(), model.begin() + pos );
				pos += data.size();
			} else if ( op < 7 ) {
				std::vector<uint8_t> got( length() );
				const uint64_t n = f.Read( got.data(), got.size() );
				const uint64_t expect = pos < model.size() ? std::min<uint64_t>( got.size(), model.size() - pos ) : 0;
				ASSERT_EQ( n, expect ) << "round " << round << " step " << step;
				ASSERT_TRUE( std::equal( got.begin(), got.begin() + n, model.begin() + pos ) ) << "step " << step;
				pos += n;
			} else if ( op < 9 ) {
				const uint64_t to = model.empty() ? 0 : rng() % ( model.size() + 10 );
				EXPECT_EQ( f.Seek( int64_t( to ), VFile::SeekStart ), to );
				pos = to;
			} else {
				const uint64_t to = rng() % ( model.size() + 100000 );
				EXPECT_EQ( f.Resize( to ), to );
				model.resize( to );
				pos = std::min<uint64_t>( pos, to );
			}
			ASSERT_EQ( f.Tell(), pos );
			ASSERT_EQ( f.GetSize(), std::max<uint64_t>( model.size(), 0 ) );
		}
		f.Close();
		EXPECT_EQ( ReadAll( dir.Path( "model" ) ), model ) << "round " << round;
	}
}

// Waits until the file system stamps a change later than the file's change time (its clock
// moves in ticks of a few milliseconds), as seen on a scratch file it writes.
void PastTheChangeTimeOf( const std::string &file, const std::string &scratch ) {
	struct stat marked = {};
	ASSERT_EQ( stat( file.c_str(), &marked ), 0 );
	for ( int attempt = 0; attempt < 1000000; ++attempt ) {
		WriteAll( scratch, { 1 } );
		struct stat now = {};
		ASSERT_EQ( stat( scratch.c_str(), &now ), 0 );
		if ( now.st_ctim.tv_sec != marked.st_ctim.tv_sec || now.st_ctim.tv_nsec != marked.st_ctim.tv_nsec )
			return;
	}
	FAIL() << "the file system's clock never moved";
}

// A mark tells a file another program changed in place, or put in its place, from the one its
// owner read or wrote; a file no longer there, or a mark never set, tells nothing to lose.
TEST( Files, AFileMarkTellsAnotherProgramsChange ) {
	TempDir dir;
	const std::string path = dir.Path( "f" );
	const VString vpath = dir.VPath( "f" );
	// What a mark of the path answers, and what a mark of the file kept open answers: writes to
	// an open file its path no longer names would be lost.
	struct Case {
		const char *name;
		std::function<void()> change;
		VFileCheck byPath, open;
	};
	using C = VFileCheck;
	const Case cases[] = {
		{ "rewritten in place", [&] { WriteAll( path, { 1, 2, 3, 4 } ); }, C::Changed, C::Changed },
		// only the change time moves: the bytes are the owner's still
		{ "linked under another name",
			[&] {
				PastTheChangeTimeOf( path, dir.Path( "clock" ) );
				std::filesystem::create_hard_link( path, dir.Path( "link" ) );
			},
			C::AsLeft, C::AsLeft },
		{ "given a mode that still lets it be written",
			[&] {
				PastTheChangeTimeOf( path, dir.Path( "clock" ) );
				std::filesystem::permissions( path, std::filesystem::perms( 0600 ) );
			},
			C::AsLeft, C::AsLeft },
		{ "renamed away and back",
			[&] {
				PastTheChangeTimeOf( path, dir.Path( "clock" ) );
				std::filesystem::rename( path, dir.Path( "away" ) );
				std::filesystem::rename( dir.Path( "away" ), path );
			},
			C::AsLeft, C::AsLeft },
		{ "rewritten to its size with its last write time put back",
			[&] {
				const auto written = std::filesystem::last_write_time( path );
				PastTheChangeTimeOf( path, dir.Path( "clock" ) );
				WriteAll( path, { 8 } );
				std::filesystem::last_write_time( path, written );
			},
			C::Changed, C::Changed },
		{ "replaced by a rename",
			[&] {
				WriteAll( dir.Path( "g" ), { 1 } );
				std::filesystem::rename( dir.Path( "g" ), path );
			},
			C::Changed, C::Changed },
		{ "removed", [&] { std::filesystem::remove( path ); }, C::AsLeft, C::Changed },
		{ "only read by another program", [&] { ReadAll( path ); }, C::AsLeft, C::AsLeft },
		{ "made read-only", [&] { std::filesystem::permissions( path, std::filesystem::perms( 0444 ) ); }, C::ReadOnly, C::ReadOnly },
		{ "rewritten and made read-only",
			[&] {
				WriteAll( path, { 1, 2, 3, 4 } );
				std::filesystem::permissions( path, std::filesystem::perms( 0444 ) );
			},
			C::ReadOnly, C::ReadOnly },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		std::filesystem::remove( path );
		WriteAll( path, { 9 } );
		VFileMark mark, openMark;
		EXPECT_TRUE( mark.IsAsLeft( vpath ) ); // nothing marked
		EXPECT_EQ( mark.Check( vpath ), C::AsLeft );
		mark.Mark( vpath );
		EXPECT_TRUE( mark.IsAsLeft( vpath ) );
		VFFile file;
		ASSERT_TRUE( file.Open( vpath, VFileFlag::Read ) );
		openMark.Mark( file );
		EXPECT_EQ( openMark.Check( file ), C::AsLeft );
		c.change();
		EXPECT_EQ( mark.Check( vpath ), c.byPath );
		EXPECT_EQ( mark.IsAsLeft( vpath ), c.byPath != C::Changed );
		EXPECT_EQ( openMark.Check( file ), c.open );
		file.Close();
		std::filesystem::remove( path );
		WriteAll( path, { 5, 6 } );
		mark.Mark( vpath ); // the owner's own write
		EXPECT_TRUE( mark.IsAsLeft( vpath ) );
		EXPECT_EQ( mark.Check( vpath ), C::AsLeft );
	}

	// An open file is marked as the file it reads, whatever its path names by then.
	WriteAll( path, { 7 } );
	VFFile open;
	ASSERT_TRUE( open.Open( vpath, VFileFlag::Read ) );
	VFileMark mark;
	mark.Mark( open );
	EXPECT_TRUE( mark.IsAsLeft( vpath ) );
	WriteAll( dir.Path( "g" ), { 7 } );
	std::filesystem::rename( dir.Path( "g" ), path );
	EXPECT_FALSE( mark.IsAsLeft( vpath ) );

	// A path marked while nothing was there: a file another program makes there since is not the
	// owner's, whether written in place or renamed in; nothing there still tells nothing to lose.
	const std::string fresh = dir.Path( "new" );
	const VString vfresh = dir.VPath( "new" );
	for ( const bool renamedIn : { false, true } ) {
		SCOPED_TRACE( renamedIn ? "renamed in" : "written in place" );
		std::filesystem::remove( fresh );
		VFileMark empty;
		empty.Mark( vfresh );
		EXPECT_TRUE( empty.IsAsLeft( vfresh ) );
		if ( renamedIn ) {
			WriteAll( dir.Path( "g" ), { 1, 2 } );
			std::filesystem::rename( dir.Path( "g" ), fresh );
		} else {
			WriteAll( fresh, { 1, 2 } );
		}
		EXPECT_FALSE( empty.IsAsLeft( vfresh ) );
		empty.Mark( vfresh ); // the owner's own write
		EXPECT_TRUE( empty.IsAsLeft( vfresh ) );
		empty.Clear();
		WriteAll( fresh, { 3 } );
		EXPECT_TRUE( empty.IsAsLeft( vfresh ) );
	}
}

// A disk file answers small writes from its window and hands them to the system later: bytes
// the system refuses then (a full disk, a file-size limit) are told by the sync, with the
// system's reason, until the error is taken; a file cut back below the limit syncs again.
TEST( Files, BytesTheSystemRefusesAfterTheWriteAreToldByTheSync ) {
	TempDir dir;
	const VString vpath = dir.VPath( "f" );
	struct Case {
		const char *name;
		uint64_t limit;
		uint64_t resizeTo;
	};
	const Case cases[] = {
		{ "nothing fits", 0, 0 },
		{ "cut in the middle", 150, 100 },
		{ "the last byte does not fit", 299, 200 },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		VFFile file;
		ASSERT_TRUE( file.Open( vpath, VFileFlag::Read | VFileFlag::Write | VFileFlag::Create | VFileFlag::Truncate ) );
		const std::vector<uint8_t> bytes( 100, 7 );
		bool synced;
		{
			const FileSizeLimit limit( c.limit );
			ASSERT_TRUE( limit.IsSet() );
			for ( int i = 0; i < 3; ++i )
				ASSERT_EQ( file.Write( bytes.data(), bytes.size() ), bytes.size() ); // answered from the window
			synced = file.SyncToDisk();
		}
		EXPECT_FALSE( synced );
		EXPECT_FALSE( file.SyncToDisk() ) << "told until taken";
		EXPECT_EQ( file.TakeWriteError(), EFBIG );
		EXPECT_EQ( file.TakeWriteError(), 0 );
		EXPECT_EQ( file.Resize( c.resizeTo ), c.resizeTo );
		EXPECT_TRUE( file.SyncToDisk() );
		file.Close();
		EXPECT_EQ( ReadAll( dir.Path( "f" ) ).size(), c.resizeTo );
	}
}
