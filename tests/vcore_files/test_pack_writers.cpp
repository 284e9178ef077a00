// Two programs that write one pack file: a commit of each, at any moment, is in the file or
// reported failed, and neither writes over what the other left.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/waituntil.h"
#include "log_capture.h"
#include "test_pack_classes.h"

using namespace VGE;
using namespace VGE::FilesTest;

namespace {

using Node = VStrongRef<VATDataPackFile>;

class PackWriters : public CoreLogFixture {
protected:
	VStrongRef<TestPack> Open( const std::string &name ) {
		VStrongRef<TestPack> p( new TestPack );
		EXPECT_TRUE( p->Open( dir.VPath( name ) ) );
		return p;
	}
	std::vector<uint8_t> EntryThere( const std::string &name, const char *entry ) {
		VStrongRef<TestPack> p( new TestPack );
		if ( !p->Open( dir.VPath( name ) ) )
			return { 0xDE, 0xAD };
		const Node node = p->FindEntry( VString( entry ), Node() );
		std::vector<uint8_t> data = node.IsValid() ? Get( node ) : std::vector<uint8_t>{ 0xDE, 0xAD };
		p->Close();
		return data;
	}
};

std::vector<uint8_t> Value( int i ) {
	return { uint8_t( i ), uint8_t( i >> 8 ) };
}

// One program's loop over its own entry: each save that reported success is read back through
// a pack opened anew. A save the other program's commit came before is merged (read again, this
// side's entry taken over) and made again, as the editor does. The exit code: the saves that
// were not in the file right after, or 250 and up when the loop could not go on.
int SaveLoop( const VString &path, const char *name, int saves ) {
	VStrongRef<TestPack> pack( new TestPack );
	if ( !pack->Open( path ) )
		return 250;
	int lost = 0;
	for ( int i = 1; i <= saves; ++i ) {
		bool saved = false;
		for ( int tries = 0; tries < 1000 && !saved; ++tries ) {
			const Node node = pack->FindEntry( VString( name ), Node() );
			if ( !node.IsValid() )
				return 251;
			saved = Put( pack, node, Value( i ) );
			if ( saved )
				break;
			std::vector<Node> changed;
			if ( pack->CheckFile() == VFileCheck::Changed && !pack->ReadAgain( { node }, changed ) )
				return 252;
			if ( pack->GetConflict( node ) != VPackConflict::None )
				pack->TakeOver( node );
		}
		if ( !saved )
			return 253;
		VStrongRef<TestPack> check( new TestPack );
		const Node there = check->Open( path ) ? check->FindEntry( VString( name ), Node() ) : Node();
		if ( !there.IsValid() || Get( there ) != Value( i ) )
			++lost;
		check->Close();
	}
	pack->Close();
	return lost > 200 ? 200 : lost;
}

TEST_F( PackWriters, TwoProgramsCommittingAtOnceLoseNoSave ) {
	constexpr int kSaves = 400;
	{
		VStrongRef<TestPack> pack( new TestPack );
		ASSERT_TRUE( pack->Create( dir.VPath( "p.mtp" ) ) );
		ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "a" ), Node() ), Value( 0 ) ) );
		ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "b" ), Node() ), Value( 0 ) ) );
		pack->Close();
	}
	const VString path = dir.VPath( "p.mtp" );
	std::vector<pid_t> children;
	for ( const char *name : { "a", "b" } ) {
		const pid_t child = fork();
		ASSERT_GE( child, 0 );
		if ( child == 0 )
			_exit( SaveLoop( path, name, kSaves ) );
		children.push_back( child );
	}
	std::vector<int> codes;
	for ( const pid_t child : children ) {
		int status = 0;
		const bool ended = VGE::Test::WaitUntil( [&] { return waitpid( child, &status, WNOHANG ) == child; }, std::chrono::minutes( 3 ) );
		if ( !ended ) {
			kill( child, SIGKILL );
			waitpid( child, &status, 0 );
		}
		codes.push_back( ended && WIFEXITED( status ) ? WEXITSTATUS( status ) : -1 );
	}
	EXPECT_EQ( codes, ( std::vector<int>{ 0, 0 } ) ) << "saves each program was told were saved but were not in the file right after";
	EXPECT_EQ( EntryThere( "p.mtp", "a" ), Value( kSaves ) );
	EXPECT_EQ( EntryThere( "p.mtp", "b" ), Value( kSaves ) );
	VStrongRef<TestPack> after = Open( "p.mtp" );
	EXPECT_FALSE( after->IsDamaged() ) << Utf8( after->GetDamage() );
	after->Close();
}

// A pack whose file a program that takes no lock replaces while this side writes it (its
// Optimize renames a copy over it), once the directory is about to be written.
class ReplacedWhileWriting : public TestPack {
public:
	std::string filePath;
	bool armed = false;

private:
	bool BeforeWriteDirectory( const VStrongRef<VFile> & ) override {
		if ( armed ) {
			armed = false;
			std::filesystem::copy_file( filePath, filePath + ".new" );
			std::filesystem::rename( filePath + ".new", filePath );
		}
		return true;
	}
};

// The pack file its path names another file than the one it holds is the other program's at
// every check, the write during which it happened included, until this side read it in.
TEST_F( PackWriters, APackFileReplacedWhileWrittenTakesNoWriteUntilReadIn ) {
	{
		VStrongRef<TestPack> pack( new TestPack );
		ASSERT_TRUE( pack->Create( dir.VPath( "p.mtp" ) ) );
		ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "a" ), Node() ), { 1 } ) );
		ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "b" ), Node() ), { 2, 2 } ) );
		pack->Close();
	}
	VStrongRef<ReplacedWhileWriting> pack( new ReplacedWhileWriting );
	pack->filePath = dir.Path( "p.mtp" );
	ASSERT_TRUE( pack->Open( dir.VPath( "p.mtp" ) ) );
	const Node a = pack->FindEntry( VString( "a" ), Node() );
	const Node b = pack->FindEntry( VString( "b" ), Node() );
	pack->armed = true;
	EXPECT_FALSE( Put( VStrongRef<TestPack>( pack ), a, { 7 } ) ) << "written into a file no path names";
	const std::vector<uint8_t> there = ReadAll( dir.Path( "p.mtp" ) );
	for ( int check = 0; check < 3; ++check ) {
		EXPECT_EQ( pack->CheckFile(), VFileCheck::Changed ) << "check " << check;
		EXPECT_FALSE( Put( VStrongRef<TestPack>( pack ), a, { 8 } ) ) << "check " << check;
		EXPECT_EQ( Utf8( pack->RenameEntry( b, VString( "c" ) ) ), "b" ) << "check " << check;
	}
	EXPECT_EQ( ReadAll( dir.Path( "p.mtp" ) ), there );
	std::vector<Node> changed;
	ASSERT_TRUE( pack->ReadAgain( { a }, changed ) );
	EXPECT_EQ( pack->CheckFile(), VFileCheck::AsLeft );
	ASSERT_TRUE( Put( VStrongRef<TestPack>( pack ), a, { 9 } ) );
	EXPECT_EQ( EntryThere( "p.mtp", "a" ), std::vector<uint8_t>{ 9 } );
	EXPECT_EQ( EntryThere( "p.mtp", "b" ), ( std::vector<uint8_t>{ 2, 2 } ) );
	pack->Close();
}

// The bytes of path put in its place by another program that writes a new file and renames it.
void ReplaceFile( const std::string &path, const std::vector<uint8_t> &bytes ) {
	WriteAll( path + ".new", bytes );
	std::filesystem::rename( path + ".new", path );
}

// The read again runs Open's checks: a header another program moved onto a 0x00 inside an entry
// reads as a small clean directory to the list reader alone, and Open calls it damaged. Every
// such place is refused by the read again, and the bytes stay.
TEST_F( PackWriters, AReadAgainRefusesAFileOpenCallsDamaged ) {
	{
		VStrongRef<TestPack> pack( new TestPack );
		ASSERT_TRUE( pack->Create( dir.VPath( "p.mtp" ) ) );
		ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "a" ), Node() ), std::vector<uint8_t>( 12, 0 ) ) );
		ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "b" ), Node() ), { 2, 2 } ) );
		pack->Close();
	}
	const std::vector<uint8_t> clean = ReadAll( dir.Path( "p.mtp" ) );
	uint64_t dataAt = 0, dataSize = 0;
	{
		VStrongRef<TestPack> pack = Open( "p.mtp" );
		const Node a = pack->FindEntry( VString( "a" ), Node() );
		dataAt = a->GetDataOffset();
		dataSize = a->GetDataSize();
		pack->Close();
	}
	int damaged = 0;
	for ( uint64_t at = dataAt; at < dataAt + dataSize; ++at ) {
		if ( clean[at] != 0 )
			continue;
		std::vector<uint8_t> moved = clean;
		for ( int copy = 0; copy < 2; ++copy )
			std::memcpy( moved.data() + 5 + 8 * copy, &at, 8 );
		WriteAll( dir.Path( "probe.mtp" ), moved );
		{
			VStrongRef<TestPack> probe( new TestPack );
			if ( !probe->Open( dir.VPath( "probe.mtp" ) ) || !probe->IsDamaged() )
				continue;
			probe->Close();
		}
		++damaged;
		WriteAll( dir.Path( "p.mtp" ), clean );
		VStrongRef<TestPack> pack = Open( "p.mtp" );
		const Node a = pack->FindEntry( VString( "a" ), Node() );
		AsTestObj( a->GetObject() )->data = { 5 };
		a->MarkModified();
		ReplaceFile( dir.Path( "p.mtp" ), moved );
		ASSERT_EQ( pack->CheckFile(), VFileCheck::Changed ) << "header at " << at;
		std::vector<Node> changed;
		EXPECT_FALSE( pack->ReadAgain( { a }, changed ) ) << "header at " << at;
		EXPECT_FALSE( pack->Save() ) << "header at " << at;
		EXPECT_EQ( ReadAll( dir.Path( "p.mtp" ) ), moved ) << "header at " << at;
		pack->Close();
	}
	EXPECT_GT( damaged, 0 ) << "no place in a's data reads as a damaged pack";
}

// Entries are matched by name: a list of the file as another program left it (or as this side
// holds it) with one name twice is refused before anything is written.
TEST_F( PackWriters, AReadAgainRefusesAListWithANameTwice ) {
	{
		VStrongRef<TestPack> pack( new TestPack );
		ASSERT_TRUE( pack->Create( dir.VPath( "p.mtp" ) ) );
		ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "x" ), Node() ), { 1 } ) );
		ASSERT_TRUE( Put( pack, pack->AddEntry( VString( "y" ), Node() ), { 2 } ) );
		pack->Close();
	}
	std::vector<uint8_t> twice = ReadAll( dir.Path( "p.mtp" ) );
	uint64_t directory = 0;
	std::memcpy( &directory, twice.data() + 5, 8 );
	const std::vector<uint8_t> y = { 'y', 0 };
	const auto name = std::search( twice.begin() + std::ptrdiff_t( directory ), twice.end(), y.begin(), y.end() );
	ASSERT_NE( name, twice.end() );
	*name = 'x';
	VStrongRef<TestPack> pack = Open( "p.mtp" );
	const Node x = pack->FindEntry( VString( "x" ), Node() );
	AsTestObj( x->GetObject() )->data = { 5 };
	x->MarkModified();
	ReplaceFile( dir.Path( "p.mtp" ), twice );
	ASSERT_EQ( pack->CheckFile(), VFileCheck::Changed );
	std::vector<Node> changed;
	EXPECT_FALSE( pack->ReadAgain( { x }, changed ) );
	EXPECT_FALSE( pack->Save() );
	EXPECT_EQ( ReadAll( dir.Path( "p.mtp" ) ), twice );
	EXPECT_EQ( capture.Count( "lists two entries named x" ), 1u );
	pack->Close();
}

// A compaction killed before it renamed its new file left it beside the pack: the pack's own
// next write removes it, as a whole-file save removes its own.
TEST_F( PackWriters, APacksWriteRemovesTheFileAKilledCompactionLeft ) {
	VStrongRef<TestPack> pack( new TestPack );
	ASSERT_TRUE( pack->Create( dir.VPath( "p.mtp" ) ) );
	const Node a = pack->AddEntry( VString( "a" ), Node() );
	const std::string left = dir.Path( ".vsave-k1lledc0mpac.tmp" );
	WriteAll( left, std::vector<uint8_t>( 4096, 7 ) );
	const std::string other = dir.Path( "other.tmp" );
	WriteAll( other, { 1 } );
	ASSERT_TRUE( Put( pack, a, { 1 } ) );
	EXPECT_FALSE( std::filesystem::exists( left ) );
	EXPECT_TRUE( std::filesystem::exists( other ) ) << "a file no save of ours made stays";
	pack->Close();
}

} // namespace
