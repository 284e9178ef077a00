// Saving, loading and copying node maps: the block's bytes, bad input and clones.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "nodemap_test_util.h"
#include "vcore/files/vdatablock.h"
#include "vcore_files/log_capture.h"

namespace VGE {
namespace {

using FilesTest::MemFile;
using NavTest::GraphIsSound;
using NavTest::ShapeOf;
using NavTest::Soup;
using NavTest::V3;

// Shares the plumbing of the save and load tests: maps go through a MemFile, so a test can check
// or corrupt exact bytes, and log lines caught by the base fixture are counted by ErrorLines.
class PathfindingNodeMapIo : public FilesTest::CoreLogFixture {
protected:
	// Returns the bytes by value, so the result does not depend on the file, which goes out of
	// scope here. A failed save is recorded but does not stop the caller, so size checks must
	// follow before any indexing.
	static std::vector<uint8_t> SaveBytes( VPathfindingNodeMap &map ) {
		MemFile *mem = nullptr;
		const VStrongRef<VFile> file = FilesTest::Mem( mem );
		EXPECT_TRUE( map.Save( file ) );
		return mem->bytes;
	}
	// The end offset is separate from the size of bytes, so a test can end the payload before the
	// file itself runs out.
	static bool LoadBytes( VPathfindingNodeMap &map, const std::vector<uint8_t> &bytes, uint64_t end ) {
		MemFile *mem = nullptr;
		const VStrongRef<VFile> file = FilesTest::Mem( mem, bytes );
		return map.Load( file, end );
	}
	static bool LoadBytes( VPathfindingNodeMap &map, const std::vector<uint8_t> &bytes ) { return LoadBytes( map, bytes, bytes.size() ); }
	// Counts the level-3 lines captured since the last call. Tests call this once per loop round
	// and expect an exact count, which relies on Take emptying the capture.
	size_t ErrorLines() {
		size_t n = 0;
		for ( const auto &line : capture.Take() ) {
			n += line.first == 3;
		}
		return n;
	}
};

// Copies with memcpy because offsets such as 97 and 105 are not aligned for a uint64_t. Nothing
// checks the range, so callers assert the size of the vector first.
uint64_t U64At( const std::vector<uint8_t> &bytes, size_t at ) {
	uint64_t v = 0;
	std::memcpy( &v, bytes.data() + at, 8 );
	return v;
}

// Writes each float's bit pattern as a u32, so positions reach the file without any rounding.
void PutPositions( std::vector<uint8_t> &out, std::initializer_list<float> values ) {
	for ( float f : values ) {
		uint32_t bits;
		std::memcpy( &bits, &f, 4 );
		FilesTest::PutU32( out, bits );
	}
}

// Two triangles sharing the edge (1,0,0)-(0,1,0): node 0 links with kind 4, node 1 with kind 5.
std::vector<uint8_t> TwoNodePayload() {
	std::vector<uint8_t> out;
	FilesTest::PutU64( out, 6 );
	// The shared edge lies between corners 1 and 2 of the first triangle and between corners 2 and
	// 0 of the second.
	PutPositions( out, { 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 } );
	// Size of the link data in bytes: two nodes, each with an 8-byte link count and one 9-byte
	// record (a kind byte and a u64 position), so 2 * (8 + 9) = 34.
	FilesTest::PutU64( out, 34 );
	FilesTest::PutU64( out, 1 );
	out.push_back( 4 );
	FilesTest::PutU64( out, 1 );
	FilesTest::PutU64( out, 1 );
	out.push_back( 5 );
	FilesTest::PutU64( out, 0 );
	return out;
}

TEST_F( PathfindingNodeMapIo, BlockSizes ) {
	VPathfindingNodeMap empty, one, two;
	Soup().Add( V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 0 ) ).BuildInto( one );
	Soup().Add( V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 0 ) ).Add( V3( 1, 0, 0 ), V3( 1, 1, 0 ), V3( 0, 1, 0 ) ).BuildInto( two );
	const std::vector<uint8_t> e = SaveBytes( empty ), o = SaveBytes( one ), t = SaveBytes( two );
	// An empty map still writes both u64 fields, the vertex count and the link data size, hence 16
	// bytes.
	ASSERT_EQ( e.size(), 16u );
	EXPECT_EQ( U64At( e, 0 ), 0u );
	EXPECT_EQ( U64At( e, 8 ), 0u );
	// 8 for the vertex count, 3 * 12 for the positions, 8 for the link data size and 8 for the
	// node's zero link count make 60. The size field therefore sits at 8 + 36 = 44.
	ASSERT_EQ( o.size(), 60u );
	EXPECT_EQ( U64At( o, 0 ), 3u );
	EXPECT_EQ( U64At( o, 44 ), 8u );
	EXPECT_EQ( U64At( o, 52 ), 0u );
	// 8 + 6 * 12 + 8 + 34 = 122. Link data starts at 88: node 0 has its count at 88, kind at 96
	// and target at 97; node 1 follows 17 bytes later at 105, 113 and 114.
	ASSERT_EQ( t.size(), 122u );
	EXPECT_EQ( U64At( t, 0 ), 6u );
	EXPECT_EQ( U64At( t, 80 ), 34u );
	// each node: one link to the other's position, kinds 4 and 5 in list order
	EXPECT_EQ( U64At( t, 88 ), 1u );
	EXPECT_EQ( U64At( t, 97 ), 1u );
	EXPECT_EQ( U64At( t, 105 ), 1u );
	EXPECT_EQ( U64At( t, 114 ), 0u );
	// Compared as a set, so the test does not fix which of the two nodes comes first in the list.
	EXPECT_EQ( std::set<uint8_t>( { t[96], t[113] } ), std::set<uint8_t>( { 4, 5 } ) );

	for ( const auto *bytes : { &e, &o, &t } ) {
		VPathfindingNodeMap loaded;
		ASSERT_TRUE( LoadBytes( loaded, *bytes ) );
		EXPECT_EQ( loaded.GetNodeCount(), ( bytes->size() == 16 ? 0u : ( bytes->size() == 60 ? 1u : 2u ) ) );
		EXPECT_TRUE( GraphIsSound( loaded ) );
	}
	EXPECT_EQ( ErrorLines(), 0u );
}

TEST_F( PathfindingNodeMapIo, TrailingVerticesAreIgnored ) {
	std::vector<uint8_t> bytes;
	// Seven vertices make 7 / 3 = 2 whole triangles; the seventh position belongs to no node. The
	// link data must still be found after all seven, at byte 8 + 84 = 92.
	FilesTest::PutU64( bytes, 7 );
	PutPositions( bytes, { 0, 0, 0, 1, 0, 0, 0, 1, 0, 4, 4, 4, 5, 4, 4, 4, 5, 4, 9, 9, 9 } );
	// Two nodes without links: two zero counts of 8 bytes each.
	FilesTest::PutU64( bytes, 16 );
	FilesTest::PutU64( bytes, 0 );
	FilesTest::PutU64( bytes, 0 );
	VPathfindingNodeMap map;
	ASSERT_TRUE( LoadBytes( map, bytes ) );
	EXPECT_EQ( map.GetNodeCount(), 2u );
}

// Nodes 0 and 1 share an edge; node 2 lies apart and carries the records given.
std::vector<uint8_t> ThreeNodePayload( const std::vector<std::pair<uint8_t, uint64_t>> &recordsOf2, uint64_t countOf2 ) {
	const std::vector<uint8_t> two = TwoNodePayload();
	std::vector<uint8_t> out;
	FilesTest::PutU64( out, 9 );
	// Bytes 8 to 80 of the two-node payload are its six positions; the vertex count before them is
	// replaced by 9.
	out.insert( out.end(), two.begin() + 8, two.begin() + 80 );
	PutPositions( out, { 5, 5, 5, 6, 5, 5, 5, 6, 5 } );
	// 34 bytes for nodes 0 and 1, 8 for node 2's count and 9 for each record really present. With
	// one record that is 51, whatever countOf2 says.
	FilesTest::PutU64( out, 34 + 8 + 9 * recordsOf2.size() );
	out.insert( out.end(), two.begin() + 88, two.end() );
	FilesTest::PutU64( out, countOf2 );
	for ( const auto &r : recordsOf2 ) {
		out.push_back( r.first );
		FilesTest::PutU64( out, r.second );
	}
	return out;
}

// Every bad link record fails the load with a level-3 line; the nodes stay, and so do the
// links read before that still have their link back.
TEST_F( PathfindingNodeMapIo, BadLinkRecordsFailAndKeepWhatWasRead ) {
	{
		// The same payload without records for node 2 must load, so the failures below come from
		// the records alone.
		VPathfindingNodeMap map;
		ASSERT_TRUE( LoadBytes( map, ThreeNodePayload( {}, 0 ) ) );
		ASSERT_TRUE( GraphIsSound( map ) );
	}
	struct Row {
		const char *name;
		std::vector<std::pair<uint8_t, uint64_t>> records;
		uint64_t count;
	};
	// With three nodes the valid positions are 0 to 2, the valid kinds are 0 to 5, and the records
	// belong to node 2. Hence position 3 is the first one out of range and position 2 is the
	// self-link.
	const Row rows[] = {
		{ "index at the node count", { { 0, 3 } }, 1 },
		{ "index far past the node count", { { 0, 0xFFFFFFFFFFFFFFFFull } }, 1 },
		{ "kind 6", { { 6, 0 } }, 1 },
		{ "self-link", { { 0, 2 } }, 1 },
		{ "a second link to one node", { { 0, 0 }, { 1, 0 } }, 2 },
		{ "no link back", { { 0, 0 } }, 1 },
		{ "link count past the data", { { 0, 0 } }, 2 },
	};
	for ( const Row &r : rows ) {
		VPathfindingNodeMap map;
		EXPECT_FALSE( LoadBytes( map, ThreeNodePayload( r.records, r.count ) ) ) << r.name;
		EXPECT_EQ( ErrorLines(), 1u ) << r.name;
		EXPECT_TRUE( GraphIsSound( map ) ) << r.name;
		VPathfindingNodeMap::Reader reader( map );
		ASSERT_EQ( reader.GetNodeCount(), 3u ) << r.name;
		// Node 0 keeps its link to node 1, which is paired. Node 2 ends with none, even in the
		// rows whose first record is well formed, because node 0 never links back to it.
		EXPECT_EQ( reader.GetNodes().GetFirst()->value->GetLinks().size(), 1u ) << r.name;
		EXPECT_EQ( reader.GetNodes().GetLast()->value->GetLinks().size(), 0u ) << r.name;
	}
}

TEST_F( PathfindingNodeMapIo, CutPayloadsFail ) {
	const std::vector<uint8_t> good = TwoNodePayload();
	// cut at every byte, both as a short file and as a payload that ends early
	for ( size_t cut = 0; cut < good.size(); ++cut ) {
		const std::vector<uint8_t> shortFile( good.begin(), good.begin() + long( cut ) );
		VPathfindingNodeMap a, b;
		EXPECT_FALSE( LoadBytes( a, shortFile ) ) << cut;
		EXPECT_FALSE( LoadBytes( b, good, cut ) ) << cut;
		EXPECT_EQ( ErrorLines(), 2u ) << cut;
		// The positions end at byte 8 + 72 = 80. A shorter cut leaves no nodes, even at 44 where
		// the first triangle is complete; from 80 on both nodes stay although the link data is
		// missing or cut.
		EXPECT_EQ( a.GetNodeCount(), cut >= 80 ? 2u : 0u ) << cut;
		EXPECT_TRUE( ShapeOf( a ) == ShapeOf( b ) ) << cut;
	}
}

// The link data size may not reach past the block's chunk, even where the file goes on.
TEST_F( PathfindingNodeMapIo, LinkDataPastTheChunkFails ) {
	std::vector<uint8_t> payload = TwoNodePayload();
	std::vector<uint8_t> longer;
	// Claims 54 bytes where 34 are left in the chunk. The 20 extra bytes do exist in the file,
	// inside chunk 71, so only the end passed to Load can expose the claim.
	FilesTest::PutU64( longer, 34 + 20 );
	std::copy( longer.begin(), longer.end(), payload.begin() + 80 );
	const std::vector<uint8_t> file =
		FilesTest::Cat( { FilesTest::Head( 70, payload.size() ), payload, FilesTest::Head( 71, 64 ), std::vector<uint8_t>( 64, 0 ) } );
	MemFile *mem = nullptr;
	const VStrongRef<VFile> f = FilesTest::Mem( mem, file );
	VDataBlock outer( f );
	ASSERT_EQ( outer.ReadChunk(), 70u );
	VPathfindingNodeMap map;
	EXPECT_FALSE( map.Load( f, outer.GetChunkEnd() ) );
	EXPECT_EQ( ErrorLines(), 1u );
	EXPECT_EQ( map.GetNodeCount(), 2u );
	// The failed load must not put the enclosing block into an error state.
	EXPECT_TRUE( outer.IsOk() );
}

// Inside a chunk, as a scene file holds it: the load reads exactly the payload.
TEST_F( PathfindingNodeMapIo, RoundTripInsideAChunk ) {
	const Soup soup = NavTest::Grid( 8, 7, 1.5f, 0.4f, 3, []( float x, float y ) { return std::sin( x ) + 0.3f * y; } );
	VPathfindingNodeMap map;
	soup.BuildInto( map );
	MemFile *mem = nullptr;
	const VStrongRef<VFile> f = FilesTest::Mem( mem );
	{
		VDataBlock block( f );
		ASSERT_TRUE( block.BeginChunk( 70 ) );
		ASSERT_TRUE( map.Save( f ) );
		block.EndChunk();
		ASSERT_TRUE( block.BeginChunk( 0 ) );
		block.EndChunk();
		ASSERT_TRUE( block.IsOk() );
	}
	// Writing left the position at the end of the file, and the second block reads from wherever
	// the file stands.
	f->Seek( 0, VFile::SeekStart );
	VDataBlock block( f );
	ASSERT_EQ( block.ReadChunk(), 70u );
	VPathfindingNodeMap loaded;
	ASSERT_TRUE( loaded.Load( f, block.GetChunkEnd() ) );
	// A load that stopped short or read on would leave the position off the chunk's end, and the
	// reader of the next chunk would start in the wrong place.
	EXPECT_EQ( f->Tell(), block.GetChunkEnd() );
	EXPECT_TRUE( ShapeOf( loaded ) == ShapeOf( map ) );
	EXPECT_TRUE( GraphIsSound( loaded ) );
}

TEST_F( PathfindingNodeMapIo, LoadSaveLoadKeepsTheBytes ) {
	const Soup soup = NavTest::Grid( 10, 9, 1.0f, 0.3f, 11, []( float x, float y ) { return 0.2f * std::cos( x * y ); } );
	VPathfindingNodeMap built, first, second;
	soup.BuildInto( built );
	const std::vector<uint8_t> bytes = SaveBytes( built );
	ASSERT_TRUE( LoadBytes( first, bytes ) );
	const std::vector<uint8_t> again = SaveBytes( first );
	// Equal bytes mean that loading keeps the order of the nodes and of each node's links, since
	// targets are stored as list positions.
	EXPECT_EQ( again, bytes );
	ASSERT_TRUE( LoadBytes( second, again ) );
	EXPECT_TRUE( ShapeOf( second ) == ShapeOf( built ) );
	// a load replaces what the map held
	ASSERT_TRUE( LoadBytes( second, SaveBytes( *std::make_unique<VPathfindingNodeMap>() ) ) );
	EXPECT_EQ( second.GetNodeCount(), 0u );
}

TEST_F( PathfindingNodeMapIo, CloneCopiesEverythingAndSharesNothing ) {
	const Soup soup = NavTest::Grid( 7, 6, 1.0f, 0.3f, 5, []( float, float ) { return 0.0f; } );
	VStrongRef<VPathfindingNodeMap> map( new VPathfindingNodeMap );
	soup.BuildInto( *map );
	const VStrongRef<VPathfindingNodeMap> copy = map->Clone();
	ASSERT_TRUE( copy.IsValid() );
	EXPECT_TRUE( ShapeOf( *copy ) == ShapeOf( *map ) );
	// The reference recovered from the raw pointer must be the one Clone returned.
	EXPECT_TRUE( GetSelfRef<VPathfindingNodeMap>( copy.Get() ) == copy );
	// Holds the addresses of nodes and links alike. The original map stays alive throughout, so
	// the copy cannot reuse one of these addresses by chance.
	std::set<const void *> original;
	{
		VPathfindingNodeMap::Reader reader( *map );
		for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next ) {
			original.insert( n->value );
			for ( const VPathfindingLink &l : n->value->GetLinks() ) {
				original.insert( &l );
			}
		}
	}
	VPathfindingNodeMap::Reader reader( *copy );
	for ( auto *n = reader.GetNodes().GetFirst(); n != nullptr; n = n->next ) {
		EXPECT_FALSE( original.count( n->value ) );
		for ( const VPathfindingLink &l : n->value->GetLinks() ) {
			EXPECT_FALSE( original.count( &l ) );
			// Catches a clone whose links were copied but still point at the original's nodes.
			EXPECT_FALSE( original.count( l.target ) );
		}
	}
	VPathfindingNodeMap empty;
	EXPECT_EQ( empty.Clone()->GetNodeCount(), 0u );
}

// A link to a node of another map cannot be named by a position: the save fails.
TEST_F( PathfindingNodeMapIo, SavingALinkOutsideTheMapFails ) {
	VPathfindingNodeMap map, other;
	Soup().Add( V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 0 ) ).BuildInto( map );
	Soup().Add( V3( 0, 0, 0 ), V3( 1, 0, 0 ), V3( 0, 1, 0 ) ).BuildInto( other );
	VPathfindingNode *stranger = nullptr;
	{
		VPathfindingNodeMap::Reader reader( other );
		// The pointer is used after the reader is gone; it stays good because the other map is
		// neither changed nor destroyed before the link is removed.
		stranger = reader.GetNodes().GetFirst()->value;
	}
	VPathfindingNode *node = nullptr;
	{
		VPathfindingNodeMap::Reader reader( map );
		node = reader.GetNodes().GetFirst()->value;
	}
	node->AddLink( stranger, 3 );
	MemFile *mem = nullptr;
	EXPECT_FALSE( map.Save( FilesTest::Mem( mem ) ) );
	EXPECT_EQ( ErrorLines(), 1u );
	// Locals are destroyed in reverse order, so other goes before map; without this, map's node
	// would be left with a link to a destroyed node.
	node->RemoveLinksTo( stranger );
}

} // namespace
} // namespace VGE
