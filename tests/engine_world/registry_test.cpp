/*
 * Drives a test world's resource registry through loading, lookup, renaming and expiry, and checks
 * what callers, waiting threads and the event queue get to see. An asynchronous test usually
 * starts a gated load, waits for its started signal, makes more requests while the load is held,
 * then gives a release and waits on a latch that a completion counts down. Calls records the
 * completions in order, and DeliveredEvents runs a world update and takes the events logged by it.
 * The gated loaders find their gate through one global pointer set by the fixture, so a single
 * fixture can be active at a time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <latch>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "common/waituntil.h"
#include "world_test_util.h"

using namespace VGE;
using namespace VGE::WorldTest;

namespace {

using Completion = TestWorld::Registry::Completion;

// Loads that block until the test lets them go, so requests can be made while one runs.
struct LoadGate {
	// Acquired by the test once for each gated load it must see running. A semaphore keeps its
	// count, so a signal given before the test waits is not lost.
	std::counting_semaphore<64> started{ 0 };
	// One permit lets one load finish. It may be given ahead of the load, which a test needs when
	// its own thread is about to block in that load.
	std::counting_semaphore<64> release{ 0 };
	// Counts gated loads over all objects, while the loads member of an object counts only its
	// own.
	std::atomic<int> loads{ 0 };
};
// The loaders are free functions with no state of their own, so they reach the current test's gate
// here. It is null outside a Registry test.
LoadGate *gate = nullptr;

// Both counters go up before started is signalled, so a test that has acquired started already
// sees this load in them. The thread then blocks until a permit arrives.
bool GatedLoader( VStrongRef<TestRes> object ) {
	object->loads.fetch_add( 1 );
	gate->loads.fetch_add( 1 );
	gate->started.release();
	gate->release.acquire();
	return true;
}

// Never touches the gate, so it suits loads that run on the test's own thread, where waiting for a
// permit would hang the test.
bool QuickLoader( VStrongRef<TestRes> object ) {
	object->loads.fetch_add( 1 );
	return true;
}

// A gated load that fails.
bool FailingLoader( VStrongRef<TestRes> object ) {
	// The gate's true answer is dropped on purpose; the load is counted and held just like a
	// successful one.
	GatedLoader( std::move( object ) );
	return false;
}

// The completions called so far, with what they were called with and where.
struct Calls {
	// The object is kept as a bare pointer for comparison only. A strong reference here would keep
	// objects alive and spoil the tests about released ones.
	struct Call {
		std::string name;
		TestRes *object;
		std::thread::id thread;
	};
	// Completions can run on worker threads while the test reads the list, so every access to
	// calls takes this lock.
	std::mutex mutex;
	std::vector<Call> calls;

	// The completion captures this object and the latch by pointer, so both must outlive the
	// request. The name is copied.
	Completion Note( const std::string &name, std::latch *done = nullptr ) {
		return Completion( [this, name, done]( VStrongRef<TestRes> object ) {
			{
				std::lock_guard<std::mutex> hold( mutex );
				calls.push_back( { name, object.Get(), std::this_thread::get_id() } );
			}
			// Counted down after the call is recorded and the lock is given back, so a test that
			// gets past the latch finds the entry in the list.
			if ( done != nullptr ) {
				done->count_down();
			}
		} );
	}
	// Returns a copy made under the lock, so the caller can compare it while further completions
	// arrive.
	std::vector<std::string> Names() {
		std::lock_guard<std::mutex> hold( mutex );
		std::vector<std::string> names;
		for ( const Call &c : calls ) {
			names.push_back( c.name );
		}
		return names;
	}
	Call At( size_t i ) {
		std::lock_guard<std::mutex> hold( mutex );
		// An index past the end throws and fails the test instead of reading beyond the vector.
		return calls.at( i );
	}
};

using Names = std::vector<std::string>;
using Events = std::vector<EventLog::Record>;

// Gives each test a new world with its task processors running, plus the gate, event log and call
// list that the loaders and completions write to.
class Registry : public CoreLogFixture {
protected:
	void SetUp() override {
		CoreLogFixture::SetUp();
		// Set before the task processors exist, so no worker can enter a gated loader while the
		// pointer is still null.
		gate = &loadGate;
		world.Reset( new TestWorld() );
		world->CreateTaskProcessors();
		ASSERT_EQ( world->GetThreadCount(), 4 );
		events.ConnectRegistryIds( *world );
	}
	void TearDown() override {
		// The processors are stopped while the world and the gate are still there, because a task
		// that is still running may use both. A test must have released its gated loads by now, or
		// a worker would still be blocked in one.
		world->StopTaskProcessors();
		world.Release();
		gate = nullptr;
		CoreLogFixture::TearDown();
	}
	TestWorld::Registry &Res() { return world->Res(); }
	// Returns whatever reference the request has filled in by the time it comes back, which can be
	// an object whose load is still running. With the default loader that load stays held until
	// the test gives a permit.
	VStrongRef<TestRes> Request( const char *path, uint32_t flags, Completion onLoaded, Completion onDone = Completion(),
		TestWorld::Registry::Loader loader = &GatedLoader ) {
		VStrongRef<TestRes> result;
		Res().RequestLoad( result, loader, VString( path ), flags, std::move( onLoaded ), std::move( onDone ) );
		return result;
	}
	// Events wait in the world's queue until an update delivers them. Taking them empties the log,
	// so the next call shows only what came later.
	Events DeliveredEvents() {
		world->Update();
		return events.Take();
	}

	LoadGate loadGate;
	VStrongRef<TestWorld> world;
	EventLog events;
	Calls calls;
};

const uint64_t kAdded = EventId_WorldMapAdded;
const uint64_t kRemoved = EventId_WorldMapRemoved;
const uint64_t kLoaded = EventId_WorldMapLoaded;

TEST_F( Registry, KeepRequestsDuringOneLoadShareItAndCompleteInRequestOrder ) {
	std::latch done( 1 );
	const VStrongRef<TestRes> first = Request( "/data/a.res", LoadFlag_KeepPresent, calls.Note( "first" ) );
	// From here the load is known to be inside its loader, so the next request surely meets a
	// running load and not a queued or finished one.
	loadGate.started.acquire();
	// With the keep flag this request joins the running load. Its done completion is the last of
	// the three to run, so the latch marks the end of them all.
	const VStrongRef<TestRes> second = Request( "/data/a.res", LoadFlag_KeepPresent, calls.Note( "second" ), calls.Note( "done", &done ) );
	ASSERT_TRUE( first.IsValid() );
	EXPECT_TRUE( first == second );
	EXPECT_TRUE( calls.Names().empty() );
	// Across these tests state 0 means no entry, 1 an entry whose load is running and 2 an entry
	// whose load has ended.
	EXPECT_EQ( Res().GetEntryState( VString( "/data/a.res" ) ), 1u );
	EXPECT_TRUE( first->GetWorld() == world ) << "a new object is built with its world";

	// a lookup while the load runs waits for it: the finder reaches the lookup while the load
	// is held at its gate, and stays there until the load is let go
	VStrongRef<TestRes> found;
	// Counted down just before Find is called, so the timed wait below does not begin before the
	// finder thread has started to run.
	std::latch looking( 1 );
	std::atomic<bool> lookupReturned{ false };
	std::thread finder( [&] {
		looking.count_down();
		found = Res().Find( VString( "/data/a.res" ), 0, calls.Note( "lookup" ) );
		lookupReturned = true;
	} );
	looking.wait();
	// This wait is meant to run out: false says the lookup was still blocked after the whole
	// kBlockedFor time.
	EXPECT_FALSE( VGE::Test::WaitUntil( [&] { return lookupReturned.load(); }, VGE::Test::kBlockedFor ) )
		<< "the lookup did not wait for the load";
	EXPECT_EQ( Res().GetEntryState( VString( "/data/a.res" ) ), 1u ) << "the load is still held";

	loadGate.release.release();
	EXPECT_TRUE( VGE::Test::WaitUntil( [&] { return done.try_wait() && lookupReturned.load(); } ) );
	// found is written by the finder thread, so it is read only after the join.
	finder.join();
	EXPECT_TRUE( found == first );
	Names names = calls.Names();
	// The lookup completes on its own schedule beside the two requests, so its place in the list
	// is not fixed. It is checked to be there once and taken out before the order of the others is
	// compared.
	ASSERT_EQ( std::count( names.begin(), names.end(), "lookup" ), 1 );
	names.erase( std::find( names.begin(), names.end(), "lookup" ) );
	EXPECT_EQ( names, ( Names{ "first", "second", "done" } ) );
	EXPECT_EQ( calls.At( 0 ).object, first.Get() );
	EXPECT_NE( calls.At( 0 ).thread, std::this_thread::get_id() ) << "completions run on the thread that finished the load";
	EXPECT_EQ( loadGate.loads.load(), 1 );
	EXPECT_EQ( Res().GetEntryState( VString( "/data/a.res" ) ), 2u );
	EXPECT_EQ( DeliveredEvents(), ( Events{ { kAdded, "/data/a.res" } } ) );
}

TEST_F( Registry, WithoutKeepASecondRequestRunsAgainAfterTheLoadAndReloads ) {
	std::latch done( 1 );
	const VStrongRef<TestRes> first = Request( "/data/b.res", 0, calls.Note( "first" ) );
	loadGate.started.acquire();
	// Without the keep flag a running load does not satisfy this request. It gets the same object
	// back now, but its completions wait for a load of its own.
	const VStrongRef<TestRes> second = Request( "/data/b.res", 0, calls.Note( "second" ), calls.Note( "done", &done ) );
	EXPECT_TRUE( first == second );
	loadGate.release.release();
	loadGate.started.acquire(); // the repeated request found the entry loaded and loads again
	// The second load is held at the gate, so the completions that belong to it cannot have run
	// yet.
	EXPECT_EQ( calls.Names(), ( Names{ "first" } ) );
	EXPECT_EQ( Res().GetEntryState( VString( "/data/b.res" ) ), 1u );
	loadGate.release.release();
	done.wait();
	EXPECT_EQ( calls.Names(), ( Names{ "first", "second", "done" } ) );
	EXPECT_EQ( loadGate.loads.load(), 2 );
	EXPECT_EQ( first->loads.load(), 2 );
	// A reload is announced as a removal followed by an addition, so two loads of one object give
	// three events.
	EXPECT_EQ( DeliveredEvents(), ( Events{ { kAdded, "/data/b.res" }, { kRemoved, "/data/b.res" }, { kAdded, "/data/b.res" } } ) );
}

TEST_F( Registry, ALoadedObjectIsHandedOutAtOnceWithKeepAndReloadedWithout ) {
	// the calling-thread flag loads inside the request and completes there too
	const VStrongRef<TestRes> loaded =
		Request( "/data/c.res", LoadFlag_KeepPresent | LoadFlag_CallingThread, calls.Note( "load" ), Completion(), &QuickLoader );
	// Can be checked without a latch, since loading and completing both took place inside the
	// request.
	ASSERT_EQ( calls.Names(), ( Names{ "load" } ) );
	EXPECT_EQ( calls.At( 0 ).thread, std::this_thread::get_id() );
	EXPECT_EQ( loaded->loads.load(), 1 );

	// The default gated loader must not run here. No permit is given for it, and the load count
	// checked below has to stay at 1.
	const VStrongRef<TestRes> again = Request( "/data/c.res", LoadFlag_KeepPresent, calls.Note( "keep" ), calls.Note( "keep-done" ) );
	EXPECT_TRUE( again == loaded );
	EXPECT_EQ( calls.Names(), ( Names{ "load", "keep", "keep-done" } ) );
	EXPECT_EQ( calls.At( 1 ).object, loaded.Get() );
	// For a present object the no-repeat flag drops the loaded completion but not the done one, so
	// only quiet-done joins the list.
	Request( "/data/c.res", LoadFlag_KeepPresent | LoadFlag_NoRepeatNotice, calls.Note( "quiet" ), calls.Note( "quiet-done" ) );
	EXPECT_EQ( calls.Names(), ( Names{ "load", "keep", "keep-done", "quiet-done" } ) );
	EXPECT_EQ( loaded->loads.load(), 1 );

	// no keep flag: the same object is loaded again
	Request( "/data/c.res", LoadFlag_CallingThread, calls.Note( "reload" ), Completion(), &QuickLoader );
	EXPECT_EQ( loaded->loads.load(), 2 );
	EXPECT_EQ( calls.Names().back(), "reload" );
	// The two keep requests in between add nothing; the events come from the first load and the
	// reload alone.
	EXPECT_EQ( DeliveredEvents(), ( Events{ { kAdded, "/data/c.res" }, { kRemoved, "/data/c.res" }, { kAdded, "/data/c.res" } } ) );
}

// A failed load is not kept: whoever waited for it gets an empty reference, nothing is
// announced, and the next request makes and loads a new object.
TEST_F( Registry, AFailedLoadIsForgottenAndAnsweredEmpty ) {
	std::latch done( 1 );
	const VStrongRef<TestRes> first = Request( "/data/f.res", LoadFlag_KeepPresent, calls.Note( "first" ), Completion(), &FailingLoader );
	loadGate.started.acquire();
	// This request brings the default loader, which would succeed, but it joins the failing load
	// and so shares its result.
	const VStrongRef<TestRes> waiting = Request( "/data/f.res", LoadFlag_KeepPresent, calls.Note( "waiting", &done ) );
	// Both callers hold the object while the load still runs. A valid reference from a request is
	// therefore no sign of success; the completion's argument is.
	EXPECT_TRUE( waiting == first );
	loadGate.release.release();
	done.wait();
	EXPECT_EQ( calls.Names(), ( Names{ "first", "waiting" } ) );
	EXPECT_EQ( calls.At( 0 ).object, nullptr );
	EXPECT_EQ( calls.At( 1 ).object, nullptr );
	EXPECT_EQ( Res().GetEntryCount(), 0u );

	// the waiting form answers empty too; a later successful load is kept
	VStrongRef<TestRes> result;
	uint32_t flags = LoadFlag_KeepPresent;
	// The permit is given first because LoadAndWait blocks this thread, and nobody else would
	// release the gate afterwards.
	loadGate.release.release();
	Res().LoadAndWait( result, &FailingLoader, VString( "/data/f.res" ), flags, Completion() );
	EXPECT_FALSE( result.IsValid() );
	flags = LoadFlag_KeepPresent;
	Res().LoadAndWait( result, &QuickLoader, VString( "/data/f.res" ), flags, Completion() );
	ASSERT_TRUE( result.IsValid() );
	// first still holds the failed object, so its memory cannot have been reused and the
	// comparison really shows a new object.
	EXPECT_FALSE( result == first );
	// Three loads ran for this key, but the two that failed left no event.
	EXPECT_EQ( DeliveredEvents(), ( Events{ { kAdded, "/data/f.res" } } ) );
}

TEST_F( Registry, MainThreadCompletionsRunOnlyWhenTheMainQueueIsDrained ) {
	std::latch done( 1 );
	const VStrongRef<TestRes> object =
		Request( "/data/d.res", LoadFlag_KeepPresent | LoadFlag_MainThread, calls.Note( "main" ), calls.Note( "done", &done ) );
	loadGate.started.acquire();
	loadGate.release.release();
	// The done completion is not sent to the main queue: it runs here although nothing has drained
	// that queue yet.
	done.wait();
	EXPECT_EQ( calls.Names(), ( Names{ "done" } ) );
	// a present object's completion with the flag is posted too, never called inside the request
	Request( "/data/d.res", LoadFlag_KeepPresent | LoadFlag_MainThread, calls.Note( "main-again" ) );
	EXPECT_EQ( calls.Names(), ( Names{ "done" } ) );
	// One task comes from the load and one from the repeated request, and they later run in that
	// order.
	EXPECT_EQ( world->GetMainTaskCount(), 2u );
	world->RunMainTasks();
	EXPECT_EQ( calls.Names(), ( Names{ "done", "main", "main-again" } ) );
	EXPECT_EQ( calls.At( 1 ).thread, std::this_thread::get_id() );
	EXPECT_EQ( calls.At( 1 ).object, object.Get() );
}

TEST_F( Registry, TheAnnouncingFlagPostsTheLoadedEventBeforeTheAddedOne ) {
	const VStrongRef<TestRes> m = Res().Load( VString( "/data/Maps/m.vmap" ), LoadFlag_KeepPresent | LoadFlag_AnnounceLoad, Completion() );
	const VStrongRef<TestRes> n = Res().Load( VString( "/data/Maps/n.vmap" ), LoadFlag_KeepPresent, Completion() );
	ASSERT_TRUE( m.IsValid() && n.IsValid() );
	EXPECT_EQ( m->fileLoads.load(), 1 ) << "without a loader of its own a request reads the object's file";
	// Two loads give three events: m has a loaded and an added event, while n, asked for without
	// the announcing flag, has only the added one.
	EXPECT_EQ( DeliveredEvents(),
		( Events{ { kLoaded, "/data/Maps/m.vmap" }, { kAdded, "/data/Maps/m.vmap" }, { kAdded, "/data/Maps/n.vmap" } } ) );

	// a registry that announces nothing (as the layouts') posts nothing whatever the flag;
	// its empty key is ignored without any call
	const VStrongRef<TestRes> layout = world->Numbers().Load( 42, LoadFlag_KeepPresent | LoadFlag_AnnounceLoad, Completion() );
	ASSERT_TRUE( layout.IsValid() );
	EXPECT_EQ( layout->number, 42u );
	// Starts out holding m, so a request that wrote even an empty result into it would be noticed.
	VStrongRef<TestRes> untouched = m;
	uint32_t flags = 0;
	world->Numbers().RequestLoad(
		untouched, &QuickLoader, VWorld_ObjectKey::kNoNumber, flags, calls.Note( "never" ), calls.Note( "never" ) );
	EXPECT_TRUE( untouched == m );
	EXPECT_TRUE( calls.Names().empty() );
	// The one entry is that of number 42; the empty key made none.
	EXPECT_EQ( world->Numbers().GetEntryCount(), 1u );
	EXPECT_TRUE( DeliveredEvents().empty() );
}

TEST_F( Registry, LookupsAnswerAtOnceAndNeverCreate ) {
	EXPECT_FALSE( Res().Find( VString( "/data/none.res" ), LoadFlag_NoRepeatNotice, calls.Note( "unknown" ) ).IsValid() );
	ASSERT_EQ( calls.Names(), ( Names{ "unknown" } ) ) << "a lookup of an unknown key answers even with the no-repeat flag";
	// A lookup that finds nothing still calls its completion, with an empty reference.
	EXPECT_EQ( calls.At( 0 ).object, nullptr );
	EXPECT_EQ( Res().GetEntryCount(), 0u );

	VStrongRef<TestRes> present = Res().Load( VString( "/data/e.res" ), LoadFlag_KeepPresent, Completion() );
	EXPECT_TRUE( Res().Find( VString( "/data/e.res" ), 0, Completion() ) == present );

	// an entry whose object is gone answers like no entry, at once
	present.Release();
	EXPECT_FALSE( Res().Find( VString( "/data/e.res" ), 0, calls.Note( "dead" ) ).IsValid() );
	EXPECT_EQ( calls.Names(), ( Names{ "unknown", "dead" } ) );
	EXPECT_EQ( calls.At( 1 ).object, nullptr );
	// State 2 says that the load ended, not that the object is still alive. RemoveExpired is what
	// clears such an entry.
	EXPECT_EQ( Res().GetEntryState( VString( "/data/e.res" ) ), 2u ) << "the lookup leaves the entry as it was";
}

// FindLoaded hands out only what a keep-present request would hand out at once, and never
// creates, waits, calls or logs.
TEST_F( Registry, FindLoadedGivesOnlyALiveObjectWhoseLoadEnded ) {
	const VStrongRef<TestRes> loaded = Res().Load( VString( "/data/l.res" ), LoadFlag_KeepPresent, Completion() );
	// The returned reference is dropped at once, so the object dies and leaves an entry with
	// nothing behind it.
	Res().Load( VString( "/data/gone.res" ), LoadFlag_KeepPresent, Completion() );
	std::latch done( 1 );
	VStrongRef<TestRes> held; // kept by the completion, so the object outlives its load
	Res().LoadAsync( VString( "/data/loading.res" ), LoadFlag_KeepPresent, Completion( [&]( VStrongRef<TestRes> object ) {
		held = std::move( object );
		done.count_down();
	} ),
		&GatedLoader );
	loadGate.started.acquire();
	// Taken after the setup is complete, so any entry made by the lookups below would change it.
	const uint64_t entries = Res().GetEntryCount();

	EXPECT_TRUE( Res().FindLoaded( VString( "/data/l.res" ) ) == loaded );
	// In order: an unknown key, an expired object, a running load, an empty key, and two other
	// spellings of the present /data/l.res that FindLoaded does not bring into key form.
	const char *const empty[] = { "/data/none.res", "/data/gone.res", "/data/loading.res", "", "/data//l.res", "/data/x/../l.res" };
	for ( const char *path : empty ) {
		EXPECT_FALSE( Res().FindLoaded( VString( path ) ).IsValid() ) << path;
	}
	// several keys under one hold: each finds what it alone would find; stale results are dropped
	VString keys[7] = { VString( "/data/l.res" ) };
	VStrongRef<TestRes> found[7];
	for ( size_t i = 0; i < std::size( empty ); ++i ) {
		keys[i + 1] = VString( empty[i] );
		// Filled with a live object beforehand, so a slot that FindLoaded left alone would show up
		// as valid.
		found[i + 1] = loaded;
	}
	Res().FindLoaded( keys, 7, found );
	EXPECT_TRUE( found[0] == loaded );
	for ( size_t i = 1; i < 7; ++i ) {
		EXPECT_FALSE( found[i].IsValid() ) << empty[i - 1];
	}
	EXPECT_EQ( Res().GetEntryCount(), entries ) << "nothing was made";
	EXPECT_EQ( log.Count( 3, "Refused resource path" ), 0u ) << "a path not in key form is not refused here, only not found";
	loadGate.release.release();
	done.wait();
	// held was assigned before the latch was counted down, so it can be read here without a lock.
	ASSERT_TRUE( held.IsValid() );
	EXPECT_TRUE( Res().FindLoaded( VString( "/data/loading.res" ) ) == held );
}

TEST_F( Registry, AReleasedObjectIsMadeAndLoadedAnew ) {
	VStrongRef<TestRes> first = Res().Load( VString( "/data/f.res" ), LoadFlag_KeepPresent, Completion() );
	// A weak reference watches the object without keeping it alive, so the release below really is
	// the last one.
	const VWeakRef<TestRes> old( first );
	first.Release();
	EXPECT_TRUE( old.IsExpired() );
	const VStrongRef<TestRes> second = Res().Load( VString( "/data/f.res" ), LoadFlag_KeepPresent, Completion() );
	ASSERT_TRUE( second.IsValid() );
	EXPECT_FALSE( second == old );
	// The count starts again at 1 because this is a new object; reading the file again into the
	// old one would have given 2.
	EXPECT_EQ( second->fileLoads.load(), 1 );
	EXPECT_EQ( DeliveredEvents(), ( Events{ { kAdded, "/data/f.res" }, { kRemoved, "/data/f.res" }, { kAdded, "/data/f.res" } } ) );
}

TEST_F( Registry, RemoveExpiredDropsExactlyTheEntriesWhoseObjectIsGone ) {
	const VStrongRef<TestRes> kept = Res().Load( VString( "/data/kept.res" ), LoadFlag_KeepPresent, Completion() );
	Res().Load( VString( "/data/gone.res" ), LoadFlag_KeepPresent, Completion() );
	std::latch done( 1 );
	Res().LoadAsync( VString( "/data/loading.res" ), LoadFlag_KeepPresent, calls.Note( "loaded", &done ), &GatedLoader );
	loadGate.started.acquire(); // only the load task holds this one now
	// Delivers and discards the events of the setup, so the queue count at the end starts from
	// zero.
	world->Update();
	events.Take();

	// Of three entries only gone.res is dropped: kept.res is held by this test and loading.res by
	// its load task.
	EXPECT_EQ( Res().RemoveExpired(), 1u );
	EXPECT_EQ( Res().GetEntryState( VString( "/data/gone.res" ) ), 0u );
	EXPECT_EQ( Res().GetEntryState( VString( "/data/kept.res" ) ), 2u );
	EXPECT_EQ( Res().GetEntryState( VString( "/data/loading.res" ) ), 1u );
	loadGate.release.release();
	done.wait();
	// Dropping the expired entry posted no event of its own, or the count would be 2.
	EXPECT_EQ( world->GetQueuedEventCount(), 1u ) << "only the finished load announced itself";
}

TEST_F( Registry, RenameMovesTheEntryOnlyToAFreeKeyTheCallerAgreesTo ) {
	const VStrongRef<TestRes> a = Res().Load( VString( "/data/r/a.res" ), LoadFlag_KeepPresent, Completion() );
	const VStrongRef<TestRes> b = Res().Load( VString( "/data/r/b.res" ), LoadFlag_KeepPresent, Completion() );
	DeliveredEvents();
	using Predicate = TestWorld::Registry::Predicate;
	std::vector<std::string> asked;
	// Both predicates note the key they are asked about, so the test can tell a refusal by the
	// predicate from one made before it was asked.
	const Predicate refuse( [&]( VStrongRef<TestRes>, VString key ) {
		asked.push_back( Utf8( key ) );
		return false;
	} );
	const Predicate agree( [&]( VStrongRef<TestRes>, VString key ) {
		asked.push_back( Utf8( key ) );
		return true;
	} );

	EXPECT_FALSE( Res().Rename( VString( "/data/r/b.res" ), a, agree ) ) << "the key is taken";
	EXPECT_FALSE( Res().Rename( VString( "/data/r/a.res" ), a, agree ) ) << "its own key is taken too";
	EXPECT_FALSE( Res().Rename( VString( "/data/r/c.res" ), a, refuse ) );
	// Three renames were tried but one key was asked about: a taken key is turned down without
	// calling the predicate.
	EXPECT_EQ( asked, ( std::vector<std::string>{ "/data/r/c.res" } ) );
	EXPECT_EQ( Res().GetEntryState( VString( "/data/r/c.res" ) ), 0u );
	EXPECT_TRUE( DeliveredEvents().empty() );

	// The doubled slash is folded before filing, so the entry lands under /data/r/c.res.
	EXPECT_TRUE( Res().Rename( VString( "/data/r//c.res" ), a, agree ) );
	EXPECT_EQ( asked.back(), "/data/r/c.res" ) << "the predicate gets the key as filed";
	EXPECT_EQ( Res().GetEntryState( VString( "/data/r/a.res" ) ), 0u );
	EXPECT_EQ( Res().GetEntryState( VString( "/data/r/c.res" ) ), 2u );
	EXPECT_TRUE( Res().Find( VString( "/data/r/c.res" ), 0, Completion() ) == a );
	// A rename looks to listeners like a removal under the old key and an addition under the new
	// one, with no load in between.
	EXPECT_EQ( DeliveredEvents(), ( Events{ { kRemoved, "/data/r/a.res" }, { kAdded, "/data/r/c.res" } } ) );
}

// A refused path ends its request as a failed load: whoever waits for the end learns of it, and
// the announcing flag announces it with the path as it was asked for.
TEST_F( Registry, PathsOutsideTheDataFolderAreRefusedAndEquivalentPathsShareOneEntry ) {
	// The last path would resolve to a place inside the data folder and is refused all the same: a
	// .. part is not worked out. /Data/x.res shows that the folder name is matched by case.
	const char *refused[] = { "data/x.res", "/data/../etc/passwd", "/data/a/../../x.res", "/data/a/ .. /x.res", "/other/x.res", "/data",
		"/data/", "\\data\\..\\x.res", "/Data/x.res", "Maps/Default.vmap", "/data/Maps/../Maps/Default.vmap" };
	Events announced;
	for ( const char *path : refused ) {
		// A new list for each path, so the names can be compared from empty. No latch is needed,
		// as a refusal completes inside the request.
		Calls local;
		const VStrongRef<TestRes> result =
			Request( path, LoadFlag_KeepPresent | LoadFlag_AnnounceLoad, local.Note( "loaded" ), local.Note( "done" ), &QuickLoader );
		EXPECT_FALSE( result.IsValid() ) << path;
		ASSERT_EQ( local.Names(), ( Names{ "loaded", "done" } ) ) << path;
		EXPECT_EQ( local.At( 0 ).object, nullptr ) << path;
		EXPECT_EQ( local.At( 1 ).object, nullptr ) << path;
		EXPECT_FALSE( Res().Find( VString( path ), 0, Completion() ).IsValid() ) << path;
		// The expected record is the path exactly as asked for, followed by the mark of an event
		// without an object.
		announced.push_back( { kLoaded, std::string( path ) + " (none)" } );
	}
	// Each path is refused twice, once by the request and once by Find: 11 paths give 22 log
	// entries.
	EXPECT_EQ( log.Count( 3, "Refused resource path" ), 2 * std::size( refused ) );
	EXPECT_EQ( Res().GetEntryCount(), 0u );
	EXPECT_EQ( DeliveredEvents(), announced );

	// on the main thread when asked for, and announced only when asked for
	Request( "../x.res", LoadFlag_MainThread, calls.Note( "main" ), Completion(), &QuickLoader );
	EXPECT_TRUE( calls.Names().empty() );
	world->RunMainTasks();
	EXPECT_EQ( calls.Names(), ( Names{ "main" } ) );
	EXPECT_TRUE( DeliveredEvents().empty() );

	// an empty path is ignored without a word
	EXPECT_FALSE( Request( "", LoadFlag_KeepPresent | LoadFlag_AnnounceLoad, calls.Note( "never" ) ).IsValid() );
	EXPECT_EQ( calls.Names(), ( Names{ "main" } ) );
	// The one more is from ../x.res above; the empty path added none.
	EXPECT_EQ( log.Count( 3, "Refused resource path" ), 2 * std::size( refused ) + 1 );
	EXPECT_TRUE( DeliveredEvents().empty() );

	const VStrongRef<TestRes> plain = Res().Load( VString( "/data/a/b.res" ), LoadFlag_KeepPresent, Completion() );
	// A doubled slash, a . part and backslashes all fold to the same key, so three spellings end
	// in one entry and one object.
	EXPECT_TRUE( Res().Load( VString( "/data//a/./b.res" ), LoadFlag_KeepPresent, Completion() ) == plain );
	EXPECT_TRUE( Res().Load( VString( "\\data\\a\\b.res" ), LoadFlag_KeepPresent, Completion() ) == plain );
	EXPECT_EQ( Res().GetEntryCount(), 1u );
	EXPECT_TRUE( plain->key == VString( "/data/a/b.res" ) );

	// the system would read a path up to its NUL, which names another file: refused, the path
	// named whole and the reason said
	const char16_t units[] = u"/data/a/b.res\0x";
	// The array has 16 units: 13 for the path, the NUL, the x and the terminator. Leaving out the
	// last gives the 15 checked below, with the NUL kept inside the string.
	const VString withNul = VString().AssignRange( units, 0, std::size( units ) - 1 );
	ASSERT_EQ( withNul.GetLength(), 15u );
	EXPECT_FALSE( Res().Load( withNul, LoadFlag_KeepPresent, Completion() ).IsValid() );
	EXPECT_GE( log.Count( 3, "Refused resource path /data/a/b.res\\u0000x: it holds a NUL character" ), 1u );
	EXPECT_EQ( Res().GetEntryCount(), 1u );
}

TEST_F( Registry, StepsAndCompletionsRunOutsideTheRegistryLock ) {
	const VStrongRef<TestRes> a = Res().Load( VString( "/data/s/a.res" ), LoadFlag_KeepPresent, Completion() );
	const VStrongRef<TestRes> b = Res().Load( VString( "/data/s/b.res" ), LoadFlag_KeepPresent, Completion() );
	// each step asks the registry from another thread and waits for the answer: a step called
	// under the registry lock would never see it
	int visited = 0;
	Res().ForEach( TestWorld::Registry::Step( [&]( VWeakRef<TestRes> entry ) {
		// The step gets a weak reference, so it takes a strong one to keep the object alive while
		// another thread looks it up.
		const VStrongRef<TestRes> live = entry.Lock();
		ASSERT_TRUE( live.IsValid() );
		VStrongRef<TestRes> found;
		// The question comes from another thread because a recursive lock would let this one
		// through and hide the mistake. With the lock held the join would never return, so a
		// failure here shows as a hang.
		std::thread other( [&] { found = Res().Find( live->key, 0, Completion() ); } );
		other.join();
		EXPECT_TRUE( found == live );
		++visited;
	} ) );
	EXPECT_EQ( visited, 2 );

	// a completion running on a worker loads and waits for another key of the same registry,
	// while the main thread waits for the first key behind the running load
	std::latch done( 1 );
	VStrongRef<TestRes> nested;
	VStrongRef<TestRes> outer;
	Res().LoadAsync( VString( "/data/s/outer.res" ), LoadFlag_KeepPresent, Completion( [&]( VStrongRef<TestRes> loaded ) {
		// Keeps the object alive past its load, so the waiter gets this same object however late
		// it arrives.
		outer = loaded;
		nested = Res().Load( VString( "/data/s/inner.res" ), LoadFlag_KeepPresent, Completion() );
		done.count_down();
	} ),
		&GatedLoader );
	loadGate.started.acquire();
	VStrongRef<TestRes> waited;
	// Whether this request meets the load while it runs or after it has ended, the keep flag gives
	// it the same object without a second load.
	std::thread waiter( [&] { waited = Res().Load( VString( "/data/s/outer.res" ), LoadFlag_KeepPresent, Completion() ); } );
	loadGate.release.release();
	waiter.join();
	// The join covers only waited. outer and nested are written by the completion, and the latch
	// is what makes them ready to read.
	done.wait();
	ASSERT_TRUE( waited.IsValid() );
	EXPECT_TRUE( waited == outer );
	EXPECT_EQ( waited->loads.load(), 1 );
	ASSERT_TRUE( nested.IsValid() );
	EXPECT_EQ( nested->fileLoads.load(), 1 );
}

} // namespace
