#pragma once
// A back end's implementation of one world map's physics scene; its engine data is the map's
// VPhysicsScene. After Release it owns no SDK object and its operations do nothing.
#include "vcore/containers/vgeneralobj.h"
#include "vcore/maths/vmathvector.h"

namespace VGE {

class VPhysicsScene;

// clang-format off
class VIPhysicsScene : public virtual VGeneralObj {
public:
							~VIPhysicsScene() override = default;

	virtual void			UpdateGravity( VPhysicsScene *scene ) = 0;      // reads the data's gravity and applies it
	virtual void			SetGravity( const VVector3nrf &gravity ) = 0;
	virtual bool			Simulate( float seconds ) = 0;                  // advances the simulation
	virtual void			Release() = 0;                                  // frees the SDK scene
};
// clang-format on

} // namespace VGE
