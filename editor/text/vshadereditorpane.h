#pragma once
// The editor notebook's "Shader Editor" page: the shader packs below "/data/" in a tree, each
// opened shader in a text tab, the shader tool bar (save, save all, verify, the type choice)
// and the Edit and View drop-down menus. It follows the world's shader-pack events so the tree
// and the tabs stay current, and answers the frame's close prompt with IsSaved and SaveAll.
//
// Verify compiles what the active tab shows (its text and type, saved or not) in the
// renderer's first rendering context and shows the compiler's answer in a message box.
#include <wx/combobox.h>

#include "editor/shell/veditorpanes.h"
#include "editor/text/vshadereditor.h"
#include "editor/text/vtexteditorpane.h"
#include "editor/trees/vshaderobjectstreewnd.h"
#include "vcore/refs/vspecialtracked.h"

namespace VGE {

class VShaderObjPack;

class VShaderEditorPane : public VTextEditorPane<VShaderEditor>, public VSpecialTracked<VShaderEditorPane> {
public:
	VShaderEditorPane( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxAuiNotebook *parent );

	// clang-format off
	bool					IsSaved() override;
	void					SaveAll( bool showBox = false ) override;
	void					FillEditMenu( wxMenu &menu ) override;

	// Tabs.
	VShaderEditor *			FindShaderTab( const VStrongRef<VShaderObj> &shader ) const;
	VShaderEditor *			FindShaderTabByFile( const VStrongRef<VShaderObjFile> &entry ) const;
	void					OpenShaderFileTab( const VStrongRef<VShaderObjFile> &entry );
	void					OpenShaderTab( const VStrongRef<VShaderObjFile> &entry, const VStrongRef<VShaderObj> &shader );
	void					RefreshShaderTabCaption( const VStrongRef<VShaderObjFile> &entry );
	void					CloseShaderTab( const VStrongRef<VShaderObj> &shader );
	void					CloseShaderTabByFile( const VStrongRef<VShaderObjFile> &entry );
	// The tabs of the removed pack: by identity when the removal names it, else by path.
	void					CloseShaderTabsOfPack( const VString &path, const VWeakRef<VShaderObjPack> &removed = VWeakRef<VShaderObjPack>() );
	void					VerifyShader( VShaderEditor &tab );
	// clang-format on

	wxAuiToolBar *GetShaderToolBar() const { return tabToolBar.get(); }
	wxComboBox *GetShaderTypeCombo() const { return shaderTypeCB.get(); }
	VShaderObjectsTreeWnd *GetTree() const { return shaderEditorTreeWnd.get(); }

	// Toolkit events.
	void OnUpdateActiveShaderTool( wxUpdateUIEvent &event ) { OnUpdateActiveTabTool( event ); }
	// clang-format off
	void					OnNotebookPageChanged( wxAuiNotebookEvent &event );
	void					OnOpenShaderObject( wxCommandEvent &event );
	void					OnOpenShader( wxCommandEvent &event );
	void					OnSaveShader( wxCommandEvent &event );
	void					OnSaveActiveShader( wxCommandEvent &event );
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
	void					ListUnsavedTabEntries( std::vector<VStrongRef<VATDataPackFile>> &entries ) const;

	wxWeakRef<wxAuiNotebook> &shaderNotebook = tabNotebook;   // the name the handlers' records give
	wxWeakRef<wxComboBox>	shaderTypeCB;
	wxWeakRef<VShaderObjectsTreeWnd> shaderEditorTreeWnd;
	VUnsavedTabEntries		unsavedTabs;             // the entries of the tabs with unsaved text, for every merge
};

// The frame's shader slot.
VEditorPane					MakeShaderEditorPane( VEditorWnd &frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size );
// clang-format on

} // namespace VGE
