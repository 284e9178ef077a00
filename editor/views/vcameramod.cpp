#include "editor/views/vcameramod.h"

#include <utility>

#include "app/vmodcontrols.h"
#include "engine/base/vinputobj.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/scene/vcameraobj.h"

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
	flightKeys.Track( source, key, true );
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
	flightKeys.Track( source, key, false );
	if ( !worldMap.IsValid() || !active || !IsOwnMessage( source ) ) {
		return;
	}
	const VStrongRef<VCameraObj> camera = GetActiveCamera();
	if ( camera.IsValid() && key == kScreenshotKey ) {
		camera->SetCameraFlags( kScreenshotFlag );
	}
}

void VCameraMod::SetClock( Clock value ) {
	flightKeys.SetClock( std::move( value ) );
}

// Held keys of whichever view of the world received them fly the camera. The editor's loop
// rests between its timer's wake-ups while nothing moves, a press wakes it at once, and a frame
// on a slow machine takes a good part of a second: so the update's seconds say little of how
// long a key was held, and each key flies by the time it was held since the update before.
bool VCameraMod::OnUpdate( UpdateSource source, float ) {
	const bool holding = flightKeys.Take( source.Get() );
	if ( !worldMap.IsValid() || !active || !source.IsValid() ) {
		return false;
	}
	const VStrongRef<VCameraObj> camera = GetActiveCamera();
	if ( !camera.IsValid() ) {
		return false;
	}
	const bool flown = ModControls::FlyCamera( *camera, flightKeys, kFlightSpeed );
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
