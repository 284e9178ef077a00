// The arrow keys as a user holds them in the client's mouse look, under openbox: the view turns
// at a rate a hand can steer, and the opposite arrow held as long turns it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "e2e/program_harness.h"

// last: Xlib's macros (Status, Bool, None) would rename what the headers above declare
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace VGE::E2E {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Starting the program, loading the map and compiling its shaders take long under llvmpipe on a
// loaded machine; the limits are generous, a pass takes a fraction of them.
constexpr seconds kRestLimit{ 60 };
constexpr milliseconds kHold{ 300 };
constexpr seconds kStall{ 4 }; // longer than a scene must stay the same to count as still
// Two holds whose key events' spans differ by this (about 0.06 rad of turn) still count as equal.
constexpr milliseconds kSpanAllowance{ 40 };
constexpr int kPairAttempts = 3;

// --- keys held by the X server's clock ---------------------------------------------------------

// A server that runs late does a held key's release late, and the span the harness reports is
// the one the key events carry, not the one it asked for: another client's grab of the server,
// taken while the key is down, keeps the release waiting until the grab ends. A loaded machine
// may see the key down only after the release; then the grab says nothing, and the key is held
// again.
TEST( HeldKeys, TheSpanIsTheOneTheServerStamped ) {
	constexpr milliseconds kGrab{ 700 };
	ProgramHarness harness;
	ASSERT_TRUE( harness.IsReady() );
	::Display *other = XOpenDisplay( harness.DisplayName().c_str() );
	ASSERT_NE( other, nullptr );
	const KeyCode left = XKeysymToKeycode( other, XK_Left );
	const auto isDown = [&] {
		char keys[32];
		XQueryKeymap( other, keys );
		return ( ( keys[left / 8] >> ( left % 8 ) ) & 1 ) != 0;
	};
	bool grabbedWhileDown = false;
	milliseconds stamped{ -1 };
	for ( int attempt = 0; attempt < 3 && !grabbedWhileDown; ++attempt ) {
		std::atomic<bool> done = false;
		std::thread grabber( [&] {
			if ( harness.WaitFor( [&] { return done || isDown(); }, kReactLimit ) && !done ) {
				XGrabServer( other );
				grabbedWhileDown = isDown(); // a reply: the grab holds
				std::this_thread::sleep_for( kGrab );
				XUngrabServer( other );
				XSync( other, False );
			}
		} );
		harness.HoldKeysByServer( "Left", kHold, &stamped );
		done = true;
		grabber.join();
	}
	XCloseDisplay( other );
	ASSERT_TRUE( grabbedWhileDown ) << "the key was never seen down before its release";
	EXPECT_GE( stamped, kGrab ) << "the release waited for the grab";
}

// --- the arrows in mouse look --------------------------------------------------------------------

// clang-format off
struct ArrowPair {
	const char *name;
	const char *there;                        // held first
	const char *back;                         // then held as long
	bool across;                              // a turn moves the picture across (else up and down)
	bool stalled = false;                     // the program is held still while the first keys go
};
// clang-format on

// Where the bodies of the default map stand in a picture of the scene: the mean place of the
// coloured pixels (the red, blue and yellow bodies) that are not the sky's colour. The ground is
// grey; its fine checkers change with any turn, which makes a mean difference of two pictures
// useless as a measure of how far the view turned.
struct Bodies {
	size_t count = 0;
	double x = 0.0;
	double y = 0.0;
};

Bodies FindBodies( const Picture &scene, const uint8_t *sky ) {
	Bodies bodies;
	for ( int y = 0; y < scene.height; ++y ) {
		for ( int x = 0; x < scene.width; ++x ) {
			const uint8_t *p = scene.At( x, y );
			const int high = std::max( { p[0], p[1], p[2] } );
			const int low = std::min( { p[0], p[1], p[2] } );
			const int fromSky = std::abs( p[0] - sky[0] ) + std::abs( p[1] - sky[1] ) + std::abs( p[2] - sky[2] );
			if ( high - low > 60 && fromSky > 90 ) {
				++bodies.count;
				bodies.x += x;
				bodies.y += y;
			}
		}
	}
	if ( bodies.count > 0 ) {
		bodies.x /= double( bodies.count );
		bodies.y /= double( bodies.count );
	}
	return bodies;
}

class ClientArrows : public testing::TestWithParam<ArrowPair> {};

// The arrows turn the camera a quarter turn a second, by the time their key events say they were
// held. Held for 0.3 s one way (a frame or more under llvmpipe), the view turns by a good part of
// a radian and the bodies move far across the view or leave it; held as long the other way, they
// come back near where they stood: within a quarter of the view. A turn taken as the flight's 500 units a second spins the view
// dozens of turns a frame, and the way back ends anywhere; up and down end against the pitch
// limits, looking at the sky or the ground.
TEST_P( ClientArrows, TurnTheViewAndTheOppositeArrowTurnsItBack ) {
	const ArrowPair &arrows = GetParam();
	ProgramHarness harness( true );
	ASSERT_TRUE( harness.IsReady() );
	const unsigned long window = harness.StartDrawnClient( kStartLimit );
	ASSERT_NE( window, 0u );
	// the window manager places the frame after it shows: the pointer goes where the view stays
	ASSERT_GT( WaitForSteadyGeometry( harness, window, seconds( 2 ), kStartLimit ).width, 0 ) << "the frame never settled";
	harness.FocusView( window );
	ASSERT_FALSE( harness.StillScene( window, kRestLimit ).IsEmpty() ) << "the scene never came to rest";

	// Mouse look puts the pointer on its look centre, where the pointer waits already, so that
	// only the arrows turn the camera.
	const Area view = harness.Geometry( window );
	harness.MovePointer( view.x + 10, view.y + 10 );
	harness.Key( "space" );
	ASSERT_TRUE( harness.WaitFor( [&] { return harness.IsPointerGrabbed(); }, kReactLimit ) ) << "Space did not turn mouse look on";
	Picture start = harness.StillScene( window, kRestLimit );
	ASSERT_FALSE( start.IsEmpty() ) << "the view never came to rest in mouse look";
	const uint8_t sky[3] = { start.At( 4, 4 )[0], start.At( 4, 4 )[1], start.At( 4, 4 )[2] };
	Bodies before = FindBodies( start, sky );
	if ( before.count <= size_t( start.width ) * start.height / 200 ) {
		ProgramHarness::SavePicture( start, ProgramHarness::ShotFile( ".start.png" ) );
	}
	ASSERT_GT( before.count, size_t( start.width ) * start.height / 200 ) << "the start view shows no bodies";

	// Both ways are held for the same span of key events, as the X server times them: the client
	// turns by the time its key events say a key was down, however many frames it drew meanwhile.
	// A loaded machine may draw no frame for longer than the scene must stay still: here the
	// program is stopped while the first keys go and for a while after, so that the picture it
	// showed before them stays on the screen until it draws again.
	// The server holds each release back for the span after its press, but a server that runs
	// late does the release late, on one hold more than on the other: such a pair says nothing of
	// the way back, and it is held again from the view as it then is. Only a pair whose key events
	// carry equal spans is judged.
	Picture turned;
	Picture back;
	for ( int attempt = 1;; ++attempt ) {
		std::thread resume;
		if ( arrows.stalled ) {
			ASSERT_TRUE( harness.Signal( SIGSTOP ) ) << "the program could not be stopped";
		}
		milliseconds thereSpan{ -1 };
		harness.HoldKeysByServer( arrows.there, kHold, &thereSpan );
		if ( arrows.stalled ) {
			resume = std::thread( [&harness] {
				std::this_thread::sleep_for( kStall );
				harness.Signal( SIGCONT );
			} );
		}
		turned = harness.StillScene( window, kRestLimit );
		if ( resume.joinable() ) {
			resume.join();
		}
		ASSERT_FALSE( turned.IsEmpty() ) << "the view never came to rest after the turn";
		milliseconds backSpan{ -1 };
		harness.HoldKeysByServer( arrows.back, kHold, &backSpan );
		back = harness.StillScene( window, kRestLimit );
		ASSERT_FALSE( back.IsEmpty() ) << "the view never came to rest after the turn back";
		ASSERT_TRUE( thereSpan.count() >= 0 && backSpan.count() >= 0 ) << "the key events' spans are unknown";
		const bool even = std::abs( thereSpan.count() - backSpan.count() ) <= kSpanAllowance.count();
		std::cout << "pair " << attempt << ": the X server held " << arrows.there << " for " << thereSpan.count() << " ms and "
				  << arrows.back << " for " << backSpan.count() << " ms" << ( even ? "" : ": not as long, the pair is not judged" )
				  << std::endl;
		if ( even ) {
			break;
		}
		ASSERT_LT( attempt, kPairAttempts ) << "in " << kPairAttempts
											<< " pairs the X server never held both ways as long (last: " << thereSpan.count() << " ms and "
											<< backSpan.count() << " ms)";
		start = back;
		before = FindBodies( start, sky );
		if ( before.count <= size_t( start.width ) * start.height / 200 ) {
			ProgramHarness::SavePicture( start, ProgramHarness::ShotFile( ".start.png" ) );
		}
		ASSERT_GT( before.count, size_t( start.width ) * start.height / 200 ) << "the view after an uneven pair shows no bodies";
	}

	const double extent = arrows.across ? start.width : start.height;
	const auto place = [&]( const Bodies &bodies ) { return arrows.across ? bodies.x : bodies.y; };
	const Bodies away = FindBodies( turned, sky );
	const Bodies returned = FindBodies( back, sky );
	EXPECT_TRUE( away.count < before.count / 4 || std::abs( place( away ) - place( before ) ) > extent / 10 )
		<< "the view did not turn: bodies at " << place( away ) << " from " << place( before );
	EXPECT_GT( returned.count, before.count / 2 ) << "the bodies did not come back into view";
	EXPECT_LT( returned.count, before.count * 2 ) << "the view came back to another place";
	EXPECT_LT( std::abs( place( returned ) - place( before ) ), extent / 4 )
		<< "the view did not come back: bodies at " << place( returned ) << " from " << place( before ) << " (" << place( away )
		<< " after the first turn)";
	if ( HasFailure() ) {
		ProgramHarness::SavePicture( start, ProgramHarness::ShotFile( ".start.png" ) );
		ProgramHarness::SavePicture( turned, ProgramHarness::ShotFile( ".turned.png" ) );
		ProgramHarness::SavePicture( back, ProgramHarness::ShotFile( ".back.png" ) );
	}

	harness.Key( "space" );
	harness.Key( "Escape" );
	ExpectCleanEnd( harness, kEndLimit );
}

INSTANTIATE_TEST_SUITE_P( Pairs, ClientArrows,
	testing::Values( ArrowPair{ "LeftThenRight", "Left", "Right", true }, ArrowPair{ "UpThenDown", "Up", "Down", false },
		ArrowPair{ "UpThenDownAfterAStall", "Up", "Down", false, true } ),
	[]( const testing::TestParamInfo<ArrowPair> &info ) { return std::string( info.param.name ); } );

} // namespace
} // namespace VGE::E2E
