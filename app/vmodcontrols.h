#pragma once
// What the game modules share of their controls: the GUI toolkit's key codes they react to, the
// camera flags their function keys switch, and the camera flight of mouse-look mode. Header
// only but for the flight keys' count (app/vflightkeys.h), a library of its own: the modules
// live in libraries of their own.
#include <cstdint>

#include "app/vflightkeys.h"
#include "engine/base/vinputobj.h"
#include "engine/base/vmsghandler.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/scene/vcameraobj.h"

namespace VGE::ModControls {

enum : uint16_t {
	Key_Escape = 27,
	Key_Space = 32,
	Key_1 = 49,
	Key_2 = 50,
	Key_A = 65,
	Key_D = 68,
	Key_S = 83,
	Key_W = 87,
	Key_Shift = 306,
	Key_Left = 314,
	Key_Up = 315,
	Key_Right = 316,
	Key_Down = 317,
	Key_PrintScreen = 321,
	Key_F1 = 340,
	Key_F2 = 341,
	Key_F3 = 342,
	Key_F4 = 343,
	Key_F5 = 344,
	Key_F6 = 345,
	Key_F9 = 348,
};

enum : uint32_t {
	Flag_Mesh = VCameraObj::ViewMesh,
	Flag_MeshWireframe = VCameraObj::ViewMeshWireframe,
	Flag_Normals = VCameraObj::ViewNormal,
	Flag_DeferredLighting = VCameraObj::Deferred,
	Flag_Ssao = VCameraObj::SSAO,
	Flag_DepthOfField = VCameraObj::DOF,
	Flag_Hdr = VCameraObj::HDR,
	Flag_Screenshot = VCameraObj::Screenshot,
};

// clang-format off
constexpr float				kLookRadiansPerPixel = 0.002f;
constexpr float				kMovePerSecond = 500.0f;
constexpr float				kTurnRadiansPerSecond = 1.5707964f;  // a quarter turn
constexpr float				kShiftFactor = 4.0f;                 // Shift speeds moving and turning alike
// clang-format on
constexpr VMsgPoint kLookCentre{ 10, 10 };

// The view check of a module's input: only a message sent by the attached view counts (one
// without a sender never does). In mouse look the view keeps the pointer captured and put back
// at the look centre, which becomes the module's; then the view takes the focus.
inline bool AcceptViewInput(
	const VMsgHandler::Source &source, const VWeakRef<VRenderingContext> &view, bool mouseLook, VMsgPoint &lookCentre ) {
	if ( source.GetCounts() == nullptr || source.GetCounts() != view.GetCounts() ) {
		return false;
	}
	if ( const VStrongRef<VRenderingContext> current = view.Lock(); current.IsValid() ) {
		if ( mouseLook ) {
			current->CaptureMouse( true );
			current->WarpPointer( kLookCentre );
			lookCentre = kLookCentre;
		}
		current->SetFocus();
	}
	return true;
}

// The keys that fly the camera, Shift first.
constexpr uint16_t kFlightKeys[] = { Key_Shift, Key_Left, Key_Right, Key_Up, Key_Down, Key_W, Key_S, Key_A, Key_D };

// Flies the camera by the seconds each key was held since the last update, as `keys` took them,
// Shift's four times already in them: the arrows turn by those seconds x a quarter turn, W/S move
// forward and back and A/D sideways by those seconds x speed; seconds below 0 take a flight back.
// The moving speed is a distance: taken as an angle it would spin the view dozens of turns a
// second. True when a key counted.
inline bool FlyCamera( VCameraObj &camera, const VFlightKeys &keys, float speed = kMovePerSecond ) {
	const struct {
		uint16_t key;
		void ( VCameraObj::*step )( float );
		float perSecond;
	} steps[] = {
		{ Key_Left, &VCameraObj::RotateYaw, -kTurnRadiansPerSecond },
		{ Key_Right, &VCameraObj::RotateYaw, kTurnRadiansPerSecond },
		{ Key_Up, &VCameraObj::RotatePitch, kTurnRadiansPerSecond },
		{ Key_Down, &VCameraObj::RotatePitch, -kTurnRadiansPerSecond },
		{ Key_W, &VCameraObj::MoveForward, speed },
		{ Key_S, &VCameraObj::MoveForward, -speed },
		{ Key_A, &VCameraObj::MoveSideways, -speed },
		{ Key_D, &VCameraObj::MoveSideways, speed },
	};
	bool moved = false;
	for ( const auto &step : steps ) {
		if ( const float seconds = keys.SecondsOf( step.key ); seconds != 0.0f ) {
			( camera.*step.step )( seconds * step.perSecond );
			moved = true;
		}
	}
	return moved;
}

// The function keys both modules share on the active camera: F1 depth of field, F2 SSAO, F3 HDR,
// F4 the mesh and wireframe views together, Print Screen a screenshot of the next frame. False
// for any other key, which the module may still give a meaning of its own.
inline bool SwitchCameraFlags( VCameraObj &camera, uint16_t key ) {
	switch ( key ) {
	case Key_F1:
		camera.ToggleCameraFlags( Flag_DepthOfField );
		return true;
	case Key_F2:
		camera.ToggleCameraFlags( Flag_Ssao );
		return true;
	case Key_F3:
		camera.ToggleCameraFlags( Flag_Hdr );
		return true;
	case Key_F4:
		// one change: a frame drawn between two would show neither view, or both
		camera.ToggleCameraFlags( Flag_Mesh | Flag_MeshWireframe );
		return true;
	case Key_PrintScreen:
		camera.SetCameraFlags( Flag_Screenshot );
		return true;
	default:
		return false;
	}
}

// Mouse look: the pointer's distance from the look centre turns the camera.
inline void TurnCamera( VCameraObj &camera, const VMsgPoint &position, const VMsgPoint &centre ) {
	camera.RotateYaw( float( position.x - centre.x ) * kLookRadiansPerPixel );
	camera.RotatePitch( float( position.y - centre.y ) * kLookRadiansPerPixel );
}

} // namespace VGE::ModControls
