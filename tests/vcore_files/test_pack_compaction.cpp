// Compaction of data packs: a process killed at any byte of a compaction leaves a pack that
// opens with every entry's data; a completed one leaves the same entries in a smaller file.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "log_capture.h"
#include "test_pack_classes.h"

using namespace VGE;
using namespace VGE::FilesTest;

namespace {

using Node = VStrongRef<VATDataPackFile>;
using Entries = std::map<std::string, std::vector<uint8_t>>;

constexpr uint64_t kHeaderAt = 5; // right after "VL.MP"

// A memory file whose process is killed once a number of bytes has been written: the write
// that crosses the limit is cut where the limit falls, except the 16-byte header write, which
// the disk does whole, and after the kill nothing changes the file any more.
class KilledFile : public MemFile {
public:
	using MemFile::MemFile;
	bool dead = false;

	uint64_t Write( const void *data, uint64_t count ) override {
		if ( dead )
			return 0;
		if ( count > writeBudget ) {
			dead = true;
			if ( pos == kHeaderAt && count == 16 )
				writeBudget = 0;
		}
		return MemFile::Write( data, count );
	}
	uint64_t Resize( uint64_t size ) override { return dead ? bytes.size() : MemFile::Resize( size ); }
	uint64_t Written() const { return UINT64_MAX - writeBudget; }
};

// A disk file that refuses every byte beyond a budget of written bytes.
class FailingFile : public VFFile {
public:
	explicit FailingFile( uint64_t budget ) : budget( budget ) {}
	uint64_t Write( const void *data, uint64_t count ) override {
		const uint64_t n = std::min( count, budget );
		budget -= n;
		return n ? VFFile::Write( data, n ) : 0;
	}

	// clang-format off
private:
	uint64_t		  budget;
};

// Writes to the file that takes the pack file's place fail after a budget of bytes.
class FailingCompactionPack : public TestPack {
public:
	uint64_t		  budget = UINT64_MAX;
	// clang-format on
	VStrongRef<VFile> OpenCompactionFile( const VString &packFilePath ) override {
		VStrongRef<VFile> real = TestPack::OpenCompactionFile( packFilePath );
		if ( !real.IsValid() )
			return real;
		// the same new file, opened again as one that fails
		const VString temporary = real->GetPath();
		const VString replaced = dynamic_cast<VFFile &>( *real ).GetReplacedFile();
		const uint32_t flags = real->GetFlags() & ~VFileFlag::Opened;
		real->ClearFlags( VFileFlag::RemoveOnClose );
		real->Close();
		FailingFile *failing = new FailingFile( budget );
		VStrongRef<VFile> file( failing );
		if ( !failing->Open( temporary, flags ) )
			file.Release();
		else
			failing->SetReplacedFile( replaced );
		return file;
	}
};

std::vector<uint8_t> Fill( size_t n, uint8_t seed ) {
	std::vector<uint8_t> out( n );
	for ( size_t i = 0; i < n; ++i )
		out[i] = uint8_t( seed + i * 7 );
	return out;
}

// Packs with gaps, built on a created pack: rewritten entries, nested ones, one removed, one
// never written, and a long directory history.
void GappyEntries( const VStrongRef<TestPack> &pack ) {
	Node a = pack->AddEntry( VString( "a" ), Node() );
	Node b = pack->AddEntry( VString( "b" ), Node() );
	Node c = pack->AddEntry( VString( "c" ), b );
	Node gone = pack->AddEntry( VString( "gone" ), Node() );
	Put( pack, a, Fill( 120, 1 ) );
	Put( pack, b, Fill( 40, 2 ) );
	Put( pack, gone, Fill( 60, 3 ) );
	Put( pack, c, Fill( 90, 4 ) );
	Put( pack, a, Fill( 70, 5 ) ); // leaves the first write as a gap
	pack->RemoveEntry( gone );
	pack->AddEntry( VString( "empty" ), b );
	Put( pack, pack->AddEntry( VString( "d" ), Node() ), Fill( 30, 6 ) );
}

// Compacted once, then one entry rewritten and one added without data: the entries before the
// rewritten one are already in place, and the directory grew.
void MostlyCompact( const VStrongRef<TestPack> &pack ) {
	GappyEntries( pack );
	pack->Compact();
	Put( pack, pack->FindEntry( VString( "b" ), Node() ), Fill( 55, 7 ) );
	pack->AddEntry( VString( "later" ), Node() );
}

// Entries longer than one copy piece.
void LargeEntries( const VStrongRef<TestPack> &pack ) {
	Node big = pack->AddEntry( VString( "big" ), Node() );
	Node small = pack->AddEntry( VString( "small" ), big );
	Put( pack, big, Fill( 100000, 8 ) );
	Put( pack, small, Fill( 10, 9 ) );
	Put( pack, big, Fill( 140000, 10 ) );
	Put( pack, pack->AddEntry( VString( "tail" ), Node() ), Fill( 70000, 11 ) );
}

class PackCompaction : public CoreLogFixture {
protected:
	static VStrongRef<TestPack> NewPack() { return VStrongRef<TestPack>( new TestPack ); }

	// The bytes of a memory pack built by fill.
	static std::vector<uint8_t> Build( const std::function<void( const VStrongRef<TestPack> & )> &fill ) {
		MemFile *m;
		VStrongRef<VFile> f = Mem( m );
		VStrongRef<TestPack> pack = NewPack();
		EXPECT_TRUE( pack->CreateOn( f, VString( "mem" ) ) );
		fill( pack );
		pack->Close();
		return m->bytes;
	}

	// What a pack in these bytes holds; empty with a failure when it does not open.
	static Entries Open( const std::vector<uint8_t> &bytes ) {
		MemFile *m;
		VStrongRef<VFile> f = Mem( m, bytes );
		VStrongRef<TestPack> pack = NewPack();
		if ( !VATDataPackSeam::OpenOn( *pack, f, VString( "check" ) ) ) {
			ADD_FAILURE() << "the pack does not open";
			return {};
		}
		Entries out = Contents( pack );
		pack->Close();
		return out;
	}

	// Compacts a memory pack in these bytes, killed after a budget of written bytes; compact
	// runs the compaction on the open pack (Compact unless told otherwise).
	using Compaction = std::function<void( const VStrongRef<TestPack> & )>;
	static KilledFile *Compact(
		VStrongRef<VFile> &keep, const std::vector<uint8_t> &bytes, uint64_t budget,
		const Compaction &compact = []( const VStrongRef<TestPack> &p ) { p->Compact(); } ) {
		KilledFile *file = new KilledFile( bytes );
		keep.Reset( file );
		file->writeBudget = budget;
		VStrongRef<TestPack> pack = NewPack();
		if ( VATDataPackSeam::OpenOn( *pack, keep, VString( "mem" ) ) )
			compact( pack );
		pack->Close();
		return file;
	}

	VStrongRef<TestPack> CreateOnDisk( const std::string &name, const VStrongRef<TestPack> &pack = NewPack() ) {
		EXPECT_TRUE( pack->Create( dir.VPath( name ) ) );
		GappyEntries( pack );
		return pack;
	}
};

ino_t Inode( const std::string &path ) {
	struct stat st {};
	return lstat( path.c_str(), &st ) == 0 ? st.st_ino : 0;
}

} // namespace

// A pack in a memory file is compacted through the file itself. Killed after any number of
// written bytes, it opens with every entry's data; compacting it again then gives the same
// file as an uninterrupted compaction.
TEST_F( PackCompaction, KilledAtAnyByteThroughTheFileLeavesEveryEntry ) {
	struct Case {
		const char *name;
		std::function<void( const VStrongRef<TestPack> & )> fill;
		uint64_t step; // budgets tried: every step-th byte count, and every one of the last 64
	};
	const Case cases[] = {
		{ "gaps everywhere", GappyEntries, 1 },
		{ "already compact up to one rewritten entry", MostlyCompact, 1 },
		{ "entries longer than a copy piece", LargeEntries, 4093 },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const std::vector<uint8_t> original = Build( c.fill );
		const Entries expected = Open( original );
		ASSERT_GE( expected.size(), 3u );

		VStrongRef<VFile> keep;
		KilledFile *whole = Compact( keep, original, UINT64_MAX );
		const std::vector<uint8_t> compacted = whole->bytes;
		const uint64_t total = whole->Written();
		EXPECT_LT( compacted.size(), original.size() );
		EXPECT_EQ( Open( compacted ), expected );

		bool sawStaged = false;
		for ( uint64_t budget = 0; budget < total; budget += ( total - budget <= 64 ? 1 : c.step ) ) {
			KilledFile *killed = Compact( keep, original, budget );
			ASSERT_TRUE( killed->dead ) << "budget " << budget;
			ASSERT_EQ( Open( killed->bytes ), expected ) << "budget " << budget;
			sawStaged = sawStaged || killed->bytes.size() > original.size() + compacted.size() / 2;
			if ( budget % 97 == 0 || total - budget <= 64 ) {
				VStrongRef<VFile> again;
				KilledFile *retried = Compact( again, killed->bytes, UINT64_MAX );
				ASSERT_EQ( retried->bytes, compacted ) << "budget " << budget;
			}
		}
		EXPECT_TRUE( sawStaged ); // some kills fell between the staged copies and the final places
	}
}

// Random packs (entries added under random parents, rewritten, removed, compacted on the way)
// compacted with entries added just before that were never written, which makes the directory
// longer than the one in the file, and killed at random bytes: the entries with data survive.
TEST_F( PackCompaction, RandomPacksKilledAtRandomBytes ) {
	std::mt19937 rng( 20261213 );
	auto below = [&rng]( size_t n ) { return size_t( rng() % n ); };
	auto withData = []( Entries entries ) {
		std::erase_if( entries, []( const auto &entry ) { return entry.second.empty(); } );
		return entries;
	};
	for ( int trial = 0; trial < 120; ++trial ) {
		SCOPED_TRACE( "trial " + std::to_string( trial ) );
		const std::vector<uint8_t> original = Build( [&]( const VStrongRef<TestPack> &pack ) {
			std::vector<Node> nodes;
			for ( size_t op = 0, ops = 2 + below( 14 ); op < ops; ++op ) {
				const size_t kind = nodes.empty() ? 0 : below( 6 );
				if ( kind <= 1 ) {
					const Node parent = nodes.empty() || below( 2 ) ? Node() : nodes[below( nodes.size() )];
					nodes.push_back( pack->AddEntry( VString( ( "e" + std::to_string( op ) ).c_str() ), parent ) );
					Put( pack, nodes.back(), Fill( below( 8 ) ? 1 + below( 900 ) : 70000 + below( 9000 ), uint8_t( op ) ) );
				} else if ( kind == 2 ) {
					Put( pack, nodes[below( nodes.size() )], Fill( 1 + below( 900 ), uint8_t( op + 100 ) ) );
				} else if ( kind == 3 ) {
					pack->RemoveEntry( nodes[below( nodes.size() )] );
				} else if ( kind == 4 ) {
					pack->AddEntry( VString( "unwritten" ), nodes[below( nodes.size() )] );
				} else {
					pack->Compact();
				}
			}
		} );
		const Entries expected = withData( Open( original ) );
		const size_t added = below( 4 );
		const bool dataOnly = below( 2 );
		const Compaction compact = [added, dataOnly]( const VStrongRef<TestPack> &pack ) {
			for ( size_t i = 0; i < added; ++i )
				pack->AddEntry( VString( ( "late" + std::to_string( i ) ).c_str() ), Node() );
			dataOnly ? VATDataPackSeam::CompactData( *pack ) : pack->Compact();
		};

		VStrongRef<VFile> keep;
		KilledFile *whole = Compact( keep, original, UINT64_MAX, compact );
		const uint64_t total = whole->Written();
		ASSERT_EQ( withData( Open( whole->bytes ) ), expected );
		for ( int kill = 0; kill < 6; ++kill ) {
			const uint64_t budget = below( total );
			KilledFile *killed = Compact( keep, original, budget, compact );
			ASSERT_EQ( withData( Open( killed->bytes ) ), expected ) << "budget " << budget;
		}
	}
}

// A pack in a disk file is compacted into a new file renamed over it, with the old file's
// mode: the entries, the nodes and the objects that users hold carry on with the new file.
TEST_F( PackCompaction, DiskPackIsReplacedByTheCompactedFile ) {
	VStrongRef<TestPack> pack = CreateOnDisk( "p.vmp" );
	pack->Close();
	ASSERT_EQ( chmod( dir.Path( "p.vmp" ).c_str(), 0640 ), 0 );
	ASSERT_TRUE( pack->Open( dir.VPath( "p.vmp" ) ) );
	const Entries expected = Contents( pack );
	Node a = pack->FindEntry( VString( "a" ), Node() );
	Node c = pack->FindEntry( VString( "c" ), pack->FindEntry( VString( "b" ), Node() ) );
	VStrongRef<VATDataPackVFile> held = a->GetObject();
	ASSERT_TRUE( held.IsValid() );
	const uint64_t before = ReadAll( dir.Path( "p.vmp" ) ).size();
	const ino_t inode = Inode( dir.Path( "p.vmp" ) );

	ASSERT_TRUE( pack->Compact() );
	EXPECT_NE( Inode( dir.Path( "p.vmp" ) ), inode );
	EXPECT_FALSE( Exists( dir.Path( "p.vmp.tmp" ) ) );
	EXPECT_EQ( std::filesystem::status( dir.Path( "p.vmp" ) ).permissions(), std::filesystem::perms( 0640 ) ); // the mode kept
	const std::vector<uint8_t> bytes = ReadAll( dir.Path( "p.vmp" ) );
	EXPECT_LT( bytes.size(), before );
	EXPECT_EQ( Utf8( pack->GetPath() ), dir.Path( "p.vmp" ) );
	EXPECT_EQ( Utf8( pack->GetFile()->GetPath() ), dir.Path( "p.vmp" ) );
	EXPECT_EQ( Contents( pack ), expected );
	EXPECT_EQ( Get( c ), Fill( 90, 4 ) );
	EXPECT_EQ( a->GetObject().GetCounts(), held.GetCounts() );

	// Writes after the compaction go to the new file.
	AsTestObj( held )->data = { 4, 5, 6 };
	EXPECT_TRUE( held->SaveToPack() );
	pack->Close();
	VStrongRef<TestPack> back = NewPack();
	ASSERT_TRUE( back->Open( dir.VPath( "p.vmp" ) ) );
	Entries after = expected;
	after["a"] = { 4, 5, 6 };
	EXPECT_EQ( Contents( back ), after );
	back->Close();
}

// Writes to the new file failing at any byte, or its rename failing, leave the pack file exactly
// as it was, no temporary file, and a pack that goes on working; with enough bytes the
// compaction completes.
TEST_F( PackCompaction, DiskCompactionFailingAtAnyByteLeavesThePackFile ) {
	VStrongRef<FailingCompactionPack> failing( new FailingCompactionPack );
	VStrongRef<TestPack> pack = CreateOnDisk( "f.vmp", VStrongRef<TestPack>( failing ) );
	ASSERT_TRUE( pack->Save() );
	const Entries expected = Contents( pack );
	const std::vector<uint8_t> original = ReadAll( dir.Path( "f.vmp" ) );

	// A rename that fails (a folder has taken the pack file's name) leaves the pack on its file.
	std::filesystem::rename( dir.Path( "f.vmp" ), dir.Path( "moved.vmp" ) );
	std::filesystem::create_directories( dir.Path( "f.vmp/inside" ) );
	EXPECT_FALSE( VATDataPackSeam::CompactData( *pack ) );
	EXPECT_FALSE( Exists( dir.Path( "f.vmp.tmp" ) ) );
	EXPECT_EQ( ReadAll( dir.Path( "moved.vmp" ) ), original );
	EXPECT_EQ( Contents( pack ), expected );
	std::filesystem::remove_all( dir.Path( "f.vmp" ) );
	std::filesystem::rename( dir.Path( "moved.vmp" ), dir.Path( "f.vmp" ) );
	// Moved away and back, the file holds what it held: the pack may write it.
	EXPECT_EQ( pack->CheckFile(), VFileCheck::AsLeft );
	pack->Close();
	ASSERT_TRUE( pack->Open( dir.VPath( "f.vmp" ) ) );
	EXPECT_EQ( Contents( pack ), expected );

	for ( uint64_t budget = 0;; ++budget ) {
		failing->budget = budget;
		if ( VATDataPackSeam::CompactData( *pack ) )
			break;
		ASSERT_EQ( ReadAll( dir.Path( "f.vmp" ) ), original ) << "budget " << budget;
		ASSERT_FALSE( Exists( dir.Path( "f.vmp.tmp" ) ) ) << "budget " << budget;
		ASSERT_LT( budget, original.size() ) << "never completes";
	}
	EXPECT_LT( ReadAll( dir.Path( "f.vmp" ) ).size(), original.size() );
	EXPECT_FALSE( Exists( dir.Path( "f.vmp.tmp" ) ) );
	EXPECT_EQ( Contents( pack ), expected );
	pack->Close();
	VStrongRef<TestPack> back = NewPack();
	ASSERT_TRUE( back->Open( dir.VPath( "f.vmp" ) ) );
	EXPECT_EQ( Contents( back ), expected );
	back->Close();
}

// What lies beside the pack never stops a compaction, nor is it written: a temporary file an
// older program left, or a folder at that name, stays as it was. A pack reached through a link (from another folder, or a chain
// of them) is replaced as a saved file is: the file the link leads to, and the links stay.
TEST_F( PackCompaction, LeftoversAndLinksBesideThePack ) {
	struct Case {
		const char *name;
		std::function<void( const std::string &pack )> prepare;
		const char *openAs;
		bool replaced;	 // the pack file was replaced rather than written in place
		bool besideLeft; // what stood at "p.vmp.tmp" is there still
	};
	const Case cases[] = {
		{ "half a temporary file from a killed compaction",
			[]( const std::string &p ) { WriteAll( p + ".tmp", std::vector<uint8_t>( 100, 0xEE ) ); }, "p.vmp", true, true },
		{ "a folder where an older program's temporary file would go", []( const std::string &p ) { mkdir( ( p + ".tmp" ).c_str(), 0755 ); },
			"p.vmp", true, true },
		{ "a pack opened through a link", []( const std::string &p ) { ASSERT_EQ( symlink( p.c_str(), ( p + ".link" ).c_str() ), 0 ); },
			"p.vmp.link", true, false },
		{ "a pack opened through a chain of relative links from another folder",
			[this]( const std::string & ) {
				std::filesystem::create_directories( dir.Path( "sub" ) );
				ASSERT_EQ( symlink( "hop.link", dir.Path( "sub/p.vmp.link" ).c_str() ), 0 );
				ASSERT_EQ( symlink( "../p.vmp", dir.Path( "sub/hop.link" ).c_str() ), 0 );
			},
			"sub/p.vmp.link", true, false },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const std::string path = dir.Path( "p.vmp" );
		std::filesystem::remove_all( path + ".tmp" );
		std::filesystem::remove( path + ".link" );
		std::filesystem::remove_all( dir.Path( "sub" ) );
		VStrongRef<TestPack> made = CreateOnDisk( "p.vmp" );
		const Entries expected = Contents( made );
		made->Close();
		c.prepare( path );
		const uint64_t before = ReadAll( path ).size();
		const ino_t inode = Inode( path );

		VStrongRef<TestPack> pack = NewPack();
		ASSERT_TRUE( pack->Open( dir.VPath( c.openAs ) ) );
		ASSERT_TRUE( pack->Compact() );
		EXPECT_EQ( Contents( pack ), expected );
		pack->Close();
		EXPECT_LT( ReadAll( path ).size(), before );
		EXPECT_EQ( Inode( path ) != inode, c.replaced );
		EXPECT_EQ( Exists( path + ".tmp" ), c.besideLeft );
		if ( c.besideLeft && !std::filesystem::is_directory( path + ".tmp" ) ) {
			EXPECT_EQ( ReadAll( path + ".tmp" ), std::vector<uint8_t>( 100, 0xEE ) );
		}
		EXPECT_EQ( Inode( dir.Path( c.openAs ) ) != 0 && Inode( dir.Path( c.openAs ) ) != Inode( path ),
			std::string( c.openAs ) != "p.vmp" ); // a link stays a link
		VStrongRef<TestPack> back = NewPack();
		ASSERT_TRUE( back->Open( dir.VPath( "p.vmp" ) ) );
		EXPECT_EQ( Contents( back ), expected );
		back->Close();
	}
}
