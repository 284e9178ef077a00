#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "world_test_util.h"

using namespace VGE;
using namespace VGE::WorldTest;

namespace {

constexpr uint64_t kTestEvent = 0x7E570001;

class TaggedPayload : public VEventData {
public:
	TaggedPayload( int tag, std::atomic<int> *destroyed = nullptr ) : tag( tag ), destroyed( destroyed ) {}
	~TaggedPayload() override {
		if ( destroyed != nullptr ) {
			destroyed->fetch_add( 1 );
		}
	}
	int tag;
	std::atomic<int> *destroyed;
};

VStrongRef<VEventData> Payload( int tag, std::atomic<int> *destroyed = nullptr ) {
	return VStrongRef<VEventData>( new TaggedPayload( tag, destroyed ) );
}

int TagOf( const VStrongRef<VEventData> &data ) {
	const VStrongRef<TaggedPayload> tagged( data );
	return tagged.IsValid() ? tagged->tag : -1;
}

// A node of a scene-like tree: its events are queued on the world, and what it leaves
// unhandled goes to its parent.
class TreeNode : public VEventHandler {
public:
	TreeNode( VWeakRef<VWorld> world, VWeakRef<VEventHandler> parent ) : world( std::move( world ) ), parent( std::move( parent ) ) {}
	VStrongRef<VEventHandler> GetParentHandler() override { return parent.Lock(); }
	bool OnEvent( VWeakRef<VEventHandler>, uint64_t eventId, VStrongRef<VEventData> data ) override {
		const VStrongRef<VWorld> alive = world.Lock();
		if ( alive.IsValid() ) {
			alive->QueueEvent( VWeakRef<VEventHandler>( LockSelf() ), eventId, std::move( data ) );
		}
		return true;
	}
	VWeakRef<VWorld> world;
	VWeakRef<VEventHandler> parent;
};

class DeferredEvents : public ::testing::Test {
protected:
	void SetUp() override { world.Reset( new VWorld( VString( "/tmp/velmor-world-root" ), {}, {} ) ); }

	// a callback on the handler that records "<name>:<tag>" and marks the event handled when asked
	void Listen( VEventHandler &handler, const std::string &name, bool handles ) {
		handler.Connect( kTestEvent, VEventCallback( [this, name, handles]( VStrongRef<VEventData> data ) {
			journal.push_back( name + ":" + std::to_string( TagOf( data ) ) );
			if ( handles ) {
				data->SetHandled();
			}
		} ) );
	}
	VStrongRef<TreeNode> Node( const VStrongRef<VEventHandler> &parent ) {
		return VStrongRef<TreeNode>( new TreeNode( VWeakRef<VWorld>( world ), VWeakRef<VEventHandler>( parent ) ) );
	}

	VStrongRef<VWorld> world;
	std::vector<std::string> journal;
};

TEST_F( DeferredEvents, WorldEventsWaitForTheUpdateAndArriveInPostingOrder ) {
	Listen( *world, "world", false );
	const VWorld_Keeper keeper{ VWeakRef<VWorld>( world ) };
	keeper.PostWorldEvent( kTestEvent, Payload( 1 ) );
	world->DispatchEvent( kTestEvent, Payload( 2 ) );
	keeper.PostWorldEvent( kTestEvent, Payload( 3 ) );
	EXPECT_TRUE( journal.empty() ) << "nothing is delivered at posting time";
	EXPECT_EQ( world->GetQueuedEventCount(), 3u );
	EXPECT_FALSE( world->Update() ) << "no handler asked for another frame";
	EXPECT_EQ( journal, ( std::vector<std::string>{ "world:1", "world:2", "world:3" } ) );
	EXPECT_EQ( world->GetQueuedEventCount(), 0u );
}

TEST_F( DeferredEvents, AnEventPostedFromACallbackWaitsForTheNextUpdate ) {
	world->Connect( kTestEvent, VEventCallback( [this]( VStrongRef<VEventData> data ) {
		journal.push_back( "got:" + std::to_string( TagOf( data ) ) );
		if ( TagOf( data ) == 1 ) {
			world->DispatchEvent( kTestEvent, Payload( 2 ) );
		}
	} ) );
	world->DispatchEvent( kTestEvent, Payload( 1 ) );
	world->Update();
	EXPECT_EQ( journal, ( std::vector<std::string>{ "got:1" } ) );
	world->Update();
	EXPECT_EQ( journal, ( std::vector<std::string>{ "got:1", "got:2" } ) );
}

TEST_F( DeferredEvents, AnEventWhoseSourceIsGoneReachesNobody ) {
	VStrongRef<TreeNode> root = Node( VStrongRef<VEventHandler>() );
	VStrongRef<TreeNode> child = Node( root );
	Listen( *child, "child", false );
	Listen( *root, "root", false );
	std::atomic<int> released{ 0 };
	child->DispatchEvent( kTestEvent, Payload( 7, &released ) );
	child.Release();
	world->Update();
	EXPECT_TRUE( journal.empty() );
	EXPECT_EQ( world->GetQueuedEventCount(), 0u );
	EXPECT_EQ( released.load(), 1 );
}

TEST_F( DeferredEvents, UnhandledEventsClimbOneLevelPerStepWithinTheUpdatesBudget ) {
	const VStrongRef<TreeNode> map = Node( VStrongRef<VEventHandler>() );
	const VStrongRef<TreeNode> grandparent = Node( map );
	const VStrongRef<TreeNode> parent = Node( grandparent );
	const VStrongRef<TreeNode> object = Node( parent );
	Listen( *object, "object", false );
	Listen( *parent, "parent", false );
	Listen( *grandparent, "grandparent", false );
	Listen( *map, "map", true );
	Listen( *world, "world", false );
	object->DispatchEvent( kTestEvent, Payload( 1 ) );
	world->DispatchEvent( kTestEvent, Payload( 2 ) );

	// two entries at the start: two steps, both spent on the climbing event
	world->Update();
	EXPECT_EQ( journal, ( std::vector<std::string>{ "object:1", "parent:1" } ) );
	EXPECT_EQ( world->GetQueuedEventCount(), 2u );
	world->Update();
	EXPECT_EQ( journal, ( std::vector<std::string>{ "object:1", "parent:1", "grandparent:1", "map:1" } ) );
	world->Update();
	EXPECT_EQ( journal.back(), "world:2" );
	EXPECT_EQ( world->GetQueuedEventCount(), 0u );

	// handled by the object's own callback: the parent never sees it
	journal.clear();
	Listen( *object, "object-handles", true );
	object->DispatchEvent( kTestEvent, Payload( 3 ) );
	world->Update();
	EXPECT_EQ( journal, ( std::vector<std::string>{ "object:3", "object-handles:3" } ) );
	EXPECT_EQ( world->GetQueuedEventCount(), 0u );
}

// A step queued with a delivery of its own shares the queue with the plain events: it keeps its
// place in the order, a step that wants another one spends one unit of the update's budget per
// call, and what the step holds is let go once it is finished.
TEST_F( DeferredEvents, QueuedDeliveryStepsKeepTheirPlaceAmongEventsAndTheBudget ) {
	Listen( *world, "world", false );
	std::atomic<int> released{ 0 };
	int calls = 0;
	world->DispatchEvent( kTestEvent, Payload( 1 ) );
	{
		const VStrongRef<VEventData> held = Payload( 99, &released );
		world->QueueDelivery( VWeakRef<VEventHandler>(), VDeferredEvent::Delivery( [this, &calls, held]( VWeakRef<VEventHandler> & ) {
			++calls;
			journal.push_back( "step:" + std::to_string( calls ) );
			return calls == 3;
		} ) );
	}
	world->DispatchEvent( kTestEvent, Payload( 2 ) );
	EXPECT_EQ( world->GetQueuedEventCount(), 3u );

	// three entries at the start: the event, then two calls of the step; the last event waits
	world->Update();
	EXPECT_EQ( journal, ( std::vector<std::string>{ "world:1", "step:1", "step:2" } ) );
	EXPECT_EQ( world->GetQueuedEventCount(), 2u );
	EXPECT_EQ( released.load(), 0 );
	world->Update();
	EXPECT_EQ( journal, ( std::vector<std::string>{ "world:1", "step:1", "step:2", "step:3", "world:2" } ) );
	EXPECT_EQ( world->GetQueuedEventCount(), 0u );
	EXPECT_EQ( released.load(), 1 );
}

// A delivery that holds the main loop tells how far it has come after every thousand events: the
// events of a run each count, a plain event or step one; the total is what the pass has
// delivered plus what is still queued, read anew each time (what comes meanwhile counts). A
// pass of fewer events, or one with no hook, tells nothing.
TEST_F( DeferredEvents, ALongDeliveryTellsHowFarItHasComeEveryThousandEvents ) {
	int delivered = 0;
	world->Connect( kTestEvent, VEventCallback( [&delivered]( VStrongRef<VEventData> ) { ++delivered; } ) );
	std::vector<std::pair<uint64_t, uint64_t>> told;
	world->SetDeliveryProgress( VWorld::Progress( [&]( uint64_t done, uint64_t total ) {
		told.emplace_back( done, total );
		if ( told.size() == 1 ) {
			world->DispatchEvent( kTestEvent, Payload( 0 ) ); // comes meanwhile, for the next pass
		}
	} ) );
	const auto queue = [this]( int plain, int objectEvents ) {
		for ( int i = 0; i < plain; ++i ) {
			world->DispatchEvent( kTestEvent, Payload( i ) );
		}
		for ( int i = 0; i < objectEvents; ++i ) {
			world->QueueObjectEvent( EventId_ObjChanged, VWeakRef<VBasicObj>(), VWeakRef<VBasicObj>() );
		}
	};

	queue( 999, 0 );
	world->Update();
	EXPECT_TRUE( told.empty() ) << "a short delivery told of itself";
	EXPECT_EQ( delivered, 999 );

	queue( 1500, 1500 );
	queue( 1, 0 );
	world->Update();
	EXPECT_EQ( told, ( std::vector<std::pair<uint64_t, uint64_t>>{ { 1000, 3001 }, { 2000, 3002 }, { 3000, 3002 } } ) );
	EXPECT_EQ( delivered, 999 + 1501 );
	EXPECT_EQ( world->GetQueuedEventCount(), 1u );

	told.clear();
	world->SetDeliveryProgress( VWorld::Progress() );
	queue( 1000, 1000 );
	world->Update();
	EXPECT_TRUE( told.empty() ) << "the hook was taken away";
	EXPECT_EQ( world->GetQueuedEventCount(), 0u );
}

TEST_F( DeferredEvents, TheLoadedEventKeepsItsMapAliveUntilDelivered ) {
	VStrongRef<TestRes> map( new TestRes( VWeakRef<VWorld>( world ), VString( "/data/Maps/a.vmap" ) ) );
	const VWeakRef<TestRes> watch( map );
	bool sawMap = false;
	world->Connect( EventId_WorldMapLoaded, VEventCallback( [&]( VStrongRef<VEventData> data ) {
		const VStrongRef<VEvent_WorldLoad<TestRes>> loaded( data );
		sawMap = loaded.IsValid() && loaded->GetMap().IsValid() && loaded->GetKey() == VString( "/data/Maps/a.vmap" );
	} ) );
	world->DispatchEvent( EventId_WorldMapLoaded, VStrongRef<VEventData>( new VEvent_WorldLoad<TestRes>( map->key, map ) ) );
	map.Release();
	EXPECT_FALSE( watch.IsExpired() );
	world->Update();
	EXPECT_TRUE( sawMap );
	EXPECT_TRUE( watch.IsExpired() );
}

TEST_F( DeferredEvents, DestroyingTheWorldDropsQueuedEventsUndelivered ) {
	std::atomic<int> released{ 0 };
	Listen( *world, "world", false );
	world->DispatchEvent( kTestEvent, Payload( 1, &released ) );
	world->DispatchEvent( kTestEvent, Payload( 2, &released ) );
	const VWorld_Keeper keeper{ VWeakRef<VWorld>( world ) };
	world.Release();
	EXPECT_EQ( released.load(), 2 );
	EXPECT_TRUE( journal.empty() );

	// a keeper of the gone world posts nothing and still lets its payload go
	EXPECT_FALSE( keeper.GetWorld().IsValid() );
	EXPECT_FALSE( keeper.GetPhysicsInterface().IsValid() );
	keeper.PostWorldEvent( kTestEvent, Payload( 3, &released ) );
	EXPECT_EQ( released.load(), 3 );
}

} // namespace

namespace {

// Objects built by loading workers connect their callbacks while the main thread delivers to
// the same handler; delivery works on a copy of the callbacks, so both go on safely.
TEST_F( DeferredEvents, CallbacksConnectOnAnotherThreadWhileEventsAreDelivered ) {
	std::atomic<int> delivered{ 0 };
	std::atomic<bool> stop{ false };
	std::thread connector( [&] {
		while ( !stop.load() ) {
			const VEventCallback callback( [&delivered]( VStrongRef<VEventData> ) { delivered.fetch_add( 1 ); } );
			world->Connect( kTestEvent, callback );
			world->Disconnect( kTestEvent, callback );
		}
	} );
	const VEventCallback steady( [&delivered]( VStrongRef<VEventData> ) { delivered.fetch_add( 1 ); } );
	world->Connect( kTestEvent, steady );
	for ( int round = 0; round < 200; ++round ) {
		world->DispatchEvent( kTestEvent, Payload( round ) );
		world->Update();
	}
	stop.store( true );
	connector.join();
	EXPECT_GE( delivered.load(), 200 ) << "the steady callback got every event";
	EXPECT_EQ( world->GetQueuedEventCount(), 0u );
}

} // namespace
