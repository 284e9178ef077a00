// World maps of many transform objects: save and load through the map's own file (bytes and
// objects per second), a data-block stream of the same byte count written and read as the
// baseline (the difference is the cost of the objects), heap bytes per loaded object (the C
// runtime's heap and the object arena), a load of ten times the objects (its growth), and VWorldMap::Update of a loaded 10,000-object map.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/scene/vlayerobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "vcore/files/vdatablock.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/files/vffile.h"
#include "vcore/refs/vobjectarena.h"

using namespace VGE;

namespace {

const std::string kRoot = ( std::filesystem::temp_directory_path() / "velmor-bench-maps" ).string();

struct Fixture {
	VStrongRef<VWorld> world;
	uint64_t fileBytes = 0;
};

void Drain( VWorld &world ) {
	for ( int i = 0; i < 64 && world.GetQueuedEventCount() != 0; ++i ) {
		world.Update();
	}
}

// groups layers of perGroup transform objects each, saved under path.
uint64_t BuildAndSave( const VStrongRef<VWorld> &world, const char *path, int groups, int perGroup ) {
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( path ) ) );
	for ( int g = 0; g < groups; ++g ) {
		const VStrongRef<VBasicObj> layer = map->CreateChildObjByClass( VLayerObj::ClassId() );
		for ( int i = 0; i < perGroup; ++i ) {
			layer->CreateChildObjByClass( VTransformObj::ClassId() );
		}
	}
	Drain( *world );
	map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true );
	Drain( *world );
	return std::filesystem::file_size( kRoot + path );
}

Fixture &Shared() {
	static Fixture fixture = [] {
		Fixture f;
		std::filesystem::create_directories( kRoot + "/data/Maps" );
		f.world.Reset( new VWorld( VString( kRoot.c_str() ), {}, {} ) );
		f.fileBytes = BuildAndSave( f.world, "/data/Maps/Big.vmap", 100, 1000 );
		BuildAndSave( f.world, "/data/Maps/Frame.vmap", 10, 1000 );
		return f;
	}();
	return fixture;
}

constexpr int64_t kObjects = 100 * 1000 + 100;

// The C runtime's heap and the arena that scene objects come from.
size_t HeapBytesInUse() {
	return mallinfo2().uordblks + VObjectArena::GetUsedBytes();
}

VStrongRef<VWorldMap> LoadMap( const VStrongRef<VWorld> &world, const char *path ) {
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( path ) ) );
	map->LoadFromFile();
	return map;
}

void BM_MapSave_100000( benchmark::State &state ) {
	Fixture &f = Shared();
	const VStrongRef<VWorldMap> map = LoadMap( f.world, "/data/Maps/Big.vmap" );
	Drain( *f.world );
	for ( auto _ : state ) {
		if ( !map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) ) {
			state.SkipWithError( "save failed" );
			break;
		}
	}
	state.SetBytesProcessed( state.iterations() * static_cast<int64_t>( f.fileBytes ) );
	state.SetItemsProcessed( state.iterations() * kObjects );
	map->ResetData();
	Drain( *f.world );
}

// Loads of groups layers of 1,000 objects each, starting from trimmed memory every time.
void LoadCase( benchmark::State &state, const VStrongRef<VWorld> &world, const char *path, uint64_t fileBytes, int groups ) {
	const int64_t objects = int64_t( groups ) * 1001;
	double bytesPerObject = 0.0;
	for ( auto _ : state ) {
		malloc_trim( 0 );
		const size_t before = HeapBytesInUse();
		VStrongRef<VWorldMap> map = LoadMap( world, path );
		state.PauseTiming();
		if ( map->GetChildCount() != uint64_t( groups ) ) {
			state.SkipWithError( "load failed" );
			break;
		}
		bytesPerObject = static_cast<double>( HeapBytesInUse() - before ) / objects;
		map.Release();
		Drain( *world );
		state.ResumeTiming();
	}
	state.SetBytesProcessed( state.iterations() * static_cast<int64_t>( fileBytes ) );
	state.SetItemsProcessed( state.iterations() * objects );
	state.counters["heap_bytes_per_object"] = bytesPerObject;
}

void BM_MapLoad_100000( benchmark::State &state ) {
	Fixture &f = Shared();
	LoadCase( state, f.world, "/data/Maps/Big.vmap", f.fileBytes, 100 );
}

// Ten times the objects: a load that grows linearly takes ten times as long. The map is made
// only when this case runs (it holds over a gigabyte while loaded).
void BM_MapLoad_1000000( benchmark::State &state ) {
	Fixture &f = Shared();
	static const uint64_t fileBytes = BuildAndSave( f.world, "/data/Maps/Million.vmap", 1000, 1000 );
	LoadCase( state, f.world, "/data/Maps/Million.vmap", fileBytes, 1000 );
}

// The same byte count as kObjects chunks written through one data block.
void BM_DataBlockWrite_SameBytes( benchmark::State &state ) {
	Fixture &f = Shared();
	const std::vector<uint8_t> payload( f.fileBytes / kObjects - 16, 0x5a );
	const VString path( ( kRoot + "/data/Maps/Blocks.bin" ).c_str() );
	for ( auto _ : state ) {
		const VStrongRef<VFile> file = OpenFileForSave( path );
		VDataBlock block( file );
		for ( int64_t i = 0; i < kObjects && block.IsOk(); ++i ) {
			block.BeginChunk( 1 );
			block.WriteRaw( payload.data(), payload.size() );
			block.EndChunk();
		}
		CommitSaveFile( file, block.IsOk() );
	}
	state.SetBytesProcessed( state.iterations() * static_cast<int64_t>( f.fileBytes ) );
	state.SetItemsProcessed( state.iterations() * kObjects );
}

void BM_DataBlockRead_SameBytes( benchmark::State &state ) {
	Fixture &f = Shared();
	const VString path( ( kRoot + "/data/Maps/Blocks.bin" ).c_str() );
	std::vector<uint8_t> payload( f.fileBytes / kObjects - 16 );
	for ( auto _ : state ) {
		const VStrongRef<VFile> file( new VFFile );
		static_cast<VFFile *>( file.Get() )->Open( path, VFileFlag::Read );
		VDataBlock block( file );
		int64_t chunks = 0;
		while ( block.IsOk() && block.ReadChunk() != 0 ) {
			block.ReadRaw( payload.data(), payload.size() );
			++chunks;
		}
		benchmark::DoNotOptimize( chunks );
	}
	state.SetBytesProcessed( state.iterations() * static_cast<int64_t>( f.fileBytes ) );
	state.SetItemsProcessed( state.iterations() * kObjects );
}

void BM_MapUpdate_10000( benchmark::State &state ) {
	Fixture &f = Shared();
	const VStrongRef<VWorldMap> map = LoadMap( f.world, "/data/Maps/Frame.vmap" );
	Drain( *f.world );
	for ( auto _ : state ) {
		benchmark::DoNotOptimize( map->Update( 0.016f ) );
	}
	state.SetItemsProcessed( state.iterations() * 10010 );
	map->ResetData();
	Drain( *f.world );
}

} // namespace

BENCHMARK( BM_MapSave_100000 )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_DataBlockWrite_SameBytes )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_MapLoad_100000 )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_MapLoad_1000000 )->Unit( benchmark::kMillisecond )->Iterations( 1 );
BENCHMARK( BM_DataBlockRead_SameBytes )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_MapUpdate_10000 )->Unit( benchmark::kMicrosecond );

BENCHMARK_MAIN();
