// The GUI renderer interface's defaults: a world can run with a GUI object that does nothing.
// Every default answers empty, never calls a callback and leaves no reference count raised.
#include <gtest/gtest.h>

#include <utility>

#include "engine/render/vrenderergui.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vworldmap.h"
#include "engine_geometry/geometry_test_util.h"

namespace VGE::GeometryTest {
namespace {

// Calls the base GUI renderer and the base context's frame slot with live arguments and checks
// that nothing remains of the calls. Each test records the strong and weak counts of its targets,
// makes the calls, then compares the counts again. The snapshots must follow the creation of every
// handle that stays alive, since a handle made later would itself change the counts.
class GuiRenderer : public RenderFixture {};

// The counts of one target: {strong, weak}.
std::pair<int32_t, int32_t> Counts( const VRefCountBlock *block ) {
	// The two counts are read one after the other, so a pair is only meaningful while no other
	// thread takes or drops references to the target.
	return { block->GetStrong(), block->GetWeak() };
}

TEST_F( GuiRenderer, BaseAnswersEmptyAndReleasesEverything ) {
	// Built directly instead of through the renderer, so the renderer does not list it and it
	// needs no release call at the end.
	const VStrongRef<RecordingContext> context( new RecordingContext( &steps, "gui", false, VWeakRef<VWorld>( world ) ) );
	const VStrongRef<VRendererGui> gui( new VRendererGui( VWeakRef<VWorld>( world ) ) );
	const VStrongRef<VRendererGuiCtx> state( new VRendererGuiCtx( VWeakRef<VWorld>( world ) ) );
	EXPECT_EQ( gui->GetWorld(), world );
	EXPECT_EQ( state->GetWorld(), world );
	int calls = 0;
	const VRendererGui::Callback callback = [&calls] { ++calls; };
	// This weak reference raises the context's weak count, so it has to exist before the snapshots
	// below.
	const VWeakRef<VRenderingContext> weak( context );

	const auto contextCounts = Counts( context.GetCounts() );
	const auto stateCounts = Counts( state.GetCounts() );
	const auto callbackCounts = Counts( callback.GetCounts() );
	const auto worldCounts = Counts( world.GetCounts() );

	EXPECT_FALSE( gui->FindContext( weak ).IsValid() );
	EXPECT_FALSE( gui->CreateContext( weak ).IsValid() );
	gui->RunInContext( state, callback );
	gui->Render( state, 0.016 );
	// A negative frame time and, next, an empty state must be accepted just like an ordinary
	// frame.
	gui->Render( state, -1.0 );
	gui->Render( VStrongRef<VRendererGuiCtx>(), 0.0 );
	gui->PostGuiTask( callback );
	gui->PostContextTask( weak, callback );
	gui->RemoveContext( weak );
	gui->ClearContexts();
	gui->Shutdown();
	// The temporary Source is gone by the end of the statement, so any reference it held does not
	// disturb the later comparison.
	gui->OnMsg0( VMsgHandler::Source( context ) );
	gui->OnMouseDown( VMsgHandler::Source( context ), VMouseButton_Left, {}, {}, {} );
	EXPECT_FALSE( gui->OnUpdate( VMsgHandler::UpdateSource(), 0.5f ) );

	EXPECT_EQ( calls, 0 );
	EXPECT_EQ( Counts( context.GetCounts() ), contextCounts );
	EXPECT_EQ( Counts( state.GetCounts() ), stateCounts );
	EXPECT_EQ( Counts( callback.GetCounts() ), callbackCounts );
	EXPECT_EQ( Counts( world.GetCounts() ), worldCounts );
	// Zero calls alone would miss a callback that was queued for later; empty queues show that the
	// posted tasks were dropped.
	EXPECT_TRUE( world->GetMainTaskCount() == 0 && world->GetWorkerTaskCount() == 0 );
}

// The context base's frame slot takes the map and the camera and lets both go.
TEST_F( GuiRenderer, ContextFrameSlotReleasesItsArguments ) {
	const VStrongRef<RecordingContext> context( new RecordingContext( &steps, "frame", false, VWeakRef<VWorld>( world ) ) );
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/frame.map" ) ) );
	const VStrongRef<VCameraObj> camera( new VCameraObj( VWeakRef<VWorld>( world ) ) );
	const auto mapCounts = Counts( map.GetCounts() ), cameraCounts = Counts( camera.GetCounts() );
	// RecordingContext does not override RenderFrame, so this runs the base class's version.
	context->RenderFrame( map, camera );
	EXPECT_EQ( Counts( map.GetCounts() ), mapCounts );
	EXPECT_EQ( Counts( camera.GetCounts() ), cameraCounts );
}

} // namespace
} // namespace VGE::GeometryTest
