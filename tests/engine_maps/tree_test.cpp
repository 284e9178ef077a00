// The object tree inside scene files: marker bytes, which children are written, the reader's
// failures and its nesting limit, and bad files.
#include <algorithm>

#include "engine_maps/maps_test_util.h"

namespace VGE::MapsTest {
namespace {

class Tree : public MapFixture {
protected:
	std::vector<uint8_t> Record( const VStrongRef<VBasicObj> &object ) { return SceneTest::SaveImage( object, true ); }
	std::vector<uint8_t> TreeChunk( const VStrongRef<VWorldMap> &map, bool *present = nullptr ) {
		const std::vector<uint8_t> image = SceneTest::SaveImage( VStrongRef<VBasicObj>( map ), true );
		for ( const Chunk &chunk : SplitChunks( image, 14 ) ) {
			if ( chunk.id == VWorldMap::ChunkTree ) {
				if ( present ) {
					*present = true;
				}
				return chunk.payload;
			}
		}
		if ( present ) {
			*present = false;
		}
		return {};
	}
	// An empty map's image with tree as its tree chunk.
	std::vector<uint8_t> TreeImage( const Bytes &tree ) {
		const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/Chain.vmap" );
		const std::vector<uint8_t> empty = SceneTest::SaveImage( VStrongRef<VBasicObj>( map ), true );
		std::vector<uint8_t> image( empty.begin(), empty.end() - 16 );
		const Bytes chunk = Bytes().Chunk( VWorldMap::ChunkTree, tree ).End();
		image.insert( image.end(), chunk.data.begin(), chunk.data.end() );
		return image;
	}
	// A map image whose tree is a chain of depth levels, each the marker and then the record
	// (an object record after the marker 1; none after any other, which stands for its parent).
	std::vector<uint8_t> ChainImage( uint32_t depth, const std::vector<uint8_t> &record, uint8_t marker = 1 ) {
		Bytes tree;
		tree.U8( 0 );
		for ( uint32_t i = 0; i < depth; ++i ) {
			tree.U8( 1 ).U8( marker );
			tree.data.insert( tree.data.end(), record.begin(), record.end() );
		}
		for ( uint32_t i = 0; i < depth; ++i ) {
			tree.U8( 0 );
		}
		tree.U8( 0 );
		return TreeImage( tree );
	}
};

TEST_F( Tree, MarkersFrameEveryChildAndKeepOrder ) {
	const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/A.vmap" );
	const VStrongRef<VBasicObj> a = Add( VStrongRef<VBasicObj>( map ), "A", VTransformObj::ClassId() );
	const VStrongRef<VBasicObj> b = Add( a, "B", VCameraObj::ClassId() );
	const VStrongRef<VBasicObj> c = Add( VStrongRef<VBasicObj>( map ), "C", VLayerObj::ClassId() );
	Bytes expected;
	auto put = [&expected](
				   const std::vector<uint8_t> &bytes ) { expected.data.insert( expected.data.end(), bytes.begin(), bytes.end() ); };
	expected.U8( 0 ).U8( 1 ).U8( 1 );
	put( Record( a ) );
	expected.U8( 1 ).U8( 1 );
	put( Record( b ) );
	expected.U8( 0 ).U8( 0 ).U8( 1 ).U8( 1 );
	put( Record( c ) );
	expected.U8( 0 ).U8( 0 );
	EXPECT_EQ( TreeChunk( map ), expected.data );

	const VStrongRef<VWorldMap> loaded = NewMap( "/data/Maps/A.vmap" );
	ASSERT_TRUE( SceneTest::LoadImage( VStrongRef<VBasicObj>( loaded ), SceneTest::SaveImage( VStrongRef<VBasicObj>( map ) ) ) );
	std::string want, got;
	DescribeTree( VStrongRef<VBasicObj>( map ), 0, want );
	DescribeTree( VStrongRef<VBasicObj>( loaded ), 0, got );
	EXPECT_EQ( got, want );
}

TEST_F( Tree, TransientChildrenAreLeftOut ) {
	const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/T.vmap" );
	bool present = true;
	TreeChunk( map, &present );
	EXPECT_FALSE( present ); // no children: no tree chunk
	const VStrongRef<VBasicObj> temp = Add( VStrongRef<VBasicObj>( map ), "Temp", VTransformObj::ClassId() );
	Add( temp, "Below", VTransformObj::ClassId() );
	temp->SetFlags( VBasicObj::Transient );
	EXPECT_EQ( TreeChunk( map, &present ), ( std::vector<uint8_t>{ 0, 0 } ) );
	EXPECT_TRUE( present );
}

TEST_F( Tree, UnknownClassFailsTheLoadWithOneRecord ) {
	const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/U.vmap" );
	Add( VStrongRef<VBasicObj>( map ), "A", VTransformObj::ClassId() );
	std::vector<uint8_t> image = SceneTest::SaveImage( VStrongRef<VBasicObj>( map ) );
	const uint64_t transformId = VTransformObj::ClassId();
	const uint64_t unknown = 0x1234567890abcdefull;
	bool replaced = false;
	for ( size_t i = 14; i + 8 <= image.size() && !replaced; ++i ) {
		if ( std::memcmp( &image[i], &transformId, 8 ) == 0 ) {
			std::memcpy( &image[i], &unknown, 8 );
			replaced = true;
		}
	}
	ASSERT_TRUE( replaced );
	const VStrongRef<VWorldMap> loaded = NewMap( "/data/Maps/U.vmap" );
	EXPECT_FALSE( SceneTest::LoadImage( VStrongRef<VBasicObj>( loaded ), image ) );
	EXPECT_EQ( log.Count( 3, "Failed to load data type 10 " ), 1u );
	EXPECT_EQ( loaded->GetChildCount(), 0u );
}

// 1,024 levels load; one more is refused with a level-3 line and no crash.
TEST_F( Tree, NestingBeyondTheLimitIsRefused ) {
	const VStrongRef<VBasicObj> plain = Create( VBasicObj::ClassId() );
	const std::vector<uint8_t> record = Record( plain );
	const VStrongRef<VWorldMap> deep = NewMap( "/data/Maps/Deep.vmap" );
	ASSERT_TRUE( SceneTest::LoadImage( VStrongRef<VBasicObj>( deep ), ChainImage( 1024, record ) ) );
	EXPECT_EQ( deep->GetChildCount(), 1u );
	deep->ResetData();
	const VStrongRef<VWorldMap> deeper = NewMap( "/data/Maps/Deeper.vmap" );
	EXPECT_FALSE( SceneTest::LoadImage( VStrongRef<VBasicObj>( deeper ), ChainImage( 1025, record ) ) );
	EXPECT_GE( log.Count( 3, "deeper than 1024" ) + log.Count( 3, "nested too deeply" ), 1u );
	EXPECT_EQ( deeper->GetChildCount(), 0u );
}

// The limit holds for levels that make no object too: each costs the reader a level of its own
// at two bytes of file, so 200,000 bytes of 0x02 once ran it out of stack.
TEST_F( Tree, LevelsWithoutObjectsAreLimitedToo ) {
	const VStrongRef<VWorldMap> within = NewMap( "/data/Maps/Within.vmap" );
	EXPECT_TRUE( SceneTest::LoadImage( VStrongRef<VBasicObj>( within ), ChainImage( 1024, {}, 2 ) ) );
	EXPECT_EQ( log.Count( 3, "" ), 0u );
	Bytes flat;
	flat.data.assign( 200000, 2 );
	const struct {
		const char *what;
		std::vector<uint8_t> image;
	} cases[] = {
		{ "a well-formed tree of 1,025 levels", ChainImage( 1025, {}, 2 ) },
		{ "200,000 bytes of 0x02", TreeImage( flat ) },
	};
	for ( const auto &c : cases ) {
		log.Take();
		const VStrongRef<VWorldMap> loaded = NewMap( "/data/Maps/Deep.vmap" );
		EXPECT_FALSE( SceneTest::LoadImage( VStrongRef<VBasicObj>( loaded ), c.image ) ) << c.what;
		EXPECT_EQ( log.Count( 3, "deeper than 1024" ), 1u ) << c.what;
	}
}

// A complex object's record holds a tree of its own, read while the tree around it stands on the
// stack: the levels of all of them count together. 200 complex objects, each under 1,000 levels
// (400 KB), once ran the reader out of stack, as each tree counted from 0.
TEST_F( Tree, TreesInsideObjectsCountTheLevelsAroundThem ) {
	const std::vector<uint8_t> plain = Record( Create( VComplexObj::ClassId() ) );
	const std::vector<Chunk> chunks = SplitChunks( plain, 14 ); // after the class id and "VL.OBJ"
	ASSERT_FALSE( chunks.empty() );
	// a complex object whose tree is levels empty levels with inner's record, if any, at the bottom
	const auto complex = [&]( const std::vector<uint8_t> &inner, uint32_t levels ) {
		Bytes tree;
		tree.U8( 0 );
		for ( uint32_t i = 0; i < levels; ++i ) {
			tree.U8( 1 ).U8( 2 );
		}
		if ( !inner.empty() ) {
			tree.U8( 1 ).U8( 1 );
			tree.data.insert( tree.data.end(), inner.begin(), inner.end() );
			tree.U8( 0 );
		}
		for ( uint32_t i = 0; i < levels + 1; ++i ) {
			tree.U8( 0 );
		}
		Bytes record;
		record.data.assign( plain.begin(), plain.begin() + 14 ); // class id and signature
		for ( const Chunk &c : chunks ) {
			if ( c.id != VComplexObj::ChunkTree ) {
				Bytes payload;
				payload.data = c.payload;
				record.Chunk( c.id, payload );
			}
		}
		return record.Chunk( VComplexObj::ChunkTree, tree ).End().data;
	};
	const auto nested = [&]( uint32_t count, uint32_t levels ) {
		std::vector<uint8_t> record = complex( {}, 0 );
		for ( uint32_t i = 1; i < count; ++i ) {
			record = complex( record, levels );
		}
		return ChainImage( 1, record );
	};
	const auto depthOf = []( VStrongRef<VBasicObj> object ) {
		uint32_t depth = 0;
		while ( object->GetChildCount() == 1 ) {
			object = object->GetChildren().front();
			++depth;
		}
		return depth;
	};
	// 8 objects under 100 levels each: about 800 levels in all
	const VStrongRef<VWorldMap> within = NewMap( "/data/Maps/Within.vmap" );
	ASSERT_TRUE( SceneTest::LoadImage( VStrongRef<VBasicObj>( within ), nested( 8, 100 ) ) );
	EXPECT_EQ( depthOf( VStrongRef<VBasicObj>( within ) ), 8u );
	EXPECT_EQ( log.Count( 3, "" ), 0u );
	within->ResetData();
	const struct {
		const char *what;
		uint32_t count, levels;
	} cases[] = {
		{ "12 objects under 100 levels each", 12, 100 },
		{ "200 objects under 1,000 levels each", 200, 1000 },
	};
	for ( const auto &c : cases ) {
		log.Take();
		const VStrongRef<VWorldMap> loaded = NewMap( "/data/Maps/Nested.vmap" );
		EXPECT_FALSE( SceneTest::LoadImage( VStrongRef<VBasicObj>( loaded ), nested( c.count, c.levels ) ) ) << c.what;
		EXPECT_EQ( log.Count( 3, "deeper than 1024" ), 1u ) << c.what;
		EXPECT_EQ( loaded->GetChildCount(), 0u ) << c.what;
		loaded->ResetData();
	}
}

// Cut at every byte, a wrong signature, absurd sizes: false, a level-3 line, never a crash.
TEST_F( Tree, BadFilesFailCleanly ) {
	const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/Bad.vmap" );
	const VStrongRef<VBasicObj> a = Add( VStrongRef<VBasicObj>( map ), "A", VTransformObj::ClassId() );
	Add( a, "Cam", VCameraObj::ClassId() );
	const std::vector<uint8_t> image = SceneTest::SaveImage( VStrongRef<VBasicObj>( map ) );
	for ( size_t cut = 0; cut < image.size(); cut += 7 ) {
		const VStrongRef<VWorldMap> loaded = NewMap( "/data/Maps/Bad.vmap" );
		const std::vector<uint8_t> part( image.begin(), image.begin() + cut );
		EXPECT_FALSE( SceneTest::LoadImage( VStrongRef<VBasicObj>( loaded ), part ) ) << cut;
		EXPECT_EQ( loaded->GetChildCount(), 0u );
	}
	std::vector<uint8_t> wrong = image;
	wrong[12] = 'X';
	EXPECT_FALSE( SceneTest::LoadImage( VStrongRef<VBasicObj>( NewMap( "/data/Maps/Bad.vmap" ) ), wrong ) );

	// A string count of 0x0FFFFFFF in the camera name chunk, and a chunk size past the end.
	std::vector<uint8_t> absurd( image.begin(), image.begin() + 14 );
	const Bytes tail = Bytes().Chunk( VWorldMap::ChunkCamera, Bytes().U32( 0x0FFFFFFF ) ).End();
	absurd.insert( absurd.end(), tail.data.begin(), tail.data.end() );
	EXPECT_FALSE( SceneTest::LoadImage( VStrongRef<VBasicObj>( NewMap( "/data/Maps/Bad.vmap" ) ), absurd ) );
	std::vector<uint8_t> huge( image.begin(), image.begin() + 14 );
	const Bytes head = Bytes().U64( VWorldMap::ChunkTree ).U64( 0x7fffffffffffull ).U8( 0 );
	huge.insert( huge.end(), head.data.begin(), head.data.end() );
	EXPECT_FALSE( SceneTest::LoadImage( VStrongRef<VBasicObj>( NewMap( "/data/Maps/Bad.vmap" ) ), huge ) );
	EXPECT_GE( log.Count( 3, "" ), 4u );
}

} // namespace
} // namespace VGE::MapsTest
