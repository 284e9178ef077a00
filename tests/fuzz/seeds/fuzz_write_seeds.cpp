// Writes small seed files for the fuzz targets with the project's own writers:
//   fuzz_write_seeds <corpus folder>
// fills <corpus folder>/<target>/ for the data-block, data-pack and scene-file targets and
// the DDS and HDR readers (the other picture formats come from ImageMagick, see the README).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/geometry/vmeshobj.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/geometry/vparticlegeometryobj.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/geometry/vpathfindingnodemap.h"
#include "engine/scene/vbasicobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vrefobj.h"
#include "engine/scene/vspotlightobj.h"
#include "engine/scene/vtransformobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "engine_image/image_fixtures.h"
#include "files_test_util.h"
#include "test_pack_classes.h"
#include "vcore/files/vdatablock.h"

using namespace VGE;
namespace fs = std::filesystem;

namespace {

// Root of the seed tree. main sets it before it calls a writer, and Write puts each file below it.
fs::path gOut;

// Makes the target's folder if it is missing and replaces a file of the same name, so a second run
// renews the seeds it writes and leaves other files in the folder alone.
void Write( const std::string &target, const std::string &name, const std::vector<uint8_t> &bytes ) {
	fs::create_directories( gOut / target );
	std::ofstream out( gOut / target / name, std::ios::binary | std::ios::trunc );
	out.write( reinterpret_cast<const char *>( bytes.data() ), std::streamsize( bytes.size() ) );
	std::printf( "%s/%s: %zu bytes\n", target.c_str(), name.c_str(), bytes.size() );
}

// Chunks as the data-block fuzz target reads them: odd ids nest, ids 2 mod 4 hold strings,
// the others matrices.
void DataBlocks() {
	// m points at the in-memory file that f holds, so its bytes can be read once the chunks are
	// written.
	FilesTest::MemFile *m;
	VStrongRef<VFile> f = FilesTest::Mem( m, {} );
	{
		VDataBlock block( f );
		block.BeginChunk( 2 );
		block.WriteString( VString( "a name" ) );
		block.EndChunk();
		// Chunk 1 stays open while the inner block writes to the same file, so all the inner
		// chunks become its payload.
		block.BeginChunk( 1 );
		{
			// A nested sequence through a second block over the same file, ended by chunk 0.
			VDataBlock inner( f );
			// The ids pick the payload kind: 6 mod 4 is 2, so this chunk holds a string, while 4
			// mod 4 is 0 and the next one holds a matrix.
			inner.BeginChunk( 6 );
			inner.WriteString( VString( "nested" ) );
			inner.EndChunk();
			inner.BeginChunk( 4 );
			VMatrixT4nrf identity{};
			inner.WriteMatrix( identity );
			inner.EndChunk();
			inner.BeginChunk( 0 );
			inner.EndChunk();
		}
		block.EndChunk();
		// The inner end chunk closed only the nested sequence; the outer one needs its own.
		block.BeginChunk( 0 );
		block.EndChunk();
	}
	Write( "fuzz_datablock", "nested-strings-and-matrix.vdb", m->bytes );
}

// Builds a pack on disk and copies the finished file into the corpus. If the pack can't be
// created, no seed is written.
void DataPacks() {
	FilesTest::TempDir dir;
	VStrongRef<FilesTest::TestPack> pack( new FilesTest::TestPack );
	if ( !pack->Create( dir.VPath( "seed.vmp" ) ) )
		return;
	// The empty reference as second argument puts an entry at the top level. "inner" gets this
	// folder instead, so the directory has a nested level. The folder itself is given no data.
	auto folder = pack->AddEntry( VString( "Folder" ), VStrongRef<VATDataPackFile>() );
	FilesTest::Put( pack, pack->AddEntry( VString( "first" ), VStrongRef<VATDataPackFile>() ), { 1, 2, 3, 4, 5, 6 } );
	FilesTest::Put( pack, pack->AddEntry( VString( "inner" ), folder ), { 7, 8, 9 } );
	pack->Compact();
	pack->Close();
	// Read only after Compact and Close, so that the seed is the pack in its final state.
	std::ifstream in( dir.Path( "seed.vmp" ), std::ios::binary );
	Write( "fuzz_packdirectory", "two-entries-one-folder.vmp",
		std::vector<uint8_t>( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() ) );
}

// Builds small object trees and saves each as a seed. Maps and models share one target, since
// fuzz_scenefile tells them apart by the signature at byte 8 of the input.
void SceneFiles() {
	FilesTest::TempDir root;
	VStrongRef<VWorld> world( new VWorld( VString( root.Root().c_str() ), {}, {} ) );
	const VWeakRef<VWorld> weak( world );
	// Saves a tree to memory and writes the seed only if the save succeeded. The qualified call
	// names the Save of the data-block base.
	auto save = []( const VStrongRef<VBasicObj> &object, const char *name ) {
		FilesTest::MemFile *m;
		VStrongRef<VFile> f = FilesTest::Mem( m, {} );
		if ( object->VDataBlock_Obj<VBasicObj>::Save( f, true ) )
			Write( "fuzz_scenefile", name, m->bytes );
	};
	{
		VStrongRef<VBasicObj> map( new VWorldMap( weak, VString( "/data/Maps/Seed.vmap" ) ) );
		VStrongRef<VBasicObj> layer = map->CreateChildObj( VString( "Layer" ), VLayerObj::ClassId() );
		// Box lies in the layer and Child in Box, which gives the object tree three levels below
		// the map; the camera and the spot light hang directly on the map.
		VStrongRef<VBasicObj> box = layer->CreateChildObj( VString( "Box" ), VTransformObj::ClassId() );
		box->CreateChildObj( VString( "Child" ), VTransformObj::ClassId() );
		map->CreateChildObj( VString( "Camera" ), VCameraObj::ClassId() );
		map->CreateChildObj( VString( "Spot" ), VSpotLightObj::ClassId() );
		save( map, "layer-box-camera-spot.vmap" );
	}
	{
		VStrongRef<VBasicObj> map( new VWorldMap( weak, VString( "/data/Maps/Seed.vmap" ) ) );
		const VStrongRef<VMGeometryObj> wall( map->CreateChildObj( VString( "Wall" ), VMGeometryObj::ClassId() ) );
		static const float corners[] = { 0, 0, 0, 1, 0, 0, 1, 1, 0 };
		// The strong reference takes ownership of the array it is given, so the static corners are
		// copied to the heap first. Nine floats make three vertices.
		float *positions = new float[9];
		std::copy( corners, corners + 9, positions );
		wall->SetVertices( 3, VStrongRef<float[]>( positions ) );
		wall->SetTriangles( 1, VStrongRef<uint32_t[]>( new uint32_t[3]{ 0, 1, 2 } ) );
		wall->SetMaterialPath( VString( "/data/Materials/Seed.mtp" ), VString( "Stone" ) );
		const VStrongRef<VParticleGeometryObj> rain( map->CreateChildObj( VString( "Rain" ), VParticleGeometryObj::ClassId() ) );
		rain->SetParticleCount( 16 );
		rain->SetActiveParticleCount( 8 );
		rain->SetEmitterSize( VVector2nrf( 2, 3 ) );
		rain->SetMaxSpeed( 2 );
		save( map, "material-wall-and-emitter.vmap" );
	}
	{
		VStrongRef<VBasicObj> map( new VWorldMap( weak, VString( "/data/Maps/Seed.vmap" ) ) );
		const VStrongRef<VPathfindingGeometryObj> nav( map->CreateChildObj( VString( "Nav" ), VPathfindingGeometryObj::ClassId() ) );
		const VStrongRef<VGeometryObj> floor( nav->CreateChildObj( VString( "Floor" ), VGeometryObj::ClassId() ) );
		// Two triangles without an index list: six vertices, with the corners (0,0) and (1,1)
		// repeated because both triangles use that diagonal.
		static const float corners[] = { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0 };
		float *positions = new float[18];
		std::copy( corners, corners + 18, positions );
		floor->SetVertices( 6, VStrongRef<float[]>( positions ) );
		// The objects were only just created, so their world matrices are brought up to date
		// before the pathfinding mesh is made.
		map->UpdateWorldMatrices();
		nav->UpdatePathfindingMesh( nullptr, 0, 0.7853982f );
		save( map, "pathfinding-two-triangles.vmap" );
	}
	{
		VStrongRef<VBasicObj> model( new VComplexObj( weak, VString( "/data/Helpers/Seed.mdl" ) ) );
		model->CreateChildObj( VString( "Part" ), VTransformObj::ClassId() );
		save( model, "one-part.mdl" );
		// the same with what a load passes over: a chunk no reader knows before the end chunk, and
		// the root's flags chunk grown over the controllers chunk's id
		FilesTest::MemFile *m;
		VStrongRef<VFile> f = FilesTest::Mem( m, {} );
		if ( model->VDataBlock_Obj<VBasicObj>::Save( f, true ) ) {
			std::vector<uint8_t> bytes = m->bytes;
			// A whole chunk in file layout, low byte first: an 8-byte id (0xe8, 3 is 1000), an
			// 8-byte size of 4, then four payload bytes.
			const std::vector<uint8_t> unknown = { 0xe8, 3, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4 };
			// The end chunk is a bare 16-byte header, so this lands just before it. Inserting near
			// the end leaves the offsets used below unchanged.
			bytes.insert( bytes.end() - 16, unknown.begin(), unknown.end() );
			// The first chunk starts at byte 14, after the signature (8 + 6 bytes). Its size field
			// follows its 8-byte id, and its payload follows the 16-byte header. With a name
			// payload of 10 bytes, the next chunk would start at 14 + 16 + 10 = 40.
			uint64_t rootName = 0;
			std::memcpy( &rootName, &bytes[14 + 8], 8 );
			const size_t flags = 14 + 16 + rootName; // chunk 2 follows the name chunk
			// Only the size field changes and no bytes are added, so the chunk now claims the
			// 8-byte id of the chunk behind it as its own payload.
			const uint64_t grown = 12;
			std::memcpy( &bytes[flags + 8], &grown, 8 );
			Write( "fuzz_scenefile", "passed-over-chunks.mdl", bytes );
			Write( "fuzz_blockdump", "passed-over-chunks.mdl", bytes );
		}
	}
	{
		VStrongRef<VBasicObj> map( new VWorldMap( weak, VString( "/data/Maps/Refs.vmap" ) ) );
		VStrongRef<VRefObj> ref( map->CreateChildObj( VString( "Ref" ), VRefObj::ClassId() ) );
		// The path is set only if the child really is a reference object; the seed is saved either
		// way.
		if ( ref.IsValid() )
			ref->SetComplexObjName( VString( "/data/Helpers/Seed.mdl" ) );
		save( map, "reference.vmap" );
		// The fuzz target loads a model under this same path, so the reference inside it names the
		// very object being loaded.
		VStrongRef<VBasicObj> model( new VComplexObj( weak, VString( "/data/Helpers/fuzz.mdl" ) ) );
		VStrongRef<VRefObj> self( model->CreateChildObj( VString( "Self" ), VRefObj::ClassId() ) );
		if ( self.IsValid() )
			self->SetComplexObjName( VString( "/data/Helpers/fuzz.mdl" ) );
		save( model, "self-reference.mdl" );
	}
	// Runs while the world and its folder still exist; both are let go only when the function
	// returns.
	world->StopTaskProcessors();
}

// Every FourCC format with a short chain, rows of distinct bytes.
void DdsPictures() {
	using ImageTest::Dds;
	using ImageTest::FourCC;
	// bytes is the pixel data of the whole level chain and must fit the other fields. The float
	// picture takes 8 x 2 x 4 = 64 bytes plus 4 x 1 x 4 = 16 for the second level, 80 in all. The
	// DXT1 one takes four 8-byte blocks plus one, 40.
	struct Seed {
		const char *name;
		uint32_t fourCC, w, h, levels, bytes;
	} seeds[] = {
		{ "half4-4x4.dds", 113, 4, 4, 1, 128 },
		{ "float1-8x2-2-levels.dds", 114, 8, 2, 2, 80 },
		{ "unorm16x4-2x2.dds", 36, 2, 2, 1, 32 },
		{ "dxt1-8x8-2-levels.dds", FourCC( "DXT1" ), 8, 8, 2, 40 },
		{ "dxt3-4x4.dds", FourCC( "DXT3" ), 4, 4, 1, 16 },
	};
	for ( const Seed &s : seeds ) {
		std::vector<uint8_t> data( s.bytes );
		// 37 is odd, so the values repeat only after 256 bytes, more than any seed here holds: 11,
		// 48, 85 and so on.
		for ( size_t i = 0; i < data.size(); ++i )
			data[i] = uint8_t( i * 37 + 11 );
		Write( "fuzz_image_dds", s.name, Dds( s.w, s.h, s.fourCC, s.levels, data ) );
	}
}

// Flat, old-style run-length and new-style run-length scanlines.
void HdrPictures() {
	using ImageTest::Hdr;
	// Six pixels of four bytes, 3 wide and 2 high, with values 100 to 123. None of them can be
	// taken for a run marker, which starts with bytes of 1 or 2.
	std::vector<uint8_t> flat;
	for ( int i = 0; i < 4 * 3 * 2; ++i )
		flat.push_back( uint8_t( 100 + i ) );
	Write( "fuzz_image_hdr", "flat-4x2.hdr", Hdr( 3, 2, flat ) );
	// One pixel, then the old-style marker 1, 1, 1 with a count of 5, which repeats it: 1 + 5
	// fills the width of 6.
	Write( "fuzz_image_hdr", "old-style-runs-6x1.hdr", Hdr( 6, 1, { 10, 20, 30, 128, 1, 1, 1, 5 } ) );
	std::vector<uint8_t> lines;
	for ( int y = 0; y < 2; ++y ) {
		// New-style runs need a width of at least 8. The first channel holds 50 eight times and
		// then changes with each pixel (72, 81 up to 135), while the other three stay constant
		// along the line.
		std::vector<uint8_t> rgbe;
		for ( int x = 0; x < 16; ++x )
			rgbe.insert( rgbe.end(), { uint8_t( x < 8 ? 50 : x * 9 ), uint8_t( y * 40 ), 7, 129 } );
		ImageTest::PutRleScanline( lines, rgbe );
	}
	Write( "fuzz_image_hdr", "new-style-runs-16x2.hdr", Hdr( 16, 2, lines ) );
}

} // namespace

// Node maps as the scene block holds them: a flat grid of quads (two triangles each, so both
// edge and corner links appear) and a single triangle.
void NodeMaps() {
	// Builds a map from plain triangles and writes its saved bytes without a block header, as the
	// target treats its whole input as one block's payload. A side of 2 gives 4 quads, 8 triangles
	// and 24 vertices.
	auto save = []( int side, const char *name ) {
		std::vector<float> p;
		for ( int y = 0; y < side; ++y ) {
			for ( int x = 0; x < side; ++x ) {
				const float x0 = float( x ), y0 = float( y ), x1 = x0 + 1, y1 = y0 + 1;
				const float quad[18] = { x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y0, 0, x1, y1, 0, x0, y1, 0 };
				p.insert( p.end(), quad, quad + 18 );
			}
		}
		// With side 0 the loops add nothing, and the single triangle is used instead.
		if ( side == 0 )
			p = { 0, 0, 0, 1, 0, 0, 0, 1, 0 };
		VPathfindingNodeMap map;
		map.Build( nullptr, 0, p.size() / 3, p.data(), 0.0001f, 0.7853982f );
		FilesTest::MemFile *m;
		VStrongRef<VFile> f = FilesTest::Mem( m, {} );
		if ( map.Save( f ) )
			Write( "fuzz_nodemap", name, m->bytes );
	};
	save( 0, "one-triangle.bin" );
	save( 2, "grid-2x2.bin" );
}

// Mesh chunk sequences as a geometry object nests them: an indexed quad with normals and UVs,
// and a strip with every stream (smoothing groups, colours, tangent frames, bones and offsets).
void Meshes() {
	// Returns a fresh heap array owned by the reference, so streams filled from the same vector
	// never share memory.
	auto floats = []( const std::vector<float> &v ) {
		float *a = new float[v.size()];
		std::copy( v.begin(), v.end(), a );
		return VStrongRef<float[]>( a );
	};
	auto indices = []( const std::vector<uint32_t> &v ) {
		uint32_t *a = new uint32_t[v.size()];
		std::copy( v.begin(), v.end(), a );
		return VStrongRef<uint32_t[]>( a );
	};
	auto save = []( VMeshObj &mesh, const char *name ) {
		FilesTest::MemFile *m;
		VStrongRef<VFile> f = FilesTest::Mem( m, {} );
		if ( mesh.SaveMeshData( f ) )
			Write( "fuzz_meshblocks", name, m->bytes );
	};
	{
		VStrongRef<VMeshObj> quad( new VMeshObj( VWeakRef<VWorld>() ) );
		quad->SetVertices( 4, floats( { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 } ) );
		// SetStream is given no length, so each array must match the vertex count: 4 x 3 floats
		// for normals, 4 x 2 for texture coordinates.
		quad->SetStream( VMeshObj::Stream_Normals, floats( { 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1 } ) );
		quad->SetStream( VMeshObj::Stream_TexCoords, floats( { 0, 0, 1, 0, 1, 1, 0, 1 } ) );
		quad->SetTriangles( 2, indices( { 0, 1, 2, 0, 2, 3 } ) );
		save( *quad, "quad.bin" );
	}
	{
		const uint32_t n = 5;
		std::vector<float> p, n3, uv, c, w;
		std::vector<uint32_t> sg, bi, tri;
		for ( uint32_t i = 0; i < n; ++i ) {
			const float f = float( i );
			p.insert( p.end(), { f, f * 0.5f, -f } );
			n3.insert( n3.end(), { 0, 0, 1 } );
			uv.insert( uv.end(), { f * 0.25f, 1 - f * 0.25f } );
			c.insert( c.end(), { 0.25f, 0.5f, f } );
			// Four weights a vertex, adding up to 1, go with the four bone indices below; the last
			// index has no weight.
			w.insert( w.end(), { 0.5f, 0.25f, 0.25f, 0 } );
			sg.push_back( i % 2 + 1 );
			bi.insert( bi.end(), { i % 3, 1, 2, 0 } );
			// Stops two vertices early, so i runs from 0 to 2 and gives three triangles, the n - 2
			// passed to SetTriangles.
			if ( i + 2 < n )
				tri.insert( tri.end(), { i, i + 1, i + 2 } );
		}
		VStrongRef<VMeshObj> strip( new VMeshObj( VWeakRef<VWorld>() ) );
		strip->SetVertices( n, floats( p ) );
		strip->SetSmoothingGroups( indices( sg ) );
		strip->SetStream( VMeshObj::Stream_Normals, floats( n3 ) );
		strip->SetStream( VMeshObj::Stream_TexCoords, floats( uv ) );
		strip->SetStream( VMeshObj::Stream_Colors, floats( c ) );
		strip->SetStream( VMeshObj::Stream_Tangents, floats( n3 ) );
		strip->SetStream( VMeshObj::Stream_Binormals, floats( n3 ) );
		strip->SetIndexStream( VMeshObj::Stream_BoneIndices, indices( bi ) );
		strip->SetStream( VMeshObj::Stream_BoneWeights, floats( w ) );
		strip->SetBoneOffset( VString( "Spine" ), VMatrixT4nrf() );
		strip->SetTriangles( n - 2, indices( tri ) );
		save( *strip, "every-stream.bin" );
	}
}

// Returns 2 on a wrong argument count. The writers don't depend on one another, but all need gOut.
// A seed whose save fails is left out, and the exit code stays 0.
int main( int argc, char **argv ) {
	if ( argc != 2 ) {
		std::fprintf( stderr, "usage: fuzz_write_seeds <corpus folder>\n" );
		return 2;
	}
	gOut = argv[1];
	DataBlocks();
	DataPacks();
	SceneFiles();
	DdsPictures();
	HdrPictures();
	Meshes();
	NodeMaps();
	return 0;
}
