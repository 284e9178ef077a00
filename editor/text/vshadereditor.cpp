/*
 * Carries one shader between its pack and a text tab. The constructor copies the shader's source
 * into the control, and edits stay there until Save puts them into the shader and has it write its
 * pack entry. The type goes another way: SetShaderTypeName changes the shader object at once, so
 * typeChanged has to record what the control's own modified flag cannot see. Both together make
 * the unsaved state that the idle handler compares with the state last shown.
 */
#include "editor/text/vshadereditor.h"

#include "app/vwxstring.h"
#include "editor/shell/vsavefailure.h"
#include "engine/resource/vshadernames.h"

namespace VGE {

namespace {

// clang-format off
constexpr int32_t			kShaderTypeCodes[] = { VShaderObj::Type_None,    VShaderObj::Type_GLSL_VS, VShaderObj::Type_GLSL_HS,
												   VShaderObj::Type_GLSL_DS, VShaderObj::Type_GLSL_GS, VShaderObj::Type_GLSL_FS,
												   VShaderObj::Type_HLSL_VS, VShaderObj::Type_HLSL_HS, VShaderObj::Type_HLSL_DS,
												   VShaderObj::Type_HLSL_GS, VShaderObj::Type_HLSL_FS };
// clang-format on

} // namespace

// Relies on the GLSL codes and the HLSL codes each forming one range with VS lowest and FS
// highest. A code outside both, Type_None among them, gives "NONE".
const char *ShaderLanguageName( int32_t type ) {
	if ( type >= VShaderObj::Type_GLSL_VS && type <= VShaderObj::Type_GLSL_FS ) {
		return "GLSL";
	}
	if ( type >= VShaderObj::Type_HLSL_VS && type <= VShaderObj::Type_HLSL_FS ) {
		return "HLSL";
	}
	return "NONE";
}

VShaderEditor::VShaderEditor(
	VStrongRef<VShaderObjFile> file, VStrongRef<VShaderObj> shader, const wxString &name, wxWeakRef<wxAuiNotebook> notebook )
	: VStcEditor( name, notebook.get() ), notebook( notebook ), file( std::move( file ) ), shader( std::move( shader ) ) {
	if ( this->shader.IsValid() ) {
		LoadText( "NONE", ToWxString( this->shader->GetSource() ) );
	}
	ApplyShaderLanguage();
	Bind( wxEVT_IDLE, &VShaderEditor::OnIdle, this );
}

VShaderEditor::~VShaderEditor() {
	shader.Release();
	file.Release();
	notebook.Release();
}

void VShaderEditor::ApplyShaderLanguage() {
	ReapplyLanguage( ShaderLanguageName( shader.IsValid() ? shader->GetShaderType() : VShaderObj::Type_None ) );
}

wxString VShaderEditor::GetPlainCaption() {
	VString packPath, entryName;
	// Without a shader both parts stay empty and the caption is just "#"; a shader without an
	// entry still shows its pack path.
	if ( shader.IsValid() ) {
		packPath = shader->GetPackPath();
		if ( const VStrongRef<VATDataPackFile> entry = shader->GetEntry(); entry.IsValid() ) {
			entryName = entry->GetName();
		}
	}
	return ToWxString( packPath ) + "#" + ToWxString( entryName );
}

wxString VShaderEditor::GetCaption() {
	return IsUnsaved() ? "*" + GetPlainCaption() : GetPlainCaption();
}

wxString VShaderEditor::GetShaderTypeName() {
	return ToWxString( ::VGE::GetShaderTypeName( shader.IsValid() ? shader->GetShaderType() : VShaderObj::Type_None ) );
}

// The new type reaches the pack with the next save; until then the tab counts as unsaved.
void VShaderEditor::SetShaderTypeName( const wxString &name ) {
	if ( !shader.IsValid() ) {
		return;
	}
	const VString wanted = FromWxString( name );
	int32_t code = kShaderTypeCodes[0];
	for ( const int32_t candidate : kShaderTypeCodes ) {
		if ( ::VGE::GetShaderTypeName( candidate ) == wanted ) {
			code = candidate;
			break;
		}
	}
	// Choosing the type the shader already has must not mark the tab as unsaved.
	if ( code != shader->GetShaderType() ) {
		shader->SetShaderType( code );
		typeChanged = true;
	}
	ApplyShaderLanguage();
}

bool VShaderEditor::Save() {
	if ( !shader.IsValid() ) {
		return false;
	}
	// The shader takes the text before the pack is written. If the write fails, the shader keeps
	// the new text, but the save point and typeChanged stay untouched, so the tab still counts as
	// unsaved and can be saved again.
	shader->SetSource( FromWxString( GetText() ) );
	if ( !shader->GetEntry().IsValid() || !shader->SaveToPack() ) {
		return false;
	}
	SetSavePoint();
	typeChanged = false;
	return true;
}

bool VShaderEditor::MaySave() {
	return MaySaveOverEntry( "shader", VStrongRef<VATDataPackVFile>( shader ) );
}

VString VShaderEditor::DescribeSaveFailure() {
	return PackEntrySaveFailure( "shader", VStrongRef<VATDataPackVFile>( shader ) );
}

// Without a notebook there is no page text to change, but the shown state still follows. The
// control's own idle work (background wrapping and styling) still gets the event.
void VShaderEditor::OnIdle( wxIdleEvent &event ) {
	const bool unsaved = IsUnsaved();
	if ( !FollowUnsavedState( notebook.get(), unsaved, modifiedShown, [this] { return GetCaption(); } ) ) {
		modifiedShown = unsaved;
	}
	event.Skip();
}

} // namespace VGE
