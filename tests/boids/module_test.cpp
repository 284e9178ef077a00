// The "Boids" module on the generated map, loaded through the world's registry and drawn into a
// recording view: what it finds and sets up after the load, how each update feeds the flock and
// draws, its keys, mouse look and camera flight, its input filter, and how it stops.
#include <cmath>
#include <set>

#include "app/boids/vmodboidsinterface.h"
#include "app/vbackendtables.h"
#include "boids_test_util.h"
#include "engine/scene/vrefobj.h"

namespace VModBoids::Test {
namespace {

using VGE::ModControls::VFlightKeys;
using WorldTest::Utf8;

bool Near( const VVector3nrf &a, const VVector3nrf &b, float tolerance = 1e-3f ) {
	return std::fabs( a.x - b.x ) <= tolerance && std::fabs( a.y - b.y ) <= tolerance && std::fabs( a.z - b.z ) <= tolerance;
}

VVector3nrf Translation( const VMatrixT4nrf &matrix ) {
	return VVector3nrf( matrix[12], matrix[13], matrix[14] );
}

class ModuleTest : public BoidsFixture {
protected:
	static constexpr char kMap[] = "/data/Maps/Boids.vmap";

	void SetUp() override {
		BoidsFixture::SetUp();
		WriteAssets();
		// the module as the client makes it: through the modules table
		const VModuleCreate create = FindModule( GetModuleTable(), VString( "Boids" ) );
		ASSERT_NE( create, nullptr );
		module.AssignCast( VStrongRef<VModInterface>( create( VWeakRef<VWorld>( world ) ) ) );
		ASSERT_TRUE( module.IsValid() );
		view.Reset( new RecordingView( VWeakRef<VWorld>( world ) ) );
		module->AttachView( VStrongRef<VRenderingContext>( view ) );
		module->SetClock( VFlightKeys::Clock( [this]() { return clock; } ) );
		ASSERT_TRUE( module->Start() );
	}
	void TearDown() override {
		if ( module.IsValid() ) {
			module->Stop();
			module.Release();
		}
		preloaded.Release();
		view.Release();
		BoidsFixture::TearDown();
	}
	// The map as the registry holds it before the module asks for it: the module's keep-present
	// load hands out this same object.
	VStrongRef<VWorldMap> Preload() {
		preloaded = world->GetRegistry<VWorldMap>().Load( VString( kMap ), LoadFlag_KeepPresent, VWorld::MapCompletion() );
		EXPECT_TRUE( preloaded.IsValid() );
		return preloaded;
	}
	void Load() {
		module->LoadMap( VString( kMap ) );
		ASSERT_TRUE( RunWorldUntil( [this]() { return module->GetFrame() != nullptr; } ) ) << "the load's completion opens the frame";
		ASSERT_TRUE( module->GetWorldMap().IsValid() );
	}
	VStrongRef<VBasicObj> Find( const char *path ) { return module->GetWorldMap()->FindObjByPath( VString( path ) ); }
	VStrongRef<VCameraObj> Camera() { return module->GetWorldMap()->GetActiveCamera(); }
	VStrongRef<VCameraObj> Camera( const char *path ) { return VStrongRef<VCameraObj>( Find( path ) ); }
	// a camera standing where the active one does
	VStrongRef<VCameraObj> Twin() { return VGE::Test::CameraTwin( world, Camera() ); }
	// one client frame: the world's, then the module's
	bool Frame( uint64_t milliseconds ) {
		clock += milliseconds;
		world->RunMainTasks();
		world->Update();
		return module->Update();
	}
	VMsgHandler::Source Own() { return SourceOf( view.Get() ); }
	// an update `seconds` after the last: the keys count the time they were held
	bool Fly( float seconds ) {
		clock += uint64_t( seconds * 1000.0f + 0.5f );
		return module->OnUpdate( VStrongRef<VInputObj>( world ), seconds );
	}

	VStrongRef<VModBoidsInterface> module;
	VStrongRef<RecordingView> view;
	VStrongRef<VWorldMap> preloaded;
};

TEST_F( ModuleTest, TheLoadedMapGetsItsCamerasFollowBoxEvadeObjectsButterfliesAndFrame ) {
	// effects switched on in the file's cameras are switched off by the module
	const VStrongRef<VWorldMap> map = Preload();
	for ( const char *path : { "Scene Root/FollowBox/Camera001/", "Scene Root/Camera002/" } ) {
		const VStrongRef<VCameraObj> camera( map->FindObjByPath( VString( path ) ) );
		ASSERT_TRUE( camera.IsValid() ) << path;
		camera->SetCameraFlags( 0xE00 );
	}
	Load();
	ASSERT_EQ( module->GetWorldMap().Get(), map.Get() );
	ASSERT_TRUE( Camera().IsValid() );
	EXPECT_EQ( Utf8( Camera()->GetName() ), "Camera001" );
	EXPECT_EQ( Camera()->GetCameraFlags() & 0xE00u, 0u );
	EXPECT_EQ( Camera( "Scene Root/Camera002/" )->GetCameraFlags() & 0xE00u, 0u );
	ASSERT_TRUE( module->GetFollowBox().IsValid() );
	EXPECT_EQ( module->GetFollowBox()->GetFlags() & 0x300u, 0x300u );
	EXPECT_EQ( module->GetEvadeObjects().GetCount(), 3u );

	// 100 butterflies, each showing one of the three models once the world's workers ran
	VBoidFlock &flock = module->GetFlock();
	ASSERT_EQ( flock.GetBoids().size(), 100u );
	EXPECT_EQ( CountButterflies( map ), 100u );
	RunWorldTasks();
	std::set<std::string> models;
	for ( const VStrongRef<VBoid> &boid : flock.GetBoids() ) {
		const VStrongRef<VRefObj> shown = boid->refObj.Lock();
		ASSERT_TRUE( shown.IsValid() );
		ASSERT_TRUE( shown->GetComplexObj().IsValid() );
		models.insert( Utf8( shown->GetComplexObj()->GetComplexPath() ) );
		EXPECT_GT( shown->GetChildCount(), 0u );
	}
	EXPECT_TRUE( std::includes( std::begin( VBoidFlock::kModelPaths ), std::end( VBoidFlock::kModelPaths ), models.begin(), models.end(),
		[]( const auto &a, const auto &b ) { return std::string( a ) < std::string( b ); } ) );
	EXPECT_EQ( models.size(), 3u );

	ASSERT_NE( module->GetFrame(), nullptr );
	EXPECT_TRUE( module->GetFrame()->IsShown() );
	EXPECT_EQ( module->GetFrame()->GetTitle(), "Boids Config" );

	// each frame: the target is where the follow box is now, the flee points where the evade
	// objects are, and the map is drawn through the active camera
	ASSERT_TRUE( Frame( 16 ) );
	const VVector3nrf first = Translation( module->GetFollowBox()->GetWorldMatrix() );
	EXPECT_TRUE( Near( flock.target, first ) );
	ASSERT_TRUE( Frame( 5000 ) );
	const VVector3nrf later = Translation( module->GetFollowBox()->GetWorldMatrix() );
	EXPECT_FALSE( Near( later, first, 100.0f ) ) << "the box flies its loop";
	EXPECT_TRUE( Near( flock.target, later ) );
	ASSERT_EQ( flock.fleePoints.size(), 3u );
	for ( int i = 0; i < 3; ++i ) {
		char path[32];
		snprintf( path, sizeof( path ), "Scene Root/EvadeObj_%03d/", i );
		EXPECT_TRUE( Near( flock.fleePoints[i], Translation( Find( path )->GetWorldMatrix() ) ) ) << path;
	}
	EXPECT_EQ( view->frames, 2 );
	EXPECT_EQ( view->lastMap.Get(), map.Get() );
	EXPECT_EQ( view->lastCamera.Get(), Camera().Get() );
}

TEST_F( ModuleTest, MissingObjectsAreSkippedOneByOne ) {
	const VStrongRef<VWorldMap> map = Preload();
	map->FindObjByPath( VString( "Scene Root/EvadeObj_001/" ) )->RemoveFromParent();
	map->FindObjByPath( VString( "Scene Root/FollowBox/Camera001/" ) )->RemoveFromParent();
	Load();
	ASSERT_EQ( module->GetEvadeObjects().GetCount(), 2u );
	ASSERT_TRUE( Frame( 16 ) );
	ASSERT_EQ( module->GetFlock().fleePoints.size(), 2u );
	EXPECT_TRUE( Near( module->GetFlock().fleePoints[0], Translation( Find( "Scene Root/EvadeObj_000/" )->GetWorldMatrix() ) ) );
	EXPECT_TRUE( Near( module->GetFlock().fleePoints[1], Translation( Find( "Scene Root/EvadeObj_002/" )->GetWorldMatrix() ) ) );
	// no follow camera: the map's default one is active, so the map is drawn and Escape works;
	// '1' comes back to that one camera rather than making another
	ASSERT_TRUE( Camera().IsValid() );
	EXPECT_EQ( Utf8( Camera()->GetName() ), "Camera Default" );
	const uint64_t children = module->GetWorldMap()->GetChildCount();
	module->OnKeyUp( Own(), 50 );
	module->OnKeyUp( Own(), 49 );
	EXPECT_EQ( Utf8( Camera()->GetName() ), "Camera Default" );
	EXPECT_EQ( module->GetWorldMap()->GetChildCount(), children );
	module->OnKeyUp( Own(), 50 );
	EXPECT_EQ( Utf8( Camera()->GetName() ), "Camera002" );
	module->OnKeyUp( Own(), 27 );
	EXPECT_FALSE( Frame( 16 ) );
}

TEST_F( ModuleTest, KeysSwitchCamerasToggleEffectsAndQuit ) {
	// without a map no key but Escape does anything (Escape ends the client in every state)
	module->OnKeyUp( Own(), 32 );
	EXPECT_FALSE( module->IsMouseLook() );
	EXPECT_EQ( view->calls, ( std::vector<std::string>{ "focus" } ) ) << "the view takes the keyboard at start, and nothing more";
	EXPECT_TRUE( module->Update() );

	Load();
	module->OnKeyUp( Own(), 50 );
	EXPECT_EQ( Utf8( Camera()->GetName() ), "Camera002" );
	module->OnKeyUp( Own(), 49 );
	EXPECT_EQ( Utf8( Camera()->GetName() ), "Camera001" );

	const struct {
		uint16_t key;
		uint32_t bits;
	} toggles[] = { { 340, 0x400 }, { 341, 0x200 }, { 342, 0x800 }, { 343, 0x1 | 0x2 } };
	for ( const auto &toggle : toggles ) {
		const uint32_t before = Camera()->GetCameraFlags();
		module->OnKeyUp( Own(), toggle.key );
		EXPECT_EQ( Camera()->GetCameraFlags(), before ^ toggle.bits ) << toggle.key;
		module->OnKeyUp( Own(), toggle.key );
		EXPECT_EQ( Camera()->GetCameraFlags(), before ) << toggle.key;
	}
	module->OnKeyUp( Own(), 321 );
	EXPECT_NE( Camera()->GetCameraFlags() & 0x10000000u, 0u );

	// Space captures the pointer at the look centre, Space again lets it go
	view->calls.clear();
	module->OnKeyUp( Own(), 32 );
	EXPECT_TRUE( module->IsMouseLook() );
	EXPECT_EQ( view->calls, ( std::vector<std::string>{ "focus", "capture hidden", "warp 10,10", "focus" } ) );
	view->calls.clear();
	module->OnKeyUp( Own(), 32 );
	EXPECT_FALSE( module->IsMouseLook() );
	EXPECT_EQ( view->calls, ( std::vector<std::string>{ "capture hidden", "warp 10,10", "focus", "release", "focus" } ) );

	EXPECT_TRUE( Frame( 16 ) );
	module->OnKeyUp( Own(), 27 );
	EXPECT_TRUE( module->IsQuitRequested() );
	EXPECT_FALSE( Frame( 16 ) );
}

TEST_F( ModuleTest, MouseLookTurnsAndHeldKeysFlyTheActiveCamera ) {
	Load();
	world->OnKeyDown( Own(), 87 ); // W held
	const VVector3nrf start = Camera()->GetEyePosition();
	EXPECT_FALSE( Fly( 0.02f ) ) << "no flight without mouse look";
	EXPECT_TRUE( Near( Camera()->GetEyePosition(), start ) );
	module->OnMouseMove( Own(), { 13, 6 }, {}, {} );
	EXPECT_TRUE( Near( Camera()->GetDirection(), Twin()->GetDirection() ) );

	module->OnKeyUp( Own(), 32 );
	ASSERT_TRUE( module->IsMouseLook() );
	EXPECT_EQ( module->GetCursorCentre().x, 10 );
	EXPECT_EQ( module->GetCursorCentre().y, 10 );

	// (13, 6) from the centre (10, 10): 0.006 rad of yaw, -0.008 of pitch, then back to the centre
	VStrongRef<VCameraObj> twin = Twin();
	twin->RotateYaw( 0.006f );
	twin->RotatePitch( -0.008f );
	view->calls.clear();
	module->OnMouseMove( Own(), { 13, 6 }, {}, {} );
	EXPECT_TRUE( Near( Camera()->GetDirection(), twin->GetDirection(), 1e-5f ) );
	EXPECT_EQ( view->calls, ( std::vector<std::string>{ "capture hidden", "warp 10,10", "focus", "warp 10,10" } ) );

	// W for 0.02 s: 10 units; with Shift 40; Shift alone reports a change
	twin = Twin();
	twin->MoveForward( 10.0f );
	EXPECT_TRUE( Fly( 0.02f ) );
	EXPECT_TRUE( Near( Camera()->GetEyePosition(), twin->GetEyePosition() ) );
	world->OnKeyDown( Own(), 306 );
	twin = Twin();
	twin->MoveForward( 40.0f );
	EXPECT_TRUE( Fly( 0.02f ) );
	EXPECT_TRUE( Near( Camera()->GetEyePosition(), twin->GetEyePosition() ) );
	world->OnKeyUp( Own(), 87 );
	const VVector3nrf still = Camera()->GetEyePosition();
	EXPECT_TRUE( Fly( 0.02f ) );
	EXPECT_TRUE( Near( Camera()->GetEyePosition(), still ) );
	world->OnKeyUp( Own(), 306 );
	EXPECT_FALSE( Fly( 0.02f ) );
	// D moves 500 units a second; Right turns a quarter turn a second, four times that with Shift
	world->OnKeyDown( Own(), 68 );
	world->OnKeyDown( Own(), 316 );
	twin = Twin();
	twin->RotateYaw( 0.2f * 1.5707964f );
	twin->MoveSideways( 100.0f );
	EXPECT_TRUE( Fly( 0.2f ) );
	EXPECT_TRUE( Near( Camera()->GetEyePosition(), twin->GetEyePosition() ) );
	EXPECT_TRUE( Near( Camera()->GetDirection(), twin->GetDirection(), 1e-5f ) );
	world->OnKeyUp( Own(), 68 );
	world->OnKeyDown( Own(), 306 );
	twin = Twin();
	twin->RotateYaw( 0.4f * 1.5707964f );
	EXPECT_TRUE( Fly( 0.1f ) );
	EXPECT_TRUE( Near( Camera()->GetDirection(), twin->GetDirection(), 1e-5f ) );
}

TEST_F( ModuleTest, OnlyTheOwnViewsInputCountsAndFocusLossChangesNothing ) {
	Load();
	VStrongRef<RecordingView> other( new RecordingView( VWeakRef<VWorld>( world ) ) );
	const VMsgHandler::Source foreign = SourceOf( other.Get() );
	const uint32_t flags = Camera()->GetCameraFlags();
	const VVector3nrf direction = Camera()->GetDirection();
	for ( uint16_t key : { 32, 50, 340, 343, 321, 27 } ) {
		module->OnKeyUp( foreign, key );
	}
	module->OnFocus( foreign );
	module->OnMouseDown( foreign, 0, { 1, 1 }, {}, {} );
	module->OnMouseUp( foreign, 0, { 1, 1 }, {}, {} );
	module->OnMouseDoubleClick( foreign, 0, { 1, 1 }, {}, {} );
	module->OnMouseWheel( foreign, 120, 120 );
	module->OnMouseMove( foreign, { 50, 50 }, {}, {} );
	module->OnKeyUp( VMsgHandler::Source(), 32 );
	EXPECT_FALSE( module->IsMouseLook() );
	EXPECT_FALSE( module->IsQuitRequested() );
	EXPECT_EQ( Utf8( Camera()->GetName() ), "Camera001" );
	EXPECT_EQ( Camera()->GetCameraFlags(), flags );
	EXPECT_TRUE( other->calls.empty() );
	EXPECT_TRUE( view->calls.empty() );

	// the own view's focus, buttons and wheel take the focus; in mouse look they re-capture too
	module->OnFocus( Own() );
	module->OnMouseDown( Own(), 0, { 1, 1 }, {}, {} );
	module->OnMouseUp( Own(), 0, { 1, 1 }, {}, {} );
	module->OnMouseDoubleClick( Own(), 0, { 1, 1 }, {}, {} );
	module->OnMouseWheel( Own(), 120, 120 );
	EXPECT_EQ( view->calls, std::vector<std::string>( 5, "focus" ) );
	module->OnKeyUp( Own(), 32 );
	view->calls.clear();
	module->OnMouseWheel( Own(), 120, 120 );
	EXPECT_EQ( view->calls, ( std::vector<std::string>{ "capture hidden", "warp 10,10", "focus" } ) );

	// losing the focus never focuses the view again
	view->calls.clear();
	module->OnKillFocus( Own() );
	module->OnKillFocus( foreign );
	EXPECT_TRUE( view->calls.empty() );
	EXPECT_TRUE( Near( Camera()->GetDirection(), direction ) );
}

// Stop deletes the frame and takes the flock's butterflies out of the map, which stays; the
// module no longer hears the world.
TEST_F( ModuleTest, StopDeletesTheFrameAndTheButterflies ) {
	Load();
	const VStrongRef<VWorldMap> map = module->GetWorldMap();
	ASSERT_NE( module->GetFrame(), nullptr );
	wxWeakRef<wxFrame> frame( module->GetFrame() );
	const uint64_t handlers = world->GetHandlerCount();
	module->Stop();
	EXPECT_FALSE( frame.get() ) << "deleted at once, not at the next idle time";
	EXPECT_EQ( module->GetFrame(), nullptr );
	EXPECT_EQ( CountButterflies( map ), 0u );
	EXPECT_EQ( module->GetWorldMap().Get(), map.Get() );
	EXPECT_FALSE( module->GetFlock().GetTaskProcessor().IsValid() );
	EXPECT_EQ( world->GetHandlerCount(), handlers - 1 );
	module->Stop(); // twice is harmless

	// a frame the window manager closed is only hidden; one destroyed by the toolkit is forgotten
	ASSERT_TRUE( module->Start() );
	Load();
	VBoidsFrame *open = module->GetFrame();
	ASSERT_NE( open, nullptr );
	open->Close();
	EXPECT_FALSE( open->IsShown() );
	EXPECT_EQ( module->GetFrame(), open );
	open->Destroy();
	ASSERT_TRUE( PumpUntil( [this]() { return module->GetFrame() == nullptr; } ) );
	module->Stop();
}

} // namespace
} // namespace VModBoids::Test
