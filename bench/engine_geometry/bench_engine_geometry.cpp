// Mesh processing and persistence at scale, each against a baseline in the same run:
// - ComputeTBN of an expanded mesh of 1,000,000 triangles on the world's four workers, against
//   a single-threaded loop doing the same work and spreading through std::unordered_map on the
//   same vertex key (goal: ratio 0.6 or less);
// - Weld of 3,000,000 vertices (position, normal, UV; 1,000,000 distinct), against a weld
//   through std::unordered_map on the same key (goal: 1.2 or less);
// - save and load of a geometry object of 1,000,000 vertices with every stream, against
//   data-block throughput of the same bytes (goal: 0.7 or more, in MB/s);
// - UpdateParticles of 100,000 particles, against a plain loop of the same arithmetic over
//   std::vector with the same random generator (goal: 1.5 or less, in ns a particle).
// Times are wall-clock (the workers run beside the timing thread); ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/ratio_reporter.h"
#include "engine/geometry/vgeometryobj.h"
#include "engine/geometry/vparticlegeometryobj.h"
#include "engine/world/vworld.h"
#include "vcore/files/vdatablock.h"
#include "vcore/files/vffile.h"
#include "vcore/geometry/vgeometry.h"
#include "vcore/logs/vcore.h"

using namespace VGE;

namespace {

// clang-format off
constexpr uint64_t kGridX = 1000, kGridY = 500;               // quads: 1,000,000 triangles
// clang-format on
constexpr uint64_t kTriangles = kGridX * kGridY * 2;
// A third of the input size, and also the exact vertex count that both weld benchmarks must arrive
// at.
constexpr uint64_t kWeldDistinct = 1000000;
// Serves as the world's root and holds the files of the save, load and block benchmarks. Saved()
// creates the directory, so it has to run before anything is written there.
const std::string kRoot = ( std::filesystem::temp_directory_path() / "velmor-bench-geometry" ).string();

// Copies the values into a new array owned by the returned reference and leaves the vector as it
// was. The memcpy limits T to trivially copyable types; the callers use float and uint32_t.
template <typename T>
VStrongRef<T[]> Adopt( std::vector<T> &values ) {
	T *array = new T[values.size()];
	memcpy( array, values.data(), values.size() * sizeof( T ) );
	return VStrongRef<T[]>( array );
}

// Built on the first call, with the core started before the world is made and the workers created
// before anyone can use it. It returns the reference itself, not a copy, so that main can release
// the world through it.
VStrongRef<VWorld> &World() {
	static VStrongRef<VWorld> world = [] {
		StartCore();
		VStrongRef<VWorld> made( new VWorld( VString( kRoot.c_str() ), {}, {} ) );
		made->CreateTaskProcessors();
		return made;
	}();
	return world;
}

// An expanded grid: every quad two triangles, every corner its own vertex; a grid point is
// shared by up to six corners, which the spreading must find.
struct ExpandedGrid {
	std::vector<float> positions, uvs;
};

// Built once and shared by both TBN benchmarks, so they process identical input and its cost stays
// outside their timed loops.
const ExpandedGrid &Grid() {
	static const ExpandedGrid grid = [] {
		ExpandedGrid g;
		g.positions.reserve( kTriangles * 9 );
		g.uvs.reserve( kTriangles * 6 );
		const auto corner = [&g]( uint64_t x, uint64_t y ) {
			const float fx = static_cast<float>( x ), fy = static_cast<float>( y );
			// The height depends only on x and y, so all corners at one grid point get
			// bit-identical positions. The baseline relies on this, as its key is a checksum of
			// the raw bytes and the slightest rounding difference would split a site.
			g.positions.insert( g.positions.end(), { fx, fy, std::sin( fx * 0.05f ) * std::cos( fy * 0.07f ) * 4.0f } );
			g.uvs.insert( g.uvs.end(), { fx / kGridX, fy / kGridY } );
		};
		for ( uint64_t y = 0; y < kGridY; ++y ) {
			for ( uint64_t x = 0; x < kGridX; ++x ) {
				// Both triangles share the diagonal from ( x, y ) to ( x + 1, y + 1 ) and wind the
				// same way. With opposite windings, their face normals would cancel instead of
				// adding up at the shared points.
				corner( x, y ), corner( x + 1, y ), corner( x + 1, y + 1 );
				corner( x, y ), corner( x + 1, y + 1 ), corner( x, y + 1 );
			}
		}
		return g;
	}();
	return grid;
}

VStrongRef<VMeshObj> GridMesh() {
	// A local copy is taken because Adopt wants a non-const vector and the shared grid is const.
	ExpandedGrid grid = Grid();
	VStrongRef<VMeshObj> mesh( new VMeshObj( VWeakRef<VWorld>( World() ) ) );
	mesh->SetVertices( kTriangles * 3, Adopt( grid.positions ) );
	mesh->SetStream( VMeshObj::Stream_TexCoords, Adopt( grid.uvs ) );
	return mesh;
}

void BM_ComputeTBN_1MTriangles_FourWorkers( benchmark::State &state ) {
	const VStrongRef<VMeshObj> mesh = GridMesh();
	VProgressInterface progress;
	mesh->ComputeTBN( progress, VStrongRef<VTaskMan>( World() ) ); // the output streams exist, as the baseline's do
	for ( auto _ : state ) {
		mesh->ComputeTBN( progress, VStrongRef<VTaskMan>( World() ) );
	}
	// The count is scaled by 1e-9, so the inverted rate comes out directly in nanoseconds: an
	// iteration of 60 ms over 3,000,000 vertices gives 0.06 / 0.003 = 20.
	state.counters["ns_per_vertex"] = benchmark::Counter(
		static_cast<double>( kTriangles * 3 ) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert );
}

// The same work in one loop: per-triangle frames, the vertex key, smoothing sites in an
// unordered_map, the spread and the normalisation.
void BM_TBNBaseline_SingleThreadUnorderedMap( benchmark::State &state ) {
	const ExpandedGrid &grid = Grid();
	const uint64_t count = kTriangles * 3;
	// The result arrays are allocated once outside the timing, while the per-triangle frames and
	// the site map below are rebuilt in every iteration and count towards the time.
	std::vector<float> normals( count * 3 ), tangents( count * 3 ), binormals( count * 3 );
	const auto p = [&]( uint64_t v ) { return VVector3nrf( grid.positions[v * 3], grid.positions[v * 3 + 1], grid.positions[v * 3 + 2] ); };
	const auto uv = [&]( uint64_t v ) { return VVector2nrf( grid.uvs[v * 2], grid.uvs[v * 2 + 1] ); };
	for ( auto _ : state ) {
		std::vector<VVector3nrf> faceT( kTriangles ), faceB( kTriangles ), faceN( kTriangles );
		for ( uint64_t t = 0; t < kTriangles; ++t ) {
			CalcTriangleTangentBasis(
				p( t * 3 ), p( t * 3 + 1 ), p( t * 3 + 2 ), uv( t * 3 ), uv( t * 3 + 1 ), uv( t * 3 + 2 ), faceT[t], faceB[t], faceN[t] );
		}
		std::unordered_map<uint64_t, uint32_t> sites;
		std::vector<uint32_t> siteOf( count );
		for ( uint64_t v = 0; v < count; ++v ) {
			// Only the 12 position bytes enter the key, so corners at one point meet whatever
			// their UVs are. Keys are compared without looking at the positions again, so equal
			// checksums mean the same site.
			const uint64_t key = ~VString::Crc64Update( 0, &grid.positions[v * 3], 12 );
			// The map size before the insertion is the next free site number. For a known key
			// emplace changes nothing and returns the existing entry, so sites are numbered 0, 1,
			// 2 in order of first appearance, up to 1001 * 501 = 501,501 for this grid.
			siteOf[v] = sites.emplace( key, static_cast<uint32_t>( sites.size() ) ).first->second;
		}
		std::vector<VVector3nrf> sums( sites.size() );
		for ( uint64_t v = 0; v < count; ++v ) {
			// Three consecutive vertices form a triangle, so v / 3 is its number: vertex 7 belongs
			// to triangle 2. An inner grid point collects six face normals.
			sums[siteOf[v]] += faceN[v / 3];
		}
		for ( uint64_t v = 0; v < count; ++v ) {
			// Only the normal is smoothed across the site; tangent and binormal are those of the
			// vertex's own triangle.
			const VVector3nrf n = sums[siteOf[v]].Normalized(), t = faceT[v / 3].Normalized(), b = faceB[v / 3].Normalized();
			// Copying 12 bytes relies on VVector3nrf starting with its three floats, packed
			// without gaps.
			memcpy( &normals[v * 3], &n, 12 );
			memcpy( &tangents[v * 3], &t, 12 );
			memcpy( &binormals[v * 3], &b, 12 );
		}
		benchmark::DoNotOptimize( normals.data() );
	}
	state.counters["ns_per_vertex"] = benchmark::Counter(
		static_cast<double>( count ) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert );
}

// 3,000,000 expanded vertices (position, normal, UV) drawn from 1,000,000 distinct ones.
struct WeldInput {
	std::vector<float> positions, normals, uvs;
};

// The generator starts from a fixed state, so every run welds the same vertices in the same order,
// and both weld benchmarks share this one input.
const WeldInput &WeldData() {
	static const WeldInput input = [] {
		WeldInput in;
		const uint64_t count = kWeldDistinct * 3;
		uint64_t state = 0x9E3779B97F4A7C15ull;
		for ( uint64_t i = 0; i < count; ++i ) {
			// every distinct vertex three times, in a scattered order
			state = state * 6364136223846793005ull + 1442695040888963407ull;
			// The first million entries take every index once, which guarantees that all distinct
			// vertices occur; the other two million are pseudo-random repeats. The shift drops the
			// low bits, which have short periods in a generator of this kind.
			const uint64_t d = i < kWeldDistinct ? i : ( state >> 24 ) % kWeldDistinct;
			// Indices below 2^24 are exact in a float, so different values of d give different
			// positions and the distinct count is precisely kWeldDistinct.
			const float f = static_cast<float>( d );
			in.positions.insert( in.positions.end(), { f, f * 0.5f, -f } );
			in.normals.insert( in.normals.end(), { 0.0f, static_cast<float>( d % 7 ), 1.0f } );
			in.uvs.insert( in.uvs.end(), { f * 1e-6f, 0.25f } );
		}
		return in;
	}();
	return input;
}

void BM_Weld_3MVertices( benchmark::State &state ) {
	WeldInput input = WeldData();
	VStrongRef<VMeshObj> source( new VMeshObj( VWeakRef<VWorld>() ) );
	source->SetVertices( kWeldDistinct * 3, Adopt( input.positions ) );
	source->SetStream( VMeshObj::Stream_Normals, Adopt( input.normals ) );
	source->SetStream( VMeshObj::Stream_TexCoords, Adopt( input.uvs ) );
	VProgressInterface progress;
	uint64_t welded = 0;
	for ( auto _ : state ) {
		// Weld works on the mesh in place, so each iteration needs a fresh unwelded copy. Making
		// it is kept out of the measured time.
		state.PauseTiming();
		VStrongRef<VMeshObj> mesh( new VMeshObj( VWeakRef<VWorld>() ) );
		mesh->GetMeshBlocks().CopyData( nullptr, source );
		state.ResumeTiming();
		mesh->Weld( progress );
		welded = mesh->GetVertexCount();
		state.PauseTiming();
		// Released here rather than at the end of the scope, so that freeing the mesh falls within
		// the pause. Timing has to be running again before the loop goes on.
		mesh.Release();
		state.ResumeTiming();
	}
	// A weld that merges too much or too little is reported as an error instead of as a time.
	if ( welded != kWeldDistinct ) {
		state.SkipWithError( "the weld found another number of vertices" );
	}
	state.counters["ns_per_vertex"] = benchmark::Counter(
		static_cast<double>( kWeldDistinct * 3 ) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert );
}

void BM_WeldBaseline_UnorderedMap( benchmark::State &state ) {
	const WeldInput &input = WeldData();
	const uint64_t count = kWeldDistinct * 3;
	uint64_t welded = 0;
	for ( auto _ : state ) {
		// Sized for the worst case in which no vertex repeats, and allocated inside the loop, so
		// the allocation and zero filling are part of the baseline's time.
		std::vector<float> positions( count * 3 ), normals( count * 3 ), uvs( count * 2 );
		std::vector<uint32_t> indices( count );
		std::unordered_map<uint64_t, uint32_t> seen;
		uint32_t next = 0;
		for ( uint64_t i = 0; i < count; ++i ) {
			// The key covers all 32 bytes of a vertex: 12 of position, 12 of normal and 8 of UV.
			// Vertices merge only when every stream matches bit for bit, apart from a checksum
			// collision.
			uint8_t bytes[32];
			memcpy( bytes, &input.positions[i * 3], 12 );
			memcpy( bytes + 12, &input.normals[i * 3], 12 );
			memcpy( bytes + 24, &input.uvs[i * 2], 8 );
			const uint64_t key = ~VString::Crc64Update( 0, bytes, 32 );
			// On a repeated key emplace keeps the stored index and added is false, so the first
			// occurrence supplies the output data.
			const auto [at, added] = seen.emplace( key, next );
			if ( added ) {
				memcpy( &positions[next * 3], &input.positions[i * 3], 12 );
				memcpy( &normals[next * 3], &input.normals[i * 3], 12 );
				memcpy( &uvs[next * 2], &input.uvs[i * 2], 8 );
				++next;
			}
			// Correct for new and repeated vertices alike, since the map holds the value next had
			// before it was incremented. The first million entries get their own index, so a later
			// repeat of vertex 5 yields 5.
			indices[i] = at->second;
		}
		welded = next;
		benchmark::DoNotOptimize( indices.data() );
	}
	if ( welded != kWeldDistinct ) {
		state.SkipWithError( "the weld found another number of vertices" );
	}
	state.counters["ns_per_vertex"] = benchmark::Counter(
		static_cast<double>( count ) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert );
}

// A geometry object of 1,000,000 vertices with every stream, saved on its own to a file.
constexpr uint64_t kSaveVertices = 1000000;

// The object to save, and the size of its file on disk, from which the save, load and block
// benchmarks all compute their throughput.
struct SaveFixture {
	VStrongRef<VGeometryObj> object;
	uint64_t bytes = 0;
};

const VString &SavePath() {
	static const VString path( ( kRoot + "/geometry.bin" ).c_str() );
	return path;
}

// Runs once, on the first call by any of the four benchmarks that need it, and before their timed
// loops. Because it also writes the file, the load benchmark works even when the save benchmark
// has not run.
SaveFixture &Saved() {
	static SaveFixture fixture = [] {
		std::filesystem::create_directories( kRoot );
		SaveFixture f;
		f.object = VStrongRef<VGeometryObj>( VStrongRef<VBasicObj>( World()->GetFactory<VBasicObj>().Create( VGeometryObj::ClassId() ) ) );
		const auto floats = [&]( uint64_t components ) {
			std::vector<float> values( kSaveVertices * components );
			for ( uint64_t i = 0; i < values.size(); ++i ) {
				values[i] = static_cast<float>( i % 1013 ) * 0.125f;
			}
			return values;
		};
		std::vector<float> p = floats( 3 ), n = floats( 3 ), uv = floats( 2 ), c = floats( 3 ), t = floats( 3 ), b = floats( 3 ),
						   w = floats( 4 );
		std::vector<uint32_t> sg( kSaveVertices, 1 ), bi( kSaveVertices * 4, 0 ), tri( ( kSaveVertices - 2 ) * 3 );
		for ( uint64_t i = 0; i < tri.size(); ++i ) {
			// Triangle t uses vertices t, t + 1 and t + 2, as in a strip: entry 7 is 7 / 3 + 7 % 3
			// = 3, the middle corner of triangle 2. The largest index is 999,997 + 2 = 999,999,
			// the last vertex.
			tri[i] = static_cast<uint32_t>( i / 3 + i % 3 );
		}
		VGeometryObj &g = *f.object;
		g.SetVertices( kSaveVertices, Adopt( p ) );
		g.SetSmoothingGroups( Adopt( sg ) );
		g.SetStream( VMeshObj::Stream_Normals, Adopt( n ) );
		g.SetStream( VMeshObj::Stream_TexCoords, Adopt( uv ) );
		g.SetStream( VMeshObj::Stream_Colors, Adopt( c ) );
		g.SetStream( VMeshObj::Stream_Tangents, Adopt( t ) );
		g.SetStream( VMeshObj::Stream_Binormals, Adopt( b ) );
		g.SetIndexStream( VMeshObj::Stream_BoneIndices, Adopt( bi ) );
		g.SetStream( VMeshObj::Stream_BoneWeights, Adopt( w ) );
		g.SetBoneOffset( VString( "Root" ), VMatrixT4nrf() );
		g.SetTriangles( kSaveVertices - 2, Adopt( tri ) );
		const VStrongRef<VFile> file = OpenFileForSave( SavePath() );
		// The qualified name selects the Save of this base class and bypasses virtual dispatch.
		// The benchmarks call it the same way, so the size measured here belongs to the same
		// output.
		g.VDataBlock_Obj<VBasicObj>::Save( file, true );
		// Must come after the save. It reads the size by path while the file reference is still
		// held, so it depends on Save having finished the file by the time it returns.
		f.bytes = std::filesystem::file_size( kRoot + "/geometry.bin" );
		return f;
	}();
	return fixture;
}

// The strong reference takes ownership before Open is called; the raw pointer remains only because
// Open is called on the concrete type.
VStrongRef<VFile> OpenForRead( const VString &path ) {
	VFFile *disk = new VFFile;
	const VStrongRef<VFile> file( disk );
	disk->Open( path, VFileFlag::Read );
	return file;
}

void BM_GeometrySave_1MVertices( benchmark::State &state ) {
	SaveFixture &f = Saved();
	for ( auto _ : state ) {
		// Each iteration opens the same path for saving again, so opening the file is part of the
		// measured time.
		if ( !f.object->VDataBlock_Obj<VBasicObj>::Save( OpenFileForSave( SavePath() ), true ) ) {
			state.SkipWithError( "save failed" );
			// SkipWithError only marks the run as failed and does not leave the loop, hence the
			// break.
			break;
		}
	}
	state.SetBytesProcessed( state.iterations() * static_cast<int64_t>( f.bytes ) );
}

void BM_GeometryLoad_1MVertices( benchmark::State &state ) {
	SaveFixture &f = Saved();
	// One object is reused for all iterations, which keeps its creation out of the timing.
	const VStrongRef<VGeometryObj> object( VStrongRef<VBasicObj>( World()->GetFactory<VBasicObj>().Create( VGeometryObj::ClassId() ) ) );
	for ( auto _ : state ) {
		// Besides the result of Load, the vertex count is compared with what Saved() put in the
		// file.
		if ( !object->VDataBlock_Obj<VBasicObj>::Load( OpenForRead( SavePath() ), true ) || object->GetVertexCount() != kSaveVertices ) {
			state.SkipWithError( "load failed" );
			break;
		}
	}
	state.SetBytesProcessed( state.iterations() * static_cast<int64_t>( f.bytes ) );
}

// The same byte count as one chunk per stream-sized piece, written and read through one block.
constexpr int kPieces = 11;

void BM_DataBlockWrite_SameBytes( benchmark::State &state ) {
	SaveFixture &f = Saved();
	const VString path( ( kRoot + "/blocks.bin" ).c_str() );
	// Eleven pieces of this size come to at most 186 bytes less than the geometry file: 11 * 16
	// plus up to 10 lost in the division. Throughput is still computed from f.bytes, as the
	// difference is negligible at this size.
	const std::vector<uint8_t> payload( f.bytes / kPieces - 16, 0x5a );
	for ( auto _ : state ) {
		const VStrongRef<VFile> file = OpenFileForSave( path );
		VDataBlock block( file );
		for ( int i = 0; i < kPieces && block.IsOk(); ++i ) {
			block.BeginChunk( 1 );
			block.WriteRaw( payload.data(), payload.size() );
			block.EndChunk();
		}
		// Called after the last chunk has been closed, and passes on whether the block is still
		// good. It is inside the loop, so the commit is timed too.
		CommitSaveFile( file, block.IsOk() );
	}
	state.SetBytesProcessed( state.iterations() * static_cast<int64_t>( f.bytes ) );
}

// Reads the blocks.bin that BM_DataBlockWrite_SameBytes leaves behind, so the write benchmark has
// to be registered before this one.
void BM_DataBlockRead_SameBytes( benchmark::State &state ) {
	SaveFixture &f = Saved();
	const VString path( ( kRoot + "/blocks.bin" ).c_str() );
	// Only the size of this vector is used. It must follow the same formula as in the writer, so
	// that each read takes a whole chunk.
	std::vector<uint8_t> payload( f.bytes / kPieces - 16 );
	for ( auto _ : state ) {
		const VStrongRef<VFile> file = OpenForRead( path );
		VDataBlock block( file );
		// Stops when ReadChunk returns 0 or the block goes bad, so the number of pieces need not
		// be known here.
		while ( block.IsOk() && block.ReadChunk() != 0 ) {
			// a fresh array each chunk, as a loader allocates its streams
			std::unique_ptr<uint8_t[]> into( new uint8_t[payload.size()] );
			block.ReadRaw( into.get(), payload.size() );
			benchmark::DoNotOptimize( into.get() );
		}
	}
	state.SetBytesProcessed( state.iterations() * static_cast<int64_t>( f.bytes ) );
}

// ---------------------------------------------------------------------------------------------
// Particles: 100,000 of them, every one wanted alive, lives of 1 to 5 s, steps of 1/60 s, in
// the steady state (a few hundred births a step). Both sides draw from the same generator.

constexpr uint64_t kParticles = 100000;
constexpr float kParticleStep = 1.0f / 60.0f;
// 600 steps are 10 s, twice the longest life, so every particle of the first step, when the whole
// pool is born at once, has died and been replaced. Deaths are then spread out: with a mean life
// of 3 s, or 180 steps, about 100,000 / 180 = 555 a step.
constexpr int kWarmUpSteps = 600;

// Global because the generator is handed over as a plain function pointer, which cannot carry
// state. Both particle benchmarks reset it on entry, so each run starts from the same sequence.
uint32_t gParticleSeed = 12345;

int32_t DrawParticleRandom() {
	gParticleSeed = gParticleSeed * 1664525u + 1013904223u;
	// Dropping one bit keeps the value within 31 bits and therefore non-negative, so % 1000 in the
	// callers yields 0 to 999 and never a negative remainder.
	return static_cast<int32_t>( gParticleSeed >> 1 );
}

void BM_UpdateParticles_100K( benchmark::State &state ) {
	gParticleSeed = 12345;
	const VStrongRef<VParticleGeometryObj> emitter(
		VStrongRef<VBasicObj>( World()->GetFactory<VBasicObj>().Create( VParticleGeometryObj::ClassId() ) ) );
	emitter->SetRandomSource( VParticleGeometryObj::RandomSource::FromFunction( &DrawParticleRandom ) );
	emitter->SetEmitterSize( VVector2nrf( 10.0f, 10.0f ) );
	emitter->SetActiveParticleCount( kParticles );
	emitter->SetParticleCount( kParticles );
	// The warm-up runs before the timed loop, so the mass birth of the first step is not measured.
	for ( int i = 0; i < kWarmUpSteps; ++i ) {
		emitter->UpdateParticles( kParticleStep );
	}
	for ( auto _ : state ) {
		emitter->UpdateParticles( kParticleStep );
	}
	state.counters["ns_per_particle"] = benchmark::Counter(
		static_cast<double>( kParticles ) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert );
}

// The same step written plainly: ageing, then births in pool order with one try a particle.
struct PlainParticles {
	// A positive life is the time left, and zero marks a free slot. A negative life marks a
	// particle that has just died, its magnitude being the time passed since the moment of death.
	struct Record {
		float life = 0.0f;
		float vx = 0.0f, vy = 0.0f, vz = 0.0f;
	};
	std::vector<Record> records = std::vector<Record>( kParticles );
	// Slots without a living particle are parked at this far coordinate. All lives start at 0, so
	// the first Step fills the whole pool.
	std::vector<float> positions = std::vector<float>( kParticles * 3, 990000.0f );

	// Returns one of 1000 evenly spaced values, with low included and high not: for 1 to 5, a draw
	// of 500 gives 3.0 and the largest, 999, gives 4.996.
	static float Range( float low, float high ) {
		return static_cast<float>(
			static_cast<double>( DrawParticleRandom() % 1000 ) / 1000.0 * ( static_cast<double>( high ) - low ) + low );
	}
	void Step( float dt ) {
		uint64_t alive = 0;
		for ( size_t i = 0; i < records.size(); ++i ) {
			Record &r = records[i];
			// A slot still negative from an earlier step becomes plainly free, so a later birth
			// uses the full step instead of an outdated time of death.
			if ( r.life < 0.0f ) {
				r.life = 0.0f;
			} else if ( r.life > 0.0f ) {
				r.life -= dt;
				if ( r.life > 0.0f ) {
					positions[i * 3] += dt * r.vx;
					positions[i * 3 + 1] += dt * r.vy;
					positions[i * 3 + 2] += dt * r.vz;
					++alive;
				} else if ( r.life < 0.0f ) {
					positions[i * 3] = positions[i * 3 + 1] = positions[i * 3 + 2] = 990000.0f;
				}
			}
		}
		// Births need the count of survivors, so they wait until the whole pool has aged. Slots
		// are filled in pool order until the target is met; here the target equals the pool size,
		// so every dead slot gets its try.
		for ( size_t i = 0; i < records.size() && alive < kParticles; ++i ) {
			Record &r = records[i];
			if ( r.life > 0.0f ) {
				continue;
			}
			// A slot whose particle died during this step is reborn at the moment of death. With
			// 0.010 s left and a step of 0.0167 s, life becomes -0.0067, so the new particle is
			// already 0.0067 s old. A free slot counts the full step.
			const float elapsed = r.life < 0.0f ? -r.life : dt;
			r.life = Range( 1.0f, 5.0f );
			// Each completed birth takes six draws in a fixed order: life, y, x, speed, then the
			// two start coordinates. Reordering these statements would change every later
			// particle, as all share one sequence.
			const float y = static_cast<float>( static_cast<double>( DrawParticleRandom() % 1000 ) / 1000.0 * 2.0 - 1.0 );
			const float x = static_cast<float>( static_cast<double>( DrawParticleRandom() % 1000 ) / 1000.0 * 2.0 - 1.0 );
			// Dividing the speed by the length of ( x, y, -1 ) makes the velocity as long as the
			// drawn speed, between 0.1 and 1. The added 1 also keeps the root away from zero when
			// x and y are both 0.
			const float scale = Range( 0.1f, 1.0f ) / std::sqrt( x * x + y * y + 1.0f );
			r.vx = x * scale, r.vy = y * scale, r.vz = -scale;
			r.life -= elapsed;
			// The new life can be shorter than the time already elapsed. Such a particle stays
			// parked and uncounted, and its slot gets no second try in this step. Lives of at
			// least 1 s rule this out at steps of 1/60 s.
			if ( r.life < 0.0f ) {
				positions[i * 3] = positions[i * 3 + 1] = positions[i * 3 + 2] = 990000.0f;
				continue;
			}
			// The start point lies in a 10 by 10 square around the origin at z = 0, the size given
			// to the emitter in BM_UpdateParticles_100K, and is then moved on by the time already
			// lived.
			positions[i * 3] = Range( -5.0f, 5.0f ) + r.vx * elapsed;
			positions[i * 3 + 1] = Range( -5.0f, 5.0f ) + r.vy * elapsed;
			positions[i * 3 + 2] = r.vz * elapsed;
			++alive;
		}
	}
};

void BM_ParticleBaseline_PlainVector( benchmark::State &state ) {
	gParticleSeed = 12345;
	PlainParticles plain;
	for ( int i = 0; i < kWarmUpSteps; ++i ) {
		plain.Step( kParticleStep );
	}
	for ( auto _ : state ) {
		plain.Step( kParticleStep );
		benchmark::DoNotOptimize( plain.positions.data() );
	}
	state.counters["ns_per_particle"] = benchmark::Counter(
		static_cast<double>( kParticles ) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert );
}

// The ratios of wall-clock times, printed from one run.
class RatioReporter : public Bench::RatioReporter {
public:
	RatioReporter() : Bench::RatioReporter( Bench::RunFigure::RealTime ) {}
	void PrintSummary() const {
		// The names must match the registered ones exactly, including the /real_time suffix that
		// UseRealTime appends.
		Ratio( "ComputeTBN on four workers / single-threaded unordered_map loop (goal <= 0.6)",
			"BM_ComputeTBN_1MTriangles_FourWorkers/real_time", "BM_TBNBaseline_SingleThreadUnorderedMap/real_time" );
		Ratio( "Weld / unordered_map weld (goal <= 1.2)", "BM_Weld_3MVertices/real_time", "BM_WeldBaseline_UnorderedMap/real_time" );
		// throughput ratios: baseline time over own time
		Ratio( "geometry save MB/s / data-block write MB/s (goal >= 0.7)", "BM_DataBlockWrite_SameBytes/real_time",
			"BM_GeometrySave_1MVertices/real_time" );
		// Both sides process the same byte count, so swapping the times gives the throughput
		// ratio: a block read of 80 ms against a load of 100 ms is 0.8.
		Ratio( "geometry load MB/s / data-block read MB/s (goal >= 0.7)", "BM_DataBlockRead_SameBytes/real_time",
			"BM_GeometryLoad_1MVertices/real_time" );
		Ratio( "UpdateParticles / plain std::vector loop, ns a particle (goal <= 1.5)", "BM_UpdateParticles_100K/real_time",
			"BM_ParticleBaseline_PlainVector/real_time" );
	}

private:
	void Ratio( const char *label, const char *numerator, const char *denominator ) const {
		PrintRatio( 84, label, numerator, denominator );
	}
};

} // namespace

BENCHMARK( BM_ComputeTBN_1MTriangles_FourWorkers )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( BM_TBNBaseline_SingleThreadUnorderedMap )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( BM_Weld_3MVertices )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( BM_WeldBaseline_UnorderedMap )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( BM_GeometrySave_1MVertices )->Unit( benchmark::kMillisecond )->UseRealTime();
// Benchmarks run in the order of registration, so this line has to stay above
// BM_DataBlockRead_SameBytes, which reads the file written here.
BENCHMARK( BM_DataBlockWrite_SameBytes )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( BM_GeometryLoad_1MVertices )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( BM_DataBlockRead_SameBytes )->Unit( benchmark::kMillisecond )->UseRealTime();
// The unit affects only the time columns; the ns_per_particle counter is computed from seconds.
BENCHMARK( BM_UpdateParticles_100K )->Unit( benchmark::kMicrosecond )->UseRealTime();
BENCHMARK( BM_ParticleBaseline_PlainVector )->Unit( benchmark::kMicrosecond )->UseRealTime();

// Written out instead of BENCHMARK_MAIN because the ratios need a custom reporter that has seen
// all runs before PrintSummary is called.
int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks( &reporter );
	reporter.PrintSummary();
	// The workers are stopped while the world still exists, and only then is the static reference
	// released, rather than being left to static destruction. If a filter selected only benchmarks
	// that never use the world, this call first creates it.
	World()->StopTaskProcessors();
	World().Release();
	benchmark::Shutdown();
	return 0;
}
