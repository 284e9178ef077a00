// The renderer's side of the rendering layer: releasing a context (its GPU objects detached and
// unregistered, queued steps served, a world that went away), and the operations on one
// resource in every context (drop, prepare, refresh, verify a shader).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/resource/vshaderobj.h"
#include "engine_render/render_test_util.h"

namespace VGE::RenderTest {
namespace {

// Counts the context messages a world passes on; a message whose context is gone counts 100.
class ContextNotes : public VMsgHandler {
public:
	void OnMsg0( Source source ) override { made += source.Lock().IsValid() ? 1 : 100; }
	void OnMsg2( Source source ) override { released += source.Lock().IsValid() ? 1 : 100; }
	std::atomic<int> made{ 0 }, released{ 0 };
};

class Renderers : public QueueFixture {
protected:
	// Runs both queues on this thread until the objects are idle; a bounded wait.
	bool Settle( std::initializer_list<VRenderingObj *> objects ) {
		return VGE::Test::WaitUntil( [&] {
			world->RunMainTasks();
			world->RunWorkerTask();
			for ( VRenderingObj *object : objects ) {
				if ( object->HasPendingStep() ) {
					return false;
				}
			}
			return world->GetMainTaskCount() == 0 && world->GetWorkerTaskCount() == 0;
		} );
	}
	static size_t CountOf( const std::vector<std::string> &trail, const std::string &step ) {
		return static_cast<size_t>( std::count( trail.begin(), trail.end(), step ) );
	}
};

// Idle objects are unregistered at once, one call each: the release never waits, so it does not
// even run the main queue. Messages 0 and 2 reach the world's handlers.
TEST_F( Renderers, ReleasingIdleObjectsUnregistersEachOnceWithoutWaiting ) {
	const VStrongRef<ContextNotes> notes( new ContextNotes );
	world->AddMsgHandler( VWeakRef<VMsgHandler>( notes ) );
	for ( const bool isMain : { true, false } ) {
		SCOPED_TRACE( isMain ? "main context" : "other context" );
		const VStrongRef<RecordingContext> view = MakeContext( isMain );
		const VStrongRef<TestResource> mesh = NewResource( RenderingKind_Mesh ), texture = NewResource( RenderingKind_Texture ),
									   layout = NewResource( RenderingKind_Layout );
		const VStrongRef<VRenderingObj> objects[] = { view->CreateRenderingObjFor( mesh ), view->CreateRenderingObjFor( texture ),
			view->CreateRenderingObjFor( layout ) };
		ASSERT_TRUE( Settle( { objects[0].Get(), objects[1].Get(), objects[2].Get() } ) );
		EXPECT_EQ( renderer->GetContextCount(), 1u );
		bool markerRan = false;
		world->AddMainTask( VTask( [&markerRan] { markerRan = true; } ) );
		steps.Take();
		renderer->ReleaseRenderingContext( VRenderer::ContextRef( view ) );
		const std::string tag = view->name;
		EXPECT_EQ( steps.Take(), ( std::vector<std::string>{ "Unregister " + tag + "#1 main", "Unregister " + tag + "#2 main",
									 "Unregister " + tag + "#3 main", "ReleaseObject " + tag } ) );
		EXPECT_FALSE( markerRan ) << "the release waited";
		EXPECT_EQ( renderer->GetContextCount(), 0u );
		for ( const auto &object : objects ) {
			EXPECT_EQ( object->GetState(), uint32_t( VRenderingObj::Detached ) );
		}
		EXPECT_TRUE( mesh->GetLinkRecord()->IsEmpty() && texture->GetLinkRecord()->IsEmpty() && layout->GetLinkRecord()->IsEmpty() );
		world->ClearQueues();
	}
	EXPECT_EQ( notes->made.load(), 2 );
	EXPECT_EQ( notes->released.load(), 2 );
	steps.Take();
	renderer->ReleaseRenderingContext( VRenderer::ContextRef() );
	EXPECT_TRUE( steps.Take().empty() );
	EXPECT_EQ( notes->released.load(), 2 );
}

// Steps waiting in the world's queues run inside the release (the registration on the main
// queue; a pre-registration on the worker queue, which this world runs on the releasing thread
// as it has no workers); each object is then unregistered once, and nothing follows.
TEST_F( Renderers, ReleasingServesQueuedStepsThenUnregistersOnce ) {
	const VStrongRef<RecordingContext> view = MakeContext( false );
	// one kind each, so the release meets them in this order
	const VStrongRef<TestResource> idle = NewResource( RenderingKind_Mesh ), registering = NewResource( RenderingKind_Texture ),
								   preparing = NewResource( RenderingKind_Layout );
	const VStrongRef<VRenderingObj> idleObj = view->CreateRenderingObjFor( idle );
	ASSERT_TRUE( Settle( { idleObj.Get() } ) );
	const VStrongRef<VRenderingObj> registeringObj = view->CreateRenderingObjFor( registering );
	world->RunWorkerTask();
	ASSERT_EQ( registeringObj->GetState(), uint32_t( VRenderingObj::PreRegistered | VRenderingObj::RegisterPending ) );
	const VStrongRef<VRenderingObj> preparingObj = view->CreateRenderingObjFor( preparing );
	steps.Take();
	renderer->ReleaseRenderingContext( VRenderer::ContextRef( view ) );
	const std::vector<std::string> trail = steps.Take();
	EXPECT_EQ( trail, ( std::vector<std::string>{ "Unregister ctx1#1 main", "Register ctx1#2", "PreRegister ctx1#3",
						  "Unregister ctx1#2 main", "Unregister ctx1#3 main", "ReleaseObject ctx1" } ) );
	EXPECT_EQ( world->GetMainTaskCount() + world->GetWorkerTaskCount(), 0u );
	EXPECT_EQ( registeringObj->GetState(), uint32_t( VRenderingObj::Detached ) );
	EXPECT_EQ( preparingObj->GetState(), uint32_t( VRenderingObj::Detached ) );
}

// A context whose world was destroyed with steps still queued is released all the same: a step
// that its queues lost is cancelled and its object unregistered at once, an unregistration that
// could never be queued too, and a step a thread is still in is waited for. No message goes out.
TEST_F( Renderers, ReleasingAfterTheWorldIsGoneCancelsLostStepsAndWaitsForARunningOne ) {
	const VStrongRef<ContextNotes> notes( new ContextNotes );
	VStrongRef<VWorld> other = NewWorld();
	other->AddMsgHandler( VWeakRef<VMsgHandler>( notes ) );
	const VStrongRef<RecordingContext> view = MakeContext( false, other );
	const VRenderer::ContextRef context( view );
	const VStrongRef<TestResource> registered = NewResource(), running = NewResource(), queued = NewResource();

	const VStrongRef<VRenderingObj> registeredObj = view->CreateRenderingObjFor( registered );
	other->RunWorkerTask();
	other->RunMainTasks();
	ASSERT_EQ( registeredObj->GetState(), 0xAu );
	StepGate gate;
	view->prepare = [&gate]( RecordingObj &object ) { object.gate = gate.Hook(); };
	const VStrongRef<VRenderingObj> runningObj = view->CreateRenderingObjFor( running );
	view->prepare = nullptr;
	VTask step = other->PopWorkerTask();
	std::thread worker( [&step] { step(); } );
	ASSERT_TRUE( gate.WaitEntered() );
	const VStrongRef<VRenderingObj> queuedObj = view->CreateRenderingObjFor( queued );
	ASSERT_EQ( other->GetWorkerTaskCount(), 1u );

	other.Release();
	registeredObj->RequestUnregister( context );
	EXPECT_EQ( registeredObj->GetState(), 0x2Au ) << "pending, with no queue to serve it";
	std::thread opener( [&] {
		VGE::Test::WaitUntil( [&] { return ( runningObj->GetState() & VRenderingObj::Detached ) != 0; } );
		gate.Open();
	} );
	steps.Take();
	renderer->ReleaseRenderingContext( context );
	opener.join();
	worker.join();

	const std::vector<std::string> trail = steps.Take();
	for ( const std::string &tag : { std::string( "ctx1#1" ), std::string( "ctx1#2" ), std::string( "ctx1#3" ) } ) {
		EXPECT_EQ( CountOf( trail, "Unregister " + tag + " main" ), 1u ) << tag;
	}
	const auto at = [&]( const std::string &step ) { return std::find( trail.begin(), trail.end(), step ) - trail.begin(); };
	EXPECT_LT( at( "PreRegister ctx1#2" ), at( "Unregister ctx1#2 main" ) ) << "the running step ends first";
	EXPECT_EQ( CountOf( trail, "PreRegister ctx1#3" ), 0u ) << "the lost step never runs";
	for ( const auto &object : { registeredObj, runningObj, queuedObj } ) {
		EXPECT_EQ( object->GetState(), uint32_t( VRenderingObj::Detached ) );
	}
	EXPECT_EQ( notes->made.load(), 1 );
	EXPECT_EQ( notes->released.load(), 0 );
}

// Dropping a resource's objects: a context that never drew it only loses the record; one that
// did unregisters its object, and its next request makes a new one that is handed out only
// once its steps ran.
TEST_F( Renderers, UpdateDropsTheObjectsAndTheNextRequestMakesNewOnes ) {
	const VStrongRef<RecordingContext> main = MakeContext( true ), view = MakeContext( false );
	const VStrongRef<TestResource> resource = NewResource();
	const VStrongRef<VLinkRecord> record = resource->GetLinkRecord();
	view->AddRecord( record );
	steps.Take();
	renderer->UpdateRenderingObjs( resource );
	EXPECT_FALSE( view->HasRecord( record ) );
	EXPECT_EQ( world->GetMainTaskCount() + world->GetWorkerTaskCount(), 0u );
	EXPECT_TRUE( steps.Take().empty() );
	EXPECT_TRUE( record->IsEmpty() );

	EXPECT_FALSE( main->GetRenderingObjFor( resource ).IsValid() );
	EXPECT_FALSE( view->GetRenderingObjFor( resource ).IsValid() );
	const VStrongRef<VRenderingObj> oldMain = record->GetMainRenderingObj(), oldView = resource->FindRenderingObj( view.Get() );
	ASSERT_TRUE( Settle( { oldMain.Get(), oldView.Get() } ) );
	EXPECT_EQ( main->GetRenderingObjFor( resource ), oldMain );
	steps.Take();
	renderer->UpdateRenderingObjs( resource );
	EXPECT_TRUE( record->IsEmpty() );
	EXPECT_FALSE( main->HasRecord( record ) || view->HasRecord( record ) );
	world->RunMainTasks();
	EXPECT_EQ( steps.Take(), ( std::vector<std::string>{ "Unregister ctx1#1 main", "Unregister ctx2#1 main" } ) );

	EXPECT_FALSE( main->GetRenderingObjFor( resource ).IsValid() );
	const VStrongRef<VRenderingObj> newMain = record->GetMainRenderingObj();
	ASSERT_TRUE( newMain.IsValid() );
	EXPECT_NE( newMain, oldMain );
	EXPECT_FALSE( main->GetRenderingObjFor( resource ).IsValid() ) << "not ready before its steps ran";
	world->RunWorkerTask();
	EXPECT_FALSE( main->GetRenderingObjFor( resource ).IsValid() ) << "not ready before registration";
	world->RunMainTasks();
	EXPECT_EQ( main->GetRenderingObjFor( resource ), newMain );
	EXPECT_TRUE( main->HasRecord( record ) );
	renderer->ReleaseRenderingContext( VRenderer::ContextRef( main ) );
	renderer->ReleaseRenderingContext( VRenderer::ContextRef( view ) );
}

// Preparing makes and requests the object in every context; a refresh reaches only registered,
// idle objects, once each.
TEST_F( Renderers, PrepareAndRefreshReachEveryContext ) {
	const VStrongRef<RecordingContext> main = MakeContext( true ), view = MakeContext( false );
	const VStrongRef<TestResource> shader = NewResource( RenderingKind_Shader );
	renderer->RefreshRenderingObjs( shader );
	EXPECT_EQ( world->GetMainTaskCount(), 0u );
	renderer->PrepareRenderingObjs( shader );
	const VStrongRef<VRenderingObj> ofMain = shader->GetMainRenderingObj(), ofView = shader->FindRenderingObj( view.Get() );
	ASSERT_TRUE( ofMain.IsValid() && ofView.IsValid() );
	EXPECT_EQ( world->GetWorkerTaskCount(), 2u );
	EXPECT_TRUE( main->HasRecord( shader->GetLinkRecord() ) && view->HasRecord( shader->GetLinkRecord() ) );
	renderer->RefreshRenderingObjs( shader );
	EXPECT_EQ( world->GetMainTaskCount(), 0u ) << "pending objects are not refreshed";
	ASSERT_TRUE( Settle( { ofMain.Get(), ofView.Get() } ) );
	steps.Take();
	renderer->RefreshRenderingObjs( shader );
	world->RunMainTasks();
	EXPECT_EQ( steps.Take(), ( std::vector<std::string>{ "Update ctx1#1", "Update ctx2#1" } ) );
	renderer->ReleaseRenderingContext( VRenderer::ContextRef( main ) );
	renderer->ReleaseRenderingContext( VRenderer::ContextRef( view ) );
}

// A shader is verified by one compile in the first context, through an object made for it alone.
TEST_F( Renderers, VerifyShaderCompilesOnceInTheFirstContext ) {
	const VStrongRef<VShaderObj> shader(
		new VShaderObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	VString text( "untouched" );
	EXPECT_FALSE( renderer->VerifyShader( shader, text ) );
	EXPECT_EQ( WorldTest::Utf8( text ), "No context created to verify shader!" );

	const VStrongRef<RecordingContext> first = MakeContext( false ), second = MakeContext( false );
	first->refusedKinds |= 1u << RenderingKind_Shader;
	text = VString( "untouched" );
	steps.Take();
	EXPECT_FALSE( renderer->VerifyShader( shader, text ) );
	EXPECT_EQ( steps.Take(), std::vector<std::string>{ "Create ctx1 kind 2" } );

	first->refusedKinds = 0;
	for ( const bool compiles : { false, true } ) {
		first->prepare = [compiles]( RecordingObj &object ) {
			object.compileResult = compiles;
			object.compileText = compiles ? "" : "line 3: unknown identifier";
		};
		EXPECT_EQ( renderer->VerifyShader( shader, text ), compiles );
		EXPECT_EQ( WorldTest::Utf8( text ), compiles ? "" : "line 3: unknown identifier" );
	}
	const std::vector<std::string> trail = steps.Take();
	EXPECT_EQ( trail, ( std::vector<std::string>{ "Create ctx1 kind 2", "CompileShader ctx1#1", "Destroyed ctx1#1", "Create ctx1 kind 2",
						  "CompileShader ctx1#2", "Destroyed ctx1#2" } ) );
	EXPECT_TRUE( shader->GetLinkRecord()->IsEmpty() ) << "neither stored nor registered";
	EXPECT_FALSE( first->HasRecord( shader->GetLinkRecord() ) );
	EXPECT_EQ( world->GetWorkerTaskCount(), 0u );
	renderer->ReleaseRenderingContext( VRenderer::ContextRef( first ) );
	renderer->ReleaseRenderingContext( VRenderer::ContextRef( second ) );
}

} // namespace
} // namespace VGE::RenderTest
