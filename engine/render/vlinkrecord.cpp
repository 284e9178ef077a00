#include "engine/render/vlinkrecord.h"

#include <utility>

#include "vcore/locks/vmutexlock.h"

namespace VGE {

namespace {

uint64_t ContextKey( const void *context ) {
	return static_cast<uint64_t>( reinterpret_cast<uintptr_t>( context ) );
}

} // namespace

VLinkRecord::VLinkRecord( uint32_t kind ) : kind( kind ) {
}

VLinkRecord::~VLinkRecord() {
	contextObjs.Clear();
	mainObj.Release();
}

VLinkRecord::ObjRef VLinkRecord::GetMainRenderingObj() {
	VMutexLock hold( lock );
	return mainObj;
}

// The old object is released outside the lock: its destructor may be the last of a back end's
// object and must not run inside the record.
void VLinkRecord::SetMainRenderingObj( ObjRef object ) {
	VMutexLock hold( lock );
	std::swap( mainObj, object );
	hold.Release();
}

VLinkRecord::ObjRef VLinkRecord::FindRenderingObj( const void *context ) {
	VMutexLock hold( lock );
	return contextObjs.Find( ContextKey( context ) );
}

void VLinkRecord::SetRenderingObjFor( ObjRef object, const void *context ) {
	ObjRef old;
	VMutexLock hold( lock );
	if ( object.IsValid() ) {
		if ( VObjBTree<uint64_t, ObjRef, 4>::Slot *slot = contextObjs.Search( ContextKey( context ) ) ) {
			old = std::move( slot->value );
			slot->value = std::move( object );
		} else {
			contextObjs.Insert( ContextKey( context ), std::move( object ) );
		}
	} else if ( VObjBTree<uint64_t, ObjRef, 4>::Slot *slot = contextObjs.Search( ContextKey( context ) ) ) {
		old = std::move( slot->value );
		contextObjs.Remove( ContextKey( context ) );
	}
	hold.Release();
}

VLinkRecord::ObjRef VLinkRecord::GetObjFor( bool mainContext, const void *context ) {
	return mainContext ? GetMainRenderingObj() : FindRenderingObj( context );
}

void VLinkRecord::SetObjFor( ObjRef object, bool mainContext, const void *context ) {
	if ( mainContext ) {
		SetMainRenderingObj( std::move( object ) );
	} else {
		SetRenderingObjFor( std::move( object ), context );
	}
}

// Two threads may make an object for one context at once (a loader preparing a shader while
// the frame draws it): the first to store wins, and the other gets the stored object back and
// drops its own, which was never registered.
VLinkRecord::ObjRef VLinkRecord::StoreNewObjFor( ObjRef object, bool mainContext, const void *context ) {
	VMutexLock hold( lock );
	if ( mainContext ) {
		if ( !mainObj.IsValid() ) {
			mainObj = object;
		}
		return mainObj;
	}
	if ( VObjBTree<uint64_t, ObjRef, 4>::Slot *slot = contextObjs.Search( ContextKey( context ) ) ) {
		return slot->value;
	}
	if ( !contextObjs.Insert( ContextKey( context ), object ) ) {
		return ObjRef();
	}
	return object;
}

VLinkRecord::ObjRef VLinkRecord::TakeObjFor( bool mainContext, const void *context ) {
	ObjRef taken;
	VMutexLock hold( lock );
	if ( mainContext ) {
		std::swap( taken, mainObj );
	} else if ( VObjBTree<uint64_t, ObjRef, 4>::Slot *slot = contextObjs.Search( ContextKey( context ) ) ) {
		taken = std::move( slot->value );
		contextObjs.Remove( ContextKey( context ) );
	}
	return taken;
}

bool VLinkRecord::IsEmpty() {
	VMutexLock hold( lock );
	return !mainObj.IsValid() && contextObjs.GetRoot() == nullptr;
}

} // namespace VGE
