#pragma once
// Fixtures of the back end's tests: the core's log kept line by line, the back end on the
// layer, a world that holds it with maps and objects made on demand, and readers of the layer's
// state behind the engine's scenes and bodies.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics/vphysicsmodel.h"
#include "engine/scene/vtransformobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "engine_world/world_test_util.h"
#include "physics/vphysxinterface.h"
#include "physics/vphysxobj.h"
#include "physics/vphysxscene.h"
#include "vcore/logs/vlogmanager.h"
#include "vcore/logs/vlogredirect.h"

namespace VPhysX::Test {

using namespace VGE;
using WorldTest::Utf8;

// Every log line with its level, in order.
class LogLines : public VLogRedirect {
public:
	using Line = std::pair<uint8_t, std::string>;
	void OnLog( uint8_t level, const VString &text ) override {
		std::lock_guard<std::mutex> hold( mutex );
		lines.push_back( { level, Utf8( text ) } );
	}
	std::vector<Line> Take() {
		std::lock_guard<std::mutex> hold( mutex );
		std::vector<Line> out;
		out.swap( lines );
		return out;
	}
	// Lines that contain the fragment, at any level.
	std::vector<Line> With( const std::string &fragment ) {
		std::lock_guard<std::mutex> hold( mutex );
		std::vector<Line> out;
		for ( const Line &line : lines ) {
			if ( line.second.find( fragment ) != std::string::npos ) {
				out.push_back( line );
			}
		}
		return out;
	}

	// The SDK's reports among them.
	size_t Complaints() {
		std::lock_guard<std::mutex> hold( mutex );
		size_t n = 0;
		for ( const Line &line : lines ) {
			n += line.second.rfind( "PhysX: ", 0 ) == 0;
		}
		return n;
	}

private:
	std::mutex mutex;
	std::vector<Line> lines;
};

class PhysicsFixture : public WorldTest::CoreLogFixture {
protected:
	void SetUp() override {
		CoreLogFixture::SetUp();
		GetLogManager()->AddRedirect( &lines );
	}
	void TearDown() override {
		if ( HasFailure() ) {
			for ( const LogLines::Line &line : lines.Take() ) {
				std::printf( "log %d: %s\n", line.first, line.second.c_str() );
			}
		}
		GetLogManager()->RemoveRedirect( &lines );
		CoreLogFixture::TearDown();
	}
	LogLines lines;
};

// A model of one kind and size at the object's origin.
inline VPhysicsModel Model( uint32_t type, VVector3nrf size = VVector3nrf( 1, 1, 1 ) ) {
	VPhysicsModel model;
	model.type = type;
	model.size = size;
	return model;
}

inline VMatrixT4nrf At( float x, float y, float z ) {
	VMatrixT4nrf m;
	m.Translate( VVector3nrf( x, y, z ) );
	return m;
}

// A world holding the real back end, with one live map.
class WorldFixture : public PhysicsFixture {
protected:
	void SetUp() override {
		PhysicsFixture::SetUp();
		std::filesystem::create_directories( root.Path() / "data" / "Maps" );
		backEnd.Reset( new VPhysXInterface() );
		world.Reset(
			new VWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>( backEnd ) ) );
		world->SetClock( VWorld::Clock( [this] { return clockMs; } ) );
		map = NewMap( "/data/Maps/Test.vmap" );
		lines.Take();
	}
	void TearDown() override {
		Deliver();
		world->StopTaskProcessors();
		map.Release();
		world.Release();
		backEnd.Release();
		PhysicsFixture::TearDown();
	}
	// An empty map registered with the world, so that its updates step it.
	VStrongRef<VWorldMap> NewMap( const char *path ) {
		VStrongRef<VWorldMap> made;
		world->LoadWorldMap( made, VString( path ), 0, VWorld::MapCompletion() );
		EXPECT_TRUE( made.IsValid() );
		return made;
	}
	// Updates without time passing until the queued events are delivered.
	void Deliver() {
		for ( int i = 0; i < 256 && world->GetQueuedEventCount() != 0; ++i ) {
			world->Update();
		}
	}
	// One world update of 1/60 s of the test clock (whole milliseconds, never drifting).
	void Frame() {
		++frames;
		clockMs = frames * 1000 / 60;
		world->Update();
	}
	// A transform object under the parent with its physics data and body; it joins the parent's
	// map at the next update.
	VStrongRef<VTransformObj> Body( const VStrongRef<VBasicObj> &parent, const char *name, uint32_t type, std::vector<VPhysicsModel> models,
		const VMatrixT4nrf &placed, float volume = 1.0f ) {
		const VStrongRef<VTransformObj> object( parent->CreateChildObj( VString( name ), VTransformObj::ClassId() ) );
		EXPECT_TRUE( object.IsValid() );
		object->SetTransformMatrix( placed );
		object->SetPhysicsType( type );
		object->SetPhysicsVolume( volume );
		object->SetPhysicsMass( 1.0f );
		object->SetPhysicsStaticFriction( 0.5f );
		object->SetPhysicsDynamicFriction( 0.5f );
		for ( const VPhysicsModel &model : models ) {
			object->AddPhysicsModel( model );
		}
		object->OnPhysicsChanged( true );
		return object;
	}
	static VStrongRef<VPhysXObj> BodyOf( const VStrongRef<VTransformObj> &object ) { return VStrongRef<VPhysXObj>( object->GetBody() ); }
	static physx::PxRigidActor *ActorOf( const VStrongRef<VTransformObj> &object ) {
		const VStrongRef<VPhysXObj> body = BodyOf( object );
		return body.IsValid() ? body->GetActor() : nullptr;
	}
	static physx::PxScene *SceneOf( const VStrongRef<VWorldMap> &scene ) {
		const VStrongRef<VPhysXScene> impl( scene->GetSceneImpl() );
		return impl.IsValid() ? impl->GetScene() : nullptr;
	}
	static VVector3nrf Position( const VStrongRef<VTransformObj> &object ) {
		const VMatrixT4nrf m = object->GetWorldMatrix();
		return VVector3nrf( m.m[12], m.m[13], m.m[14] );
	}

	WorldTest::ScratchFolder root;
	VStrongRef<VPhysXInterface> backEnd;
	VStrongRef<VWorld> world;
	VStrongRef<VWorldMap> map;
	uint64_t clockMs = 0;
	uint64_t frames = 0;
};

} // namespace VPhysX::Test
