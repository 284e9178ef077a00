// The editor tool base and the map view window, with recording tools and a recording renderer.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include <wx/frame.h>
#include <wx/utils.h>

#include "app/app_test_rig.h"
#include "editor/views/vmapviewwnd.h"
#include "editor_view_fixture.h"

namespace VGE {
namespace {

using namespace EditorViewTest;

// A tool that records its calls and counts its messages.
class RecordingMod : public VEditorMod {
public:
	RecordingMod( VWeakRef<VWorld> world, VStrongRef<VWorldMap> map, std::string name, std::vector<std::string> *log )
		: VEditorMod( std::move( world ), std::move( map ) ), name( std::move( name ) ), log( log ) {}

	bool Start() override {
		Note( "start" );
		return StartInput();
	}
	void Stop() override {
		Note( "stop" );
		StopInput();
	}
	void SetActive( bool value ) override {
		Note( value ? "active" : "inactive" );
		VEditorMod::SetActive( value );
	}
	bool Update() override {
		Note( "update" );
		busyAtUpdate.push_back( wxIsBusy() );
		// work that takes as long as a big map's frame
		for ( const auto end = std::chrono::steady_clock::now() + workFor; std::chrono::steady_clock::now() < end; ) {
		}
		return VEditorMod::Update();
	}
	void OnMouseDown( Source source, int32_t, VMsgPoint, VMsgPoint, VMsgPoint ) override {
		if ( IsActive() && IsOwnMessage( source ) ) {
			++presses;
		}
	}
	void OnKeyUp( Source source, uint16_t ) override {
		if ( IsActive() && IsOwnMessage( source ) ) {
			++keys;
		}
	}
	bool OnUpdate( UpdateSource, float ) override {
		if ( IsActive() ) {
			++ticks;
		}
		return false;
	}

	void Note( const char *what ) {
		if ( log != nullptr ) {
			log->push_back( name + " " + what );
		}
	}

	std::string name;
	std::vector<std::string> *log;
	int presses = 0;
	int keys = 0;
	int ticks = 0;
	std::chrono::milliseconds workFor{ 0 };
	std::vector<bool> busyAtUpdate; // whether the busy cursor showed at each update
};

class EditorTools : public testing::Test {
protected:
	void SetUp() override { world = MakeWorld(); }

	VStrongRef<VWorld> world;
};

// Whose message is it: the tool's own context, dead or alive, and nothing else.
TEST_F( EditorTools, OwnMessageIsTheHeldContextOnly ) {
	const VStrongRef<VWorldMap> map = MakeMap( world, "/data/Maps/a.vmap" );
	VStrongRef<RecordingContext> own( new RecordingContext( VWeakRef<VWorld>( world ) ) );
	const VStrongRef<RecordingContext> other( new RecordingContext( VWeakRef<VWorld>( world ) ) );
	VEditorMod tool( VWeakRef<VWorld>( world ), map );

	// No context stored: nothing is own.
	EXPECT_FALSE( tool.IsOwnMessage( VMsgHandler::Source( own ) ) );
	EXPECT_FALSE( tool.IsOwnMessage( VMsgHandler::Source() ) );

	tool.AttachView( VStrongRef<VRenderingContext>( own ) );
	EXPECT_TRUE( tool.IsOwnMessage( VMsgHandler::Source( own ) ) );
	EXPECT_EQ( own->focusCalls, 1 );
	EXPECT_FALSE( tool.IsOwnMessage( VMsgHandler::Source( other ) ) );
	EXPECT_FALSE( tool.IsOwnMessage( VMsgHandler::Source() ) );
	EXPECT_EQ( other->focusCalls, 0 );
	EXPECT_EQ( own->focusCalls, 1 );

	// Another context's detach keeps the binding; the own one's drops it.
	tool.DetachView( VWeakRef<VRenderingContext>( other ) );
	EXPECT_TRUE( tool.IsOwnMessage( VMsgHandler::Source( own ) ) );
	EXPECT_EQ( own->focusCalls, 2 );

	// A destroyed context is still the tool's own; no focus can be given.
	const VMsgHandler::Source late( own );
	const VWeakRef<VRenderingContext> lateContext( own );
	own.Release();
	EXPECT_TRUE( late.IsExpired() );
	EXPECT_TRUE( tool.IsOwnMessage( late ) );

	tool.DetachView( lateContext );
	EXPECT_FALSE( tool.IsOwnMessage( late ) );
}

TEST_F( EditorTools, UpdateDrawsThroughTheMapsActiveCameraOnlyWithALiveContext ) {
	const VStrongRef<VWorldMap> map = MakeMap( world, "/data/Maps/a.vmap" );
	VEditorMod tool( VWeakRef<VWorld>( world ), map );
	EXPECT_TRUE( tool.Update() ); // never attached

	VStrongRef<RecordingContext> context( new RecordingContext( VWeakRef<VWorld>( world ) ) );
	tool.AttachView( VStrongRef<VRenderingContext>( context ) );
	EXPECT_TRUE( tool.Update() );
	ASSERT_EQ( context->frames.size(), 1u );
	EXPECT_EQ( context->frames[0].map, map.Get() );
	EXPECT_EQ( context->frames[0].camera, map->GetActiveCamera().Get() );
	EXPECT_NE( context->frames[0].camera, nullptr );

	// A map whose active camera cannot be found draws with an empty camera.
	const VStrongRef<VWorldMap> bare( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/b.vmap" ) ) );
	VEditorMod camerless( VWeakRef<VWorld>( world ), bare );
	camerless.AttachView( VStrongRef<VRenderingContext>( context ) );
	EXPECT_TRUE( camerless.Update() );
	ASSERT_EQ( context->frames.size(), 2u );
	EXPECT_EQ( context->frames[1].camera, nullptr );

	// A destroyed context draws nothing.
	context.Release();
	EXPECT_TRUE( tool.Update() );
}

TEST_F( EditorTools, StartWithTheWorldGoneRegistersNothing ) {
	std::vector<std::string> log;
	const VStrongRef<VWorldMap> map = MakeMap( world, "/data/Maps/a.vmap" );
	const VStrongRef<RecordingMod> tool( new RecordingMod( VWeakRef<VWorld>( world ), map, "t", &log ) );
	EXPECT_TRUE( tool->Start() );
	EXPECT_EQ( world->GetHandlerCount(), 1u );
	tool->Stop();
	EXPECT_EQ( world->GetHandlerCount(), 0u );

	VStrongRef<VWorld> other = MakeWorld();
	const VStrongRef<RecordingMod> orphan( new RecordingMod( VWeakRef<VWorld>( other ), VStrongRef<VWorldMap>(), "o", &log ) );
	other.Release();
	EXPECT_TRUE( orphan->Start() );
	orphan->Stop();
	EXPECT_TRUE( VEditorMod( VWeakRef<VWorld>(), VStrongRef<VWorldMap>() ).Start() );
}

// Two views of one world: input acts in its own view only; the frame tick reaches every tool.
TEST_F( EditorTools, TwoViewsOfOneWorldActOnTheirOwnInput ) {
	const VStrongRef<VWorldMap> map = MakeMap( world, "/data/Maps/a.vmap" );
	const VStrongRef<RecordingContext> first( new RecordingContext( VWeakRef<VWorld>( world ) ) );
	const VStrongRef<RecordingContext> second( new RecordingContext( VWeakRef<VWorld>( world ) ) );
	const VStrongRef<RecordingMod> a( new RecordingMod( VWeakRef<VWorld>( world ), map, "a", nullptr ) );
	const VStrongRef<RecordingMod> b( new RecordingMod( VWeakRef<VWorld>( world ), map, "b", nullptr ) );
	for ( const auto &[tool, context] : { std::pair( a, first ), std::pair( b, second ) } ) {
		tool->Start();
		tool->AttachView( VStrongRef<VRenderingContext>( context ) );
		tool->SetActive( true );
	}
	world->OnMouseDown( VMsgHandler::Source( first ), 0, { 1, 1 }, {}, { 10, 10 } );
	world->OnKeyUp( VMsgHandler::Source( second ), 65 );
	world->OnKeyUp( VMsgHandler::Source( second ), 66 );
	EXPECT_EQ( a->presses, 1 );
	EXPECT_EQ( b->presses, 0 );
	EXPECT_EQ( a->keys, 0 );
	EXPECT_EQ( b->keys, 2 );
	EXPECT_EQ( first->focusCalls, 1 );
	EXPECT_EQ( second->focusCalls, 2 );
	world->Update();
	EXPECT_EQ( a->ticks, 1 );
	EXPECT_EQ( b->ticks, 1 );
	// An inactive tool takes no input and no tick.
	b->SetActive( false );
	world->OnKeyUp( VMsgHandler::Source( second ), 65 );
	world->Update();
	EXPECT_EQ( b->keys, 2 );
	EXPECT_EQ( b->ticks, 1 );
	EXPECT_EQ( a->ticks, 2 );
	a->Stop();
	b->Stop();
}

// ---------------------------------------------------------------------------------------------
// the view

class MapView : public testing::Test {
protected:
	void SetUp() override {
		recorder = new RecordingRenderer();
		recorder->log = &log;
		renderer = VStrongRef<VRenderer>( recorder );
		world = MakeWorld( renderer );
		map = MakeMap( world, "/data/Maps/view.vmap" );
		frame = new wxFrame( nullptr, wxID_ANY, "view", wxDefaultPosition, wxSize( 320, 240 ) );
		view = new VMapViewWnd( frame, world, map );
		factory = VMapViewWnd::ToolFactory( [this]( uint64_t id, VWeakRef<VWorld> w, VWeakRef<VWorldMap> m ) {
			++made;
			madeFor.push_back( m.Lock().Get() );
			if ( id == 9999 ) {
				return VStrongRef<VEditorMod>();
			}
			const std::string name = id == VMapViewWnd::DefaultToolId ? "-1" : std::to_string( id );
			return VStrongRef<VEditorMod>( new RecordingMod( std::move( w ), m.Lock(), name, &log ) );
		} );
	}
	void TearDown() override {
		if ( view != nullptr ) {
			view->Destroy();
		}
		frame->Destroy();
		AppTest::PumpUntil( [] { return wxTopLevelWindows.IsEmpty(); } );
	}
	void Idle() {
		wxIdleEvent event;
		view->ProcessWindowEvent( event );
	}
	void Close() {
		wxCloseEvent event( wxEVT_CLOSE_WINDOW, view->GetId() );
		event.SetEventObject( view );
		view->ProcessWindowEvent( event );
	}
	RecordingContext *Context() { return dynamic_cast<RecordingContext *>( view->GetRenderingContext().Get() ); }

	std::vector<std::string> log;
	RecordingRenderer *recorder = nullptr;
	VStrongRef<VRenderer> renderer;
	VStrongRef<VWorld> world;
	VStrongRef<VWorldMap> map;
	wxFrame *frame = nullptr;
	VMapViewWnd *view = nullptr;
	VMapViewWnd::ToolFactory factory;
	int made = 0;
	std::vector<VWorldMap *> madeFor;
};

TEST_F( MapView, ShowsItsMapWithADefaultCameraAndDrawsItOnIdle ) {
	EXPECT_EQ( view->GetWorldMap().Get(), map.Get() );
	ASSERT_NE( Context(), nullptr );
	Idle();
	ASSERT_EQ( Context()->frames.size(), 1u );
	EXPECT_EQ( Context()->frames[0].map, map.Get() );

	// A map without a camera gets "Camera Default" as its active camera.
	const VStrongRef<VWorldMap> bare( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/bare.vmap" ) ) );
	view->SetWorldMap( bare );
	const VStrongRef<VCameraObj> camera = bare->GetActiveCamera();
	ASSERT_TRUE( camera.IsValid() );
	EXPECT_EQ( camera->GetName(), VString( "Camera Default" ) );
	Idle();
	EXPECT_EQ( Context()->frames.back().camera, camera.Get() );
}

TEST_F( MapView, ToolsAreMadeOnceAndSwitchedByIdInOrder ) {
	// The first activation makes, starts, attaches, then activates; the same id again only
	// deactivates and reactivates.
	const VStrongRef<VEditorMod> camera = view->SetActiveMod( true, 6024, factory );
	ASSERT_TRUE( camera.IsValid() );
	EXPECT_EQ( log, ( std::vector<std::string>{ "6024 start", "6024 active" } ) );
	EXPECT_EQ( view->SetActiveMod( true, 6024, factory ).Get(), camera.Get() );
	EXPECT_EQ( made, 1 );
	EXPECT_EQ( log, ( std::vector<std::string>{ "6024 start", "6024 active", "6024 inactive", "6024 active" } ) );
	EXPECT_EQ( madeFor, ( std::vector<VWorldMap *>{ map.Get() } ) );
	// The tool is bound to the view's context.
	EXPECT_TRUE( camera->IsOwnMessage( VMsgHandler::Source( view->GetRenderingContext() ) ) );

	// Another id leaves the first inactive in the tree; going back reuses it.
	log.clear();
	const VStrongRef<VEditorMod> place = view->SetActiveMod( true, 6025, factory );
	EXPECT_FALSE( camera->IsActive() );
	EXPECT_TRUE( place->IsActive() );
	EXPECT_EQ( view->FindMod( 6024 ).Get(), camera.Get() );
	EXPECT_EQ( view->SetActiveMod( true, 6024, factory ).Get(), camera.Get() );
	EXPECT_EQ( made, 2 );
	EXPECT_EQ( log, ( std::vector<std::string>{ "6024 inactive", "6025 start", "6025 active", "6025 inactive", "6024 active" } ) );

	// One idle: the plain tool, then the tools by unsigned id, -1 last, each updated; they all
	// show the same map through the same camera, so the frame is drawn once, by the first.
	view->SetActiveMod( true, VMapViewWnd::DefaultToolId, factory );
	log.clear();
	Idle();
	EXPECT_EQ( log, ( std::vector<std::string>{ "frame", "6024 update", "6025 update", "-1 update" } ) );
	EXPECT_EQ( Context()->frames.size(), 1u );
	// Outside an idle pass a tool draws every time it is updated.
	log.clear();
	camera->Update();
	camera->Update();
	EXPECT_EQ( log, ( std::vector<std::string>{ "6024 update", "frame", "6024 update", "frame" } ) );
	// The next pass draws again.
	log.clear();
	Idle();
	EXPECT_EQ( log, ( std::vector<std::string>{ "frame", "6024 update", "6025 update", "-1 update" } ) );
}

// An idle pass that held the loop for over a second (a big map's frame) shows the busy cursor on
// the passes after it, until one is quick again.
TEST_F( MapView, APassAfterASlowOneShowsTheBusyCursor ) {
	const VStrongRef<RecordingMod> tool( view->SetActiveMod( true, 6024, factory ) );
	ASSERT_TRUE( tool.IsValid() );
	tool->workFor = std::chrono::milliseconds( 1100 );
	Idle(); // slow
	Idle(); // slow
	tool->workFor = std::chrono::milliseconds( 0 );
	Idle(); // quick
	Idle();
	EXPECT_EQ( tool->busyAtUpdate, ( std::vector<bool>{ false, true, true, false } ) );
	EXPECT_FALSE( wxIsBusy() );
}

TEST_F( MapView, AnInactiveRequestOrAFactoryWithoutAToolMakesNothing ) {
	EXPECT_FALSE( view->SetActiveMod( false, 6026, factory ).IsValid() );
	EXPECT_EQ( made, 0 );
	EXPECT_FALSE( view->GetActiveMod().IsValid() );
	EXPECT_FALSE( view->SetActiveMod( true, 6026, VMapViewWnd::ToolFactory() ).IsValid() );
	EXPECT_FALSE( view->SetActiveMod( true, 9999, factory ).IsValid() );
	EXPECT_EQ( made, 1 );
	EXPECT_FALSE( view->FindMod( 9999 ).IsValid() );
	EXPECT_TRUE( log.empty() );
}

// SetWorldMap: the shown map changes nothing; another map gets a new plain tool and the
// remembered tool is asked for again (made anew for the remembered factory's new map).
TEST_F( MapView, AnotherMapMakesANewPlainToolAndReactivatesTheRememberedTool ) {
	const VStrongRef<VEditorMod> first = view->SetActiveMod( true, 6024, factory );
	Idle();
	const size_t before = Context()->frames.size();
	view->SetWorldMap( map );
	Idle();
	EXPECT_EQ( Context()->frames.size() - before, 1u );
	EXPECT_EQ( made, 1 );

	log.clear();
	const VStrongRef<VWorldMap> next = MakeMap( world, "/data/Maps/next.vmap" );
	view->SetWorldMap( next );
	EXPECT_EQ( view->GetWorldMap().Get(), next.Get() );
	// The remembered tool was already made: it is reactivated, not made again, and stays on its map.
	EXPECT_EQ( log, ( std::vector<std::string>{ "6024 inactive", "6024 active" } ) );
	EXPECT_EQ( made, 1 );
	Context()->frames.clear();
	Idle();
	ASSERT_EQ( Context()->frames.size(), 2u );
	EXPECT_EQ( Context()->frames[0].map, next.Get() ); // the plain tool follows the view
	EXPECT_EQ( Context()->frames[1].map, map.Get() );  // the tool keeps its map, a frame of its own

	// A remembered inactive request asks for nothing.
	view->SetActiveMod( false, 6025, factory );
	view->SetWorldMap( map );
	EXPECT_EQ( made, 1 );
	// A remembered id not made yet is made for the new map.
	view->SetActiveMod( true, 9999, factory );
	EXPECT_EQ( made, 2 );
	view->SetWorldMap( next );
	EXPECT_EQ( made, 3 );
}

TEST_F( MapView, CloseStopsEveryToolOnceAndIdleThenDrawsNothing ) {
	view->SetActiveMod( true, 6024, factory );
	view->SetActiveMod( true, 6025, factory );
	view->SetActiveMod( true, VMapViewWnd::DefaultToolId, factory );
	log.clear();
	Close();
	EXPECT_EQ( log, ( std::vector<std::string>{ "6024 stop", "6025 stop", "-1 stop" } ) );
	EXPECT_FALSE( view->GetActiveMod().IsValid() );
	EXPECT_FALSE( view->IsBeingDeleted() ); // the window itself stays
	Close();
	Idle();
	EXPECT_EQ( log.size(), 3u );
	EXPECT_EQ( Context()->frames.size(), 0u );
	view->Destroy();
	view = nullptr;
	EXPECT_EQ( log.size(), 3u );
}

TEST_F( MapView, DestroyingTheViewStopsItsTools ) {
	view->SetActiveMod( true, 6024, factory );
	const VWeakRef<VEditorMod> tool( view->FindMod( 6024 ) );
	log.clear();
	view->Destroy();
	view = nullptr;
	EXPECT_EQ( log, ( std::vector<std::string>{ "6024 stop" } ) );
	EXPECT_TRUE( tool.IsExpired() );
}

TEST_F( MapView, TitleMarksUnsavedChangesFirst ) {
	EXPECT_EQ( view->GetTitle(), wxString( "/data/Maps/view.vmap" ) );
	int value = 0;
	map->AddTask( VDelegate<>( [&value] { value = 0; } ), VDelegate<>( [&value] { value = 1; } ) );
	EXPECT_EQ( view->GetTitle(), wxString( "*/data/Maps/view.vmap" ) );
	map->Undo();
	EXPECT_EQ( view->GetTitle(), wxString( "/data/Maps/view.vmap" ) );
	map->Redo();
	EXPECT_EQ( view->GetTitle(), wxString( "*/data/Maps/view.vmap" ) );
	EXPECT_EQ( value, 1 );
	view->SetWorldMap( VStrongRef<VWorldMap>() );
	EXPECT_EQ( view->GetTitle(), wxString() );
	// An empty map still gets a plain tool, which draws nothing of it.
	Context()->frames.clear();
	Idle();
	ASSERT_EQ( Context()->frames.size(), 1u );
	EXPECT_EQ( Context()->frames[0].map, nullptr );
}

} // namespace
} // namespace VGE
