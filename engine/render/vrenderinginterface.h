#pragma once
// Base of the world resources that own GPU objects (meshes, textures, shaders, shader groups,
// layouts). It holds the resource's link record: the GPU object of the main rendering context
// and those of the other contexts by context. The resource class fixes the record's kind.
//
// UpdateRenderingObjs is the resource's side of the drop path: every context of the world's
// renderer unregisters and forgets its GPU object of this resource, and makes a new one from
// the current data the next time it draws it. It needs no strong reference to the resource, so
// a destructor may run it. Without a world or a renderer it does nothing.
//
// The record is made when it is first asked for: most resources that are loaded and let go
// again (a pack's materials read by a tool, textures nobody drew) never reach a context.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

#include "engine/render/vlinkrecord.h"
#include "engine/world/vworld_keeper.h"
#include "vcore/containers/vgeneralobj.h"
#include "vcore/refs/vmemoryallocator.h"

namespace VGE {

class VRenderingContext;

class VRenderingInterfaceBase : public virtual VGeneralObj, public virtual VWorld_Keeper {
public:
	VRenderingInterfaceBase( VWeakRef<VWorld> world, uint32_t kind );
	~VRenderingInterfaceBase() override;

	const VStrongRef<VLinkRecord> &GetLinkRecord() const; // made on first use; never empty
	uint32_t GetRenderingKind() const { return kind; }

	// clang-format off
	VStrongRef<VRenderingObj> GetMainRenderingObj();
	void					SetMainRenderingObj( VStrongRef<VRenderingObj> object );     // empty: forget it
	VStrongRef<VRenderingObj> FindRenderingObj( const VRenderingContext *context );       // empty when the context has none
	void					SetRenderingObjFor( VStrongRef<VRenderingObj> object, const VRenderingContext *context ); // empty: remove
	VStrongRef<VRenderingObj> FindRenderingObjOf( const VStrongRef<VRenderingContext> &context ); // the slot the context uses

	void					UpdateRenderingObjs();                                        // every context drops its object

private:
	uint32_t				kind;
	mutable std::once_flag	recordOnce;
	mutable std::atomic<bool> recordMade{ false };
	mutable VStrongRef<VLinkRecord> record;
};
// clang-format on

// The typed face of the base, one per resource class. The virtual base is made first, so its
// copy of the world is taken before the base below takes the reference.
template <typename T>
class VRenderingInterface : public VRenderingInterfaceBase {
public:
	VRenderingInterface( VWeakRef<VWorld> world, uint32_t kind )
		: VWorld_Keeper( world ), VRenderingInterfaceBase( std::move( world ), kind ) {}
};

} // namespace VGE
