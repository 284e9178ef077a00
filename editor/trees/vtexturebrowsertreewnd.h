#pragma once
// The folders and texture files below "/data/", for the texture pane (which shows the chosen
// folder's images) and the texture picker (which returns the chosen file). Filled once when it
// is built; files that arrive or leave later show only in trees built afterwards.
//
// A texture is a file whose name ends, with exact case, in ".t##" (a render target), ".bmp",
// ".tga", ".jpg", ".jpeg", ".png", ".hdr" or ".dds".
#include <wx/treectrl.h>

#include "editor/shell/veditorsubwnd.h"
#include "editor/trees/vcommontreectrl.h"

namespace VGE {

// clang-format off
class VTOItemData : public wxTreeItemData {
public:
	explicit				VTOItemData( const VString &path ) : path( path ) {}

	VString					path;                // root-relative, as the scan reported it
};

class VTextureBrowserTreeWnd : public VCommonTreeCtrl, public VEditorSubWnd {
public:
							VTextureBrowserTreeWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent, wxWindowID id );
							~VTextureBrowserTreeWnd() override;

	static bool				IsTextureFileName( const VString &name );
	wxString				GetSelectedPath() const;             // "/data/Folder/" or "/data/Folder/file.dds"
	VString					GetSelectedTexturePath() const;      // the texture at or above the selection, or empty

	void					NotifySelectionChanged() override;

protected:
	void					FillTree();
	void					AddTextureItem( VString path );
	void					OnLeftDClick( wxMouseEvent &event );

private:
	FolderDelegate			folderIcons;
};
// clang-format on

} // namespace VGE
