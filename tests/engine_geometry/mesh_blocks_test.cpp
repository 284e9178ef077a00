// The mesh's chunk sequence: what a new and a full mesh write byte for byte, which chunks each
// stream set writes, bad sequences refused whole, and the copy, reset and flag rules around it.
#include <gtest/gtest.h>

#include "engine_geometry/geometry_test_util.h"

namespace VGE::GeometryTest {
namespace {

using FilesTest::Cat;
using FilesTest::Head;
using FilesTest::PutU32;
using FilesTest::PutU64;

// Checks how a VMeshObj is written to and read from a run of chunks, and how copies, resets and
// setters treat its arrays. The builders assemble the bytes by hand: values go into counted
// payloads, Chunk puts a 16-byte head in front, and Cat joins them up to a closing head of id 0
// and size 0. Tests compare a saved mesh with such bytes, or load them and look at counts, stream
// flags and log lines. Each test makes its own meshes, so they need no order among themselves.
std::vector<uint8_t> Floats( std::initializer_list<float> values ) {
	std::vector<uint8_t> out( values.size() * 4 );
	std::memcpy( out.data(), values.begin(), out.size() );
	return out;
}

// Appends value by value through PutU32, while Floats copies memory as it lies, so expected floats
// have the byte order of the machine running the test.
std::vector<uint8_t> U32s( std::initializer_list<uint32_t> values ) {
	std::vector<uint8_t> out;
	for ( uint32_t v : values ) {
		PutU32( out, v );
	}
	return out;
}

std::vector<uint8_t> U64( uint64_t v ) {
	std::vector<uint8_t> out;
	PutU64( out, v );
	return out;
}

// The size comes from the payload, so the head cannot disagree with it; a test that wants a false
// length puts it in the count inside the payload.
std::vector<uint8_t> Chunk( uint64_t id, const std::vector<uint8_t> &payload ) {
	return Cat( { Head( id, payload.size() ), payload } );
}

// Chunk 1 holds a sequence of its own, an inner chunk 1 and an inner closing head: 16 + 16 + 24 +
// 16 = 72 bytes.
std::vector<uint8_t> BoundsChunk( std::initializer_list<float> centreAndHalf ) {
	return Chunk( 1, Cat( { Chunk( 1, Floats( centreAndHalf ) ), Head( 0, 0 ) } ) );
}

// An entry is a 32-bit character count, the name at two bytes a character and the matrix's 64 raw
// bytes, so Arm takes 4 + 6 + 64 = 74. The zero high byte makes this right for ASCII names only.
std::vector<uint8_t> BoneEntry( const char *name, const VMatrixT4nrf &m ) {
	std::vector<uint8_t> out;
	PutU32( out, static_cast<uint32_t>( strlen( name ) ) );
	for ( const char *c = name; *c; ++c ) {
		out.push_back( static_cast<uint8_t>( *c ) );
		out.push_back( 0 );
	}
	const uint8_t *bytes = reinterpret_cast<const uint8_t *>( m.m );
	out.insert( out.end(), bytes, bytes + 64 );
	return out;
}

class MeshBlocks : public WorldTest::CoreLogFixture {
protected:
	VStrongRef<VMeshObj> NewMesh() { return VStrongRef<VMeshObj>( new VMeshObj( VWeakRef<VWorld>() ) ); }
	// the ids of a saved sequence, in order
	static std::vector<uint64_t> ChunkIds( const std::vector<uint8_t> &bytes ) {
		std::vector<uint64_t> ids;
		// Steps from head to head over the payloads, so ids nested inside a payload are not
		// listed, while the closing head is listed as 0.
		for ( size_t at = 0; at + 16 <= bytes.size(); ) {
			uint64_t id, size;
			// Copied out because a head can start at an unaligned offset: three positions make a
			// payload of 8 + 36 = 44 bytes.
			memcpy( &id, &bytes[at], 8 );
			memcpy( &size, &bytes[at + 8], 8 );
			ids.push_back( id );
			at += 16 + size;
		}
		return ids;
	}
};

TEST_F( MeshBlocks, ANewMeshIsEmptyAndSavesOnlyItsBox ) {
	const VStrongRef<VMeshObj> mesh = NewMesh();
	EXPECT_EQ( mesh->GetStreamFlags(), 0u );
	EXPECT_TRUE( mesh->GetMeshBoundingBox().IsEmpty() );
	EXPECT_EQ( mesh->GetMeshBoundingBox().centre, VVector3nrf() );
	EXPECT_FALSE( mesh->IsIndexed() );
	EXPECT_EQ( mesh->GetClassId(), MakeClassId( "VMeshObj" ) );
	const std::vector<uint8_t> bytes = SaveMesh( *mesh );
	// The box chunk takes 72 bytes and the closing head 16.
	EXPECT_EQ( bytes.size(), 88u );
	EXPECT_EQ( bytes, Cat( { BoundsChunk( { 0, 0, 0, 0, 0, 0 } ), Head( 0, 0 ) } ) );
}

// Every stream present: chunks 1-10 and 12 in order, the bone offsets in name-key order.
TEST_F( MeshBlocks, AFullMeshSavesEveryChunkByteForByte ) {
	const VStrongRef<VMeshObj> mesh = NewMesh();
	BuildFullMesh( *mesh, 3 );
	VMatrixT4nrf spine;
	spine[12] = 2.0f;
	// Entries are written in the order of the name hashes, not alphabetically, so the expected
	// order is worked out from the same hashes.
	const bool armFirst = VString( "Arm" ).GetHash() < VString( "Spine" ).GetHash();
	const std::vector<uint8_t> arm = BoneEntry( "Arm", VMatrixT4nrf() ), spineEntry = BoneEntry( "Spine", spine );
	// The box follows from the positions: x runs 0 to 2, y 0 to 1 and z -2 to 0, giving centre 1,
	// 0.5, -1 and half size 1, 0.5, 1. Chunk 2 counts triangles, not indices, and chunk 8 carries
	// two counted arrays in one payload. The -0.0f matters, since its sign bit changes a byte.
	const std::vector<uint8_t> expected = Cat( { BoundsChunk( { 1, 0.5f, -1, 1, 0.5f, 1 } ),
		Chunk( 2, Cat( { U64( 1 ), U32s( { 0, 1, 2 } ) } ) ), Chunk( 3, Cat( { U64( 3 ), U32s( { 1, 2, 1 } ) } ) ),
		Chunk( 4, Cat( { U64( 3 ), Floats( { 0, 0, -0.0f, 1, 0.5f, -1, 2, 1, -2 } ) } ) ),
		Chunk( 5, Cat( { U64( 3 ), Floats( { 0, 0, 1, 0, 0, 1, 0, 0, 1 } ) } ) ),
		Chunk( 6, Cat( { U64( 3 ), Floats( { 0, 1, 0.25f, 0.75f, 0.5f, 0.5f } ) } ) ),
		Chunk( 7, Cat( { U64( 3 ), Floats( { 0.25f, 0.5f, 0, 0.25f, 0.5f, 1, 0.25f, 0.5f, 2 } ) } ) ),
		Chunk( 8, Cat( { U64( 3 ), Floats( { 0, 0, 1, 0, 0, 1, 0, 0, 1 } ), U64( 3 ), Floats( { 0, 0, 1, 0, 0, 1, 0, 0, 1 } ) } ) ),
		Chunk( 9, Cat( { U64( 2 ), armFirst ? arm : spineEntry, armFirst ? spineEntry : arm } ) ),
		Chunk( 10, Cat( { U64( 3 ), U32s( { 0, 1, 2, 0, 1, 1, 2, 0, 2, 1, 2, 0 } ) } ) ),
		Chunk( 12, Cat( { U64( 3 ), Floats( { 0.5f, 0.25f, 0.25f, 0, 0.5f, 0.25f, 0.25f, 0, 0.5f, 0.25f, 0.25f, 0 } ) } ) ),
		Head( 0, 0 ) } );
	const std::vector<uint8_t> saved = SaveMesh( *mesh );
	// The sizes must agree first, because the loop indexes both arrays by the length of the saved
	// one.
	ASSERT_EQ( saved.size(), expected.size() );
	for ( size_t i = 0; i < saved.size(); ++i ) {
		ASSERT_EQ( saved[i], expected[i] ) << "first difference at byte " << i;
	}

	// and it reads back to the same streams
	const VStrongRef<VMeshObj> back = NewMesh();
	ASSERT_TRUE( LoadMesh( *back, saved ) );
	EXPECT_EQ( back->GetStreamFlags(), mesh->GetStreamFlags() );
	// 0x3F covers positions, normals, UVs, colours, tangents and binormals, and 0x1800 the two
	// per-vertex bone streams. Triangles, smoothing groups and bone offsets have no bit, so saving
	// again is what proves they came back.
	EXPECT_EQ( back->GetStreamFlags(), 0x183Fu );
	EXPECT_EQ( SaveMesh( *back ), saved );
	VMatrixT4nrf offset;
	ASSERT_TRUE( back->FindBoneOffset( VString( "Spine" ), offset ) );
	EXPECT_EQ( offset, spine );
}

// Which chunks a stream set writes.
TEST_F( MeshBlocks, EachChunkIsWrittenOnlyWhenItsStreamsArePresent ) {
	struct Case {
		const char *what;
		std::function<void( VMeshObj & )> build;
		std::vector<uint64_t> ids;
	};
	const auto positions = []( VMeshObj &m ) { m.SetVertices( 3, MakeArray<float>( { 0, 0, 0, 1, 0, 0, 0, 1, 0 } ) ); };
	// Only a stream's presence matters here, so the values are all 1. The length n must be the 3
	// vertices times the stream's width: 9 for vectors, 12 for bone weights.
	const auto ones = []( int n ) { return MakeArray( std::vector<float>( n, 1.0f ) ); };
	// Some chunks need a pair: tangents without binormals, or bone weights without bone indices,
	// are left out of the file. With both bone streams there, chunk 9 is written even though no
	// offset was added. Expanding removes the triangles and with them chunk 2.
	const Case cases[] = {
		{ "positions only", positions, { 1, 4, 0 } },
		{ "smoothing groups need positions", []( VMeshObj &m ) { m.SetSmoothingGroups( MakeArray<uint32_t>( { 1, 1, 1 } ) ); }, { 1, 0 } },
		{ "smoothing groups", [&]( VMeshObj &m ) { positions( m ); m.SetSmoothingGroups( MakeArray<uint32_t>( { 1, 1, 1 } ) ); }, { 1, 3, 4, 0 } },
		{ "tangents without binormals", [&]( VMeshObj &m ) { positions( m ); m.SetStream( VMeshObj::Stream_Tangents, ones( 9 ) ); }, { 1, 4, 0 } },
		{ "both tangent streams", [&]( VMeshObj &m ) {
			  positions( m );
			  m.SetStream( VMeshObj::Stream_Tangents, ones( 9 ) );
			  m.SetStream( VMeshObj::Stream_Binormals, ones( 9 ) );
		  }, { 1, 4, 8, 0 } },
		{ "bone weights alone", [&]( VMeshObj &m ) { positions( m ); m.SetStream( VMeshObj::Stream_BoneWeights, ones( 12 ) ); }, { 1, 4, 0 } },
		{ "both bone streams without offsets", [&]( VMeshObj &m ) {
			  positions( m );
			  m.SetStream( VMeshObj::Stream_BoneWeights, ones( 12 ) );
			  m.SetIndexStream( VMeshObj::Stream_BoneIndices, MakeArray( std::vector<uint32_t>( 12, 0 ) ) );
		  }, { 1, 4, 9, 10, 12, 0 } },
		{ "an indexed mesh", [&]( VMeshObj &m ) { positions( m ); m.SetTriangles( 1, MakeArray<uint32_t>( { 0, 1, 2 } ) ); }, { 1, 2, 4, 0 } },
		{ "an expanded mesh", [&]( VMeshObj &m ) {
			  positions( m );
			  m.SetTriangles( 1, MakeArray<uint32_t>( { 0, 1, 2 } ) );
			  VProgressInterface progress;
			  m.Expand( progress );
		  }, { 1, 4, 0 } },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		const VStrongRef<VMeshObj> mesh = NewMesh();
		c.build( *mesh );
		const std::vector<uint8_t> bytes = SaveMesh( *mesh );
		EXPECT_EQ( ChunkIds( bytes ), c.ids );
		const VStrongRef<VMeshObj> back = NewMesh();
		ASSERT_TRUE( LoadMesh( *back, bytes ) );
		EXPECT_EQ( back->IsIndexed(), mesh->IsIndexed() );
		EXPECT_EQ( back->GetBoneOffsetCount(), 0u );
	}
	// bone streams without offsets write an entry count of 0
	const VStrongRef<VMeshObj> mesh = NewMesh();
	// Index 6 is the case with both bone streams and no offsets; a case inserted above it must
	// move this number.
	cases[6].build( *mesh );
	const std::vector<uint8_t> bytes = SaveMesh( *mesh );
	const std::vector<uint8_t> chunk9 = Chunk( 9, U64( 0 ) );
	EXPECT_NE( std::search( bytes.begin(), bytes.end(), chunk9.begin(), chunk9.end() ), bytes.end() );
}

// Sequences that must be refused whole: the load fails, the log has a level-3 line and the
// mesh ends empty; nothing is read past an array (the sanitizer builds check that).
TEST_F( MeshBlocks, BadSequencesAreRefusedAndLeaveTheMeshEmpty ) {
	const auto positions = Chunk( 4, Cat( { U64( 3 ), Floats( { 0, 0, 0, 1, 0, 0, 0, 1, 0 } ) } ) );
	// A position takes 12 bytes, so this is the smallest count whose array exceeds kMaxArrayBytes.
	const uint64_t overLimit = VMeshObj::kMaxArrayBytes / 12 + 1;
	struct Case {
		const char *what;
		std::vector<uint8_t> bytes;
	};
	// The wrapping count times 12 is 2^64 + 8, which becomes 8 in 64 bits and would seem to fit
	// the 12 bytes present, so a check on the product alone would let it through. Four positions
	// need 48 bytes where the chunk has 36. Index 3 is one past the last of three vertices. The
	// empty chunk 3 lacks even its 8-byte count.
	const Case cases[] = {
		{ "a count just over the limit", Cat( { Chunk( 4, Cat( { U64( overLimit ), Floats( { 0, 0, 0 } ) } ) ), Head( 0, 0 ) } ) },
		{ "a count whose size wraps", Cat( { Chunk( 4, Cat( { U64( 0x1555555555555556ull ), Floats( { 0, 0, 0 } ) } ) ), Head( 0, 0 ) } ) },
		{ "a count beyond its chunk", Cat( { Chunk( 4, Cat( { U64( 4 ), Floats( { 0, 0, 0, 1, 0, 0, 0, 1, 0 } ) } ) ), Head( 0, 0 ) } ) },
		{ "positions shorter than normals",
			Cat( { positions, Chunk( 5, Cat( { U64( 4 ), Floats( { 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1 } ) } ) ), Head( 0, 0 ) } ) },
		{ "an index equal to the vertex count", Cat( { positions, Chunk( 2, Cat( { U64( 1 ), U32s( { 0, 1, 3 } ) } ) ), Head( 0, 0 ) } ) },
		{ "normals without positions", Cat( { Chunk( 5, Cat( { U64( 1 ), Floats( { 0, 0, 1 } ) } ) ), Head( 0, 0 ) } ) },
		{ "a bone name longer than its chunk", Cat( { Chunk( 9, Cat( { U64( 1 ), U32s( { 1000 } ) } ) ), Head( 0, 0 ) } ) },
		{ "a chunk too short for its count", Cat( { Chunk( 3, {} ), positions, Head( 0, 0 ) } ) },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		const VStrongRef<VMeshObj> mesh = NewMesh();
		// Starting from a quad makes the zero checks below prove that a refused load clears the
		// old contents.
		BuildQuad( *mesh );
		const size_t before = log.Count( 3, "" );
		EXPECT_FALSE( LoadMesh( *mesh, c.bytes ) );
		EXPECT_GT( log.Count( 3, "" ), before );
		EXPECT_EQ( mesh->GetVertexCount(), 0u );
		EXPECT_EQ( mesh->GetStreamFlags(), 0u );
		EXPECT_FALSE( mesh->IsIndexed() );
	}
}

// A full sequence cut at every byte never loads and never reads beyond what it has.
TEST_F( MeshBlocks, ASequenceCutAtEveryByteFails ) {
	const VStrongRef<VMeshObj> full = NewMesh();
	BuildFullMesh( *full, 4 );
	const std::vector<uint8_t> bytes = SaveMesh( *full );
	// The full length is left out because it does load. Cutting just the closing 16 bytes leaves
	// every chunk whole, and even that must fail.
	for ( size_t cut = 0; cut < bytes.size(); ++cut ) {
		const VStrongRef<VMeshObj> mesh = NewMesh();
		EXPECT_FALSE( LoadMesh( *mesh, std::vector<uint8_t>( bytes.begin(), bytes.begin() + cut ) ) ) << "cut at " << cut;
		EXPECT_EQ( mesh->GetVertexCount(), 0u );
	}
}

// The later count wins; unknown chunks are skipped, and the load of the mesh's file says in one
// line that it passed over them (a save over it drops them); a repeated bone name keeps the later
// matrix.
TEST_F( MeshBlocks, LaterChunksDecideAndUnknownOnesAreSkipped ) {
	VMatrixT4nrf first, second;
	first[0] = 3.0f;
	second[0] = 5.0f;
	// Four positions followed by three normals make a mesh of three vertices; three followed by
	// four are refused, as the positions would be too short. The first unknown chunk, 11, starts
	// after chunk 4's 16 + 8 + 48 = 72 bytes, the offset in the message below.
	const std::vector<uint8_t> bytes = Cat( { Chunk( 4, Cat( { U64( 4 ), Floats( { 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0 } ) } ) ),
		Chunk( 11, U64( 77 ) ), Chunk( 5, Cat( { U64( 3 ), Floats( { 0, 0, 1, 0, 0, 1, 0, 0, 1 } ) } ) ), Chunk( 13, U64( 1 ) ),
		Chunk( 9, Cat( { U64( 2 ), BoneEntry( "Hip", first ), BoneEntry( "Hip", second ) } ) ), Head( 0, 0 ) } );
	const VStrongRef<VMeshObj> mesh = NewMesh();
	const size_t before = log.Count( 3, "" );
	ASSERT_TRUE( LoadMesh( *mesh, bytes ) );
	EXPECT_EQ( log.Count( 3, "" ), before + 1 );
	EXPECT_EQ( log.Count( 3, "holds chunks this build does not read whole (2, the first at offset 72)" ), 1u );
	EXPECT_TRUE( mesh->GetMeshBlocks().HasUnreadParts() );
	EXPECT_EQ( mesh->GetVertexCount(), 3u );
	EXPECT_EQ( mesh->GetStreamFlags(), 0x3u );
	EXPECT_EQ( mesh->GetBoneOffsetCount(), 1u );
	VMatrixT4nrf kept;
	ASSERT_TRUE( mesh->FindBoneOffset( VString( "Hip" ), kept ) );
	EXPECT_EQ( kept, second );

	// a later count of 0 leaves no stream behind, so the mesh saves what it holds
	const VStrongRef<VMeshObj> emptied = NewMesh();
	ASSERT_TRUE(
		LoadMesh( *emptied, Cat( { Chunk( 4, Cat( { U64( 1 ), Floats( { 1, 2, 3 } ) } ) ), Chunk( 5, U64( 0 ) ), Head( 0, 0 ) } ) ) );
	EXPECT_EQ( emptied->GetVertexCount(), 0u );
	EXPECT_EQ( emptied->GetStreamFlags(), 0u );
}

// Code that reuses a mesh after a reset still finds the old bone entries, here both Arm and Spine,
// although the vertices and flags are gone.
TEST_F( MeshBlocks, ResetKeepsBoneOffsets ) {
	const VStrongRef<VMeshObj> mesh = NewMesh();
	BuildFullMesh( *mesh );
	ASSERT_TRUE( mesh->GetMeshBlocks().ResetData() );
	EXPECT_EQ( mesh->GetVertexCount(), 0u );
	EXPECT_EQ( mesh->GetStreamFlags(), 0u );
	EXPECT_FALSE( mesh->GetPositions().IsValid() );
	EXPECT_EQ( mesh->GetBoneOffsetCount(), 2u );
}

// A shared copy reads the source's arrays; a duplicate owns its own; an Expand of a sharing
// copy installs new arrays and leaves the source as it was.
TEST_F( MeshBlocks, CopiesShareOrDuplicateTheArrays ) {
	const VStrongRef<VMeshObj> source = NewMesh();
	BuildQuad( *source );
	const VStrongRef<VMeshObj> shared = NewMesh();
	const VStrongRef<VMeshObj> owned = NewMesh();
	// A null option pointer means sharing; duplicating has to be asked for through a flag passed
	// by address.
	ASSERT_TRUE( shared->GetMeshBlocks().CopyData( nullptr, source ) );
	uint32_t duplicate = VMeshObj::CopyDuplicateArrays;
	ASSERT_TRUE( owned->GetMeshBlocks().CopyData( &duplicate, source ) );

	EXPECT_EQ( shared->GetPositions().Get(), source->GetPositions().Get() );
	EXPECT_EQ( shared->GetTriangles().Get(), source->GetTriangles().Get() );
	EXPECT_NE( owned->GetPositions().Get(), source->GetPositions().Get() );
	EXPECT_EQ( ArrayOf( owned->GetPositions(), 12 ), ArrayOf( source->GetPositions(), 12 ) );
	EXPECT_EQ( ArrayOf( owned->GetTriangles(), 6 ), ArrayOf( source->GetTriangles(), 6 ) );
	EXPECT_EQ( owned->GetStreamFlags(), source->GetStreamFlags() );

	// Holds the values themselves, to show that Expand on the sharing mesh did not write through
	// the array both meshes hold.
	const std::vector<float> before = ArrayOf( source->GetPositions(), 12 );
	VProgressInterface progress;
	ASSERT_TRUE( shared->Expand( progress ) );
	EXPECT_EQ( shared->GetVertexCount(), 6u );
	EXPECT_TRUE( source->IsIndexed() );
	EXPECT_EQ( source->GetVertexCount(), 4u );
	EXPECT_EQ( ArrayOf( source->GetPositions(), 12 ), before );
	EXPECT_NE( shared->GetPositions().Get(), source->GetPositions().Get() );
}

// A layout cached for the mesh stays while the stream set stays, and goes when it changes.
TEST_F( MeshBlocks, AStreamSetChangeDropsTheLayoutCache ) {
	const VStrongRef<VMeshObj> mesh = NewMesh();
	BuildQuad( *mesh );
	const VStrongRef<VGeneralObj> layout( new VGeneralObj() );
	mesh->AddLayout( layout );
	// Adding the same object again keeps a single entry.
	mesh->AddLayout( layout );
	EXPECT_EQ( mesh->GetLayoutCount(), 1u );
	mesh->UpdateStreamFlags();
	mesh->UpdateStreamFlags();
	EXPECT_TRUE( mesh->HasLayout( layout ) );
	// Colours take three floats for each of the four vertices. Their bit 0x8 joins the quad's 0x7,
	// and that change empties the cache.
	mesh->SetStream( VMeshObj::Stream_Colors, MakeArray( std::vector<float>( 12, 1.0f ) ) );
	EXPECT_EQ( mesh->GetStreamFlags(), 0xFu );
	EXPECT_EQ( mesh->GetLayoutCount(), 0u );
	// Only the local reference is left, so the mesh has released the layout as well as forgotten
	// it.
	EXPECT_EQ( layout.GetCounts()->GetStrong(), 1 );
}

TEST_F( MeshBlocks, VertexSettersBuildTheMesh ) {
	const VStrongRef<VMeshObj> mesh = NewMesh();
	mesh->SetVertices( 0, MakeArray<float>( { 1, 2, 3 } ) );
	EXPECT_EQ( mesh->GetVertexCount(), 0u );
	// The two points span x -1 to 3, y 2 to 4 and z -5 to 3, hence centre 1, 3, -1 and half size
	// 2, 1, 4.
	mesh->SetVertices( 2, MakeArray<float>( { -1, 2, 3, 3, 4, -5 } ) );
	EXPECT_EQ( mesh->GetMeshBoundingBox().centre, VVector3nrf( 1, 3, -1 ) );
	EXPECT_EQ( mesh->GetMeshBoundingBox().half, VVector3nrf( 2, 1, 4 ) );
	// Index 2 does not exist in a mesh of two vertices, so the call is refused.
	EXPECT_FALSE( mesh->SetTriangles( 1, MakeArray<uint32_t>( { 0, 1, 2 } ) ) );
	// Replaces the positions with five zeroed ones, and the flags gain 0x80 beside the position
	// bit 0x1.
	mesh->SetVertexCount( 5 );
	EXPECT_EQ( mesh->GetStreamFlags(), 0x81u );
	EXPECT_EQ( ArrayOf( mesh->GetPositions(), 15 ), std::vector<float>( 15, 0.0f ) );
	mesh->GetMeshBlocks().ResetData();
	EXPECT_FALSE( mesh->IsDynamic() );
	// This many positions would need 12 times the permitted bytes. The reset before it matters:
	// without it the count would still be 5, and a refused call could not be told by a count of 0.
	mesh->SetVertexCount( VMeshObj::kMaxArrayBytes );
	EXPECT_EQ( mesh->GetVertexCount(), 0u );
	EXPECT_FALSE( mesh->IsDynamic() );
}

} // namespace
} // namespace VGE::GeometryTest
