#pragma once
// Fixtures and doubles of the scene tests: a world with the scene classes, a probe object that
// shows its dirty flags and has a box of its own, a recorder of object events, a recording
// physics back end, and byte images of chunk sequences.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/waituntil.h"
#include "engine/base/veventids.h"
#include "engine/physics/viphysicsobj.h"
#include "engine/physics/viphysicsscene.h"
#include "engine/physics/vphysicsinterface.h"
#include "engine/physics/vphysicsscene.h"
#include "engine/scene/vbasicobj.h"
#include "engine/scene/vboneobj.h"
#include "engine/scene/vevent_obj.h"
#include "engine/scene/vevent_objandchild.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vspotlightobj.h"
#include "engine/world/vworld.h"
#include "engine_world/world_test_util.h"
#include "vcore_files/files_test_util.h"

namespace VGE::SceneTest {

using WorldTest::Utf8;

// A transform object with a box of its own (in its local space) and its flags in view.
class ProbeObj : public VTransformObj {
public:
	VGE_CLASS_ID( ProbeObj )
	explicit ProbeObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VTransformObj( world ) {}
	void ResetBounds() override { localBounds = box; }
	void SetBox( const VBoundingBox &b ) {
		VMutexLock hold( GetLock() );
		box = b;
		localBoundsDirty = 1;
		MarkTransformDirty();
	}
	bool AnyDirty() {
		VMutexLock hold( GetLock() );
		return transformDirty || worldBoundsDirty || localBoundsDirty || childBoundsDirty || localMatrixValid;
	}
	VBoundingBox box;
};

// Every call the engine makes into the back end, in order. Objects are named by what the test
// registered for them: reading their names in the back end would take their locks, which the
// engine may be holding in another order.
struct CallLog {
	std::mutex mutex;
	std::vector<std::string> calls;
	std::map<const void *, std::string> names;
	void Add( const std::string &call ) {
		std::lock_guard<std::mutex> hold( mutex );
		calls.push_back( call );
	}
	void Name( const void *object, const std::string &name ) {
		std::lock_guard<std::mutex> hold( mutex );
		names[object] = name;
	}
	std::string NameOf( const void *object ) {
		std::lock_guard<std::mutex> hold( mutex );
		const auto found = names.find( object );
		return found != names.end() ? found->second : std::string( "?" );
	}
	std::vector<std::string> Take() {
		std::lock_guard<std::mutex> hold( mutex );
		std::vector<std::string> out;
		out.swap( calls );
		return out;
	}
	// the calls among these that start with the prefix, in order
	static std::vector<std::string> Starting( const std::vector<std::string> &calls, const std::string &prefix ) {
		std::vector<std::string> out;
		for ( const std::string &call : calls ) {
			if ( call.rfind( prefix, 0 ) == 0 ) {
				out.push_back( call );
			}
		}
		return out;
	}
};

// The lock a back end keeps of its own, taken before it reads an object's data through the
// getters (which take the data's lock). An engine call that holds the data's lock across the
// back end inverts that order against a thread that reads under this lock; the wait is bounded,
// so an inversion is counted instead of hanging the test.
struct BackEndLock {
	std::mutex mutex;
	std::atomic<int> inversions{ 0 };
	std::atomic<int> waiting{ 0 };
	bool Take() {
		const auto limit = inversions.load() == 0 ? std::chrono::milliseconds( 2000 ) : std::chrono::milliseconds( 0 );
		waiting.fetch_add( 1 );
		const bool taken = VGE::Test::WaitUntil( [this] { return mutex.try_lock(); }, limit );
		waiting.fetch_sub( 1 );
		if ( !taken ) {
			inversions.fetch_add( 1 );
		}
		return taken;
	}
	// For a thread that takes the lock over and over (a stepping loop): the callers already
	// waiting go first, so that a busy machine cannot starve them into a reported inversion.
	bool TakeAfterWaiters() {
		VGE::Test::WaitUntil( [this] { return waiting.load() == 0; }, std::chrono::milliseconds( 100 ) );
		return Take();
	}
	void Give() { mutex.unlock(); }
};

class RecordingBody : public VIPhysicsObj {
public:
	explicit RecordingBody( CallLog *log, BackEndLock *own = nullptr ) : log( log ), own( own ) {}
	// names the object, so that tests see the order in which bodies join
	void AddToScene( VTransformObj *object, VPhysicsObj *, VPhysicsScene *scene ) override {
		log->Add( std::string( "AddToScene " ) + ( object ? log->NameOf( object ) : "(no object)" ) + ( scene ? "" : "(no scene)" ) );
		if ( onCall ) {
			onCall();
		}
	}
	void RemoveFromScene() override { log->Add( "RemoveFromScene" ); }
	// with a lock of its own, the data is read under it, as a back end building its actor does
	void Create( VTransformObj *, VPhysicsObj *physics ) override {
		if ( own != nullptr && !own->Take() ) {
			return;
		}
		log->Add( "Create type " + std::to_string( physics->GetPhysicsType() ) );
		if ( own != nullptr ) {
			own->Give();
		}
		if ( onCall ) {
			onCall();
		}
	}
	void Sync( VTransformObj *object ) override {
		log->Add( object ? "Sync" : "Sync(no object)" );
		if ( onCall ) {
			onCall();
		}
	}
	void Release() override { log->Add( "Release" ); }
	CallLog *log;
	BackEndLock *own;
	std::function<void()> onCall; // run inside Create, Sync and AddToScene, as a back end doing its work there
};

class RecordingScene : public VIPhysicsScene {
public:
	explicit RecordingScene( CallLog *log ) : log( log ) {}
	void UpdateGravity( VPhysicsScene *scene ) override {
		const VVector3nrf g = scene->GetPhysicsGravity();
		log->Add( "UpdateGravity " + std::to_string( static_cast<int>( g.y ) ) );
	}
	void SetGravity( const VVector3nrf &g ) override { log->Add( "SetGravity " + std::to_string( static_cast<int>( g.y ) ) ); }
	bool Simulate( float ) override {
		log->Add( "Simulate" );
		return true;
	}
	void Release() override { log->Add( "SceneRelease" ); }
	CallLog *log;
};

// Makes recording scenes and bodies unless told to fail, as a back end whose SDK did not start.
class RecordingBackEnd : public VPhysicsInterface {
public:
	explicit RecordingBackEnd( CallLog *log ) : log( log ) {}
	VStrongRef<VIPhysicsScene> &CreateScene( VStrongRef<VIPhysicsScene> &out, VPhysicsScene *scene ) override {
		log->Add( "CreateScene" );
		if ( makeNothing ) {
			out.Release();
		} else {
			out.Reset( new RecordingScene( log ) );
			out->UpdateGravity( scene );
		}
		return out;
	}
	VStrongRef<VIPhysicsObj> &CreatePhysicsObj( VStrongRef<VIPhysicsObj> &out, VPhysicsObj *physics ) override {
		log->Add( "CreatePhysicsObj" );
		if ( makeNothing ) {
			out.Release();
		} else {
			out.Reset( new RecordingBody( log, own ) );
			out->Create( nullptr, physics );
		}
		return out;
	}
	CallLog *log;
	bool makeNothing = false;
	BackEndLock *own = nullptr; // given to the bodies made from now on
};

// The physics data of a world map, without the map.
class SceneData : public VPhysicsScene {
public:
	explicit SceneData( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VPhysicsScene( world ) {}
};

// Object events as "<id name>:<object name>" in delivery order, recorded on one handler.
class EventRecorder {
public:
	void Listen( VEventHandler &handler, bool handles = false ) {
		const std::pair<uint64_t, const char *> ids[] = { { EventId_ObjChildAdded, "added" }, { EventId_ObjNameChanged, "renamed" },
			{ EventId_ObjFlagsChanged, "flags" }, { EventId_ObjChanged, "changed" }, { EventId_ObjRemoved, "removed" },
			{ EventId_TransformPhysicsRemove, "physics" } };
		for ( const auto &[id, label] : ids ) {
			const std::string text = label;
			handler.Connect( id, VEventCallback( [this, text, handles]( VStrongRef<VEventData> data ) {
				records.push_back( text + ":" + Describe( data ) );
				if ( handles ) {
					data->SetHandled();
				}
			} ) );
		}
	}
	static std::string Describe( const VStrongRef<VEventData> &data ) {
		const VStrongRef<VEvent_ObjAndChild<VBasicObj>> pair( data );
		if ( pair.IsValid() ) {
			return Name( pair->GetObj() ) + ">" + Name( pair->GetChild() );
		}
		const VStrongRef<VEvent_Obj<VBasicObj>> single( data );
		return single.IsValid() ? Name( single->GetObj() ) : std::string( "?" );
	}
	static std::string Name( const VStrongRef<VBasicObj> &object ) {
		return object.IsValid() ? Utf8( object->GetName() ) : std::string( "<gone>" );
	}
	std::vector<std::string> records;
};

class SceneFixture : public WorldTest::CoreLogFixture {
protected:
	void SetUp() override {
		CoreLogFixture::SetUp();
		backEnd.Reset( new RecordingBackEnd( &calls ) );
		world.Reset( new VWorld( VString( "/tmp/velmor-scene-root" ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>( backEnd ) ) );
		world->GetFactory<VBasicObj>().Register( ProbeObj::ClassId(), &VWorld_Factory<VBasicObj>::Make<ProbeObj> );
		root = Make( VBasicObj::ClassId(), "Scene Root" );
		Deliver();
	}
	void TearDown() override {
		root.Release();
		world.Release();
		backEnd.Release();
		CoreLogFixture::TearDown();
	}
	VStrongRef<VBasicObj> Make( uint64_t classId, const char *name ) {
		VStrongRef<VBasicObj> object( world->GetFactory<VBasicObj>().Create( classId ) );
		if ( object.IsValid() ) {
			object->SetName( VString( name ) );
		}
		return object;
	}
	// Runs world updates until the queue is empty (an event climbs one level per step).
	void Deliver() {
		for ( int i = 0; i < 64 && world->GetQueuedEventCount() != 0; ++i ) {
			world->Update();
		}
	}

	CallLog calls;
	VStrongRef<RecordingBackEnd> backEnd;
	VStrongRef<VWorld> world;
	VStrongRef<VBasicObj> root;
};

// Little-endian byte images of chunk sequences.
class Bytes {
public:
	template <typename T>
	Bytes &Put( const T &value ) {
		const auto *p = reinterpret_cast<const uint8_t *>( &value );
		data.insert( data.end(), p, p + sizeof( T ) );
		return *this;
	}
	Bytes &U8( uint8_t v ) { return Put( v ); }
	Bytes &U32( uint32_t v ) { return Put( v ); }
	Bytes &U64( uint64_t v ) { return Put( v ); }
	Bytes &F32( float v ) { return Put( v ); }
	Bytes &Floats( std::initializer_list<float> values ) {
		for ( float v : values ) {
			F32( v );
		}
		return *this;
	}
	Bytes &Identity() {
		for ( int i = 0; i < 16; ++i ) {
			F32( i % 5 == 0 ? 1.0f : 0.0f );
		}
		return *this;
	}
	Bytes &Chunk( uint64_t id, const Bytes &payload ) {
		U64( id ).U64( payload.data.size() );
		data.insert( data.end(), payload.data.begin(), payload.data.end() );
		return *this;
	}
	Bytes &End() { return U64( 0 ).U64( 0 ); }
	std::vector<uint8_t> data;
};

// The nested physics sequence of an object with default data and no models.
inline Bytes DefaultPhysics() {
	Bytes data;
	data.U32( 0 ).U8( 0 ).Floats( { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } );
	return Bytes().Chunk( 1, data ).End();
}

inline std::vector<uint8_t> SaveImage( const VStrongRef<VBasicObj> &object, bool withClassId = true ) {
	FilesTest::MemFile *mem = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( mem );
	EXPECT_TRUE( object->VDataBlock_Obj<VBasicObj>::Save( file, withClassId ) );
	return mem->bytes;
}

inline bool LoadImage( const VStrongRef<VBasicObj> &object, const std::vector<uint8_t> &bytes, bool withClassId = true ) {
	FilesTest::MemFile *mem = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( mem, bytes );
	return object->VDataBlock_Obj<VBasicObj>::Load( file, withClassId );
}

} // namespace VGE::SceneTest
