#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "scene_test_util.h"

using namespace VGE;
using namespace VGE::SceneTest;

namespace {

using ObjectEvents = SceneFixture;
using Records = std::vector<std::string>;

TEST_F( ObjectEvents, OperationsPostTheirEventsInOrderAndNothingArrivesBeforeTheUpdate ) {
	EventRecorder events;
	events.Listen( *root );

	const auto arm = root->CreateChildObj( VString( "Arm" ), VTransformObj::ClassId() );
	arm->SetName( VString( "Arm" ) ); // the current name: nothing
	arm->SetFlags( VBasicObj::EditorOnly );
	arm->ClearFlags( VBasicObj::EditorOnly );
	arm->NotifyChanged();
	const auto unnamed = root->CreateChildObjByClass( VBasicObj::ClassId() );
	EXPECT_TRUE( events.records.empty() ) << "events wait for the world's update";
	Deliver();
	EXPECT_EQ( events.records,
		( Records{ "renamed:Arm", "added:Scene Root>Arm", "flags:Arm", "flags:Arm", "changed:Arm", "added:Scene Root>" } ) );
}

// Events gathered while a tree is read share queue entries, yet each arrives where an entry of
// its own would have: behind what was queued before it, ahead of what was queued after it, and
// climbing from its object to the root; the queue counts every one of them.
TEST_F( ObjectEvents, GatheredEventsKeepTheirPlaceAmongTheOthers ) {
	const auto arm = root->CreateChildObj( VString( "Arm" ), VTransformObj::ClassId() );
	const auto hand = arm->CreateChildObj( VString( "Hand" ), VTransformObj::ClassId() );
	const auto extra = Make( VTransformObj::ClassId(), "Extra" );
	Deliver();
	EventRecorder events;
	events.Listen( *root );
	arm->SetFlags( VBasicObj::EditorOnly );
	{
		const VBasicObj::GatherEvents gather;
		hand->NotifyChanged();
		ASSERT_TRUE( arm->AddChildObj( extra ) );
		arm->ClearFlags( VBasicObj::EditorOnly ); // not gathered: an entry of its own between two runs
		hand->NotifyChanged();
	}
	EXPECT_EQ( world->GetQueuedEventCount(), 5u );
	Deliver();
	EXPECT_EQ( events.records, ( Records{ "flags:Arm", "changed:Hand", "added:Arm>Extra", "flags:Arm", "changed:Hand" } ) );
	EXPECT_EQ( world->GetQueuedEventCount(), 0u );
}

// Inside one gathered run a changed event pairs only with the child-added event that follows it
// at once for the same object, and events in a row share storage only while they come from one
// poster: each still arrives in posting order with its own object and child.
TEST_F( ObjectEvents, GatheredEventsArriveInPostingOrderWithTheirOwnObjects ) {
	const auto arm = root->CreateChildObj( VString( "Arm" ), VTransformObj::ClassId() );
	const auto leg = root->CreateChildObj( VString( "Leg" ), VTransformObj::ClassId() );
	const auto a = Make( VTransformObj::ClassId(), "A" );
	const auto b = Make( VTransformObj::ClassId(), "B" );
	const auto c = Make( VTransformObj::ClassId(), "C" );
	const auto d = Make( VTransformObj::ClassId(), "D" );
	Deliver();
	EventRecorder events;
	events.Listen( *root );
	{
		const VBasicObj::GatherEvents gather;
		a->NotifyChanged();
		ASSERT_TRUE( arm->AddChildObj( a ) ); // pairs with A's change
		b->NotifyChanged();
		ASSERT_TRUE( arm->AddChildObj( c ) ); // another child: B's change stays alone
		ASSERT_TRUE( arm->AddChildObj( b ) ); // B's change is no longer the last event
		ASSERT_TRUE( leg->AddChildObj( d ) ); // another poster, the same id
		arm->NotifyChanged();
		arm->NotifyChanged();
		d->NotifyChanged();
		ASSERT_TRUE( arm->AddChildObj( d ) ); // moves D: pairs with its change, posted by Arm
	}
	EXPECT_EQ( world->GetQueuedEventCount(), 10u );
	Deliver();
	EXPECT_EQ( events.records, ( Records{ "changed:A", "added:Arm>A", "changed:B", "added:Arm>C", "added:Arm>B", "added:Leg>D",
								   "changed:Arm", "changed:Arm", "changed:D", "added:Arm>D" } ) );
	EXPECT_EQ( world->GetQueuedEventCount(), 0u );
}

TEST_F( ObjectEvents, EverySetterOfTheSceneClassesPostsAChange ) {
	const auto spot = VStrongRef<VSpotLightObj>( root->CreateChildObj( VString( "Spot" ), VSpotLightObj::ClassId() ) );
	ASSERT_TRUE( spot.IsValid() );
	Deliver();
	EventRecorder events;
	events.Listen( *root );
	VMatrixT4nrf moved;
	moved.Translate( VVector3nrf( 1, 2, 3 ) );
	spot->SetTransformMatrix( moved );
	spot->ResetTransformMatrix();
	spot->ResetTransformMatrixOnce(); // posts nothing
	spot->SetLightFlags( VLightObj::CastsShadows );
	spot->ClearLightFlags( VLightObj::CastsShadows );
	spot->SetAmbientColor( VVector4nrf( 1, 0, 0, 1 ) );
	spot->SetDiffuseColor( VVector4nrf( 0, 1, 0, 1 ) );
	spot->SetSpecularColor( VVector4nrf( 0, 0, 1, 1 ) );
	spot->SetAttenuation( VVector3nrf( 1, 0, 0 ) );
	spot->SetRange( spot->GetRange() ); // the same value still posts
	spot->SetSpotPower( 2.0f );
	Deliver();
	EXPECT_EQ( events.records, Records( 10, "changed:Spot" ) );
}

TEST_F( ObjectEvents, AnUnhandledEventClimbsToTheRootOneLevelPerStep ) {
	const auto arm = root->CreateChildObj( VString( "Arm" ), VTransformObj::ClassId() );
	const auto hand = arm->CreateChildObj( VString( "Hand" ), VTransformObj::ClassId() );
	Deliver();
	EventRecorder atRoot, atArm;
	atRoot.Listen( *root );
	hand->NotifyChanged();
	world->Update();
	EXPECT_TRUE( atRoot.records.empty() ) << "the first step offers the event to the hand itself";
	Deliver();
	EXPECT_EQ( atRoot.records, Records{ "changed:Hand" } );

	atArm.Listen( *arm, true );
	hand->NotifyChanged();
	Deliver();
	EXPECT_EQ( atArm.records, Records{ "changed:Hand" } );
	EXPECT_EQ( atRoot.records, Records{ "changed:Hand" } ) << "a handled event goes no further";
}

TEST_F( ObjectEvents, RemovalPostsOnTheRealParentAndThePhysicsEventAfterTheRemovedEvent ) {
	const auto arm = root->CreateChildObj( VString( "Arm" ), VTransformObj::ClassId() );
	const auto hand = arm->CreateChildObj( VString( "Hand" ), VBoneObj::ClassId() );
	const auto plain = arm->CreateChildObj( VString( "Plain" ), VBasicObj::ClassId() );
	const auto other = root->CreateChildObj( VString( "Other" ), VBasicObj::ClassId() );
	Deliver();
	EventRecorder atArm, atOther;
	atArm.Listen( *arm, true );
	atOther.Listen( *other, true );

	other->RemoveChildObj( hand ); // not Other's child: Arm loses it
	EXPECT_FALSE( hand->GetParentObj().IsValid() );
	EXPECT_EQ( arm->GetChildCount(), 1u );
	plain->RemoveFromParent();
	other->RemoveChildObj( hand ); // no parent any more: nothing
	Deliver();
	EXPECT_EQ( atArm.records, ( Records{ "removed:Hand", "physics:?", "removed:Plain" } ) );
	EXPECT_TRUE( atOther.records.empty() );
}

TEST_F( ObjectEvents, AListenerFindsTheRemovedChildGoneWhenNothingElseKeptIt ) {
	root->CreateChildObj( VString( "Temp" ), VBasicObj::ClassId() );
	Deliver();
	EventRecorder events;
	events.Listen( *root );
	root->RemoveAllChildren();
	EXPECT_EQ( root->GetChildCount(), 0u );
	Deliver();
	EXPECT_EQ( events.records, Records{ "removed:<gone>" } );
}

// Nothing is delivered, neither at once nor later; the setters still take effect.
TEST_F( ObjectEvents, EventsOfAnObjectWithoutAWorldAreDropped ) {
	const auto orphan = Make( VBasicObj::ClassId(), "Orphan" );
	Deliver();
	EventRecorder events;
	events.Listen( *orphan );
	orphan->SetName( VString( "Named" ) );
	Deliver();
	EXPECT_EQ( events.records, Records{ "renamed:Named" } ) << "with a world, the object's own callbacks hear it";
	events.records.clear();

	world.Release();
	orphan->SetName( VString( "Still Named" ) );
	orphan->SetFlags( 0x100 );
	orphan->NotifyChanged();
	EXPECT_TRUE( events.records.empty() );
	EXPECT_EQ( Utf8( orphan->GetName() ), "Still Named" );
	EXPECT_EQ( orphan->GetFlags(), 0x100u );
}

} // namespace

namespace {

// Workers change their own objects (names, flags, matrices, events, physics data) while the
// main thread updates the world and recomputes the tree, and the back end steps, reading every
// body's data under a lock of its own; every event arrives once and no lock order inverts.
TEST_F( ObjectEvents, ChangesOnWorkerThreadsMeetTheFrameUpdateSafely ) {
	constexpr int kWorkers = 4;
	constexpr int kRounds = 200;
	BackEndLock backEndLock;
	backEnd->own = &backEndLock;
	std::vector<VStrongRef<VTransformObj>> objects;
	for ( int i = 0; i < kWorkers; ++i ) {
		objects.emplace_back( root->CreateChildObj( VString( "Worker" ), VTransformObj::ClassId() ) );
		objects.back()->SetPhysicsType( PhysicsType_Dynamic );
		objects.back()->OnPhysicsChanged( true );
		ASSERT_TRUE( objects.back()->GetBody().IsValid() );
	}
	Deliver();
	calls.Take();
	// one step of the back end: its own lock, then each body's data
	auto stepBackEnd = [&] {
		if ( !backEndLock.TakeAfterWaiters() ) {
			return;
		}
		for ( const VStrongRef<VTransformObj> &object : objects ) {
			(void)object->GetPhysicsMass();
			std::this_thread::yield();
		}
		backEndLock.Give();
	};
	std::atomic<int> changes{ 0 };
	root->VEventHandler::Connect( EventId_ObjChanged, VEventCallback( [&changes]( VStrongRef<VEventData> ) { changes.fetch_add( 1 ); } ) );
	std::atomic<int> finished{ 0 };
	std::vector<std::thread> threads;
	for ( int w = 0; w < kWorkers; ++w ) {
		threads.emplace_back( [&, w] {
			for ( int r = 0; r < kRounds; ++r ) {
				VMatrixT4nrf m;
				m.Translate( VVector3nrf( float( r ), float( w ), 0 ) );
				objects[w]->SetTransformMatrix( m );
				objects[w]->SetFlags( 0x100 );
				objects[w]->SetName( VString( r % 2 ? "Even" : "Odd" ) );
				objects[w]->CopyPhysicsFrom( *objects[w] ); // the change notice rebuilds the body
			}
			finished.fetch_add( 1 );
		} );
	}
	// the back end steps on a thread of its own, as a simulation thread would
	std::thread stepper( [&] {
		while ( finished.load() < kWorkers ) {
			stepBackEnd();
		}
	} );
	while ( finished.load() < kWorkers ) {
		world->Update();
		root->UpdateWorldMatrices();
		(void)root->FindObjByPath( VString( "Scene Root/Odd" ) );
	}
	for ( auto &t : threads ) {
		t.join();
	}
	stepper.join();
	Deliver();
	EXPECT_EQ( backEndLock.inversions.load(), 0 ) << "a physics change held the object's lock across the back end";
	EXPECT_EQ( CallLog::Starting( calls.Take(), "Create" ).size(), size_t( kWorkers * kRounds ) ) << "every notice rebuilt its body";
	EXPECT_EQ( changes.load(), kWorkers * kRounds );
	root->UpdateWorldMatrices();
	for ( int w = 0; w < kWorkers; ++w ) {
		EXPECT_FLOAT_EQ( objects[w]->GetWorldMatrix()[12], float( kRounds - 1 ) );
	}
}

} // namespace
