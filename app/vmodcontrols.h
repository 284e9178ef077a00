#pragma once
// What the game modules share of their controls: the GUI toolkit's key codes they react to, the
// camera flags their function keys switch, and the camera flight of mouse-look mode. Header
// only: the modules live in libraries of their own.
#include <cstdint>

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

// Flies the camera by the held keys: the arrows turn, W/S move forward and back, A/D sideways,
// by seconds x speed (radians for turning, units for moving), four times that with Shift. True
// when Shift or a movement key is held.
// clang-format off
inline bool FlyCamera( VCameraObj &camera, const VInputObj &input, float seconds, float speed = kMovePerSecond ) {
	bool moved = false;
	float amount = seconds * speed;
	if ( input.IsKeyDown( Key_Shift ) ) {
		amount *= 4.0f;
		moved = true;
	}
	const struct {
		uint16_t			key;
		void				( VCameraObj::*step )( float );
		float				sign;
	} steps[] = {
		{ Key_Left, &VCameraObj::RotateYaw, -1.0f },       { Key_Right, &VCameraObj::RotateYaw, 1.0f },
		{ Key_Up, &VCameraObj::RotatePitch, 1.0f },        { Key_Down, &VCameraObj::RotatePitch, -1.0f },
		{ Key_W, &VCameraObj::MoveForward, 1.0f },         { Key_S, &VCameraObj::MoveForward, -1.0f },
		{ Key_A, &VCameraObj::MoveSideways, -1.0f },       { Key_D, &VCameraObj::MoveSideways, 1.0f },
	};
	for ( const auto &step : steps ) {
		if ( input.IsKeyDown( step.key ) ) {
			( camera.*step.step )( step.sign * amount );
			moved = true;
		}
	}
	return moved;
}
// clang-format on

// Mouse look: the pointer's distance from the look centre turns the camera.
inline void TurnCamera( VCameraObj &camera, const VMsgPoint &position, const VMsgPoint &centre ) {
	camera.RotateYaw( float( position.x - centre.x ) * kLookRadiansPerPixel );
	camera.RotatePitch( float( position.y - centre.y ) * kLookRadiansPerPixel );
}

} // namespace VGE::ModControls
