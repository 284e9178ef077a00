// GPU objects on their own: the state word and the steps that sequences of requests, step
// results and detaching lead to on the world's queues; which slot of a resource's record a
// context uses; and the creation path when two callers make an object at once.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "engine_render/render_test_util.h"

namespace VGE::RenderTest {
namespace {

using Obj = VRenderingObj;

// The enum is scoped because the functions below bear the same names as its enumerators and would
// clash with them in one namespace. Request, Unregister and Detach act on the object, Pre, Reg,
// Main, HoldPre and Free run queued steps, and Ready, State and Queued only look.
enum class Ev {
	Request,
	Pre,
	Reg,
	Main,
	Unregister,
	Detach,
	HoldPre,
	Free,
	Ready,
	State,
	Queued
};
struct Event {
	Ev kind;
	// Read according to kind: the answer a step gives for Pre, Reg and HoldPre, the expected state
	// word for State, and unused for the rest.
	uint32_t value = 0;
};
Event Request() {
	return { Ev::Request };
}
Event Pre( uint32_t result ) {
	return { Ev::Pre, result };
} // one worker task; OnPreRegister answers result
Event Reg( uint32_t result ) {
	return { Ev::Reg, result };
} // the one main task; OnRegister answers result
Event Main() {
	return { Ev::Main };
} // the main queue as it stands
Event Unregister() {
	return { Ev::Unregister };
}
Event Detach() {
	return { Ev::Detach };
}
// Events between this one and Free act on an object whose pre-registration has left the queue but
// not finished, so Queued shows 0/0 there although a step is running.
Event HoldPre( uint32_t result ) {
	return { Ev::HoldPre, result };
} // one worker task on another thread, held inside OnPreRegister
// Takes no result, because HoldPre already handed the step its answer before the thread started.
Event Free() {
	return { Ev::Free };
} // the held step ends
Event Ready() {
	return { Ev::Ready };
} // the readiness check, into the trail
Event State( uint32_t state ) {
	return { Ev::State, state };
} // the state word here
Event Queued() {
	return { Ev::Queued };
} // "queued <worker>/<main>" into the trail

// clang-format off
struct Sequence {
	const char *name;
	// Applied in order by one thread; the index printed with a failure counts from 0.
	std::vector<Event> events;
	uint32_t state;                   // at the end
	std::vector<std::string> trail;   // each step that ran, by queue, and each check's answer
};
// clang-format on

class RenderingObjects : public QueueFixture {};

// Each row replays its events on a fresh object, collecting the steps that ran and the answers of
// the checks in one trail. Comparing the whole trail at the end catches a step too many, a missing
// one and a wrong order alike.
TEST_F( RenderingObjects, EventSequencesDriveTheStateWordAndTheQueuedSteps ) {
	const std::string wPre = "worker PreRegister", mReg = "main Register", mUnreg = "main Unregister";
	// For example, the second row requests, then answers 2 to pre-registration: the word becomes
	// 0x6 and the step moves to the main queue, 0/1. Answering 3 there gives 0xA, and only then
	// does the check say ready. Answers 0, 1 and 2 to registration instead stop, go back to
	// pre-registration, or repeat on the main queue.
	const std::vector<Sequence> table = {
		{ "a request queues one pre-registration", { Request(), Queued() }, Obj::PreRegisterPending, { "queued 1/0" } },
		{ "pre-registration 2, registration 3: ready", { Request(), Pre( 2 ), State( 0x6 ), Queued(), Reg( 3 ), Ready() }, 0xA,
			{ wPre, "queued 0/1", mReg, "ready" } },
		{ "pre-registration 0: idle and never ready; nothing is queued until a new request",
			{ Request(), Pre( 0 ), Ready(), Ready(), Queued(), State( 0 ), Request(), Pre( 2 ), Reg( 3 ), Ready() }, 0xA,
			{ wPre, "not ready", "not ready", "queued 0/0", wPre, mReg, "ready" } },
		{ "pre-registration 1 repeats until 0", { Request(), Pre( 1 ), Queued(), Pre( 1 ), Pre( 0 ), Queued() }, 0,
			{ wPre, "queued 1/0", wPre, wPre, "queued 0/0" } },
		{ "pre-registration 1 repeats until 2", { Request(), Pre( 1 ), Pre( 2 ), Reg( 3 ) }, 0xA, { wPre, wPre, mReg } },
		{ "registration 2 registers again on the main queue", { Request(), Pre( 2 ), Reg( 2 ), State( 0x6 ), Queued(), Reg( 3 ) }, 0xA,
			{ wPre, mReg, "queued 0/1", mReg } },
		{ "registration 0: pre-registered only, never ready", { Request(), Pre( 2 ), Reg( 0 ), Ready(), Queued() }, 0x2,
			{ wPre, mReg, "not ready", "queued 0/0" } },
		{ "registration 1 starts again from pre-registration", { Request(), Pre( 2 ), Reg( 1 ), State( 0x1 ), Pre( 2 ), Reg( 3 ) }, 0xA,
			{ wPre, mReg, wPre, mReg } },
		{ "requests during pre-registration restart it exactly once",
			{ Request(), HoldPre( 2 ), Request(), Request(), State( 0x41 ), Queued(), Free(), State( 0x1 ), Queued(), Pre( 2 ), Reg( 3 ),
				Ready() },
			0xA, { "queued 0/0", wPre, "queued 1/0", wPre, mReg, "ready" } },
		{ "an unregister request while registration is queued: one OnUnregister, and a second request adds none",
			{ Request(), Pre( 2 ), Request(), State( 0x46 ), Unregister(), State( 0x86 ), Reg( 3 ), State( 0x2A ), Queued(), Unregister(),
				State( 0xAA ), Main(), Queued() },
			0, { wPre, mReg, "queued 0/1", mUnreg, "queued 0/0" } },
		{ "an unregister request while pre-registration is queued wins over its result",
			{ Request(), Unregister(), Pre( 2 ), State( 0x22 ), Main() }, 0, { wPre, mUnreg } },
		{ "unregistering a ready object", { Request(), Pre( 2 ), Reg( 3 ), Unregister(), State( 0x2A ), Main(), Ready() }, 0,
			{ wPre, mReg, mUnreg, "not ready" } },
		{ "detached: requests and finishing steps queue nothing",
			{ Request(), Pre( 2 ), Detach(), Reg( 3 ), Request(), Unregister(), Ready(), Queued() }, 0x10A,
			{ wPre, mReg, "not ready", "queued 0/0" } },
		{ "detached while pre-registration is queued: its result 1 restarts nothing",
			{ Request(), Detach(), Pre( 1 ), Request(), Queued() }, 0x100, { wPre, "queued 0/0" } },
	};

	// One context serves all rows; what must not carry over, the resource, the object and the
	// queued tasks, is renewed or cleared for each row.
	const VStrongRef<RecordingContext> view = MakeContext( false );
	const VRenderer::ContextRef context( view );
	for ( const Sequence &row : table ) {
		SCOPED_TRACE( row.name );
		const VStrongRef<TestResource> resource = NewResource();
		// The factory is called directly rather than through CreateRenderingObjFor, which asks for
		// registration itself, so that the row's own events decide when the first request comes.
		const VStrongRef<VRenderingObj> object = view->CreateRenderingObj( RenderingKind_Texture, resource.Get() );
		ASSERT_TRUE( object.IsValid() );
		// The cast is unchecked and relies on a RecordingContext making RecordingObj objects; the
		// scripted answers and the gate are set through it.
		RecordingObj &recording = static_cast<RecordingObj &>( *object );
		// Drops the note of the object's creation, which would otherwise appear in the trail as
		// the first step.
		steps.Take();
		std::vector<std::string> trail;
		// Adds the steps noted since the last call under the queue that was just run, so it has to
		// follow each run before another queue gets its turn.
		const auto ran = [&]( const char *queue ) {
			for ( const std::string &name : StepNames() ) {
				trail.push_back( std::string( queue ) + " " + name );
			}
		};
		std::thread held;
		// Lives outside the event loop because the held thread waits on it from HoldPre until
		// Free, across several events.
		std::unique_ptr<StepGate> gate;
		for ( size_t i = 0; i < row.events.size(); ++i ) {
			const Event &event = row.events[i];
			switch ( event.kind ) {
			case Ev::Request:
				object->RequestRegister( context, resource );
				break;
			case Ev::Unregister:
				object->RequestUnregister( context );
				break;
			case Ev::Detach:
				object->MarkDetached();
				break;
			case Ev::Ready:
				// The check changes nothing: after pre-registration answered 0, two checks in a
				// row still leave 0/0 queued.
				trail.push_back( object->IsReady( context, resource ) ? "ready" : "not ready" );
				break;
			case Ev::State:
				EXPECT_EQ( object->GetState(), event.value ) << "after event " << i;
				break;
			case Ev::Queued:
				trail.push_back(
					"queued " + std::to_string( world->GetWorkerTaskCount() ) + "/" + std::to_string( world->GetMainTaskCount() ) );
				break;
			case Ev::Pre:
				// Stops the test unless exactly one task waits, so the scripted answer cannot go
				// to a different step or stay unused.
				ASSERT_EQ( world->GetWorkerTaskCount(), 1u ) << "event " << i;
				recording.preResults = { static_cast<int>( event.value ) };
				world->RunWorkerTask();
				ran( "worker" );
				break;
			case Ev::Reg:
				ASSERT_EQ( world->GetMainTaskCount(), 1u ) << "event " << i;
				recording.registerResults = { static_cast<int>( event.value ) };
				// An answer of 2 queues registration again during this run, yet the row expects
				// 0/1 afterwards and one more Reg to finish it. The run therefore must not pick up
				// tasks added while it works.
				world->RunMainTasks();
				ran( "main" );
				break;
			case Ev::Main:
				// No count is demanded and no answer scripted here, as the rows use this event for
				// the unregister step, which has no result to choose.
				world->RunMainTasks();
				ran( "main" );
				break;
			case Ev::HoldPre:
				ASSERT_EQ( world->GetWorkerTaskCount(), 1u ) << "event " << i;
				recording.preResults = { static_cast<int>( event.value ) };
				gate = std::make_unique<StepGate>();
				recording.gate = gate->Hook();
				held = std::thread( [this] { world->RunWorkerTask(); } );
				// Waits until the step is really inside OnPreRegister; without this the following
				// requests could arrive before it started and the restart would not be exercised.
				ASSERT_TRUE( gate->WaitEntered() );
				break;
			case Ev::Free:
				gate->Open();
				// Joining first makes sure the step has finished its state change and queued any
				// follow-up before the trail and the word are read.
				held.join();
				// The restarted pre-registration runs on this thread in the next Pre event and
				// would enter the old gate if the hook stayed.
				recording.gate = nullptr;
				ran( "worker" );
				break;
			}
		}
		EXPECT_EQ( object->GetState(), row.state );
		EXPECT_EQ( trail, row.trail );
		// A row ending between HoldPre and Free would leave a running thread, and destroying a
		// joinable std::thread terminates the program.
		if ( held.joinable() ) {
			gate->Open();
			held.join();
		}
		// The first row ends with a pre-registration still queued; left there, it would make the
		// next row count two worker tasks instead of one.
		world->ClearQueues();
	}
	renderer->ReleaseRenderingContext( context );
}

// A main context keeps its object in the record's main slot whatever the map holds; a context
// forgetting an entry it does not have changes nothing.
TEST_F( RenderingObjects, AMainContextUsesTheMainSlotBesideOtherContextsEntries ) {
	const VStrongRef<RecordingContext> first = MakeContext( false ), second = MakeContext( false ), main = MakeContext( true );
	const VStrongRef<TestResource> resource = NewResource( RenderingKind_Mesh );
	// Held separately so that the record can still be examined after all contexts are released.
	const VStrongRef<VLinkRecord> record = resource->GetLinkRecord();
	const VStrongRef<VRenderingObj> ofFirst = first->CreateRenderingObjFor( resource );
	const VStrongRef<VRenderingObj> ofSecond = second->CreateRenderingObjFor( resource );
	const VStrongRef<VRenderingObj> ofMain = main->CreateRenderingObjFor( resource );
	ASSERT_TRUE( ofFirst.IsValid() && ofSecond.IsValid() && ofMain.IsValid() );
	EXPECT_NE( ofFirst, ofSecond );
	EXPECT_EQ( record->GetMainRenderingObj(), ofMain );
	// This lookup searches only the map of other contexts, so the main context gets nothing from
	// it although its object exists. FindRenderingObjOf is the one that chooses the slot by the
	// kind of context.
	EXPECT_FALSE( resource->FindRenderingObj( main.Get() ).IsValid() );
	EXPECT_EQ( resource->FindRenderingObj( first.Get() ), ofFirst );
	EXPECT_EQ( resource->FindRenderingObj( second.Get() ), ofSecond );
	EXPECT_EQ( resource->FindRenderingObjOf( VRenderer::ContextRef( main ) ), ofMain );
	EXPECT_FALSE( resource->FindRenderingObjOf( VRenderer::ContextRef() ).IsValid() );
	// Clears the three creations above so that the count of 0 below speaks of the repeated call
	// alone.
	steps.Take();
	EXPECT_EQ( main->CreateRenderingObjFor( resource ), ofMain ) << "found, not made again";
	EXPECT_EQ( steps.Count( "Create" ), 0u );

	const VStrongRef<RecordingContext> third = MakeContext( false );
	// Neither has an entry in the map: the main context's object is in its own slot, and the third
	// never made one. Storing an empty reference for the main context must not reach over and
	// clear that slot.
	for ( RecordingContext *without : { main.Get(), third.Get() } ) {
		resource->SetRenderingObjFor( VStrongRef<VRenderingObj>(), without );
		EXPECT_EQ( record->GetMainRenderingObj(), ofMain );
		EXPECT_EQ( resource->FindRenderingObj( first.Get() ), ofFirst );
		EXPECT_EQ( resource->FindRenderingObj( second.Get() ), ofSecond );
		EXPECT_FALSE( resource->FindRenderingObj( without ).IsValid() );
	}
	for ( const auto &context : { first, second, main, third } ) {
		renderer->ReleaseRenderingContext( VRenderer::ContextRef( context ) );
	}
	// Releasing the contexts has to take out both map entries and the object in the main slot.
	EXPECT_TRUE( record->IsEmpty() );
}

// When an object for the context was stored while the factory made one, the stored object is
// the context's: it is asked for registration and the new one is dropped unregistered.
TEST_F( RenderingObjects, AnObjectStoredMeanwhileIsUsedAndTheNewOneDropped ) {
	for ( const bool isMain : { false, true } ) {
		SCOPED_TRACE( isMain ? "main context" : "other context" );
		const VStrongRef<RecordingContext> view = MakeContext( isMain );
		const VStrongRef<TestResource> resource = NewResource();
		const VStrongRef<VRenderingObj> first( new RecordingObj( &steps, "elsewhere", 1 ) );
		// The hook runs while the factory is making its object, after the lookup found nothing and
		// before the result is stored. That reproduces on one thread the moment when another
		// caller gets in first.
		view->prepare = [&]( RecordingObj & ) { resource->GetLinkRecord()->SetObjFor( first, isMain, view.Get() ); };
		steps.Take();
		const VStrongRef<VRenderingObj> got = view->CreateRenderingObjFor( resource );
		// The hook captures this round's locals by reference and must not outlive them.
		view->prepare = nullptr;
		EXPECT_EQ( got, first );
		EXPECT_EQ( resource->FindRenderingObjOf( VRenderer::ContextRef( view ) ), first );
		// The stored object was never asked before, so the pending state shows that the call
		// requested registration for an object it did not make.
		EXPECT_EQ( first->GetState(), uint32_t( Obj::PreRegisterPending ) );
		EXPECT_EQ( world->GetWorkerTaskCount(), 1u );
		EXPECT_EQ( view->CountRecords( RenderingKind_Texture ), 1u );
		// No Unregister stands between the two notes: the spare object was never registered, so it
		// has nothing to give back.
		EXPECT_EQ( steps.Take(), ( std::vector<std::string>{ "Create " + view->name + " kind 1", "Destroyed " + view->name + "#1" } ) );
		renderer->ReleaseRenderingContext( VRenderer::ContextRef( view ) );
		world->ClearQueues();
	}
}

// Loaders preparing one resource for one context at once: one object survives, every caller
// gets it, and one pre-registration is queued for it.
TEST_F( RenderingObjects, ConcurrentCreationLeavesOneObject ) {
	constexpr int kThreads = 8;
	for ( const bool isMain : { false, true } ) {
		SCOPED_TRACE( isMain ? "main context" : "other context" );
		// Releasing the context in the previous round can note further steps, and those would
		// distort the count of destroyed objects in this one.
		steps.Take();
		const VStrongRef<RecordingContext> view = MakeContext( isMain );
		const VStrongRef<TestResource> resource = NewResource();
		// Holds back all eight threads until the last has started, so their calls overlap instead
		// of running one after another.
		std::latch start( kThreads );
		// Sized beforehand, so that each thread writes its own element and the vector never grows
		// while they run.
		std::vector<VStrongRef<VRenderingObj>> got( kThreads );
		std::vector<std::thread> threads;
		for ( int i = 0; i < kThreads; ++i ) {
			threads.emplace_back( [&, i] {
				start.arrive_and_wait();
				got[i] = view->CreateRenderingObjFor( resource );
			} );
		}
		for ( std::thread &thread : threads ) {
			thread.join();
		}
		const VStrongRef<VRenderingObj> kept = resource->FindRenderingObjOf( VRenderer::ContextRef( view ) );
		ASSERT_TRUE( kept.IsValid() );
		for ( const auto &object : got ) {
			EXPECT_EQ( object, kept );
		}
		// How many threads get as far as the factory varies from run to run, so the count is tied
		// to what was made: if three objects were made, two must be gone.
		EXPECT_EQ( steps.Count( "Destroyed" ), static_cast<size_t>( view->made.load() - 1 ) );
		// Every caller may request registration of the surviving object, but a request on one
		// already pending adds no second task.
		EXPECT_EQ( world->GetWorkerTaskCount(), 1u );
		EXPECT_EQ( view->CountRecords( RenderingKind_Texture ), 1u );
		steps.Take();
		renderer->ReleaseRenderingContext( VRenderer::ContextRef( view ) );
		world->ClearQueues();
	}
}

// Loaders preparing and dropping shaders' objects in every context (under the renderer's read
// lock, several at once) while the main thread acquires them and runs the steps, the workers
// pre-registering: when all is quiet, each context holds one ready object per shader, the one in
// the slot it uses, and each shader's record once.
TEST_F( RenderingObjects, LoadersPrepareAndDropWhileTheMainThreadAcquires ) {
	// Real worker threads take the pre-registrations here, unlike in the tests above, which run
	// each worker task by hand.
	world->CreateTaskProcessors();
	const VStrongRef<RecordingContext> main = MakeContext( true ), view = MakeContext( false );
	constexpr int kShaders = 16, kLoaders = 3, kRounds = 300;
	std::vector<VStrongRef<TestResource>> shaders;
	for ( int i = 0; i < kShaders; ++i ) {
		shaders.push_back( NewResource( RenderingKind_Shader ) );
	}
	std::atomic<int> running{ kLoaders };
	std::vector<std::thread> loaders;
	for ( int l = 0; l < kLoaders; ++l ) {
		loaders.emplace_back( [&, l] {
			for ( int i = 0; i < kRounds; ++i ) {
				// The step of 7 shares no factor with 16, so a loader passes all 16 shaders in 16
				// rounds; loader 1 visits 1, 8, 15, 6 and so on.
				const VStrongRef<TestResource> &shader = shaders[( i * 7 + l ) % kShaders];
				// One round in four takes this branch, shifted by the loader's number: loader 0 in
				// rounds 0, 4, 8 and loader 1 in 1, 5, 9.
				if ( i % 4 == l % 4 ) {
					renderer->UpdateRenderingObjs( shader );
				} else {
					renderer->PrepareRenderingObjs( shader );
				}
			}
			running.fetch_sub( 1 );
		} );
	}
	// Registration steps run only when this thread empties the main queue, so it keeps doing that
	// between acquisitions until the last loader has counted itself out.
	while ( running.load() > 0 ) {
		for ( const auto &shader : shaders ) {
			main->GetRenderingObjFor( shader );
			view->GetRenderingObjFor( shader );
		}
		world->RunMainTasks();
	}
	for ( std::thread &loader : loaders ) {
		loader.join();
	}
	// Pre-registrations may still be under way when the loaders end, and each can queue a main
	// step, so every attempt runs the main queue before looking.
	const bool settled = VGE::Test::WaitUntil( [&] {
		world->RunMainTasks();
		bool all = true;
		for ( const auto &shader : shaders ) {
			// The single & is deliberate in effect: both contexts are asked for every shader in
			// each pass, and asking is what starts a missing object. With && the pass would stop
			// asking after the first one not ready.
			all = main->GetRenderingObjFor( shader ).IsValid() & view->GetRenderingObjFor( shader ).IsValid() & all;
		}
		return all;
	} );
	ASSERT_TRUE( settled );
	// Objects were dropped and made again many times, so a count above 16 would mean that a
	// dropped one left its record behind.
	EXPECT_EQ( main->CountRecords( RenderingKind_Shader ), uint64_t( kShaders ) );
	EXPECT_EQ( view->CountRecords( RenderingKind_Shader ), uint64_t( kShaders ) );
	for ( const auto &shader : shaders ) {
		EXPECT_EQ( main->GetRenderingObjFor( shader ), shader->GetMainRenderingObj() );
		EXPECT_EQ( view->GetRenderingObjFor( shader ), shader->FindRenderingObj( view.Get() ) );
		EXPECT_FALSE( shader->FindRenderingObj( main.Get() ).IsValid() );
	}
	renderer->ReleaseRenderingContext( VRenderer::ContextRef( main ) );
	renderer->ReleaseRenderingContext( VRenderer::ContextRef( view ) );
	// The workers stop before the queues are emptied, since a pre-registration still running could
	// queue another main step.
	world->StopTaskProcessors();
	world->ClearQueues();
}

} // namespace
} // namespace VGE::RenderTest
