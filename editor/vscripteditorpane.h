#pragma once
// The editor notebook's "Script Editor" page: the ".scr" scripts below "/data/" in a tree, each
// opened script in a text tab, the script tool bar (save, save all, verify, run) and the Edit
// and View drop-down menus. Verify compiles the active tab's script on the world's script
// machine (errors to the log, nothing run); Run runs it there (its output to the log). It
// follows the world's script events so the tree and the tabs stay current, and answers the
// frame's close prompt with IsSaved and SaveAll.
#include <type_traits>   // wx/weakref.h uses std::is_base_of without including it

#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/aui/framemanager.h>
#include <wx/menu.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "editor/veditorpanes.h"
#include "editor/veditorsubwnd.h"
#include "editor/vscripteditor.h"
#include "editor/vscriptobjectstreewnd.h"
#include "vcore/vspecialtracked.h"

namespace VGE {

class VScriptVM;

class VScriptEditorPane : public wxWindow, public VSpecialTracked<VScriptEditorPane>, public VEditorSubWnd {
public:
							VScriptEditorPane( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxAuiNotebook *parent, const wxSize &size );
							~VScriptEditorPane() override;

	bool					IsSaved();              // false while a tab has unsaved text, or without a world
	void					SaveAll();              // every tab with unsaved text, in page order

	wxMenu *				BuildToolMenu( int toolId );
	void					FillEditMenu( wxMenu &menu );
	void					ShowToolMenu( const wxPoint &point, int toolId );

	VScriptEditor *			GetActiveTab() const;
	VScriptEditor *			FindScriptTab( const VStrongRef<VScriptObj> &script ) const;
	void					OpenScriptTab( const VStrongRef<VScriptObj> &script );
	void					CloseScriptTab( const VStrongRef<VScriptObj> &script );
	void					CloseScriptTabsOfPath( const VString &path );
	void					VerifyScript( const VStrongRef<VScriptObj> &script );
	void					RunScript( const VStrongRef<VScriptObj> &script );

	wxAuiManager &			GetLayout() { return manager; }
	wxAuiToolBar *			GetMenuToolBar() const { return menuToolBar.get(); }
	wxAuiToolBar *			GetScriptToolBar() const { return scriptToolBar.get(); }
	wxAuiNotebook *			GetNotebook() const { return scriptNotebook.get(); }
	VScriptObjectsTreeWnd *	GetTree() const { return scriptEditorTreeWnd.get(); }

	void					OnToolDropDown( wxAuiToolBarEvent &event );
	void					OnToolClick( wxCommandEvent &event );
	void					OnTreeItemMenu( wxCommandEvent &event );
	void					OnViewScriptsTree( wxCommandEvent &event );
	void					OnUpdateViewScriptsTree( wxUpdateUIEvent &event );
	void					OnUpdateActiveScriptTool( wxUpdateUIEvent &event );
	void					OnNotebookPageClose( wxAuiNotebookEvent &event );
	void					OnNewScript( wxCommandEvent &event );
	void					OnOpenScript( wxCommandEvent &event );
	void					OnOpenScriptObject( wxCommandEvent &event );
	void					OnSaveScript( wxCommandEvent &event );
	void					OnSaveActiveScript( wxCommandEvent &event );
	void					OnSaveAll( wxCommandEvent &event );
	void					OnVerifyActiveScript( wxCommandEvent &event );
	void					OnRunActiveScript( wxCommandEvent &event );
	void					OnDeleteScript( wxCommandEvent &event );

	void					OnWorldScriptAdd( VStrongRef<VEventData> data );
	void					OnWorldScriptRemove( VStrongRef<VEventData> data );

private:
	void					OpenSelectedScript();
	VScriptEditor *			ScriptTabAt( size_t page ) const;

	wxAuiManager			manager;
	wxWeakRef<wxAuiToolBar>	menuToolBar;
	wxWeakRef<wxAuiToolBar>	scriptToolBar;
	wxWeakRef<wxAuiNotebook> scriptNotebook;
	wxWeakRef<VScriptObjectsTreeWnd> scriptEditorTreeWnd;
};

// The frame's script slot.
VEditorPane					MakeScriptEditorPane( VEditorWnd &frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size );

// Compiles the text on the machine under the path as its source name, errors raised through
// the machine's handlers, and drops the compiled function: the stack is left as it was.
bool						CompileScriptText( VScriptVM &machine, const VString &path, const VString &source );

} // namespace VGE
