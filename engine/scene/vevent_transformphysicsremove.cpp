#include "engine/scene/vevent_transformphysicsremove.h"

#include <utility>

#include "engine/scene/vtransformobj.h"
#include "vcore/vmutexlock.h"

namespace VGE {

VEvent_TransformPhysicsRemove::VEvent_TransformPhysicsRemove( VWeakRef<VTransformObj> object ) : object( std::move( object ) ) {
}

// Only the physics lock is taken: the payload may go on any thread that drops it last.
VEvent_TransformPhysicsRemove::~VEvent_TransformPhysicsRemove() {
	const VStrongRef<VTransformObj> alive = object.Lock();
	if ( alive.IsValid() ) {
		VMutexLock hold( alive->GetPhysicsLock() );
		const VStrongRef<VIPhysicsObj> body = alive->GetBody();
		if ( body.IsValid() ) {
			body->RemoveFromScene();
		}
	}
	object.Release();
}

} // namespace VGE
