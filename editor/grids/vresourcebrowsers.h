#pragma once
// The modal pickers the property grids open from their browse buttons: each hosts the resource
// tree of its kind, and a double click on a resource item takes the tree's selection as the
// choice and ends the dialog with wxID_OK (whatever was chosen; the choice may be empty). The
// close box ends it with wxID_CANCEL and an empty choice. There are no OK or Cancel buttons.
#include <wx/aui/aui.h>
#include <wx/dialog.h>
#include <wx/weakref.h>

#include "vcore/refs/vstrongref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VEditorWnd;
class VMaterialObj;
class VMaterialObjFile;
class VMaterialObjPack;
class VMaterialObjectsTreeWnd;
class VScriptObj;
class VScriptObjectsTreeWnd;
class VShaderNamesTreeWnd;
class VTextureBrowserTreeWnd;
class VTextureBrowserWnd;
class VWorld;

// The frame every picker shares: 640 x 480, caption, system menu and close box.
class VResourceBrowserDlg : public wxDialog {
public:
	VResourceBrowserDlg( wxWindow *parent, const wxString &title );
};

class VMaterialBrowser : public VResourceBrowserDlg {
public:
	VMaterialBrowser( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent );
	~VMaterialBrowser() override;

	VStrongRef<VMaterialObj> GetChosenMaterial() const; // the chosen entry's material, loaded when needed; else empty
	VMaterialObjectsTreeWnd *GetTree() const { return tree.get(); }

	// clang-format off
protected:
	void					OnTreeItemActivated( wxCommandEvent &event );

private:
	wxWeakRef<VMaterialObjectsTreeWnd>	tree;
	VStrongRef<VMaterialObjPack>	chosenPack;
	VStrongRef<VMaterialObjFile>	chosenEntry;
};
// clang-format on

class VScriptBrowser : public VResourceBrowserDlg {
public:
	VScriptBrowser( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent );

	VStrongRef<VScriptObj> GetChosenScript() const { return chosenScript; }
	VScriptObjectsTreeWnd *GetTree() const { return tree.get(); }

	// clang-format off
protected:
	void					OnTreeItemActivated( wxCommandEvent &event );

private:
	wxWeakRef<VScriptObjectsTreeWnd>	tree;
	VStrongRef<VScriptObj>	chosenScript;
};
// clang-format on

// A texture file: the folder tree on the right, the thumbnails of the selected folder (or the
// selected image) beside it. Single clicks only browse; a double click on a texture ends the
// dialog with that texture's path. Every run starts at "/data/" with the default layout.
class VTextureBrowserDlg : public VResourceBrowserDlg {
public:
	VTextureBrowserDlg( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent );
	~VTextureBrowserDlg() override;

	const VString &GetChosenTexturePath() const { return chosenPath; } // "/data/..." or empty
	VTextureBrowserTreeWnd *GetTree() const { return tree.get(); }
	VTextureBrowserWnd *GetBrowser() const { return browser.get(); }
	wxAuiManager &GetManager() { return manager; }

	// clang-format off
protected:
	void					OnTreeSelChanged( wxCommandEvent &event );
	void					OnTreeItemActivated( wxCommandEvent &event );

private:
	wxAuiManager			manager;
	wxWeakRef<VTextureBrowserWnd>	browser;
	wxWeakRef<VTextureBrowserTreeWnd>	tree;
	VString					chosenPath;
};
// clang-format on

// A shader of a shader pack, picked from the shader names grouped under their packs. The caller
// shows the choice as "<pack path>#<shader name>".
class VShaderNameBrowser : public VResourceBrowserDlg {
public:
	VShaderNameBrowser( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent );

	VString GetChosenPackPath() const { return chosenPackPath; }
	VString GetChosenShaderName() const { return chosenShaderName; }
	VShaderNamesTreeWnd *GetTree() const { return tree.get(); }

	// clang-format off
protected:
	void					OnTreeItemActivated( wxCommandEvent &event );

private:
	wxWeakRef<VShaderNamesTreeWnd>	tree;
	VString					chosenPackPath;
	VString					chosenShaderName;
};
// clang-format on

} // namespace VGE
