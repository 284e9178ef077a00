#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common/waituntil.h"
#include "log_capture.h"
#include "test_pack_classes.h"
#include "vcore/files/vdatablock.h"

using namespace VGE;
using namespace VGE::FilesTest;

namespace {

using Node = VStrongRef<VATDataPackFile>;

std::vector<uint8_t> Bytes( std::initializer_list<std::vector<uint8_t>> parts ) {
	return Cat( parts );
}
std::vector<uint8_t> U64( uint64_t v ) {
	std::vector<uint8_t> out;
	PutU64( out, v );
	return out;
}
std::vector<uint8_t> U32( uint32_t v ) {
	std::vector<uint8_t> out;
	PutU32( out, v );
	return out;
}
const std::vector<uint8_t> kSig = { 'V', 'L', '.', 'M', 'P' };

// The names below the root in tree order, "parent/child" for nested entries.
std::vector<std::string> Names( const Node &root ) {
	std::vector<std::string> out;
	std::function<void( const Node &, const std::string & )> walk = [&]( const Node &parent, const std::string &prefix ) {
		for ( const Node &child : parent->GetChildren() ) {
			out.push_back( prefix + Utf8( child->GetName() ) );
			walk( child, out.back() + "/" );
		}
	};
	walk( root, "" );
	return out;
}

// The bytes of a pack after a write on it by a process that dies once budget bytes are written.
std::vector<uint8_t> AfterWrite(
	const std::vector<uint8_t> &bytes, const std::function<bool( const VStrongRef<TestPack> & )> &write, uint64_t budget ) {
	MemFile *m = new MemFile( bytes );
	VStrongRef<VFile> keep( m );
	m->writeBudget = budget;
	m->diesWithBudget = true;
	VStrongRef<TestPack> p( new TestPack );
	EXPECT_TRUE( VATDataPackSeam::OpenOn( *p, keep, VString( "mem" ) ) );
	write( p );
	p->Close();
	return m->bytes;
}

int64_t ChangeTime( const std::string &path ) {
	struct stat st = {};
	stat( path.c_str(), &st );
	return int64_t( st.st_ctim.tv_sec ) * 1000000000 + st.st_ctim.tv_nsec;
}

// Files are stamped from a coarse clock: a change made within the tick of the pack's own last
// write would carry the same times. Waits until a file written now is stamped later than path.
bool WaitForTheNextFileTick( const TempDir &dir, const std::string &path ) {
	const int64_t last = ChangeTime( path );
	return Test::WaitUntil( [&] {
		WriteAll( dir.Path( "tick" ), { 1 } );
		return ChangeTime( dir.Path( "tick" ) ) > last;
	} );
}

class DataPack : public CoreLogFixture {
protected:
	VStrongRef<TestPack> NewPack() { return VStrongRef<TestPack>( new TestPack ); }
	VStrongRef<TestPack> Reopen( const std::string &name ) {
		VStrongRef<TestPack> p = NewPack();
		EXPECT_TRUE( p->Open( dir.VPath( name ) ) );
		return p;
	}
	// A new pack in "p.mtp" whose entries "a" and "b" hold { 1 } and { 2, 2 }.
	VStrongRef<TestPack> PackOfAAndB() {
		VStrongRef<TestPack> pack = NewPack();
		EXPECT_TRUE( pack->Create( dir.VPath( "p.mtp" ) ) );
		EXPECT_TRUE( Put( pack, pack->AddEntry( VString( "a" ), Node() ), { 1 } ) );
		EXPECT_TRUE( Put( pack, pack->AddEntry( VString( "b" ), Node() ), { 2, 2 } ) );
		return pack;
	}
	void TearDown() override { CoreLogFixture::TearDown(); }
};

} // namespace

TEST_F( DataPack, NewPackImageAndCompactedEntryImage ) {
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( pack->Create( dir.VPath( "m.vmp" ) ) );
	EXPECT_EQ( ReadAll( dir.Path( "m.vmp" ) ), Bytes( { kSig, U64( 21 ), U64( 21 ), { 0 } } ) );
	EXPECT_TRUE( pack->IsUnmodified() );

	// One root entry "a" with 10 bytes of data: appended behind the old directory first...
	Node a = pack->AddEntry( VString( "a" ), Node() );
	ASSERT_TRUE( Put( pack, a, { 1, 2, 3, 4, 5, 6 } ) );
	EXPECT_EQ( a->GetDataOffset(), 22u );
	EXPECT_EQ( a->GetDataSize(), 10u );
	EXPECT_EQ( pack->GetDirectoryOffset(), 32u );
	// ...and after compaction exactly the canonical image: data at 21, directory at 31.
	ASSERT_TRUE( pack->Compact() );
	const auto data = Bytes( { U32( 6 ), { 1, 2, 3, 4, 5, 6 } } );
	EXPECT_EQ( ReadAll( dir.Path( "m.vmp" ) ),
		Bytes( { kSig, U64( 31 ), U64( 31 ), data, { 1 }, U64( 21 ), U64( 10 ), U32( 1 ), { 0x61, 0 }, { 0 }, { 0 } } ) );
	pack->Close();
	VStrongRef<TestPack> back = Reopen( "m.vmp" );
	Node a2 = back->FindEntry( VString( "a" ), Node() );
	ASSERT_TRUE( a2.IsValid() );
	EXPECT_EQ( Get( a2 ), ( std::vector<uint8_t>{ 1, 2, 3, 4, 5, 6 } ) );
	back->Close();
}

TEST_F( DataPack, RefusesBadHeadersAndReadsOddEndMarkers ) {
	struct Case {
		const char *name;
		std::vector<uint8_t> bytes;
		bool opens;
		bool damaged = false; // opens, as the format reads it, but not whole
	};
	const Case cases[] = {
		{ "empty pack", Bytes( { kSig, U64( 21 ), U64( 21 ), { 0 } } ), true },
		{ "header copies differ", Bytes( { kSig, U64( 21 ), U64( 22 ), { 0, 0 } } ), false },
		{ "other signature", Bytes( { { 'V', 'L', '.', 'S', 'P' }, U64( 21 ), U64( 21 ), { 0 } } ), false },
		{ "end marker 7", Bytes( { kSig, U64( 21 ), U64( 21 ), { 7 } } ), true, true },
		{ "directory beyond the end", Bytes( { kSig, U64( 99 ), U64( 99 ), { 0 } } ), false },
		{ "cut record", Bytes( { kSig, U64( 21 ), U64( 21 ), { 1 }, U64( 0 ) } ), false },
		{ "name longer than the file", Bytes( { kSig, U64( 21 ), U64( 21 ), { 1 }, U64( 0 ), U64( 0 ), U32( 0x0FFFFFFE ), { 0, 0 } } ),
			false },
		{ "data offset past the directory", Bytes( { kSig, U64( 21 ), U64( 21 ), { 1 }, U64( 400 ), U64( 5 ), U32( 0 ), { 0 }, { 0 } } ),
			false },
		{ "too short", Bytes( { kSig, U64( 21 ) } ), false },
	};
	for ( const Case &c : cases ) {
		WriteAll( dir.Path( "p" ), c.bytes );
		VStrongRef<TestPack> pack = NewPack();
		EXPECT_EQ( pack->Open( dir.VPath( "p" ) ), c.opens ) << c.name;
		EXPECT_EQ( pack->IsOpen(), c.opens ) << c.name;
		EXPECT_EQ( pack->IsDamaged(), c.damaged ) << c.name;
		EXPECT_EQ( pack->GetFirstChild().IsValid(), false ) << c.name;
		EXPECT_EQ( capture.Count( "Bad pack file " + dir.Path( "p" ) ), c.opens ? 0u : 1u ) << c.name;
		capture.Take();
		pack->Close();
	}
}

TEST_F( DataPack, DirectoryNestingDeeperThan1024FailsTheOpen ) {
	for ( int depth : { 1024, 1025 } ) {
		std::vector<uint8_t> dir = {};
		for ( int i = 0; i < depth; ++i )
			dir = Bytes( { dir, { 1 }, U64( 0 ), U64( 0 ), U32( 0 ) } );
		for ( int i = 0; i <= depth; ++i )
			dir.push_back( 0 );
		WriteAll( this->dir.Path( "deep" ), Bytes( { kSig, U64( 21 ), U64( 21 ), dir } ) );
		VStrongRef<TestPack> pack = NewPack();
		EXPECT_EQ( pack->Open( this->dir.VPath( "deep" ) ), depth <= 1024 ) << depth;
		pack->Close();
	}
}

// A directory the format reads only in part: a list ended by a byte other than 0x00 (it ends
// there all the same, so the entries after it are not read), a list ended by a record marker
// turned to 0x00 (the bytes after it read as the rest of that list), a name whose length grew
// over the records after it, a directory offset moved onto a 0x00 before records of entries
// the list does not name, or a directory offset moved before the data start, where no
// directory can be. The pack opens with the entries read before the damage, which load, says so
// in one level-3 line, and takes no write of any kind, so the file keeps every byte and what was
// not read is not lost; an entry it was asked to make is not in its tree either.
TEST_F( DataPack, ADamagedDirectoryOpensWithWhatItReadAndTakesNoWrite ) {
	using Entries = std::map<std::string, std::vector<uint8_t>>;
	const Entries all = { { "a", { 0x42 } }, { "b", { 2, 2 } }, { "b/c", { 3 } }, { "d", { 4, 4, 4 } } };
	VStrongRef<TestPack> made = NewPack();
	ASSERT_TRUE( made->Create( dir.VPath( "whole.mtp" ) ) );
	const Node a = made->AddEntry( VString( "a" ), Node() ), b = made->AddEntry( VString( "b" ), Node() );
	const Node c = made->AddEntry( VString( "c" ), b ), d = made->AddEntry( VString( "d" ), Node() );
	for ( const auto &[node, name] : { std::pair{ a, "a" }, { b, "b" }, { c, "b/c" }, { d, "d" } } )
		ASSERT_TRUE( Put( made, node, all.at( name ) ) );
	const uint64_t directory = made->GetDirectoryOffset();
	made->Close();
	const std::vector<uint8_t> whole = ReadAll( dir.Path( "whole.mtp" ) );
	// Records of one-letter names are 23 bytes: a at 0, its list's end at 23, b at 24, c at 47,
	// c's end at 70, b's end at 71, d at 72, its end at 95, the root's end at 96.
	ASSERT_EQ( whole.size(), directory + 97 );
	const auto at = [&]( uint64_t offset, uint8_t byte ) {
		std::vector<uint8_t> bytes = whole;
		bytes[offset] = byte;
		return bytes;
	};
	const auto movedTo = [&]( uint64_t offset ) {
		std::vector<uint8_t> bytes = whole;
		for ( int copy = 0; copy < 2; ++copy )
			for ( int i = 0; i < 8; ++i )
				bytes[5 + 8 * copy + i] = uint8_t( offset >> ( 8 * i ) );
		return bytes;
	};
	struct Case {
		std::string name;
		std::vector<uint8_t> bytes;
		Entries read;
	};
	std::vector<Case> cases;
	Entries beforeD = all;
	beforeD.erase( "d" );
	for ( int marker = 2; marker <= 0xFF; ++marker ) {
		const std::string byte = " " + std::to_string( marker );
		cases.push_back( { "the root list ended by" + byte, at( directory + 96, uint8_t( marker ) ), all } );
		cases.push_back( { "an entry's own list ended by" + byte, at( directory + 70, uint8_t( marker ) ), all } );
		cases.push_back( { "the root list's third record marked" + byte, at( directory + 72, uint8_t( marker ) ), beforeD } );
	}
	const Entries beforeB = { { "a", all.at( "a" ) } };
	Entries beforeC = beforeB;
	beforeC["b"] = all.at( "b" );
	cases.push_back( { "the root list's first record marked 0", at( directory, 0 ), {} } );
	cases.push_back( { "the root list's second record marked 0", at( directory + 24, 0 ), beforeB } );
	cases.push_back( { "an entry's first record marked 0", at( directory + 47, 0 ), beforeC } );
	cases.push_back( { "the root list's third record marked 0", at( directory + 72, 0 ), beforeD } );
	// a's name of 13 units takes in its own list's end and b's record up to b's list, which it
	// then reads as its own: c becomes a's child
	std::vector<uint8_t> swallowed = whole;
	swallowed[directory + 17] = 13;
	std::u16string grown( 13, u' ' );
	std::memcpy( grown.data(), whole.data() + directory + 21, 26 );
	const std::string renamed = Utf8( VString().AssignRange( grown.data(), 0, 13 ) );
	cases.push_back( { "a name grown over the record after it", swallowed,
		{ { renamed, all.at( "a" ) }, { renamed + "/c", all.at( "b/c" ) }, { "d", all.at( "d" ) } } } );
	for ( uint64_t offset : { 0, 5, 6, 12, 13, 20 } )
		cases.push_back( { "directory offset " + std::to_string( offset ) + " before the data start", movedTo( offset ), {} } );
	cases.push_back( { "directory offset on a byte of an entry's data", movedTo( 26 ), {} } );
	ASSERT_EQ( whole[26], 0x42 );
	// there an empty list ends at once, before records that run up to the file's end
	cases.push_back( { "directory offset on a 0x00 of the first record's offset", movedTo( directory + 5 ), {} } );
	ASSERT_EQ( whole[directory + 5], 0 );

	const std::string path = dir.Path( "p.mtp" );
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		WriteAll( path, c.bytes );
		capture.Take();
		VStrongRef<TestPack> pack = NewPack();
		ASSERT_TRUE( pack->Open( dir.VPath( "p.mtp" ) ) );
		EXPECT_TRUE( pack->IsDamaged() );
		EXPECT_EQ( pack->CheckFile(), VFileCheck::Damaged );
		EXPECT_EQ( Contents( pack ), c.read );
		const auto opened = capture.Take();
		ASSERT_EQ( opened.size(), 1u );
		EXPECT_EQ( opened[0].first, 3 );
		EXPECT_NE( opened[0].second.find( "Damaged pack file " + path + ": " ), std::string::npos ) << opened[0].second;

		const Node first = pack->GetFirstChild();
		if ( first.IsValid() ) {
			EXPECT_FALSE( Put( pack, first, { 9 } ) );
			AsTestObj( first->GetObject() )->data = { 9 };
			const std::string name = Utf8( first->GetName() );
			EXPECT_EQ( Utf8( pack->RenameEntry( first, VString( "renamed" ) ) ), name );
			EXPECT_FALSE( pack->RemoveEntry( first ) );
			EXPECT_FALSE( VATDataPackSeam::MoveData( *pack, first->GetDataOffset(), first->GetDataOffset() + 1, 1 ) );
		}
		EXPECT_FALSE( pack->Save() );
		EXPECT_FALSE( pack->Compact() );
		EXPECT_FALSE( VATDataPackSeam::CompactData( *pack ) );
		EXPECT_FALSE( VATDataPackSeam::RewriteDirectory( *pack ) );
		EXPECT_FALSE( pack->CreateEntryObject( VString( "new" ), VStrongRef<VATDataPackVFile>() ).IsValid() );
		for ( const auto &[level, text] : capture.Take() )
			EXPECT_NE( text.find( "Pack file " + path + " is damaged (" ), std::string::npos ) << text;
		std::vector<std::string> listed = Names( Node( pack ) ), kept;
		std::sort( listed.begin(), listed.end() );
		for ( const auto &[name, data] : c.read )
			kept.push_back( name );
		EXPECT_EQ( listed, kept ) << "the entry the file refused is not in the tree";
		pack->Close();
		ASSERT_EQ( ReadAll( path ), c.bytes );
		EXPECT_FALSE( Exists( path + ".tmp" ) );
	}
}

TEST_F( DataPack, EntriesNamesAndLookups ) {
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( pack->Create( dir.VPath( "e" ) ) );
	Node a = pack->AddEntry( VString( "x" ), Node() );
	Node dup = pack->AddEntry( VString( "x" ), Node() );
	EXPECT_EQ( Utf8( a->GetName() ), "x" );
	EXPECT_EQ( Utf8( dup->GetName() ).rfind( "x(", 0 ), 0u ); // unique among the root's entries
	Node inner = pack->AddEntry( VString( "x" ), a );
	EXPECT_EQ( Utf8( inner->GetName() ), "x" ); // another parent: accepted as is
	EXPECT_EQ( pack->added, 3 );

	bool added = false;
	EXPECT_EQ( pack->FindOrAddEntry( VString( "x" ), added, Node() ).GetCounts(), a.GetCounts() );
	EXPECT_FALSE( added );
	Node y = pack->FindOrAddEntry( VString( "y" ), added, Node() );
	EXPECT_TRUE( added );
	EXPECT_EQ( Utf8( y->GetName() ), "y" );
	EXPECT_EQ( pack->FindEntry( VString( "x" ), a ).GetCounts(), inner.GetCounts() );
	EXPECT_FALSE( pack->FindEntry( VString( "nothing" ), Node() ).IsValid() );

	// Renaming to the current name changes nothing; to a taken name gives a number.
	const uint64_t dirBefore = pack->GetDirectoryOffset();
	EXPECT_EQ( Utf8( pack->RenameEntry( a, VString( "x" ) ) ), "x" );
	EXPECT_EQ( pack->GetDirectoryOffset(), dirBefore );
	EXPECT_EQ( pack->changed, 0 );
	EXPECT_EQ( Utf8( y->SetName( VString( "x" ) ) ).rfind( "x(", 0 ), 0u );
	EXPECT_EQ( pack->changed, 1 );
	EXPECT_EQ( Utf8( y->SetName( VString( "why" ) ) ), "why" );

	// Objects: created with defaults, found again, the same object while it lives.
	VStrongRef<VATDataPackVFile> obj = pack->CreateEntryObject( VString( "mat" ), VStrongRef<VATDataPackVFile>() );
	ASSERT_TRUE( obj.IsValid() );
	EXPECT_EQ( obj->GetEntry()->GetDataSize(), 4u );
	EXPECT_EQ( pack->FindEntryObject( VString( "mat" ), VStrongRef<VATDataPackVFile>() ).GetCounts(), obj.GetCounts() );
	AsTestObj( obj )->data = { 9, 9 };
	EXPECT_TRUE( obj->SaveToPack() );
	EXPECT_EQ( AsTestObj( obj )->saved, std::vector<bool>{ true } );
	obj.Release();
	VStrongRef<VATDataPackVFile> again = pack->FindEntryObject( VString( "mat" ), VStrongRef<VATDataPackVFile>() );
	ASSERT_TRUE( again.IsValid() );
	EXPECT_EQ( AsTestObj( again )->data, ( std::vector<uint8_t>{ 9, 9 } ) );
	EXPECT_EQ( Utf8( again->GetPackPath() ), dir.Path( "e" ) );

	bool made = false;
	VStrongRef<VATDataPackVFile> fresh = pack->FindOrCreateEntryObject( VString( "new" ), made, again );
	EXPECT_TRUE( made );
	EXPECT_EQ( fresh->GetEntry()->GetParent().GetCounts(), again->GetEntry().GetCounts() );
	pack->Close();

	// Everything survives a reopen.
	VStrongRef<TestPack> back = Reopen( "e" );
	auto contents = Contents( back );
	EXPECT_EQ( contents.size(), 6u );
	EXPECT_EQ( contents["mat"], ( std::vector<uint8_t>{ 9, 9 } ) );
	EXPECT_EQ( contents["mat/new"], std::vector<uint8_t>{} );
	back->Close();
}

TEST_F( DataPack, RewritingLeavesGapsThatCompactionRemoves ) {
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( pack->Create( dir.VPath( "g" ) ) );
	std::vector<Node> nodes;
	for ( int i = 0; i < 6; ++i ) {
		nodes.push_back( pack->AddEntry( VString( ( "e" + std::to_string( i ) ).c_str() ), i > 2 ? nodes[1] : Node() ) );
		ASSERT_TRUE( Put( pack, nodes.back(), std::vector<uint8_t>( 100 + i * 7000, uint8_t( i ) ) ) );
	}
	const uint64_t before = ReadAll( dir.Path( "g" ) ).size();
	const uint64_t oldOffset = nodes[2]->GetDataOffset();
	ASSERT_TRUE( Put( pack, nodes[2], std::vector<uint8_t>( 50, 0xAB ) ) ); // rewritten: a gap is left
	EXPECT_GT( nodes[2]->GetDataOffset(), oldOffset );
	EXPECT_GT( ReadAll( dir.Path( "g" ) ).size(), before );
	pack->RemoveEntry( nodes[4] ); // its data stays until compaction

	ASSERT_TRUE( pack->Compact() );
	const auto bytes = ReadAll( dir.Path( "g" ) );
	uint64_t sum = 0;
	auto visit = [&sum]( VStrongRef<VATDataPackFile> n ) { sum += n->GetDataSize(); };
	pack->ForEachNode( VDelegate<void( VStrongRef<VATDataPackFile> )>( visit ) );
	EXPECT_EQ( sum, pack->GetDirectoryOffset() - pack->GetDataStart() );
	auto contents = Contents( pack );
	EXPECT_EQ( contents.size(), 5u );
	EXPECT_EQ( contents["e2"], std::vector<uint8_t>( 50, 0xAB ) );
	EXPECT_EQ( contents["e1/e5"], std::vector<uint8_t>( 100 + 5 * 7000, 5 ) );
	pack->Close();
	VStrongRef<TestPack> back = Reopen( "g" );
	EXPECT_EQ( Contents( back ), contents );
	// The file ends right after the directory.
	std::vector<uint8_t> dirBytes( bytes.begin() + back->GetDirectoryOffset(), bytes.end() );
	EXPECT_EQ( dirBytes.back(), 0 );
	uint64_t dirSize = 0;
	for ( auto &[name, data] : contents ) {
		size_t slash = name.rfind( '/' );
		dirSize += 1 + 16 + 4 + 2 * ( name.size() - ( slash == std::string::npos ? 0 : slash + 1 ) ) + 1;
	}
	EXPECT_EQ( dirBytes.size(), dirSize + 1 );

	// Already contiguous: nothing moves, the header and directory are written again.
	MemFile *m;
	VStrongRef<VFile> f = Mem( m, bytes );
	VStrongRef<TestPack> mem = NewPack();
	ASSERT_TRUE( VATDataPackSeam::OpenOn( *mem, f, VString( "mem" ) ) );
	const uint64_t reads = m->readCalls;
	EXPECT_TRUE( VATDataPackSeam::CompactData( *mem ) );
	EXPECT_EQ( m->readCalls, reads );
	EXPECT_EQ( m->bytes, bytes );
	mem->Close();
	back->Close();
}

TEST_F( DataPack, MoveDataPieces ) {
	MemFile *m;
	std::vector<uint8_t> bytes( 200000 );
	for ( size_t i = 0; i < bytes.size(); ++i )
		bytes[i] = uint8_t( i * 13 );
	VStrongRef<VFile> f = Mem( m, Bytes( { kSig, U64( 21 ), U64( 21 ), { 0 } } ) );
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( VATDataPackSeam::OpenOn( *pack, f, VString( "mem" ) ) );
	m->bytes.insert( m->bytes.end(), bytes.begin(), bytes.end() );
	struct Case {
		uint64_t size;
		uint64_t reads;
	};
	for ( Case c : { Case{ 65000, 1 }, Case{ 65001, 2 }, Case{ 0, 0 } } ) {
		const uint64_t before = m->readCalls;
		EXPECT_TRUE( VATDataPackSeam::MoveData( *pack, 100, 50000, c.size ) );
		EXPECT_EQ( m->readCalls - before, c.reads ) << c.size;
	}
	// Overlapping ranges moved towards the start come out whole.
	std::vector<uint8_t> expect( m->bytes.begin() + 30000, m->bytes.begin() + 30000 + 150000 );
	EXPECT_TRUE( VATDataPackSeam::MoveData( *pack, 10, 30000, 150000 ) );
	EXPECT_EQ( std::vector<uint8_t>( m->bytes.begin() + 10, m->bytes.begin() + 150010 ), expect );
	m->readBudget = 70000;
	EXPECT_FALSE( VATDataPackSeam::MoveData( *pack, 10, 30000, 150000 ) );
	pack->Close();
}

TEST_F( DataPack, RemoveRestoreAndHistories ) {
	VStrongRef<TestPack> pack = NewPack(), other = NewPack();
	ASSERT_TRUE( pack->Create( dir.VPath( "r" ) ) );
	ASSERT_TRUE( other->Create( dir.VPath( "o" ) ) );
	Node parent = pack->AddEntry( VString( "folder" ), Node() );
	Node a = pack->AddEntry( VString( "a" ), parent );
	Node b = pack->AddEntry( VString( "b" ), parent );
	ASSERT_TRUE( Put( pack, a, { 1, 2, 3 } ) );
	const uint64_t offset = a->GetDataOffset(), size = a->GetDataSize();

	pack->RemoveEntry( a );
	EXPECT_EQ( pack->removed, 1 );
	EXPECT_FALSE( a->GetPackRef().Lock().IsValid() );
	EXPECT_FALSE( pack->FindEntry( VString( "a" ), parent ).IsValid() );
	EXPECT_FALSE( other->RestoreEntry( a, Node() ) ); // only into its own pack
	pack->RemoveEntry( Node() );					  // nothing happens
	EXPECT_TRUE( pack->RestoreEntry( a, parent ) );
	EXPECT_EQ( parent->GetChildren().back().GetCounts(), a.GetCounts() );
	EXPECT_EQ( a->GetDataOffset(), offset );
	EXPECT_EQ( a->GetDataSize(), size );
	EXPECT_EQ( Get( a ), ( std::vector<uint8_t>{ 1, 2, 3 } ) );
	pack->Close();
	VStrongRef<TestPack> back = Reopen( "r" );
	Node a2 = back->FindEntry( VString( "a" ), back->FindEntry( VString( "folder" ), Node() ) );
	ASSERT_TRUE( a2.IsValid() );
	EXPECT_EQ( Get( a2 ), ( std::vector<uint8_t>{ 1, 2, 3 } ) );

	// Histories: a recorded edit makes the pack modified; Compact clears every history and a
	// node removed before a compaction cannot come back (its data may have moved).
	Node b2 = back->FindEntry( VString( "b" ), back->FindEntry( VString( "folder" ), Node() ) );
	b2->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
	EXPECT_FALSE( back->IsUnmodified() );
	back->RemoveEntry( a2 );
	back->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
	ASSERT_TRUE( back->Compact() );
	EXPECT_TRUE( back->IsUnmodified() );
	EXPECT_FALSE( back->CanUndo() );
	EXPECT_FALSE( b2->CanUndo() );
	EXPECT_FALSE( back->RestoreEntry( a2, Node() ) );
	back->Close();
	other->Close();
	(void)b;
}

TEST_F( DataPack, ReadOnlyPacks ) {
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( pack->Create( dir.VPath( "ro" ) ) );
	Node a = pack->AddEntry( VString( "a" ), Node() );
	ASSERT_TRUE( Put( pack, a, { 7 } ) );
	pack->Close();
	const auto bytes = ReadAll( dir.Path( "ro" ) );
	// A file the process may only read (opened read-only, as the open's fallback does).
	MemFile *m = new MemFile( bytes, VFileFlag::Read );
	VStrongRef<VFile> f( m );
	VStrongRef<TestPack> ro = NewPack();
	ASSERT_TRUE( VATDataPackSeam::OpenOn( *ro, f, VString( "ro" ) ) );
	EXPECT_FALSE( VATDataPackSeam::IsWritable( *ro ) );
	Node ra = ro->FindEntry( VString( "a" ), Node() );
	VStrongRef<VATDataPackVFile> obj = ra->GetObject();
	ASSERT_TRUE( obj.IsValid() );
	AsTestObj( obj )->data = { 8 };
	ra->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
	EXPECT_FALSE( ro->IsUnmodified() ) << "an edit the file cannot take is still unsaved";
	EXPECT_FALSE( obj->SaveToPack() );
	EXPECT_FALSE( ro->Save() );
	EXPECT_FALSE( ro->Compact() );
	EXPECT_FALSE( VATDataPackSeam::CompactData( *ro ) );
	EXPECT_FALSE( VATDataPackSeam::RewriteDirectory( *ro ) );
	// The tree keeps what the file holds.
	EXPECT_EQ( Utf8( ro->RenameEntry( ra, VString( "b" ) ) ), "a" );
	EXPECT_FALSE( ro->RemoveEntry( ra ) );
	EXPECT_EQ( Names( Node( ro ) ), std::vector<std::string>{ "a" } );
	EXPECT_FALSE( ro->IsUnmodified() );
	ro->Close();
	EXPECT_EQ( m->bytes, bytes );
}

// A pack file without a write bit opens read-only through the open's fallback, also for a
// process the kernel lets write anything (root); nothing written to it reaches the file.
TEST_F( DataPack, AReadOnlyPackFileOpensReadOnlyAndKeepsItsBytesAndMode ) {
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( pack->Create( dir.VPath( "ro.mtp" ) ) );
	ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "a" ), Node() ), { 7 } ) );
	pack->Close();
	ASSERT_EQ( chmod( dir.Path( "ro.mtp" ).c_str(), 0444 ), 0 );
	const auto bytes = ReadAll( dir.Path( "ro.mtp" ) );

	VStrongRef<TestPack> ro = Reopen( "ro.mtp" );
	EXPECT_FALSE( VATDataPackSeam::IsWritable( *ro ) );
	Node a = ro->FindEntry( VString( "a" ), Node() );
	ASSERT_TRUE( a.IsValid() );
	VStrongRef<VATDataPackVFile> obj = a->GetObject();
	ASSERT_TRUE( obj.IsValid() );
	AsTestObj( obj )->data = { 8, 8 };
	a->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
	EXPECT_FALSE( obj->SaveToPack() );
	EXPECT_TRUE( a->IsModified() ) << "the change stays unsaved";
	EXPECT_FALSE( ro->Save() );
	EXPECT_FALSE( ro->Compact() );
	EXPECT_FALSE( ro->AddEntry( VString( "b" ), Node() )->GetObjectOrInit( false ).IsValid() );
	ro->Close();
	EXPECT_EQ( ReadAll( dir.Path( "ro.mtp" ) ), bytes );
	struct stat st;
	ASSERT_EQ( stat( dir.Path( "ro.mtp" ).c_str(), &st ), 0 );
	EXPECT_EQ( st.st_mode & 07777, 0444u );
	EXPECT_FALSE( Exists( dir.Path( "ro.mtp.tmp" ) ) );
}

// Another program copies a pack over the open one (the same file rewritten) or renames one into
// its place: the open pack's tree no longer describes the file, so it writes nothing more to it,
// says so once per refused write, and the file keeps what the other program put there.
TEST_F( DataPack, APackFileChangedByAnotherProgramIsLeftAsThatProgramLeftIt ) {
	struct Case {
		const char *name;
		bool renamed;
	};
	for ( const Case &c : { Case{ "copied over", false }, Case{ "renamed into place", true } } ) {
		SCOPED_TRACE( c.name );
		VStrongRef<TestPack> other = NewPack();
		ASSERT_TRUE( other->Create( dir.VPath( "other.mtp" ) ) );
		ASSERT_TRUE( Put( other, other->AddEntry( VString( "c" ), Node() ), { 3, 3, 3 } ) );
		other->Close();
		const auto otherBytes = ReadAll( dir.Path( "other.mtp" ) );

		VStrongRef<TestPack> pack = NewPack();
		ASSERT_TRUE( pack->Create( dir.VPath( "p.mtp" ) ) );
		Node a = pack->AddEntry( VString( "a" ), Node() );
		ASSERT_TRUE( Put( pack, a, { 1 } ) );
		ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "b" ), Node() ), { 2 } ) );
		ASSERT_TRUE( Put( pack, a, { 1, 1 } ) ) << "the pack's own writes change nothing it checks";
		EXPECT_EQ( pack->CheckFile(), VFileCheck::AsLeft );

		if ( c.renamed )
			ASSERT_EQ( rename( dir.Path( "other.mtp" ).c_str(), dir.Path( "p.mtp" ).c_str() ), 0 );
		else
			WriteAll( dir.Path( "p.mtp" ), otherBytes );
		EXPECT_EQ( pack->CheckFile(), VFileCheck::Changed );
		capture.Take();
		EXPECT_FALSE( Put( pack, a, { 9 } ) );
		EXPECT_FALSE( pack->Save() );
		EXPECT_FALSE( pack->Compact() );
		pack->RenameEntry( a, VString( "renamed" ) );
		pack->RemoveEntry( pack->FindEntry( VString( "b" ), Node() ) );
		const auto lines = capture.Take();
		ASSERT_FALSE( lines.empty() );
		for ( const auto &[level, text] : lines ) {
			EXPECT_EQ( level, 3 );
			EXPECT_NE( text.find( "p.mtp was changed by another program since it was read: nothing is written to it!" ), std::string::npos )
				<< text;
		}
		pack->Close();
		EXPECT_EQ( ReadAll( dir.Path( "p.mtp" ) ), otherBytes );
		EXPECT_FALSE( Exists( dir.Path( "p.mtp.tmp" ) ) );
		VStrongRef<TestPack> back = Reopen( "p.mtp" );
		EXPECT_EQ( Contents( back ), ( std::map<std::string, std::vector<uint8_t>>{ { "c", { 3, 3, 3 } } } ) );
		back->Close();
	}
}

// Neither a mode change nor another program's rewrite reaches the stream the pack holds open
// for writing: the pack looks at the file before each write. A file without write bits is
// read-only, also when another program rewrote it first; a file whose contents another program
// changed is that program's, also when it set the last write time back. Nothing is written, and
// the tree keeps what the file holds. The pack's answer is the one any owner of a file mark gets.
TEST_F( DataPack, APackFileMadeReadOnlyOrRewrittenAfterOpeningTakesNoWrite ) {
	struct Case {
		const char *name;
		std::function<void( const std::string & )> change;
		VFileCheck check;
		const char *line;
	};
	const char *const readOnly = "p.mtp is read-only: nothing is written to it!";
	const char *const changed = "p.mtp was changed by another program since it was read: nothing is written to it!";
	const Case cases[] = {
		{ "made read-only", []( const std::string &path ) { ASSERT_EQ( chmod( path.c_str(), 0444 ), 0 ); }, VFileCheck::ReadOnly,
			readOnly },
		{ "rewritten and made read-only",
			[]( const std::string &path ) {
				WriteAll( path, ReadAll( path ) );
				ASSERT_EQ( chmod( path.c_str(), 0444 ), 0 );
			},
			VFileCheck::ReadOnly, readOnly },
		{ "its directory rewritten in place with its last write time set back",
			[]( const std::string &path ) {
				struct stat st = {};
				ASSERT_EQ( stat( path.c_str(), &st ), 0 );
				std::vector<uint8_t> bytes = ReadAll( path );
				auto name = std::find( bytes.rbegin(), bytes.rend(), uint8_t( 'a' ) ); // the last name written: the directory's
				ASSERT_NE( name, bytes.rend() );
				*name = 'z';
				WriteAll( path, bytes );
				const struct timespec times[2] = { st.st_atim, st.st_mtim };
				ASSERT_EQ( utimensat( AT_FDCWD, path.c_str(), times, 0 ), 0 );
			},
			VFileCheck::Changed, changed },
		{ "grown by another program",
			[]( const std::string &path ) {
				std::vector<uint8_t> bytes = ReadAll( path );
				bytes.push_back( 0 );
				WriteAll( path, bytes );
			},
			VFileCheck::Changed, changed },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const std::string path = dir.Path( "p.mtp" );
		VStrongRef<TestPack> pack = PackOfAAndB();
		Node a = pack->FindEntry( VString( "a" ), Node() );
		Node b = pack->FindEntry( VString( "b" ), Node() );
		Node gone = pack->AddEntry( VString( "gone" ), Node() );
		ASSERT_TRUE( Put( pack, gone, { 3 } ) );
		ASSERT_TRUE( pack->RemoveEntry( gone ) );
		VFileMark mark;
		mark.Mark( dir.VPath( "p.mtp" ) );
		ASSERT_TRUE( WaitForTheNextFileTick( dir, path ) );
		c.change( path );
		const auto bytes = ReadAll( path );
		struct stat before = {};
		ASSERT_EQ( stat( path.c_str(), &before ), 0 );

		EXPECT_EQ( pack->CheckFile(), c.check );
		EXPECT_EQ( mark.Check( dir.VPath( "p.mtp" ) ), c.check );
		EXPECT_EQ( VATDataPackSeam::IsWritable( *pack ), c.check != VFileCheck::ReadOnly );
		capture.Take();
		EXPECT_FALSE( Put( pack, a, { 9 } ) );
		EXPECT_FALSE( pack->Save() );
		EXPECT_FALSE( pack->Compact() );
		EXPECT_FALSE( VATDataPackSeam::MoveData( *pack, a->GetDataOffset(), b->GetDataOffset(), 1 ) );
		EXPECT_EQ( Utf8( pack->RenameEntry( a, VString( "renamed" ) ) ), "a" );
		EXPECT_FALSE( pack->RemoveEntry( b ) );
		EXPECT_FALSE( pack->RestoreEntry( gone, Node() ) );
		EXPECT_EQ( Names( Node( pack ) ), ( std::vector<std::string>{ "a", "b" } ) );
		const auto lines = capture.Take();
		ASSERT_FALSE( lines.empty() );
		for ( const auto &[level, text] : lines ) {
			EXPECT_EQ( level, 3 );
			EXPECT_NE( text.find( c.line ), std::string::npos ) << text;
		}
		pack->Close();
		EXPECT_EQ( ReadAll( path ), bytes );
		struct stat after = {};
		ASSERT_EQ( stat( path.c_str(), &after ), 0 );
		EXPECT_EQ( after.st_mode, before.st_mode );
		EXPECT_FALSE( Exists( dir.Path( "p.mtp.tmp" ) ) );
		ASSERT_EQ( chmod( path.c_str(), 0644 ), 0 );
		ASSERT_EQ( unlink( path.c_str() ), 0 );
	}
}

// A change that leaves the contents alone (a mode that still lets it be written, a second link,
// a move away and back, the same bytes written again with the last write time set back) leaves
// the pack file the pack's: every write goes on, and the file holds what the pack wrote.
TEST_F( DataPack, AChangeOfAPackFilesModeLinksOrNameIsNoChange ) {
	struct Case {
		const char *name;
		std::function<void( const std::string & )> change;
	};
	const Case cases[] = {
		{ "made read-only and writable again",
			[]( const std::string &path ) {
				ASSERT_EQ( chmod( path.c_str(), 0444 ), 0 );
				ASSERT_EQ( chmod( path.c_str(), 0644 ), 0 );
			} },
		{ "its mode narrowed", []( const std::string &path ) { ASSERT_EQ( chmod( path.c_str(), 0600 ), 0 ); } },
		{ "given a second link", []( const std::string &path ) { ASSERT_EQ( link( path.c_str(), ( path + ".backup" ).c_str() ), 0 ); } },
		{ "moved away and back",
			[]( const std::string &path ) {
				ASSERT_EQ( rename( path.c_str(), ( path + ".away" ).c_str() ), 0 );
				ASSERT_EQ( rename( ( path + ".away" ).c_str(), path.c_str() ), 0 );
			} },
		{ "the same bytes written again with the last write time set back",
			[]( const std::string &path ) {
				struct stat st = {};
				ASSERT_EQ( stat( path.c_str(), &st ), 0 );
				WriteAll( path, ReadAll( path ) );
				const struct timespec times[2] = { st.st_atim, st.st_mtim };
				ASSERT_EQ( utimensat( AT_FDCWD, path.c_str(), times, 0 ), 0 );
			} },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const std::string path = dir.Path( "p.mtp" );
		VStrongRef<TestPack> pack = PackOfAAndB();
		Node a = pack->FindEntry( VString( "a" ), Node() );
		Node b = pack->FindEntry( VString( "b" ), Node() );
		ASSERT_TRUE( WaitForTheNextFileTick( dir, path ) );
		c.change( path );

		EXPECT_EQ( pack->CheckFile(), VFileCheck::AsLeft );
		EXPECT_TRUE( Put( pack, a, { 9 } ) );
		EXPECT_EQ( Utf8( pack->RenameEntry( b, VString( "renamed" ) ) ), "renamed" );
		EXPECT_TRUE( pack->Save() );
		pack->Close();
		VStrongRef<TestPack> back = Reopen( "p.mtp" );
		EXPECT_EQ( Contents( back ), ( std::map<std::string, std::vector<uint8_t>>{ { "a", { 9 } }, { "renamed", { 2, 2 } } } ) );
		back->Close();
		unlink( ( path + ".backup" ).c_str() );
		ASSERT_EQ( unlink( path.c_str() ), 0 );
	}
}

// A pack file removed while the pack is open is written anew at its path by the next write, from
// what is open: every entry, the ones no object holds too, and nothing the pack had removed.
TEST_F( DataPack, APackFileRemovedWhileOpenIsWrittenAnew ) {
	const std::string path = dir.Path( "p.mtp" );
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( pack->Create( dir.VPath( "p.mtp" ) ) );
	Node a = pack->AddEntry( VString( "a" ), Node() );
	Node b = pack->AddEntry( VString( "b" ), Node() );
	Node gone = pack->AddEntry( VString( "gone" ), Node() );
	ASSERT_TRUE( Put( pack, a, { 1 } ) );
	ASSERT_TRUE( Put( pack, b, std::vector<uint8_t>( 70000, 2 ) ) );
	ASSERT_TRUE( Put( pack, gone, { 3 } ) );
	ASSERT_TRUE( pack->RemoveEntry( gone ) );
	ASSERT_EQ( unlink( path.c_str() ), 0 );

	EXPECT_TRUE( pack->IsRemoved() );
	EXPECT_TRUE( Put( pack, a, { 9 } ) );
	EXPECT_FALSE( pack->IsRemoved() );
	ASSERT_TRUE( Exists( path ) );
	EXPECT_TRUE( pack->RenameEntry( a, VString( "a2" ) ) == VString( "a2" ) ); // on the new file
	pack->Close();
	VStrongRef<TestPack> back = Reopen( "p.mtp" );
	EXPECT_EQ(
		Contents( back ), ( std::map<std::string, std::vector<uint8_t>>{ { "a2", { 9 } }, { "b", std::vector<uint8_t>( 70000, 2 ) } } ) );
	back->Close();
}

// Another program wrote into the pack file while it was open here: it changed "a" and "b",
// added "d" and removed "c" and "e". Read again, the pack describes that file and keeps what is
// unsaved here: "a" (the entry being saved) and "e" (an object with changes); "b", which no one
// changed here, reads what that program wrote. The save then writes over that file and drops
// nothing that program wrote.
TEST_F( DataPack, APackFileAnotherProgramChangedIsReadAgainKeepingWhatIsUnsaved ) {
	using Contents_ = std::map<std::string, std::vector<uint8_t>>;
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( pack->Create( dir.VPath( "p.mtp" ) ) );
	for ( const char *name : { "a", "b", "c", "e" } )
		ASSERT_TRUE( Put( pack, pack->AddEntry( VString( name ), Node() ), { uint8_t( name[0] ) } ) );
	const Node a = pack->FindEntry( VString( "a" ), Node() );
	const Node b = pack->FindEntry( VString( "b" ), Node() );
	const Node e = pack->FindEntry( VString( "e" ), Node() );
	const VStrongRef<TestPackObj> bObject = AsTestObj( b->GetObject() );
	const VStrongRef<TestPackObj> eObject = AsTestObj( e->GetObject() );
	eObject->data = { 5, 5 };
	e->MarkModified();
	ASSERT_TRUE( WaitForTheNextFileTick( dir, dir.Path( "p.mtp" ) ) );
	{
		VStrongRef<TestPack> other = Reopen( "p.mtp" );
		ASSERT_TRUE( Put( other, other->FindEntry( VString( "a" ), Node() ), { 2 } ) );
		ASSERT_TRUE( Put( other, other->FindEntry( VString( "b" ), Node() ), { 3, 3 } ) );
		ASSERT_TRUE( Put( other, other->AddEntry( VString( "d" ), Node() ), { 4 } ) );
		ASSERT_TRUE( other->RemoveEntry( other->FindEntry( VString( "c" ), Node() ) ) );
		ASSERT_TRUE( other->RemoveEntry( other->FindEntry( VString( "e" ), Node() ) ) );
		other->Close();
	}
	EXPECT_EQ( pack->CheckFile(), VFileCheck::Changed );
	std::vector<Node> changedThere;
	ASSERT_TRUE( pack->ReadAgain( { a }, changedThere ) );
	EXPECT_EQ( pack->CheckFile(), VFileCheck::AsLeft );
	std::vector<std::string> changed;
	for ( const Node &node : changedThere )
		changed.push_back( Utf8( node->GetName() ) );
	std::sort( changed.begin(), changed.end() );
	EXPECT_EQ( changed, ( std::vector<std::string>{ "a", "b" } ) );
	std::vector<std::string> names = Names( Node( pack ) );
	std::sort( names.begin(), names.end() );
	EXPECT_EQ( names, ( std::vector<std::string>{ "a", "b", "d", "e" } ) );
	EXPECT_EQ( bObject->data, ( std::vector<uint8_t>{ 3, 3 } ) );

	// "a" and "e" are written only once the user chose this side's entries over that program's.
	EXPECT_EQ( pack->GetConflict( a ), VPackConflict::ChangedThere );
	EXPECT_EQ( pack->GetConflict( e ), VPackConflict::RemovedThere );
	pack->TakeOver( a );
	pack->TakeOver( e );
	ASSERT_TRUE( Put( pack, a, { 9 } ) );
	ASSERT_TRUE( pack->Save() );
	pack->Close();
	VStrongRef<TestPack> back = Reopen( "p.mtp" );
	EXPECT_EQ( Contents( back ), ( Contents_{ { "a", { 9 } }, { "b", { 3, 3 } }, { "d", { 4 } }, { "e", { 5, 5 } } } ) );
	back->Close();

	// A file there that is no pack changes nothing.
	pack = Reopen( "p.mtp" );
	WriteAll( dir.Path( "p.mtp" ), { 1, 2, 3 } );
	EXPECT_FALSE( pack->ReadAgain( {}, changedThere ) );
	EXPECT_EQ( pack->CheckFile(), VFileCheck::Changed );
	EXPECT_EQ( Contents( pack ), ( Contents_{ { "a", { 9 } }, { "b", { 3, 3 } }, { "d", { 4 } }, { "e", { 5, 5 } } } ) );
	pack->Close();
}

// Another program wrote "gold" in place (same offset and size, other bytes), changed "red" and
// "green" as
// this side did, deleted "blue", which this side holds unsaved, and renamed "p" to "q", under
// which this side holds "c" unsaved. Read again, the pack sees gold's new bytes and takes them
// into its unchanged object, which no save then writes; red, green, blue and c keep this side's
// changes and a conflict that writes nothing of them (nor lists blue or p) at every save until
// the user takes the entry over or reads the other side's entry in.
TEST_F( DataPack, AnotherProgramsChangeCountsByItsBytesAndNoSaveWritesOverItUnasked ) {
	using Contents_ = std::map<std::string, std::vector<uint8_t>>;
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( pack->Create( dir.VPath( "p.mtp" ) ) );
	ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "gold" ), Node() ), { 1, 1 } ) );
	ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "red" ), Node() ), { 2 } ) );
	ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "green" ), Node() ), { 6 } ) );
	const Node pNode = pack->AddEntry( VString( "p" ), Node() );
	ASSERT_TRUE( Put( pack, pNode, { 4 } ) );
	ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "c" ), pNode ), { 5 } ) );
	ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "blue" ), Node() ), { 3 } ) );
	const std::vector<uint8_t> big( 70000, 9 );
	ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "big" ), Node() ), big ) );
	ASSERT_TRUE( pack->Compact() );
	const Node gold = pack->FindEntry( VString( "gold" ), Node() );
	const Node red = pack->FindEntry( VString( "red" ), Node() );
	const Node green = pack->FindEntry( VString( "green" ), Node() );
	const Node blue = pack->FindEntry( VString( "blue" ), Node() );
	const Node c = pack->FindEntry( VString( "c" ), pNode );
	const uint64_t goldAt = gold->GetDataOffset();
	const VStrongRef<TestPackObj> goldObject = AsTestObj( gold->GetObject() );
	std::vector<VStrongRef<TestPackObj>> held;
	for ( const auto &[node, data] :
		std::vector<std::pair<Node, std::vector<uint8_t>>>{ { red, { 9 } }, { green, { 8 } }, { blue, { 7 } }, { c, { 6, 6 } } } ) {
		held.push_back( AsTestObj( node->GetObject() ) );
		held.back()->data = data;
		node->MarkModified();
	}
	// read last, so that no stream still holds gold's bytes as this side read them
	EXPECT_EQ( Get( pack->FindEntry( VString( "big" ), Node() ) ), big );
	ASSERT_TRUE( WaitForTheNextFileTick( dir, dir.Path( "p.mtp" ) ) );
	{
		VStrongRef<TestPack> other = Reopen( "p.mtp" );
		ASSERT_TRUE( Put( other, other->FindEntry( VString( "red" ), Node() ), { 3 } ) );
		ASSERT_TRUE( Put( other, other->FindEntry( VString( "green" ), Node() ), { 4 } ) );
		ASSERT_TRUE( other->RemoveEntry( other->FindEntry( VString( "blue" ), Node() ) ) );
		EXPECT_EQ( Utf8( other->RenameEntry( other->FindEntry( VString( "p" ), Node() ), VString( "q" ) ) ), "q" );
		other->Close();
		// gold's second byte, in place: its offset and size stay
		std::fstream raw( dir.Path( "p.mtp" ), std::ios::in | std::ios::out | std::ios::binary );
		raw.seekp( std::streamoff( goldAt + 5 ) );
		raw.put( 2 );
		ASSERT_TRUE( raw.good() );
	}
	const Contents_ theirs = { { "gold", { 1, 2 } }, { "red", { 3 } }, { "green", { 4 } }, { "q", { 4 } }, { "q/c", { 5 } },
		{ "big", big } };
	ASSERT_EQ( pack->CheckFile(), VFileCheck::Changed );
	std::vector<Node> changedThere;
	ASSERT_TRUE( pack->ReadAgain( {}, changedThere ) );
	EXPECT_TRUE( std::any_of( changedThere.begin(), changedThere.end(), [&]( const Node &n ) { return n.Get() == gold.Get(); } ) )
		<< "gold's bytes differ there";
	EXPECT_EQ( goldObject->data, ( std::vector<uint8_t>{ 1, 2 } ) ) << "read again: nothing changed it here";
	EXPECT_EQ( pack->GetConflict( gold ), VPackConflict::None );
	EXPECT_EQ( pack->GetConflict( red ), VPackConflict::ChangedThere );
	EXPECT_EQ( pack->GetConflict( green ), VPackConflict::ChangedThere );
	EXPECT_EQ( pack->GetConflict( blue ), VPackConflict::RemovedThere );
	EXPECT_EQ( pack->GetConflict( c ), VPackConflict::RemovedThere ) << "p, which holds it, is gone there";
	EXPECT_EQ( c->GetParent().Get(), pNode.Get() ) << "an unsaved entry is never detached";
	EXPECT_TRUE( blue->LockPack().IsValid() );

	// Twice: a conflict stays until the user settles it. Nothing is written, and a directory
	// written meanwhile lists neither blue nor p.
	const std::vector<uint8_t> before = ReadAll( dir.Path( "p.mtp" ) );
	for ( int round = 0; round < 2; ++round ) {
		SCOPED_TRACE( round );
		EXPECT_FALSE( pack->Save() );
		EXPECT_FALSE( red->GetCachedObject()->SaveToPack() );
		EXPECT_FALSE( c->GetCachedObject()->SaveToPack() ) << "no directory would list c";
		EXPECT_EQ( pack->GetConflict( red ), VPackConflict::ChangedThere );
		EXPECT_EQ( pack->GetConflict( blue ), VPackConflict::RemovedThere );
		EXPECT_FALSE( pack->IsUnmodified() );
	}
	EXPECT_EQ( ReadAll( dir.Path( "p.mtp" ) ), before );
	ASSERT_TRUE( pack->RenameEntry( green, VString( "lime" ) ) == VString( "lime" ) );
	{
		VStrongRef<TestPack> other = Reopen( "p.mtp" );
		Contents_ renamed = theirs;
		renamed.erase( "green" );
		renamed["lime"] = { 4 };
		EXPECT_EQ( Contents( other ), renamed );
		other->Close();
	}

	// Reading the other side's entry in settles it as well as a yes does.
	ASSERT_TRUE( green->LoadData( green->GetCachedObject() ) );
	EXPECT_EQ( pack->GetConflict( green ), VPackConflict::None );
	pack->TakeOver( red );
	pack->TakeOver( blue );
	EXPECT_FALSE( pack->Save() ) << "c still waits";
	pack->TakeOver( c );
	EXPECT_EQ( pack->GetConflict( c ), VPackConflict::None );
	ASSERT_TRUE( pack->Save() );
	EXPECT_EQ( gold->GetDataOffset(), goldAt ) << "gold, unchanged here, was not written";
	EXPECT_TRUE( pack->IsUnmodified() );
	pack->Close();
	VStrongRef<TestPack> back = Reopen( "p.mtp" );
	EXPECT_EQ( Contents( back ), ( Contents_{ { "gold", { 1, 2 } }, { "red", { 9 } }, { "lime", { 4 } }, { "blue", { 7 } }, { "q", { 4 } },
									 { "q/c", { 5 } }, { "p", {} }, { "p/c", { 6, 6 } }, { "big", big } } ) );
	back->Close();
}

// A pack whose file was removed with its folder while open: every write fails, since nothing
// can be made at its path, and leaves the names, the tree, the data places, what counts as
// unsaved and what may be restored as they were. Once the folder is back, the next write makes
// the pack anew there.
TEST_F( DataPack, AWriteThatCannotMakeARemovedPackAnewChangesNothing ) {
	ASSERT_EQ( mkdir( dir.Path( "sub" ).c_str(), 0755 ), 0 );
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( pack->Create( dir.VPath( "sub/p.mtp" ) ) );
	const Node a = pack->AddEntry( VString( "a" ), Node() );
	const Node b = pack->AddEntry( VString( "b" ), Node() );
	ASSERT_TRUE( Put( pack, a, { 1 } ) );
	ASSERT_TRUE( Put( pack, b, { 2 } ) );
	ASSERT_TRUE( pack->RemoveEntry( b ) );
	pack->MarkModified();
	ASSERT_EQ( unlink( dir.Path( "sub/p.mtp" ).c_str() ), 0 );
	ASSERT_EQ( rmdir( dir.Path( "sub" ).c_str() ), 0 );
	const uint64_t aAt = a->GetDataOffset(), aSize = a->GetDataSize(), directory = pack->GetDirectoryOffset();

	const std::function<bool()> writes[] = {
		[&] { return pack->RenameEntry( a, VString( "crimson" ) ) != VString( "a" ); },
		[&] { return pack->RemoveEntry( a ); },
		[&] {
		return Put( pack, a, { 9, 9 } );
		},
		[&] { return pack->CreateEntryObject( VString( "n" ), VStrongRef<VATDataPackVFile>() ).IsValid(); },
		[&] { return pack->Compact(); },
		[&] { return pack->RestoreEntry( b, Node() ); },
	};
	for ( size_t i = 0; i < std::size( writes ); ++i ) {
		SCOPED_TRACE( i );
		EXPECT_FALSE( writes[i]() );
		EXPECT_EQ( Names( Node( pack ) ), ( std::vector<std::string>{ "a" } ) );
		EXPECT_EQ( a->GetDataOffset(), aAt );
		EXPECT_EQ( a->GetDataSize(), aSize );
		EXPECT_EQ( pack->GetDirectoryOffset(), directory );
		EXPECT_TRUE( pack->IsModified() ) << "still unsaved";
		EXPECT_TRUE( pack->IsRemoved() );
	}
	ASSERT_EQ( mkdir( dir.Path( "sub" ).c_str(), 0755 ), 0 );
	ASSERT_TRUE( pack->RestoreEntry( b, Node() ) ) << "no failed write counted as a compaction";
	EXPECT_TRUE( pack->RenameEntry( a, VString( "crimson" ) ) == VString( "crimson" ) );
	EXPECT_FALSE( pack->IsModified() );
	pack->Close();
	VStrongRef<TestPack> back = Reopen( "sub/p.mtp" );
	EXPECT_EQ( Contents( back ), ( std::map<std::string, std::vector<uint8_t>>{ { "crimson", { 1 } }, { "b", { 2 } } } ) );
	back->Close();
}

// MoveData writes the pack file like any other write of the pack: its own write is no other
// program's, and it is refused where the others are.
TEST_F( DataPack, MovedDataIsThePacksOwnWrite ) {
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( pack->Create( dir.VPath( "m.mtp" ) ) );
	Node a = pack->AddEntry( VString( "a" ), Node() );
	ASSERT_TRUE( Put( pack, a, { 4, 5, 6 } ) );
	ASSERT_TRUE( WaitForTheNextFileTick( dir, dir.Path( "m.mtp" ) ) );
	EXPECT_TRUE( VATDataPackSeam::MoveData( *pack, a->GetDataOffset(), a->GetDataOffset(), a->GetDataSize() ) ); // the same bytes again
	EXPECT_EQ( pack->CheckFile(), VFileCheck::AsLeft );
	EXPECT_TRUE( Put( pack, a, { 7 } ) );
	pack->Close();
	VStrongRef<TestPack> back = Reopen( "m.mtp" );
	EXPECT_EQ( Contents( back ), ( std::map<std::string, std::vector<uint8_t>>{ { "a", { 7 } } } ) );
	back->Close();
}

// A rename, removal or restore whose directory does not reach the file is taken back: the tree,
// what its events told and the file agree, and the node keeps its place among its siblings.
TEST_F( DataPack, AStructuralChangeTheFileDidNotTakeIsTakenBack ) {
	MemFile *m;
	VStrongRef<VFile> f = Mem( m );
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( pack->CreateOn( f, VString( "mem" ) ) );
	Node folder = pack->AddEntry( VString( "folder" ), Node() );
	Node a = pack->AddEntry( VString( "a" ), folder );
	Node b = pack->AddEntry( VString( "b" ), folder );
	Node gone = pack->AddEntry( VString( "gone" ), folder );
	ASSERT_TRUE( Put( pack, a, { 1 } ) );
	ASSERT_TRUE( Put( pack, b, { 2 } ) );
	ASSERT_TRUE( Put( pack, gone, { 3 } ) );
	ASSERT_TRUE( pack->RemoveEntry( gone ) );
	const std::vector<std::string> listed = { "folder", "folder/a", "folder/b" };
	const auto bytes = m->bytes;
	const int added = pack->added, changed = pack->changed, removed = pack->removed;

	m->writeBudget = 0;
	EXPECT_EQ( Utf8( pack->RenameEntry( a, VString( "renamed" ) ) ), "a" );
	EXPECT_FALSE( pack->RemoveEntry( a ) );
	EXPECT_TRUE( a->LockPack().IsValid() );
	EXPECT_FALSE( pack->RestoreEntry( gone, folder ) );
	EXPECT_FALSE( gone->LockPack().IsValid() );
	EXPECT_EQ( Names( Node( pack ) ), listed );
	// Each change was told and then taken back.
	EXPECT_EQ( pack->changed - changed, 2 );
	EXPECT_EQ( pack->removed - removed, 2 );
	EXPECT_EQ( pack->added - added, 2 );
	EXPECT_EQ( m->bytes, bytes );

	m->writeBudget = UINT64_MAX;
	MemFile *copy = new MemFile( m->bytes );
	VStrongRef<VFile> keep( copy );
	VStrongRef<TestPack> back = NewPack();
	ASSERT_TRUE( VATDataPackSeam::OpenOn( *back, keep, VString( "copy" ) ) );
	EXPECT_EQ( Names( Node( back ) ), listed );
	back->Close();
	// The taken-back nodes go on working.
	EXPECT_EQ( Utf8( pack->RenameEntry( a, VString( "renamed" ) ) ), "renamed" );
	EXPECT_TRUE( pack->RestoreEntry( gone, folder ) );
	EXPECT_EQ( Names( Node( pack ) ), ( std::vector<std::string>{ "folder", "folder/renamed", "folder/b", "folder/gone" } ) );
	pack->Close();
}

TEST_F( DataPack, CreateFailuresAndTheOpenPackWarning ) {
	VStrongRef<TestPack> pack = NewPack();
	EXPECT_FALSE( pack->Create( dir.VPath( "missing/p" ) ) );
	EXPECT_FALSE( Exists( dir.Path( "missing" ) ) );
	EXPECT_FALSE( pack->Open( dir.VPath( "none" ) ) );

	// A create that cannot write its header leaves nothing behind.
	MemFile *m;
	VStrongRef<VFile> f = Mem( m );
	m->writeBudget = 10;
	EXPECT_FALSE( pack->CreateOn( f, VString( "mem" ) ) );
	EXPECT_FALSE( pack->IsOpen() );

	ASSERT_TRUE( pack->Create( dir.VPath( "open" ) ) );
	capture.Take();
	pack.Release(); // destroyed while still open
	auto lines = capture.Take();
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_EQ( lines[0].first, 3 );
	EXPECT_NE( lines[0].second.find( "VGE::VATDataPack::~VATDataPack Pack is still opened!" ), std::string::npos ) << lines[0].second;
}

// A process killed at any byte of an entry write (data, directory, header) leaves a pack that
// opens with its previous entries, or with the new ones once the header made it.
TEST_F( DataPack, KilledWritesLeaveAPackThatOpens ) {
	MemFile *base;
	VStrongRef<VFile> bf = Mem( base );
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( pack->CreateOn( bf, VString( "mem" ) ) );
	Node a = pack->AddEntry( VString( "a" ), Node() );
	Node b = pack->AddEntry( VString( "b" ), Node() );
	ASSERT_TRUE( Put( pack, a, std::vector<uint8_t>( 300, 1 ) ) );
	ASSERT_TRUE( Put( pack, b, std::vector<uint8_t>( 40, 2 ) ) );
	pack->Close();
	const std::vector<uint8_t> original = base->bytes;
	const std::map<std::string, std::vector<uint8_t>> before = { { "a", std::vector<uint8_t>( 300, 1 ) },
		{ "b", std::vector<uint8_t>( 40, 2 ) } };

	// How many bytes the whole update writes when nothing fails.
	auto update = [&]( const VStrongRef<VFile> &m ) {
		VStrongRef<TestPack> p = NewPack();
		if ( !VATDataPackSeam::OpenOn( *p, m, VString( "mem" ) ) )
			return false;
		Node pa = p->FindEntry( VString( "a" ), Node() );
		bool ok = Put( p, pa, std::vector<uint8_t>( 500, 3 ) );
		Node c = p->AddEntry( VString( "c" ), Node() );
		ok = Put( p, c, std::vector<uint8_t>( 20, 4 ) ) && ok;
		p->Close();
		return ok;
	};
	MemFile *full = new MemFile( original );
	VStrongRef<VFile> keepFull( full );
	ASSERT_TRUE( update( keepFull ) );
	const uint64_t total = full->bytes.size() - original.size() + 64;

	bool sawOld = false, sawNew = false;
	for ( uint64_t budget = 0; budget <= total; ++budget ) {
		MemFile *m = new MemFile( original );
		VStrongRef<VFile> keep( m );
		m->tearWrites = false;
		m->writeBudget = budget;
		update( keep );
		MemFile *check = new MemFile( m->bytes );
		VStrongRef<VFile> keepCheck( check );
		VStrongRef<TestPack> reopened = NewPack();
		ASSERT_TRUE( VATDataPackSeam::OpenOn( *reopened, keepCheck, VString( "check" ) ) ) << "budget " << budget;
		auto contents = Contents( reopened );
		ASSERT_TRUE( contents["b"] == before.at( "b" ) ) << "budget " << budget;
		ASSERT_TRUE( contents["a"] == before.at( "a" ) || contents["a"] == std::vector<uint8_t>( 500, 3 ) ) << "budget " << budget;
		sawOld = sawOld || contents["a"] == before.at( "a" );
		sawNew = sawNew || ( contents["a"] == std::vector<uint8_t>( 500, 3 ) && contents["c"] == std::vector<uint8_t>( 20, 4 ) );
		reopened->Close();
	}
	EXPECT_TRUE( sawOld );
	EXPECT_TRUE( sawNew );
}

// A process killed after some of a commit's data and directory reached the file, before the
// header moved, leaves them behind the directory the header points at. The pack opens as it
// was; its next commit goes after them, at the end of the file, and leaves them as they are: a
// gap that a compaction reclaims, so the compacted file is byte for byte what compacting the
// same commit made of the pack the killed one started from. A next commit the file refuses (a
// full disk) leaves the file as it found it.
TEST_F( DataPack, AKilledCommitsTailStaysAGapUntilCompaction ) {
	MemFile *base;
	VStrongRef<VFile> bf = Mem( base );
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( pack->CreateOn( bf, VString( "mem" ) ) );
	ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "a" ), Node() ), std::vector<uint8_t>( 300, 1 ) ) );
	ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "b" ), Node() ), std::vector<uint8_t>( 40, 2 ) ) );
	pack->Close();
	const std::vector<uint8_t> original = base->bytes;

	const auto killedCommit = []( const VStrongRef<TestPack> &p ) {
		return Put( p, p->FindEntry( VString( "a" ), Node() ), std::vector<uint8_t>( 500, 3 ) );
	};
	const auto nextCommit = []( const VStrongRef<TestPack> &p ) {
		return Put( p, p->FindEntry( VString( "b" ), Node() ), std::vector<uint8_t>( 10, 4 ) );
	};
	const auto compact = []( const VStrongRef<TestPack> &p ) { return VATDataPackSeam::CompactData( *p ); };
	const std::vector<uint8_t> committed = AfterWrite( original, killedCommit, UINT64_MAX );
	const uint64_t appended = committed.size() - original.size(); // the header is written in place
	const std::vector<uint8_t> expected = AfterWrite( original, nextCommit, UINT64_MAX );
	const uint64_t nextAppends = expected.size() - original.size();
	const std::vector<uint8_t> compacted = AfterWrite( expected, compact, UINT64_MAX );
	const std::string path = dir.Path( "p.mtp" );
	const size_t dataStart = 5 + 16;
	for ( uint64_t budget = 1; budget <= appended; ++budget ) {
		const std::vector<uint8_t> killed = AfterWrite( original, killedCommit, budget );
		ASSERT_EQ( killed.size(), original.size() + budget ) << "budget " << budget;
		const std::vector<uint8_t> next = AfterWrite( killed, nextCommit, UINT64_MAX );
		ASSERT_EQ( next.size(), killed.size() + nextAppends ) << "budget " << budget;
		ASSERT_TRUE( std::equal( killed.begin() + dataStart, killed.end(), next.begin() + dataStart ) ) << "budget " << budget;
		ASSERT_EQ( AfterWrite( next, compact, UINT64_MAX ), compacted ) << "budget " << budget;
		// on a disk that takes no byte past the file's end (every short tail, a sample of the others)
		if ( budget > 2 * nextAppends && budget % 13 != 0 )
			continue;
		WriteAll( path, killed );
		VStrongRef<TestPack> onDisk = NewPack();
		ASSERT_TRUE( onDisk->Open( dir.VPath( "p.mtp" ) ) );
		{
			const FileSizeLimit full( killed.size() );
			ASSERT_TRUE( full.IsSet() );
			EXPECT_FALSE( nextCommit( onDisk ) );
		}
		onDisk->Close();
		ASSERT_EQ( ReadAll( path ), killed ) << "budget " << budget;
	}
}

namespace {

// The record of a root entry whose name is one unit, found in the directory at `from`.
size_t RecordOf( const std::vector<uint8_t> &bytes, uint64_t from, char name ) {
	const std::vector<uint8_t> tail = { 1, 0, 0, 0, uint8_t( name ), 0 };
	const auto at = std::search( bytes.begin() + static_cast<ptrdiff_t>( from ), bytes.end(), tail.begin(), tail.end() );
	return at == bytes.end() ? 0 : size_t( at - bytes.begin() ) - 17;
}

std::vector<uint8_t> WithHeader( std::vector<uint8_t> bytes, uint64_t directory ) {
	for ( size_t copy = 0; copy < 2; ++copy )
		std::memcpy( bytes.data() + 5 + 8 * copy, &directory, 8 );
	return bytes;
}

std::vector<uint8_t> WithU64( std::vector<uint8_t> bytes, size_t at, uint64_t value ) {
	std::memcpy( bytes.data() + at, &value, 8 );
	return bytes;
}

} // namespace

// A header that does not point at a whole directory (moved one byte back onto the last 0x00 of
// the data, or 16 bytes on into the directory, or onto any 0x00 inside an entry's data), on a
// small pack and on one whose directory is far longer than any tail looked at before, with and
// without what a killed write leaves after the directory; and a directory whose records cover
// bytes twice or leave an entry's bytes to a record of size 0. Each opens with the level-3 line
// of a damaged pack and takes no write and no compaction, so the file keeps every byte.
TEST_F( DataPack, ADirectoryThatDoesNotAccountForTheFileIsDamaged ) {
	struct Case {
		std::string name;
		std::vector<uint8_t> bytes;
	};
	std::vector<Case> cases;
	// The bytes a write of one more entry leaves when it is killed after `budget` bytes.
	const auto killedAfter = []( const std::vector<uint8_t> &bytes, uint64_t budget ) {
		return AfterWrite(
			bytes,
			[]( const VStrongRef<TestPack> &p ) {
			return Put( p, p->AddEntry( VString( "killed" ), Node() ), std::vector<uint8_t>( 300, 7 ) );
			},
			budget );
	};
	const auto moved = [&]( const std::string &what, const std::vector<uint8_t> &whole, uint64_t directory ) {
		EXPECT_EQ( whole[directory], 0 ) << what;
		cases.push_back( { what, WithHeader( whole, directory ) } );
		cases.push_back( { what + ", a killed write after the directory", WithHeader( killedAfter( whole, 100 ), directory ) } );
	};

	// Small: a { 1, 1 }, b { 2, 0 } with c { 0, 5, 0 } in it, d { 4, 0 }; each count holds 0x00s.
	VStrongRef<TestPack> made = NewPack();
	ASSERT_TRUE( made->Create( dir.VPath( "small.mtp" ) ) );
	const Node a = made->AddEntry( VString( "a" ), Node() ), b = made->AddEntry( VString( "b" ), Node() );
	const Node c = made->AddEntry( VString( "c" ), b ), d = made->AddEntry( VString( "d" ), Node() );
	ASSERT_TRUE( Put( made, a, { 1, 1 } ) && Put( made, b, { 2, 0 } ) && Put( made, c, { 0, 5, 0 } ) && Put( made, d, { 4, 0 } ) );
	const uint64_t directory = made->GetDirectoryOffset();
	made->Close();
	const std::vector<uint8_t> small = ReadAll( dir.Path( "small.mtp" ) );
	for ( const Node &node : { a, b, c, d } )
		for ( uint64_t at = node->GetDataOffset(); at < node->GetDataOffset() + node->GetDataSize(); ++at )
			if ( small[at] == 0 )
				moved( "the header on the 0x00 at " + std::to_string( at ) + " of " + Utf8( node->GetName() ) + "'s data", small, at );
	moved( "the header moved 16 bytes on", small, directory + 16 );
	const size_t recordA = RecordOf( small, directory, 'a' ), recordD = RecordOf( small, directory, 'd' );
	ASSERT_NE( recordA, 0u );
	ASSERT_NE( recordD, 0u );
	cases.push_back( { "d's record naming a's bytes", WithU64( WithU64( small, recordD + 1, a->GetDataOffset() ), recordD + 9, 6 ) } );
	cases.push_back( { "d's record overlapping a's bytes", WithU64( small, recordD + 1, a->GetDataOffset() + 1 ) } );
	cases.push_back( { "a's record of size 0 over its bytes", WithU64( small, recordA + 9, 0 ) } );

	// Large: 5,000 entries with names of 40 units, whose directory (over half a MiB) is longer
	// than any tail a check looked at before; the last entry's data ends with 0x00.
	std::vector<uint8_t> big = Bytes( { kSig, U64( 0 ), U64( 0 ) } ), records;
	for ( int i = 0; i < 5000; ++i ) {
		std::string name = "material " + std::to_string( i );
		name.resize( 40, '.' );
		records.push_back( 1 );
		for ( const uint64_t field : { uint64_t( big.size() ), uint64_t( 7 ) } )
			records.insert( records.end(), reinterpret_cast<const uint8_t *>( &field ), reinterpret_cast<const uint8_t *>( &field ) + 8 );
		big.insert( big.end(), { 3, 0, 0, 0, uint8_t( i ), 0x33, 0 } );
		const std::vector<uint8_t> length = U32( uint32_t( name.size() ) );
		records.insert( records.end(), length.begin(), length.end() );
		for ( const char unit : name )
			records.insert( records.end(), { uint8_t( unit ), 0 } );
		records.push_back( 0 );
	}
	records.push_back( 0 );
	const uint64_t largeDirectory = big.size();
	big.insert( big.end(), records.begin(), records.end() );
	big = WithHeader( big, largeDirectory );
	{
		WriteAll( dir.Path( "large.mtp" ), big );
		VStrongRef<TestPack> whole = Reopen( "large.mtp" );
		EXPECT_FALSE( whole->IsDamaged() );
		EXPECT_EQ( whole->GetChildren().size(), 5000u );
		whole->Close();
	}
	ASSERT_GT( big.size() - largeDirectory, uint64_t( 256 ) << 10 );
	moved( "5,000 entries: the header moved one byte back", big, largeDirectory - 1 );
	moved( "5,000 entries: the header moved 16 bytes on", big, largeDirectory + 16 );

	const std::string path = dir.Path( "p.mtp" );
	for ( const Case &k : cases ) {
		SCOPED_TRACE( k.name );
		WriteAll( path, k.bytes );
		capture.Take();
		VStrongRef<TestPack> pack = NewPack();
		ASSERT_TRUE( pack->Open( dir.VPath( "p.mtp" ) ) );
		EXPECT_TRUE( pack->IsDamaged() );
		EXPECT_EQ( pack->CheckFile(), VFileCheck::Damaged );
		const auto opened = capture.Take();
		EXPECT_EQ( opened.size(), 1u );
		for ( const auto &[level, text] : opened ) {
			EXPECT_EQ( level, 3 );
			EXPECT_NE( text.find( "Damaged pack file " + path + ": " ), std::string::npos ) << text;
		}
		EXPECT_FALSE( Put( pack, pack->AddEntry( VString( "new" ), Node() ), { 3 } ) );
		EXPECT_FALSE( pack->Save() );
		EXPECT_FALSE( pack->Compact() );
		pack->Close();
		EXPECT_TRUE( ReadAll( path ) == k.bytes ) << "the file was written";
	}
}

namespace {

// A file in memory that keeps every change made to it, so that the file as it stood after each
// write, and with any write cut short at any byte, can be made again.
class RecordingFile : public MemFile {
public:
	struct Change {
		uint64_t at; // where the bytes went, or the length a cut left
		std::vector<uint8_t> bytes;
		bool cut;
	};
	std::vector<uint8_t> start;
	std::vector<Change> changes;

	explicit RecordingFile( std::vector<uint8_t> initial ) : MemFile( std::move( initial ) ) {}
	void Begin() {
		start = bytes;
		changes.clear();
	}
	uint64_t Write( const void *data, uint64_t count ) override {
		const uint64_t at = pos;
		const uint64_t written = MemFile::Write( data, count );
		const uint8_t *from = static_cast<const uint8_t *>( data );
		if ( written != 0 )
			changes.push_back( { at, std::vector<uint8_t>( from, from + written ), false } );
		return written;
	}
	uint64_t Resize( uint64_t size ) override {
		changes.push_back( { size, {}, true } );
		return MemFile::Resize( size );
	}
	// The file once `done` changes were made and `part` bytes of the next one.
	std::vector<uint8_t> After( size_t done, uint64_t part ) const {
		std::vector<uint8_t> out = start;
		for ( size_t i = 0; i <= done && i < changes.size(); ++i ) {
			const Change &change = changes[i];
			if ( change.cut ) {
				if ( i < done )
					out.resize( change.at );
				continue;
			}
			const uint64_t n = i < done ? change.bytes.size() : part;
			if ( change.at + n > out.size() )
				out.resize( change.at + n );
			std::memcpy( out.data() + change.at, change.bytes.data(), n );
		}
		return out;
	}
};

} // namespace

// Every state a process killed in a commit can leave: for each kind of commit (an entry written,
// a whole-pack save, a rename, a delete, the undo of a delete, a new entry, Optimize), on a pack
// with gaps and on one with a killed write's tail after its directory, the file as it stands
// after each of the commit's writes, and with each write cut short at any byte (but the header's
// 16 bytes, which lie in one sector), opens undamaged
// as the pack before the commit or the pack after it.
TEST_F( DataPack, EveryStateAKilledCommitLeavesOpensAsTheOldPackOrTheNew ) {
	using Entries = std::map<std::string, std::vector<uint8_t>>;
	const auto find = []( const VStrongRef<TestPack> &p, const std::string &path ) {
		Node node;
		for ( size_t from = 0; from <= path.size(); ) {
			const size_t to = std::min( path.find( '/', from ), path.size() );
			node = p->FindEntry( VString( path.substr( from, to - from ).c_str() ), node );
			if ( !node.IsValid() )
				break;
			from = to + 1;
		}
		return node;
	};
	// a and b/c with data, e written and removed, a written twice: gaps of data and directories
	MemFile *made;
	const VStrongRef<VFile> keepMade = Mem( made );
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( pack->CreateOn( keepMade, VString( "made" ) ) );
	const Node a = pack->AddEntry( VString( "a" ), Node() ), b = pack->AddEntry( VString( "b" ), Node() );
	const Node c = pack->AddEntry( VString( "c" ), b ), e = pack->AddEntry( VString( "e" ), Node() );
	ASSERT_TRUE( Put( pack, a, std::vector<uint8_t>( 300, 1 ) ) && Put( pack, b, std::vector<uint8_t>( 40, 2 ) ) &&
				 Put( pack, c, { 3, 0, 3 } ) && Put( pack, e, { 5 } ) && Put( pack, a, std::vector<uint8_t>( 30, 1 ) ) );
	ASSERT_TRUE( pack->RemoveEntry( e ) );
	pack->Close();
	const std::vector<uint8_t> clean = made->bytes;
	// the same with what a write killed in its directory left after it
	const std::vector<uint8_t> killed = AfterWrite(
		clean, [&]( const VStrongRef<TestPack> &p ) { return Put( p, find( p, "a" ), std::vector<uint8_t>( 200, 6 ) ); }, 204 + 40 );
	ASSERT_EQ( killed.size(), clean.size() + 204 + 40 );

	struct Kind {
		const char *name;
		std::function<bool( const VStrongRef<TestPack> & )> before; // a commit that is not looked at
		std::function<bool( const VStrongRef<TestPack> & )> commit;
	};
	const auto nothing = []( const VStrongRef<TestPack> & ) { return true; };
	Node removed;
	const Kind kinds[] = {
		{ "an entry written", nothing, [&]( const VStrongRef<TestPack> &p ) { return Put( p, find( p, "a" ), std::vector<uint8_t>( 500, 4 ) ); } },
		{ "a whole-pack save", nothing,
			[&]( const VStrongRef<TestPack> &p ) {
				AsTestObj( find( p, "a" )->GetObject() )->data = { 7, 7 };
				AsTestObj( find( p, "b/c" )->GetObject() )->data = std::vector<uint8_t>( 70, 8 );
				return p->Save();
			} },
		{ "a rename", nothing,
			[&]( const VStrongRef<TestPack> &p ) { return Utf8( p->RenameEntry( find( p, "b" ), VString( "renamed" ) ) ) == "renamed"; } },
		{ "a delete", nothing, [&]( const VStrongRef<TestPack> &p ) { return p->RemoveEntry( find( p, "b" ) ); } },
		{ "the undo of a delete",
			[&]( const VStrongRef<TestPack> &p ) {
				removed = find( p, "b" );
				return p->RemoveEntry( removed );
			},
			[&]( const VStrongRef<TestPack> &p ) { return p->RestoreEntry( removed, Node() ); } },
		{ "the undo of deleting the last entry",
			[&]( const VStrongRef<TestPack> &p ) {
				removed = find( p, "b" );
				return p->RemoveEntry( find( p, "a" ) ) && p->RemoveEntry( removed );
			},
			[&]( const VStrongRef<TestPack> &p ) { return p->RestoreEntry( removed, Node() ); } },
		{ "a new entry", nothing,
			[&]( const VStrongRef<TestPack> &p ) { return p->CreateEntryObject( VString( "new" ), VStrongRef<VATDataPackVFile>() ).IsValid(); } },
		{ "Optimize", nothing, [&]( const VStrongRef<TestPack> &p ) { return p->Compact(); } },
	};
	// What the file holds, as an open reads it; "damaged" when it reads so.
	const auto openedAs = [&]( const std::vector<uint8_t> &bytes, bool &damaged ) {
		MemFile *m = new MemFile( bytes );
		VStrongRef<VFile> keep( m );
		VStrongRef<TestPack> p = NewPack();
		damaged = true;
		if ( !VATDataPackSeam::OpenOn( *p, keep, VString( "state" ) ) )
			return Entries{ { "(does not open)", {} } };
		damaged = p->IsDamaged();
		Entries contents = Contents( p );
		p->Close();
		return contents;
	};
	for ( const auto &[base, baseName] : { std::pair{ clean, "a pack with gaps" }, { killed, "a pack with a killed write's tail" } } ) {
		for ( const Kind &kind : kinds ) {
			SCOPED_TRACE( std::string( kind.name ) + " on " + baseName );
			RecordingFile *file = new RecordingFile( base );
			VStrongRef<VFile> keep( file );
			VStrongRef<TestPack> p = NewPack();
			ASSERT_TRUE( VATDataPackSeam::OpenOn( *p, keep, VString( "recorded" ) ) );
			ASSERT_TRUE( kind.before( p ) );
			bool damaged = false;
			const Entries before = openedAs( file->bytes, damaged );
			ASSERT_FALSE( damaged );
			file->Begin();
			ASSERT_TRUE( kind.commit( p ) );
			p->Close();
			const Entries after = openedAs( file->bytes, damaged );
			ASSERT_FALSE( damaged );
			ASSERT_FALSE( after.empty() );
			ASSERT_FALSE( file->changes.empty() );
			size_t states = 0;
			bool sawBefore = false, sawAfter = false;
			for ( size_t done = 0; done <= file->changes.size(); ++done ) {
				std::vector<uint64_t> parts = { 0 };
				// the header is one write of 16 bytes inside one sector, which a disk writes whole
				const bool header = done < file->changes.size() && file->changes[done].at == 5 && file->changes[done].bytes.size() == 16;
				if ( done < file->changes.size() && !file->changes[done].cut && !header )
					for ( uint64_t length = file->changes[done].bytes.size(), part = 1; part < length; ++part )
						if ( length <= 64 || part < 3 || part + 3 > length || part % 17 == 0 || part == length / 2 )
							parts.push_back( part );
				for ( const uint64_t part : parts ) {
					const Entries state = openedAs( file->After( done, part ), damaged );
					++states;
					EXPECT_FALSE( damaged ) << "after " << done << " writes and " << part << " bytes";
					EXPECT_TRUE( state == before || state == after ) << "after " << done << " writes and " << part << " bytes";
					sawBefore = sawBefore || state == before;
					sawAfter = sawAfter || state == after;
				}
			}
			EXPECT_TRUE( sawBefore );
			EXPECT_TRUE( sawAfter );
			EXPECT_GT( states, file->changes.size() );
		}
	}
}

namespace {

// The resident peak of this process over one call, past what it held before: the kernel's
// high-water mark is set back to the current size first.
uint64_t PeakGrowthOf( const std::function<void()> &call ) {
	const auto field = []( const char *name ) {
		std::ifstream status( "/proc/self/status" );
		std::string line;
		while ( std::getline( status, line ) )
			if ( line.rfind( name, 0 ) == 0 )
				return uint64_t( std::stoull( line.substr( std::strlen( name ) ) ) ) * 1024;
		return uint64_t( 0 );
	};
	std::ofstream( "/proc/self/clear_refs" ) << "5";
	const uint64_t before = field( "VmRSS:" );
	call();
	const uint64_t peak = field( "VmHWM:" );
	return peak > before ? peak - before : 0;
}

} // namespace

// A pack file with a long tail after its directory (here sparse, as a killed writer or a tool may
// leave it): a rename or an entry write costs memory for what it writes, never for the tail.
TEST_F( DataPack, ALongTailCostsAWriteNoMemory ) {
	const std::string path = dir.Path( "p.mtp" );
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( pack->Create( dir.VPath( "p.mtp" ) ) );
	Node a = pack->AddEntry( VString( "a" ), Node() );
	ASSERT_TRUE( Put( pack, a, std::vector<uint8_t>( 1000, 1 ) ) );
	pack->Close();
	const uint64_t tail = uint64_t( 512 ) << 20;
	const uint64_t length = ReadAll( path ).size() + tail;
	ASSERT_EQ( truncate( path.c_str(), static_cast<off_t>( length ) ), 0 );
	ASSERT_TRUE( pack->Open( dir.VPath( "p.mtp" ) ) );
	a = pack->FindEntry( VString( "a" ), Node() );
	ASSERT_TRUE( a.IsValid() );
	EXPECT_LT(
		PeakGrowthOf( [&] { EXPECT_EQ( Utf8( pack->RenameEntry( a, VString( "renamed" ) ) ), "renamed" ); } ), uint64_t( 32 ) << 20 );
	EXPECT_LT( PeakGrowthOf( [&] { EXPECT_TRUE( Put( pack, a, std::vector<uint8_t>( 2000, 2 ) ) ); } ), uint64_t( 32 ) << 20 );
	pack->Close();
	struct stat st = {};
	ASSERT_EQ( stat( path.c_str(), &st ), 0 );
	EXPECT_GT( uint64_t( st.st_size ), length );
	VStrongRef<TestPack> back = Reopen( "p.mtp" );
	EXPECT_EQ( Contents( back ), ( std::map<std::string, std::vector<uint8_t>>{ { "renamed", std::vector<uint8_t>( 2000, 2 ) } } ) );
	back->Close();
}

// Loads on worker threads while the main thread rewrites and adds entries and now and then
// compacts the pack into a new file: the pack lock and the node locks keep every object whole,
// read from wherever its node says in whichever file is current.
TEST_F( DataPack, ConcurrentLoadsAndWrites ) {
	VStrongRef<TestPack> pack = NewPack();
	ASSERT_TRUE( pack->Create( dir.VPath( "c" ) ) );
	std::vector<Node> nodes;
	for ( int i = 0; i < 8; ++i ) {
		nodes.push_back( pack->AddEntry( VString( ( "n" + std::to_string( i ) ).c_str() ), Node() ) );
		ASSERT_TRUE( Put( pack, nodes.back(), std::vector<uint8_t>( 64, uint8_t( i ) ) ) );
	}
	std::atomic<bool> bad{ false };
	std::vector<std::thread> readers;
	for ( int t = 0; t < 4; ++t )
		readers.emplace_back( [&, t] {
			for ( int round = 0; round < 200; ++round ) {
				const Node &node = nodes[( t + round ) % nodes.size()];
				VStrongRef<VATDataPackVFile> obj = node->GetObject();
				if ( !obj.IsValid() ) {
					bad = true;
					continue;
				}
				const std::vector<uint8_t> data = AsTestObj( obj )->data;
				if ( data.empty() || std::count( data.begin(), data.end(), data[0] ) != int64_t( data.size() ) )
					bad = true;
			}
		} );
	for ( int round = 0; round < 100; ++round ) {
		const int i = round % 8;
		VStrongRef<VATDataPackVFile> obj = nodes[i]->CreateObject();
		AsTestObj( obj )->data.assign( 64 + round, uint8_t( i ) );
		EXPECT_TRUE( pack->WriteEntryData( nodes[i], obj ) );
		pack->AddEntry( VString( "extra" ), Node() );
		if ( round % 10 == 9 ) {
			EXPECT_TRUE( pack->Compact() );
		}
	}
	for ( auto &th : readers )
		th.join();
	EXPECT_FALSE( bad.load() );
	pack->Close();
}

namespace {

// An entry whose data is a chunk sequence, as the engine's materials and shaders are: chunk 1 a
// u32, chunk 2 a nested sequence (chunk 1 a u32), chunk 3 a string; `trailing` bytes are written
// after the end chunk.
class BlockPackObj : public TestPackObj {
public:
	using TestPackObj::TestPackObj;
	uint32_t value = 0, inner = 0;
	VString name;
	size_t trailing = 0;

	bool Load( const VStrongRef<VFile> &file ) override {
		VDataBlock block( file );
		return block.ReadChunks( [this]( uint64_t id, VDataBlock &in ) {
			if ( id == 1 )
				in.ReadU32( value );
			else if ( id == 3 )
				in.ReadString( name );
			else if ( id == 2 ) {
				VDataBlock nested( in.GetFile() );
				if ( !nested.ReadChunks( [this]( uint64_t innerId, VDataBlock &n ) { return innerId == 1 && n.ReadU32( inner ); } ) )
					in.Fail();
			} else
				return false;
			return true;
		} );
	}
	bool Save( const VStrongRef<VFile> &file ) override {
		VDataBlock block( file );
		block.WriteChunk( 1, value );
		if ( block.BeginChunk( 2 ) ) {
			VDataBlock nested( block.GetFile() );
			nested.WriteChunk( 1, inner );
			if ( nested.BeginChunk( 0 ) )
				nested.EndChunk();
			block.EndChunk();
		}
		if ( block.BeginChunk( 3 ) ) {
			block.WriteString( name );
			block.EndChunk();
		}
		if ( block.BeginChunk( 0 ) )
			block.EndChunk();
		const std::vector<uint8_t> extra( trailing, 0 );
		return block.IsOk() && ( trailing == 0 || file->Write( extra.data(), trailing ) == trailing );
	}
};

class BlockPackEntry : public VATDataPackFile {
public:
	VStrongRef<VATDataPackVFile> CreateObject() override {
		return VStrongRef<VATDataPackVFile>( new BlockPackObj( GetPackRef(), VStrongRef<VATDataPackFile>( LockSelf() ) ) );
	}
};

class BlockPack : public TestPack {
public:
	VStrongRef<VATDataPackFile> CreateEntry() override { return VStrongRef<VATDataPackFile>( new BlockPackEntry ); }
};

} // namespace

// An entry's sequence ends where the entry's data ends, whatever follows it in the pack: every
// chunk head of the middle entry given a size 16 bytes larger or 8 smaller, its end chunk given a
// size, its nested sequence ended early or bytes left after its end, is refused with a level-3
// line naming the entry, the pack and the offset; the entries around it still read.
TEST_F( DataPack, ADamagedEntryIsRefusedWithItsPlace ) {
	const std::string packName = "blocks.vmp";
	const auto write = [&]( size_t trailing ) {
		VStrongRef<BlockPack> pack( new BlockPack );
		EXPECT_TRUE( pack->Create( dir.VPath( packName ) ) );
		for ( const char *name : { "a", "b", "c" } ) {
			Node node = pack->AddEntry( VString( name ), Node() );
			VStrongRef<BlockPackObj> obj( node->CreateObject() );
			obj->value = 7;
			obj->inner = 8;
			obj->name = VString( name );
			obj->trailing = std::strcmp( name, "b" ) == 0 ? trailing : 0;
			EXPECT_TRUE( pack->WriteEntryData( node, VStrongRef<VATDataPackVFile>( obj ) ) );
		}
		pack->Close();
	};
	// reads every entry; b's object or empty
	const auto read = [&]( VStrongRef<BlockPackObj> &b, uint64_t &offset, uint64_t &size ) {
		VStrongRef<BlockPack> pack( new BlockPack );
		EXPECT_TRUE( pack->Open( dir.VPath( packName ) ) );
		for ( const char *name : { "a", "c" } ) {
			VStrongRef<BlockPackObj> other( pack->FindEntry( VString( name ), Node() )->GetObject() );
			EXPECT_TRUE( other.IsValid() && other->name == VString( name ) && other->inner == 8u ) << name;
		}
		Node node = pack->FindEntry( VString( "b" ), Node() );
		offset = node->GetDataOffset();
		size = node->GetDataSize();
		b = VStrongRef<BlockPackObj>( node->GetObject() );
		pack->Close();
	};
	write( 0 );
	VStrongRef<BlockPackObj> b;
	uint64_t at = 0, size = 0;
	read( b, at, size );
	ASSERT_TRUE( b.IsValid() );
	EXPECT_EQ( b->inner, 8u );
	EXPECT_TRUE( capture.Take().empty() );
	const std::vector<uint8_t> good = ReadAll( dir.Path( packName ) );
	// b's heads: chunk 1, chunk 2, its nested chunk 1 and end, chunk 3, the end chunk
	const uint64_t heads[] = { 0, 20, 36, 56, 72, 94 };
	ASSERT_EQ( size, 110u );
	struct Damage {
		std::string name;
		std::vector<uint8_t> bytes;
	};
	std::vector<Damage> damages;
	const auto withSize = [&]( uint64_t head, int64_t delta, uint64_t absolute, const std::string &name ) {
		Damage d{ name + " at " + std::to_string( head ), good };
		uint64_t s = 0;
		std::memcpy( &s, &d.bytes[at + head + 8], 8 );
		s = delta == 0 ? absolute : s + delta;
		std::memcpy( &d.bytes[at + head + 8], &s, 8 );
		damages.push_back( std::move( d ) );
	};
	for ( const uint64_t head : heads ) {
		uint64_t id = 0;
		std::memcpy( &id, &good[at + head], 8 );
		if ( id == 0 ) {
			withSize( head, 0, 8, "an end chunk with a size" );
			continue;
		}
		withSize( head, 16, 0, "size +16" );
		withSize( head, -8, 0, "size -8" );
	}
	Damage early{ "a nested sequence ending early", good };
	std::memset( &early.bytes[at + 36], 0, 16 );
	damages.push_back( std::move( early ) );
	for ( const Damage &d : damages ) {
		SCOPED_TRACE( d.name );
		WriteAll( dir.Path( packName ), d.bytes );
		read( b, at, size );
		EXPECT_FALSE( b.IsValid() ) << "the damaged entry read as a whole one";
		const auto lines = capture.Take();
		ASSERT_EQ( lines.size(), 1u );
		EXPECT_EQ( lines[0].first, 3 );
		const std::string &text = lines[0].second;
		EXPECT_NE( text.find( "Failed to read entry b of pack " + dir.Path( packName ) + " at offset " ), std::string::npos ) << text;
		const size_t place = text.find( " at offset " );
		ASSERT_NE( place, std::string::npos ) << text;
		const uint64_t offset = std::stoull( text.substr( place + 11 ) );
		EXPECT_GE( offset, at ) << text;
		EXPECT_LE( offset, at + size ) << text;
	}

	// bytes after b's end chunk: the entry is 16 bytes longer than its sequence
	write( 16 );
	read( b, at, size );
	EXPECT_FALSE( b.IsValid() );
	const auto lines = capture.Take();
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_NE(
		lines[0].second.find( "at offset " + std::to_string( at + 94 ) + ": sequence ends where its data does not" ), std::string::npos )
		<< lines[0].second;
}
