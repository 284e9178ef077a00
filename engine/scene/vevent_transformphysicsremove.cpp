#include "engine/scene/vevent_transformphysicsremove.h"

#include <utility>

#include "engine/scene/vtransformobj.h"
#include "vcore/locks/vmutexlock.h"

namespace VGE {

VEvent_TransformPhysicsRemove::VEvent_TransformPhysicsRemove( VWeakRef<VTransformObj> object ) : object( std::move( object ) ) {
}

// The payload may go on any thread that drops it last. An object that is back in a tree by
// then (an undo of its delete, a move to another map) keeps its body where it is now.
VEvent_TransformPhysicsRemove::~VEvent_TransformPhysicsRemove() {
	const VStrongRef<VTransformObj> alive = object.Lock();
	if ( alive.IsValid() && !alive->GetParentObj().IsValid() ) {
		VMutexLock hold( alive->GetPhysicsLock() );
		const VStrongRef<VIPhysicsObj> body = alive->GetBody();
		if ( body.IsValid() ) {
			body->RemoveFromScene();
		}
	}
	object.Release();
}

} // namespace VGE
