// Complex objects: their chunks, copies and clones, the relay of their subtree's events, the
// reloaded event and loads that fail.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/anim/vcontrollerlink.h"
#include "engine/anim/vcontrollernrflinear.h"
#include "engine/base/vwellknownnames.h"
#include "engine_maps/maps_test_util.h"

namespace VGE::MapsTest {
namespace {

class Complex : public MapFixture {
protected:
	VStrongRef<VComplexObj> Registered( const char *path ) {
		return VStrongRef<VComplexObj>( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) );
	}
};

TEST_F( Complex, EmptyObjectStillWritesItsTree ) {
	const VStrongRef<VComplexObj> cube = Registered( "/data/Helpers/cube.mdl" );
	const std::vector<uint8_t> image = SceneTest::SaveImage( VStrongRef<VBasicObj>( cube ) );
	ASSERT_GE( image.size(), 14u );
	EXPECT_EQ( std::string( image.begin() + 8, image.begin() + 14 ), "VL.OBJ" );
	const std::vector<Chunk> chunks = SplitChunks( image, 14 );
	ASSERT_GE( chunks.size(), 2u );
	EXPECT_EQ( chunks[chunks.size() - 2].id, 40u );
	EXPECT_EQ( chunks[chunks.size() - 2].payload, ( std::vector<uint8_t>{ 0, 0, 0, 0 } ) );
	EXPECT_EQ( chunks.back().id, 41u );
	EXPECT_EQ( chunks.back().payload, ( std::vector<uint8_t>{ 0, 0 } ) );
}

// Saved to its own ".mdl", loaded through the registry, its tree copied into a scene by clone.
TEST_F( Complex, FileRegistryAndClones ) {
	std::filesystem::create_directories( root.Path() / "data" / "Helpers" );
	{
		const VStrongRef<VComplexObj> model = Registered( "/data/Helpers/box.mdl" );
		const VStrongRef<VBasicObj> part = Add( VStrongRef<VBasicObj>( model ), "Part", VTransformObj::ClassId() );
		Add( part, "Tip", VBoneObj::ClassId() );
		ASSERT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	Deliver();
	events.records.clear();
	const VStrongRef<VComplexObj> loaded =
		world->LoadComplexObj( VString( "/data/Helpers/box.mdl" ), LoadFlag_CallingThread, VWorld::ComplexCompletion() );
	ASSERT_TRUE( loaded.IsValid() );
	ASSERT_EQ( loaded->GetChildCount(), 1u );
	EXPECT_FALSE( loaded->IsComplexCopy() );
	EXPECT_FALSE( loaded->IsModified() );
	Deliver();
	EXPECT_EQ( events.Count( "cxReloaded:/data/Helpers/box.mdl" ), 1u ); // heard on the world's handler
	EXPECT_EQ( std::count_if(
				   events.records.begin(), events.records.end(), []( const std::string &r ) { return r.rfind( "cxChanged", 0 ) == 0; } ),
		2 )
		<< "one change per object read (Part, Tip); the model's own load is announced by the reloaded event alone";

	VStrongRef<VComplexObj> clone( loaded->CloneTree( 0 ) );
	ASSERT_TRUE( clone.IsValid() );
	EXPECT_TRUE( clone->IsComplexCopy() );
	EXPECT_EQ( clone->GetComplexPath(), VString( "/data/Helpers/box.mdl" ) );
	EXPECT_EQ( clone->GetChildCount(), 1u );
	EXPECT_FALSE( clone->GetInternalVF( false ).IsValid() );
	EXPECT_FALSE( clone->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	const VStrongRef<VWorldMap> scene = NewMap( "/data/Maps/Scene.vmap" );
	EXPECT_TRUE( scene->AddChildObj( VStrongRef<VBasicObj>( clone ) ) );
	events.records.clear();
	clone->RemoveFromParent();
	clone.Release();
	Deliver();
	EXPECT_EQ( events.Count( "cxGone:/data/Helpers/box.mdl" ), 0u );

	// A factory copy has no file of its own.
	const VStrongRef<VComplexObj> copy( Create( VComplexObj::ClassId() ) );
	ASSERT_TRUE( copy.IsValid() );
	EXPECT_TRUE( copy->IsComplexCopy() );
	EXPECT_FALSE( copy->GetInternalVF( true ).IsValid() );
}

TEST_F( Complex, RelaysSubtreeEventsButNotTransientOnes ) {
	const VStrongRef<VComplexObj> model = Registered( "/data/Helpers/r.mdl" );
	const VStrongRef<VBasicObj> part = Add( VStrongRef<VBasicObj>( model ), "Part", VTransformObj::ClassId() );
	const VStrongRef<VBasicObj> temp = Add( VStrongRef<VBasicObj>( model ), "Temp", VTransformObj::ClassId() );
	temp->SetFlags( VBasicObj::Transient );
	// held by a map, which would give the bodies of any subtree it hears of to its scene
	SceneTest::EventRecorder above;
	const VStrongRef<VWorldMap> holder = NewMap( "/data/Maps/Holder.vmap" );
	holder->AddChildObj( VStrongRef<VBasicObj>( model ) );
	Deliver();
	events.records.clear();
	above.Listen( *holder );
	part->SetName( VString( "Part2" ) );
	temp->SetName( VString( "Temp2" ) );
	Deliver();
	EXPECT_EQ( events.records, ( std::vector<std::string>{ "cxRenamed:Part2" } ) );
	EXPECT_TRUE( above.records.empty() ); // both marked handled
	const VStrongRef<VBasicObj> added = Create( VTransformObj::ClassId() );
	added->SetName( VString( "New" ) );
	GiveBody( added );
	ASSERT_TRUE( VStrongRef<VTransformObj>( added )->GetBody().IsValid() );
	calls.Take();
	part->AddChildObj( added );
	Deliver();
	EXPECT_EQ( events.Count( "cxAdded:Part2>New" ), 1u );
	EXPECT_EQ( CallLog::Starting( calls.Take(), "AddToScene" ), std::vector<std::string>{} ) << "a model's parts are not simulated";
}

TEST_F( Complex, FlagChunkTurnsARegisteredObjectIntoACopy ) {
	const VStrongRef<VComplexObj> source( Create( VComplexObj::ClassId() ) );
	const std::vector<uint8_t> image = SceneTest::SaveImage( VStrongRef<VBasicObj>( source ) );
	{
		const VStrongRef<VComplexObj> model = Registered( "/data/Helpers/c.mdl" );
		ASSERT_TRUE( SceneTest::LoadImage( VStrongRef<VBasicObj>( model ), image ) );
		EXPECT_TRUE( model->IsComplexCopy() );
		EXPECT_FALSE( model->GetInternalVF( true ).IsValid() );
		Deliver();
		events.records.clear();
	}
	Deliver();
	EXPECT_TRUE( events.records.empty() );
}

// A load that breaks off keeps what it read, stays modified, logs at level 3 and does not
// announce a reload.
TEST_F( Complex, FailedLoadKeepsChildrenAndStaysModified ) {
	const VStrongRef<VComplexObj> model = Registered( "/data/Helpers/f.mdl" );
	Add( VStrongRef<VBasicObj>( model ), "One", VTransformObj::ClassId() );
	Add( VStrongRef<VBasicObj>( model ), "Two", VTransformObj::ClassId() );
	std::vector<uint8_t> cut = SceneTest::SaveImage( VStrongRef<VBasicObj>( model ) );
	// The second record names a class nobody knows.
	const uint64_t transformId = VTransformObj::ClassId(), unknown = 0x0badc0de0badc0deull;
	size_t seen = 0;
	for ( size_t i = 14; i + 8 <= cut.size(); ++i ) {
		if ( std::memcmp( &cut[i], &transformId, 8 ) == 0 && ++seen == 2 ) {
			std::memcpy( &cut[i], &unknown, 8 );
			break;
		}
	}
	ASSERT_EQ( seen, 2u );
	const VStrongRef<VComplexObj> loaded = Registered( "/data/Helpers/f.mdl" );
	Deliver();
	events.records.clear();
	EXPECT_FALSE( SceneTest::LoadImage( VStrongRef<VBasicObj>( loaded ), cut ) );
	EXPECT_EQ( loaded->GetChildCount(), 1u );
	EXPECT_TRUE( loaded->IsModified() );
	EXPECT_EQ( log.Count( 3, "loaded only in part" ), 1u );
	Deliver();
	EXPECT_EQ( events.Count( "cxReloaded:/data/Helpers/f.mdl" ), 0u );
}

// A file that fails before its chunks (missing, another signature, a cut header) leaves the
// registered object empty, logged and modified: never a clean, empty model that a save would
// write over the file.
TEST_F( Complex, AnUnreadableFileLeavesAnEmptyModifiedObject ) {
	std::filesystem::create_directories( root.Path() / "data" / "Helpers" );
	{
		const VStrongRef<VComplexObj> model = Registered( "/data/Helpers/good.mdl" );
		Add( VStrongRef<VBasicObj>( model ), "Part", VTransformObj::ClassId() );
		ASSERT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	const std::vector<uint8_t> good = ReadFile( "/data/Helpers/good.mdl" );
	ASSERT_GT( good.size(), 14u );
	std::vector<uint8_t> otherSignature = good;
	std::memcpy( &otherSignature[8], "VL.MAP", 6 );
	const std::vector<uint8_t> cutHeader( good.begin(), good.begin() + 10 );
	WriteFile( "/data/Helpers/signature.mdl", otherSignature );
	WriteFile( "/data/Helpers/cut.mdl", cutHeader );
	Deliver();
	events.records.clear();
	size_t logged = 0;
	for ( const char *path : { "/data/Helpers/missing.mdl", "/data/Helpers/signature.mdl", "/data/Helpers/cut.mdl" } ) {
		SCOPED_TRACE( path );
		const VStrongRef<VComplexObj> loaded = world->LoadComplexObj( VString( path ), LoadFlag_KeepPresent, VWorld::ComplexCompletion() );
		ASSERT_TRUE( loaded.IsValid() );
		EXPECT_EQ( loaded->GetChildCount(), 0u );
		EXPECT_TRUE( loaded->HasLoadFailed() );
		EXPECT_TRUE( loaded->IsModified() );
		EXPECT_EQ( log.Count( 3, "could not be read" ), ++logged );
	}
	Deliver();
	EXPECT_EQ( std::count_if(
				   events.records.begin(), events.records.end(), []( const std::string &r ) { return r.rfind( "cxReloaded", 0 ) == 0; } ),
		0 );
}

// A load holds the model's lock when it resets the model's history, and an undo step takes the
// model's lock: a load on another thread ends while a step of the same model runs, and the step
// then takes the lock (a step run under its list's lock would wait for the load and the load for
// it; bounded here). The load leaves the saved state behind the step.
TEST_F( Complex, ALoadOnAnotherThreadEndsWhileAnUndoStepRuns ) {
	const VStrongRef<VComplexObj> model = Registered( "/data/Helpers/u.mdl" );
	Add( VStrongRef<VBasicObj>( model ), "Part", VTransformObj::ClassId() );
	const std::vector<uint8_t> image = SceneTest::SaveImage( VStrongRef<VBasicObj>( model ) );
	std::mutex latch;
	std::condition_variable signal;
	bool loaded = false, loadedInTime = false, loadOk = false;
	uint64_t childrenSeen = 0;
	std::thread loader;
	model->AddTask( VDelegate<>( [&] {
		loader = std::thread( [&] {
			const bool ok = SceneTest::LoadImage( VStrongRef<VBasicObj>( model ), image );
			std::lock_guard<std::mutex> guard( latch );
			loadOk = ok;
			loaded = true;
			signal.notify_all();
		} );
		std::unique_lock<std::mutex> wait( latch );
		loadedInTime = signal.wait_for( wait, std::chrono::seconds( 10 ), [&] { return loaded; } );
		wait.unlock();
		if ( loadedInTime ) {
			VMutexLock hold( model->GetLock() );
			childrenSeen = model->GetChildCount();
		}
	} ),
		VDelegate<>() );
	model->Undo();
	loader.join();
	EXPECT_TRUE( loadedInTime ) << "the load waited for the undo step";
	EXPECT_TRUE( loadOk );
	EXPECT_EQ( childrenSeen, 1u );
	EXPECT_FALSE( model->IsModified() );
	EXPECT_EQ( model->GetRedoCount(), 1u );
}

// An animation named by a complex object's path drives each object of the subtree with the
// links of the complex object's object at the same name path.
TEST_F( Complex, AnimationByPathPlaysTheModelsLinks ) {
	std::filesystem::create_directories( root.Path() / "data" / "Helpers" );
	{
		const VStrongRef<VComplexObj> model = Registered( "/data/Helpers/anim.mdl" );
		const VStrongRef<VBasicObj> arm = Add( VStrongRef<VBasicObj>( model ), "Arm", VTransformObj::ClassId() );
		const VStrongRef<VController> ramp( world->CreateController( MakeClassId( "VControllernrfLinear_PosX" ) ) );
		auto *keys = dynamic_cast<VControllernrfLinear *>( ramp.Get() );
		ASSERT_NE( keys, nullptr );
		keys->Insert( 0, 0.0f );
		keys->Insert( 48, 48.0f );
		keys->SetTimes( 0, 48, 0 );
		keys->SetTimeScale( 24.0f );
		arm->SetController( VControllerLink::TypePosX, ramp );
		ASSERT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	const VStrongRef<VBasicObj> instance = Create( VLayerObj::ClassId() );
	instance->SetName( VString( "Instance" ) );
	const VStrongRef<VTransformObj> arm( Add( instance, "Arm", VTransformObj::ClassId() ) );
	const VString path( "/data/Helpers/anim.mdl" );
	// Held as a reference object holds its model: the channel links live in the model's objects.
	const VStrongRef<VComplexObj> model = VComplexObj::LoadFromWorld( VStrongRef<VWorld>( world ), path, LoadFlag_KeepPresent );
	ASSERT_TRUE( model.IsValid() );
	ASSERT_TRUE( instance->AddAnimation( path ) );
	ASSERT_EQ( instance->GetAnimation( path )->GetEntries().GetCount(), 1u );
	instance->PlayAnimation( path, 1.0f );
	instance->AdvanceAnimations( 0.5f );
	EXPECT_NEAR( arm->GetTransformMatrix()[12], 12.0f, 1e-4f );
	EXPECT_EQ( VStrongRef<VTransformObj>( model->FindChildByPath( VString( "Arm" ) ) )->GetTransformMatrix()[12], 0.0f );
}

} // namespace
} // namespace VGE::MapsTest
