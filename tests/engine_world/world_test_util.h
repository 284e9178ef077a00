#pragma once
// Doubles and fixtures of the world tests: a resource kind for the generic registry, a world
// that carries a registry of it and announces it as the world-map registry does, doubles of
// the renderer and the physics back end, event and log recorders, a scratch folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "../common/tempfolder.h"
#include "engine/base/veventids.h"
#include "engine/physics/vphysicsinterface.h"
#include "engine/render/vrenderer.h"
#include "engine/world/vworld.h"
#include "engine/world/vworld_keeper.h"
#include "engine/world/vworld_object.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"
#include "vcore/logs/vlogredirect.h"

namespace VGE::WorldTest {

inline std::string Utf8( const VString &text ) {
	const VSharedArray<char> bytes = text.ToUtf8();
	return bytes.Get() != nullptr ? std::string( bytes.Get() ) : std::string();
}

// A resource of the test registry: built with its world and key, loaded by the loader the
// request names (the file loader only counts).
class TestRes : public VGeneralObj, public VWorld_Keeper {
public:
	VGE_CLASS_ID( TestRes )
	TestRes( VWeakRef<VWorld> world, VString key ) : VWorld_Keeper( std::move( world ) ), key( std::move( key ) ) {}
	TestRes( VWeakRef<VWorld> world, uint64_t number ) : VWorld_Keeper( std::move( world ) ), number( number ) {}
	void LoadFromFile() { fileLoads.fetch_add( 1 ); }

	VString key;
	uint64_t number = 0;
	std::atomic<int> fileLoads{ 0 };
	std::atomic<int> loads{ 0 };
};

// A world with one registry of test resources, announced under the world-map ids, and one
// registry keyed by number, announced nowhere (as the layouts are).
class TestWorld : public VWorld, public VWorld_AnnouncedObject<TestRes>, public VWorld_Object<TestRes, uint64_t> {
public:
	using Registry = VWorld_Object<TestRes>;
	using NumberRegistry = VWorld_Object<TestRes, uint64_t>;

	explicit TestWorld( const VString &root = VString( "/tmp/velmor-world-root" ), VStrongRef<VRenderer> renderer = VStrongRef<VRenderer>(),
		VStrongRef<VPhysicsInterface> physics = VStrongRef<VPhysicsInterface>() )
		: VWorld( root, std::move( renderer ), std::move( physics ) ), VWorld_AnnouncedObject<TestRes>( EventId_WorldMapAdded,
																		   EventId_WorldMapLoaded, EventId_WorldMapRemoved ) {}

	Registry &Res() { return *this; }
	NumberRegistry &Numbers() { return *this; }
};

// Renderer and physics back end: the world only keeps them; they record their destruction.
class RecordingRenderer : public VRenderer {
public:
	explicit RecordingRenderer( std::atomic<int> *destroyed ) : destroyed( destroyed ) {}
	~RecordingRenderer() override { destroyed->fetch_add( 1 ); }
	ContextRef NewRenderingContext( void *, VWeakRef<VWorld> ) override { return ContextRef(); }
	void ReleaseObject( ContextRef ) override {}
	std::atomic<int> *destroyed;
};

class RecordingPhysics : public VPhysicsInterface {
public:
	explicit RecordingPhysics( std::atomic<int> *destroyed ) : destroyed( destroyed ) {}
	~RecordingPhysics() override { destroyed->fetch_add( 1 ); }
	std::atomic<int> *destroyed;
};

// The world events a handler receives, in delivery order: {id, key}.
struct EventLog {
	struct Record {
		uint64_t id;
		std::string key;
		bool operator==( const Record & ) const = default;
	};
	std::mutex mutex;
	std::vector<Record> records;

	void Add( uint64_t id, const std::string &key ) {
		std::lock_guard<std::mutex> hold( mutex );
		records.push_back( { id, key } );
	}
	std::vector<Record> Take() {
		std::lock_guard<std::mutex> hold( mutex );
		std::vector<Record> out;
		out.swap( records );
		return out;
	}
	// connects to the three world-map registry ids on the world's handler
	void ConnectRegistryIds( VEventHandler &handler ) {
		handler.Connect( EventId_WorldMapAdded, VEventCallback( [this]( VStrongRef<VEventData> data ) {
			VStrongRef<VEvent_WorldAdd<TestRes>> add( data );
			Add( EventId_WorldMapAdded, add.IsValid() ? Utf8( add->GetKey() ) : "?" );
		} ) );
		handler.Connect( EventId_WorldMapRemoved, VEventCallback( [this]( VStrongRef<VEventData> data ) {
			VStrongRef<VEvent_WorldRemove<TestRes>> removed( data );
			Add( EventId_WorldMapRemoved, removed.IsValid() ? Utf8( removed->GetKey() ) : "?" );
		} ) );
		handler.Connect( EventId_WorldMapLoaded, VEventCallback( [this]( VStrongRef<VEventData> data ) {
			VStrongRef<VEvent_WorldLoad<TestRes>> loaded( data );
			// a load that ended with no object is marked after its key
			Add( EventId_WorldMapLoaded,
				!loaded.IsValid() ? "?" : Utf8( loaded->GetKey() ) + ( loaded->GetMap().IsValid() ? "" : " (none)" ) );
		} ) );
	}
};

// A running core whose log records are kept in memory.
class LogRecorder : public VLogRedirect {
public:
	void OnLog( uint8_t level, const VString &text ) override {
		std::lock_guard<std::mutex> hold( mutex );
		lines.push_back( { level, Utf8( text ) } );
	}
	size_t Count( uint8_t level, const std::string &fragment ) {
		std::lock_guard<std::mutex> hold( mutex );
		size_t n = 0;
		for ( const auto &line : lines ) {
			n += line.first == level && line.second.find( fragment ) != std::string::npos;
		}
		return n;
	}
	// every record so far, {level, text} in writing order; the recorder starts empty again
	std::vector<std::pair<uint8_t, std::string>> Take() {
		std::lock_guard<std::mutex> hold( mutex );
		std::vector<std::pair<uint8_t, std::string>> out;
		out.swap( lines );
		return out;
	}

private:
	std::mutex mutex;
	std::vector<std::pair<uint8_t, std::string>> lines;
};

class ScratchFolder : public Test::TempFolder {
public:
	ScratchFolder() : Test::TempFolder( "velmor-world" ) {}
};

class CoreLogFixture : public ::testing::Test {
protected:
	void SetUp() override {
		StartCore();
		ASSERT_NE( GetLogManager(), nullptr );
		GetLogManager()->SetFolder( VString( ( logs.Path().string() + "/" ).c_str() ) );
		GetLogManager()->SetConsoleEcho( false );
		GetLogManager()->OpenThreadLog( "Main Thread" );
		GetLogManager()->AddRedirect( &log );
	}
	void TearDown() override {
		GetLogManager()->RemoveRedirect( &log );
		GetLogManager()->CloseThreadLog();
		StopCore();
	}
	ScratchFolder logs;
	LogRecorder log;
};

} // namespace VGE::WorldTest
