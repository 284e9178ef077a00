#include "editor/veditorpanes.h"

#include "editor/vcomplexobjeditorpane.h"

namespace VGE {

const VEditorPaneMakers &GetDefaultEditorPaneMakers() {
	// Each pane fills its own slot, in page order.
	static const VEditorPaneMakers makers = {
		nullptr,    // map editor: "Editor"
		&VComplexObjEditorPane::Make, // complex-object editor: "ComplexObj Editor"
		nullptr,    // material editor: "Material Editor"
		nullptr,    // shader editor: "Shader Editor"
		nullptr,    // texture editor: "Texture Editor"
		nullptr,    // script editor: "Script Editor"
	};
	return makers;
}

VEditorPaneMakers &GetEditorPaneMakers() {
	static VEditorPaneMakers makers = GetDefaultEditorPaneMakers();
	return makers;
}

} // namespace VGE
