#pragma once
// The default tool of an editor 3D view (tool id -1): selects scene objects by clicking and by
// dragging a rectangle (Ctrl toggles against the selection at the press), highlights the move
// gizmo's axis under the pointer, and moves the map's active camera around the selection: a
// middle drag pans, a right drag orbits, the wheel zooms; F12 switches the debug screen.
//
// It edits the selection of the pane that made it (not owned). Picks render a colour pass, so
// the hover pick and the picks while a rectangle is dragged run at most every 100 ms each; the
// gizmo pick at a press and the rectangle pick at the release always run.
#include <cstdint>

#include "editor/views/veditormod.h"
#include "editor/views/vmapobjectselector.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/tasks/vtimeout.h"

namespace VGE {

class VEditorViewCameraMod : public VEditorMod {
public:
	using Clock = VDelegate<uint64_t()>; // milliseconds

	enum : uint16_t {
		KeyControl = 308,
		KeyF12 = 351
	};
	enum : uint32_t {
		DebugScreenFlag = 0x20000000
	};
	static constexpr int64_t ThrottleMs = 100;

	VEditorViewCameraMod( VWeakRef<VWorld> world, VStrongRef<VWorldMap> map, VMapObjectSelector *selector );
	~VEditorViewCameraMod() override;

	// clang-format off
	bool					Start() override;                    // registers, loads the rectangle model, frames the selection
	void					Stop() override;                     // rectangle gone, selection cleared, unregistered
	void					SetActive( bool active ) override;   // false ends every gesture and frees the mouse

	void					OnMouseDown( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override;
	void					OnMouseUp( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override;
	void					OnMouseWheel( Source source, int32_t delta, int32_t rotation ) override;
	void					OnMouseMove( Source source, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override;
	void					OnKeyDown( Source source, uint16_t key ) override;
	void					OnKeyUp( Source source, uint16_t key ) override;

	void					OnSelectionModelLoaded( VStrongRef<VComplexObj> model );
	void					FocusOnSelection();                  // the eye backs off until the selection fills the view
	void					UpdateSelectionRect( const VStrongRef<VRenderingContext> &view, VMsgPoint point, bool final );
	void					DragGizmo();                         // keeps the selection where it was at the press
	void					Pan( VMsgPoint point, VMsgPoint size );
	void					Orbit( VMsgPoint point, VMsgPoint size );

	// The pick filter of the editor: objects flagged 0x1, 0x2, 0x100 or 0x200 take no part, and
	// 0x200 also keeps the walk out of the object's children.
	static bool				EditorPickFilter( bool *descend, VStrongRef<VBasicObj> object, const VMatrixT4nrf *view );

	void					SetClock( Clock clock );             // tests step the throttles' time

	// clang-format on
	void SetLeftButtonSelection( bool on ) { leftSelection = on; }
	bool GetLeftButtonSelection() const { return leftSelection; }
	bool IsRectangleActive() const { return rectActive; }
	bool IsGizmoDragActive() const { return gizmoDragActive; }
	bool IsPanActive() const { return panActive; }
	bool IsOrbitActive() const { return orbitActive; }
	bool IsCtrlHeld() const { return ctrlHeld; }
	VStrongRef<VTransformObj> GetRectangleObject() const { return rectObject.Lock(); }
	bool HasRectangleModel() const { return rectModel.IsValid(); }

	// clang-format off
private:
	uint64_t				Now() const;
	VWeakRef<VBasicObj>		PickAt( const VStrongRef<VRenderingContext> &view, const VStrongRef<VCameraObj> &camera, VMsgPoint point );
	void					Highlight( int32_t axis );          // stores a changed axis and updates the gizmo
	void					ResetHighlight();                    // axis 0 when one was lit, then UpdateGizmo
	void					DropRectangleObject();

	VMapObjectSelector *	selector;
	uint64_t				selectionChangesAtStart = 0;
	VTimeout				rectThrottle;
	VTimeout				hoverThrottle;
	bool					leftSelection = true;
	bool					rectActive = false;
	bool					ctrlHeld = false;
	VMapObjectSelector::WeakObjList snapshot;
	VMsgPoint				rectStart;
	VStrongRef<VComplexObj>	rectModel;
	VWeakRef<VTransformObj>	rectObject;
	bool					gizmoDragActive = false;
	VMsgPoint				gizmoStart;
	VVector3nrf				gizmoStartCentre;
	bool					panActive = false;
	VMsgPoint				panStart;
	VVector3nrf				panStartEye;
	bool					orbitActive = false;
	VMsgPoint				orbitStart;
	VVector3nrf				orbitStartEye;
	VVector3nrf				orbitStartDirection;
	VVector3nrf				orbitStartUp;
	Clock					clock;                               // empty: the monotonic clock
};
// clang-format on

} // namespace VGE
