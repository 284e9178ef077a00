// The world's own registries of world maps and complex objects: the frame steps every map it
// holds, the shortcuts reach the registries, and what they do is announced as world events.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "common/waituntil.h"
#include "engine/anim/vcontrollerlink.h"
#include "engine/anim/vcontrollernrflinear.h"
#include "engine/base/vmsghandler.h"
#include "engine_maps/maps_test_util.h"

namespace VGE::MapsTest {
namespace {

// Notes its frame message in the call log shared with the physics back end.
class FrameNote : public VMsgHandler {
public:
	explicit FrameNote( CallLog *log ) : log( log ) {}
	bool OnUpdate( UpdateSource, float ) override {
		log->Add( "Frame" );
		return false;
	}
	CallLog *log;
};

// A loader that holds the map's lock, as a load from the file does, until released.
std::atomic<bool> loaderEntered{ false };
std::atomic<bool> loaderRelease{ false };
bool HeldLoad( VStrongRef<VWorldMap> map ) {
	VMutexLock hold( map->GetLock() );
	loaderEntered = true;
	while ( !loaderRelease ) {
		std::this_thread::sleep_for( std::chrono::milliseconds( 1 ) );
	}
	return true;
}

class WorldMaps : public MapFixture {
protected:
	size_t Count( const std::vector<std::string> &calls, const char *call ) {
		return std::count( calls.begin(), calls.end(), std::string( call ) );
	}
	// A registered map, reset to an empty scene on this thread.
	VStrongRef<VWorldMap> EmptyMap( const char *path ) {
		VStrongRef<VWorldMap> map;
		world->LoadWorldMap( map, VString( path ), 0, VWorld::MapCompletion() );
		return map;
	}
	// Saves a model with one arm driven along x from 0 to 48 over two seconds.
	void SaveModel( const char *path ) {
		std::filesystem::create_directories( root.Path() / "data" / "Helpers" );
		const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) );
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
	// The registry announcements among the recorded events: those that name a path.
	std::vector<std::string> RegistryEvents() {
		std::vector<std::string> seen;
		for ( const std::string &record : events.records ) {
			if ( record.find( ":/data/" ) != std::string::npos ) {
				seen.push_back( record );
			}
		}
		events.records.clear();
		return seen;
	}
	bool ModelRegistered( const char *path ) {
		return world->GetRegistry<VComplexObj>().Find( VString( path ), 0, VWorld::ComplexCompletion() ).IsValid();
	}
};

// After the queued events and the handlers' frame message, each live map is stepped once per
// update; a map whose object is gone is skipped and keeps its entry.
TEST_F( WorldMaps, UpdateStepsEveryLiveMapAfterTheFrameMessage ) {
	const VStrongRef<FrameNote> note( new FrameNote( &calls ) );
	world->AddMsgHandler( VWeakRef<VMsgHandler>( note ) );
	const VStrongRef<VWorldMap> first = EmptyMap( "/data/Maps/First.vmap" );
	VStrongRef<VWorldMap> second = EmptyMap( "/data/Maps/Second.vmap" );
	ASSERT_TRUE( first.IsValid() && second.IsValid() );
	GiveBody( Add( VStrongRef<VBasicObj>( first ), "Box", VTransformObj::ClassId() ) );
	Deliver();
	calls.Take();

	EXPECT_FALSE( world->Update() );
	std::vector<std::string> made = calls.Take();
	ASSERT_FALSE( made.empty() );
	EXPECT_EQ( made.front(), "Frame" );
	EXPECT_EQ( Count( made, "Frame" ), 1u );
	EXPECT_EQ( Count( made, "Simulate" ), 2u );
	EXPECT_EQ( Count( made, "Sync" ), 1u );

	second.Release();
	world->Update();
	made = calls.Take();
	EXPECT_EQ( Count( made, "Simulate" ), 1u );
	EXPECT_EQ( world->GetRegistry<VWorldMap>().GetEntryCount(), 2u );

	int visited = 0;
	world->ForEachWorldMap( VWorld::MapStep( [&]( VWeakRef<VWorldMap> map ) { visited += map.Lock().IsValid() ? 1 : 0; } ) );
	EXPECT_EQ( visited, 1 );
	world->RemoveMsgHandler( VWeakRef<VMsgHandler>( note ) );
}

// The frame does not wait for a map whose load is running: that map is left out until its
// worker is done with it, then stepped like any other.
TEST_F( WorldMaps, AMapWhoseLoadRunsIsLeftOutOfTheFrame ) {
	world->CreateTaskProcessors();
	loaderEntered = false;
	loaderRelease = false;
	VStrongRef<VWorldMap> map;
	std::atomic<bool> loaded{ false };
	world->GetRegistry<VWorldMap>().LoadAsync( VString( "/data/Maps/Slow.vmap" ), LoadFlag_KeepPresent,
		VWorld::MapCompletion( [&]( VStrongRef<VWorldMap> done ) {
			map = done;
			loaded = true;
		} ),
		&HeldLoad );
	ASSERT_TRUE( VGE::Test::WaitUntil( [] { return loaderEntered.load(); } ) );
	calls.Take();
	std::future<bool> frame = std::async( std::launch::async, [this] { return world->Update(); } );
	const bool finished = frame.wait_for( std::chrono::seconds( 30 ) ) == std::future_status::ready;
	loaderRelease = true;
	frame.wait();
	ASSERT_TRUE( finished ) << "the update waited for the loading map";
	EXPECT_EQ( Count( calls.Take(), "Simulate" ), 0u );

	ASSERT_TRUE( VGE::Test::WaitUntil( [&] { return loaded.load(); } ) );
	ASSERT_TRUE( map.IsValid() );
	world->Update();
	const std::vector<std::string> made = calls.Take();
	EXPECT_EQ( Count( made, "Simulate" ) + Count( made, "CreateScene" ), 1u );
}

// A reload announces the removal of the old content before the new addition; moving a map to
// a new path happens only when the caller's predicate (saving it there) agrees.
TEST_F( WorldMaps, ReloadsAndMovesAnnounceRemovalThenAddition ) {
	{
		const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/A.vmap" );
		Add( VStrongRef<VBasicObj>( map ), "Box", VTransformObj::ClassId() );
		ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	Deliver();
	events.labelsOnly = true;
	const VStrongRef<VWorldMap> map =
		world->GetRegistry<VWorldMap>().Load( VString( "/data/Maps/A.vmap" ), LoadFlag_AnnounceLoad, VWorld::MapCompletion() );
	ASSERT_TRUE( map.IsValid() );
	ASSERT_TRUE( map->FindChildByPath( VString( "Box" ) ).IsValid() );
	Deliver();
	events.labelsOnly = false;
	std::vector<std::string> seen;
	seen.swap( events.records );
	EXPECT_EQ( std::count( seen.begin(), seen.end(), "mapRegistered" ), 1 );
	EXPECT_LT( std::find( seen.begin(), seen.end(), "mapLoaded" ) - seen.begin(),
		std::find( seen.begin(), seen.end(), "mapRegistered" ) - seen.begin() );

	// a second request without the keep flag reloads the same object
	EXPECT_EQ( world->GetRegistry<VWorldMap>().Load( VString( "/data/Maps/A.vmap" ), 0, VWorld::MapCompletion() ).Get(), map.Get() );
	Deliver();
	EXPECT_EQ( RegistryEvents(), ( std::vector<std::string>{ "mapGone:/data/Maps/A.vmap", "mapRegistered:/data/Maps/A.vmap" } ) );

	// a refusing predicate leaves the entry and the file where they were
	EXPECT_FALSE( world->AddWorldMap(
		VString( "/data/Maps/B.vmap" ), map, VWorld::MapPredicate( []( VStrongRef<VWorldMap>, VString ) { return false; } ) ) );
	// a path outside the data folder is refused before the predicate is asked
	bool asked = false;
	EXPECT_FALSE( world->AddWorldMap(
		VString( "/data/../B.vmap" ), map, VWorld::MapPredicate( [&]( VStrongRef<VWorldMap>, VString ) { return asked = true; } ) ) );
	EXPECT_FALSE( asked );
	Deliver();
	EXPECT_TRUE( RegistryEvents().empty() );

	EXPECT_TRUE( world->AddWorldMap( VString( "/data/Maps/B.vmap" ), map,
		VWorld::MapPredicate( []( VStrongRef<VWorldMap> moved, VString path ) { return moved->SaveAs( path ); } ) ) );
	Deliver();
	EXPECT_EQ( RegistryEvents(), ( std::vector<std::string>{ "mapGone:/data/Maps/A.vmap", "mapRegistered:/data/Maps/B.vmap" } ) );
	EXPECT_TRUE( std::filesystem::exists( File( "/data/Maps/B.vmap" ) ) );
	EXPECT_EQ( world->GetRegistry<VWorldMap>().GetEntryState( VString( "/data/Maps/A.vmap" ) ), 0u );
	EXPECT_NE( world->GetRegistry<VWorldMap>().GetEntryState( VString( "/data/Maps/B.vmap" ) ), 0u );
}

// The resetting forms make a new, empty map under a path that has no file.
TEST_F( WorldMaps, ANewMapIsResetInsteadOfRead ) {
	std::atomic<bool> done{ false };
	VStrongRef<VWorldMap> made;
	world->CreateTaskProcessors();
	world->LoadWorldMap( VString( "/data/Maps/New.vmap" ), LoadFlag_KeepPresent | LoadFlag_MainThread,
		VWorld::MapCompletion( [&]( VStrongRef<VWorldMap> map ) {
			made = map;
			done = true;
		} ),
		WorldMapSource_Empty );
	ASSERT_TRUE( VGE::Test::WaitUntil( [&] {
		world->RunMainTasks();
		return done.load();
	} ) );
	ASSERT_TRUE( made.IsValid() );
	EXPECT_EQ( made->GetChildren().size(), 0u );
	EXPECT_EQ( log.Count( 3, "" ), 0u ) << "a new map is not a failed load";
	Deliver();
	EXPECT_EQ( events.Count( "mapRegistered:/data/Maps/New.vmap" ), 1u );
	EXPECT_EQ( events.Count( "mapLoaded:/data/Maps/New.vmap" ), 0u );

	// reading a path with no file is a failed load, logged, and still registers an empty map
	const VString missing( "/data/Maps/Missing.vmap" );
	std::atomic<bool> failedDone{ false };
	VStrongRef<VWorldMap> failed;
	world->LoadWorldMap( missing, LoadFlag_KeepPresent, VWorld::MapCompletion( [&]( VStrongRef<VWorldMap> map ) {
		failed = map;
		failedDone = true;
	} ) );
	ASSERT_TRUE( VGE::Test::WaitUntil( [&] {
		world->RunMainTasks();
		return failedDone.load();
	} ) );
	EXPECT_EQ( world->GetRegistry<VWorldMap>().GetEntryState( missing ), 2u );
	EXPECT_GE( log.Count( 3, "Missing.vmap" ), 1u );
	ASSERT_TRUE( failed.IsValid() );
	EXPECT_EQ( failed->GetChildren().size(), 0u );
}

// Complex objects are announced when added, never with the loaded event, and when their last
// reference goes.
TEST_F( WorldMaps, ComplexObjectsAreAnnouncedAddedAndRemoved ) {
	SaveModel( "/data/Helpers/arm.mdl" );
	Deliver();
	events.records.clear();
	std::atomic<bool> done{ false };
	world->CreateTaskProcessors();
	world->LoadComplexObjAsync( VString( "/data/Helpers/arm.mdl" ), LoadFlag_KeepPresent | LoadFlag_AnnounceLoad,
		VWorld::ComplexCompletion(
			[&]( VStrongRef<VComplexObj> model ) { done = model.IsValid() && model->FindChildByPath( VString( "Arm" ) ).IsValid(); } ) );
	ASSERT_TRUE( VGE::Test::WaitUntil( [&] { return done.load(); } ) );
	world->StopTaskProcessors();
	Deliver();
	EXPECT_EQ( events.Count( "cxRegistered:/data/Helpers/arm.mdl" ), 1u );
	EXPECT_EQ( events.Count( "cxGone:/data/Helpers/arm.mdl" ), 1u ) << "nothing kept the model after its completion";
	EXPECT_EQ( events.Count( "mapLoaded:/data/Helpers/arm.mdl" ), 0u );
}

// Objects animated by a model's path share one registered model, kept alive by their
// animations; a model that cannot be read gives no animation.
TEST_F( WorldMaps, AModelAnimationKeepsItsModelRegistered ) {
	SaveModel( "/data/Helpers/arm.mdl" );
	Deliver();
	const VString path( "/data/Helpers/arm.mdl" );
	const VStrongRef<VBasicObj> first = Create( VLayerObj::ClassId() );
	const VStrongRef<VTransformObj> firstArm( Add( first, "Arm", VTransformObj::ClassId() ) );
	ASSERT_TRUE( first->AddAnimation( path ) );
	EXPECT_TRUE( ModelRegistered( "/data/Helpers/arm.mdl" ) );
	const VStrongRef<VBasicObj> second = Create( VLayerObj::ClassId() );
	Add( second, "Arm", VTransformObj::ClassId() );
	ASSERT_TRUE( second->AddAnimation( path ) );
	EXPECT_EQ( first->GetAnimation( path )->GetSource().Get(), second->GetAnimation( path )->GetSource().Get() );
	first->PlayAnimation( path, 1.0f );
	first->AdvanceAnimations( 0.5f );
	EXPECT_NEAR( firstArm->GetTransformMatrix()[12], 12.0f, 1e-4f );

	first->RemoveAnimation( path );
	EXPECT_TRUE( ModelRegistered( "/data/Helpers/arm.mdl" ) );
	second->RemoveAnimation( path );
	EXPECT_FALSE( ModelRegistered( "/data/Helpers/arm.mdl" ) );

	EXPECT_FALSE( first->AddAnimation( VString( "/data/Helpers/none.mdl" ) ) );
	EXPECT_FALSE( first->GetAnimation( VString( "/data/Helpers/none.mdl" ) ).IsValid() );
	EXPECT_EQ( log.Count( 3, "no complex object could be loaded" ), 1u );
}

// The model playing its own path (or an object inside its tree) does not keep the model: the
// animation would keep its own owner alive.
TEST_F( WorldMaps, AnObjectOfTheModelPlayingItDoesNotKeepIt ) {
	SaveModel( "/data/Helpers/arm.mdl" );
	Deliver();
	const VString path( "/data/Helpers/arm.mdl" );
	VWeakRef<VComplexObj> watch;
	{
		const VStrongRef<VComplexObj> model = world->LoadComplexObj( path, LoadFlag_KeepPresent, VWorld::ComplexCompletion() );
		ASSERT_TRUE( model.IsValid() );
		watch = VWeakRef<VComplexObj>( model );
		ASSERT_TRUE( model->AddAnimation( path ) );
		EXPECT_EQ( model->GetAnimation( path )->GetEntries().GetCount(), 1u );
		EXPECT_FALSE( model->GetAnimation( path )->GetSource().IsValid() );
	}
	EXPECT_TRUE( watch.IsExpired() );
}

// The world's scene-object table makes every class registered so far by its name's id, and
// holds no class beyond them (a class registered later joins this table).
TEST( SceneObjectFactory, EveryRegisteredClassIsMadeFromTheIdOfItsName ) {
	const char *const names[] = { "VBasicObj", "VTransformObj", "VBoneObj", "VLayerObj", "VLightObj", "VOmniLightObj", "VSpotLightObj",
		"VDirectionalLightObj", "VAmbientLightObj", "VCameraObj", "VComplexObj", "VGeometryObj", "VMGeometryObj", "VParticleGeometryObj",
		"VPathfindingGeometryObj", "VRefObj" };
	const VStrongRef<VWorld> world( new VWorld( VString( "/tmp/velmor-world-root" ), {}, {} ) );
	std::vector<uint64_t> expected;
	for ( const char *name : names ) {
		SCOPED_TRACE( name );
		const uint64_t id = MakeClassId( name );
		expected.push_back( id );
		const VStrongRef<VBasicObj> made( world->GetFactory<VBasicObj>().Create( id ) );
		ASSERT_TRUE( made.IsValid() );
		EXPECT_EQ( made->GetClassId(), id );
		EXPECT_EQ( made->GetWorld().Get(), world.Get() );
	}
	std::vector<uint64_t> registered;
	world->GetFactory<VBasicObj>().ForEachKey( [&]( uint64_t key ) { registered.push_back( key ); } );
	std::sort( expected.begin(), expected.end() );
	std::sort( registered.begin(), registered.end() );
	EXPECT_EQ( registered, expected );
	EXPECT_EQ( world->GetFactory<VBasicObj>().Create( MakeClassId( "VWorldMap" ) ), nullptr );
}

} // namespace
} // namespace VGE::MapsTest
