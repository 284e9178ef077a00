#pragma once
// The map view's tool for placing instances of complex objects (tool id 6025). While it is
// current a preview reference object "NewObj" of the complex object selected in the map pane's
// complex-objects tree hangs in front of the active camera under the pointer, below the layer
// selected in the scene tree (the map's root when none is). The wheel moves it nearer or
// farther, a left press leaves it in the map as an ordinary object, recorded as one step on the
// map's undo list, and starts the next preview.
//
// The preview is flagged transient and editor-only, so it is neither saved nor cloned; leaving
// the tool takes it out of the map unrecorded. Stop leaves it where it is: the view stops its
// tools only when it closes, and the map pane deactivates this tool before undo and redo.
//
// The point under the pointer is taken into the parent's space, so the preview hangs under the
// pointer below a moved or turned layer too.
#include <type_traits> // wx/weakref.h uses std::is_base_of without including it

#include <wx/weakref.h>

#include "editor/trees/vcomplexobjectstreewnd.h"
#include "editor/trees/vrefobjectstreewnd.h"
#include "editor/views/veditormod.h"
#include "engine/scene/vbasicobj.h"
#include "engine/scene/vrefobj.h" // the preview reference is released where this header is included
#include "vcore/delegates/vdelegate.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VComplexObj;

// clang-format off
class VPlaceObjectsMod : public VEditorMod {
public:
	static constexpr const char16_t *kPreviewName = u"NewObj";
	static constexpr uint32_t kPreviewFlags = VBasicObj::Transient | VBasicObj::EditorOnly;
	static constexpr float	kWheelStep = 0.05f;                // of the clip range per notch
	static constexpr int32_t kWheelNotch = 120;

							VPlaceObjectsMod( VWeakRef<VWorld> world, VStrongRef<VWorldMap> map, VComplexObjectsTreeWnd *complexTree,
											  VRefObjectsTreeWnd *sceneTree );
							~VPlaceObjectsMod() override;

	void					OnMouseDown( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override; // a left press commits
	void					OnMouseWheel( Source source, int32_t delta, int32_t rotation ) override;  // nearer or farther
	void					OnMouseMove( Source source, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override;
	bool					OnUpdate( UpdateSource source, float seconds ) override;  // follows the tree's selection; false
	bool					Start() override;                    // registers for input
	void					Stop() override;                     // unregisters; a preview stays in the map
	void					SetActive( bool active ) override;   // creates or removes the preview

	// clang-format on
	VStrongRef<VRefObj> GetPreview() const { return preview; }
	VStrongRef<VComplexObj> GetComplexObj() const { return complexObj; }
	float GetDistance() const { return distance; }

	// clang-format off
private:
	void					FollowPointer( VMsgPoint position, VMsgPoint size );
	void					PlacePreview();
	void					ChangeDistance( int32_t delta, int32_t rotation );
	void					CommitAndStartNext();
	bool					RefreshComplexObj();                 // true when the object to place changed
	bool					IsInOwnMap( VStrongRef<VBasicObj> object ) const; // the map's root or below it

	VString					selectedPath;
	wxWeakRef<VComplexObjectsTreeWnd> complexTree;
	wxWeakRef<VRefObjectsTreeWnd> sceneTree;
	VStrongRef<VComplexObj> complexObj;
	VStrongRef<VRefObj>		preview;
	float					distance = 1.0f;
	float					pointerX = 0.0f;
	float					pointerY = 0.0f;
	float					viewWidth = 0.0f;
	float					viewHeight = 0.0f;
	VDelegate<>				undoStep;
	VDelegate<>				redoStep;
};
// clang-format on

} // namespace VGE
