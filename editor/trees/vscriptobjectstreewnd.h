#pragma once
// The script files (".scr") below "/data/" as folder and script items, each script item holding
// its script loaded, so every listed script stays loaded while its item exists. Building the
// tree loads every script below "/data/" on the calling thread; a second tree over the same
// world gets the same script objects from the world's registry.
//
// A selection holds either folders or one script (several items of the same script at most):
// a change that would mix folders and scripts, or take two scripts, is vetoed.
#include <wx/treectrl.h>

#include "editor/shell/veditorsubwnd.h"
#include "editor/trees/vcommontreectrl.h"

namespace VGE {

class VScriptObj;

// clang-format off
class VSSOItemData : public wxTreeItemData {
public:
							VSSOItemData( const VString &path, const VStrongRef<VScriptObj> &script ) : path( path ), script( script ) {}

	VString					path;                // root-relative, "/data/..."
	VStrongRef<VScriptObj>	script;
};

class VScriptObjectsTreeWnd : public VCommonTreeCtrl, public VEditorSubWnd {
public:
							VScriptObjectsTreeWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id );
							~VScriptObjectsTreeWnd() override;

	void					AddScriptItem( const VString &path, const VStrongRef<VScriptObj> &script ); // adds or refreshes
	void					RemoveScriptItem( const VString &path );   // and the folders it leaves empty
	wxString				GetSelectedFolderPath() const;             // "AI/" below "/data/"; "" at the top
	VStrongRef<VScriptObj>	GetSelectedScriptObj() const;

	bool					IsSelectionValid( const wxArrayTreeItemIds &selection ) override;
	void					NotifySelectionChanged() override;

protected:
	void					FillTree();
	void					OnFileFound( VString path );
	void					OnLeftDClick( wxMouseEvent &event );
	void					OnItemMenu( wxTreeEvent &event );

private:
	FolderDelegate			folderIcons;
};
// clang-format on

} // namespace VGE
