// The free-look camera tool, message by message on recording contexts: pointer capture and the
// pinned pointer, mouse look, key flight and the screenshot request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/app_test_rig.h"
#include "editor/views/vcameramod.h"
#include "editor_view_fixture.h"
#include "engine/base/vinputobj.h"

namespace VGE {
namespace {

using namespace EditorViewTest;

constexpr uint16_t kShift = 306, kLeft = 314, kUp = 315, kRight = 316, kDown = 317, kW = 87, kS = 83, kA = 65, kD = 68;
constexpr uint16_t kPrintScreen = 321;
constexpr uint32_t kScreenshot = 0x10000000;

class CameraTool : public testing::Test {
protected:
	void SetUp() override {
		world = MakeWorld();
		map = MakeMap( world, "/data/Maps/camera.vmap", VVector3nrf( 0, -100, 0 ) );
		camera = map->GetActiveCamera();
		context = VStrongRef<RecordingContext>( new RecordingContext( VWeakRef<VWorld>( world ) ) );
		other = VStrongRef<RecordingContext>( new RecordingContext( VWeakRef<VWorld>( world ) ) );
		source = VMsgHandler::Source( context );
		otherSource = VMsgHandler::Source( other );
		tool = VStrongRef<VCameraMod>( new VCameraMod( VWeakRef<VWorld>( world ), map ) );
		ASSERT_TRUE( tool->Start() );
		tool->AttachView( VStrongRef<VRenderingContext>( context ) );
		input = VStrongRef<VInputObj>( new VInputObj() );
		tool->SetClock( VCameraMod::Clock( [this] { return clockMs; } ) );
	}
	void TearDown() override {
		tool->Stop();
		tool.Release();
	}

	void Move( int32_t x, int32_t y, const VMsgHandler::Source &from ) { tool->OnMouseMove( from, { x, y }, {}, { 800, 600 } ); }
	// A key as the world's input sends it on: to the input object and to the tool registered with
	// it, while the view holds the event's time on the window system's clock (0: none).
	void Down( uint16_t key, uint64_t eventTime = 0 ) {
		context->SetKeyEventTime( eventTime );
		input->OnKeyDown( source, key );
		tool->OnKeyDown( source, key );
		context->SetKeyEventTime( 0 );
	}
	void Up( uint16_t key, uint64_t eventTime = 0 ) {
		context->SetKeyEventTime( eventTime );
		input->OnKeyUp( source, key );
		tool->OnKeyUp( source, key );
		context->SetKeyEventTime( 0 );
	}
	void Hold( const std::vector<uint16_t> &keys ) {
		for ( uint16_t key : keys ) {
			Down( key );
		}
	}
	// An update of the world after that many seconds, the clock moved on by them.
	bool Update( float seconds ) {
		clockMs += static_cast<uint64_t>( std::lround( seconds * 1000.0f ) );
		return tool->OnUpdate( input, seconds );
	}
	// The keys held before are let go and the editor rests for its timer's half second; then
	// these keys go down.
	void Press( const std::vector<uint16_t> &keys ) {
		for ( uint16_t key : { kShift, kLeft, kUp, kRight, kDown, kW, kS, kA, kD } ) {
			if ( input->IsKeyDown( key ) ) {
				Up( key );
			}
		}
		Update( 0.5f );
		Hold( keys );
	}
	static std::string Str( VVector3nrf v ) { return std::to_string( v.x ) + "," + std::to_string( v.y ) + "," + std::to_string( v.z ); }
	static void ExpectNear( VVector3nrf a, VVector3nrf b, float tolerance = 1e-4f ) {
		EXPECT_NEAR( a.x, b.x, tolerance ) << Str( a ) << " vs " << Str( b );
		EXPECT_NEAR( a.y, b.y, tolerance ) << Str( a ) << " vs " << Str( b );
		EXPECT_NEAR( a.z, b.z, tolerance ) << Str( a ) << " vs " << Str( b );
	}
	// A camera like the map's, turned independently of the tool.
	VStrongRef<VCameraObj> Twin() {
		const VStrongRef<VCameraObj> twin( new VCameraObj( VWeakRef<VWorld>( world ) ) );
		twin->SetEyePosition( camera->GetEyePosition() );
		twin->SetDirection( camera->GetDirection() );
		twin->SetUpDirection( camera->GetUpDirection() );
		return twin;
	}

	VStrongRef<VWorld> world;
	VStrongRef<VWorldMap> map;
	VStrongRef<VCameraObj> camera;
	VStrongRef<RecordingContext> context, other;
	VMsgHandler::Source source, otherSource;
	VStrongRef<VCameraMod> tool;
	VStrongRef<VInputObj> input;
	uint64_t clockMs = 1000;
};

TEST_F( CameraTool, ActivationCapturesAndPinsThePointerOnceAndDeactivationReleasesIt ) {
	tool->SetActive( false );
	EXPECT_EQ( context->releases, 0 ) << "an inactive tool releases nothing";
	EXPECT_EQ( tool->GetLastPointer().x, 0 );

	tool->SetActive( true );
	tool->SetActive( true );
	EXPECT_EQ( context->captures, 1 );
	EXPECT_EQ( context->focusCalls, 1 );
	ASSERT_EQ( context->warps.size(), 1u );
	EXPECT_EQ( context->warps[0].x, 10 );
	EXPECT_EQ( context->warps[0].y, 10 );
	EXPECT_TRUE( tool->IsActive() );

	tool->SetActive( false );
	tool->SetActive( false );
	EXPECT_EQ( context->releases, 1 );
	EXPECT_FALSE( tool->IsActive() );

	// Without a live context the flag still follows.
	tool->SetActive( true );
	context.Release();
	tool->SetActive( false );
	EXPECT_FALSE( tool->IsActive() );
}

TEST_F( CameraTool, MouseLookTurnsByTheDistanceFromHomeAndWarpsBack ) {
	tool->SetActive( true );
	const VStrongRef<VCameraObj> twin = Twin();
	twin->RotateYaw( 0.01f );
	twin->RotatePitch( -0.006f );
	Move( 15, 7, source );
	ExpectNear( camera->GetDirection().Normalized(), twin->GetDirection().Normalized(), 1e-6f );
	ASSERT_EQ( context->warps.size(), 2u );
	EXPECT_EQ( context->warps[1].x, 10 );
	EXPECT_EQ( context->warps[1].y, 10 );
	EXPECT_NE( camera->GetDirection().x, 0.0f ) << "the turn is visible";

	// The warp's own move, home, turns nothing; a move in another view is not this tool's.
	const VVector3nrf turned = camera->GetDirection();
	Move( 10, 10, source );
	EXPECT_EQ( Str( camera->GetDirection() ), Str( turned ) );
	EXPECT_EQ( context->warps.size(), 3u );
	const int focus = context->focusCalls;
	Move( 40, 40, otherSource );
	EXPECT_EQ( Str( camera->GetDirection() ), Str( turned ) );
	EXPECT_EQ( context->warps.size(), 3u );
	EXPECT_TRUE( other->warps.empty() );
	EXPECT_EQ( context->focusCalls, focus );

	// Buttons and the wheel only take the focus; an inactive tool ignores moves.
	tool->OnMouseDown( source, 0, { 50, 50 }, {}, { 800, 600 } );
	tool->OnMouseWheel( source, 120, 240 );
	EXPECT_EQ( context->focusCalls, focus + 2 );
	EXPECT_EQ( Str( camera->GetDirection() ), Str( turned ) );
	tool->SetActive( false );
	Move( 40, 40, source );
	EXPECT_EQ( Str( camera->GetDirection() ), Str( turned ) );
	EXPECT_EQ( context->warps.size(), 3u );
}

TEST_F( CameraTool, HeldKeysFlyTheCameraBySevenHundredPerSecond ) {
	tool->SetActive( true );
	struct Case {
		std::vector<uint16_t> keys;
		bool answer;
		VVector3nrf moved; // eye looking along +Y with Z up: side is +X
	};
	const Case cases[] = {
		{ {}, false, { 0, 0, 0 } },
		{ { kShift }, true, { 0, 0, 0 } },
		{ { kW }, true, { 0, 70, 0 } },
		{ { kW, kShift }, true, { 0, 280, 0 } },
		{ { kS }, true, { 0, -70, 0 } },
		{ { kA }, true, { -70, 0, 0 } },
		{ { kD }, true, { 70, 0, 0 } },
		{ { kW, kD }, true, { 70, 70, 0 } },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.keys.size() > 0 ? c.keys[0] : 0 );
		Press( c.keys );
		camera->SetEyePosition( VVector3nrf( 0, -100, 0 ) );
		camera->SetDirection( VVector3nrf( 0, 1, 0 ) );
		EXPECT_EQ( Update( 0.1f ), c.answer );
		ExpectNear( camera->GetEyePosition() - VVector3nrf( 0, -100, 0 ), c.moved, 1e-3f );
		EXPECT_EQ( Str( camera->GetDirection() ), Str( VVector3nrf( 0, 1, 0 ) ) );
	}
}

// The arrows turn by the time they are held, whatever the flight speed: a quarter turn a second,
// four times that with Shift, in the direction the twin turns; the eye stays where it is.
TEST_F( CameraTool, ArrowKeysTurnAQuarterTurnASecond ) {
	tool->SetActive( true );
	constexpr float kQuarter = 1.5707964f;
	struct Case {
		std::vector<uint16_t> keys;
		float seconds;
		float yaw, pitch; // radians
	};
	const Case cases[] = {
		{ { kLeft }, 0.5f, -kQuarter / 2, 0 },
		{ { kRight }, 0.5f, kQuarter / 2, 0 },
		{ { kUp }, 0.25f, 0, kQuarter / 4 },
		{ { kDown }, 0.25f, 0, -kQuarter / 4 },
		{ { kLeft, kShift }, 0.25f, -kQuarter, 0 },
		{ { kLeft, kRight }, 0.5f, 0, 0 },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( testing::PrintToString( c.keys ) );
		Press( c.keys );
		camera->SetEyePosition( VVector3nrf( 0, -100, 0 ) );
		camera->SetDirection( VVector3nrf( 0, 1, 0 ) );
		const VStrongRef<VCameraObj> twin = Twin();
		twin->RotateYaw( c.yaw );
		twin->RotatePitch( c.pitch );
		// held over frames of uneven length, as the world reports them
		for ( float frame : { 0.4f, 0.1f, 0.3f, 0.2f } ) {
			EXPECT_TRUE( Update( c.seconds * frame ) );
		}
		const VVector3nrf turned = camera->GetDirection().Normalized();
		ExpectNear( turned, twin->GetDirection().Normalized(), 1e-5f );
		const float dot = std::clamp( turned.Dot( VVector3nrf( 0, 1, 0 ) ), -1.0f, 1.0f );
		EXPECT_NEAR( std::acos( dot ), std::fabs( c.yaw ) + std::fabs( c.pitch ), 1e-3f );
		ExpectNear( camera->GetEyePosition(), VVector3nrf( 0, -100, 0 ) );
	}

	// Left and then Right for the same time bring the view back.
	Press( { kLeft } );
	camera->SetDirection( VVector3nrf( 0, 1, 0 ) );
	Update( 0.3f );
	EXPECT_GT( ( camera->GetDirection().Normalized() - VVector3nrf( 0, 1, 0 ) ).Length(), 0.4f );
	Press( { kRight } );
	Update( 0.1f );
	Update( 0.2f );
	ExpectNear( camera->GetDirection().Normalized(), VVector3nrf( 0, 1, 0 ), 1e-5f );
}

// A resting editor updates its world only when its timer (twice a second) or an event wakes it,
// and while it draws a frame (a sixth of a second on a software renderer, more on a busy
// machine) a key's press or release waits. Key events say when they happened, on the window
// system's clock, which reads other than the editor's own. However late the presses and
// releases are handled and however they fall between the updates, even after an update that
// counted past a release, and however the toolkit repeats a held key, the view turns by the time
// each key was held, four times that for the part of it Shift was held too. An event that says
// nothing of its time counts as handled.
TEST_F( CameraTool, TheTurnFollowsTheTimeTheKeysAreHeld ) {
	tool->SetActive( true );
	constexpr double kQuarter = 1.5707963267948966;
	constexpr uint64_t kServerClock = 40'000'000; // the window system's milliseconds when the tool's clock reads 0
	struct Step {
		// At so many milliseconds since the case began: 'd' a key goes down (again: a repeat), 'u'
		// up, 'a' an update that flies or sees a key held, 'q' a quiet update. A key event that
		// says when it happened, at so many milliseconds since the case began, has `happened`.
		uint64_t ms;
		char what;
		uint16_t key;
		uint64_t happened = 0;
	};
	struct Case {
		const char *name;
		std::vector<Step> steps;
		double yaw; // radians
	};
	const Case cases[] = {
		{ "a second of Left, pressed and released between frames",
			{ { 0, 'q', 0 }, { 500, 'q', 0 }, { 730, 'd', kLeft }, { 750, 'a', 0 }, { 900, 'a', 0 }, { 1050, 'a', 0 }, { 1200, 'a', 0 },
				{ 1350, 'a', 0 }, { 1500, 'a', 0 }, { 1650, 'a', 0 }, { 1730, 'u', kLeft }, { 1800, 'a', 0 }, { 1950, 'q', 0 } },
			-kQuarter },
		{ "a tap of Right between two frames",
			{ { 0, 'q', 0 }, { 150, 'q', 0 }, { 170, 'd', kRight }, { 260, 'u', kRight }, { 300, 'a', 0 }, { 450, 'q', 0 } },
			0.09 * kQuarter },
		{ "half a second of Right, repeated",
			{ { 0, 'q', 0 }, { 50, 'd', kRight }, { 100, 'a', 0 }, { 250, 'a', 0 }, { 300, 'd', kRight }, { 330, 'd', kRight },
				{ 360, 'd', kRight }, { 400, 'a', 0 }, { 550, 'a', 0 }, { 560, 'u', kRight }, { 700, 'a', 0 }, { 850, 'q', 0 } },
			0.51 * kQuarter },
		{ "Left, with Shift for part of it",
			{ { 0, 'q', 0 }, { 100, 'd', kShift }, { 150, 'a', 0 }, { 200, 'd', kLeft }, { 300, 'a', 0 }, { 325, 'u', kShift },
				{ 420, 'u', kLeft }, { 450, 'a', 0 }, { 600, 'q', 0 } },
			-( 0.22 + 3 * 0.125 ) * kQuarter },
		{ "a second of Left, its release handled after an update that counted past it",
			{ { 0, 'q', 0 }, { 500, 'q', 0 }, { 740, 'd', kLeft, 730 }, { 900, 'a', 0 }, { 1150, 'a', 0 }, { 1400, 'a', 0 },
				{ 1650, 'a', 0 }, { 1900, 'a', 0 }, { 1970, 'u', kLeft, 1730 }, { 2150, 'a', 0 }, { 2400, 'q', 0 } },
			-kQuarter },
		{ "a tap of Right, pressed while a frame was drawn",
			{ { 0, 'q', 0 }, { 150, 'q', 0 }, { 290, 'd', kRight, 170 }, { 295, 'u', kRight, 260 }, { 300, 'a', 0 }, { 450, 'q', 0 } },
			0.09 * kQuarter },
		{ "half a second of Right, repeated as a release and a press at one time",
			{ { 0, 'q', 0 }, { 60, 'd', kRight, 50 }, { 100, 'a', 0 }, { 250, 'a', 0 }, { 320, 'u', kRight, 300 },
				{ 320, 'd', kRight, 300 }, { 335, 'u', kRight, 330 }, { 335, 'd', kRight, 330 }, { 400, 'a', 0 }, { 560, 'a', 0 },
				{ 600, 'u', kRight, 580 }, { 700, 'a', 0 }, { 850, 'q', 0 } },
			0.53 * kQuarter },
		{ "Left, with Shift for part of it, both handled late",
			{ { 0, 'q', 0 }, { 100, 'd', kShift, 100 }, { 150, 'a', 0 }, { 260, 'd', kLeft, 200 }, { 300, 'a', 0 }, { 400, 'a', 0 },
				{ 420, 'u', kShift, 325 }, { 430, 'u', kLeft, 420 }, { 450, 'a', 0 }, { 600, 'q', 0 } },
			-( 0.22 + 3 * 0.125 ) * kQuarter },
	};
	const auto yawOf = []( VVector3nrf d ) { return std::atan2( double( d.x ), double( d.y ) ); };
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		Press( {} );
		camera->SetDirection( VVector3nrf( 0, 1, 0 ) );
		const VStrongRef<VCameraObj> twin = Twin();
		twin->RotateYaw( static_cast<float>( c.yaw ) );
		const uint64_t start = clockMs;
		uint64_t last = start;
		for ( const Step &step : c.steps ) {
			SCOPED_TRACE( step.ms );
			clockMs = start + step.ms;
			const uint64_t eventTime = step.happened > 0 ? kServerClock + start + step.happened : 0;
			switch ( step.what ) {
			case 'd':
				Down( step.key, eventTime );
				break;
			case 'u':
				Up( step.key, eventTime );
				break;
			default:
				EXPECT_EQ( tool->OnUpdate( input, static_cast<float>( clockMs - last ) / 1000.0f ), step.what == 'a' );
				last = clockMs;
				break;
			}
		}
		EXPECT_NEAR( yawOf( camera->GetDirection() ), yawOf( twin->GetDirection() ), 1e-3 );
		EXPECT_GT( std::fabs( yawOf( camera->GetDirection() ) ), 0.1 );
	}
}

TEST_F( CameraTool, WithoutAnActiveCameraTheMoveStillWarpsAndKeysDoNothing ) {
	const VStrongRef<VWorldMap> bare( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/bare.vmap" ) ) );
	ASSERT_FALSE( bare->GetActiveCamera().IsValid() );
	const VStrongRef<VCameraMod> loose( new VCameraMod( VWeakRef<VWorld>( world ), bare ) );
	loose->AttachView( VStrongRef<VRenderingContext>( context ) );
	loose->SetActive( true );
	loose->OnMouseMove( source, { 30, 30 }, {}, { 800, 600 } );
	ASSERT_EQ( context->warps.size(), 2u );
	EXPECT_EQ( context->warps[1].x, 10 );
	EXPECT_EQ( context->warps[1].y, 10 );
	Hold( { kW, kShift } );
	EXPECT_FALSE( loose->OnUpdate( input, 0.1f ) );
	loose->OnKeyUp( source, kPrintScreen ); // nothing to flag, nothing to fail

	// With a camera, a missing input object or an inactive tool answer false as well.
	tool->SetActive( true );
	EXPECT_FALSE( tool->OnUpdate( VStrongRef<VInputObj>(), 0.1f ) );
	tool->SetActive( false );
	EXPECT_FALSE( tool->OnUpdate( input, 0.1f ) );
	EXPECT_EQ( camera->GetEyePosition().y, -100.0f );
}

// Through the world's input, as the views send it: only a Print Screen release in the tool's
// own view, while it is current, asks for a screenshot.
TEST_F( CameraTool, PrintScreenInItsOwnViewWhileCurrentRequestsAScreenshot ) {
	const auto flagged = [&] { return ( camera->GetCameraFlags() & kScreenshot ) != 0; };
	world->OnKeyUp( source, kPrintScreen );
	EXPECT_FALSE( flagged() ) << "not current";
	tool->SetActive( true );
	world->OnKeyUp( otherSource, kPrintScreen );
	EXPECT_FALSE( flagged() ) << "another view";
	for ( uint16_t key : { uint16_t( 319 ), kW, uint16_t( 322 ) } ) {
		world->OnKeyUp( source, key );
	}
	EXPECT_FALSE( flagged() ) << "other keys";
	world->OnKeyUp( source, kPrintScreen );
	EXPECT_TRUE( flagged() );
	EXPECT_EQ( camera->GetCameraFlags() & ~kScreenshot, VCameraObj::ViewMesh ) << "the other bits stay";

	// held keys reach the tool through the world's tick too; after Stop nothing does
	camera->ClearCameraFlags( kScreenshot );
	world->OnKeyDown( source, kW );
	clockMs += 450;
	world->OnUpdate( VMsgHandler::UpdateSource(), 0.45f );
	const float y = camera->GetEyePosition().y;
	clockMs += 100;
	world->OnUpdate( VMsgHandler::UpdateSource(), 0.1f );
	EXPECT_NEAR( camera->GetEyePosition().y - y, 70.0f, 1e-3f );
	world->OnKeyUp( source, kW );
	tool->Stop();
	world->OnKeyUp( source, kPrintScreen );
	EXPECT_FALSE( flagged() );
}

// With the pointer captured the toolkit sends no window key hook, so Escape comes through the
// world as a key of the view: pressed in the tool's own view while it is current, the tool
// reports it once, for the view to end it.
TEST_F( CameraTool, EscapeInItsOwnViewWhileCurrentIsReportedOnce ) {
	constexpr uint16_t kEscape = 27;
	world->OnKeyDown( source, kEscape );
	EXPECT_FALSE( tool->TakeEscape() ) << "not current";
	tool->SetActive( true );
	world->OnKeyDown( otherSource, kEscape );
	world->OnKeyDown( source, kW );
	EXPECT_FALSE( tool->TakeEscape() ) << "another view, or another key";
	world->OnKeyDown( source, kEscape );
	EXPECT_TRUE( tool->TakeEscape() );
	EXPECT_FALSE( tool->TakeEscape() ) << "reported once";
	// A press that the view had no idle pass to see is gone with the tool's next activation.
	world->OnKeyDown( source, kEscape );
	tool->SetActive( false );
	tool->SetActive( true );
	EXPECT_FALSE( tool->TakeEscape() );
}

} // namespace
} // namespace VGE
