#include "editor/views/vcameramod.h"

#include <algorithm>
#include <iterator>

#include "app/vmodcontrols.h"
#include "engine/base/vinputobj.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/scene/vcameraobj.h"
#include "vcore/logs/vcore.h"

namespace VGE {

VCameraMod::VCameraMod( VWeakRef<VWorld> world, VStrongRef<VWorldMap> map ) : VEditorMod( std::move( world ), std::move( map ) ) {
}

VCameraMod::~VCameraMod() = default;

void VCameraMod::TakeFocus( const Source &source ) {
	if ( active ) {
		IsOwnMessage( source );
	}
}

// The capture sends a press anywhere on the screen here; one outside the view was meant for
// another window.
void VCameraMod::OnMouseDown( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) {
	if ( !active || !IsOwnMessage( source ) ) {
		return;
	}
	if ( position.x < 0 || position.y < 0 || position.x >= size.x || position.y >= size.y ) {
		clickedOutside = true;
		outsidePoint = { origin.x + position.x, origin.y + position.y };
		outsideButton = button;
	}
}

bool VCameraMod::TakeClickOutside( VMsgPoint &screen, int32_t &button ) {
	if ( !clickedOutside ) {
		return false;
	}
	clickedOutside = false;
	screen = outsidePoint;
	button = outsideButton;
	return active;
}

void VCameraMod::OnMouseUp( Source source, int32_t, VMsgPoint, VMsgPoint, VMsgPoint ) {
	TakeFocus( source );
}

void VCameraMod::OnMouseDoubleClick( Source source, int32_t, VMsgPoint, VMsgPoint, VMsgPoint ) {
	TakeFocus( source );
}

void VCameraMod::OnMouseWheel( Source source, int32_t, int32_t ) {
	TakeFocus( source );
}

// The pointer goes home even without a camera to turn: otherwise it would wander off the view
// while captured. The warp itself arrives as a move onto home, which turns nothing.
void VCameraMod::OnMouseMove( Source source, VMsgPoint position, VMsgPoint, VMsgPoint ) {
	if ( !active || !IsOwnMessage( source ) ) {
		return;
	}
	const VStrongRef<VRenderingContext> view = context.Lock();
	if ( !view.IsValid() ) {
		return;
	}
	if ( const VStrongRef<VCameraObj> camera = GetActiveCamera(); camera.IsValid() ) {
		ModControls::TurnCamera( *camera, position, lastPointer );
	}
	view->WarpPointer( lastPointer );
}

void VCameraMod::OnKeyDown( Source source, uint16_t key ) {
	Track( source, key, true );
	if ( active && key == kEscapeKey && IsOwnMessage( source ) ) {
		escapePressed = true;
	}
}

bool VCameraMod::TakeEscape() {
	const bool pressed = escapePressed;
	escapePressed = false;
	return pressed;
}

void VCameraMod::OnKeyUp( Source source, uint16_t key ) {
	Track( source, key, false );
	if ( !worldMap.IsValid() || !active || !IsOwnMessage( source ) ) {
		return;
	}
	const VStrongRef<VCameraObj> camera = GetActiveCamera();
	if ( camera.IsValid() && key == kScreenshotKey ) {
		camera->SetCameraFlags( kScreenshotFlag );
	}
}

void VCameraMod::SetClock( Clock value ) {
	clock = std::move( value );
	heldSince = static_cast<int64_t>( Now() ) - keyClockLag;
}

uint64_t VCameraMod::Now() const {
	return clock.IsSet() ? clock() : GetMonotonicMilliseconds();
}

namespace {

int FlightIndex( uint16_t key ) {
	for ( size_t i = 0; i < std::size( ModControls::kFlightKeys ); ++i ) {
		if ( ModControls::kFlightKeys[i] == key ) {
			return static_cast<int>( i );
		}
	}
	return -1;
}

} // namespace

// A key event says when its key went down or up, on the window system's clock; the holds are
// counted on that clock, so a press or release handled only after the frame that was being
// drawn still counts from when it happened. This process's clock, which times the updates, is
// read on it through the least lag yet seen between an event's time and its handling: an
// update is never counted past the present that way, though it may be counted past a release
// still waiting to be handled (Track takes that time back). An event without a time counts as
// handled. A window system's clock that goes back (its 32 bits wrap after 49 days, a new
// server starts again) is taken up afresh.
int64_t VCameraMod::KeyTime( const Source &source ) {
	const int64_t now = static_cast<int64_t>( Now() );
	const VStrongRef<VGeneralObj> sender = source.Lock();
	const auto *view = dynamic_cast<const VRenderingContext *>( sender.Get() );
	const uint64_t stamp = view != nullptr ? view->GetKeyEventTime() : 0;
	if ( stamp == 0 ) {
		return now - keyClockLag;
	}
	const int64_t lag = now - static_cast<int64_t>( stamp );
	if ( lastKeyTime == 0 || stamp < lastKeyTime ) {
		heldSince += keyClockLag - lag; // the same moment, read on the new clock
		keyClockLag = lag;
	} else {
		keyClockLag = std::min( keyClockLag, lag );
	}
	lastKeyTime = stamp;
	return static_cast<int64_t>( stamp );
}

// The keys held since the last count count the time from it to then.
void VCameraMod::CountTo( int64_t time ) {
	static_assert( std::size( ModControls::kFlightKeys ) == kFlightKeyCount );
	if ( time <= heldSince ) {
		return;
	}
	const int64_t span = time - heldSince;
	heldSince = time;
	for ( size_t i = 1; i < kFlightKeyCount; ++i ) {
		if ( down[i] ) {
			held[i] += span;
			if ( down[0] ) {
				shifted[i] += span;
			}
		}
	}
}

// A press or release counts the held keys up to its time. One that an update has already been
// counted past changed its key that much before the count: the time is added for a press and
// taken back for a release (Shift's for the keys it sped up). A repeated press of a held key
// changes nothing.
void VCameraMod::Track( const Source &source, uint16_t key, bool isDown ) {
	const int index = FlightIndex( key );
	if ( index < 0 ) {
		return;
	}
	const int64_t time = KeyTime( source );
	if ( time >= heldSince ) {
		CountTo( time );
	} else if ( down[index] != isDown ) {
		const int64_t early = isDown ? heldSince - time : time - heldSince;
		if ( index == 0 ) {
			for ( size_t i = 1; i < kFlightKeyCount; ++i ) {
				shifted[i] += down[i] ? early : 0;
			}
		} else {
			held[index] += early;
			shifted[index] += down[0] ? early : 0;
		}
	}
	down[index] = isDown;
}

// Held keys of whichever view of the world received them fly the camera. The editor's loop
// rests between its timer's wake-ups while nothing moves, a press wakes it at once, and a frame
// on a slow machine takes a good part of a second: so the update's seconds say little of how
// long a key was held. Each key flies by the time it was held since the update before, from its
// press to its release, and a key pressed and let go between two updates still counts at the
// next one; time counted past a release comes off at the next update, which turns the view
// back by it. Shift counts four times for the part of that time during which it was held too.
// A key the input holds whose press this tool did not see (held when it started) counts from
// now.
bool VCameraMod::OnUpdate( UpdateSource source, float ) {
	CountTo( static_cast<int64_t>( Now() ) - keyClockLag );
	if ( source.IsValid() ) {
		for ( size_t i = 0; i < kFlightKeyCount; ++i ) {
			down[i] = source->IsKeyDown( ModControls::kFlightKeys[i] );
		}
	}
	std::array<float, kFlightKeyCount> counted{};
	for ( size_t i = 1; i < kFlightKeyCount; ++i ) {
		const float plain = static_cast<float>( held[i] ) / 1000.0f;
		const float boosted = static_cast<float>( shifted[i] ) / 1000.0f;
		counted[i] = plain + ( ModControls::kShiftFactor - 1.0f ) * boosted;
	}
	held.fill( 0 );
	shifted.fill( 0 );
	const bool holding = std::find( down.begin(), down.end(), true ) != down.end();
	if ( !worldMap.IsValid() || !active || !source.IsValid() ) {
		return false;
	}
	const VStrongRef<VCameraObj> camera = GetActiveCamera();
	if ( !camera.IsValid() ) {
		return false;
	}
	const auto secondsOf = [&counted]( uint16_t key ) {
		const int index = FlightIndex( key );
		return index > 0 ? counted[static_cast<size_t>( index )] : 0.0f;
	};
	const bool flown = ModControls::FlyCameraBy( *camera, secondsOf, kFlightSpeed );
	return flown || holding;
}

bool VCameraMod::Start() {
	return StartInput();
}

void VCameraMod::Stop() {
	StopInput();
}

void VCameraMod::SetActive( bool value ) {
	if ( value == active ) {
		return;
	}
	if ( const VStrongRef<VRenderingContext> view = context.Lock(); view.IsValid() ) {
		if ( value ) {
			view->SetFocus();
			view->CaptureMouse( true );
			view->WarpPointer( kPointerHome );
			lastPointer = kPointerHome;
		} else {
			view->ReleaseMouse();
		}
	}
	clickedOutside = false;
	escapePressed = false;
	active = value;
}

} // namespace VGE
