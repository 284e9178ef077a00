#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scene_test_util.h"

using namespace VGE;
using namespace VGE::SceneTest;

namespace {

using Physics = SceneFixture;
using Calls = std::vector<std::string>;

TEST_F( Physics, TheBodyIsMadeByTheChangeNoticeAndRebuiltOnlyByTheTypeSetter ) {
	const auto object = VStrongRef<VTransformObj>( root->CreateChildObj( VString( "Crate" ), VTransformObj::ClassId() ) );
	calls.Take();
	calls.Name( object.Get(), "Crate" );
	object->ResetPhysicsData();
	EXPECT_TRUE( calls.Take().empty() ) << "type None makes no body";
	object->SetPhysicsType( PhysicsType_Dynamic );
	EXPECT_FALSE( object->GetBody().IsValid() ) << "the type setter only rebuilds a body that exists";
	object->OnPhysicsChanged( false );
	EXPECT_FALSE( object->GetBody().IsValid() );
	object->OnPhysicsChanged( true );
	ASSERT_TRUE( object->GetBody().IsValid() );
	EXPECT_EQ( backEnd->GetBodyCount(), 1u );

	object->SetPhysicsMass( 5.0f );
	object->SetPhysicsLinearVelocity( VVector3nrf( 1, 0, 0 ) );
	object->SetPhysicsType( PhysicsType_None ); // rebuilt for None too
	const VStrongRef<SceneData> scene( new SceneData( VWeakRef<VWorld>( world ) ) );
	object->AddBodyToScene( VStrongRef<VPhysicsScene>( scene ) );
	object->SyncBody();
	EXPECT_EQ( calls.Take(),
		( Calls{ "CreatePhysicsObj", "Create type 2", "Create type 0", "CreateScene", "UpdateGravity 0", "AddToScene Crate", "Sync" } ) );
	EXPECT_EQ( backEnd->GetBodyCount(), 1u ) << "the body stays registered";

	// a copy onto itself keeps the models and still rebuilds the body
	VPhysicsModel sphere;
	sphere.type = PHYM_SPHERE;
	object->AddPhysicsModel( sphere );
	EXPECT_TRUE( object->CopyPhysicsFrom( *object ) );
	EXPECT_EQ( object->GetPhysicsModelCount(), 1u );
	EXPECT_EQ( calls.Take(), Calls{ "Create type 0" } );
}

// A back end may do a body's work on a thread of its own and wait for it there, and that
// thread reads the object's data; the body also writes the object back from inside the call.
// None of the calls (a copy, a load and a reset rebuild the body) may find the object's physics
// data held by the caller. A reader that stays blocked is seen by its bounded wait running
// out, so a held lock fails the case instead of hanging it.
TEST_F( Physics, SyncJoiningASceneCopyingLoadingAndResettingHoldNoDataLockAcrossTheBackEnd ) {
	const auto object = VStrongRef<VTransformObj>( root->CreateChildObj( VString( "Crate" ), VTransformObj::ClassId() ) );
	calls.Name( object.Get(), "Crate" );
	object->SetPhysicsType( PhysicsType_Dynamic );
	object->SetPhysicsMass( 3.0f );
	object->OnPhysicsChanged( true );
	const VStrongRef<RecordingBody> body( object->GetBody() );
	ASSERT_TRUE( body.IsValid() );
	const VStrongRef<SceneData> scene( new SceneData( VWeakRef<VWorld>( world ) ) );
	const std::vector<uint8_t> image = SaveImage( VStrongRef<VBasicObj>( object ) );
	calls.Take();

	struct Step {
		const char *name;
		std::function<void()> run;
		bool writesBack; // the body writes the pose back, and the data is whole: its mass is read
	};
	const Step steps[] = { { "SyncBody", [&] { object->SyncBody(); }, true },
		{ "AddBodyToScene", [&] { object->AddBodyToScene( VStrongRef<VPhysicsScene>( scene ) ); }, true },
		{ "CopyFrom", [&] { object->CopyFrom( nullptr, VStrongRef<VBasicObj>( object ) ); }, true },
		{ "Load", [&] { EXPECT_TRUE( LoadImage( VStrongRef<VBasicObj>( object ), image ) ); }, false },
		{ "ResetPhysicsData", [&] { object->ResetPhysicsData(); }, false } };
	for ( const Step &step : steps ) {
		bool blocked = false;
		std::vector<float> massesRead;
		std::vector<std::thread> readers; // joined after the step: a blocked one needs the lock given back
		std::vector<std::unique_ptr<std::atomic<bool>>> done;
		body->onCall = [&] {
			done.push_back( std::make_unique<std::atomic<bool>>( false ) );
			massesRead.push_back( -1.0f );
			std::atomic<bool> &finished = *done.back();
			float &read = massesRead.back();
			readers.emplace_back( [&object, &finished, &read] {
				read = object->GetPhysicsMass();
				finished.store( true );
			} );
			blocked |= !VGE::Test::WaitUntil( [&] { return finished.load(); }, std::chrono::seconds( 5 ) );
			if ( step.writesBack ) {
				VMatrixT4nrf moved; // the pose written back on the calling thread
				moved.Translate( VVector3nrf( 0, 2, 0 ) );
				object->SetTransformMatrix( moved );
			}
			EXPECT_EQ( object->GetBody().Get(), body.Get() );
		};
		massesRead.reserve( 8 );
		step.run();
		body->onCall = nullptr;
		EXPECT_FALSE( readers.empty() ) << step.name;
		for ( std::thread &reader : readers ) {
			reader.join();
		}
		EXPECT_FALSE( blocked ) << step.name << " held the object's physics data across the back end";
		if ( step.writesBack ) {
			EXPECT_EQ( massesRead, std::vector<float>{ 3.0f } ) << step.name;
			EXPECT_FLOAT_EQ( object->GetTransformMatrix()[13], 2.0f ) << step.name;
		}
	}
	EXPECT_EQ( calls.Take(),
		( Calls{ "Sync", "AddToScene Crate", "Create type 2", "Create type 0", "Create type 2", "Create type 2", "Create type 0" } ) )
		<< "a load resets the data first, then its nested chunks end and the object's load ends";
}

// A copy reads its source under the source's lock and writes under its own, never holding both,
// so a copy the other way round on another thread cannot leave each waiting for the other. That
// other thread is played here by one that holds the source's data and then wants the copy's.
TEST_F( Physics, ACopyNeverHoldsItsOwnDataWhileWaitingForTheSources ) {
	const auto source = VStrongRef<VTransformObj>( root->CreateChildObj( VString( "Source" ), VTransformObj::ClassId() ) );
	const auto copy = VStrongRef<VTransformObj>( root->CreateChildObj( VString( "Copy" ), VTransformObj::ClassId() ) );
	source->SetPhysicsMass( 4.0f );
	std::latch sourceHeld( 1 );
	bool gotTheCopysData = false;
	std::thread other( [&] {
		VMutexLock holdSource( source->GetPhysicsLock() );
		sourceHeld.count_down();
		// a copy that takes its own data first has it by the end of this wait
		(void)VGE::Test::WaitUntil(
			[&] {
			if ( !copy->GetPhysicsLock().TryLock() ) {
				return true;
			}
			copy->GetPhysicsLock().Unlock();
			return false;
			},
			VGE::Test::kBlockedFor );
		gotTheCopysData = VGE::Test::WaitUntil(
			[&] {
			if ( !copy->GetPhysicsLock().TryLock() ) {
				return false;
			}
			copy->GetPhysicsLock().Unlock();
			return true;
			},
			std::chrono::seconds( 2 ) );
	} );
	sourceHeld.wait();
	EXPECT_TRUE( copy->CopyPhysicsFrom( *source ) );
	other.join();
	EXPECT_TRUE( gotTheCopysData ) << "the copy held its own data while it waited for the source's";
	EXPECT_FLOAT_EQ( copy->GetPhysicsMass(), 4.0f );
}

TEST_F( Physics, ABodyLeavesItsSceneAtTheUpdateAfterItsObjectLeftTheTree ) {
	const auto object = VStrongRef<VTransformObj>( root->CreateChildObj( VString( "Crate" ), VTransformObj::ClassId() ) );
	object->SetPhysicsType( PhysicsType_Dynamic );
	object->OnPhysicsChanged( true );
	calls.Take();

	object->RemoveFromParent();
	EXPECT_TRUE( calls.Take().empty() ) << "nothing leaves at the moment of removal";
	world->Update();
	EXPECT_EQ( calls.Take(), Calls{ "RemoveFromScene" } );

	VStrongRef<VBasicObj> gone = root->CreateChildObj( VString( "Gone" ), VTransformObj::ClassId() );
	VStrongRef<VTransformObj>( gone )->SetPhysicsType( PhysicsType_Static );
	VStrongRef<VTransformObj>( gone )->OnPhysicsChanged( true );
	calls.Take();
	root->RemoveChildObj( gone );
	gone.Release(); // the last reference: the body is unregistered
	EXPECT_EQ( calls.Take(), Calls{ "Release" } );
	Deliver();
	EXPECT_TRUE( calls.Take().empty() ) << "a removal event whose object is gone does nothing";
}

// An undo of a delete puts the object back before the removal event goes: the body stays.
TEST_F( Physics, AnObjectBackInATreeBeforeTheUpdateKeepsItsBodyInTheScene ) {
	const auto object = VStrongRef<VTransformObj>( root->CreateChildObj( VString( "Crate" ), VTransformObj::ClassId() ) );
	object->SetPhysicsType( PhysicsType_Dynamic );
	object->OnPhysicsChanged( true );
	const VStrongRef<VBasicObj> other = Make( VBasicObj::ClassId(), "Other" );
	calls.Take();

	object->RemoveFromParent();
	ASSERT_TRUE( root->AddChildObj( VStrongRef<VBasicObj>( object ) ) );
	Deliver();
	EXPECT_TRUE( calls.Take().empty() ) << "restored before the update";

	object->RemoveFromParent();
	ASSERT_TRUE( other->AddChildObj( VStrongRef<VBasicObj>( object ) ) );
	Deliver();
	EXPECT_TRUE( calls.Take().empty() ) << "moved under another parent";
}

TEST_F( Physics, LoadingATransformWithABodyTypeBuildsItsBody ) {
	const auto source = VStrongRef<VTransformObj>( Make( VTransformObj::ClassId(), "Source" ) );
	source->SetPhysicsType( PhysicsType_Kinematic );
	const std::vector<uint8_t> image = SaveImage( VStrongRef<VBasicObj>( source ) );
	calls.Take();
	const auto loaded = VStrongRef<VTransformObj>( Make( VTransformObj::ClassId(), "Loaded" ) );
	ASSERT_TRUE( LoadImage( VStrongRef<VBasicObj>( loaded ), image ) );
	ASSERT_TRUE( loaded->GetBody().IsValid() );
	EXPECT_EQ( calls.Take(), ( Calls{ "CreatePhysicsObj", "Create type 1", "Create type 1" } ) )
		<< "the nested load ends with the body made, the object's load end rebuilds it";

	const auto clone = VStrongRef<VTransformObj>( loaded->CloneTree( 0 ) );
	ASSERT_TRUE( clone.IsValid() );
	EXPECT_EQ( clone->GetPhysicsType(), uint32_t( PhysicsType_Kinematic ) );
	EXPECT_TRUE( clone->GetBody().IsValid() ) << "a copy builds a body of its own";
	EXPECT_FALSE( clone->GetBody() == loaded->GetBody() );
}

TEST_F( Physics, SceneDataPassesItsGravityOnAndReleasesItsScene ) {
	const VStrongRef<SceneData> scene( new SceneData( VWeakRef<VWorld>( world ) ) );
	ASSERT_TRUE( scene->GetSceneImpl().IsValid() );
	scene->SetPhysicsGravity( VVector3nrf( 0, -9, 0 ) );
	EXPECT_TRUE( scene->Simulate( 1.0f / 60.0f ) );
	scene->GetSceneBlocks().ResetData();
	EXPECT_TRUE( scene->GetPhysicsGravity() == VVector3nrf( 0, 0, 0 ) );

	// chunk 1 is the 12 gravity bytes
	VStrongRef<SceneData> other( new SceneData( VWeakRef<VWorld>( world ) ) );
	other->SetPhysicsGravity( VVector3nrf( 1, -2, 3 ) );
	FilesTest::MemFile *mem = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( mem );
	ASSERT_TRUE( other->GetSceneBlocks().Save( file, false ) );
	EXPECT_EQ( mem->bytes, Bytes().Chunk( 1, Bytes().Floats( { 1, -2, 3 } ) ).End().data );
	mem->pos = 0;
	ASSERT_TRUE( scene->GetSceneBlocks().Load( file, false ) );
	EXPECT_TRUE( scene->GetPhysicsGravity() == VVector3nrf( 1, -2, 3 ) );
	EXPECT_EQ( backEnd->GetSceneCount(), 2u );
	other.Release();
	EXPECT_EQ( backEnd->GetSceneCount(), 1u );
	EXPECT_EQ(
		calls.Take(), ( Calls{ "CreateScene", "UpdateGravity 0", "SetGravity -9", "Simulate", "UpdateGravity 0", "UpdateGravity 0",
						  "CreateScene", "UpdateGravity 0", "SetGravity -2", "UpdateGravity 0", "UpdateGravity -2", "SceneRelease" } ) );
}

TEST_F( Physics, WithoutImplementationsTheDataStillWorks ) {
	backEnd->makeNothing = true;
	VStrongRef<SceneData> scene( new SceneData( VWeakRef<VWorld>( world ) ) );
	EXPECT_FALSE( scene->GetSceneImpl().IsValid() );
	EXPECT_FALSE( scene->Simulate( 0.1f ) );
	const auto object = VStrongRef<VTransformObj>( Make( VTransformObj::ClassId(), "X" ) );
	object->SetPhysicsType( PhysicsType_Dynamic );
	object->OnPhysicsChanged( true );
	EXPECT_FALSE( object->GetBody().IsValid() );
	object->SyncBody();
	object->AddBodyToScene( VStrongRef<VPhysicsScene>( scene ) );
	EXPECT_EQ( backEnd->GetSceneCount(), 0u );
	EXPECT_EQ( backEnd->GetBodyCount(), 0u );
	scene.Release();
	EXPECT_EQ( calls.Take(), ( Calls{ "CreateScene", "CreatePhysicsObj" } ) ) << "nothing to unregister";

	// and without any back end in the world
	const VStrongRef<VWorld> bare( new VWorld( VString( "/tmp/velmor-scene-root" ), {}, {} ) );
	const VStrongRef<SceneData> lone( new SceneData( VWeakRef<VWorld>( bare ) ) );
	EXPECT_FALSE( lone->Simulate( 0.1f ) );
}

TEST_F( Physics, TheInterfaceReleasesEveryImplementationOnceAtShutDown ) {
	const VStrongRef<SceneData> scene( new SceneData( VWeakRef<VWorld>( world ) ) );
	const auto object = VStrongRef<VTransformObj>( Make( VTransformObj::ClassId(), "X" ) );
	object->SetPhysicsType( PhysicsType_Dynamic );
	object->OnPhysicsChanged( true );
	VStrongRef<VIPhysicsObj> body = object->GetBody();
	calls.Take();

	backEnd->UnregisterObj( body );
	backEnd->UnregisterObj( body );
	EXPECT_EQ( calls.Take(), ( Calls{ "Release", "Release" } ) ) << "released twice, removed once";
	EXPECT_EQ( backEnd->GetBodyCount(), 0u );

	backEnd->CreateAndRegisterObj( body, object.Get() );
	calls.Take();
	backEnd->ReleaseAll();
	EXPECT_EQ( calls.Take(), ( Calls{ "SceneRelease", "Release" } ) );
	EXPECT_EQ( backEnd->GetSceneCount(), 0u );
	EXPECT_EQ( backEnd->GetBodyCount(), 0u );
	EXPECT_TRUE( scene->Simulate( 0.1f ) ) << "a released implementation stays callable while the data holds it";
}

} // namespace
