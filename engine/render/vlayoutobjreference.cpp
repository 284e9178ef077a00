/*
 * Keeps a set of layouts in a tree where each reference is both key and value. One lock guards the
 * tree and lastAdded, which must change together.
 */
#include "engine/render/vlayoutobjreference.h"

#include <utility>

#include "vcore/locks/vmutexlock.h"

namespace VGE {

VLayoutObjReference::~VLayoutObjReference() {
	layouts.Clear();
	layoutReference.Release();
}

void VLayoutObjReference::AddLayout( const LayoutRef &layout ) {
	if ( !layout.IsValid() ) {
		return;
	}
	VMutexLock hold( layoutLock );
	if ( layout.Get() == lastAdded ) {
		return;
	}
	layouts.Insert( layout, layout );
	lastAdded = layout.Get();
}

bool VLayoutObjReference::HasLayout( const LayoutRef &layout ) {
	VMutexLock hold( layoutLock );
	return layouts.Search( layout ) != nullptr;
}

uint64_t VLayoutObjReference::GetLayoutCount() {
	VMutexLock hold( layoutLock );
	return layouts.CountEntries();
}

// The layouts are released after the lock: a layout's destructor drops its GPU objects.
void VLayoutObjReference::DropLayouts() {
	VObjBTree<LayoutRef, LayoutRef, 8> dropped;
	{
		VMutexLock hold( layoutLock );
		if ( layouts.GetRoot() == nullptr ) {
			return;
		}
		dropped = std::move( layouts );
		// Left stale, this pointer would make AddLayout return early for a layout the emptied tree
		// no longer holds.
		lastAdded = nullptr;
	}
	dropped.Clear();
}

} // namespace VGE
