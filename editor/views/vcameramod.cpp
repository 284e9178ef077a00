#include "editor/views/vcameramod.h"

#include <algorithm>
#include <iterator>

#include "app/vmodcontrols.h"
#include "engine/base/vinputobj.h"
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
	Track( key, true );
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
	Track( key, false );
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
	heldSince = Now();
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

// The keys held since the last press or release count the time from it to now.
void VCameraMod::CountHeld() {
	static_assert( std::size( ModControls::kFlightKeys ) == kFlightKeyCount );
	const uint64_t now = Now();
	const uint64_t span = now > heldSince ? now - heldSince : 0;
	heldSince = now;
	for ( size_t i = 1; i < kFlightKeyCount; ++i ) {
		if ( down[i] ) {
			held[i] += span;
			if ( down[0] ) {
				shifted[i] += span;
			}
		}
	}
}

// Presses and releases are timed as they are handled, on the loop that also runs the updates,
// so both are read from the same clock. A repeated press of a held key changes nothing.
void VCameraMod::Track( uint16_t key, bool isDown ) {
	const int index = FlightIndex( key );
	if ( index < 0 ) {
		return;
	}
	CountHeld();
	down[index] = isDown;
}

// Held keys of whichever view of the world received them fly the camera. The editor's loop
// rests between its timer's wake-ups while nothing moves, and a press wakes it at once: the
// update that follows covers the quiet time before the press as well. So each key flies by the
// part of the update's seconds it was actually held, from its press to its release, and a key
// pressed and let go between two updates still counts at the next one. Shift counts four times
// for the part of that time during which it was held too. A key the input holds whose press
// this tool did not see (held when it started) counts from now.
bool VCameraMod::OnUpdate( UpdateSource source, float seconds ) {
	CountHeld();
	if ( source.IsValid() ) {
		for ( size_t i = 0; i < kFlightKeyCount; ++i ) {
			down[i] = source->IsKeyDown( ModControls::kFlightKeys[i] );
		}
	}
	std::array<float, kFlightKeyCount> counted{};
	const float most = std::max( seconds, 0.0f );
	for ( size_t i = 1; i < kFlightKeyCount; ++i ) {
		const float plain = std::min( static_cast<float>( held[i] ) / 1000.0f, most );
		const float boosted = std::min( static_cast<float>( shifted[i] ) / 1000.0f, plain );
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
