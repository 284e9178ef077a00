// GPU-object acquisition as a draw sees it: nothing until both steps ran, one object shared by
// main contexts and one each for the others, resources the factory makes nothing for, objects
// whose step failed, and empty references.
#include <gtest/gtest.h>

#include "engine_render/render_test_util.h"

namespace VGE::RenderTest {
namespace {

class Acquisition : public QueueFixture {};

// The first request makes the object and returns empty; so does every request until the worker
// and then the main queue ran its steps; from then on the object comes back.
TEST_F( Acquisition, AnObjectIsHandedOutOnceBothStepsRan ) {
	const VStrongRef<RecordingContext> view = MakeContext( false );
	const VStrongRef<TestResource> resource = NewResource( RenderingKind_Mesh );
	EXPECT_FALSE( view->GetRenderingObjFor( resource ).IsValid() );
	const VStrongRef<VRenderingObj> made = resource->FindRenderingObjOf( VRenderer::ContextRef( view ) );
	ASSERT_TRUE( made.IsValid() );
	EXPECT_EQ( world->GetWorkerTaskCount(), 1u );
	EXPECT_FALSE( view->GetRenderingObjFor( resource ).IsValid() );
	EXPECT_EQ( world->GetWorkerTaskCount(), 1u ) << "a pending request queues nothing more";
	ASSERT_TRUE( world->RunWorkerTask() );
	EXPECT_FALSE( view->GetRenderingObjFor( resource ).IsValid() ) << "registration still queued";
	EXPECT_EQ( world->GetMainTaskCount(), 1u );
	world->RunMainTasks();
	EXPECT_EQ( view->GetRenderingObjFor( resource ), made );
	EXPECT_EQ( view->GetRenderingObjFor( resource ), made );
	EXPECT_EQ( steps.Count( "Create" ), 1u );
	EXPECT_EQ( world->GetWorkerTaskCount() + world->GetMainTaskCount(), 0u );
	renderer->ReleaseRenderingContext( VRenderer::ContextRef( view ) );
}

// Main contexts all use the record's main slot and so share one object; every other context has
// its own.
TEST_F( Acquisition, MainContextsShareTheirObjectAndOthersHaveTheirOwn ) {
	const VStrongRef<RecordingContext> mainA = MakeContext( true ), mainB = MakeContext( true );
	const VStrongRef<RecordingContext> viewA = MakeContext( false ), viewB = MakeContext( false );
	const VStrongRef<TestResource> resource = NewResource();
	for ( const auto &context : { mainA, mainB, viewA, viewB } ) {
		EXPECT_FALSE( context->GetRenderingObjFor( resource ).IsValid() );
	}
	while ( world->RunWorkerTask() ) {
	}
	world->RunMainTasks();
	const VStrongRef<VRenderingObj> shared = mainA->GetRenderingObjFor( resource );
	ASSERT_TRUE( shared.IsValid() );
	EXPECT_EQ( mainB->GetRenderingObjFor( resource ), shared );
	const VStrongRef<VRenderingObj> ofA = viewA->GetRenderingObjFor( resource ), ofB = viewB->GetRenderingObjFor( resource );
	ASSERT_TRUE( ofA.IsValid() && ofB.IsValid() );
	EXPECT_NE( ofA, ofB );
	EXPECT_NE( ofA, shared );
	EXPECT_EQ( steps.Count( "Create" ), 3u );
	for ( const auto &context : { mainA, mainB, viewA, viewB } ) {
		renderer->ReleaseRenderingContext( VRenderer::ContextRef( context ) );
	}
}

// A resource the factory makes nothing for (a shader of type code 0): every request asks the
// factory again, nothing is stored, and the record is in its set once.
TEST_F( Acquisition, AResourceWithoutAnObjectAsksTheFactoryEveryTime ) {
	for ( const bool isMain : { false, true } ) {
		SCOPED_TRACE( isMain ? "main context" : "other context" );
		const VStrongRef<RecordingContext> view = MakeContext( isMain );
		view->refusedKinds |= 1u << RenderingKind_Shader;
		const VStrongRef<TestResource> shader = NewResource( RenderingKind_Shader );
		steps.Take();
		for ( int request = 0; request < 3; ++request ) {
			EXPECT_FALSE( view->GetRenderingObjFor( shader ).IsValid() );
		}
		EXPECT_FALSE( view->CreateRenderingObjFor( shader ).IsValid() );
		EXPECT_EQ( steps.Count( "Create" ), 4u );
		EXPECT_TRUE( shader->GetLinkRecord()->IsEmpty() );
		EXPECT_TRUE( view->HasRecord( shader->GetLinkRecord() ) );
		EXPECT_EQ( view->CountRecords( RenderingKind_Shader ), 1u );
		EXPECT_EQ( world->GetWorkerTaskCount() + world->GetMainTaskCount(), 0u );
		renderer->ReleaseRenderingContext( VRenderer::ContextRef( view ) );
	}
}

// An object whose pre-registration or registration failed stays in its record, is never handed
// out and never queued again, however often it is asked for.
TEST_F( Acquisition, AFailedObjectIsNeverHandedOutNorQueuedAgain ) {
	for ( const bool inRegistration : { false, true } ) {
		SCOPED_TRACE( inRegistration ? "registration failed" : "pre-registration failed" );
		const VStrongRef<RecordingContext> view = MakeContext( false );
		view->prepare = [inRegistration]( RecordingObj &object ) {
			if ( inRegistration ) {
				object.registerResults = { VRenderingObj::StepFailed };
			} else {
				object.preResults = { VRenderingObj::StepFailed };
			}
		};
		const VStrongRef<TestResource> resource = NewResource();
		EXPECT_FALSE( view->GetRenderingObjFor( resource ).IsValid() );
		while ( world->RunWorkerTask() ) {
		}
		world->RunMainTasks();
		steps.Take();
		for ( int request = 0; request < 5; ++request ) {
			EXPECT_FALSE( view->GetRenderingObjFor( resource ).IsValid() );
		}
		EXPECT_EQ( world->GetWorkerTaskCount() + world->GetMainTaskCount(), 0u );
		EXPECT_TRUE( steps.Take().empty() ) << "no step and no new object";
		EXPECT_TRUE( resource->FindRenderingObjOf( VRenderer::ContextRef( view ) ).IsValid() );
		renderer->ReleaseRenderingContext( VRenderer::ContextRef( view ) );
		world->ClearQueues();
	}
}

// An empty resource reference gives empty results and makes, stores and queues nothing.
TEST_F( Acquisition, AnEmptyReferenceMakesNothing ) {
	const VStrongRef<RecordingContext> view = MakeContext( false );
	steps.Take();
	EXPECT_FALSE( view->GetRenderingObjFor( VStrongRef<TestResource>() ).IsValid() );
	EXPECT_FALSE( view->CreateRenderingObjFor( VStrongRef<TestResource>() ).IsValid() );
	EXPECT_TRUE( steps.Take().empty() );
	for ( uint32_t kind = 0; kind < RenderingKind_Count; ++kind ) {
		EXPECT_EQ( view->CountRecords( kind ), 0u );
	}
	EXPECT_EQ( world->GetWorkerTaskCount() + world->GetMainTaskCount(), 0u );
	renderer->ReleaseRenderingContext( VRenderer::ContextRef( view ) );
}

} // namespace
} // namespace VGE::RenderTest
