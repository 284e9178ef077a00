#pragma once
// The back end's scene of one world map: one SDK scene, stepped in fixed steps of 1/60 s.
// Stepping and gravity run under the map's scene-data lock without the SDK lock (the SDK scene
// locks itself against bodies added from other threads); making and releasing the SDK scene
// hold the SDK lock. Once released, or once the back end is gone, it does nothing.
//
// After each step the scene tells the bodies that the step moved, so that a body at rest
// spends no time on its pose in the frame's exchange. The telling runs under the step's lock,
// and a body leaves its SDK scene only through LeaveScene, which takes that lock: a body is
// never told after it is gone.
#include <PxPhysicsAPI.h>

#include "engine/physics/viphysicsscene.h"
#include "physics/vphysxsdk.h"
#include "vcore/locks/vmutex.h"
#include "vcore/refs/vweakref.h"

namespace VPhysX {

// clang-format off
class VPhysXScene : public VGE::VIPhysicsScene {
public:
	static constexpr float	StepSeconds = 1.0f / 60.0f;
	static constexpr float	MaxFrameSeconds = 2.0f;     // a longer frame (a stall) is simulated as this much
	static constexpr int	StepBudgetMs = 200;         // a frame's steps past this long drop the rest of its time

	explicit				VPhysXScene( const VGE::VStrongRef<VPhysXSdk> &sdk );  // under the SDK lock; no SDK scene on failure
							~VPhysXScene() override;                             // Release

	void					UpdateGravity( VGE::VPhysicsScene *scene ) override; // the data's gravity
	void					SetGravity( const VGE::VVector3nrf &gravity ) override;
	bool					Simulate( float seconds ) override;                  // false without an SDK scene
	void					Release() override;                                  // frees the SDK scene

	physx::PxScene *		GetScene();                  // callers that use it hold the SDK lock, which Release needs
	// Takes an actor out of the SDK scene it is in, if any, between steps; the caller holds the SDK lock.
	static void				LeaveScene( physx::PxActor &actor );

private:
	void					Step( float seconds );       // one simulate and fetch, then the moved bodies told; under sceneLock

	VGE::VWeakRef<VPhysXSdk> sdk;
	VGE::VMutex				sceneLock;                   // guards the pointer between Release and the unlocked operations
	physx::PxScene *		scene = nullptr;
};
// clang-format on

} // namespace VPhysX
