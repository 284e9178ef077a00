#pragma once
// The thumbnail page of the texture pane and the texture picker: every image directly in the
// shown folder as a 256 x 256 thumbnail (sorted by name), each linked to a page with the image
// at its own size. A page is rebuilt only when the shown path changes, and not at all once the
// world is gone.
//
// File names go into the page escaped: each image's source is the file URL of its absolute
// path, and each link holds the root-relative path with the characters that HTML or a URL give
// a meaning ('%', '#', '?', quotes, '<', '>', '&', spaces) written as %XX; a click turns the
// link back into the path before showing the image.
#include <wx/html/htmlwin.h>

#include "editor/shell/veditorsubwnd.h"

namespace VGE {

class VTextureBrowserTreeWnd;

class VTextureBrowserWnd : public wxHtmlWindow, public VEditorSubWnd {
public:
	VTextureBrowserWnd( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent );
	~VTextureBrowserWnd() override;

	// clang-format off
	// ".bmp", ".tga", ".jpg", ".jpeg", ".png", ".hdr" or ".dds" at the end, in exactly that case.
	static bool				IsImageFileName( const VString &name );
	// The link a thumbnail carries for a root-relative path, and the path a link stands for.
	static wxString			PathToLink( const wxString &path );
	static wxString			LinkToPath( const wxString &link );

	void					ShowFolder( wxString path );   // "/data/Folder/"
	void					ShowImage( wxString path );    // "/data/Folder/image.png"

	// clang-format on
	const wxString &GetShownPath() const { return shownPath; }
	const wxString &GetPageText() const { return pageText; }

	// clang-format off
protected:
	void					OnLinkClicked( const wxHtmlLinkInfo &link ) override;

private:
	// Steps shared by both pages: the empty path is "/"; false when the path is shown already
	// or the world is gone. The root folder the absolute paths start from is set on true.
	bool					BeginPage( wxString &path, wxString &rootFolder ) const;
	void					ShowPageText();

	wxString				shownPath;
	wxString				pageText;
};

// Shows what a texture tree's selection names in a browser: a folder ("/" at the end) as its
// thumbnails, a file as its image; nothing without both windows or for an empty selection.
void						ShowTreeSelection( VTextureBrowserTreeWnd *tree, VTextureBrowserWnd *browser );
// clang-format on

} // namespace VGE
