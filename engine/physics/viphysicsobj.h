#pragma once
// A back end's implementation of one transform object's body; its engine data is the object's
// VPhysicsObj part. After Release it owns no SDK object and its operations do nothing.
#include <cstddef>

#include "vcore/containers/vgeneralobj.h"

namespace VGE {

class VPhysicsObj;
class VPhysicsScene;
class VTransformObj;

// clang-format off
class VIPhysicsObj : public virtual VGeneralObj {
public:
	// A body keeps what its Sync reads within this many bytes from its start, so that a frame
	// walking many bodies can ask for them ahead (VPhysicsObj::PrefetchBody).
	static constexpr size_t	SyncLineBytes = 256;

							~VIPhysicsObj() override = default;

	virtual void			AddToScene( VTransformObj *object, VPhysicsObj *physics, VPhysicsScene *scene ) = 0;
	virtual void			RemoveFromScene() = 0;                                          // out of the scene it is in
	virtual void			Create( VTransformObj *object, VPhysicsObj *physics ) = 0;     // (re)builds from the data; object may be null
	virtual void			Sync( VTransformObj *object ) = 0;                              // exchanges the pose once per frame
	virtual void			Release() = 0;                                                  // frees the SDK body and material
};
// clang-format on

} // namespace VGE
