#pragma once
// Fixtures of the world-map tests: a world that carries the world-map and complex-object
// registries, a scratch root with a "data" folder, recorders of world events, byte helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/scene/vcameraobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vevent_worldchildadd.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld_object.h"
#include "engine_scene/scene_test_util.h"

namespace VGE::MapsTest {

using SceneTest::Bytes;
using SceneTest::CallLog;
using SceneTest::RecordingBackEnd;
using WorldTest::Utf8;

// The engine's world carries both registries of scene files and announces them.
using MapWorld = VWorld;

// World events of the map and complex-object ids as "<label>:<object name>", in delivery order.
class WorldEvents {
public:
	void Listen( VEventHandler &handler ) {
		const std::pair<uint64_t, const char *> ids[] = { { EventId_WorldMapChildAdded, "mapAdded" },
			{ EventId_WorldMapChildNameChanged, "mapRenamed" }, { EventId_WorldMapChildFlagsChanged, "mapFlags" },
			{ EventId_WorldMapChildChanged, "mapChanged" }, { EventId_WorldMapChildRemoved, "mapRemoved" },
			{ EventId_WorldMapCameraChanged, "camera" }, { EventId_WorldMapLoaded, "mapLoaded" },
			{ EventId_WorldMapAdded, "mapRegistered" }, { EventId_WorldMapRemoved, "mapGone" }, { EventId_ComplexObjChildAdded, "cxAdded" },
			{ EventId_ComplexObjChildNameChanged, "cxRenamed" }, { EventId_ComplexObjChildChanged, "cxChanged" },
			{ EventId_ComplexObjChildRemoved, "cxRemoved" }, { EventId_ComplexObjReloaded, "cxReloaded" },
			{ EventId_ComplexObjRemoved, "cxGone" }, { EventId_ComplexObjAdded, "cxRegistered" } };
		for ( const auto &[id, label] : ids ) {
			const std::string text = label;
			handler.Connect( id, VEventCallback( [this, text]( VStrongRef<VEventData> data ) {
				records.push_back( labelsOnly ? text : text + ":" + Describe( data ) );
			} ) );
		}
	}
	static std::string Describe( const VStrongRef<VEventData> &data ) {
		if ( const VStrongRef<VEvent_WorldChildAdd<VWorldMap, VBasicObj>> add( data ); add.IsValid() ) {
			return Name( add->object.Lock() ) + ">" + Name( add->child.Lock() );
		}
		if ( const VStrongRef<VEvent_WorldChildChange<VWorldMap, VBasicObj>> change( data ); change.IsValid() ) {
			return Name( change->object.Lock() );
		}
		if ( const VStrongRef<VEvent_WorldChildAdd<VComplexObj, VBasicObj>> add( data ); add.IsValid() ) {
			return Name( add->object.Lock() ) + ">" + Name( add->child.Lock() );
		}
		if ( const VStrongRef<VEvent_WorldChildChange<VComplexObj, VBasicObj>> change( data ); change.IsValid() ) {
			return Name( change->object.Lock() );
		}
		if ( const VStrongRef<VEvent_WorldAdd<VComplexObj>> add( data ); add.IsValid() ) {
			return Utf8( add->GetKey() );
		}
		if ( const VStrongRef<VEvent_WorldAdd<VWorldMap>> add( data ); add.IsValid() ) {
			return Utf8( add->GetKey() );
		}
		if ( const VStrongRef<VEvent_WorldLoad<VWorldMap>> load( data ); load.IsValid() ) {
			return Utf8( load->GetKey() );
		}
		if ( const VStrongRef<VEvent_WorldRemove<VComplexObj>> gone( data ); gone.IsValid() ) {
			return Utf8( gone->GetKey() );
		}
		if ( const VStrongRef<VEvent_WorldRemove<VWorldMap>> gone( data ); gone.IsValid() ) {
			return Utf8( gone->GetKey() );
		}
		return "?";
	}
	static std::string Name( const VStrongRef<VBasicObj> &object ) {
		return object.IsValid() ? Utf8( object->GetName() ) : std::string( "<none>" );
	}
	size_t Count( const std::string &record ) const {
		size_t n = 0;
		for ( const auto &r : records ) {
			n += r == record;
		}
		return n;
	}
	std::vector<std::string> records;
	bool labelsOnly = false; // names take the objects' locks
};

class MapFixture : public WorldTest::CoreLogFixture {
protected:
	void SetUp() override {
		CoreLogFixture::SetUp();
		std::filesystem::create_directories( root.Path() / "data" / "Maps" );
		backEnd.Reset( new RecordingBackEnd( &calls ) );
		world.Reset(
			new MapWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>( backEnd ) ) );
		events.Listen( *world );
	}
	void TearDown() override {
		Deliver();
		world->StopTaskProcessors();
		world.Release();
		backEnd.Release();
		CoreLogFixture::TearDown();
	}
	// Runs world updates until the queue is empty (an event climbs one level per step).
	void Deliver() {
		for ( int i = 0; i < 256 && world->GetQueuedEventCount() != 0; ++i ) {
			world->Update();
		}
	}
	VStrongRef<VBasicObj> Create( uint64_t classId ) { return VStrongRef<VBasicObj>( world->GetFactory<VBasicObj>().Create( classId ) ); }
	// A transform object with a body from the back end, so that the physics calls reach it.
	// also names the object in the call log by its current name
	void GiveBody( const VStrongRef<VBasicObj> &object ) {
		const VStrongRef<VTransformObj> transform( object );
		calls.Name( transform.Get(), Utf8( object->GetName() ) );
		transform->SetPhysicsType( PhysicsType_Dynamic );
		transform->OnPhysicsChanged( true );
	}
	VStrongRef<VWorldMap> NewMap( const char *path ) {
		return VStrongRef<VWorldMap>( new VWorldMap( VWeakRef<VWorld>( world ), VString( path ) ) );
	}
	VStrongRef<VBasicObj> Add( const VStrongRef<VBasicObj> &parent, const char *name, uint64_t classId ) {
		return parent->CreateChildObj( VString( name ), classId );
	}
	std::filesystem::path File( const std::string &relative ) const { return root.Path().string() + relative; }
	std::vector<uint8_t> ReadFile( const std::string &relative ) const {
		std::ifstream in( File( relative ), std::ios::binary );
		return std::vector<uint8_t>( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
	}
	void WriteFile( const std::string &relative, const std::vector<uint8_t> &bytes ) const {
		std::ofstream out( File( relative ), std::ios::binary | std::ios::trunc );
		out.write( reinterpret_cast<const char *>( bytes.data() ), static_cast<std::streamsize>( bytes.size() ) );
	}

	WorldTest::ScratchFolder root;
	CallLog calls;
	VStrongRef<RecordingBackEnd> backEnd;
	VStrongRef<MapWorld> world;
	WorldEvents events;
};

// The chunks of a sequence as (id, payload) from offset on, up to its end chunk.
struct Chunk {
	uint64_t id;
	std::vector<uint8_t> payload;
};
inline std::vector<Chunk> SplitChunks( const std::vector<uint8_t> &bytes, size_t offset ) {
	std::vector<Chunk> out;
	while ( offset + 16 <= bytes.size() ) {
		uint64_t id = 0, size = 0;
		std::memcpy( &id, &bytes[offset], 8 );
		std::memcpy( &size, &bytes[offset + 8], 8 );
		offset += 16;
		if ( id == 0 || offset + size > bytes.size() ) {
			break;
		}
		out.push_back( { id, std::vector<uint8_t>( bytes.begin() + offset, bytes.begin() + offset + size ) } );
		offset += size;
	}
	return out;
}

inline std::vector<uint8_t> StringBytes( const char *ascii ) {
	Bytes b;
	const std::string text = ascii;
	b.U32( static_cast<uint32_t>( text.size() ) );
	for ( char c : text ) {
		b.Put( static_cast<uint16_t>( c ) );
	}
	return b.data;
}

// Class and name of every object of a tree, indented by depth, children in list order.
inline void DescribeTree( const VStrongRef<VBasicObj> &object, int depth, std::string &out ) {
	out += std::string( depth * 2, ' ' ) + std::to_string( object->GetClassId() % 9973 ) + " " + Utf8( object->GetName() ) + "\n";
	for ( const auto &child : object->GetChildren() ) {
		DescribeTree( child, depth + 1, out );
	}
}

} // namespace VGE::MapsTest
