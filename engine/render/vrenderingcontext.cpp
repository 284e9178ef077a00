#include "engine/render/vrenderingcontext.h"

#include <utility>

#include "engine/world/vworld_services.h"
#include "vcore/locks/vmutexlock.h"

namespace VGE {

namespace {

uint64_t RecordKey( const VStrongRef<VLinkRecord> &record ) {
	return static_cast<uint64_t>( reinterpret_cast<uintptr_t>( record.Get() ) );
}

} // namespace

VRenderingContext::VRenderingContext( bool mainContext, VWeakRef<VWorld> world ) : mainContext( mainContext ), world( std::move( world ) ) {
}

VRenderingContext::~VRenderingContext() {
	for ( RecordSet &set : recordSets ) {
		set.Clear();
	}
}

VStrongRef<VWorld_Services> VRenderingContext::GetWorldServices() const {
	return VWorld_Services::Of( world );
}

VStrongRef<VRenderingContext> VRenderingContext::SelfContext() const {
	return GetSelfRef<VRenderingContext>( this );
}

bool VRenderingContext::IsLost() {
	return true;
}

void VRenderingContext::Initialize() {
}

void VRenderingContext::SetFocus() {
}

void VRenderingContext::CaptureMouse( bool ) {
}

void VRenderingContext::ReleaseMouse() {
}

void VRenderingContext::WarpPointer( VMsgPoint ) {
}

VStrongRef<VRenderingObj> VRenderingContext::FindObjFor( const RecordRef &record ) {
	return record->GetObjFor( mainContext, this );
}

// When another thread stored an object for this context while the factory ran, that object is
// the context's and the one made here is dropped unregistered.
VStrongRef<VRenderingObj> VRenderingContext::CreateObjFor( const RecordRef &record, VGeneralObj *resource ) {
	VStrongRef<VRenderingObj> object = CreateRenderingObj( record->GetKind(), resource );
	if ( !object.IsValid() ) {
		return object;
	}
	return record->StoreNewObjFor( std::move( object ), mainContext, this );
}

// The object's own unregistration runs later on the main thread; here it only stops being
// this context's object. The record leaves the set before the object is taken: an acquisition
// stores its object before it adds the record, so an object stored meanwhile is either taken
// here or finds its record added again, never an object left without its record.
void VRenderingContext::ReleaseRenderingObj( const RecordRef &record ) {
	if ( !record.IsValid() ) {
		return;
	}
	RemoveRecord( record );
	const VStrongRef<VRenderingObj> object = record->TakeObjFor( mainContext, this );
	if ( object.IsValid() ) {
		object->RequestUnregister( SelfContext() );
	}
}

void VRenderingContext::AddRecord( const RecordRef &record ) {
	const uint32_t kind = record->GetKind();
	if ( kind >= RenderingKind_Count ) {
		return;
	}
	VMutexLock hold( setLocks[kind] );
	if ( recordSets[kind].Search( RecordKey( record ) ) == nullptr ) {
		recordSets[kind].Insert( RecordKey( record ), record );
	}
}

// The record is released outside the lock: it may be the last reference to it.
bool VRenderingContext::RemoveRecord( const RecordRef &record ) {
	const uint32_t kind = record.IsValid() ? record->GetKind() : RenderingKind_Count;
	if ( kind >= RenderingKind_Count ) {
		return false;
	}
	RecordRef kept;
	VMutexLock hold( setLocks[kind] );
	RecordSet::Slot *slot = recordSets[kind].Search( RecordKey( record ) );
	if ( slot == nullptr ) {
		return false;
	}
	kept = std::move( slot->value );
	recordSets[kind].Remove( RecordKey( record ) );
	hold.Release();
	return true;
}

bool VRenderingContext::HasRecord( const RecordRef &record ) {
	const uint32_t kind = record.IsValid() ? record->GetKind() : RenderingKind_Count;
	if ( kind >= RenderingKind_Count ) {
		return false;
	}
	VMutexLock hold( setLocks[kind] );
	return recordSets[kind].Search( RecordKey( record ) ) != nullptr;
}

uint64_t VRenderingContext::CountRecords( uint32_t kind ) {
	if ( kind >= RenderingKind_Count ) {
		return 0;
	}
	VMutexLock hold( setLocks[kind] );
	return recordSets[kind].CountEntries();
}

void VRenderingContext::CollectRecords( VList<RecordRef> &out ) {
	for ( uint32_t kind = 0; kind < RenderingKind_Count; ++kind ) {
		VMutexLock hold( setLocks[kind] );
		recordSets[kind].ForEach( [&out]( const uint64_t &, RecordRef &record ) { out.PushBack( record ); } );
	}
}

} // namespace VGE
