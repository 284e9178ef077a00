#pragma once
// The renderer-independent base of a rendering context: the object that draws one world into
// one view window. It holds the main-context flag (a main context keeps its GPU objects in the
// records' main slots, any other context in their per-context maps), the screen size, the
// world it shows, and one record set per resource kind: the link records of every resource it
// made a GPU object for. The sets keep those records, and through them the GPU objects, alive.
//
// Acquisition is written here once for every back end, which supplies only the factory:
// GetRenderingObjFor hands out a resource's registered GPU object, CreateRenderingObjFor finds
// or makes it and asks for its registration. Neither waits: an object that is not ready yet is
// an empty result, and the frame leaves its resource out.
//
// Each record set has a small lock: walks of the renderer run on several threads at once, and
// two loaders may fill one set together.
#include <cstdint>

#include "engine/base/vmsghandler.h"
#include "engine/render/vlinkrecord.h"
#include "engine/render/vrenderinginterface.h"
#include "engine/render/vrenderingobj.h"
#include "engine/render/vrenderlist.h"
#include "vcore/containers/vgeneralobj.h"
#include "vcore/containers/vlist.h"
#include "vcore/containers/vobjbtree.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/locks/vmutex.h"

struct ID3D11Device;
struct ID3D11DeviceContext;

namespace VGE {

class VBasicObj;
class VCameraObj;
class VWorld;
class VWorld_Services;
class VWorldMap;

class VRenderingContext : public virtual VGeneralObj {
public:
	using RecordRef = VStrongRef<VLinkRecord>;
	using RecordSet = VObjBTree<uint64_t, RecordRef, 16>;

	VRenderingContext( bool mainContext, VWeakRef<VWorld> world );
	~VRenderingContext() override; // the sets (releasing the records), then the world

	bool IsMainContext() const { return mainContext; }
	// clang-format off
	VStrongRef<VWorld>		GetWorld() const;                    // empty once the world is gone; defined with the world
	VStrongRef<VWorld_Services> GetWorldServices() const;        // the same world, for the engine's folders below it

	// back end slots
	virtual bool			IsLost();                            // true
	virtual void			Initialize();                        // nothing
	virtual void			SetScreenSize( float width, float height );
	virtual void			SetFocus();                          // nothing
	virtual void			CaptureMouse( bool hideCursor );     // nothing
	virtual void			ReleaseMouse();                      // nothing
	virtual void			WarpPointer( VMsgPoint point );      // nothing
	virtual VStrongRef<VRenderingObj> CreateRenderingObj( uint32_t kind, VGeneralObj *resource ) = 0; // empty when the kind is not served

	// clang-format on
	float GetScreenWidth() const { return screenWidth; }
	float GetScreenHeight() const { return screenHeight; }
	float GetAspectRatio() const { return aspectRatio; }
	bool HasSizeChanged() const { return sizeChanged; }
	void ClearSizeChanged() { sizeChanged = false; }
	// While a key message is being sent: when the key went down or up, in the window system's
	// own milliseconds (its clock, not this process's). 0 otherwise, and for a key event that
	// carries no time.
	uint64_t GetKeyEventTime() const { return keyEventTime; }
	void SetKeyEventTime( uint64_t milliseconds ) { keyEventTime = milliseconds; }

	// acquisition (T is a resource class with a VRenderingInterface base)
	template <typename T>
	VStrongRef<VRenderingObj> GetRenderingObjFor( const VStrongRef<T> &resource ); // registered object, or empty
	template <typename T>
	VStrongRef<VRenderingObj> CreateRenderingObjFor( VStrongRef<T> resource ); // found or made; registration requested

	// clang-format off
	// the renderer's per-context steps
	void					ReleaseRenderingObj( const RecordRef &record );     // unregister and forget; the record leaves its set
	template <typename T>
	void					RefreshRenderingObj( const VStrongRef<T> &resource ); // asks an existing object for an update

	// record sets
	void					AddRecord( const RecordRef &record );              // into the set of its kind; once
	bool					RemoveRecord( const RecordRef &record );           // false when it was not there
	bool					HasRecord( const RecordRef &record );
	uint64_t				CountRecords( uint32_t kind );
	void					CollectRecords( VList<RecordRef> &out );           // kinds 0-4, each set in key order

	// scene side: frames, picks and render lists (vrenderingcontext_scene.cpp)
	// A scene filter answers whether an object itself is taken; clearing *descend skips its
	// children. An empty filter takes everything.
	using SceneFilter = VDelegate<bool( bool *descend, VStrongRef<VBasicObj> object, const VMatrixT4nrf *view )>;
	using PickResult = VList<VWeakRef<VBasicObj>>;
	struct PickRect {
		int32_t				x = 0, y = 0, width = 0, height = 0; // window pixels, origin top left; negative sides allowed
	};

	virtual uint64_t		GetFeatureValue() = 0;
	virtual ID3D11Device *	GetDevice() = 0;
	virtual ID3D11DeviceContext *GetDeviceContext() = 0;                      // the immediate context
	virtual void			RenderFrame( VStrongRef<VWorldMap> map, VStrongRef<VCameraObj> camera ); // nothing
	virtual VWeakRef<VBasicObj> PickObject( VStrongRef<VBasicObj> root, VStrongRef<VCameraObj> camera, VMsgPoint point, SceneFilter filter ); // first of a 1-pixel rectangle
	virtual void			PickObjectsInRect( VStrongRef<VBasicObj> root, VStrongRef<VCameraObj> camera, PickResult &result, PickRect rect, SceneFilter filter ); // geometry whose triangles meet the rectangle
	void					BuildRenderList( VRenderList &list, const VMatrixT4nrf &view, VStrongRef<VBasicObj> root, SceneFilter filter ); // culled, sorted; the caller resets the list

protected:
	VStrongRef<VRenderingContext> SelfContext() const;                          // empty before the first owner and while dying
	// The projection of a pick: the camera's (its view size set to the screen's) followed by
	// the region that maps the rectangle onto the whole clip square.
	VMatrixT4nrf			PickProjection( VCameraObj &camera, PickRect rect ) const;

private:
	VStrongRef<VRenderingObj> FindObjFor( const RecordRef &record );
	VStrongRef<VRenderingObj> CreateObjFor( const RecordRef &record, VGeneralObj *resource );

	bool					mainContext;
	bool					sizeChanged = false;
	float					screenWidth = 0.0f;
	float					screenHeight = 0.0f;
	float					aspectRatio = 0.0f;
	uint64_t				keyEventTime = 0;
	VWeakRef<VWorld>		world;
	VMutex					setLocks[RenderingKind_Count];
	RecordSet				recordSets[RenderingKind_Count];
};
// clang-format on

// ---------------------------------------------------------------------------------------------

// The frame asks for thousands of objects that are ready: that answer costs the record's lookup
// and one load of the state word; only an object that is not ready takes the full check, which
// may restart a remembered request.
template <typename T>
VStrongRef<VRenderingObj> VRenderingContext::GetRenderingObjFor( const VStrongRef<T> &resource ) {
	if ( !resource.IsValid() ) {
		return VStrongRef<VRenderingObj>();
	}
	VStrongRef<VRenderingObj> object = FindObjFor( resource->GetLinkRecord() );
	if ( !object.IsValid() ) {
		object = CreateRenderingObjFor( resource );
	}
	if ( !object.IsValid() || ( !object->IsReadyNow() && !object->IsReady( SelfContext(), resource ) ) ) {
		return VStrongRef<VRenderingObj>();
	}
	return object;
}

// The record enters the set also when the factory made nothing, so the renderer's walks find it.
template <typename T>
VStrongRef<VRenderingObj> VRenderingContext::CreateRenderingObjFor( VStrongRef<T> resource ) {
	if ( !resource.IsValid() ) {
		return VStrongRef<VRenderingObj>();
	}
	const RecordRef record = resource->GetLinkRecord();
	VStrongRef<VRenderingObj> object = FindObjFor( record );
	if ( !object.IsValid() ) {
		object = CreateObjFor( record, resource.Get() );
	}
	if ( object.IsValid() ) {
		object->RequestRegister( SelfContext(), resource );
	}
	AddRecord( record );
	return object;
}

template <typename T>
void VRenderingContext::RefreshRenderingObj( const VStrongRef<T> &resource ) {
	if ( !resource.IsValid() ) {
		return;
	}
	const VStrongRef<VRenderingObj> object = FindObjFor( resource->GetLinkRecord() );
	if ( object.IsValid() ) {
		object->RequestUpdate( SelfContext(), resource );
	}
}

} // namespace VGE
