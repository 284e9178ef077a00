// vblockdump's listing on the shipped data, damaged one chunk head at a time: a head's id zeroed,
// its size one more or one less, an end chunk given a size, at every level (nested sequences,
// the records of object trees). Every copy the engine's reader refuses (the map or model load of
// vmapdump, the entry read of vpackls --decode) the listing refuses too and names the offset of
// the fault; the intact files read whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "common/runcommand.h"
#include "common/tempfolder.h"
#include "editor/scene_file_bytes.h"
#include "engine/anim/vcontrollerlink.h"
#include "engine/anim/vcontrollernrflinear.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/resource/vshaderobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vtransformobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "engine_world/world_test_util.h"
#include "tools/vblockdump/vblockdumper.h"
#include "vcore_files/files_test_util.h"

namespace VGE::Tools {
namespace {

using FilesTest::MemFile;

// The listing of the sequence (a whole file, or a pack entry's bytes) and whether it read whole.
bool List( const VStrongRef<VFile> &file, int64_t at, int64_t size, std::string &listing ) {
	char *text = nullptr;
	size_t length = 0;
	FILE *out = open_memstream( &text, &length );
	const bool ok = DumpBlocks( file, "copy", at, size, out );
	fclose( out );
	listing.assign( text, length );
	free( text );
	return ok;
}

// Where the listing's chunk heads stand, and the end chunks of its sequences: a run of chunk
// lines at one indentation (deeper lines between them) is a sequence, ended by a line less
// indented or by another line as indented (an object or controller: a record's children and the
// next record follow its end chunk); its end chunk stands where its last chunk ends.
struct Head {
	uint64_t offset;
	bool end;
};
std::vector<Head> HeadsOf( const std::string &listing ) {
	static const std::regex chunk( R"(^( *)chunk \d+ at (\d+), (\d+) bytes)" );
	std::vector<Head> heads;
	std::map<size_t, uint64_t> runs; // indentation -> where its last chunk ends
	auto close = [&]( size_t from ) {
		for ( auto it = runs.lower_bound( from ); it != runs.end(); it = runs.erase( it ) )
			heads.push_back( { it->second, true } );
	};
	std::istringstream lines( listing );
	for ( std::string line; std::getline( lines, line ); ) {
		const size_t indent = line.find_first_not_of( ' ' );
		std::smatch m;
		if ( std::regex_search( line, m, chunk ) ) {
			close( indent + 1 );
			const uint64_t offset = std::stoull( m[2] );
			heads.push_back( { offset, false } );
			runs[indent] = offset + 16 + std::stoull( m[3] );
		} else {
			close( indent );
		}
	}
	close( 0 );
	return heads;
}

// One change of a head: the u64 at an offset and the value it takes. A chunk cut short may cut
// a value, which the engine's reader of the chunk finds before the listing, which shows values
// as bytes, finds the head after it out of place: the listing names that later offset.
struct Edit {
	const char *what;
	uint64_t offset;
	uint64_t value;
	bool cutsValues = false;
	bool grows = false; // the listing may name the grown chunk, before the engine meets the head after it
};
std::vector<Edit> EditsOf( const std::vector<uint8_t> &bytes, const Head &head ) {
	uint64_t id = 0, size = 0;
	std::memcpy( &id, bytes.data() + head.offset, 8 );
	std::memcpy( &size, bytes.data() + head.offset + 8, 8 );
	if ( head.end ) {
		EXPECT_EQ( id | size, 0u ) << "no end chunk at " << head.offset;
		return { { "end chunk given a size", head.offset + 8, 1 } };
	}
	std::vector<Edit> edits = { { "id zeroed", head.offset, 0 }, { "size one more", head.offset + 8, size + 1, false, true } };
	if ( size > 0 )
		edits.push_back( { "size one less", head.offset + 8, size - 1, true } );
	return edits;
}

// A shipped file below the staged root's data folder; a pack is read entry by entry.
struct Shipped {
	const char *path;
	bool pack;
};
std::ostream &operator<<( std::ostream &out, const Shipped &shipped ) {
	return out << shipped.path;
}

// A pack entry's bytes (at, size), or the whole file (size < 0).
struct Entry {
	int64_t at = -1;
	int64_t size = -1;
	bool shader = false;
};

class DamagedData : public WorldTest::CoreLogFixture {
protected:
	void SetUp() override {
		CoreLogFixture::SetUp();
		world.Reset( new VWorld( VString( "/" ), {}, {} ) );
	}
	void TearDown() override {
		world->StopTaskProcessors();
		world.Release();
		CoreLogFixture::TearDown();
	}

	// The engine's reader, as vmapdump runs it on a scene file and vpackls --decode on an entry;
	// false with the offset of the fault it names, or -1.
	bool EngineReads( const VStrongRef<VFile> &file, const Entry &entry, int64_t &faultOffset, VUnreadChunks *unread = nullptr ) {
		faultOffset = -1;
		bool ok = false;
		if ( entry.size < 0 ) {
			char head[14] = {};
			file->Seek( 0, VFile::SeekStart );
			file->Read( head, sizeof( head ) );
			file->Seek( 0, VFile::SeekStart );
			VStrongRef<VBasicObj> root;
			if ( std::memcmp( head + 8, "VL.MAP", 6 ) == 0 )
				root = VStrongRef<VBasicObj>( new VWorldMap( VWeakRef<VWorld>( world ), VString() ) );
			else
				root = VStrongRef<VBasicObj>( new VComplexObj( VWeakRef<VWorld>( world ), VString() ) );
			ok = root->VDataBlock_Obj<VBasicObj>::Load( file, true, unread );
			for ( int i = 0; i < 64 && world->GetQueuedEventCount() != 0; ++i )
				world->Update();
			static const std::regex named( R"(Failed to read data from file .* at offset (\d+))" );
			for ( const auto &line : log.Take() ) {
				std::smatch m;
				if ( std::regex_search( line.second, m, named ) )
					faultOffset = std::stoll( m[1] );
			}
		} else {
			VStrongRef<VATDataPackVFile> object;
			if ( entry.shader )
				object = VStrongRef<VATDataPackVFile>( new VShaderObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>(), {} ) );
			else
				object = VStrongRef<VATDataPackVFile>( new VMaterialObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>(), {} ) );
			VDataBlock region( file );
			ok = region.OpenRegion( uint64_t( entry.at ), uint64_t( entry.size ) ) &&
				 file->Seek( entry.at, VFile::SeekStart ) == uint64_t( entry.at ) && object->Load( file );
			if ( !ok ) {
				region.Fail();
				if ( region.GetFault() != VDataBlockFault::None )
					faultOffset = int64_t( region.GetFaultOffset() );
			}
			log.Take();
		}
		return ok;
	}

	// Each copy of bytes with one head of an entry's listing damaged that the engine's reader
	// refuses, the listing refuses, at the offset the engine names; the intact entries read whole.
	// The listings of the intact entries, one after another.
	std::string ExpectEveryRefusalNamed( const std::vector<uint8_t> &bytes, const std::vector<Entry> &entries ) {
		std::string listings;
		MemFile *memory = nullptr;
		const VStrongRef<VFile> file = FilesTest::Mem( memory, bytes );
		static const std::regex named( R"(broken off at offset (\d+))" );
		size_t refused = 0;
		for ( const Entry &entry : entries ) {
			int64_t engineOffset = -1;
			std::string listing;
			EXPECT_TRUE( EngineReads( file, entry, engineOffset ) ) << "intact, entry at " << entry.at;
			EXPECT_TRUE( List( file, entry.at, entry.size, listing ) ) << listing;
			listings += listing;
			for ( const Head &head : HeadsOf( listing ) ) {
				for ( const Edit &edit : EditsOf( bytes, head ) ) {
					std::memcpy( memory->bytes.data() + edit.offset, &edit.value, 8 );
					if ( !EngineReads( file, entry, engineOffset ) ) {
						++refused;
						std::string damaged;
						std::smatch m;
						EXPECT_FALSE( List( file, entry.at, entry.size, damaged ) ) << edit.what << ", head at " << head.offset << "\n"
																					<< damaged;
						const bool sameOffset =
							std::regex_search( damaged, m, named ) && ( engineOffset < 0 || std::stoll( m[1] ) == engineOffset ||
																		  ( edit.cutsValues && std::stoll( m[1] ) > engineOffset ) ||
																		  ( edit.grows && std::stoull( m[1] ) == head.offset ) );
						EXPECT_TRUE( sameOffset )
							<< edit.what << ", head at " << head.offset << ": the engine names offset " << engineOffset << "\n"
							<< damaged;
					}
					std::memcpy( memory->bytes.data() + edit.offset, bytes.data() + edit.offset, 8 );
				}
			}
		}
		EXPECT_GT( refused, 0u ) << "no copy was damaged";
		return listings;
	}

	VStrongRef<VWorld> world;
};

class DamagedShippedData : public DamagedData, public ::testing::WithParamInterface<Shipped> {};

TEST_P( DamagedShippedData, EveryCopyTheEngineRefusesIsRefusedAtTheSameOffset ) {
	const std::string path = std::string( VELMOR_DATA ) + "/" + GetParam().path;
	std::ifstream in( path, std::ios::binary );
	ASSERT_TRUE( in ) << path;
	const std::vector<uint8_t> bytes( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
	std::vector<Entry> entries;
	if ( GetParam().pack ) {
		std::string listed;
		ASSERT_EQ( VGE::Test::RunCommand( std::string( VPACKLS ) + " '" + path + "'", listed ), 0 );
		const bool shader = bytes.size() >= 5 && std::memcmp( bytes.data(), "VL.SP", 5 ) == 0;
		static const std::regex line( R"(offset +(\d+) +size +(\d+))" );
		for ( std::sregex_iterator it( listed.begin(), listed.end(), line ), end; it != end; ++it )
			if ( std::stoll( ( *it )[2] ) > 0 )
				entries.push_back( { std::stoll( ( *it )[1] ), std::stoll( ( *it )[2] ), shader } );
		ASSERT_FALSE( entries.empty() ) << listed;
	} else {
		entries.push_back( {} );
	}
	ExpectEveryRefusalNamed( bytes, entries );
}

// Every object's flags chunk grown by 8 bytes over the head after it: its reader takes 4 of its
// 12 bytes, the rest swallows the next chunk's id, and the next head reads as a chunk no reader
// knows. The engine's load passes over both, naming the grown chunk among the chunks it passed
// over (or refuses the copy); the listing names the grown chunk's offset as damage, and vmapdump
// names it and ends with 1. The tree's id made one no reader knows leaves a file without its tree,
// which both refuse at the end chunk.
class DamagedShippedScene : public DamagedData, public ::testing::WithParamInterface<Shipped> {};

TEST_P( DamagedShippedScene, AGrownFlagsChunkAndAMissingTreeAreNamed ) {
	const std::string path = std::string( VELMOR_DATA ) + "/" + GetParam().path;
	std::ifstream in( path, std::ios::binary );
	ASSERT_TRUE( in ) << path;
	const std::vector<uint8_t> bytes( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
	MemFile *memory = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( memory, bytes );
	std::string listing;
	ASSERT_TRUE( List( file, -1, -1, listing ) ) << listing;
	static const std::regex flags( R"((^|\n) *chunk 2 at (\d+), 4 bytes)" );
	size_t grown = 0, passedOver = 0;
	bool toolTried = false;
	for ( std::sregex_iterator it( listing.begin(), listing.end(), flags ), end; it != end; ++it ) {
		const uint64_t at = std::stoull( ( *it )[2] ), size = 12;
		SCOPED_TRACE( "flags chunk at " + std::to_string( at ) );
		++grown;
		std::memcpy( memory->bytes.data() + at + 8, &size, 8 );
		std::string damaged;
		EXPECT_FALSE( List( file, -1, -1, damaged ) );
		int64_t faultOffset = -1;
		VUnreadChunks unread;
		if ( EngineReads( file, Entry(), faultOffset, &unread ) ) {
			++passedOver;
			EXPECT_NE( damaged.find( "(sequence broken off at offset " + std::to_string( at ) + ": chunk longer than its reader takes)" ),
				std::string::npos )
				<< damaged;
			const auto named = std::find_if( unread.begin(), unread.end(), [&]( const VUnreadChunk &c ) { return c.offset == at; } );
			ASSERT_NE( named, unread.end() );
			EXPECT_EQ( named->id, 2u );
			EXPECT_EQ( named->taken, 4u );
			if ( !toolTried ) {
				toolTried = true;
				const VGE::Test::TempFolder folder;
				const std::string copy = ( folder.Path() / "grown" ).string();
				std::ofstream( copy, std::ios::binary )
					.write( reinterpret_cast<const char *>( memory->bytes.data() ), static_cast<std::streamsize>( memory->bytes.size() ) );
				std::string output;
				const int status = VGE::Test::RunCommand( std::string( VMAPDUMP ) + " '" + copy + "' 2>&1", output );
				EXPECT_TRUE( WIFEXITED( status ) && WEXITSTATUS( status ) == 1 ) << status;
				EXPECT_NE( output.find( "chunk 2 at offset " + std::to_string( at ) + " is damaged: its reader takes 4 of its 12 bytes" ),
					std::string::npos )
					<< output;
			}
		}
		std::memcpy( memory->bytes.data() + at + 8, bytes.data() + at + 8, 8 );
	}
	EXPECT_GT( grown, 0u );
	std::cout << passedOver << " of " << grown << " grown flags chunks passed the engine's load\n";

	// the object tree's id complemented: a chunk no reader knows, so the file has no tree; both
	// refuse it at the end chunk
	static const std::regex tree( R"(\nchunk (\d+) at (\d+), \d+ bytes, object tree)" );
	std::smatch m;
	if ( !std::regex_search( listing, m, tree ) )
		return; // a map without children
	const uint64_t treeAt = std::stoull( m[2] ), complemented = ~std::stoull( m[1] );
	std::memcpy( memory->bytes.data() + treeAt, &complemented, 8 );
	int64_t faultOffset = -1;
	EXPECT_FALSE( EngineReads( file, Entry(), faultOffset ) );
	EXPECT_EQ( faultOffset, int64_t( bytes.size() - 16 ) );
	std::string damaged;
	EXPECT_FALSE( List( file, -1, -1, damaged ) );
	EXPECT_NE( damaged.find( "(sequence broken off at offset " + std::to_string( bytes.size() - 16 ) +
							 ": a chunk its kind always holds is missing)" ),
		std::string::npos )
		<< damaged;
}

// A map whose object holds a controller: its list is read as the engine reads it, each
// controller's class, link type and chunks listed, and damaged like the shipped data.
TEST_F( DamagedData, AControllerListIsListedAndEveryRefusalNamed ) {
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString() ) );
	const VStrongRef<VBasicObj> body( VStrongRef<VBasicObj>( map )->CreateChildObj( VString( "Body" ), VTransformObj::ClassId() ) );
	const VStrongRef<VController> ramp( world->CreateController( MakeClassId( "VControllernrfLinear_PosX" ) ) );
	auto *keys = dynamic_cast<VControllernrfLinear *>( ramp.Get() );
	ASSERT_TRUE( body.IsValid() && keys != nullptr );
	keys->Insert( 0, 0.0f );
	keys->Insert( 24, 2.0f );
	body->SetController( VControllerLink::TypePosX, ramp );
	MemFile *saved = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( saved );
	ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( file, true ) );
	const std::string listing = ExpectEveryRefusalNamed( saved->bytes, { Entry() } );
	EXPECT_TRUE( std::regex_search(
		listing, std::regex( "\\n    chunk 3 at [0-9]+, [0-9]+ bytes : 01 00 [^\\n]*\\n      controller class [0-9a-f]{16}, link type " +
							 std::to_string( VControllerLink::TypePosX ) + ", at [0-9]+\\n        chunk " ) ) )
		<< listing;

	// a link type out of range is damage to both, as an unknown class is
	std::smatch entry;
	ASSERT_TRUE( std::regex_search( listing, entry, std::regex( "link type [0-9]+, at ([0-9]+)" ) ) );
	std::vector<uint8_t> outOfRange = saved->bytes;
	const uint64_t wrongType = VControllerLink::TypeCount + 1;
	std::memcpy( outOfRange.data() + std::stoull( entry[1] ), &wrongType, 8 );
	MemFile *damaged = nullptr;
	const VStrongRef<VFile> damagedFile = FilesTest::Mem( damaged, outOfRange );
	int64_t faultOffset = -1;
	EXPECT_FALSE( EngineReads( damagedFile, Entry(), faultOffset ) );
	std::string damagedListing;
	EXPECT_FALSE( List( damagedFile, -1, -1, damagedListing ) );
	EXPECT_NE( damagedListing.find( "(link type 20 out of range)" ), std::string::npos ) << damagedListing;
}

// A complex object in a map's tree opens its record with its class's signature, as its own file
// does: the listing reads it and the tree below it as the engine does, and names every damage
// alike.
TEST_F( DamagedData, AComplexObjectInATreeIsListedPastItsSignature ) {
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString() ) );
	const VStrongRef<VBasicObj> outer( VStrongRef<VBasicObj>( map )->CreateChildObj( VString( "Outer" ), VComplexObj::ClassId() ) );
	ASSERT_TRUE( outer.IsValid() );
	ASSERT_TRUE( outer->CreateChildObj( VString( "Inner" ), VTransformObj::ClassId() ).IsValid() );
	MemFile *saved = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( saved );
	ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( file, true ) );
	const std::string listing = ExpectEveryRefusalNamed( saved->bytes, { Entry() } );
	EXPECT_TRUE( std::regex_search(
		listing, std::regex( "\\n  object VComplexObj at [0-9]+\\n(    [^\\n]*\\n)*    chunk " + std::to_string( VComplexObj::ChunkTree ) +
							 " at [0-9]+, [0-9]+ bytes, object tree\\n" + "      object VTransformObj at " ) ) )
		<< listing;
}

// A chunk the engine's readers pass over at any depth (an id no reader knows in a mesh nested in
// a model's tree, a material's displace amount grown over its shader group, a shader's source
// under an id no reader knows) is named by each tool that reads the file as the engine does, and
// none of them calls the file whole: vmapdump and vpackls --decode end with 1, and the listing
// marks the chunk and is refused.
TEST_F( DamagedData, ChunksTheEngineReadersPassOverAreNamedByEveryTool ) {
	using Bytes = std::vector<uint8_t>;
	struct Case {
		const char *name;
		const char *shipped;
		const char *entry;												  // the pack entry, else null
		size_t ( *head )( const Bytes &bytes, size_t start, size_t end ); // of the chunk, in the file or the entry
		bool grow;														  // over the next chunk, else its id complemented
		std::string marked;												  // in the listing, after the chunk's bytes
	};
	const Case cases[] = {
		{ "a model's mesh's bounds id", "Helpers/cube.mdl", nullptr,
			[]( const Bytes &bytes, size_t, size_t ) {
				return EditorTest::NestedChunkHead( bytes, EditorTest::TreeObjectChunkHead( bytes, VComplexObj::ChunkTree, 51 ), 1 );
			},
			false, " (not read by this build)" },
		{ "Helpers.mtp BoundingBox displace grown over its shader group", "Helpers/Helpers.mtp", "BoundingBox",
			[]( const Bytes &bytes, size_t start, size_t end ) {
				return EditorTest::ChunkHeadIn( bytes, start, end, VMaterialObj::Chunk_Displace );
			},
			true, "(its reader takes 4 of its 132 bytes)" },
		{ "a shader's source id", "Helpers/Helpers.shp", "",
			[]( const Bytes &bytes, size_t start, size_t end ) { return EditorTest::ChunkHeadIn( bytes, start, end, 2 ); }, false,
			" (not read by this build)" },
	};
	const VGE::Test::TempFolder folder;
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const std::string path = std::string( VELMOR_DATA ) + "/" + c.shipped;
		std::ifstream in( path, std::ios::binary );
		ASSERT_TRUE( in ) << path;
		Bytes bytes( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
		Entry entry;
		if ( c.entry != nullptr ) {
			std::string listed;
			ASSERT_EQ( VGE::Test::RunCommand( std::string( VPACKLS ) + " '" + path + "'", listed ), 0 );
			std::smatch m;
			ASSERT_TRUE( std::regex_search(
				listed, m, std::regex( std::string( "(^|\\n) *" ) + c.entry + "[^\\n]*offset +(\\d+) +size +([1-9]\\d*)" ) ) )
				<< listed;
			entry = { std::stoll( m[2] ), std::stoll( m[3] ), std::memcmp( bytes.data(), "VL.SP", 5 ) == 0 };
		}
		const size_t head =
			c.entry != nullptr ? c.head( bytes, size_t( entry.at ), size_t( entry.at + entry.size ) ) : c.head( bytes, 0, 0 );
		ASSERT_NE( head, std::string::npos );
		if ( c.grow )
			EditorTest::GrowOverNextChunk( bytes, head );
		else
			EditorTest::ComplementChunkId( bytes, head );
		uint64_t id = 0;
		std::memcpy( &id, bytes.data() + head, 8 );

		MemFile *memory = nullptr;
		const VStrongRef<VFile> file = FilesTest::Mem( memory, bytes );
		std::string listing;
		EXPECT_FALSE( List( file, entry.at, entry.size, listing ) ) << listing;
		EXPECT_NE( listing.find( "chunk " + std::to_string( id ) + " at " + std::to_string( head ) ), std::string::npos ) << listing;
		EXPECT_NE( listing.find( c.marked ), std::string::npos ) << listing;

		const std::string copy = ( folder.Path() / std::filesystem::path( c.shipped ).filename() ).string();
		std::ofstream( copy, std::ios::binary ).write( reinterpret_cast<const char *>( bytes.data() ), std::streamsize( bytes.size() ) );
		std::string output;
		const int status =
			VGE::Test::RunCommand( std::string( c.entry != nullptr ? VPACKLS " --decode" : VMAPDUMP ) + " '" + copy + "' 2>&1", output );
		EXPECT_TRUE( WIFEXITED( status ) && WEXITSTATUS( status ) == 1 ) << status << "\n" << output;
		const std::string named = "chunk " + std::to_string( id ) + " at offset " + std::to_string( head );
		EXPECT_NE( output.find( named ), std::string::npos ) << named << "\n" << output;
	}
}

// Every map, model and material or shader pack the build ships.
const Shipped kShipped[] = { { "Maps/Default.vmap", false }, { "Maps/Boids.vmap", false }, { "Helpers/materialEditorMapWnd.xmap", false },
	{ "Characters/butterfly/butterfly_a.mdl", false }, { "Characters/butterfly/butterfly_b.mdl", false },
	{ "Characters/butterfly/butterfly_c.mdl", false }, { "Helpers/bounding_box.mdl", false }, { "Helpers/render_target_yup.mdl", false },
	{ "Helpers/move_gizmo.mdl", false }, { "Helpers/selection_yup.mdl", false }, { "Helpers/pathfinding_point.mdl", false },
	{ "Helpers/cube.mdl", false }, { "Helpers/sphere.mdl", false }, { "Helpers/teapot.mdl", false }, { "Maps/Default.mtp", true },
	{ "Maps/Boids.mtp", true }, { "Characters/butterfly/butterfly.mtp", true }, { "Helpers/Helpers.mtp", true },
	{ "Helpers/Editor.mtp", true }, { "Helpers/Helpers.shp", true } };

std::string CaseName( const ::testing::TestParamInfo<Shipped> &info ) {
	std::string name = info.param.path;
	for ( char &c : name )
		if ( !std::isalnum( static_cast<unsigned char>( c ) ) )
			c = '_';
	return name;
}

std::vector<Shipped> SceneFiles() {
	std::vector<Shipped> scenes;
	for ( const Shipped &shipped : kShipped )
		if ( !shipped.pack )
			scenes.push_back( shipped );
	return scenes;
}

INSTANTIATE_TEST_SUITE_P( Shipped, DamagedShippedData, ::testing::ValuesIn( kShipped ), CaseName );
INSTANTIATE_TEST_SUITE_P( Shipped, DamagedShippedScene, ::testing::ValuesIn( SceneFiles() ), CaseName );

} // namespace
} // namespace VGE::Tools
