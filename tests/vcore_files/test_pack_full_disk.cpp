// Packs in disk files whose bytes the system refuses (a full disk, a file-size limit): every write
// of a pack either leaves the file as it was or takes effect whole, tells why it failed, and
// leaves a pack that goes on working.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <unistd.h>

#include "log_capture.h"
#include "test_pack_classes.h"
#include "vcore/files/vdatablockobj.h"

using namespace VGE;
using namespace VGE::FilesTest;

namespace {

using Node = VStrongRef<VATDataPackFile>;
using Entries = std::map<std::string, std::vector<uint8_t>>;

std::vector<uint8_t> Bytes( size_t n, uint8_t seed ) {
	std::vector<uint8_t> out( n );
	for ( size_t i = 0; i < n; ++i )
		out[i] = uint8_t( seed + 3 * i );
	return out;
}

Node Find( const VStrongRef<TestPack> &pack, const char *path ) {
	Node node;
	std::string rest = path;
	for ( size_t slash; ( slash = rest.find( '/' ) ) != std::string::npos; rest = rest.substr( slash + 1 ) )
		node = pack->FindEntry( VString( rest.substr( 0, slash ).c_str() ), node );
	return pack->FindEntry( VString( rest.c_str() ), node );
}

// Sets an entry's living object's data, as an edit does.
VStrongRef<VATDataPackVFile> Edit( const VStrongRef<TestPack> &pack, const char *path, std::vector<uint8_t> data ) {
	VStrongRef<VATDataPackVFile> object = Find( pack, path )->GetObject();
	if ( object.IsValid() )
		AsTestObj( object )->data = std::move( data );
	return object;
}

class PackOnAFullDisk : public CoreLogFixture {
protected:
	// A pack with nested entries, a gap left by a rewritten entry and a removed entry.
	void MakePack() {
		VStrongRef<TestPack> pack( new TestPack );
		ASSERT_TRUE( pack->Create( dir.VPath( "p.mtp" ) ) );
		const Node a = pack->AddEntry( VString( "a" ), Node() );
		const Node b = pack->AddEntry( VString( "b" ), Node() );
		ASSERT_TRUE( Put( pack, a, Bytes( 40, 1 ) ) );
		ASSERT_TRUE( Put( pack, b, Bytes( 30, 2 ) ) );
		ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "c" ), b ), Bytes( 20, 3 ) ) );
		const Node gone = pack->AddEntry( VString( "gone" ), Node() );
		ASSERT_TRUE( Put( pack, gone, Bytes( 10, 4 ) ) );
		ASSERT_TRUE( Put( pack, a, Bytes( 35, 5 ) ) );
		ASSERT_TRUE( pack->RemoveEntry( gone ) );
		pack->Close();
		original = ReadAll( dir.Path( "p.mtp" ) );
	}

	// What the pack file holds, read by a pack of its own; a failure when it does not open.
	Entries Reread() {
		VStrongRef<TestPack> pack( new TestPack );
		if ( !pack->Open( dir.VPath( "p.mtp" ) ) ) {
			ADD_FAILURE() << "the pack does not open";
			return {};
		}
		Entries out = Contents( pack );
		pack->Close();
		return out;
	}

	std::vector<uint8_t> original;
};

} // namespace

// Each write of a pack, run with the file size limited at every byte from where its writes
// begin until it succeeds: a write that fails leaves the pack file byte for byte as it was,
// says why (the system's EFBIG) and leaves a pack whose next try succeeds; one that succeeds
// leaves what an unlimited run leaves. A disk file hands its bytes over after the write that
// gave them was answered, so the refusal comes at the flush or sync and must still be heard.
TEST_F( PackOnAFullDisk, EveryWriteFailingAtEveryByteLeavesThePackBeforeOrAfter ) {
	struct Case {
		const char *name;
		std::function<void( const VStrongRef<TestPack> & )> prepare; // unlimited, before the write
		std::function<bool( const VStrongRef<TestPack> & )> write;
		bool fromEmpty; // the write goes to a new file: limits from 0 bytes on
		bool inPlace;	// a compaction goes through the pack file
		bool throughLink = false;
	};
	Node removed;
	VString createAt; // the path the pack was opened as
	const auto none = []( const VStrongRef<TestPack> & ) {};
	const Case cases[] = {
		{ "an entry's save", none, []( const VStrongRef<TestPack> &p ) { return Put( p, Find( p, "b/c" ), Bytes( 60, 6 ) ); }, false,
			false },
		{ "a save of several entries", none,
			[]( const VStrongRef<TestPack> &p ) {
				const auto a = Edit( p, "a", Bytes( 50, 7 ) ), b = Edit( p, "b", Bytes( 5, 8 ) ), c = Edit( p, "b/c", {} );
				return p->Save();
			},
			false, false },
		{ "a rename", none, []( const VStrongRef<TestPack> &p ) { return p->RenameEntry( Find( p, "b/c" ), VString( "d" ) ) == VString( "d" ); },
			false, false },
		{ "a removal", none, []( const VStrongRef<TestPack> &p ) { return p->RemoveEntry( Find( p, "b" ) ); }, false, false },
		// one the file refused is not in the tree, so the next try makes it under its own name
		{ "a new entry", none,
			[]( const VStrongRef<TestPack> &p ) {
				return p->CreateEntryObject( VString( "new" ), VStrongRef<VATDataPackVFile>() ).IsValid() && p->IsUnmodified();
			},
			false, false },
		{ "a restore",
			[&removed]( const VStrongRef<TestPack> &p ) {
				removed = Find( p, "a" );
				ASSERT_TRUE( p->RemoveEntry( removed ) );
			},
			[&removed]( const VStrongRef<TestPack> &p ) { return p->RestoreEntry( removed, Find( p, "b" ) ); }, false, false },
		{ "moved data", none,
			[]( const VStrongRef<TestPack> &p ) {
				const Node a = Find( p, "a" );
				return VATDataPackSeam::MoveData( *p, p->GetFile()->GetSize(), a->GetDataOffset(), a->GetDataSize() );
			},
			false, false },
		{ "a compaction into a new file", none, []( const VStrongRef<TestPack> &p ) { return VATDataPackSeam::CompactData( *p ); }, true, false },
		{ "a compaction into a new file beside a link's target", none, []( const VStrongRef<TestPack> &p ) { return VATDataPackSeam::CompactData( *p ); },
			true, false, true },
		{ "a compaction through the pack file", none, []( const VStrongRef<TestPack> &p ) { return VATDataPackSeam::CompactData( *p ); }, false, true },
		// a new pack in place of the file, which stays as it was unless the new one is whole
		{ "a new pack created over the file", none, [&createAt]( const VStrongRef<TestPack> &p ) { return p->Create( createAt ); }, true,
			false },
		{ "a new pack created over the file through a link", none,
			[&createAt]( const VStrongRef<TestPack> &p ) { return p->Create( createAt ); }, true, false, true },
	};
	const std::string path = dir.Path( "p.mtp" ), link = dir.Path( "link.mtp" );
	ASSERT_EQ( symlink( path.c_str(), link.c_str() ), 0 );
	MakePack();
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const VString openAs = c.throughLink ? dir.VPath( "link.mtp" ) : dir.VPath( "p.mtp" );
		createAt = openAs;
		auto start = [&]( VStrongRef<TestPack> &pack ) {
			WriteAll( path, original );
			pack.Reset( new TestPack );
			pack->compactsInPlace = c.inPlace;
			ASSERT_TRUE( pack->Open( openAs ) );
			c.prepare( pack );
		};

		VStrongRef<TestPack> pack;
		start( pack );
		const std::vector<uint8_t> prepared = ReadAll( path );
		ASSERT_TRUE( c.write( pack ) );
		pack->Close();
		const Entries after = Reread();
		ASSERT_NE( ReadAll( path ), prepared ) << "the write changed nothing";
		ASSERT_TRUE( c.throughLink ? std::filesystem::is_symlink( link ) : !std::filesystem::is_symlink( path ) );

		uint64_t failures = 0;
		for ( uint64_t limit = c.fromEmpty ? 0 : prepared.size();; ++limit ) {
			start( pack );
			bool written;
			{
				const FileSizeLimit limited( limit );
				ASSERT_TRUE( limited.IsSet() );
				written = c.write( pack );
			}
			if ( written ) {
				pack->Close();
				ASSERT_EQ( Reread(), after ) << "limit " << limit;
				break;
			}
			++failures;
			ASSERT_EQ( ReadAll( path ), prepared ) << "limit " << limit;
			ASSERT_EQ( pack->GetWriteError(), EFBIG ) << "limit " << limit;
			ASSERT_FALSE( Exists( path + ".tmp" ) ) << "limit " << limit;
			ASSERT_TRUE( c.write( pack ) ) << "limit " << limit;
			pack->Close();
			ASSERT_EQ( Reread(), after ) << "limit " << limit;
			ASSERT_LT( limit, prepared.size() + 4096 ) << "never succeeds";
		}
		EXPECT_GT( failures, 16u );
	}
}

// A new pack file the system refuses (a full disk, a folder that is not there) is removed, and
// the system's reason is noted for the file as a failed save's is, for whoever tells the user
// once the pack object is gone.
TEST_F( PackOnAFullDisk, ANewPackTheSystemRefusesNotesWhy ) {
	struct Case {
		const char *name;
		uint64_t limit; // 0: none
		std::string file;
		int why;
	};
	const Case cases[] = {
		{ "a full disk", 4, "new.mtp", EFBIG },
		{ "a folder that is not there", 0, "gone/new.mtp", ENOENT },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		VStrongRef<TestPack> pack( new TestPack );
		{
			std::optional<FileSizeLimit> full;
			if ( c.limit != 0 )
				ASSERT_TRUE( full.emplace( c.limit ).IsSet() );
			EXPECT_FALSE( pack->Create( dir.VPath( c.file ) ) );
		}
		pack.Release();
		EXPECT_FALSE( Exists( dir.Path( c.file ) ) );
		EXPECT_EQ( TakeSaveFailure( dir.VPath( c.file ) ), c.why );
	}
}
