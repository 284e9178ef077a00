#pragma once
// The "Texture Editor" page of the editor notebook: the texture folder tree on the right and the
// thumbnail browser filling the rest. Selecting a folder shows its images, selecting an image
// shows it at its own size. The docking layout is restored from the settings after the pane is
// built and stored when it is destroyed. The pane has nothing to save.
#include <wx/aui/aui.h>
#include <wx/weakref.h>

#include "editor/shell/veditorpanes.h"
#include "editor/shell/veditorsubwnd.h"

namespace VGE {

class VTextureBrowserTreeWnd;
class VTextureBrowserWnd;

class VTextureEditorPane : public wxWindow, public VEditorSubWnd {
public:
	static constexpr const char *kPerspectiveKey = "VTextureEditorPane/editorPaneManager";

	VTextureEditorPane( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size );
	~VTextureEditorPane() override;

	// clang-format off
	// The pane maker of the editor frame's texture slot.
	static VEditorPane		Make( VEditorWnd &frame, VStrongRef<VWorld> world, wxAuiNotebook &notebook, const wxSize &size );

	wxMenu *				MakeViewMenu() const;     // the "View" drop-down's menu; the caller owns it

	// clang-format on
	wxAuiManager &GetManager() { return manager; }
	wxAuiToolBar *GetMenuToolBar() const { return menuToolBar.get(); }
	VTextureBrowserWnd *GetBrowser() const { return browser.get(); }
	VTextureBrowserTreeWnd *GetTree() const { return tree.get(); }

	// clang-format off
protected:
	void					OnToolDropDown( wxAuiToolBarEvent &event );
	void					OnToolClick( wxCommandEvent &event );
	void					OnViewTexturesTree( wxCommandEvent &event );
	void					OnUpdateViewTexturesTree( wxUpdateUIEvent &event );
	void					OnTreeSelChanged( wxCommandEvent &event );

private:
	wxAuiManager			manager;
	wxWeakRef<wxAuiToolBar>	menuToolBar;
	wxWeakRef<VTextureBrowserWnd>	browser;
	wxWeakRef<VTextureBrowserTreeWnd>	tree;
};
// clang-format on

} // namespace VGE
