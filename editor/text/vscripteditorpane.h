#pragma once
// The editor notebook's "Script Editor" page: the ".scr" scripts below "/data/" in a tree, each
// opened script in a text tab, the script tool bar (save, save all, verify, run) and the Edit
// and View drop-down menus. Verify compiles the active tab's script on the world's script
// machine (errors to the log, nothing run); Run runs it there (its output to the log). It
// follows the world's script events so the tree and the tabs stay current, and answers the
// frame's close prompt with IsSaved and SaveAll.
#include "editor/shell/veditorpanes.h"
#include "editor/text/vscripteditor.h"
#include "editor/text/vtexteditorpane.h"
#include "editor/trees/vscriptobjectstreewnd.h"
#include "vcore/refs/vspecialtracked.h"

namespace VGE {

class VScriptVM;

class VScriptEditorPane : public VTextEditorPane<VScriptEditor>, public VSpecialTracked<VScriptEditorPane> {
public:
	VScriptEditorPane( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxAuiNotebook *parent, const wxSize &size );

	// clang-format off
	bool					IsSaved() override;
	void					SaveAll( bool showBox = false ) override;
	void					FillEditMenu( wxMenu &menu ) override;

	VScriptEditor *			FindScriptTab( const VStrongRef<VScriptObj> &script ) const;
	void					OpenScriptTab( const VStrongRef<VScriptObj> &script );
	void					CloseScriptTab( const VStrongRef<VScriptObj> &script );
	void					CloseScriptTabsOfPath( const VString &path );
	void					VerifyScript( const VStrongRef<VScriptObj> &script, const VString &shown ); // the tab's text
	void					RunScript( const VStrongRef<VScriptObj> &script );
	// clang-format on

	wxAuiToolBar *GetScriptToolBar() const { return tabToolBar.get(); }
	VScriptObjectsTreeWnd *GetTree() const { return scriptEditorTreeWnd.get(); }

	void OnUpdateActiveScriptTool( wxUpdateUIEvent &event ) { OnUpdateActiveTabTool( event ); }
	// clang-format off
	void					OnNewScript( wxCommandEvent &event );
	void					OnOpenScript( wxCommandEvent &event );
	void					OnOpenScriptObject( wxCommandEvent &event );
	void					OnSaveScript( wxCommandEvent &event );
	void					OnSaveActiveScript( wxCommandEvent &event );
	void					OnVerifyActiveScript( wxCommandEvent &event );
	void					OnRunActiveScript( wxCommandEvent &event );
	void					OnDeleteScript( wxCommandEvent &event );

	void					OnWorldScriptAdd( VStrongRef<VEventData> data );
	void					OnWorldScriptRemove( VStrongRef<VEventData> data );

private:
	void					OpenSelectedScript();

	wxWeakRef<wxAuiNotebook> &scriptNotebook = tabNotebook;   // the name the handlers' records give
	wxWeakRef<VScriptObjectsTreeWnd> scriptEditorTreeWnd;
};

// The frame's script slot.
VEditorPane					MakeScriptEditorPane( VEditorWnd &frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size );

// Compiles the text on the machine under the path as its source name, errors raised through
// the machine's handlers, and drops the compiled function: the stack is left as it was.
bool						CompileScriptText( VScriptVM &machine, const VString &path, const VString &source );
// clang-format on

} // namespace VGE
