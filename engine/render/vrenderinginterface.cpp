#include "engine/render/vrenderinginterface.h"

#include <utility>

#include "engine/render/vrenderer.h"
#include "engine/world/vworld.h"

namespace VGE {

VRenderingInterfaceBase::VRenderingInterfaceBase( VWeakRef<VWorld> world, uint32_t kind )
	: VWorld_Keeper( std::move( world ) ), record( new VLinkRecord( kind ) ) {
}

VRenderingInterfaceBase::~VRenderingInterfaceBase() = default;

uint32_t VRenderingInterfaceBase::GetRenderingKind() const {
	return record->GetKind();
}

VStrongRef<VRenderingObj> VRenderingInterfaceBase::GetMainRenderingObj() {
	return record->GetMainRenderingObj();
}

void VRenderingInterfaceBase::SetMainRenderingObj( VStrongRef<VRenderingObj> object ) {
	record->SetMainRenderingObj( std::move( object ) );
}

VStrongRef<VRenderingObj> VRenderingInterfaceBase::FindRenderingObj( const VRenderingContext *context ) {
	return record->FindRenderingObj( context );
}

void VRenderingInterfaceBase::SetRenderingObjFor( VStrongRef<VRenderingObj> object, const VRenderingContext *context ) {
	record->SetRenderingObjFor( std::move( object ), context );
}

VStrongRef<VRenderingObj> VRenderingInterfaceBase::FindRenderingObjOf( const VStrongRef<VRenderingContext> &context ) {
	if ( !context.IsValid() ) {
		return record->FindRenderingObj( nullptr );
	}
	return record->GetObjFor( context->IsMainContext(), context.Get() );
}

// A context keeps the record of every resource it made an object for, and holds it while it makes
// one; a record held by its resource alone that holds no object gives the walk nothing to drop.
void VRenderingInterfaceBase::UpdateRenderingObjs() {
	if ( !record.IsValid() || ( record.GetCounts()->GetStrong() == 1 && record->IsEmpty() ) ) {
		return;
	}
	const VStrongRef<VWorld> world = GetWorld();
	if ( !world.IsValid() ) {
		return;
	}
	const VStrongRef<VRenderer> renderer = world->GetRenderer();
	if ( renderer.IsValid() ) {
		renderer->UpdateRenderingObjs( record );
	}
}

} // namespace VGE
