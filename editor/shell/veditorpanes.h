#pragma once
// The editor frame's notebook pages: one ordered table of six pane makers (map, complex
// object, material, shader, texture, script). A maker creates its pane as a page of the
// notebook (selected, with its caption) and returns it with its saved query and its save
// command. An empty slot makes no page and counts as saved.
#include <array>

#include <wx/aui/auibook.h>

#include "engine/world/vworld.h"
#include "vcore/delegates/vdelegate.h"

namespace VGE {

class VEditorWnd;

// clang-format off
struct VEditorPane {
	wxWindow *				window = nullptr;   // null: no page was made
	VDelegate<bool()>		isSaved;            // empty: always saved (the texture pane)
	VDelegate<void()>		saveAll;
};
// clang-format on

enum VEditorPaneSlot : int {
	EditorPane_Map = 0,
	EditorPane_ComplexObject,
	EditorPane_Material,
	EditorPane_Shader,
	EditorPane_Texture,
	EditorPane_Script,
	EditorPane_Count
};

using VEditorPaneMaker = VEditorPane ( * )( VEditorWnd &frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size );
using VEditorPaneMakers = std::array<VEditorPaneMaker, EditorPane_Count>;

// clang-format off
VEditorPaneMakers &			GetEditorPaneMakers();       // the table the frame uses (tests put their own in)
const VEditorPaneMakers &	GetDefaultEditorPaneMakers(); // the program's own table
// clang-format on

} // namespace VGE
