#pragma once
// The 3D preview of the complex-object editor: a map view over one fixed helper map of the
// editor world (a directional light and the default camera), showing one complex object at a
// time. In the normal mode the model itself is a child of the preview map, so the tools select
// and move its own objects; in the procedural mode a reference object built from the model
// stands there instead, rebuilt whenever the model changes, and the model's objects stay out
// of the view. Main thread only.
#include "editor/views/vmapviewwnd.h"
#include "engine/scene/vcomplexobj.h"

namespace VGE {

class VComplexObjEditorViewWnd : public VMapViewWnd {
public:
	static constexpr const char *kPreviewMapPath = "/data/Helpers/complexObjEditorMapWnd.xmap";

	// Waits for the preview map; without one the view logs, tells the user and shows nothing.
	VComplexObjEditorViewWnd( wxWindow *parent, VStrongRef<VWorld> world, VString previewMapPath );
	~VComplexObjEditorViewWnd() override; // the shown instance leaves the map

	VStrongRef<VComplexObj> GetComplexObj() const { return shownComplexObj; }
	VStrongRef<VBasicObj> GetInstance() const { return shownInstance; }
	bool IsProcedural() const { return procedural; }
	// clang-format off
	// Shows the model (empty: nothing) in the mode; the same model in the same mode does nothing.
	void					SetComplexObj( VStrongRef<VComplexObj> object, bool proceduralMode );

private:
	VStrongRef<VComplexObj>	shownComplexObj;
	bool					procedural = false;
	VStrongRef<VBasicObj>	shownInstance;          // the model, or the reference object built from it
};
// clang-format on

} // namespace VGE
