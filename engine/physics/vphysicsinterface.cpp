#include "engine/physics/vphysicsinterface.h"

#include <utility>

#include "engine/physics/viphysicsobj.h"
#include "engine/physics/viphysicsscene.h"
#include "vcore/locks/vmutexlock.h"

namespace VGE {

namespace {

// Unlinks the first entry that is the same object; the entry's reference goes after the hold.
template <typename T>
void RemoveFirst( VMutex &lock, VList<VStrongRef<T>> &list, const VStrongRef<T> &item ) {
	VStrongRef<T> dropped;
	VMutexLock hold( lock );
	typename VList<VStrongRef<T>>::Iterator found = list.Find( item );
	if ( found.node != nullptr ) {
		dropped = std::move( found.node->value );
		list.Erase( found.node );
	}
}

// Releases every implementation from the front; the list's reference (often the last one)
// goes with its node.
template <typename T>
void ReleaseList( VMutex &lock, VList<VStrongRef<T>> &list ) {
	VMutexLock hold( lock );
	while ( typename VList<VStrongRef<T>>::Node *node = list.GetFirst() ) {
		VStrongRef<T> item = std::move( node->value );
		list.Erase( node );
		if ( item.IsValid() ) {
			item->Release();
		}
	}
}

} // namespace

VPhysicsInterface::VPhysicsInterface() = default;

VPhysicsInterface::~VPhysicsInterface() {
	ReleaseAll();
}

VStrongRef<VIPhysicsScene> &VPhysicsInterface::CreateScene( VStrongRef<VIPhysicsScene> &out, VPhysicsScene * ) {
	out.Release();
	return out;
}

VStrongRef<VIPhysicsObj> &VPhysicsInterface::CreatePhysicsObj( VStrongRef<VIPhysicsObj> &out, VPhysicsObj * ) {
	out.Release();
	return out;
}

VStrongRef<VIPhysicsScene> &VPhysicsInterface::CreateAndRegisterScene( VStrongRef<VIPhysicsScene> &out, VPhysicsScene *scene ) {
	VMutexLock hold( sceneLock );
	CreateScene( out, scene );
	if ( out.IsValid() ) {
		scenes.PushBack( out );
	}
	return out;
}

void VPhysicsInterface::UnregisterScene( VStrongRef<VIPhysicsScene> scene ) {
	if ( !scene.IsValid() ) {
		return;
	}
	RemoveFirst( sceneLock, scenes, scene );
	scene->Release();
}

VStrongRef<VIPhysicsObj> &VPhysicsInterface::CreateAndRegisterObj( VStrongRef<VIPhysicsObj> &out, VPhysicsObj *physics ) {
	VMutexLock hold( bodyLock );
	CreatePhysicsObj( out, physics );
	if ( out.IsValid() ) {
		bodies.PushBack( out );
	}
	return out;
}

void VPhysicsInterface::UnregisterObj( VStrongRef<VIPhysicsObj> body ) {
	if ( !body.IsValid() ) {
		return;
	}
	RemoveFirst( bodyLock, bodies, body );
	body->Release();
}

// Each list is walked under its own lock, so a body made on a worker thread during shut-down
// cannot tear the list apart.
void VPhysicsInterface::ReleaseAll() {
	ReleaseList( sceneLock, scenes );
	ReleaseList( bodyLock, bodies );
}

uint64_t VPhysicsInterface::GetSceneCount() {
	VMutexLock hold( sceneLock );
	return scenes.GetCount();
}

uint64_t VPhysicsInterface::GetBodyCount() {
	VMutexLock hold( bodyLock );
	return bodies.GetCount();
}

} // namespace VGE
