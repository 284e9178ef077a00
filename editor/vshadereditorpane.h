#pragma once
// The editor notebook's "Shader Editor" page: the shader packs below "/data/" in a tree, each
// opened shader in a text tab, the shader tool bar (save, save all, verify, the type choice)
// and the Edit and View drop-down menus. It follows the world's shader-pack events so the tree
// and the tabs stay current, and answers the frame's close prompt with IsSaved and SaveAll.
//
// Verify compiles what the active tab shows (its text and type, saved or not) in the
// renderer's first rendering context and shows the compiler's answer in a message box.
#include <type_traits>   // wx/weakref.h uses std::is_base_of without including it

#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/aui/framemanager.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "editor/veditorpanes.h"
#include "editor/veditorsubwnd.h"
#include "editor/vshadereditor.h"
#include "editor/vshaderobjectstreewnd.h"
#include "vcore/vspecialtracked.h"

namespace VGE {

class VShaderObjPack;

class VShaderEditorPane : public wxWindow, public VSpecialTracked<VShaderEditorPane>, public VEditorSubWnd {
public:
							VShaderEditorPane( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxAuiNotebook *parent );
							~VShaderEditorPane() override;   // layout saved, child windows destroyed

	bool					IsSaved();
	void					SaveAll();

	// Menus, built afresh each time they open.
	wxMenu *				BuildToolMenu( int toolId );
	void					FillEditMenu( wxMenu &menu );
	void					ShowToolMenu( const wxPoint &point, int toolId );

	// Tabs.
	VShaderEditor *			GetActiveTab() const;
	VShaderEditor *			FindShaderTab( const VStrongRef<VShaderObj> &shader ) const;
	VShaderEditor *			FindShaderTabByFile( const VStrongRef<VShaderObjFile> &entry ) const;
	void					OpenShaderFileTab( const VStrongRef<VShaderObjFile> &entry );
	void					OpenShaderTab( const VStrongRef<VShaderObjFile> &entry, const VStrongRef<VShaderObj> &shader );
	void					RefreshShaderTabCaption( const VStrongRef<VShaderObjFile> &entry );
	void					CloseShaderTab( const VStrongRef<VShaderObj> &shader );
	void					CloseShaderTabByFile( const VStrongRef<VShaderObjFile> &entry );
	void					CloseShaderTabsOfPack( const VString &path );
	void					VerifyShader( VShaderEditor &tab );

	wxAuiManager &			GetLayout() { return manager; }
	wxAuiToolBar *			GetMenuToolBar() const { return menuToolBar.get(); }
	wxAuiToolBar *			GetShaderToolBar() const { return shaderToolBar.get(); }
	wxComboBox *			GetShaderTypeCombo() const { return shaderTypeCB.get(); }
	wxAuiNotebook *			GetNotebook() const { return shaderNotebook.get(); }
	VShaderObjectsTreeWnd *	GetTree() const { return shaderEditorTreeWnd.get(); }

	// Toolkit events.
	void					OnToolDropDown( wxAuiToolBarEvent &event );
	void					OnToolClick( wxCommandEvent &event );
	void					OnTreeItemMenu( wxCommandEvent &event );
	void					OnViewShadersTree( wxCommandEvent &event );
	void					OnUpdateViewShadersTree( wxUpdateUIEvent &event );
	void					OnUpdateActiveShaderTool( wxUpdateUIEvent &event );
	void					OnNotebookPageChanged( wxAuiNotebookEvent &event );
	void					OnNotebookPageClose( wxAuiNotebookEvent &event );
	void					OnOpenShaderObject( wxCommandEvent &event );
	void					OnOpenShader( wxCommandEvent &event );
	void					OnSaveShader( wxCommandEvent &event );
	void					OnSaveActiveShader( wxCommandEvent &event );
	void					OnSaveAll( wxCommandEvent &event );
	void					OnVerifyActiveShader( wxCommandEvent &event );
	void					OnShaderType( wxCommandEvent &event );
	void					OnNewShaderPack( wxCommandEvent &event );
	void					OnOptimizeShaderPack( wxCommandEvent &event );
	void					OnDeleteShaderPack( wxCommandEvent &event );
	void					OnNewShader( wxCommandEvent &event );
	void					OnDeleteShader( wxCommandEvent &event );

	// World events.
	void					OnWorldShaderPackAdd( VStrongRef<VEventData> data );
	void					OnWorldShaderPackRemove( VStrongRef<VEventData> data );
	void					OnWorldShaderFileAdd( VStrongRef<VEventData> data );
	void					OnWorldShaderFileChange( VStrongRef<VEventData> data );
	void					OnWorldShaderFileRemove( VStrongRef<VEventData> data );

private:
	void					SetupAccelerators();
	void					ConnectWorld( const VStrongRef<VWorld> &world );
	void					OpenSelectedShader();
	VShaderEditor *			ShaderTabAt( size_t page ) const;

	wxAuiManager			manager;
	wxWeakRef<wxAuiToolBar>	menuToolBar;
	wxWeakRef<wxAuiToolBar>	shaderToolBar;
	wxWeakRef<wxComboBox>	shaderTypeCB;
	wxWeakRef<wxAuiNotebook> shaderNotebook;
	wxWeakRef<VShaderObjectsTreeWnd> shaderEditorTreeWnd;
};

// The frame's shader slot.
VEditorPane					MakeShaderEditorPane( VEditorWnd &frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size );

} // namespace VGE
