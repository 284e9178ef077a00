#pragma once
// One tab of the script pane: the text of one ".scr" script, without colouring. Its page text is
// the script's path, with a "*" in front while the text has unsaved changes; saving stores the
// text as the script's source and writes the script's file.
#include <type_traits> // wx/weakref.h uses std::is_base_of without including it

#include <wx/aui/auibook.h>
#include <wx/weakref.h>

#include "editor/text/vstceditor.h"
#include "engine/script/vscriptobj.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {

class VScriptEditor : public VStcEditor {
public:
	VScriptEditor( VStrongRef<VScriptObj> script, const wxString &language, wxWeakRef<wxAuiNotebook> notebook );
	~VScriptEditor() override;

	VStrongRef<VScriptObj> GetScript() const { return script; }
	// clang-format off
	wxString				GetCaption();
	wxString				GetPlainCaption();
	bool					Save();                 // false: no script, or its file was not written
	VString					DescribeSaveFailure();  // what a failed Save says, without its closing mark
	bool					MaySave();              // false: the user keeps another program's change to the file

	// clang-format on
	bool IsUnsaved() { return IsModified(); }

	// clang-format off
	void					OnIdle( wxIdleEvent &event );

private:
	wxWeakRef<wxAuiNotebook> notebook;
	VStrongRef<VScriptObj>	script;
	bool					modifiedShown = false;
};
// clang-format on

} // namespace VGE
