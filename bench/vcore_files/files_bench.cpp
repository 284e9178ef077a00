// Data-block write+read of 100 MiB in 4 KiB chunks against plain fwrite/fread of the same bytes
// (the ratio is reported per run), a sequence of 10,000 to 320,000 empty chunks of distinct ids
// (a damaged file's) read with the check for an id met twice against the same heads read bare
// (time per chunk, which stays flat when the check is linear), pack entry writes and compaction (time per entry), pack
// commits into a file with a long tail (time per commit, rise of the resident peak), and the
// matrix product and point transform (time per call).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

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

BENCHMARK_MAIN();
