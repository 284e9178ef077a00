// The renderer-independent rendering layer driven through a recording back end: GPU objects of
// a mesh per context, their registration steps on the world's workers and main queue, the
// renderer's walks, and the release of a context.
#include <gtest/gtest.h>

#include <future>

#include "engine_geometry/geometry_test_util.h"

namespace VGE::GeometryTest {
namespace {

// A resource of any kind that nothing draws.
class TestResource : public VRenderingInterface<TestResource> {
public:
	TestResource( VWeakRef<VWorld> world, uint32_t kind ) : VWorld_Keeper( world ), VRenderingInterface<TestResource>( world, kind ) {}
};

class Rendering : public RenderFixture {
protected:
	VStrongRef<VMeshObj> NewMesh() { return VStrongRef<VMeshObj>( new VMeshObj( VWeakRef<VWorld>( world ) ) ); }
	// Waits without running the main queue (worker steps only); a bounded wait.
	static bool WaitFor( const std::function<bool()> &done ) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 10 );
		while ( !done() ) {
			if ( std::chrono::steady_clock::now() > deadline ) {
				return false;
			}
			std::this_thread::yield();
		}
		return true;
	}
	static std::vector<std::string> Matching( const std::vector<std::string> &steps, const std::string &prefix ) {
		std::vector<std::string> out;
		for ( const std::string &step : steps ) {
			if ( step.compare( 0, prefix.size(), prefix ) == 0 ) {
				out.push_back( step );
			}
		}
		return out;
	}
};

// Counts the context messages the world passes on.
class ContextNotes : public VMsgHandler {
public:
	void OnMsg0( Source source ) override { made += source.Lock().IsValid() ? 1 : 100; }
	void OnMsg2( Source source ) override { released += source.Lock().IsValid() ? 1 : 100; }
	int made = 0, released = 0;
};

// A new context is listed, initialised and announced to the world with message 0; a released
// one is announced with message 2. Without a world it is still listed and initialised.
TEST_F( Rendering, ContextsAreListedInitialisedAndAnnounced ) {
	const VStrongRef<ContextNotes> notes( new ContextNotes );
	world->AddMsgHandler( VWeakRef<VMsgHandler>( notes ) );
	const VStrongRef<RecordingContext> view = MakeContext( false );
	EXPECT_EQ( notes->made, 1 );
	EXPECT_EQ( renderer->GetContextCount(), 1u );
	EXPECT_EQ( renderer->GetName(), VString( "none" ) );
	renderer->ReleaseRenderingContext( view );
	EXPECT_EQ( notes->released, 1 );
	EXPECT_EQ( renderer->GetContextCount(), 0u );

	VStrongRef<VWorld> gone( new VWorld( VString( "/tmp/velmor-gone" ), {}, {} ) );
	const VWeakRef<VWorld> weak( gone );
	gone.Release();
	steps.Take();
	const VRenderer::ContextRef orphan = renderer->CreateRenderingContext( nullptr, weak );
	ASSERT_TRUE( orphan.IsValid() );
	EXPECT_EQ( renderer->GetContextCount(), 1u );
	EXPECT_EQ( steps.Take(), std::vector<std::string>{ "Initialize ctx2" } );
	renderer->ReleaseRenderingContext( orphan );
	EXPECT_EQ( renderer->GetContextCount(), 0u );
	EXPECT_EQ( notes->made + notes->released, 2 );
}

TEST_F( Rendering, ANeverDrawnResourceOnlyLeavesTheSets ) {
	const VStrongRef<RecordingContext> main = MakeContext( true ), view = MakeContext( false );
	const VStrongRef<TestResource> texture( new TestResource( VWeakRef<VWorld>( world ), RenderingKind_Texture ) );
	view->AddRecord( texture->GetLinkRecord() );
	steps.Take();
	texture->UpdateRenderingObjs();
	texture->UpdateRenderingObjs();
	EXPECT_FALSE( view->HasRecord( texture->GetLinkRecord() ) );
	EXPECT_EQ( world->GetMainTaskCount(), 0u );
	EXPECT_TRUE( steps.Take().empty() );
	// a kind the factory does not serve still enters the set
	const VStrongRef<TestResource> group( new TestResource( VWeakRef<VWorld>( world ), RenderingKind_ShaderGroup ) );
	EXPECT_FALSE( view->CreateRenderingObjFor( group ).IsValid() );
	EXPECT_TRUE( view->HasRecord( group->GetLinkRecord() ) );
	EXPECT_TRUE( group->GetLinkRecord()->IsEmpty() );
	renderer->ReleaseRenderingContext( main );
	renderer->ReleaseRenderingContext( view );
}

// A mesh drawn in a main and in another view keeps one object in the main slot and one under
// the view; destroying it unregisters both on the main thread and leaves both sets.
TEST_F( Rendering, ADestroyedMeshUnregistersItsObjectInEveryContext ) {
	const VStrongRef<RecordingContext> main = MakeContext( true ), view = MakeContext( false );
	VStrongRef<VMeshObj> mesh = NewMesh();
	BuildQuad( *mesh );
	const VStrongRef<VLinkRecord> record = mesh->GetLinkRecord();
	ASSERT_TRUE( record->GetMainRenderingObj().IsValid() );
	ASSERT_TRUE( mesh->FindRenderingObj( view.Get() ).IsValid() );
	EXPECT_FALSE( mesh->FindRenderingObj( main.Get() ).IsValid() );
	EXPECT_EQ( mesh->FindRenderingObjOf( VRenderer::ContextRef( main ) ), record->GetMainRenderingObj() );
	ASSERT_TRUE( Settle( { record->GetMainRenderingObj().Get(), mesh->FindRenderingObj( view.Get() ).Get() } ) );
	EXPECT_TRUE( main->HasRecord( record ) && view->HasRecord( record ) );
	// both objects read the mesh's final data, and are ready
	const std::vector<std::string> made = steps.Take();
	EXPECT_EQ( Matching( made, "PreRegister ctx1#1" ).back(), "PreRegister ctx1#1 v=4 t=2 sum=4" );
	EXPECT_EQ( Matching( made, "PreRegister ctx2#1" ).back(), "PreRegister ctx2#1 v=4 t=2 sum=4" );
	EXPECT_EQ( main->GetRenderingObjFor( mesh ), record->GetMainRenderingObj() );
	EXPECT_EQ( view->GetRenderingObjFor( mesh ), mesh->FindRenderingObj( view.Get() ) );

	mesh.Release();
	ASSERT_TRUE( RunUntil( [&] { return steps.Count( "Destroyed" ) == 2; } ) );
	const std::vector<std::string> gone = steps.Take();
	EXPECT_EQ( Matching( gone, "Unregister" ), ( std::vector<std::string>{ "Unregister ctx1#1 main", "Unregister ctx2#1 main" } ) );
	EXPECT_FALSE( main->HasRecord( record ) );
	EXPECT_FALSE( view->HasRecord( record ) );
	EXPECT_EQ( main->CountRecords( RenderingKind_Mesh ) + view->CountRecords( RenderingKind_Mesh ), 0u );
	renderer->ReleaseRenderingContext( main );
	renderer->ReleaseRenderingContext( view );
}

// After Expand every context drops its old object and makes a new one from the new data.
TEST_F( Rendering, ExpandReplacesTheObjectInEveryContext ) {
	const VStrongRef<RecordingContext> main = MakeContext( true ), view = MakeContext( false );
	const VStrongRef<VMeshObj> mesh = NewMesh();
	BuildQuad( *mesh );
	ASSERT_TRUE( Settle( { mesh->GetMainRenderingObj().Get(), mesh->FindRenderingObj( view.Get() ).Get() } ) );
	steps.Take();
	VProgressInterface progress;
	ASSERT_TRUE( mesh->Expand( progress ) );
	ASSERT_TRUE( Settle( { mesh->GetMainRenderingObj().Get(), mesh->FindRenderingObj( view.Get() ).Get() } ) );
	const std::vector<std::string> after = steps.Take();
	EXPECT_EQ( Matching( after, "Unregister" ), ( std::vector<std::string>{ "Unregister ctx1#1 main", "Unregister ctx2#1 main" } ) );
	EXPECT_EQ( Matching( after, "PreRegister ctx1#2" ).back(), "PreRegister ctx1#2 v=6 t=0 sum=6" );
	EXPECT_EQ( Matching( after, "PreRegister ctx2#2" ).back(), "PreRegister ctx2#2 v=6 t=0 sum=6" );
	EXPECT_TRUE( main->GetRenderingObjFor( mesh ).IsValid() );
	// the wrong shape changes nothing and requests nothing
	EXPECT_FALSE( mesh->Expand( progress ) );
	EXPECT_EQ( world->GetWorkerTaskCount() + world->GetMainTaskCount(), 0u );
	EXPECT_TRUE( steps.Take().empty() );
	renderer->ReleaseRenderingContext( main );
	renderer->ReleaseRenderingContext( view );
}

// A cancelled normal run still ends with the stream flags and a new registration in every
// context; a world without a renderer changes the mesh and requests nothing.
TEST_F( Rendering, ACancelledRunStillRefreshesAndNoRendererMeansNoRequests ) {
	const VStrongRef<RecordingContext> view = MakeContext( false );
	const VStrongRef<VMeshObj> mesh = NewMesh();
	BuildQuad( *mesh );
	const VStrongRef<VRenderingObj> object = mesh->FindRenderingObj( view.Get() );
	ASSERT_TRUE( Settle( { object.Get() } ) );
	steps.Take();
	VProgressInterface progress;
	progress.RequestCancel();
	mesh->ComputeNormals( progress, VStrongRef<VTaskMan>( world ) );
	ASSERT_TRUE( Settle( { object.Get() } ) );
	EXPECT_EQ( Matching( steps.Take(), "PreRegister" ), std::vector<std::string>{ "PreRegister ctx1#1 v=4 t=2 sum=4" } );

	const VStrongRef<VWorld> bare(
		new VWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>() ) );
	const VStrongRef<VMeshObj> loose( new VMeshObj( VWeakRef<VWorld>( bare ) ) );
	BuildQuad( *loose );
	EXPECT_TRUE( loose->Expand( progress ) );
	EXPECT_TRUE( loose->Weld( progress ) );
	EXPECT_EQ( bare->GetMainTaskCount() + bare->GetWorkerTaskCount(), 0u );
	EXPECT_TRUE( steps.Take().empty() );
	EXPECT_FALSE( loose->GetMainRenderingObj().IsValid() );
	renderer->ReleaseRenderingContext( view );
}

// A request that arrives while pre-registration runs is remembered and starts it once more.
TEST_F( Rendering, ARequestDuringPreRegistrationRestartsOnce ) {
	const VStrongRef<RecordingContext> view = MakeContext( false );
	std::promise<void> entered, release;
	std::shared_future<void> released( release.get_future() );
	std::atomic<int> calls{ 0 };
	view->prepare = [&]( RecordingObj &object ) {
		object.gate = [&] {
			if ( calls.fetch_add( 1 ) == 0 ) {
				entered.set_value();
				released.wait_for( std::chrono::seconds( 10 ) );
			}
		};
	};
	const VStrongRef<VMeshObj> mesh = NewMesh();
	mesh->SetVertices( 3, MakeArray<float>( { 0, 0, 0, 1, 0, 0, 0, 1, 0 } ) );
	ASSERT_EQ( entered.get_future().wait_for( std::chrono::seconds( 10 ) ), std::future_status::ready );
	const VStrongRef<VRenderingObj> object = mesh->FindRenderingObj( view.Get() );
	mesh->RefreshRenderingObjs();
	mesh->RefreshRenderingObjs();
	EXPECT_EQ( object->GetState(), uint32_t( VRenderingObj::PreRegisterPending | VRenderingObj::ReRegisterRequested ) );
	release.set_value();
	ASSERT_TRUE( Settle( { object.Get() } ) );
	EXPECT_EQ( steps.Count( "PreRegister ctx1#1" ), 2u );
	EXPECT_EQ( steps.Count( "Register ctx1#1" ), 1u );
	EXPECT_EQ( object->GetState(), uint32_t( VRenderingObj::PreRegistered | VRenderingObj::Registered ) );
	renderer->ReleaseRenderingContext( view );
}

// Step results and requests, one object at a time.
TEST_F( Rendering, StepResultsAndRequestsFollowTheStateWord ) {
	const VStrongRef<RecordingContext> view = MakeContext( false );
	const VRenderer::ContextRef context( view );
	const VStrongRef<TestResource> resource( new TestResource( VWeakRef<VWorld>( world ), RenderingKind_Texture ) );

	// "start again" repeats pre-registration until it is done
	view->prepare = []( RecordingObj &object ) { object.preResults = { 1, 1, 2 }; };
	VStrongRef<VRenderingObj> object = view->CreateRenderingObjFor( resource );
	ASSERT_TRUE( Settle( { object.Get() } ) );
	EXPECT_EQ( steps.Count( "PreRegister ctx1#1" ), 3u );
	EXPECT_EQ( steps.Count( "Register ctx1#1" ), 1u );
	EXPECT_TRUE( object->IsReady( context, resource ) );

	// an update reaches a registered, idle object once
	renderer->RefreshRenderingObjs( resource );
	ASSERT_TRUE( Settle( { object.Get() } ) );
	EXPECT_EQ( steps.Count( "Update ctx1#1" ), 1u );

	// unregistration asked for while registration is queued: one OnUnregister after it ran,
	// and a second request while the unregistration is queued adds nothing
	object->RequestRegister( context, resource );
	ASSERT_TRUE( WaitFor( [&] { return ( object->GetState() & VRenderingObj::RegisterPending ) != 0; } ) );
	object->RequestRegister( context, resource );
	EXPECT_NE( object->GetState() & VRenderingObj::ReRegisterRequested, 0u );
	object->RequestUnregister( context );
	EXPECT_EQ( object->GetState() & ( VRenderingObj::ReRegisterRequested | VRenderingObj::UnregisterRequested ),
		uint32_t( VRenderingObj::UnregisterRequested ) );
	world->RunMainTasks();
	EXPECT_NE( object->GetState() & VRenderingObj::UnregisterPending, 0u );
	object->RequestUnregister( context );
	ASSERT_TRUE( Settle( { object.Get() } ) );
	EXPECT_EQ( steps.Count( "Unregister ctx1#1" ), 1u );
	EXPECT_EQ( object->GetState(), 0u );
	EXPECT_FALSE( object->IsReady( context, resource ) );
	renderer->RefreshRenderingObjs( resource );
	EXPECT_EQ( world->GetMainTaskCount(), 0u );

	// a detached object ignores every request
	object->MarkDetached();
	object->RequestRegister( context, resource );
	object->RequestUpdate( context, resource );
	object->RequestUnregister( context );
	EXPECT_EQ( object->GetState(), uint32_t( VRenderingObj::Detached ) );
	EXPECT_EQ( world->GetMainTaskCount() + world->GetWorkerTaskCount(), 0u );

	// forgetting a context that has no entry changes nothing
	const VStrongRef<RecordingContext> other = MakeContext( false );
	resource->SetRenderingObjFor( VStrongRef<VRenderingObj>(), other.Get() );
	EXPECT_TRUE( resource->FindRenderingObj( view.Get() ).IsValid() );
	renderer->ReleaseRenderingContext( other );
	object.Release();
	renderer->ReleaseRenderingContext( view );
}

// Releasing a context runs its queued registration step inside the release, then unregisters
// the object once; nothing follows.
TEST_F( Rendering, ReleasingAContextFinishesItsQueuedSteps ) {
	// built before the context exists, so that one request alone is in flight: a change arriving
	// after the worker's step would leave a re-registration request beside the queued step
	const VStrongRef<VMeshObj> mesh = NewMesh();
	BuildQuad( *mesh );
	const VStrongRef<RecordingContext> main = MakeContext( true );
	mesh->RefreshRenderingObjs();
	const VStrongRef<VRenderingObj> object = mesh->GetMainRenderingObj();
	ASSERT_TRUE( WaitFor( [&] { return object->GetState() == ( VRenderingObj::PreRegistered | VRenderingObj::RegisterPending ); } ) );
	steps.Take();
	renderer->ReleaseRenderingContext( main );
	EXPECT_EQ( renderer->GetContextCount(), 0u );
	world->RunMainTasks();
	const std::vector<std::string> release = steps.Take();
	EXPECT_EQ( release, ( std::vector<std::string>{ "Register ctx1#1", "Unregister ctx1#1 main", "ReleaseObject ctx1" } ) );
	EXPECT_FALSE( mesh->GetMainRenderingObj().IsValid() );
	EXPECT_NE( object->GetState() & VRenderingObj::Detached, 0u );
	// a later change of the mesh reaches no released context
	mesh->RefreshRenderingObjs();
	EXPECT_FALSE( mesh->GetMainRenderingObj().IsValid() );
	renderer->ReleaseRenderingContext( VRenderer::ContextRef() );
}

// A context whose world went away with a step still queued is released all the same: the step
// can never run, so the object is unregistered at once instead of waited for.
TEST_F( Rendering, ReleasingAContextOfAGoneWorldDoesNotWaitForLostSteps ) {
	VStrongRef<VWorld> other(
		new VWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>() ) );
	renderer->nextIsMain = false;
	const VRenderer::ContextRef view = renderer->CreateRenderingContext( nullptr, VWeakRef<VWorld>( other ) );
	const VStrongRef<VMeshObj> mesh = NewMesh();
	BuildQuad( *mesh );
	const VStrongRef<VRenderingObj> object = mesh->FindRenderingObj( view.Get() );
	ASSERT_TRUE( object.IsValid() );
	EXPECT_NE( object->GetState() & VRenderingObj::PreRegisterPending, 0u );
	EXPECT_EQ( other->GetWorkerTaskCount(), 1u );
	other.Release();
	steps.Take();
	renderer->ReleaseRenderingContext( view );
	EXPECT_EQ( Matching( steps.Take(), "Unregister" ), std::vector<std::string>{ "Unregister ctx1#1 main" } );
	EXPECT_EQ( object->GetState() & VRenderingObj::PendingMask, 0u );
}

} // namespace
} // namespace VGE::GeometryTest
