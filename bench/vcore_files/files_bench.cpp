// Data-block write+read of 100 MiB in 4 KiB chunks against plain fwrite/fread of the same bytes
// (the ratio is reported per run), a sequence of 10,000 to 320,000 empty chunks of distinct ids
// (a damaged file's) read with the check for an id met twice against the same heads read bare
// (time per chunk, which stays flat when the check is linear), pack entry writes and compaction
// (time per entry), pack commits into a file with a long tail (time per commit, rise of the
// resident peak), the open and a commit of packs of 1,250 to 20,000 entries (time per entry: the
// checks of the directory grow with it, no faster), the check of a long tail against reading a
// directory as long and against the previous check of that tail (ratios after the table), and
// the matrix product and point transform (time per call).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/ratio_reporter.h"
#include "files_test_util.h"
#include "test_pack_classes.h"
#include "vcore/files/vdatablock.h"
#include "vcore/maths/vmathmatrix.h"

using namespace VGE;
using namespace VGE::FilesTest;

namespace {

constexpr uint64_t kTotal = 100ull << 20;
constexpr uint64_t kChunk = 4096;

double Seconds( std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b ) {
	return std::chrono::duration<double>( b - a ).count();
}

// The same payload bytes through stdio, in the same 4 KiB pieces.
double PlainWriteRead( const std::string &path, std::vector<uint8_t> &buf ) {
	auto t0 = std::chrono::steady_clock::now();
	FILE *f = fopen( path.c_str(), "wb+" );
	for ( uint64_t done = 0; done < kTotal; done += kChunk )
		fwrite( buf.data(), 1, kChunk, f );
	fflush( f );
	fseeko( f, 0, SEEK_SET );
	uint64_t sum = 0;
	for ( uint64_t done = 0; done < kTotal; done += kChunk )
		sum += fread( buf.data(), 1, kChunk, f );
	fclose( f );
	benchmark::DoNotOptimize( sum );
	return Seconds( t0, std::chrono::steady_clock::now() );
}

double BlockWriteRead( const std::string &path, std::vector<uint8_t> &buf ) {
	auto t0 = std::chrono::steady_clock::now();
	VStrongRef<VFile> file =
		OpenFile( VString( path.c_str() ), VFileFlag::Read | VFileFlag::Write | VFileFlag::Create | VFileFlag::Truncate );
	{
		VDataBlock w( file );
		for ( uint64_t done = 0; done < kTotal; done += kChunk ) {
			w.BeginChunk( 7 );
			w.WriteRaw( buf.data(), kChunk );
			w.EndChunk();
		}
		w.BeginChunk( 0 );
		w.EndChunk();
	}
	file->Seek( 0, VFile::SeekStart );
	uint64_t sum = 0;
	VDataBlock r( file );
	r.ReadChunks( [&]( uint64_t, VDataBlock &b ) {
		b.ReadRaw( buf.data(), b.GetChunkSize() );
		sum += b.GetChunkSize();
		return true;
	} );
	benchmark::DoNotOptimize( sum );
	file->Close();
	return Seconds( t0, std::chrono::steady_clock::now() );
}

void BM_DataBlockVsPlain100MiB( benchmark::State &state ) {
	TempDir dir;
	std::vector<uint8_t> buf( kChunk, 0x5A );
	double plain = 0, block = 0;
	for ( auto _ : state ) {
		plain += PlainWriteRead( dir.Path( "plain" ), buf );
		const double b = BlockWriteRead( dir.Path( "block" ), buf );
		block += b;
		state.SetIterationTime( b );
	}
	state.counters["plain_MiB/s"] = 2.0 * 100 * state.iterations() / plain;
	state.counters["block_MiB/s"] = 2.0 * 100 * state.iterations() / block;
	state.counters["ratio"] = plain / block; // block speed as a share of the plain speed
}
BENCHMARK( BM_DataBlockVsPlain100MiB )->UseManualTime()->Unit( benchmark::kMillisecond )->Iterations( 3 );

// Writes the entries of a pack, then compacts it. A pack in a disk file holds the entries
// already (made in memory beforehand, untimed): all are loaded and edited, and one whole-pack
// save writes them (as the editor's Save All does: all the data, one directory, a sync before
// and after the header); they are let go, and the pack is compacted into a new file renamed
// over it, either at once or after it was closed and opened again. A pack in a memory file is
// made entry by entry (each write appends its data and a whole new directory) and compacted
// through the file itself; the superseded directories make that file grow with the square of
// the entry count, so it holds fewer entries. The superseded data, written moments before, is
// still being handed to the disk: its release is part of the compaction's time (ext4 writes
// out a file that was cut to 0 bytes when it is closed; the replaced file of a pack opened
// again has had that writing started already).
enum class PackHome {
	Disk,
	DiskReopened,
	Memory
};

// A pack of entries written one by one into a memory file.
MemFile *MemoryPack( const VStrongRef<TestPack> &pack, int entries ) {
	MemFile *memory;
	VStrongRef<VFile> memoryFile = Mem( memory );
	if ( !pack->CreateOn( memoryFile, VString( "bench" ) ) )
		return nullptr;
	for ( int i = 0; i < entries; ++i ) {
		VStrongRef<VATDataPackFile> node =
			pack->AddEntry( VString( ( "entry" + std::to_string( i ) ).c_str() ), VStrongRef<VATDataPackFile>() );
		VStrongRef<VATDataPackVFile> obj = node->CreateObject();
		AsTestObj( obj )->data.assign( 200, uint8_t( i ) );
		pack->WriteEntryData( node, obj );
	}
	return memory; // held by the pack
}

void PackWriteThenCompact( benchmark::State &state, PackHome home, int entries ) {
	TempDir dir;
	std::vector<uint8_t> made;
	if ( home != PackHome::Memory ) {
		VStrongRef<TestPack> maker( new TestPack );
		MemFile *memory = MemoryPack( maker, entries );
		if ( !memory || !maker->Compact() ) {
			state.SkipWithError( "pack not made" );
			return;
		}
		made = memory->bytes;
		maker->Close();
	}
	double writeSeconds = 0, compactSeconds = 0;
	for ( auto _ : state ) {
		VStrongRef<TestPack> pack( new TestPack );
		std::vector<VStrongRef<VATDataPackVFile>> edited;
		if ( home != PackHome::Memory ) {
			WriteAll( dir.Path( "bench.vmp" ), made );
			if ( !pack->Open( dir.VPath( "bench.vmp" ) ) ) {
				state.SkipWithError( "pack not opened" );
				return;
			}
			for ( const auto &node : pack->GetChildren() ) {
				edited.push_back( node->GetObject() );
				AsTestObj( edited.back() )->data.assign( 200, uint8_t( edited.size() + 1 ) );
			}
		}
		auto t0 = std::chrono::steady_clock::now();
		if ( home == PackHome::Memory ? !MemoryPack( pack, entries ) : !pack->Save() ) {
			state.SkipWithError( "entries not written" );
			return;
		}
		edited.clear();
		auto t1 = std::chrono::steady_clock::now();
		if ( home == PackHome::DiskReopened ) {
			pack->Close();
			if ( !pack->Open( dir.VPath( "bench.vmp" ) ) )
				state.SkipWithError( "pack not opened again" );
			t1 = std::chrono::steady_clock::now();
		}
		if ( !pack->Compact() )
			state.SkipWithError( "compaction failed" );
		auto t2 = std::chrono::steady_clock::now();
		pack->Close();
		writeSeconds += Seconds( t0, t1 );
		compactSeconds += Seconds( t1, t2 );
		state.SetIterationTime( Seconds( t0, t2 ) );
	}
	const double n = double( entries ) * state.iterations();
	if ( home != PackHome::DiskReopened )
		state.counters["write_us/entry"] = 1e6 * writeSeconds / n;
	state.counters["compact_us/entry"] = 1e6 * compactSeconds / n;
}

// Empty chunks of distinct ids and the end chunk: each head is looked up among all before it.
std::vector<uint8_t> DistinctIdChunks( uint64_t count ) {
	std::vector<uint8_t> bytes;
	bytes.reserve( ( count + 1 ) * 16 );
	for ( uint64_t id = 1; id <= count; ++id ) {
		PutU64( bytes, id );
		PutU64( bytes, 0 );
	}
	PutU64( bytes, 0 );
	PutU64( bytes, 0 );
	return bytes;
}

// Reads a sequence of range(0) chunks with read (the file; the chunks read) once an iteration; the
// time a chunk is the figure to compare across sizes.
template <typename Read>
void ReadChunkSequence( benchmark::State &state, Read read ) {
	const uint64_t count = uint64_t( state.range( 0 ) );
	MemFile *memory = nullptr;
	const VStrongRef<VFile> file = Mem( memory, DistinctIdChunks( count ) );
	for ( auto _ : state ) {
		file->Seek( 0, VFile::SeekStart );
		if ( read( file ) != count )
			state.SkipWithError( "the sequence did not read whole" );
	}
	state.counters["s/chunk"] =
		benchmark::Counter( double( count ), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert );
}

void BM_ChunkSequenceOfDistinctIds( benchmark::State &state ) {
	ReadChunkSequence( state, []( const VStrongRef<VFile> &file ) {
		VDataBlock block( file );
		uint64_t read = 0;
		block.ReadChunks( [&]( uint64_t, VDataBlock & ) { return ++read != 0; } );
		benchmark::DoNotOptimize( read );
		return block.IsOk() ? read : 0;
	} );
}
BENCHMARK( BM_ChunkSequenceOfDistinctIds )->RangeMultiplier( 2 )->Range( 10000, 320000 )->Unit( benchmark::kMillisecond );

// The baseline: the same heads through the same file, with the size checks a reader makes and
// no look-up of ids.
void BM_ChunkHeadsBare( benchmark::State &state ) {
	ReadChunkSequence( state, []( const VStrongRef<VFile> &file ) {
		const uint64_t size = file->GetSize();
		uint64_t read = 0, head[2] = { 1, 0 };
		while ( head[0] != 0 && file->Read( head, sizeof( head ) ) == sizeof( head ) && head[1] <= size - file->Tell() )
			read += head[0] != 0 ? 1 : 0;
		benchmark::DoNotOptimize( read );
		return read;
	} );
}
BENCHMARK( BM_ChunkHeadsBare )->RangeMultiplier( 2 )->Range( 10000, 320000 )->Unit( benchmark::kMillisecond );

void BM_PackWrite10000EntriesThenCompact( benchmark::State &state ) {
	PackWriteThenCompact( state, PackHome::Disk, 10000 );
}
BENCHMARK( BM_PackWrite10000EntriesThenCompact )->UseManualTime()->Unit( benchmark::kMillisecond )->Iterations( 1 );

void BM_PackWrite10000EntriesReopenThenCompact( benchmark::State &state ) {
	PackWriteThenCompact( state, PackHome::DiskReopened, 10000 );
}
BENCHMARK( BM_PackWrite10000EntriesReopenThenCompact )->UseManualTime()->Unit( benchmark::kMillisecond )->Iterations( 1 );

void BM_MemoryPackWrite2000EntriesThenCompact( benchmark::State &state ) {
	PackWriteThenCompact( state, PackHome::Memory, 2000 );
}
BENCHMARK( BM_MemoryPackWrite2000EntriesThenCompact )->UseManualTime()->Unit( benchmark::kMillisecond )->Iterations( 1 );

// One entry saved at a time into a disk pack of 200 entries, as the editor's Save writes the
// shown material: each save is committed on its own.
void BM_PackSaveOneEntryAtATime( benchmark::State &state ) {
	TempDir dir;
	VStrongRef<TestPack> pack( new TestPack );
	if ( !pack->Create( dir.VPath( "one.vmp" ) ) ) {
		state.SkipWithError( "pack not created" );
		return;
	}
	std::vector<VStrongRef<VATDataPackVFile>> objects;
	for ( int i = 0; i < 200; ++i )
		objects.push_back(
			pack->CreateEntryObject( VString( ( "entry" + std::to_string( i ) ).c_str() ), VStrongRef<VATDataPackVFile>() ) );
	size_t next = 0;
	for ( auto _ : state ) {
		AsTestObj( objects[next] )->data.assign( 200, uint8_t( next ) );
		if ( !objects[next]->SaveToPack() )
			state.SkipWithError( "save failed" );
		next = ( next + 1 ) % objects.size();
	}
	pack->Close();
}
BENCHMARK( BM_PackSaveOneEntryAtATime )->Unit( benchmark::kMicrosecond );

// A size of this process from its status ("VmHWM", "VmRSS"), in bytes.
uint64_t ResidentBytes( const char *field ) {
	FILE *status = fopen( "/proc/self/status", "r" );
	if ( !status )
		return 0;
	char line[256];
	const std::string format = std::string( field ) + ": %llu kB";
	unsigned long long kib = 0;
	while ( fgets( line, sizeof( line ), status ) )
		if ( sscanf( line, format.c_str(), &kib ) == 1 )
			break;
	fclose( status );
	return uint64_t( kib ) * 1024;
}

// The high-water mark set back to what the process holds now.
void ResetPeakResident() {
	if ( FILE *refs = fopen( "/proc/self/clear_refs", "w" ) ) {
		fputs( "5", refs );
		fclose( refs );
	}
}

// Commits of the editor's kinds into a disk pack of 200 entries whose file goes on for
// state.range(0) MiB of sparse tail past its directory (what a killed write or another tool may
// leave): a rename (a directory and the header) and one entry's save (its data too). Reported
// per commit, with how far the process's resident peak rose over them all.
void BM_PackCommitsPastATail( benchmark::State &state ) {
	TempDir dir;
	VStrongRef<TestPack> pack( new TestPack );
	if ( !pack->Create( dir.VPath( "tail.vmp" ) ) ) {
		state.SkipWithError( "pack not created" );
		return;
	}
	for ( int i = 0; i < 200; ++i )
		pack->CreateEntryObject( VString( ( "entry" + std::to_string( i ) ).c_str() ), VStrongRef<VATDataPackVFile>() );
	pack->Close();
	const std::string path = dir.Path( "tail.vmp" );
	FILE *grow = fopen( path.c_str(), "r+b" );
	if ( !grow || fseeko( grow, 0, SEEK_END ) != 0 ||
		 ftruncate( fileno( grow ), ftello( grow ) + ( off_t( state.range( 0 ) ) << 20 ) ) != 0 ) {
		if ( grow )
			fclose( grow );
		state.SkipWithError( "tail not made" );
		return;
	}
	fclose( grow );
	if ( !pack->Open( dir.VPath( "tail.vmp" ) ) ) {
		state.SkipWithError( "pack not opened" );
		return;
	}
	const VStrongRef<VATDataPackFile> node = pack->FindEntry( VString( "entry7" ), VStrongRef<VATDataPackFile>() );
	const VStrongRef<VATDataPackVFile> object = node->GetObject();
	ResetPeakResident();
	const uint64_t residentBefore = ResidentBytes( "VmRSS" );
	double renameSeconds = 0, saveSeconds = 0;
	int64_t commits = 0;
	for ( auto _ : state ) {
		const auto t0 = std::chrono::steady_clock::now();
		pack->RenameEntry( node, VString( commits % 2 ? "entry7" : "renamed" ) );
		const auto t1 = std::chrono::steady_clock::now();
		AsTestObj( object )->data.assign( 200, uint8_t( commits ) );
		if ( !pack->WriteEntryData( node, object ) )
			state.SkipWithError( "save failed" );
		const auto t2 = std::chrono::steady_clock::now();
		renameSeconds += Seconds( t0, t1 );
		saveSeconds += Seconds( t1, t2 );
		state.SetIterationTime( Seconds( t0, t2 ) );
		++commits;
	}
	pack->Close();
	state.counters["rename_us/commit"] = 1e6 * renameSeconds / double( commits );
	state.counters["save_us/commit"] = 1e6 * saveSeconds / double( commits );
	state.counters["peak_rise_MiB"] = double( ResidentBytes( "VmHWM" ) - residentBefore ) / double( 1 << 20 );
}
BENCHMARK( BM_PackCommitsPastATail )->Arg( 0 )->Arg( 64 )->Arg( 256 )->UseManualTime()->Unit( benchmark::kMicrosecond )->Iterations( 20 );

// A pack image: entries of `name` units each holding 7 bytes, then their directory (records of
// 22 + 2 * name bytes), then `tail` bytes of what a killed write of records listing the first
// entry leaves: 24-byte records cut short, with no end marker.
std::vector<uint8_t> PackImage( int entries, size_t name, uint64_t tail ) {
	std::vector<uint8_t> bytes = { 'V', 'L', '.', 'M', 'P' }, records;
	bytes.resize( 21 );
	const auto put = []( std::vector<uint8_t> &out, const void *data, size_t size ) {
		out.insert( out.end(), static_cast<const uint8_t *>( data ), static_cast<const uint8_t *>( data ) + size );
	};
	for ( int i = 0; i < entries; ++i ) {
		std::string text = std::to_string( i );
		text.resize( name, 'x' );
		const uint64_t range[2] = { bytes.size(), 7 };
		const uint32_t length = uint32_t( name );
		bytes.insert( bytes.end(), { 3, 0, 0, 0, uint8_t( i ), 1, 2 } );
		records.push_back( 1 );
		put( records, range, 16 );
		put( records, &length, 4 );
		for ( const char unit : text )
			records.insert( records.end(), { uint8_t( unit ), 0 } );
		records.push_back( 0 );
	}
	records.push_back( 0 );
	const uint64_t directory = bytes.size();
	std::memcpy( bytes.data() + 5, &directory, 8 );
	std::memcpy( bytes.data() + 13, &directory, 8 );
	bytes.insert( bytes.end(), records.begin(), records.end() );
	const uint64_t first[2] = { 21, 7 };
	const uint32_t one = 1;
	for ( uint64_t written = 0; written < tail; written += 24 ) {
		std::vector<uint8_t> record = { 1 };
		put( record, first, 16 );
		put( record, &one, 4 );
		record.insert( record.end(), { 'a', 0, 0 } );
		bytes.insert( bytes.end(), record.begin(), record.begin() + std::min<uint64_t>( 24, tail - written ) );
	}
	return bytes;
}

// Opens of a pack file held in memory (only the open is timed); the seconds they took.
double OpenPackImage( benchmark::State &state, const std::vector<uint8_t> &image, size_t entries ) {
	double total = 0;
	for ( auto _ : state ) {
		MemFile *memory = new MemFile( image );
		VStrongRef<VFile> file( memory );
		VStrongRef<TestPack> pack( new TestPack );
		const auto t0 = std::chrono::steady_clock::now();
		const bool opened = VATDataPackSeam::OpenOn( *pack, file, VString( "bench" ) );
		const double seconds = Seconds( t0, std::chrono::steady_clock::now() );
		state.SetIterationTime( seconds );
		total += seconds;
		if ( !opened || pack->IsDamaged() || pack->GetChildren().size() != entries )
			state.SkipWithError( "the pack did not open whole" );
		pack->Close();
	}
	return total;
}

// A pack of state.range(0) entries with names of 40 units (102-byte records), opened whole.
void BM_PackOpen( benchmark::State &state ) {
	const int entries = int( state.range( 0 ) );
	const double seconds = OpenPackImage( state, PackImage( entries, 40, 0 ), size_t( entries ) );
	state.counters["us/entry"] = 1e6 * seconds / ( double( entries ) * double( state.iterations() ) );
}
BENCHMARK( BM_PackOpen )->Arg( 1250 )->Arg( 5000 )->Arg( 20000 )->UseManualTime()->Unit( benchmark::kMillisecond );

// A rename in a pack of state.range(0) entries on the disk: its directory and header, synced.
void BM_PackCommit( benchmark::State &state ) {
	TempDir dir;
	const int entries = int( state.range( 0 ) );
	WriteAll( dir.Path( "commit.vmp" ), PackImage( entries, 40, 0 ) );
	VStrongRef<TestPack> pack( new TestPack );
	if ( !pack->Open( dir.VPath( "commit.vmp" ) ) ) {
		state.SkipWithError( "pack not opened" );
		return;
	}
	const VStrongRef<VATDataPackFile> node = pack->GetFirstChild();
	int64_t commits = 0;
	double total = 0;
	for ( auto _ : state ) {
		const auto t0 = std::chrono::steady_clock::now();
		if ( pack->RenameEntry( node, VString( commits % 2 ? "first" : "renamed" ) ).IsEmpty() )
			state.SkipWithError( "rename failed" );
		total += Seconds( t0, std::chrono::steady_clock::now() );
		++commits;
	}
	pack->Close();
	state.counters["us/entry"] = 1e6 * total / ( double( entries ) * double( commits ) );
}
BENCHMARK( BM_PackCommit )->Arg( 1250 )->Arg( 5000 )->Arg( 20000 )->Unit( benchmark::kMillisecond );

// What the lock between writers costs a commit: renames in a disk pack of 200 entries, each
// synced, taken in turn with the lock and without it, in one run.
void BM_PackCommitWithTheLockAndWithout( benchmark::State &state ) {
	TempDir dir;
	WriteAll( dir.Path( "lock.vmp" ), PackImage( 200, 40, 0 ) );
	VStrongRef<TestPack> pack( new TestPack );
	if ( !pack->Open( dir.VPath( "lock.vmp" ) ) ) {
		state.SkipWithError( "pack not opened" );
		return;
	}
	const VStrongRef<VATDataPackFile> node = pack->GetFirstChild();
	int64_t commits = 0;
	double with = 0, without = 0;
	for ( auto _ : state ) {
		const bool locked = commits / 2 % 2 == 0; // one rename and its way back each way
		VATDataPackSeam::TakeWriteLock( *pack, locked );
		const auto t0 = std::chrono::steady_clock::now();
		if ( pack->RenameEntry( node, VString( commits % 2 ? "first" : "renamed" ) ).IsEmpty() )
			state.SkipWithError( "rename failed" );
		( locked ? with : without ) += Seconds( t0, std::chrono::steady_clock::now() );
		++commits;
	}
	VATDataPackSeam::TakeWriteLock( *pack, true );
	pack->Close();
	const double half = double( commits ) / 2;
	state.counters["us/commit locked"] = 1e6 * with / half;
	state.counters["us/commit unlocked"] = 1e6 * without / half;
	state.counters["locked/unlocked"] = without > 0 ? with / without : 0;
}
BENCHMARK( BM_PackCommitWithTheLockAndWithout )->Iterations( 400 )->Unit( benchmark::kMicrosecond );

// The tail check, by the difference of two opens of one small pack: with 256 KiB of cut
// 24-byte records after its directory, and without. Beside it, the open of a pack whose own
// directory is 256 KiB of 24-byte records, less the same small open: what reading that many
// bytes of directory costs.
constexpr uint64_t kLongTail = 256 << 10;
void BM_PackOpenSmall( benchmark::State &state ) {
	OpenPackImage( state, PackImage( 1, 1, 0 ), 1 );
}
BENCHMARK( BM_PackOpenSmall )->UseManualTime()->Unit( benchmark::kMicrosecond );

void BM_PackOpenSmallWithALongTail( benchmark::State &state ) {
	OpenPackImage( state, PackImage( 1, 1, kLongTail ), 1 );
}
BENCHMARK( BM_PackOpenSmallWithALongTail )->UseManualTime()->Unit( benchmark::kMicrosecond );

void BM_PackOpenALongDirectory( benchmark::State &state ) {
	const int entries = int( kLongTail / 24 );
	OpenPackImage( state, PackImage( entries, 1, 0 ), size_t( entries ) );
}
BENCHMARK( BM_PackOpenALongDirectory )->UseManualTime()->Unit( benchmark::kMicrosecond );

// The previous check of the same tail, as it stood: from every record marker, a strict read of
// the rest as a list up to the file's end.
class PreviousProbe {
public:
	PreviousProbe( const VStrongRef<VFile> &file, uint64_t dataStart, uint64_t directoryOffset )
		: file( file ), dataStart( dataStart ), directoryOffset( directoryOffset ) {}
	bool List( uint32_t depth ) {
		for ( ;; ) {
			uint8_t marker = 0;
			if ( file->Read( &marker, 1 ) != 1 || marker > 1 )
				return false;
			if ( marker == 0 )
				return true;
			if ( !Record( depth ) )
				return false;
		}
	}

private:
	bool Inside( uint64_t offset ) const { return offset >= dataStart && offset <= directoryOffset; }
	bool Record( uint32_t depth ) {
		uint64_t range[2];
		uint32_t length = 0;
		if ( depth > 64 || file->Read( range, 16 ) != 16 || file->Read( &length, 4 ) != 4 || length == 0 || length > 4096 )
			return false;
		if ( range[1] == 0 ? range[0] != 0 && !Inside( range[0] ) : !Inside( range[0] ) || range[1] > directoryOffset - range[0] )
			return false;
		if ( range[1] != 0 )
			ranges.emplace( range[0], range[1] );
		name.resize( length );
		if ( file->Read( name.data(), 2 * uint64_t( length ) ) != 2 * uint64_t( length ) )
			return false;
		return std::all_of( name.begin(), name.end(), []( char16_t unit ) { return unit >= 0x20; } ) && List( depth + 1 );
	}
	const VStrongRef<VFile> &file;
	uint64_t dataStart, directoryOffset;
	std::vector<char16_t> name;
	std::set<std::pair<uint64_t, uint64_t>> ranges;
};

void BM_PreviousTailCheck( benchmark::State &state ) {
	const std::vector<uint8_t> image = PackImage( 1, 1, kLongTail ), small = PackImage( 1, 1, 0 );
	const uint64_t from = small.size();
	for ( auto _ : state ) {
		MemFile *memory = new MemFile( std::vector<uint8_t>( image.begin() + static_cast<ptrdiff_t>( from ), image.end() ) );
		VStrongRef<VFile> tail( memory );
		const auto t0 = std::chrono::steady_clock::now();
		int whole = 0;
		for ( uint64_t at = 0; at < memory->bytes.size(); ++at ) {
			if ( memory->bytes[at] != 1 || tail->Seek( int64_t( at ), VFile::SeekStart ) != at )
				continue;
			PreviousProbe probe( tail, 21, from );
			whole += probe.List( 0 ) && tail->IsEof();
		}
		state.SetIterationTime( Seconds( t0, std::chrono::steady_clock::now() ) );
		benchmark::DoNotOptimize( whole );
	}
}
BENCHMARK( BM_PreviousTailCheck )->UseManualTime()->Unit( benchmark::kMillisecond )->Iterations( 1 );

void BM_MatrixMultiply( benchmark::State &state ) {
	VMatrixT4nrf a, b, out;
	a.Translate( VVector3nrf( 1, 2, 3 ) );
	b.Scale( VVector3nrf( 2, 3, 4 ) );
	for ( auto _ : state ) {
		benchmark::DoNotOptimize( &a );
		a.Multiply( out, b );
		benchmark::DoNotOptimize( out );
	}
}
BENCHMARK( BM_MatrixMultiply );

void BM_MatrixTransformCoord( benchmark::State &state ) {
	VMatrixT4nrf m;
	m.PerspectiveFov( 1.0f, 1.5f, 0.5f, 100.0f );
	VVector3nrf p( 1, 2, -3 ), out;
	for ( auto _ : state ) {
		benchmark::DoNotOptimize( &p );
		m.TransformCoord( out, p );
		benchmark::DoNotOptimize( out );
	}
}
BENCHMARK( BM_MatrixTransformCoord );

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	Bench::RatioReporter reporter( Bench::RunFigure::RealTime );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	const double small = reporter.Get( "BM_PackOpenSmall" ), tail = reporter.Get( "BM_PackOpenSmallWithALongTail" ),
				 directory = reporter.Get( "BM_PackOpenALongDirectory" ), previous = reporter.Get( "BM_PreviousTailCheck" );
	if ( small > 0 && tail > 0 && directory > small ) {
		printf( "%-52s %.3f\n", "tail check per byte / directory read per byte", ( tail - small ) / ( directory - small ) );
		if ( previous > 0 )
			printf( "%-52s %.0f\n", "previous tail check / tail check", previous / std::max( tail - small, 1e-9 ) );
	}
	reporter.PrintRatio( 52, "open of 20,000 entries / of 5,000 (linear: 4)", "BM_PackOpen/20000", "BM_PackOpen/5000", 2 );
	reporter.PrintRatio( 52, "commit in 20,000 entries / in 5,000 (linear: 4)", "BM_PackCommit/20000", "BM_PackCommit/5000", 2 );
	benchmark::Shutdown();
	return 0;
}
