/*
 * Ties a text control to one script object. The script's source is copied into the control at
 * construction and goes back only in Save, so edits in between live in the control alone. The
 * control's modified state, cleared by SetSavePoint, decides what counts as unsaved; the caption
 * and the idle handler both read it.
 */
#include "editor/text/vscripteditor.h"

#include "app/vwxstring.h"
#include "editor/shell/vsavefailure.h"
#include "engine/world/vworld_services.h"

namespace VGE {

VScriptEditor::VScriptEditor( VStrongRef<VScriptObj> script, const wxString &language, wxWeakRef<wxAuiNotebook> notebook )
	: VStcEditor( language, notebook.get() ), notebook( notebook ), script( std::move( script ) ) {
	if ( this->script.IsValid() ) {
		LoadText( "NONE", ToWxString( this->script->GetSource() ) );
	}
	ReapplyLanguage( "NONE" );
	Bind( wxEVT_IDLE, &VScriptEditor::OnIdle, this );
}

VScriptEditor::~VScriptEditor() {
	script.Release();
	notebook.Release();
}

wxString VScriptEditor::GetPlainCaption() {
	return script.IsValid() ? ToWxString( script->GetPath() ) : wxString();
}

wxString VScriptEditor::GetCaption() {
	return IsModified() ? "*" + GetPlainCaption() : GetPlainCaption();
}

// The pane tells of a file that cannot be written; the "*" stays.
bool VScriptEditor::Save() {
	if ( !script.IsValid() ) {
		return false;
	}
	// The source is replaced before the file is written, so after a failed write the script
	// already holds the new text while the tab still counts as modified.
	script->SetSource( FromWxString( GetText() ) );
	if ( !script->Save() ) {
		return false;
	}
	SetSavePoint();
	return true;
}

bool VScriptEditor::MaySave() {
	// A tab without a script passes, having no file to overwrite; Save then returns false.
	return !script.IsValid() || MaySaveOver( script->GetPath(), script->IsFileAsLeft() );
}

VString VScriptEditor::DescribeSaveFailure() {
	VString text;
	text.FormatWide( u"Failed to save script %s", script.IsValid() ? script->GetPath().GetData() : u"" );
	const VStrongRef<VWorld_Services> world = script.IsValid() ? script->GetWorldServices() : VStrongRef<VWorld_Services>();
	return world.IsValid() ? text.Append( SaveFailureReason( world->GetRootDirectory(), script->GetPath() ) ) : text;
}

// The control's own idle work (background wrapping and styling) still gets the event.
void VScriptEditor::OnIdle( wxIdleEvent &event ) {
	FollowUnsavedState( notebook.get(), IsModified(), modifiedShown, [this] { return GetCaption(); } );
	event.Skip();
}

} // namespace VGE
