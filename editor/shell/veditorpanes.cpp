#include "editor/shell/veditorpanes.h"

#include "editor/complex/vcomplexobjeditorpane.h"
#include "editor/map/vmapeditorpane.h"
#include "editor/material/vmaterialeditorpane.h"
#include "editor/text/vscripteditorpane.h"
#include "editor/text/vshadereditorpane.h"
#include "editor/texture/vtextureeditorpane.h"

namespace VGE {

const VEditorPaneMakers &GetDefaultEditorPaneMakers() {
	// Each pane fills its own slot, in page order.
	static const VEditorPaneMakers makers = {
		&VMapEditorPane::Make,		  // map editor: "Editor"
		&VComplexObjEditorPane::Make, // complex-object editor: "ComplexObj Editor"
		&VMaterialEditorPane::Make,	  // material editor: "Material Editor"
		&MakeShaderEditorPane,		  // shader editor: "Shader Editor"
		&VTextureEditorPane::Make,	  // texture editor: "Texture Editor"
		&MakeScriptEditorPane,		  // script editor: "Script Editor"
	};
	return makers;
}

VEditorPaneMakers &GetEditorPaneMakers() {
	static VEditorPaneMakers makers = GetDefaultEditorPaneMakers();
	return makers;
}

} // namespace VGE
