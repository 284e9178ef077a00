#include "editor/vresourcebrowsers.h"

#include "editor/veditorevents.h"
#include "editor/vmaterialobjectstreewnd.h"
#include "editor/vscriptobjectstreewnd.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/script/vscriptobj.h"

namespace VGE {

VResourceBrowserDlg::VResourceBrowserDlg( wxWindow *parent, const wxString &title )
	: wxDialog( parent, wxID_ANY, title, wxDefaultPosition, wxSize( 640, 480 ), wxDEFAULT_DIALOG_STYLE, "dialog" ) {}

VMaterialBrowser::VMaterialBrowser( wxWeakRef<VEditorWnd> frame, VStrongRef<VWorld> world, wxWindow *parent )
	: VResourceBrowserDlg( parent, "Material Browser" ) {
	tree = new VMaterialObjectsTreeWnd( std::move( frame ), std::move( world ), this, wxID_ANY );
	Bind( wxEVT_MATERIALOBJECTS_ITEM_ACTIVATED, &VMaterialBrowser::OnTreeItemActivated, this );
}

VMaterialBrowser::~VMaterialBrowser() {
	chosenEntry.Release();
	chosenPack.Release();
}

void VMaterialBrowser::OnTreeItemActivated( wxCommandEvent & ) {
	chosenPack = tree ? tree->GetSelectedPack() : VStrongRef<VMaterialObjPack>();
	chosenEntry = tree ? tree->GetSelectedFile() : VStrongRef<VMaterialObjFile>();
	EndModal( wxID_OK );
}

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

} // namespace VGE
