#pragma once
// The selection of the editor's map, complex-object and material views: the set of selected
// scene objects of one world map, shown in that map by helper objects: a bounding box under
// every selected object, one box around the whole selection and a move gizmo at its centre.
// After every change of the set the owner hears of it through OnSelectionChanged, with the
// origin of the change, so it can refresh its tree and grid without echoing the change back.
//
// The helpers are clones of two models in "/data/Helpers/", flagged transient (never saved or
// cloned), editor-only (outside their parent's bounds) and, the boxes, left out of picking.
// Main thread only.
#include <cstdint>

#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vtransformobj.h"
#include "engine/scene/vworldmap.h"
#include "vcore/containers/vlist.h"
#include "vcore/geometry/vboundingbox.h"

namespace VGE {

class VWorld;

// One selected object and the box helper made for it; the box leaves the scene with the entry.
class VHelperObjRef : public VMemoryAllocator {
public:
	VHelperObjRef( VWeakRef<VBasicObj> object, VWeakRef<VTransformObj> helper );
	~VHelperObjRef(); // a live helper leaves its parent

	// clang-format off
	VWeakRef<VBasicObj>		object;
	VWeakRef<VTransformObj>	helper;
};

class VMapObjectSelector : public VMemoryAllocator {
public:
	using ObjList = VList<VStrongRef<VBasicObj>>;
	using WeakObjList = VList<VWeakRef<VBasicObj>>;
	using HelperList = VList<VStrongRef<VHelperObjRef>>;

	// Flags of the helpers: never picked in the editor (the boxes), and the scene's transient
	// and editor-only bits.
	enum : uint32_t { NotPicked = 0x2 };
	enum : int32_t { AxisNone = 0, AxisX = 1, AxisY = 2, AxisZ = 3 };

	explicit				VMapObjectSelector( VStrongRef<VWorld> world );  // loads both helper models, waiting
	virtual					~VMapObjectSelector();               // every per-object box leaves the scene

	// The selection becomes the set (objects compared by identity); the owner is notified when
	// objects joined or left. Weak form: the live objects of the set, in order.
	void					SetSelection( VStrongRef<VWorldMap> map, const ObjList &set, void *origin );
	void					SetSelection( VStrongRef<VWorldMap> map, const WeakObjList &set, void *origin );
	void					ClearSelection( void *origin );      // forgets the map too; notifies
	void					UpdateHelpers();                     // bounds, box and gizmo follow moved objects; no notice
	void					UpdateGizmo();                       // place, scale and highlight the gizmo
	static int32_t			GizmoAxisFromName( const VString &name ); // 1-3 for "Ghizmo_M[XYZ]Axis", else 0
	bool					IsGizmoPart( const VStrongRef<VBasicObj> &object ) const; // the gizmo or below it
	static bool				Lists( const ObjList &list, const VRefCountBlock *object ); // an object of that identity is in list

	virtual void			OnSelectionChanged( void *origin );  // nothing here

	// clang-format on
	const ObjList &GetSelectedObjects() const { return selected; }
	bool IsSelectionEmpty() const { return selected.GetCount() == 0; }
	uint64_t GetChangeCount() const { return changeCount; } // grows with every notified change
	const VBoundingBox &GetBounds() const { return bounds; }
	void SetBoundsCentre( const VVector3nrf &centre ) { bounds.centre = centre; }
	int32_t GetHighlightedAxis() const { return highlightedAxis; }
	void SetHighlightedAxis( int32_t axis ) { highlightedAxis = axis; }
	VStrongRef<VWorldMap> GetSelectionMap() const { return worldMap; }
	VStrongRef<VTransformObj> GetSelectionBox() const { return selectionBox.Lock(); }
	VStrongRef<VTransformObj> GetGizmo() const { return gizmo.Lock(); }
	bool HasBoxModel() const { return boxModel.IsValid(); }
	bool HasGizmoModel() const { return gizmoModel.IsValid(); }

	// clang-format off
	// A clone of the model as a helper: named, flagged on every level, added to parent when it
	// lives. Empty when the model is missing or its clone is not a transform object.
	static VStrongRef<VTransformObj> MakeHelper( const VStrongRef<VComplexObj> &model, const VString &name,
												 uint32_t flags, const VStrongRef<VBasicObj> &parent );
	static VMatrixT4nrf		BoxTransform( const VBoundingBox &box ); // scale by 2 x half extents, then to the centre
	static bool				KeepLoadedModel( VStrongRef<VComplexObj> &model ); // drops one whose file did not read; logs it

private:
	void					ApplySelectionChange( VStrongRef<VWorldMap> map, ObjList &leaving, ObjList &joining, void *origin );
	void					RefreshHelpers();                    // the path without joining or leaving objects
	VStrongRef<VHelperObjRef> MakeEntry( const VStrongRef<VBasicObj> &object );
	void					ComputeSelectionBounds();
	void					DropSelectionHelpers();              // the selection box and the gizmo leave the scene
	VStrongRef<VCameraObj>	GetCamera() const;

	VStrongRef<VComplexObj>	boxModel;
	VStrongRef<VComplexObj>	gizmoModel;
	VWeakRef<VTransformObj>	selectionBox;
	VWeakRef<VTransformObj>	gizmo;
	int32_t					highlightedAxis = AxisNone;
	VStrongRef<VWorldMap>	worldMap;
	ObjList					selected;
	HelperList				helpers;
	VBoundingBox			bounds;
	uint64_t				changeCount = 0;
};
// clang-format on

} // namespace VGE
