/*
 * Checks event delivery from a handler to its callbacks: class and event ids, the order of calls,
 * connecting and disconnecting, and changes made during a delivery or from other threads.
 * Callbacks are connected to a handler under an event id, directly or through a connector that
 * remembers them and disconnects them when it is destroyed. DispatchEvent then passes one event
 * along that id's callbacks until one marks it handled. Most tests judge the outcome by call
 * counters and by the number of callbacks the handler still holds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vcore/delegates/vbinder.h"
#include "vcore/events/veventconnector.h"
#include "vcore/events/veventhandler.h"
#include "vcore/events/veventid.h"

using namespace VGE;

namespace {

// The handler must be owned by a strong reference, because dispatching reaches it through its
// reference to itself; one built on the stack delivers nothing.
VStrongRef<VEventHandler> MakeHandler() {
	VStrongRef<VEventHandler> handler;
	handler.Reset( new VEventHandler() );
	return handler;
}

VStrongRef<VEventData> MakeEvent() {
	VStrongRef<VEventData> data;
	data.Reset( new VEventData() );
	return data;
}

// A listener whose member callbacks are bound through weak references, as engine objects bind.
class Listener : public VGeneralObj {
public:
	void OnEvent( VStrongRef<VEventData> ) { ++calls; }
	void OnEventHandle( VStrongRef<VEventData> data ) {
		++calls;
		data->SetHandled();
	}
	// Builds a new callback on each call. Two results do the same work but do not count as the
	// same callback, so whoever wants to disconnect must keep the one that was connected.
	// GetSelfRef needs the listener to be held by a strong reference already.
	VEventCallback Callback() {
		// Bound weakly, so a connected callback does not keep its listener alive.
		return VEventCallback( VBindWeak( &Listener::OnEvent, VWeakRef<Listener>( GetSelfRef<Listener>( this ) ) ) );
	}
	int calls = 0;
	// As a member it is destroyed with the listener, which takes the listener's connections out of
	// the handlers that still live.
	VEventConnector connector;
};

VStrongRef<Listener> MakeListener() {
	VStrongRef<Listener> listener;
	listener.Reset( new Listener() );
	return listener;
}

// Gives itself an id of its own through the macro; VEventHandler does not, and so reports the id
// of VGeneralObj.
class VTestThing : public VEventHandler {
public:
	VGE_CLASS_ID( VTestThing )
};

TEST( GeneralObj, ClassIdIsTheHashOfTheName ) {
	VStrongRef<VGeneralObj> thing;
	thing.Reset( new VTestThing() );
	EXPECT_EQ( thing->GetClassId(), VString( "VTestThing" ).GetHash() ) << "reported through the base";
	EXPECT_EQ( VTestThing::ClassId(), thing->GetClassId() );
	VStrongRef<VEventHandler> handler = MakeHandler();
	EXPECT_EQ( VGeneralObj::ClassId(), VString( "VGeneralObj" ).GetHash() );
	EXPECT_EQ( handler->GetClassId(), VGeneralObj::ClassId() ) << "handlers keep the general object's id";
	EXPECT_EQ( MakeClassId( "VWorld" ), VString( "VWorld" ).GetHash() );
	EXPECT_NE( MakeClassId( "VWorld" ), VGeneralObj::ClassId() );
	// The reference is obtained from a bare pointer and must still compare equal to the one that
	// owns the object.
	VStrongRef<VGeneralObj> self = GetSelfRef<VGeneralObj>( handler.Get() );
	EXPECT_EQ( self, handler );
}

TEST( EventIds, NonZeroDistinctAndConsecutiveWhenTakenTogether ) {
	const uint64_t first = NewEventId();
	// Returns the first id of the block. If it is 10, the block is 10 to 14 and the next single id
	// is 15; this holds here because no other thread is taking ids yet.
	const uint64_t block = NewEventIds( 5 );
	const uint64_t after = NewEventId();
	EXPECT_NE( first, 0u );
	EXPECT_GT( block, first );
	EXPECT_EQ( after, block + 5 ) << "the five ids of the block are block .. block + 4";
	std::set<uint64_t> seen;
	std::vector<std::thread> threads;
	// Sized before the threads start, and thread t writes only slots t * 1000 to t * 1000 + 999,
	// so the vector needs no lock.
	std::vector<uint64_t> ids( 4000 );
	for ( int t = 0; t < 4; ++t ) {
		threads.emplace_back( [&ids, t] {
			for ( int i = 0; i < 1000; ++i ) {
				ids[t * 1000 + i] = NewEventId();
			}
		} );
	}
	for ( auto &thread : threads ) {
		thread.join();
	}
	seen.insert( ids.begin(), ids.end() );
	// A set drops duplicates, so 4000 entries are left only if no id was given out twice.
	EXPECT_EQ( seen.size(), ids.size() );
}

TEST( EventHandler, CallsInConnectionOrderUntilOneHandles ) {
	VStrongRef<VEventHandler> handler = MakeHandler();
	const uint64_t id = NewEventId();
	std::vector<int> calls;
	handler->Connect( id, VEventCallback( [&]( VStrongRef<VEventData> ) { calls.push_back( 1 ); } ) );
	handler->Connect( id, VEventCallback( [&]( VStrongRef<VEventData> data ) {
		calls.push_back( 2 );
		data->SetHandled();
	} ) );
	handler->Connect( id, VEventCallback( [&]( VStrongRef<VEventData> ) { calls.push_back( 3 ); } ) );
	VStrongRef<VEventData> data = MakeEvent();
	// OnEvent returns the event's handled flag, which the second callback has set; the third is
	// therefore not reached.
	EXPECT_TRUE( handler->OnEvent( VWeakRef<VEventHandler>( handler ), id, data ) );
	EXPECT_EQ( calls, ( std::vector<int>{ 1, 2 } ) );
	calls.clear();
	// A fresh event is needed, since the first one already carries the handled flag.
	handler->DispatchEvent( id, MakeEvent() );
	EXPECT_EQ( calls, ( std::vector<int>{ 1, 2 } ) );
}

TEST( EventHandler, UnknownIdAndDeadTargetCallNobody ) {
	VStrongRef<VEventHandler> handler = MakeHandler();
	int calls = 0;
	const uint64_t id = NewEventId();
	handler->Connect( id, VEventCallback( [&]( VStrongRef<VEventData> ) { ++calls; } ) );
	VStrongRef<VEventData> data = MakeEvent();
	EXPECT_FALSE( handler->OnEvent( VWeakRef<VEventHandler>( handler ), NewEventId(), data ) );
	VWeakRef<VEventHandler> gone;
	{
		// The only strong reference ends with this block, which leaves the weak one pointing at a
		// dead handler.
		VStrongRef<VEventHandler> other = MakeHandler();
		gone = VWeakRef<VEventHandler>( other );
	}
	EXPECT_FALSE( handler->OnEvent( gone, id, data ) );
	data->SetHandled();
	EXPECT_TRUE( handler->OnEvent( gone, id, data ) ) << "the flag is returned whatever set it";
	// a handler that no strong reference owns cannot be reached through its self-reference
	VEventHandler unowned;
	unowned.Connect( id, VEventCallback( [&]( VStrongRef<VEventData> ) { ++calls; } ) );
	unowned.DispatchEvent( id, MakeEvent() );
	EXPECT_EQ( calls, 0 );
}

TEST( EventHandler, DuplicatesRunTwiceAndDisconnectNeedsACopy ) {
	VStrongRef<VEventHandler> handler = MakeHandler();
	VStrongRef<Listener> listener = MakeListener();
	const uint64_t id = NewEventId();
	// One callback kept in a variable, so that the later Disconnect can name exactly what was
	// connected.
	const VEventCallback callback = listener->Callback();
	EXPECT_FALSE( handler->Connect( id, VEventCallback() ) );
	EXPECT_TRUE( handler->Connect( id, callback ) );
	EXPECT_TRUE( handler->Connect( id, callback ) );
	handler->DispatchEvent( id, MakeEvent() );
	EXPECT_EQ( listener->calls, 2 );
	handler->Disconnect( id, listener->Callback() ); // made anew: not the connected one
	EXPECT_EQ( handler->GetCallbackCount( id ), 2u );
	// Neither an empty callback nor an unknown id removes anything; the count drops only with the
	// next call after these two.
	handler->Disconnect( id, VEventCallback() );
	handler->Disconnect( NewEventId(), callback );
	// Takes out one of the two equal connections, not both. The next event then adds a single
	// call, from 2 to 3.
	handler->Disconnect( id, callback );
	EXPECT_EQ( handler->GetCallbackCount( id ), 1u );
	handler->DispatchEvent( id, MakeEvent() );
	EXPECT_EQ( listener->calls, 3 );
}

TEST( EventConnector, DisconnectsOnDestructionAndRefusalsRecordNothing ) {
	VStrongRef<VEventHandler> handler = MakeHandler();
	const uint64_t id = NewEventId();
	{
		VStrongRef<Listener> listener = MakeListener();
		EXPECT_TRUE( listener->connector.Connect( handler, id, listener->Callback() ) );
		EXPECT_FALSE( listener->connector.Connect( handler, id, VEventCallback() ) );
		EXPECT_FALSE( listener->connector.Connect( VStrongRef<VEventHandler>(), id, listener->Callback() ) );
		// The call with an empty callback and the one with no handler were refused and left no
		// record, so one connection remains of three attempts.
		EXPECT_EQ( listener->connector.GetConnectionCount(), 1u );
		handler->DispatchEvent( id, MakeEvent() );
		EXPECT_EQ( listener->calls, 1 );
	}
	// The listener died at the end of the block and its connector removed the callback from the
	// handler, which is still alive.
	EXPECT_EQ( handler->GetCallbackCount( id ), 0u );
}

TEST( EventConnector, HandlerDiedFirstMeansNothingToDisconnect ) {
	VStrongRef<Listener> listener = MakeListener();
	// Watches the callback's captured state without owning it, which shows when the last copy of
	// the callback is gone.
	std::weak_ptr<int> callbackState;
	{
		VStrongRef<VEventHandler> handler = MakeHandler();
		auto state = std::make_shared<int>( 0 );
		callbackState = state;
		// After the block, the local pointer and the handler's copy are gone, and only the
		// connector's copy keeps the state alive.
		listener->connector.Connect( handler, NewEventId(), VEventCallback( [state]( VStrongRef<VEventData> ) { ++*state; } ) );
	}
	EXPECT_FALSE( callbackState.expired() ) << "the connector still holds its copy";
	listener->connector.DisconnectAll();
	EXPECT_EQ( listener->connector.GetConnectionCount(), 0u );
	EXPECT_TRUE( callbackState.expired() );
}

// Delivery calls copies made under the read hold, so a callback may change the connections
// of the handler that is delivering to it, and even destroy a listener, without a deadlock.
TEST( EventHandler, CallbacksMayConnectDisconnectAndDestroyListenersDuringDelivery ) {
	VStrongRef<VEventHandler> handler = MakeHandler();
	const uint64_t id = NewEventId();
	// Connected before the callback below, so it has already had the event when that callback
	// destroys it.
	VStrongRef<Listener> doomed = MakeListener();
	doomed->connector.Connect( handler, id, doomed->Callback() );
	VWeakRef<Listener> doomedWeak( doomed );
	int added = 0;
	handler->Connect( id, VEventCallback( [&]( VStrongRef<VEventData> ) {
		doomed.Release(); // its connector disconnects from this handler right now
		handler->Connect( id, VEventCallback( [&]( VStrongRef<VEventData> ) { ++added; } ) );
	} ) );
	// the first delivery connects a new callback; the listener connected first got the event
	handler->DispatchEvent( id, MakeEvent() );
	EXPECT_TRUE( doomedWeak.IsExpired() );
	EXPECT_EQ( added, 0 ) << "a callback connected during delivery waits for the next event";
	// The callback that made the changes and the one it added; the listener's own was removed by
	// its connector.
	EXPECT_EQ( handler->GetCallbackCount( id ), 2u );
}

TEST( EventHandler, ConcurrentDispatchAndConnectionChanges ) {
	VStrongRef<VEventHandler> handler = MakeHandler();
	const uint64_t id = NewEventId();
	std::atomic<int> calls{ 0 };
	const VEventCallback counting( [&]( VStrongRef<VEventData> ) { calls.fetch_add( 1 ); } );
	handler->Connect( id, counting );
	// Three arrivals: both dispatching threads and this one, so that dispatching and connection
	// changes begin together.
	std::latch start( 3 );
	auto dispatcher = [&] {
		start.arrive_and_wait();
		for ( int i = 0; i < 500; ++i ) {
			handler->DispatchEvent( id, MakeEvent() );
		}
	};
	std::thread a( dispatcher ), b( dispatcher );
	start.arrive_and_wait();
	for ( int i = 0; i < 50; ++i ) {
		const VEventCallback extra( [&]( VStrongRef<VEventData> ) { calls.fetch_add( 1 ); } );
		// The same object is passed to both calls, because a callback built again would not be
		// found and the count would grow.
		handler->Connect( id, extra );
		handler->Disconnect( id, extra );
	}
	a.join();
	b.join();
	// The counting callback stays connected throughout, so two threads with 500 events each give
	// at least 1000 calls. Those that reach the extra callback depend on timing and can only add
	// to that.
	EXPECT_GE( calls.load(), 1000 );
	EXPECT_EQ( handler->GetCallbackCount( id ), 1u );
}

} // namespace
