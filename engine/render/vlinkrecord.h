#pragma once
// The record of the GPU objects one world resource has, one per rendering context: the object
// of the main context in a slot of its own, every other context's under the context's address.
// The resource holds its record strongly, the record its GPU objects, and every rendering
// context the records of the resources it made objects for, so a GPU object lives until its
// context forgets it or its resource drops it, even after the resource itself is gone.
//
// Several walks of the renderer run at once on different threads, so the record guards its
// slots with a small lock of its own.
#include <cstdint>

#include "engine/render/vrenderingobj.h"
#include "vcore/containers/vobjbtree.h"
#include "vcore/locks/vmutex.h"
#include "vcore/refs/vmemoryallocator.h"
#include "vcore/refs/vtracker.h"

namespace VGE {

// What the record's resource is; also the index of a context's record sets and the kind the
// context's factory is asked for.
enum VRenderingKind : uint32_t {
	RenderingKind_Mesh = 0,
	RenderingKind_Texture = 1,
	RenderingKind_Shader = 2,
	RenderingKind_ShaderGroup = 3,
	RenderingKind_Layout = 4,
	RenderingKind_Count = 5
};

class VLinkRecord : public VTracker<VLinkRecord>, public VMemoryAllocator {
public:
	using ObjRef = VStrongRef<VRenderingObj>;

	explicit VLinkRecord( uint32_t kind );
	~VLinkRecord(); // the map, then the main object

	uint32_t GetKind() const { return kind; }

	// clang-format off
	ObjRef					GetMainRenderingObj();
	void					SetMainRenderingObj( ObjRef object );             // empty: forget it
	ObjRef					FindRenderingObj( const void *context );          // the context's entry, or empty
	void					SetRenderingObjFor( ObjRef object, const void *context ); // empty: remove the entry

	// The slot of one context: the main slot for a main context, its map entry otherwise.
	ObjRef					GetObjFor( bool mainContext, const void *context );
	void					SetObjFor( ObjRef object, bool mainContext, const void *context );
	ObjRef					StoreNewObjFor( ObjRef object, bool mainContext, const void *context ); // the object stored first wins
	ObjRef					TakeObjFor( bool mainContext, const void *context ); // the object, and the slot emptied
	bool					IsEmpty();                                        // no object for any context

private:
	uint32_t				kind;
	VMutex					lock;
	ObjRef					mainObj;
	VObjBTree<uint64_t, ObjRef, 4> contextObjs;
};
// clang-format on

} // namespace VGE
