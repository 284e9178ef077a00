#include "engine/render/vrenderinginterface.h"

#include <utility>

#include "engine/render/vrenderer.h"
#include "engine/world/vworld_services.h"

namespace VGE {

VRenderingInterfaceBase::VRenderingInterfaceBase( VWeakRef<VWorld> world, uint32_t kind )
	: VWorld_Keeper( std::move( world ) ), kind( kind ) {
}

VRenderingInterfaceBase::~VRenderingInterfaceBase() = default;

// Made once, whichever thread asks first; the flag lets the drop path see a record never made
// without making it.
const VStrongRef<VLinkRecord> &VRenderingInterfaceBase::GetLinkRecord() const {
	if ( !recordMade.load( std::memory_order_acquire ) ) {
		std::call_once( recordOnce, [this] {
			record.Reset( new VLinkRecord( kind ) );
			recordMade.store( true, std::memory_order_release );
		} );
	}
	return record;
}

VStrongRef<VRenderingObj> VRenderingInterfaceBase::GetMainRenderingObj() {
	return GetLinkRecord()->GetMainRenderingObj();
}

void VRenderingInterfaceBase::SetMainRenderingObj( VStrongRef<VRenderingObj> object ) {
	GetLinkRecord()->SetMainRenderingObj( std::move( object ) );
}

VStrongRef<VRenderingObj> VRenderingInterfaceBase::FindRenderingObj( const VRenderingContext *context ) {
	return GetLinkRecord()->FindRenderingObj( context );
}

void VRenderingInterfaceBase::SetRenderingObjFor( VStrongRef<VRenderingObj> object, const VRenderingContext *context ) {
	GetLinkRecord()->SetRenderingObjFor( std::move( object ), context );
}

VStrongRef<VRenderingObj> VRenderingInterfaceBase::FindRenderingObjOf( const VStrongRef<VRenderingContext> &context ) {
	if ( !context.IsValid() ) {
		return GetLinkRecord()->FindRenderingObj( nullptr );
	}
	return GetLinkRecord()->GetObjFor( context->IsMainContext(), context.Get() );
}

// Contexts reach a resource's objects only through its record, and a context keeps the record of
// every resource it made an object for and holds it while it makes one: a record never made, or
// held by its resource alone and holding no object, gives the walk nothing to drop.
void VRenderingInterfaceBase::UpdateRenderingObjs() {
	if ( !recordMade.load( std::memory_order_acquire ) ) {
		return;
	}
	if ( !record.IsValid() || ( record.GetCounts()->GetStrong() == 1 && record->IsEmpty() ) ) {
		return;
	}
	const VStrongRef<VWorld_Services> world = GetWorldServices();
	if ( !world.IsValid() ) {
		return;
	}
	const VStrongRef<VRenderer> renderer = world->GetRenderer();
	if ( renderer.IsValid() ) {
		renderer->UpdateRenderingObjs( record );
	}
}

} // namespace VGE
