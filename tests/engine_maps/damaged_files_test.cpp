// Damaged scene files are refused whole. Every chunk head of a map and of a model given a size 16
// bytes larger or 8 bytes smaller, every end chunk given a size, bytes after the end, a nested
// sequence that ends early and runs of zeroed bytes: each load fails with a level-3 line that
// names the file and the offset, and the map or model is left without objects; a model so left
// refuses to be saved, so nothing of it can be written over the file. The undamaged files load
// whole.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/anim/vcontrollerlink.h"
#include "engine/anim/vcontrollernrflinear.h"
#include "engine/geometry/vgeometryobj.h"
#include "engine/geometry/vmeshobj.h"
#include "engine/scene/vboneobj.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vspotlightobj.h"
#include "engine_maps/maps_test_util.h"

namespace VGE::MapsTest {
namespace {

// A chunk head of a scene file.
struct Head {
	size_t at;
	uint64_t id;
	uint64_t size;
	bool firstNested; // the first head of a sequence that fills its enclosing chunk
};

// Finds every chunk head of a scene file as its readers meet them: the top sequence, the
// sequences that fill a chunk, the object records of the tree and the controller entries.
class HeadWalker {
public:
	HeadWalker( const std::vector<uint8_t> &bytes, uint64_t treeChunk ) : b( bytes ), tree( treeChunk ) {}

	bool Walk() { return Sequence( 14, b.size(), true, true, false ) == b.size(); }
	std::vector<Head> heads;

private:
	static constexpr size_t kBroken = ~size_t( 0 );

	uint64_t U64( size_t at ) const {
		uint64_t v = 0;
		std::memcpy( &v, &b[at], 8 );
		return v;
	}
	bool IsSequence( size_t pos, size_t end ) const {
		while ( end - pos >= 16 ) {
			const uint64_t id = U64( pos ), size = U64( pos + 8 );
			pos += 16;
			if ( size > end - pos ) {
				return false;
			}
			pos += size;
			if ( id == 0 ) {
				return size == 0 && pos == end;
			}
		}
		return false;
	}
	// The position after the sequence's end chunk; kBroken when it does not parse.
	size_t Sequence( size_t pos, size_t end, bool objectLevel, bool top, bool nested ) {
		bool first = true;
		while ( end - pos >= 16 ) {
			const uint64_t id = U64( pos ), size = U64( pos + 8 );
			heads.push_back( { pos, id, size, nested && first } );
			first = false;
			pos += 16;
			if ( size > end - pos ) {
				return kBroken;
			}
			if ( id == 0 ) {
				return size == 0 ? pos : kBroken;
			}
			const size_t payloadEnd = pos + size;
			size_t reached = payloadEnd;
			if ( top && id == tree ) {
				reached = Tree( pos, payloadEnd );
			} else if ( objectLevel && id == VBasicObj::ChunkControllers ) {
				reached = Controllers( pos, payloadEnd );
			} else if ( size != 0 && IsSequence( pos, payloadEnd ) ) {
				reached = Sequence( pos, payloadEnd, false, false, true );
			}
			if ( reached != payloadEnd ) {
				return kBroken;
			}
			pos = payloadEnd;
		}
		return kBroken;
	}
	// A node: its marker (1: a record follows), then entries (1 and a node) up to a 0.
	size_t Tree( size_t pos, size_t end ) {
		if ( pos >= end ) {
			return kBroken;
		}
		if ( b[pos++] == 1 ) {
			if ( end - pos < 8 ) {
				return kBroken;
			}
			pos = Sequence( pos + 8, end, true, false, false );
		}
		while ( pos != kBroken && pos < end ) {
			if ( b[pos++] == 0 ) {
				return pos;
			}
			pos = Tree( pos, end );
		}
		return kBroken;
	}
	size_t Controllers( size_t pos, size_t end ) {
		if ( end - pos < 8 ) {
			return kBroken;
		}
		const uint64_t count = U64( pos );
		pos += 8;
		for ( uint64_t i = 0; i < count && pos != kBroken; ++i ) {
			if ( end - pos < 16 ) {
				return kBroken;
			}
			pos = Sequence( pos + 16, end, false, false, false );
		}
		return pos;
	}

	const std::vector<uint8_t> &b;
	uint64_t tree;
};

template <typename T>
VStrongRef<T[]> Array( const std::vector<T> &values ) {
	T *array = new T[values.size()];
	std::memcpy( array, values.data(), values.size() * sizeof( T ) );
	return VStrongRef<T[]>( array );
}

struct Damage {
	std::string name;
	std::vector<uint8_t> bytes;
};

// Every damage of the table, made from a good file.
std::vector<Damage> DamagesOf( const std::vector<uint8_t> &good, const std::vector<Head> &heads ) {
	std::vector<Damage> out;
	const auto withSize = [&]( const Head &h, uint64_t size, const char *what ) {
		Damage d{ "head " + std::to_string( h.id ) + " at " + std::to_string( h.at ) + ": " + what, good };
		std::memcpy( &d.bytes[h.at + 8], &size, 8 );
		out.push_back( std::move( d ) );
	};
	for ( const Head &h : heads ) {
		if ( h.id == 0 ) {
			withSize( h, 8, "an end chunk with a size" );
			continue;
		}
		withSize( h, h.size + 16, "size +16" );
		if ( h.size >= 8 ) {
			withSize( h, h.size - 8, "size -8" );
		}
		if ( h.firstNested ) {
			Damage d{ "head " + std::to_string( h.id ) + " at " + std::to_string( h.at ) + ": a nested sequence ending early", good };
			std::memset( &d.bytes[h.at], 0, 16 );
			out.push_back( std::move( d ) );
		}
	}
	Damage endTwice{ "a second end chunk after the end", good };
	endTwice.bytes.insert( endTwice.bytes.end(), 16, 0 );
	out.push_back( std::move( endTwice ) );
	Damage oneMore{ "a byte after the end", good };
	oneMore.bytes.push_back( 'x' );
	out.push_back( std::move( oneMore ) );
	// runs of zeroed bytes over at least one whole head, as a disk or a copy may leave them
	for ( size_t start = 14; start < good.size(); start += 24 ) {
		const size_t end = std::min( good.size(), start + 360 );
		bool coversHead = false;
		for ( const Head &h : heads ) {
			coversHead = coversHead || ( h.id != 0 && h.at >= start && h.at + 16 <= end );
		}
		if ( coversHead ) {
			Damage d{ "360 bytes zeroed from " + std::to_string( start ), good };
			std::memset( &d.bytes[start], 0, end - start );
			out.push_back( std::move( d ) );
		}
	}
	return out;
}

class DamagedFiles : public MapFixture {
protected:
	// A map with each kind of content a reader nests: objects in the tree with their own
	// children, a body's physics data, a mesh with its bounds, a controller and the camera.
	std::vector<uint8_t> SaveMap( const char *path ) {
		const VStrongRef<VWorldMap> map = NewMap( path );
		Fill( VStrongRef<VBasicObj>( map ) );
		const VStrongRef<VCameraObj> eye( Add( VStrongRef<VBasicObj>( map ), "Eye", VCameraObj::ClassId() ) );
		map->SetActiveCamera( VWeakRef<VCameraObj>( eye ) );
		EXPECT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
		Deliver();
		return ReadFile( path );
	}
	std::vector<uint8_t> SaveModel( const char *path ) {
		const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) );
		Fill( VStrongRef<VBasicObj>( model ) );
		EXPECT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
		Deliver();
		return ReadFile( path );
	}
	void Fill( const VStrongRef<VBasicObj> &root ) {
		const VStrongRef<VBasicObj> body = Add( root, "Body", VTransformObj::ClassId() );
		Add( body, "Bone", VBoneObj::ClassId() );
		const VStrongRef<VBasicObj> layer = Add( root, "Layer", VLayerObj::ClassId() );
		Add( layer, "Spot", VSpotLightObj::ClassId() );
		const VStrongRef<VGeometryObj> wing( Add( layer, "Wing", VGeometryObj::ClassId() ) );
		ASSERT_TRUE( wing.IsValid() );
		wing->SetVertices( 3, Array<float>( { 0, 0, 0, 1, 0, 0, 0, 1, 0 } ) );
		ASSERT_TRUE( wing->SetTriangles( 1, Array<uint32_t>( { 0, 1, 2 } ) ) );
		const VStrongRef<VController> ramp( world->CreateController( MakeClassId( "VControllernrfLinear_PosX" ) ) );
		auto *keys = dynamic_cast<VControllernrfLinear *>( ramp.Get() );
		ASSERT_NE( keys, nullptr );
		keys->Insert( 0, 0.0f );
		keys->Insert( 24, 2.0f );
		body->SetController( VControllerLink::TypePosX, ramp );
	}
	// Loads the file at path into a new object of the kind; true when it read whole.
	bool LoadMap( const char *path, uint64_t &children ) {
		const VStrongRef<VWorldMap> map = NewMap( path );
		const bool ok = map->LoadFromFile();
		EXPECT_EQ( map->HasLoadFailed(), !ok );
		children = map->GetChildCount();
		Deliver();
		return ok;
	}
	bool LoadModel( const char *path, uint64_t &children ) {
		const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) );
		const std::vector<uint8_t> bytes = ReadFile( path );
		const bool ok = model->LoadFromFile();
		EXPECT_EQ( model->HasLoadFailed(), !ok );
		EXPECT_FALSE( model->IsModified() );
		children = model->GetChildCount();
		if ( !ok ) {
			EXPECT_FALSE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
			EXPECT_EQ( ReadFile( path ), bytes ) << "a model read in part was saved over its file";
		}
		Deliver();
		return ok;
	}
	// Every damage of the good file at path is refused with a level-3 line naming the file and
	// an offset inside it.
	void ExpectEveryDamageRefused( const char *path, uint64_t treeChunk, bool model ) {
		const std::vector<uint8_t> good = ReadFile( path );
		HeadWalker walker( good, treeChunk );
		ASSERT_TRUE( walker.Walk() ) << "the good file does not parse";
		ASSERT_GT( walker.heads.size(), 30u ) << "the file holds too little to damage";
		uint64_t children = 0;
		ASSERT_TRUE( model ? LoadModel( path, children ) : LoadMap( path, children ) );
		ASSERT_EQ( children, model ? 2u : 3u );
		ASSERT_EQ( log.Count( 3, "" ), 0u );
		const std::string file = File( path ).string();
		size_t refused = 0;
		for ( const Damage &d : DamagesOf( good, walker.heads ) ) {
			SCOPED_TRACE( d.name );
			WriteFile( path, d.bytes );
			log.Take();
			const bool ok = model ? LoadModel( path, children ) : LoadMap( path, children );
			EXPECT_FALSE( ok ) << "the damaged file loaded as a success";
			EXPECT_EQ( children, 0u ) << "objects of the damaged file were kept";
			bool named = false;
			std::string lines;
			for ( const auto &record : log.Take() ) {
				lines += std::to_string( record.first ) + " " + record.second + "\n";
				const size_t at = record.second.find( " at offset " );
				named = named || ( record.first == 3 && record.second.find( file ) != std::string::npos && at != std::string::npos &&
									 std::stoull( record.second.substr( at + 11 ) ) < d.bytes.size() );
			}
			EXPECT_TRUE( named ) << "no level-3 line names the file and the offset:\n" << lines;
			refused += !ok;
		}
		EXPECT_GT( refused, 150u );
		WriteFile( path, good );
	}
};

// A chunk whose id no reader knows is passed over, as the format intends, and the file says so
// when it loads and until a save replaces it, at any depth: in an object's own sequence as in the
// sequences nested in its chunks (a mesh, its bounds, physics data, the map's physics scene),
// whose readers pass over what they do not know by themselves. But a map or model without its
// object tree is refused, as a damaged file is: the tree chunk under a damaged id would otherwise
// open as an empty scene, ready to be saved over the one the file holds.
TEST_F( DamagedFiles, AChunkWithAnIdNoReaderKnowsIsPassedOverUnlessItIsTheTree ) {
	std::filesystem::create_directories( root.Path() / "data" / "Helpers" );
	const std::vector<uint8_t> map = SaveMap( "/data/Maps/Ids.vmap" ), model = SaveModel( "/data/Helpers/Ids.mdl" );
	struct Case {
		const char *name;
		bool model;
		// the ids of the heads on the way, each the first with its id after the one before: the
		// last one's id becomes each byte's complement
		std::vector<uint64_t> ids;
		bool loads;
		uint64_t children;
	};
	const Case cases[] = {
		{ "map tree", false, { VWorldMap::ChunkTree }, false, 0 },
		{ "map camera", false, { VWorldMap::ChunkCamera }, true, 3 },
		{ "map's physics scene's gravity", false, { VWorldMap::ChunkPhysicsScene, 1 }, true, 3 },
		{ "map body's physics data", false, { VTransformObj::ChunkPhysics, 1 }, true, 3 },
		{ "model tree", true, { VComplexObj::ChunkTree }, false, 0 },
		{ "model's wing's mesh", true, { VGeometryObj::ChunkMesh }, true, 2 },
		{ "model's wing's mesh's triangles", true, { VGeometryObj::ChunkMesh, VMeshObj::ChunkTriangles }, true, 2 },
		{ "model's wing's mesh's bounds' box", true, { VGeometryObj::ChunkMesh, VMeshObj::ChunkBounds, 1 }, true, 2 },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const char *path = c.model ? "/data/Helpers/Ids.mdl" : "/data/Maps/Ids.vmap";
		std::vector<uint8_t> bytes = c.model ? model : map;
		HeadWalker walker( bytes, c.model ? VComplexObj::ChunkTree : VWorldMap::ChunkTree );
		ASSERT_TRUE( walker.Walk() );
		auto head = walker.heads.begin();
		for ( size_t i = 0; i < c.ids.size() && head != walker.heads.end(); ++i ) {
			head = std::find_if( i == 0 ? head : head + 1, walker.heads.end(), [&]( const Head &h ) { return h.id == c.ids[i]; } );
		}
		ASSERT_NE( head, walker.heads.end() );
		const uint64_t damagedId = ~c.ids.back();
		std::memcpy( &bytes[head->at], &damagedId, 8 );
		WriteFile( path, bytes );
		log.Take();
		uint64_t children = 0;
		const bool loaded = c.model ? LoadModel( path, children ) : LoadMap( path, children );
		EXPECT_EQ( loaded, c.loads );
		EXPECT_EQ( children, c.children );
		const std::string file = File( path ).string();
		const std::string passedOver =
			"File " + file + " holds chunks this build does not read whole (1, the first at offset " + std::to_string( head->at ) + ")";
		const std::string refused = "Failed to read data from file " + file + " at offset " + std::to_string( bytes.size() - 16 ) +
									": a chunk its kind always holds is missing!";
		size_t found = 0;
		for ( const auto &record : log.Take() ) {
			found += record.first == 3 && record.second.find( c.loads ? passedOver : refused ) != std::string::npos;
		}
		EXPECT_EQ( found, 1u ) << ( c.loads ? passedOver : refused );
		if ( c.loads ) {
			// the object the registry would hand a page tells a save what it would drop
			const VStrongRef<VBasicObj> loadedRoot =
				c.model ? VStrongRef<VBasicObj>( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) )
						: VStrongRef<VBasicObj>( NewMap( path ) );
			ASSERT_TRUE(
				c.model ? VStrongRef<VComplexObj>( loadedRoot )->LoadFromFile() : VStrongRef<VWorldMap>( loadedRoot )->LoadFromFile() );
			EXPECT_TRUE( loadedRoot->VDataBlock_Obj<VBasicObj>::HasUnreadParts() );
			ASSERT_TRUE( loadedRoot->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
			EXPECT_FALSE( loadedRoot->VDataBlock_Obj<VBasicObj>::HasUnreadParts() );
			uint64_t again = 0;
			log.Take();
			EXPECT_TRUE( c.model ? LoadModel( path, again ) : LoadMap( path, again ) );
			EXPECT_EQ( log.Count( 3, "" ), 0u ) << "the save kept the chunk";
			Deliver();
		}
	}
}

// The offset of the record of the object named name (its class id) in a scene file: its name
// chunk follows the class id, and its flags chunk the name chunk. An empty name is the root's,
// whose chunks follow the file's class id and signature.
size_t RecordOf( const std::vector<uint8_t> &bytes, const char *name, size_t &flags ) {
	if ( *name == 0 ) {
		uint64_t nameSize = 0;
		std::memcpy( &nameSize, &bytes[14 + 8], 8 );
		flags = 14 + 16 + nameSize + 16;
		return 0;
	}
	std::vector<uint8_t> chunk( 16 + 4 ), flagsHead( 16, 0 );
	const size_t units = std::strlen( name );
	const uint64_t nameHead[2] = { VBasicObj::ChunkName, 4 + 2 * units }, flagsIds[2] = { VBasicObj::ChunkFlags, 4 };
	std::memcpy( chunk.data(), nameHead, 16 );
	const uint32_t count = uint32_t( units );
	std::memcpy( chunk.data() + 16, &count, 4 );
	for ( size_t i = 0; i < units; ++i ) {
		chunk.push_back( uint8_t( name[i] ) );
		chunk.push_back( 0 );
	}
	std::memcpy( flagsHead.data(), flagsIds, 16 );
	chunk.insert( chunk.end(), flagsHead.begin(), flagsHead.end() );
	const auto at = std::search( bytes.begin(), bytes.end(), chunk.begin(), chunk.end() );
	if ( at == bytes.end() || at - bytes.begin() < 8 ) {
		return 0;
	}
	flags = size_t( at - bytes.begin() ) + chunk.size();
	return size_t( at - bytes.begin() ) - 8;
}

// No save writes an object marked Transient, so one in a file comes from damage (a flag bit
// set): it loads as read, flag and all, and the file says that a save over it drops the object
// with everything below it, once, for the uppermost so marked. The root is written whatever its
// flags, so its own Transient bit drops nothing.
TEST_F( DamagedFiles, AnObjectMarkedTransientInAFileLoadsAndIsNotedAsPassedOver ) {
	std::filesystem::create_directories( root.Path() / "data" / "Helpers" );
	const std::vector<uint8_t> map = SaveMap( "/data/Maps/Flags.vmap" ), model = SaveModel( "/data/Helpers/Flags.mdl" );
	struct Case {
		const char *name;
		bool model;
		std::vector<const char *> marked; // the objects whose Transient bit is set
		const char *noted;				  // the object noted, or none
	};
	const Case cases[] = {
		{ "a child of the map", false, { "Body" }, "Body" },
		{ "a grandchild of the map", false, { "Bone" }, "Bone" },
		{ "an object and its child", false, { "Body", "Bone" }, "Body" },
		{ "the camera", false, { "Eye" }, "Eye" },
		{ "a light in the model's layer", true, { "Spot" }, "Spot" },
		{ "the model's root", true, { "" }, nullptr },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const char *path = c.model ? "/data/Helpers/Flags.mdl" : "/data/Maps/Flags.vmap";
		std::vector<uint8_t> bytes = c.model ? model : map;
		size_t record = 0;
		for ( const char *name : c.marked ) {
			size_t flags = 0;
			const size_t at = RecordOf( bytes, name, flags );
			ASSERT_NE( flags, 0u ) << name;
			bytes[flags] |= VBasicObj::Transient;
			record = c.noted != nullptr && std::strcmp( name, c.noted ) == 0 ? at : record;
		}
		WriteFile( path, bytes );
		log.Take();
		const VStrongRef<VBasicObj> loaded = c.model
												 ? VStrongRef<VBasicObj>( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) )
												 : VStrongRef<VBasicObj>( NewMap( path ) );
		ASSERT_TRUE( c.model ? VStrongRef<VComplexObj>( loaded )->LoadFromFile() : VStrongRef<VWorldMap>( loaded )->LoadFromFile() );
		EXPECT_EQ( loaded->GetChildCount(), c.model ? 2u : 3u );
		EXPECT_EQ( loaded->VDataBlock_Obj<VBasicObj>::HasUnreadParts(), c.noted != nullptr );
		const std::string file = File( path ).string();
		const auto lines = log.Take();
		std::string all;
		for ( const auto &line : lines ) {
			all += std::to_string( line.first ) + " " + line.second + "\n";
		}
		if ( c.noted == nullptr ) {
			EXPECT_TRUE( lines.empty() ) << all;
			Deliver();
			continue;
		}
		const std::string marked = std::string( "Object " ) + c.noted + " at offset " + std::to_string( record ) + " of file " + file +
								   " is marked Transient, which no save writes";
		const std::string passedOver =
			"File " + file + " holds chunks this build does not read whole (1, the first at offset " + std::to_string( record ) + ")";
		size_t found = 0;
		for ( const auto &line : lines ) {
			found += line.first == 3 &&
					 ( line.second.find( marked ) != std::string::npos || line.second.find( passedOver ) != std::string::npos );
		}
		EXPECT_EQ( found, 2u ) << all;
		Deliver();
	}
}

TEST_F( DamagedFiles, EveryDamagedHeadOfAMapIsRefused ) {
	SaveMap( "/data/Maps/Damaged.vmap" );
	ExpectEveryDamageRefused( "/data/Maps/Damaged.vmap", VWorldMap::ChunkTree, false );
}

TEST_F( DamagedFiles, EveryDamagedHeadOfAModelIsRefused ) {
	std::filesystem::create_directories( root.Path() / "data" / "Helpers" );
	SaveModel( "/data/Helpers/Damaged.mdl" );
	ExpectEveryDamageRefused( "/data/Helpers/Damaged.mdl", VComplexObj::ChunkTree, true );
}

} // namespace
} // namespace VGE::MapsTest
