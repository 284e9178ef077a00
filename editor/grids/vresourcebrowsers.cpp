/*
 * Builds the modal pickers around a resource tree and turns a double click in that tree into the
 * dialog's result. An activation event climbs from the tree to the dialog, whose handler copies
 * the tree's selection into members before it ends the modal loop. The caller reads those members
 * through the getters after ShowModal returns, while the dialog object still exists. Tree pointers
 * are weak references that become null when the window goes, so handlers test them and fall back
 * to an empty choice.
 */
#include "editor/grids/vresourcebrowsers.h"

#include "editor/shell/veditorevents.h"
#include "editor/trees/vmaterialobjectstreewnd.h"
#include "editor/trees/vscriptobjectstreewnd.h"
#include "editor/trees/vshaderobjectstreewnd.h"
#include "editor/trees/vtexturebrowsertreewnd.h"
#include "editor/views/vtexturebrowserwnd.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/script/vscriptobj.h"

namespace VGE {

VResourceBrowserDlg::VResourceBrowserDlg( wxWindow *parent, const wxString &title )
	: wxDialog( parent, wxID_ANY, title, wxDefaultPosition, wxSize( 640, 480 ), wxDEFAULT_DIALOG_STYLE, "dialog" ) {
}

VMaterialBrowser::VMaterialBrowser( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent )
	: VResourceBrowserDlg( parent, "Material Browser" ) {
	// No sizer is set: a top-level window stretches its single child over the client area, so a
	// second child would need a layout of its own.
	tree = new VMaterialObjectsTreeWnd( std::move( frame ), std::move( world ), this, wxID_ANY );
	Bind( wxEVT_MATERIALOBJECTS_ITEM_ACTIVATED, &VMaterialBrowser::OnTreeItemActivated, this );
}

// Drops the entry before the pack, and both before the base class destroys the remaining child
// windows.
VMaterialBrowser::~VMaterialBrowser() {
	chosenEntry.Release();
	chosenPack.Release();
}

void VMaterialBrowser::OnTreeItemActivated( wxCommandEvent & ) {
	chosenPack = tree ? tree->GetSelectedPack() : VStrongRef<VMaterialObjPack>();
	chosenEntry = tree ? tree->GetSelectedFile() : VStrongRef<VMaterialObjFile>();
	EndModal( wxID_OK );
}

// The object is asked of the entry here, not at the double click; after a cancel no entry was
// stored and the result is empty.
VStrongRef<VMaterialObj> VMaterialBrowser::GetChosenMaterial() const {
	return chosenEntry.IsValid() ? VStrongRef<VMaterialObj>( chosenEntry->GetObject() ) : VStrongRef<VMaterialObj>();
}

VScriptBrowser::VScriptBrowser( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent )
	: VResourceBrowserDlg( parent, "Script Browser" ) {
	tree = new VScriptObjectsTreeWnd( std::move( frame ), std::move( world ), this, wxID_ANY );
	Bind( wxEVT_SCRIPTOBJECTS_ITEM_ACTIVATED, &VScriptBrowser::OnTreeItemActivated, this );
}

void VScriptBrowser::OnTreeItemActivated( wxCommandEvent & ) {
	chosenScript = tree ? tree->GetSelectedScriptObj() : VStrongRef<VScriptObj>();
	EndModal( wxID_OK );
}

VTextureBrowserDlg::VTextureBrowserDlg( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent )
	: VResourceBrowserDlg( parent, "Texture Browser" ) {
	manager.SetManagedWindow( this );
	manager.SetFlags( wxAUI_MGR_DEFAULT );
	// Frame and world are copied, not moved, because the tree below needs them too.
	browser = new VTextureBrowserWnd( frame, world, this );
	tree = new VTextureBrowserTreeWnd( frame, world, this, wxID_ANY );
	if ( browser ) {
		manager.AddPane(
			browser.get(), wxAuiPaneInfo().Name( "textureBrowserWnd" ).CloseButton( false ).CaptionVisible( false ).Center().Layer( 0 ) );
	}
	if ( tree ) {
		manager.AddPane( tree.get(), wxAuiPaneInfo()
										 .Name( "textureTree" )
										 .Caption( "Texture objects" )
										 .CloseButton( false )
										 .CaptionVisible( false )
										 .MinSize( 250, 300 )
										 .Right()
										 .Layer( 1 ) );
	}
	// Added panes are laid out only by this call.
	manager.Update();
	Bind( wxEVT_TEXTUREBROWSER_SEL_CHANGED, &VTextureBrowserDlg::OnTreeSelChanged, this );
	Bind( wxEVT_TEXTUREBROWSER_ITEM_ACTIVATED, &VTextureBrowserDlg::OnTreeItemActivated, this );
}

// The manager must let go of both panes and of the dialog before the base class destroys the
// window. A null reference means that window is already gone and is skipped.
VTextureBrowserDlg::~VTextureBrowserDlg() {
	for ( wxWindow *window : { static_cast<wxWindow *>( tree.get() ), static_cast<wxWindow *>( browser.get() ) } ) {
		if ( window != nullptr ) {
			manager.DetachPane( window );
			window->Destroy();
		}
	}
	manager.UnInit();
}

// Leaves chosenPath alone, so closing after mere browsing yields an empty path.
void VTextureBrowserDlg::OnTreeSelChanged( wxCommandEvent & ) {
	ShowTreeSelection( tree.get(), browser.get() );
}

void VTextureBrowserDlg::OnTreeItemActivated( wxCommandEvent & ) {
	chosenPath = tree ? tree->GetSelectedTexturePath() : VString();
	EndModal( wxID_OK );
}

VShaderNameBrowser::VShaderNameBrowser( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent )
	: VResourceBrowserDlg( parent, "Shader Browser" ) {
	tree = new VShaderNamesTreeWnd( std::move( frame ), std::move( world ), this, wxID_ANY );
	Bind( wxEVT_SHADEROBJECTS_ITEM_ACTIVATED, &VShaderNameBrowser::OnTreeItemActivated, this );
}

// Pack path and shader name are taken from the same selection, as together they name one shader.
void VShaderNameBrowser::OnTreeItemActivated( wxCommandEvent & ) {
	chosenPackPath = tree ? tree->GetSelectedPackPath() : VString();
	chosenShaderName = tree ? tree->GetSelectedShaderName() : VString();
	EndModal( wxID_OK );
}

} // namespace VGE
