#pragma once
// The material editor's 3D preview: a map view over a helper map of the editor world (loaded
// with the waiting load, never saved) to which the view adds, in memory, a directional light,
// the default camera and one reference object named "Default". That reference object shows
// one complex object at a time (the cube, sphere or teapot helper model); each time the shown
// model changes, its visible parts become the view's selection and the view camera frames them.
//
// The view is its own selection part: the view camera tool (tool id -1) selects within it and
// the idle pass keeps the selection's helpers on the moved objects before the tools draw.
// A helper map that cannot be loaded leaves a view that shows nothing and has no reference
// object: every later call that needs one does nothing. Main thread only.
#include "editor/views/vmapobjectselector.h"
#include "editor/views/vmapviewwnd.h"
#include "engine/scene/vrefobj.h"
#include "vcore/refs/vspecialtracked.h"

namespace VGE {

class VMaterialEditorViewWnd : public VMapViewWnd, public VSpecialTracked<VMaterialEditorViewWnd>, public VMapObjectSelector {
public:
	static constexpr const char *kPreviewMapPath = "/data/Helpers/materialEditorMapWnd.xmap";
	static constexpr const char *kDisplayedObjName = "Default";
	// The registry flags of a helper model's request: kept when loaded, completion on the main thread.
	static constexpr uint32_t kModelLoadFlags = LoadFlag_KeepPresent | LoadFlag_MainThread;

	// Waits for the map; without one the view logs at level 3, tells the user and shows nothing.
	VMaterialEditorViewWnd( wxWindow *parent, VStrongRef<VWorld> world, VString previewMapPath );
	~VMaterialEditorViewWnd() override; // the reference object, then the selection's helpers

	// clang-format off
	// Shows the complex object through the reference object; a model already shown (the same
	// object) changes nothing. A new one is rebuilt, its parts without the transient (0x4) and
	// editor-only (0x8) flags become the selection, and the camera frames them.
	virtual void			SetDisplayedComplexObj( VStrongRef<VComplexObj> complexObj );
	// Asks the world's registry for the model of path; its completion, on the main thread and
	// only while this view lives, hands it to SetDisplayedComplexObj.
	void					RequestDisplayedComplexObj( const VString &path );
	// clang-format on

	VStrongRef<VRefObj> GetDisplayedObj() const { return displayedObj; } // empty when the map failed

	// clang-format off
	void					OnIdle( wxIdleEvent &event );       // the selection's helpers follow, then the tools draw

protected:
	void					ActivateViewCamera();                // the camera tool, framing the selection

private:
	VStrongRef<VRefObj>		displayedObj;
};
// clang-format on

} // namespace VGE
